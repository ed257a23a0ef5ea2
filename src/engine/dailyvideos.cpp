/*
 * Fills a queue of daily time-lapse jobs on the caller's thread and drains it on one worker thread
 * that the constructor starts. Check reads each site from the store, finds which of the last
 * kMissedDays days have no video file yet, and remembers each title-and-day key in queued_ so that
 * day is queued once per run. The worker waits on wake_, takes one job at a time under mutex_, and
 * sets working_ while Make runs the encoder. Make hands its line to log_ through a queued call.
 * The destructor sets stopping_, drops waiting jobs and joins the worker; stopping_ is also the
 * encoder's cancel check.
 */
#include "engine/dailyvideos.h"

#include <QDir>
#include <QFileInfo>
#include <QTime>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/datemask.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"

namespace {

// "HH:MM"; anything else is the default 00:10.
TDateTime VideoTime(const QString& text) {
  // "H" takes one or two digits, so "7:30" gives 07:30, while an out-of-range text such as "25:00"
  // falls back to 00:10.
  const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
  return t.isValid() ? EncodeTime(t.hour(), t.minute(), 0) : EncodeTime(0, 10, 0);
}

// Videos are background work: whatever collects or draws comes first.
void LowerThisThreadsPriority() {
  ::setpriority(PRIO_PROCESS, pid_t(::syscall(SYS_gettid)), 19);
}

}  // namespace

TDailyVideos::TDailyVideos(TSiteStore& store, const TPreferences& prefs, TTimeLapseMaker maker,
                           std::function<void(const QString&)> log)
    : store_(store), prefs_(prefs), maker_(std::move(maker)), log_(std::move(log)) {
  // Started in the body, so every member the worker reads is already built.
  worker_ = std::thread([this] { Work(); });
}

TDailyVideos::~TDailyVideos() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the lock so the worker's wait predicate cannot miss it between its check and its
    // sleep.
    stopping_ = true;
    // Waiting jobs are dropped and never run.
    jobs_.clear();
  }
  wake_.notify_all();
  // Waits for a Make in progress, which its Cancelled hook cuts short by reading stopping_.
  worker_.join();
}

QString TDailyVideos::VideoPath(const QString& pictureDir, TDateTime day) {
  return QDir(pictureDir).filePath(QStringLiteral("timelapse/") + FormatDateTime("yyyy-mm-dd", day) +
                                   QStringLiteral(".mp4"));
}

bool TDailyVideos::Busy() const {
  // Work pops a job and sets working_ inside one lock, so there is no moment when a taken job
  // counts as neither.
  const std::lock_guard lock(mutex_);
  return working_ || !jobs_.empty();
}

void TDailyVideos::Check(TDateTime now) {
  std::vector<TJob> due;
  for (const QString& title : store_.SiteList()) {
    SiteRecord site;
    try {
      store_.AccSiteFull('R', title, site);
    } catch (const std::exception&) {
      continue;  // a title the store cannot read is the editor's to report
    }
    if (!site.DailyVideo) continue;
    // The newest day whose video is due: yesterday once today's time has come.
    const TDateTime newest = DateOf(now) - (TimeOf(now) >= VideoTime(site.DailyVideoAt) ? 1 : 2);
    const QString dir =
        SitePictureDir(prefs_.AutoDir, site.FileSaveDir, prefs_.ImageDirectory(), title);
    for (int back = 0; back < kMissedDays; ++back) {
      const TDateTime day = newest - back;
      const QString key = title + u'\n' + QString::number(qint64(day));
      // queued_ is never emptied, so a day that failed or had too few pictures waits until the
      // next run.
      if (queued_.contains(key) || QFileInfo::exists(VideoPath(dir, day))) continue;
      queued_.insert(key);
      due.push_back({title, dir, day});
    }
  }
  if (due.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    // Oldest first, so a week made up for comes out in order.
    for (auto it = due.rbegin(); it != due.rend(); ++it) jobs_.push_back(*it);
  }
  wake_.notify_one();
}

void TDailyVideos::Work() {
  LowerThisThreadsPriority();
  for (;;) {
    TJob job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // Tested before jobs_, so a shutdown never starts another job.
      if (stopping_) return;
      job = jobs_.front();
      jobs_.pop_front();
      working_ = true;
    }
    Make(job);
    const std::lock_guard lock(mutex_);
    working_ = false;
  }
}

void TDailyVideos::Make(const TJob& job) {
  TTimeLapseOptions options;
  options.PictureDir = job.PictureDir;
  options.Output = VideoPath(job.PictureDir, job.Day);
  const QDateTime start = ToQDateTime(job.Day);
  options.Since = start;
  // The last millisecond of the day, so the range covers exactly one day.
  options.Until = start.addDays(1).addMSecs(-1);
  QString line;
  try {
    // A day with fewer than two pictures is no film; nothing to say either.
    if (!QFileInfo(job.PictureDir).isDir() || ListPictures(job.PictureDir, options.Since, options.Until).size() < 2)
      return;
    QDir().mkpath(QFileInfo(options.Output).absolutePath());
    TTimeLapseEvents events;
    events.Cancelled = [this] { return stopping_.load(); };
    TTimeLapseResult result;
    QString error;
    if (maker_(options, events, result, error)) {
      // A cancelled video logs nothing.
      if (result.Cancelled) return;
      line = QStringLiteral("%1: Daily Video %2, %3 Pictures").arg(job.Title, options.Output).arg(result.Frames);
    } else {
      line = QStringLiteral("%1: Daily Video Error - %2").arg(job.Title, error);
    }
  } catch (const std::exception& e) {
    line = QStringLiteral("%1: Daily Video Error - %2").arg(job.Title, QString::fromUtf8(e.what()));
  }
  // The log belongs to the engine's thread.
  QMetaObject::invokeMethod(this, [this, line] { log_(line); }, Qt::QueuedConnection);
}
