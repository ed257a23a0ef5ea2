#include "engine/filenaming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <limits>
#include <system_error>

#include "common/textutil.h"

QString ContentTypeExtension(const QString& contentType, bool gifEnabled) {
  static const struct {
    const char* type;
    const char* ext;
  } kTypes[] = {
      {"image/jpeg", ".jpg"}, {"image/gif", ".gif"}, {"image/tiff", ".tif"},
      {"image/png", ".png"},  {"image/bmp", ".bmp"},
  };
  for (const auto& t : kTypes) {
    if (contentType != QLatin1String(t.type)) continue;
    if (!gifEnabled && contentType == QLatin1String("image/gif")) return {};
    return QLatin1String(t.ext);
  }
  return {};
}

QString AgeText(TDateTime age) {
  const int mins = WholeSeconds(age) / 60;
  if (mins < 60) return QString::number(mins) + QStringLiteral(" min(s)");
  if (mins >= 49 * 60) return QStringLiteral("days");
  return QString::number(mins / 60) + QStringLiteral(" hour(s)");
}

QString SequentialName(const QString& prefix, int number, int len, const QString& ext) {
  return prefix + QString::number(number).rightJustified(len, QLatin1Char('0')) + ext;
}

namespace {

// Asks query(path) of dir and, while that fails, of each parent in turn: a
// site's directory may not exist before its first picture.
template <typename Query>
bool AskNearestExisting(const QString& dir, Query query) {
  QString path = QDir::cleanPath(QDir(dir).absolutePath());
  for (;;) {
    if (query(QFile::encodeName(path).constData())) return true;
    const QString parent = QFileInfo(path).path();
    if (parent == path) return false;
    path = parent;
  }
}

std::string SystemMessage(int error) { return std::system_category().message(error); }

}  // namespace

int LongestNameOnVolume(const QString& dir) {
  long limit = 0;
  const bool found = AskNearestExisting(dir, [&](const char* path) {
    errno = 0;
    limit = pathconf(path, _PC_NAME_MAX);
    return limit >= 0 || errno == 0;  // -1 without an error: no limit
  });
  if (!found) return 0;
  if (limit < 0 || limit > INT_MAX) return INT_MAX;
  return int(limit);
}

qint64 FreeSpace(const QString& dir) {
  struct statvfs info {};
  if (!AskNearestExisting(dir, [&](const char* path) { return statvfs(path, &info) == 0; })) return 0;
  qint64 bytes = 0;
  if (__builtin_mul_overflow(info.f_bavail, info.f_frsize, &bytes)) return std::numeric_limits<qint64>::max();
  return bytes;
}

QString FreeSpaceSize(qint64 bytes, const TFormatSettings& settings) {
  if (bytes <= 0) return QStringLiteral(" 0");
  if (bytes <= 999999) return QStringLiteral(" < 1M");
  const qint64 millions = bytes / 1000000 + (bytes % 1000000 >= 500000 ? 1 : 0);
  return GroupDigits(millions, settings).rightJustified(5, QLatin1Char(' ')) + QLatin1Char('M');
}

QString FreeSpaceText(const QString& dir, const TFormatSettings& settings) {
  return dir.left(1) + QStringLiteral(" space left ") + FreeSpaceSize(FreeSpace(dir), settings);
}

TDateTime AdjustDatime(const QString& siteTimeDiff, TDateTime value) {
  return value + TDateTime(SafeInt(siteTimeDiff)) / kHoursPerDay;
}

namespace {

// A file in the target's directory under a hidden temporary name; removed
// again unless Publish() gave it its final name.
class TTempFile {
 public:
  explicit TTempFile(const QString& target) {
    const QString stem = QFileInfo(target).path() + QStringLiteral("/.reruvudod-");
    // Unique like mkstemp, but created with mode 0666 so that the umask and
    // not mkstemp's private 0600 decides who may read the saved picture.
    for (int attempt = 1; fd_ < 0; ++attempt) {
      const quint64 random = QRandomGenerator::global()->generate64();
      name_ = QFile::encodeName(stem + QString::number(random, 36) + QStringLiteral(".part"));
      fd_ = open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && (errno != EEXIST || attempt == kAttempts)) throw ESaveError(SystemMessage(errno));
    }
  }
  ~TTempFile() {
    if (fd_ >= 0) close(fd_);
    if (!published_) unlink(name_.constData());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;

  int Handle() const { return fd_; }

  // The content is on the disk before it gets its name, so a crash leaves
  // either no file or the whole file under that name.
  void Sync() {
    if (fsync(fd_) != 0) Fail();
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail();
  }

  // Gives the file its final name unless that name is taken.  link(2) never
  // replaces; file systems without hard links get the same promise from
  // rename with RENAME_NOREPLACE.
  TSaveResult Publish(const QByteArray& target) {
    if (link(name_.constData(), target.constData()) != 0) {
      if (errno == EEXIST) return TSaveResult::Exists;
      if (!LinksUnsupported(errno)) Fail();
      if (renameat2(AT_FDCWD, name_.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return TSaveResult::Exists;
        Fail();
      }
    }
    published_ = true;
    unlink(name_.constData());  // after a rename this name is gone already
    return TSaveResult::Saved;
  }

 private:
  static constexpr int kAttempts = 100;

  static bool LinksUnsupported(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
  }
  [[noreturn]] static void Fail() { throw ESaveError(SystemMessage(errno)); }

  QByteArray name_;
  int fd_ = -1;
  bool published_ = false;
};

// The file a writer fills.  QFile reports a write that stops part-way (the
// disk filled up) only by the count it returns, and a writer may not look at
// that; asking again for the rest makes the failure an error of the file,
// which SaveNewFile checks whatever the writer did.
class TTempFileDevice : public QFile {
 public:
  // Set when the system accepted no more bytes without saying why.
  bool Stalled() const { return stalled_; }

 protected:
  qint64 writeData(const char* data, qint64 len) override {
    qint64 done = 0;
    while (done < len) {
      const qint64 written = QFile::writeData(data + done, len - done);
      if (written <= 0) {
        stalled_ = error() == NoError;
        return done > 0 ? done : -1;
      }
      done += written;
    }
    return done;
  }

 private:
  bool stalled_ = false;
};

// A new name is not durable until its directory is; a failure here loses
// nothing that the file system has not already promised.
void SyncDirectory(const QString& path) {
  const int fd = open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

TSaveResult SaveNewFile(const QString& path, const std::function<void(QIODevice& dev)>& write) {
  const QByteArray target = QFile::encodeName(path);
  struct stat existing {};
  // Spares writing the content for a name that is visibly taken; the link
  // below still settles a race.
  if (lstat(target.constData(), &existing) == 0) return TSaveResult::Exists;
  TTempFile temp(path);
  {
    TTempFileDevice file;
    if (!file.open(temp.Handle(), QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle))
      throw ESaveError(file.errorString().toStdString());
    const auto failOnFile = [&file] {
      if (file.error() != QFileDevice::NoError) throw ESaveError(file.errorString().toStdString());
      if (file.Stalled()) throw ESaveError(SystemMessage(EIO));
    };
    try {
      write(file);
    } catch (...) {
      // An encoder says only that its write failed; the file knows why.
      failOnFile();
      throw;
    }
    failOnFile();
  }
  temp.Sync();
  const TSaveResult result = temp.Publish(target);
  if (result == TSaveResult::Saved) SyncDirectory(path);
  return result;
}
