// The encoder as a loadable module (see timelapse/timelapsemodule.h).
#include "timelapse/timelapsemodule.h"

#include <exception>

#include "camstream/ffmpeg/ffstream.h"
#include "timelapse/video/maketimelapse.h"

#define RV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

RV_MODULE_EXPORT int RvTimeLapseModuleVersion() { return kTimeLapseModuleVersion; }

RV_MODULE_EXPORT bool RvMakeTimeLapse(const TTimeLapseOptions& options, const TTimeLapseEvents& events,
                                      TTimeLapseResult& result, QString& error) {
  // The caller's copy of the exception types is not this module's: only text crosses.
  try {
    result = MakeTimeLapse(options, events);
    return true;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("the video encoder failed");
  }
  return false;
}

RV_MODULE_EXPORT const TStreamBackend* RvStreamBackend() { return &FfStreamBackend(); }

// The module's own signature must match what the loader casts it to.
static_assert(std::is_same_v<decltype(&RvMakeTimeLapse), TMakeTimeLapseFn>);
static_assert(std::is_same_v<decltype(&RvTimeLapseModuleVersion), TTimeLapseModuleVersionFn>);
static_assert(std::is_same_v<decltype(&RvStreamBackend), TStreamBackendFn>);
