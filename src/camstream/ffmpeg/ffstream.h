// The stream backend over FFmpeg, for what links it directly (the command-line
// collector, the fetch tool) and for the module.
#pragma once

#include "camstream/streamgrab.h"

TOpenStream* FfStreamOpen(const TStreamOptions& options, TStreamFailure& failure);
bool FfStreamKeyFrame(TOpenStream* stream, TStreamFrame& frame, TStreamFailure& failure);
void FfStreamClose(TOpenStream* stream);
const TStreamBackend& FfStreamBackend();
