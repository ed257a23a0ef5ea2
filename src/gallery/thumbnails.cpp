/*
 * Builds cached JPEG thumbnails of picture files on a pool of worker threads. CachedPath names the
 * cache file from the source's path, size, modification time and the thumbnail width, so a changed
 * picture gets a new name. Submit queues one job per target and joins later callers for the same
 * target to it. Each worker builds the file, then calls every waiting callback with the result.
 * Shutdown joins the workers and fails whatever callbacks remain.
 */
#include "gallery/thumbnails.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QSaveFile>
#include <QStandardPaths>
#include <exception>
#include <sys/stat.h>

#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"

QString TThumbnailer::DefaultCacheDir() {
  QString base = qEnvironmentVariable("XDG_CACHE_HOME");
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.cache");
  return base + QStringLiteral("/Reruvudod/thumbs");
}

TThumbnailer::TThumbnailer(const QString& cacheDir, int workers, int maxQueued)
    : dir_(cacheDir), maxQueued_(maxQueued) {
  QDir().mkpath(dir_);
  PGInitialize();
  // At least one worker runs even when workers is zero or negative.
  for (int i = 0; i < std::max(1, workers); ++i) workers_.emplace_back([this] { Work(); });
}

TThumbnailer::~TThumbnailer() { Shutdown(); }

void TThumbnailer::Shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
  workers_.clear();
  QHash<QString, QList<std::function<void(bool)>>> dropped;
  {
    std::lock_guard lock(mutex_);
    dropped.swap(waiting_);
    queue_.clear();
  }
  // Callbacks run outside the lock, so one that calls Submit gets false instead of deadlocking.
  for (const auto& callbacks : std::as_const(dropped))
    for (const auto& done : callbacks) done(false);
}

QString TThumbnailer::CachedPath(const QString& file) const {
  struct stat st {};
  const QByteArray path = QFile::encodeName(file);
  // A missing path or a non-regular file has no cache name.
  if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const QByteArray key = path + '\0' + QByteArray::number(qint64(st.st_size)) + '\0' + QByteArray::number(mtimeNs) +
                         '\0' + QByteArray::number(kWidth);
  return dir_ + u'/' + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex()) +
         QStringLiteral(".jpg");
}

bool TThumbnailer::Submit(const QString& file, const QString& target, std::function<void(bool)> done) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    auto waiting = waiting_.find(target);
    // A target already queued or being built only gains a callback and does not count against
    // maxQueued_.
    if (waiting != waiting_.end()) {
      waiting->append(std::move(done));
      return true;
    }
    // On a full queue, false is returned and done is never called.
    if (qsizetype(queue_.size()) >= maxQueued_) return false;
    waiting_[target].append(std::move(done));
    queue_.push_back({file, target});
  }
  wake_.notify_one();
  return true;
}

void TThumbnailer::Work() {
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Jobs still queued are not built; Shutdown fails their callbacks.
      if (stopping_) return;
      job = queue_.front();
      queue_.pop_front();
    }
    // An existing target counts as success without being rebuilt.
    const bool ok = QFileInfo::exists(job.Target) || Make(job.File, job.Target);
    QList<std::function<void(bool)>> callbacks;
    {
      std::lock_guard lock(mutex_);
      callbacks = waiting_.take(job.Target);
    }
    for (const auto& done : callbacks) done(ok);
  }
}

bool TThumbnailer::Make(const QString& file, const QString& target) {
  try {
    TPixelGraphic picture;
    picture.ReadWarningAction = pgwaIgnore;
    picture.LoadFromFile(file);
    if (picture.Width() <= 0 || picture.Height() <= 0) return false;
    // Only wider pictures are scaled down; narrower ones keep their own width.
    const QImage scaled = picture.Width() > kWidth
                              ? picture.ToQImage().scaledToWidth(kWidth, Qt::SmoothTransformation)
                              : picture.ToQImage();
    TPixelGraphic thumb;
    thumb.FromQImage(scaled);
    // QSaveFile writes elsewhere and renames on commit, so a partial thumbnail never sits under
    // the target name.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) return false;
    thumb.SaveToStream(out, QStringLiteral("jpg"));
    return out.commit();
  } catch (const std::exception&) {
    // A broken picture has no thumbnail; the page shows its name instead.
    return false;
  }
}
