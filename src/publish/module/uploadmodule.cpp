// The upload as a loadable module (see publish/uploadmodule.h).
#include "publish/uploadmodule.h"

#include <exception>

#define RV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

RV_MODULE_EXPORT int RvUploadModuleVersion() { return kUploadModuleVersion; }

RV_MODULE_EXPORT QString RvUploadFile(const TUploadTarget& target, const QString& localFile,
                                      const std::atomic<bool>* cancel) {
  // The caller's copy of the exception types is not this module's: only text crosses.
  try {
    return UploadFile(target, localFile, cancel);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("the upload failed");
  }
}

static_assert(std::is_same_v<decltype(&RvUploadFile), TUploadFileFn>);
static_assert(std::is_same_v<decltype(&RvUploadModuleVersion), TUploadModuleVersionFn>);
