// Thumbnails of saved pictures, 320 pixels wide, made on a few worker
// threads and kept in a cache directory under a name made of the file's
// path, size and modification time (a changed file gets a new thumbnail).
#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TThumbnailer {
 public:
  static constexpr int kWidth = 320;

  // $XDG_CACHE_HOME (default ~/.cache) + "/Reruvudod/thumbs".
  static QString DefaultCacheDir();

  TThumbnailer(const QString& cacheDir, int workers, int maxQueued = 4096);
  ~TThumbnailer();
  // Waits for the jobs under way and drops the queued ones (their callers
  // hear false); Submit refuses from then on.
  void Shutdown();

  // Where the thumbnail of `file` is (or will be) cached; empty when the file
  // cannot be read.
  QString CachedPath(const QString& file) const;
  // Makes it on a worker; `done(ok)` runs there once it is in the cache (or
  // could not be made).  Requests for a thumbnail already queued share its
  // job.  False, and no call, when the queue is full.
  bool Submit(const QString& file, const QString& target, std::function<void(bool)> done);

  // The work itself: read, scale, write under a temporary name, rename.
  static bool Make(const QString& file, const QString& target);

 private:
  struct TJob {
    QString File;
    QString Target;
  };
  void Work();

  QString dir_;
  int maxQueued_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> queue_;
  QHash<QString, QList<std::function<void(bool)>>> waiting_;  // by target
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};
