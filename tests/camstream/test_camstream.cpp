// Pictures from a real RTSP camera (GStreamer's server on 127.0.0.1): the
// decoded key frame, the failures a visit reports, aborts, and streams kept
// open across a camera restart.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "camstream/ffmpeg/ffstream.h"
#include "camstream/streamworker.h"
#include "camstream/rtspcamera.h"

using namespace rvtest;

namespace {

TStreamOptions Options(const std::string& url, int timeoutMs = 10000) {
  TStreamOptions o;
  o.Url = QString::fromStdString(url);
  o.TimeoutMs = timeoutMs;
  return o;
}

TStreamResult Grab(const TStreamOptions& options) { return GrabStreamFrame(FfStreamBackend(), options); }

// Full-intensity SMPTE bars across the upper part of GStreamer's pattern.
void ExpectColourBars(const TStreamFrame& f) {
  ASSERT_EQ(f.Bgr.size(), qsizetype(f.Width) * f.Height * 3);
  const int bars[7][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255}};
  const int y = f.Height / 4;
  for (int i = 0; i < 7; ++i) {
    const int x = f.Width * (2 * i + 1) / 14;
    const auto* p = reinterpret_cast<const uint8_t*>(f.Bgr.constData()) + (qsizetype(y) * f.Width + x) * 3;
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(p[2 - c], bars[i][c], 12) << "bar " << i << " channel " << c;
  }
}

class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveRtspServer()) GTEST_SKIP() << "GStreamer's RTSP server or x264enc is not installed";
  }
};

TEST_F(Streams, KeyFrameDecodesToTheTestPattern) {
  RtspCamera camera;
  ASSERT_TRUE(camera.ok());
  for (const std::string path : {"/cam", "/h265"}) {
    if (!camera.Has(path)) continue;  // x265enc is not everywhere
    SCOPED_TRACE(path);
    QStringList trace;
    TStreamOptions o = Options(camera.url(path));
    o.Trace = [&](const QString& line) { trace << line; };
    const TStreamResult r = Grab(o);
    ASSERT_TRUE(r.Ok) << r.Failure.Reason.toStdString();
    EXPECT_EQ(r.Frame.Width, 320);
    EXPECT_EQ(r.Frame.Height, 240);
    ExpectColourBars(r.Frame);
    const QString all = trace.join('\n');
    EXPECT_TRUE(all.contains("DESCRIBE answered 200 OK")) << all.toStdString();
    EXPECT_TRUE(all.contains(path == "/cam" ? "=Codec h264" : "=Codec hevc")) << all.toStdString();
    EXPECT_TRUE(all.contains("=Frame 320x240, key frame after")) << all.toStdString();
  }
}

TEST_F(Streams, FailuresSayWhy) {
  RtspCamera camera;
  ASSERT_TRUE(camera.ok());
  struct Case {
    std::string url;
    TStreamError kind;
    const char* reason;
  };
  const Case cases[] = {
      {camera.url("/missing"), TStreamError::NotFound, "404 Not Found"},
      {camera.url("/nokey"), TStreamError::Timeout, "No Key Frame Before the Timeout"},
      {"rtsp://127.0.0.1:1/cam", TStreamError::Refused, "Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const TStreamResult r = Grab(Options(c.url, 2500));
    EXPECT_FALSE(r.Ok);
    EXPECT_EQ(r.Failure.Kind, c.kind);
    EXPECT_EQ(r.Failure.Reason.toStdString(), c.reason);
  }
  TStreamOptions small = Options(camera.url("/cam"));
  small.MaxPixels = 320 * 240 - 1;
  const TStreamResult r = Grab(small);
  EXPECT_EQ(r.Failure.Kind, TStreamError::TooLarge) << r.Failure.Reason.toStdString();
}

TEST_F(Streams, DigestPasswordIsPercentEncodedAndChecked) {
  const QString password = "p@ss:w/rd";
  RtspCamera camera({"--user", "cam", "--password", password});
  ASSERT_TRUE(camera.ok());
  const QString url = QString::fromStdString(camera.url("/cam"));
  TStreamResult right = Grab(Options(StreamUrlWithCredentials(url, "cam", password).toStdString()));
  EXPECT_TRUE(right.Ok) << right.Failure.Reason.toStdString();
  for (const QString& wrong : {QStringLiteral("guess"), QString()}) {
    const TStreamResult r = Grab(Options(StreamUrlWithCredentials(url, "cam", wrong).toStdString()));
    EXPECT_EQ(r.Failure.Kind, TStreamError::Unauthorized);
    EXPECT_EQ(r.Failure.Reason, "401 Unauthorized");
  }
}

// A camera that speaks RTSP over TLS only, with a certificate of its own.
TEST_F(Streams, RtspOverTls) {
  if (!Have("openssl")) GTEST_SKIP() << "openssl is not installed";
  TempDir dir;
  ASSERT_EQ(rvtest::Run("cd " + dir.path() + " && openssl req -x509 -newkey rsa:2048 -nodes -keyout cam.key -out cam.pem"
                " -days 2 -subj '/CN=localhost' >/dev/null 2>&1"),
            0);
  RtspCamera camera({"--tls", QString::fromStdString(dir.file("cam.pem")), QString::fromStdString(dir.file("cam.key")),
                     "--user", "cam", "--password", "secret"});
  ASSERT_TRUE(camera.ok());
  const std::string url = camera.url("/cam", "cam:secret");
  ASSERT_EQ(url.rfind("rtsps://", 0), 0u) << url;
  QStringList trace;
  TStreamOptions o = Options(url);
  o.Trace = [&](const QString& line) { trace << line; };
  const TStreamResult r = Grab(o);
  ASSERT_TRUE(r.Ok) << r.Failure.Reason.toStdString();
  ExpectColourBars(r.Frame);
  EXPECT_TRUE(trace.join('\n').contains("DESCRIBE answered 200 OK")) << trace.join('\n').toStdString();

  const TStreamResult wrong = Grab(Options(camera.url("/cam", "cam:guess")));
  EXPECT_EQ(wrong.Failure.Kind, TStreamError::Unauthorized) << wrong.Failure.Reason.toStdString();
  // Plain RTSP gets no answer a client could read as a camera's.
  std::string plain = camera.url("/cam", "cam:secret");
  plain.replace(0, 5, "rtsp");
  EXPECT_FALSE(Grab(Options(plain, 5000)).Ok);
}

TEST_F(Streams, CameraKilledMidStreamEndsTheWaitForTheNextFrame) {
  RtspCamera camera;
  ASSERT_TRUE(camera.ok());
  TStreamFailure failure;
  TOpenStream* stream = FfStreamOpen(Options(camera.url("/cam"), 5000), failure);
  ASSERT_NE(stream, nullptr) << failure.Reason.toStdString();
  TStreamFrame frame;
  ASSERT_TRUE(FfStreamKeyFrame(stream, frame, failure));
  camera.Stop();
  bool more = true;
  // Frames already buffered may still come; the end comes at the latest at the timeout.
  for (int i = 0; i < 5 && more; ++i) more = FfStreamKeyFrame(stream, frame, failure);
  EXPECT_FALSE(more);
  EXPECT_NE(failure.Kind, TStreamError::None);
  FfStreamClose(stream);
}

// Waits for a visit's posted result on this thread's event loop.
TStreamResult RunVisit(TStreamVisit& visit, const std::function<void()>& meanwhile = {}) {
  std::optional<TStreamResult> done;
  visit.OnDone = [&](const TStreamResult& r) { done = r; };
  QElapsedTimer clock;
  clock.start();
  while (!done && clock.elapsed() < 60000) {
    if (meanwhile) meanwhile();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(done.has_value());
  return done.value_or(TStreamResult{});
}

TEST_F(Streams, VisitIsAbortedThroughTheInterrupt) {
  SetStreamBackend(&FfStreamBackend());
  RtspCamera camera;
  ASSERT_TRUE(camera.ok());
  TStreamVisit visit;
  QStringList trace;
  visit.OnTrace = [&](const QString& line) { trace << line; };
  // Without the abort this visit would end only at its 50 s timeout.
  visit.Start(Options(camera.url("/nokey"), 50000), nullptr);
  QElapsedTimer clock;
  clock.start();
  const TStreamResult r = RunVisit(visit, [&] {
    if (clock.elapsed() > 500) visit.Abort();
  });
  EXPECT_FALSE(r.Ok);
  EXPECT_EQ(r.Failure.Kind, TStreamError::Stopped);
  EXPECT_EQ(r.Failure.Reason, "Stopped by User");
  EXPECT_FALSE(trace.isEmpty());
}

TEST_F(Streams, KeptStreamSurvivesACameraRestart) {
  SetStreamBackend(&FfStreamBackend());
  RtspCamera camera;
  ASSERT_TRUE(camera.ok());
  TStreamKeeper keeper(Options(camera.url("/cam"), 20000));
  TStreamResult first;
  ASSERT_TRUE(keeper.Take(first, {})) << first.Failure.Reason.toStdString();
  ExpectColourBars(first.Frame);
  ASSERT_TRUE(camera.Restart());
  // The keeper may not have noticed yet: a visit either takes a frame kept
  // before the drop or waits for the reconnection.
  TStreamResult later;
  QElapsedTimer clock;
  clock.start();
  while (keeper.Connections() < 2 && clock.elapsed() < 30000) keeper.Take(later, {});
  EXPECT_GE(keeper.Connections(), 2);
  ASSERT_TRUE(keeper.Take(later, {})) << later.Failure.Reason.toStdString();
  ExpectColourBars(later.Frame);

  TStreamVisit visit;
  auto shared = std::shared_ptr<TStreamKeeper>(&keeper, [](TStreamKeeper*) {});
  visit.Start(Options(camera.url("/cam"), 20000), shared);
  const TStreamResult kept = RunVisit(visit);
  EXPECT_TRUE(kept.Ok) << kept.Failure.Reason.toStdString();
}

TEST(StreamAddresses, CredentialsGoIntoTheAddressAndNeverIntoTheLog) {
  struct Case {
    QString url, user, password, withCredentials, forLog;
  };
  const Case cases[] = {
      {"rtsp://cam:554/live", "admin", "s3cret", "rtsp://admin:s3cret@cam:554/live", "rtsp://admin:***@cam:554/live"},
      {"rtsp://cam/a@b", "us er", "p@ss:/", "rtsp://us%20er:p%40ss%3A%2F@cam/a@b", "rtsp://us%20er:***@cam/a@b"},
      {"rtsp://own:pw@cam/x", "admin", "other", "rtsp://own:pw@cam/x", "rtsp://own:***@cam/x"},
      {"rtsps://cam/x", "", "ignored", "rtsps://cam/x", "rtsps://cam/x"},
  };
  for (const Case& c : cases) {
    const QString with = StreamUrlWithCredentials(c.url, c.user, c.password);
    EXPECT_EQ(with, c.withCredentials);
    EXPECT_EQ(StreamUrlForLog(with), c.forLog);
  }
  EXPECT_TRUE(IsStreamUrl(" RTSP://cam/x"));
  EXPECT_FALSE(IsStreamUrl("http://cam/rtsp://x"));
}

TEST(StreamAddresses, ReconnectPausesGrowToAMinute) {
  int pause = 0;
  QList<int> pauses;
  for (int i = 0; i < 9; ++i) pauses << (pause = NextReconnectPauseMs(pause));
  EXPECT_EQ(pauses, (QList<int>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

}  // namespace
