/*
 * Runs uploads on a worker thread that the constructor starts. Submit files the newest job per
 * site in waiting_ and the site's first-waiting order in order_, both under mutex_, then wakes the
 * worker. The worker takes sites in that order and runs upload_ outside the lock. The destructor
 * sets stopping_, drops waiting jobs and joins; a running upload sees stopping_ through its cancel
 * pointer.
 */
#include "publish/upload.h"

#include <QUrl>

bool IsUploadUrl(const QString& url) {
  const QString scheme = QUrl(url).scheme().toLower();
  return scheme == "sftp" || scheme == "ftp" || scheme == "ftps" || scheme == "https";
}

TPublisher::TPublisher(std::function<void(const QString&)> log, TUploadFn upload)
    : log_(std::move(log)), upload_(std::move(upload)) {
  worker_ = std::thread([this] { Work(); });
}

TPublisher::~TPublisher() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    order_.clear();
  }
  wake_.notify_all();
  worker_.join();
}

void TPublisher::Submit(const QString& site, const TUploadTarget& target, const QString& file) {
  {
    const std::lock_guard lock(mutex_);
    // A site already waiting keeps its place in line; only its job is replaced.
    if (!waiting_.contains(site)) order_ << site;
    waiting_.insert(site, {target, file});
  }
  wake_.notify_one();
}

bool TPublisher::Busy() const {
  const std::lock_guard lock(mutex_);
  return working_ || !order_.isEmpty();
}

void TPublisher::Work() {
  for (;;) {
    QString site;
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !order_.isEmpty(); });
      if (stopping_) return;
      site = order_.takeFirst();
      job = waiting_.take(site);
      working_ = true;
    }
    // Unlocked, so Submit never waits for a server.
    const QString error = upload_(job.Target, job.File, &stopping_);
    if (!error.isEmpty() && !stopping_) {
      const QString line = site + QStringLiteral(": Upload Error - ") + error;
      // Queued, so log_ runs on the thread that owns the publisher, not on the worker.
      QMetaObject::invokeMethod(this, [this, line] { log_(line); }, Qt::QueuedConnection);
    }
    const std::lock_guard lock(mutex_);
    working_ = false;
  }
}
