/*
 * Finds, loads and keeps the upload module. The path comes from the environment variable if set,
 * else beside the program. LoadUploadModule loads it under a static mutex, checks the version
 * symbol and caches the entry point. UploadThroughModule returns a load failure as the upload's
 * error text.
 */
#include "publish/uploadmodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>

QString UploadModulePath() {
  const QString configured = qEnvironmentVariable("RERUVUDOD_UPLOAD_MODULE");
  if (!configured.isEmpty()) return configured;
  // For a program in /opt/rv/bin this gives /opt/rv/lib/reruvudod/reruvudod-upload.so, with
  // cleanPath removing the "..".
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/reruvudod/") +
                         QLatin1String(kUploadModuleFile));
}

TUploadFileFn LoadUploadModule(QString& error) {
  static QMutex mutex;
  static TUploadFileFn upload = nullptr;
  const QMutexLocker lock(&mutex);
  // Only a success is cached; after a failure upload stays null, so the next call tries again.
  if (upload) return upload;
  // Never unloaded: libcurl's global state and its TLS libraries stay for
  // the program's life.
  const QString path = UploadModulePath();
  QLibrary library(path);
  if (!library.load()) {
    error = QStringLiteral("the upload module cannot be loaded: %1").arg(library.errorString());
    return nullptr;
  }
  const auto version = reinterpret_cast<TUploadModuleVersionFn>(library.resolve(kUploadModuleVersionSymbol));
  const auto entry = reinterpret_cast<TUploadFileFn>(library.resolve(kUploadFileSymbol));
  if (!version || !entry || version() != kUploadModuleVersion) {
    error = QStringLiteral("the upload module %1 belongs to another version of the program").arg(path);
    // Unloaded only when rejected; a module that passes stays loaded after library goes out of
    // scope.
    library.unload();
    return nullptr;
  }
  upload = entry;
  return upload;
}

QString UploadThroughModule(const TUploadTarget& target, const QString& localFile, const std::atomic<bool>* cancel) {
  QString error;
  const TUploadFileFn upload = LoadUploadModule(error);
  return upload ? upload(target, localFile, cancel) : error;
}
