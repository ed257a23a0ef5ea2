/*
 * Locates the time-lapse encoder module and loads it at run time. It hands back the entry point
 * only when the module's version function returns kTimeLapseModuleVersion. The entry point and its
 * path are cached under a mutex, so parallel callers load a given path once.
 */
#include "timelapse/encodermodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

QString TimeLapseModulePath() {
  const QString configured = qEnvironmentVariable("RERUVUDOD_TIMELAPSE_MODULE");
  if (!configured.isEmpty()) return configured;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/reruvudod/") +
                         QLatin1String(kTimeLapseModuleFile));
}

TMakeTimeLapseFn LoadTimeLapseModule(QString& error) {
  static QMutex mutex;
  static TMakeTimeLapseFn make = nullptr;
  static QString loaded;
  const QMutexLocker lock(&mutex);
  const QString path = TimeLapseModulePath();
  // The cache holds for one path only; a changed environment variable loads the other module
  // instead.
  if (make && path == loaded) return make;
  // Never unloaded: x264 leaves threads and tables behind that an unload
  // would pull away.  A failed load is tried again next time: the module
  // may have been installed since.
  QLibrary library(path);
  if (!library.load()) {
    error = QCoreApplication::translate("TTimeLapseDialog", "The video encoder cannot be loaded: %1")
                .arg(library.errorString());
    return nullptr;
  }
  const auto version = reinterpret_cast<TTimeLapseModuleVersionFn>(library.resolve(kTimeLapseModuleVersionSymbol));
  const auto entry = reinterpret_cast<TMakeTimeLapseFn>(library.resolve(kMakeTimeLapseSymbol));
  if (!version || !entry || version() != kTimeLapseModuleVersion) {
    error = QCoreApplication::translate("TTimeLapseDialog",
                                        "The video encoder %1 belongs to another version of the program")
                .arg(path);
    // Unloading is fine here because no pointer into the library has been handed out.
    library.unload();
    return nullptr;
  }
  make = entry;
  loaded = path;
  return make;
}
