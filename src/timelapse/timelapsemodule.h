// The FFmpeg module's entry points (time-lapse encoder, camera streams), shared by the module and the program
// that loads it.  Both sides are built from one tree, so C++ types cross the
// boundary; the version keeps a module from another build from being called
// with a different layout.
#pragma once

#include <QString>

#include "camstream/streamgrab.h"
#include "timelapse/timelapse.h"

// Raise it whenever the entry points or the types they take change.
inline constexpr int kTimeLapseModuleVersion = 3;

// The module's file, searched in <program dir>/../lib/reruvudod/ (the build
// tree and the installed layout alike).
inline constexpr char kTimeLapseModuleFile[] = "reruvudod-timelapse.so";

// extern "C" int RvTimeLapseModuleVersion();
using TTimeLapseModuleVersionFn = int (*)();
inline constexpr char kTimeLapseModuleVersionSymbol[] = "RvTimeLapseModuleVersion";

// extern "C" bool RvMakeTimeLapse(options, events, result, error): true with
// the result, or false with the error's text.  Nothing is thrown across.
using TMakeTimeLapseFn = bool (*)(const TTimeLapseOptions& options, const TTimeLapseEvents& events,
                                  TTimeLapseResult& result, QString& error);
inline constexpr char kMakeTimeLapseSymbol[] = "RvMakeTimeLapse";

// extern "C" const TStreamBackend* RvStreamBackend(): the camera stream reader.
using TStreamBackendFn = const TStreamBackend* (*)();
inline constexpr char kStreamBackendSymbol[] = "RvStreamBackend";
