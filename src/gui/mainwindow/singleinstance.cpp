/*
 * Allows one running copy per program path by taking a non-blocking exclusive flock on a lock file
 * named after that path. The lock lasts as long as the guard keeps the descriptor open.
 * InstanceLockName builds the file name, InstanceLockDir picks the folder, and the constructor
 * combines them and records whether the lock was won.
 */
#include "gui/mainwindow/singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kMaxNameBytes = 250;  // below NAME_MAX with room for ".lock"
}

QString InstanceLockName(const QString& programPath) {
  QString name = QStringLiteral("APPLICATION-") + programPath;
  name.replace(u'\\', u'_').replace(u'/', u'_');
  name = name.toUpper();
  // Example: /usr/bin/cam gives APPLICATION-_USR_BIN_CAM; a longer name keeps its first 125
  // characters, a dash and 32 hex digits of its SHA-256.
  if (name.toUtf8().size() <= kMaxNameBytes) return name;
  const QByteArray digest =
      QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
  return name.left(kMaxNameBytes / 2) + u'-' + QString::fromLatin1(digest);
}

QString InstanceLockDir() {
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
  return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/reruvudod");
}

TInstanceGuard::TInstanceGuard(const QString& programPath, const QString& dir) {
  const QString folder = dir.isEmpty() ? InstanceLockDir() : dir;
  QDir().mkpath(folder);
  const QByteArray path = QFile::encodeName(folder + u'/' + InstanceLockName(programPath) + QStringLiteral(".lock"));
  fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd_ < 0) return;
  int rc;
  do rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  // Only a lock held elsewhere clears first_; a failed open or any other flock error leaves it
  // true.
  if (rc != 0 && errno == EWOULDBLOCK) first_ = false;
}

TInstanceGuard::~TInstanceGuard() {
  if (fd_ >= 0) ::close(fd_);
}
