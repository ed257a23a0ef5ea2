// Daily videos: a site with pictures over several days gets one video per
// day with every picture of that day, made up for at start, never replaced,
// and none for a day with a single picture.  ffprobe reads the videos back.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <sys/time.h>

#include "engine/dailyvideos.h"
#include "sites/sitetestutil.h"
#include "support/netservers.h"
#include "support/testutil.h"
#include "timelapse/video/maketimelapse.h"

namespace rvtest {
namespace {

bool Encode(const TTimeLapseOptions& options, const TTimeLapseEvents& events, TTimeLapseResult& result,
            QString& error) {
  try {
    result = MakeTimeLapse(options, events);
    return true;
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
    return false;
  }
}

int FrameCount(const QString& video) {
  return std::stoi(RunOk("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                         "stream=nb_read_frames -of csv=p=0 '" + video.toStdString() + "'"));
}

class DailyVideosTest : public ::testing::Test, public SiteStoreFixture {
 protected:
  void SetUp() override {
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    prefs.AutoDir = adIgnoreSiteDir;
    SiteRecord s;
    s.SiteTitle = "Garden";
    s.DailyVideo = true;
    store.WriteSite("Garden", s);
    SiteRecord off;
    off.SiteTitle = "Street";
    store.WriteSite("Street", off);
    ASSERT_TRUE(QDir().mkpath(Pictures("Garden")));
    ASSERT_TRUE(QDir().mkpath(Pictures("Street")));
  }
  QString Pictures(const QString& title) const { return prefs.DirImageDefault + "/" + title; }

  // n pictures saved through `day`, an hour apart from 08:00 on.
  void Shoot(const QString& title, TDateTime day, int n) {
    static int serial = 0;
    for (int i = 0; i < n; ++i) {
      const QString path = Pictures(title) + QString("/p%1.ppm").arg(++serial, 4, 10, QChar('0'));
      WritePpm(path.toStdString(), Pattern(64, 48, unsigned(serial)));
      const qint64 secs = ToQDateTime(day + (8 + i) / 24.0).toSecsSinceEpoch();
      const struct timeval times[2] = {{secs, 0}, {secs, 0}};
      ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
    }
  }

  void Run(TDailyVideos& videos, TDateTime now) {
    videos.Check(now);
    ASSERT_TRUE(PumpUntil([&] { return !videos.Busy(); }, 120000));
    QCoreApplication::processEvents();  // the log lines come back as events
  }

  QString Video(TDateTime day) const { return TDailyVideos::VideoPath(Pictures("Garden"), day); }
  QStringList log;
};

TEST_F(DailyVideosTest, EveryDayGetsItsVideoMissedDaysAtStartNoneReplaced) {
  const TDateTime today = EncodeDate(2026, 5, 10);
  Shoot("Garden", today - 4, 1);  // one picture: no video
  Shoot("Garden", today - 3, 3);
  Shoot("Garden", today - 2, 4);
  Shoot("Garden", today - 1, 5);
  Shoot("Garden", today, 2);  // today's video is tomorrow's work
  Shoot("Street", today - 1, 3);  // no daily video asked for

  {
    // The collector starts at 09:00: the three days it missed are made.
    TDailyVideos videos(store, prefs, Encode, [&](const QString& line) { log << line; });
    Run(videos, today + 9 / 24.0);
  }
  EXPECT_EQ(FrameCount(Video(today - 3)), 3);
  EXPECT_EQ(FrameCount(Video(today - 2)), 4);
  EXPECT_EQ(FrameCount(Video(today - 1)), 5);
  EXPECT_FALSE(QFileInfo::exists(Video(today - 4)));
  EXPECT_FALSE(QFileInfo::exists(Video(today)));
  EXPECT_FALSE(QDir(Pictures("Street") + "/timelapse").exists());
  ASSERT_EQ(log.size(), 3) << log.join('\n').toStdString();
  EXPECT_TRUE(log[0].startsWith("Garden: Daily Video " + Video(today - 3)));
  EXPECT_TRUE(log[0].endsWith("3 Pictures"));

  // A new day: its video only once the site's time (00:10) has come, and a
  // restarted collector remakes nothing.
  const QByteArray before = ReadFile(Video(today - 1).toStdString());
  Shoot("Garden", today - 1, 1);
  log.clear();
  TDailyVideos videos(store, prefs, Encode, [&](const QString& line) { log << line; });
  Run(videos, today + 1 + 5.0 / kMinsPerDay);
  EXPECT_TRUE(log.isEmpty()) << log.join('\n').toStdString();
  EXPECT_FALSE(QFileInfo::exists(Video(today)));
  Run(videos, today + 1 + 10.0 / kMinsPerDay);
  EXPECT_EQ(FrameCount(Video(today)), 2);
  EXPECT_EQ(ReadFile(Video(today - 1).toStdString()), before);
  EXPECT_EQ(log.size(), 1);
}

TEST_F(DailyVideosTest, AFailingEncoderIsOneLinePerDayAndNotRetriedEveryMinute) {
  const TDateTime today = EncodeDate(2026, 5, 10);
  Shoot("Garden", today - 1, 2);
  TDailyVideos videos(
      store, prefs,
      [](const TTimeLapseOptions&, const TTimeLapseEvents&, TTimeLapseResult&, QString& error) {
        error = "The video encoder cannot be loaded: gone";
        return false;
      },
      [&](const QString& line) { log << line; });
  Run(videos, today + 9 / 24.0);
  Run(videos, today + 9 / 24.0 + 1.0 / kMinsPerDay);
  EXPECT_EQ(log, QStringList{"Garden: Daily Video Error - The video encoder cannot be loaded: gone"});
}

}  // namespace
}  // namespace rvtest
