// The encoder behind time-lapse videos, over FFmpeg's libraries.  The
// command-line collector links it; the desktop program loads it as a module
// (timelapse/timelapsemodule.h) only when it makes a video, so that FFmpeg's
// hundred-odd shared libraries cost its start-up nothing.
#pragma once

#include "timelapse/timelapse.h"

// Throws ETimeLapse; a skipped picture is only a warning.
TTimeLapseResult MakeTimeLapse(const TTimeLapseOptions& options, const TTimeLapseEvents& events = {});
