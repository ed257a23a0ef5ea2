// A time-lapse video of every day: for each site that asks for one, the
// previous day's pictures become <picture directory>/timelapse/<YYYY-MM-DD>.mp4
// at the site's chosen time, or when the collector starts after missing it
// (up to a week back).  The encoder runs on one worker thread at the lowest
// priority, one video at a time; the engine's thread only looks at the clock
// and hears each result back as one visit-log line.
#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/datetime.h"
#include "timelapse/timelapse.h"

class TPreferences;
class TSiteStore;

// The encoder: the collector links it, the desktop program loads it as a
// module.  False with the error's text when no video was made.
using TTimeLapseMaker = std::function<bool(const TTimeLapseOptions& options, const TTimeLapseEvents& events,
                                           TTimeLapseResult& result, QString& error)>;

class TDailyVideos : public QObject {
 public:
  // How many days back a collector that was not running makes up for.
  static constexpr int kMissedDays = 7;

  TDailyVideos(TSiteStore& store, const TPreferences& prefs, TTimeLapseMaker maker,
               std::function<void(const QString& line)> log);
  ~TDailyVideos() override;

  // Queues the videos that are due at `now` and not made yet.  Cheap when
  // nothing is due: called about once a minute.
  void Check(TDateTime now);
  // True while a video is being made or waits (tests).
  bool Busy() const;

  // The video of `day` for a site's picture directory.
  static QString VideoPath(const QString& pictureDir, TDateTime day);

 private:
  struct TJob {
    QString Title;
    QString PictureDir;
    TDateTime Day = 0;
  };
  void Work();
  void Make(const TJob& job);

  TSiteStore& store_;
  const TPreferences& prefs_;
  TTimeLapseMaker maker_;
  std::function<void(const QString&)> log_;
  // Site title + day already queued in this run: a day without enough
  // pictures or a failing one is not tried again every minute.
  QSet<QString> queued_;

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> jobs_;
  bool working_ = false;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};
