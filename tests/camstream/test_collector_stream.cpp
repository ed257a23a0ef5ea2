// The engine's sessions over RTSP sites: stopped and timed-out visits end
// like http requests, kept-open streams serve visit after visit.
#include <gtest/gtest.h>

#include "camstream/ffmpeg/ffstream.h"
#include "camstream/rtspcamera.h"
#include "engine/collectortest.h"
#include "prefs/preferences.h"

using namespace rvtest;

namespace {

// Each test gets a local RTSP camera and the FFmpeg stream backend. Without the GStreamer RTSP
// server or x264enc, every test here is skipped rather than failed.
struct CollectorStream : ::testing::Test, CollectorFixture {
  void SetUp() override {
    if (!HaveRtspServer()) GTEST_SKIP() << "GStreamer's RTSP server or x264enc is not installed";
    SetStreamBackend(&FfStreamBackend());
    ASSERT_TRUE(camera.ok());
  }
  RtspCamera camera;
};

// The /nokey path keeps the visit waiting for a key frame. In the first half only the stop click
// can end it, and in the second half only the timer's stuck check can.
TEST_F(CollectorStream, StopAndTheStuckCheckEndAVisitThatWaitsForAKeyFrame) {
  Define({PlainSite("NoKey", camera.url("/nokey"))});
  engine->GetData2(SiteNumber("NoKey"));
  ASSERT_EQ(engine->ActiveSessions, 1);
  engine->doStopContClick();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LogCount("NoKey: Stopped by User"), 1) << report.visitLog.join('\n').toStdString();

  // With a 15-second limit, moving the fake clock 16000 ms makes the next TimerTimer call find the
  // visit overdue.
  prefs.TimeoutOpts = toSeconds;
  prefs.TimeoutSecs = 15;
  engine->StopRequested = false;
  engine->GetData2(SiteNumber("NoKey"));
  clock.Advance(16000);
  engine->TimerTimer();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LogCount("NoKey: Timeout on Slow Download"), 1) << report.visitLog.join('\n').toStdString();
  // Neither way of ending the visit saves an image for the site.
  EXPECT_TRUE(Files("NoKey").isEmpty());
}

// With ImageKeepOpen, one stream serves both visits. WinDebug turns on the debug lines counted
// below, where one 320x240 frame line is expected per visit.
TEST_F(CollectorStream, KeptStreamServesEveryVisitUntilCollectionStops) {
  SiteRecord site = PlainSite("Kept", camera.url("/cam"));
  site.ImageKeepOpen = true;
  Define({site});
  view.WinDebug = true;
  for (int visit = 0; visit < 2; ++visit) Collect("Kept");
  EXPECT_EQ(Files("Kept"), (QStringList{"pic001.jpg", "pic002.jpg"})) << report.visitLog.join('\n').toStdString();
  EXPECT_EQ(report.debug.filter("=Kept stream, frame 320x240").size(), 2) << report.debug.join('\n').toStdString();
  EXPECT_EQ(LogCount("Kept: Saved Image " + SiteDir("Kept") + "/pic002.jpg"), 1);
  engine->doStopContClick();
  // Closed: the camera may go without the engine noticing anything.
  camera.Stop();
  // The session count is read straight after the stop click, with no WaitIdle.
  EXPECT_EQ(engine->ActiveSessions, 0);
}

}  // namespace
