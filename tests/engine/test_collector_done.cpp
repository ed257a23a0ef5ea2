// How a collection ends: every outcome line of a request, the naming and
// saving of fresh pictures with their corrections, border and caption, and
// the tracking of the response in the session and debug lines.  The camera
// is an in-process server with exact answers, once a real nginx.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <atomic>

#include "collectortest.h"
#include "pictures/pgcanvas.h"
#include "pictures/pgfilters.h"

using namespace rvtest;

namespace {

// Every outcome line starts with the request time (TestNoon, since the fake clock has not moved)
// and the site title.
const QString kLabel = QStringLiteral("10:00:00 AM Cam: ");

// Copies Pattern's RGB bytes into a 24-bit picture, packing red in the low byte: bytes 0x10, 0x20,
// 0x30 become 0x302010. It then encodes the picture in the format named by ext. Different seeds
// give different pixels.
QByteArray Encoded(int w, int h, const QString& ext, unsigned seed = 1) {
  const RGBImage rgb = Pattern(w, h, seed);
  TPixelGraphic pic;
  pic.SetSize(w, h, pf24Bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Row-major, 3 bytes per pixel: pixel (2,1) in a width-8 picture starts at (1*8+2)*3 = 30.
      const uint8_t* p = &rgb.rgb[(size_t(y) * w + x) * 3];
      pic.SetPixelColor(x, y, TColor(p[0] | p[1] << 8 | p[2] << 16));
    }
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  pic.SaveToStream(out, ext);
  return out.data();
}

// Loads the picture from memory with no format name given, so tests can compare saved pictures
// with what was sent.
std::unique_ptr<TPixelGraphic> Decoded(const QByteArray& bytes) {
  auto pic = std::make_unique<TPixelGraphic>();
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  pic->LoadFromStream(in, QString());
  return pic;
}

// An HTTP/1.0 response. Each header passed in must already end in CRLF, because only the blank
// separator line is added here.
std::string Reply(const std::string& status, const std::string& headers, const QByteArray& body = {}) {
  return "HTTP/1.0 " + status + "\r\n" + headers + "\r\n" + body.toStdString();
}

// A 200 answer whose Content-Length is the true body size. extra adds headers after the two
// standard ones.
std::string Picture(const QByteArray& body, const std::string& type = "image/jpeg",
                    const std::string& extra = "") {
  return Reply(
      "200 OK",
      "Content-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extra, body);
}

// Each test builds its own server through Serve, because the answers differ from test to test.
struct CollectorDone : CollectorFixture, testing::Test {
  std::unique_ptr<ScriptServer> server;

  void Serve(ScriptServer::Responder respond) { server = std::make_unique<ScriptServer>(std::move(respond)); }
  // One fixed answer; several tests collect against it more than once.
  void Serve(const std::string& answer) { server = std::make_unique<ScriptServer>(Script{Send(answer)}); }

  SiteRecord Cam(const std::string& url = "") {
    return PlainSite("Cam", url.empty() ? server->url("/cam.jpg") : url);
  }
  QString CamDir() const { return SiteDir("Cam"); }
  // Reads the site back from the store, so tests check what was persisted, not only the table's
  // copy in memory.
  SiteRecord Stored(const QString& title) {
    SiteRecord r;
    store.AccSiteUpdt('R', title, r);
    return r;
  }
  bool Logged(const QString& line) const { return report.visitLog.contains(line); }
};

// ---- outcome lines ----

struct OutcomeCase {
  const char* name;
  std::string answer;
  int lastSize;  // FileImageSize before the request
  QString line;  // behind the label
  // A retry is due 10 s after the last try instead of after the 1-minute interval.
  bool retry;    // due again 10 s after the start
};

TEST_F(CollectorDone, EveryAnswerOtherThanAFreshPictureEndsInItsOwnLine) {
  const QByteArray jpeg = Encoded(8, 8, "jpg");
  const std::string n = std::to_string(jpeg.size());
  // "1.1" overwrites characters 5 to 7 of "HTTP/1.0", giving HTTP/1.1. "short" appends "0" to the
  // real length, so a 700-byte body claims 7000 and the line reports 700. The content type must
  // match exactly, and a later header overrides an earlier one.
  const OutcomeCase cases[] = {
      {"404", Reply("404 Not Found", "Content-Type: text/html\r\n", "gone"), 0, "Error 404 Not Found"},
      {"1.1", Reply("404 Not Found", "").replace(5, 3, "1.1"), 0, "Error 404 Not Found"},
      {"304", Reply("304 Not Modified", ""), 0, "Image Unchanged"},
      {"same size", Picture(jpeg), int(jpeg.size()), "Image Unchanged"},
      {"parameter", Picture(jpeg, "image/jpeg; charset=x"), 0, "Unsupported Content - image/jpeg; charset=x"},
      {"capitals", Picture(jpeg, "image/JPEG"), 0, "Unsupported Content - image/JPEG"},
      {"last header wins", Picture(jpeg, "image/jpeg", "CONTENT-TYPE: image/JPEG\r\n"), 0,
       "Unsupported Content - image/JPEG"},
      {"gif while disabled", Picture(jpeg, "image/gif"), 0, "Unsupported Content - image/gif"},
      {"empty", Picture({}), 0, "Empty File, Probably Being Updated", true},
      {"short", Reply("200 OK", "Content-Type: image/jpeg\r\nContent-Length: " + n + "0\r\n", jpeg), 0,
       "File Size Mismatch - " + QString::fromStdString(n), true},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh server and a freshly defined site, so one case's state never reaches
    // the next.
    Serve(c.answer);
    SiteRecord site = Cam();
    site.FileImageSize = c.lastSize;
    Define({site});
    report.visitLog.clear();
    Collect("Cam");
    EXPECT_EQ(report.visitLog, QStringList{kLabel + c.line});
    EXPECT_TRUE(Files("Cam").isEmpty());
    const SiteRecord& r = Site("Cam");
    // TDateTime counts days, so 10 s is 10/86400 of a day. Other outcomes are due at noon plus the
    // 60 s interval.
    const double next = c.retry ? r.ImageTimeLast + 10.0 / kSecsPerDay : TestNoon() + 60.0 / kSecsPerDay;
    EXPECT_NEAR(r.ImageTimeNext, next, 1e-9);
    // The store's value is checked with 1e-7 days, about 8.6 ms.
    EXPECT_NEAR(Stored("Cam").ImageTimeNext, next, 1e-7);
  }
}

// The preferences window changes the default directory and the directory
// rule while site definitions stay loaded.
TEST_F(CollectorDone, AChangedDirectoryRuleTakesEffectAtTheNextPicture) {
  // Each answer is one pixel wider, so no answer matches the last file size and every collect
  // saves a fresh picture.
  int width = 8;  // each answer a fresh picture: BMP sizes differ with the width
  Serve([&width](const std::string&) { return Script{Send(Picture(Encoded(width++, 8, "bmp"), "image/bmp"))}; });
  const QString first = prefs.DirImageDefault, second = QString::fromStdString(dir.file("second"));
  const QString own = QString::fromStdString(dir.file("own"));
  // A plain file at the path where the directory would be created, so creating the directory
  // fails.
  const QString blocker = QString::fromStdString(dir.file("blocker"));
  WriteFile(blocker.toStdString(), "a file where a directory would go");
  SiteRecord site = Cam();
  site.FileSaveDir = own;
  Define({site});
  const auto saved = [](const QString& dir) {
    return QDir(dir).entryList(QDir::Files).size();
  };

  // This rule ignores the site's own directory and saves under the default directory plus the
  // title.
  prefs.AutoDir = adIgnoreSiteDir;
  Collect("Cam");
  EXPECT_EQ(saved(first + "/Cam"), 1);

  prefs.DirImageDefault = blocker;
  Collect("Cam");
  EXPECT_EQ(LogCount("Cam: Unable to Create Directory " + blocker + "/Cam"), 1);

  // A good directory after the failed one shows the failure left nothing behind that blocks the
  // next save.
  prefs.DirImageDefault = second;  // a good one after the failed one
  Collect("Cam");
  EXPECT_EQ(saved(second + "/Cam"), 1);

  prefs.AutoDir = adSiteDirIfSet;  // the site's own directory
  Collect("Cam");
  EXPECT_EQ(saved(own), 1);

  prefs.AutoDir = adIgnoreSiteDir;
  prefs.DirImageDefault.clear();  // the pictures directory rule
  // The site's directory is only recomputed by GetDetails; until then it keeps the earlier value.
  EXPECT_EQ(Site("Cam").FileSaveDir, own);
  table.GetDetails(SiteNumber("Cam"));
  EXPECT_EQ(Site("Cam").FileSaveDir, prefs.ImageDirectory() + "/Cam");
  // The first directory still holds one file, so nothing was saved there after the rule changed.
  EXPECT_EQ(saved(first + "/Cam"), 1);
}

TEST_F(CollectorDone, RefusedConnectionLogsTheClientsReason) {
  // Nothing listens on a free port, so the connection is refused, and the line carries the network
  // client's text and code.
  Define({PlainSite("Cam", "http://127.0.0.1:" + std::to_string(FreePort()) + "/cam.jpg")});
  Collect("Cam");
  EXPECT_EQ(report.visitLog, QStringList{kLabel + "Connection refused (Error #10061)"});
  EXPECT_EQ(engine->ActiveSessions, 0);
}

TEST_F(CollectorDone, ServerClosingWithoutStatusLineWritesNoOutcome) {
  // An empty script: the server closes without sending anything.
  server = std::make_unique<ScriptServer>(Script{});
  Define({Cam()});
  Collect("Cam");
  EXPECT_TRUE(report.visitLog.isEmpty()) << report.visitLog.join('\n').toStdString();
  // No outcome line is written, but the session still goes back to Idle.
  EXPECT_EQ(engine->Sessions[1].State, SessionState::Idle);
}

TEST_F(CollectorDone, AConnectionResetBeforeAnyAnswerIsANetworkFailure) {
  server = std::make_unique<ScriptServer>(Script{Sleep(50), Reset()});
  Define({Cam()});
  Collect("Cam");
  EXPECT_EQ(report.visitLog, QStringList{kLabel + "Connection reset by peer (Error #10054)"});
}

TEST_F(CollectorDone, StopSessionOnSlowResponseIsStoppedByUser) {
  // The status line arrives and then nothing more, so the request is known to be running (status
  // 200) but never finishes.
  server = std::make_unique<ScriptServer>(Script{Send("HTTP/1.0 200 OK\r\n"), Hang()});
  Define({Cam()});
  engine->GetData2(1);
  ASSERT_TRUE(PumpUntil([&] { return engine->Sessions[1].StatusCode == 200; }));
  // Selects the first row of the session list, which is the session that the stop button acts on.
  engine->SessionList.Selected = 0;
  engine->doStopCurrClick();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(report.visitLog, QStringList{kLabel + "Stopped by User"});
}

TEST_F(CollectorDone, StuckCheckAbortIsTimeoutOnSlowDownload) {
  server = std::make_unique<ScriptServer>(Script{Hang()});
  prefs.TimeoutOpts = 1;
  // 10 s is raised to 15 s. At 14,999 ms the session is still requesting; one more millisecond
  // reaches 15,000 and the stuck check aborts it.
  prefs.TimeoutSecs = 10;  // raised to the 15 s minimum
  Define({Cam()});
  engine->GetData2(1);
  clock.Advance(14'999);
  engine->TimerTimer();
  // Runs the event loop so that any abort from this tick would show before the state is checked.
  PumpFor(100);
  EXPECT_EQ(engine->Sessions[1].State, SessionState::Requesting);
  clock.Advance(1);
  engine->TimerTimer();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(report.visitLog, QStringList{kLabel + "Timeout on Slow Download"});
}

TEST_F(CollectorDone, NextUpdateIsLoggedOnlyWhileAModeRuns) {
  Serve(Reply("304 Not Modified", ""));
  Define({Cam()});
  Collect("Cam");
  // A collection started directly, outside any mode, logs no next-update line.
  EXPECT_EQ(LogCount("Next Update at 10:01:00 AM"), 0);
  engine->SelectedSite = 1;
  engine->doSingleContClick();
  clock.Advance(60'000);
  engine->TimerTimer();
  ASSERT_TRUE(WaitIdle());
  // mid(1) skips the line from the direct collection. The mode's request at 10:01:00 schedules the
  // next one a minute later.
  EXPECT_EQ(report.visitLog.mid(1),
            (QStringList{"10:01:00 AM Cam: Image Unchanged", "Next Update at 10:02:00 AM"}));
  engine->doStopContClick();
}

// ---- fresh pictures ----

TEST_F(CollectorDone, SequentialNamesPadTheNumberAndNeverCutIt) {
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  Serve(Picture(jpeg));
  struct {
    int num, len;
    QString name;
  } cases[] = {{7, 4, "cam0007.jpg"}, {123456, 3, "cam123456.jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    // Each case starts from an empty directory.
    QDir(CamDir()).removeRecursively();
    SiteRecord site = Cam();
    site.FileSeqPrefix = "cam";
    site.FileSeqNum = c.num;
    site.FileSeqLen = c.len;
    Define({site});
    report.visitLog.clear();
    Collect("Cam");
    const QString path = CamDir() + "/" + c.name;
    EXPECT_EQ(report.visitLog, (QStringList{kLabel + "Saved Image " + path,
                                            "Image at 10:00:00 AM, age 0 min(s) , download time 0 secs"}));
    EXPECT_EQ(ReadFile(path.toStdString()), jpeg);  // unmodified: stored as downloaded
    const SiteRecord stored = Stored("Cam");
    // The number advances by one for the next picture.
    EXPECT_EQ(stored.FileSeqNum, c.num + 1);
    EXPECT_EQ(stored.FileImageLast, path);
    EXPECT_EQ(stored.FileImageSize, jpeg.size());
  }
}

TEST_F(CollectorDone, ServerTimeNamesFollowLastModifiedAndAskIfModifiedSince) {
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  // Last-Modified 08:49:37 and Date 08:51:07 are 90 s apart, which the line reports as age 1 min.
  Serve(Picture(jpeg, "image/jpeg",
                "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\nDate: Sun, 06 Nov 1994 08:51:07 GMT\r\n"));
  SiteRecord site = Cam();
  site.FileNaming = fnServerTime;
  site.FileNameMask = "yyyymmdd\"-\"hhnnss";
  Define({site});
  Collect("Cam");
  const QString path = CamDir() + "/19941106-084937.jpg";
  EXPECT_EQ(report.visitLog, (QStringList{kLabel + "Saved Image " + path,
                                          "Image at 8:49:37 AM, age 1 min(s) , download time 0 secs"}));
  EXPECT_EQ(Decoded(ReadFile(path.toStdString()))->Width(), 16);
  EXPECT_EQ(Stored("Cam").FileImageTime, EncodeDate(1994, 11, 6) + EncodeTime(8, 49, 37));

  // The repeated body has the same size as the last saved file, so it counts as unchanged. The
  // request also asked only for a picture newer than the saved one's time.
  Collect("Cam");  // same size now: unchanged, and the request asked since the picture's time
  EXPECT_EQ(report.visitLog.last(), kLabel + "Image Unchanged");
  EXPECT_NE(server->lastRequest().find("If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n"),
            std::string::npos);
}

TEST_F(CollectorDone, LocalTimeNamesUseTheSitesClock) {
  Serve(Picture(Encoded(16, 12, "png"), "image/png"));
  SiteRecord site = Cam();
  site.FileNaming = fnLocalTime;
  site.FileNameMask = "yyyymmdd\"-\"hhnnss";
  // The site's clock is three hours behind. The 3000 ms advance makes the local time 10:00:03, so
  // the file is named 07:00:03 and the download time is 3 secs.
  site.SiteTimeDiff = "-03";
  Define({site});
  engine->GetData2(1);
  clock.Advance(3000);  // before any answer is handled
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Files("Cam"), QStringList{"20261212-070003.png"});
  EXPECT_TRUE(Logged("Image at 7:00:03 AM, age 0 min(s) , download time 3 secs"));
}

TEST_F(CollectorDone, BorderAndCaptionFrameThePictureInTheFillColour) {
  const int w = 40, h = 30;
  const QByteArray png = Encoded(w, h, "png");
  Serve(Picture(png, "image/png"));
  SiteRecord site = Cam();
  site.FileSeqPrefix = "b";
  site.FileBorder = true;
  site.FileCaption = true;
  site.FileCaptMask = "\"Cam \"hh:nn";
  // Drawn in DejaVu Sans; the measurement below uses the same family at 13 pixels.
  site.CaptionFont = {0xFFFFFF, -13, "DejaVu Sans", TFontPitch::fpVariable, 10, 0};
  site.CaptionColour = 0x0000FF;
  Define({site});
  Collect("Cam");
  ASSERT_EQ(Files("Cam"), QStringList{"b001.png"});

  TPixelGraphic measure;
  QFont font("DejaVu Sans");
  font.setPixelSize(13);
  measure.Canvas().Font = font;
  // t is the caption band's height, and the saved picture should grow by exactly that plus the
  // border.
  const int t = measure.Canvas().TextHeight(site.FileCaptMask);
  TPixelGraphic::ReleaseCanvasHandles();
  ASSERT_GT(t, 0);

  TPixelGraphic saved;
  saved.LoadFromFile(CamDir() + "/b001.png");
  // A 4-pixel border on each side adds 8 to both the width and the height.
  ASSERT_EQ(saved.Width(), w + 8);
  ASSERT_EQ(saved.Height(), h + t + 8);
  // Corners and points in the side and top strips must all be the fill colour.
  for (auto [x, y] : {std::pair{0, 0}, {w + 7, 0}, {3, 20}, {w + 4, 20}, {w + 7, h + t + 7}, {20, 3}})
    EXPECT_EQ(saved.PixelColor(x, y), TColor(0x0000FF)) << x << "," << y;
  const auto original = Decoded(png);
  // The original picture must sit unchanged inside the border, offset by (4,4).
  for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {17, 13}, {w - 1, h - 1}})
    EXPECT_EQ(saved.PixelColor(x + 4, y + 4), original->PixelColor(x, y)) << x << "," << y;
  bool captionDrawn = false;
  // Starts at y = h+4, the first row below the picture. Any pixel there that is not the fill
  // colour shows the caption text was drawn.
  for (int y = h + 4; y < h + t + 8; ++y)
    for (int x = 0; x < w + 8; ++x) captionDrawn |= saved.PixelColor(x, y) != TColor(0x0000FF);
  EXPECT_TRUE(captionDrawn);
}

TEST_F(CollectorDone, EnhancementSavesTheCorrectedPixels) {
  // Seed 3 gives a pattern that differs from the default seed 1.
  const QByteArray png = Encoded(24, 20, "png", 3);
  Serve(Picture(png, "image/png"));
  SiteRecord site = Cam();
  site.FileEnhance = true;
  site.FileBright = 12;
  site.FileContrast = 1.3;
  site.FileGamma = 0.7;
  Define({site});
  Collect("Cam");
  ASSERT_EQ(Files("Cam"), QStringList{"pic001.png"});

  const auto expected = Decoded(png);
  TBCGFilter bcg;
  bcg.Brightness = 12;
  bcg.Contrast = 1.3;
  bcg.Gamma = 0.7;
  // The expected result is the same brightness, contrast and gamma filter applied in place to the
  // decoded original.
  expected->ApplyFilter(bcg, *expected);
  TPixelGraphic saved;
  saved.LoadFromFile(CamDir() + "/pic001.png");
  EXPECT_EQ(DescribeDifference(PictureRGB(saved), PictureRGB(*expected)), "");
  // The saved picture also differs from the unfiltered one, proving the correction changed some
  // pixels.
  EXPECT_NE(DescribeDifference(PictureRGB(saved), PictureRGB(*Decoded(png))), "");
  EXPECT_EQ(Site("Cam").SizeText, "Image 24Wx20H (E)");
}

TEST_F(CollectorDone, WithoutAPicturesWindowFullSlotsAreHandedOutAgain) {
  Serve(Picture(Encoded(16, 12, "jpg")));
  Define({Cam()});
  // The slot counter is set past the last display slot. With recycling on, slot 1 is handed out
  // again instead of logging the too-many line.
  engine->RecycleDisplaySlots = true;
  table.NextDisplaySlot = kDisplaySlots + 1;
  Collect("Cam");
  EXPECT_EQ(LogCount("Too Many Images to Display"), 0);
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});
  EXPECT_EQ(report.shownSlots, QList<int>{1});
  EXPECT_EQ(table.NextDisplaySlot, 2);
}

TEST_F(CollectorDone, GifIsCaptionedOnScreenButSavedAsDownloaded) {
  // This test is skipped if the ImageMagick convert tool is not installed.
  if (!Have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  TempDir tmp;
  RunOk("convert -size 20x10 gradient:red-blue " + tmp.file("cam.gif"));
  const QByteArray gif = ReadFile(tmp.file("cam.gif"));
  Serve(Picture(gif, "image/gif"));
  engine->GifEnabled = true;
  SiteRecord site = Cam();
  site.FileCaption = true;
  site.FileCaptMask = "hh:nn";
  Define({site});
  Collect("Cam");
  // The saved file is byte for byte the download; the caption appears only on the displayed copy.
  EXPECT_EQ(ReadFile((CamDir() + "/pic001.gif").toStdString()), gif);
  const TPixelGraphic& shown = table.Slot(1).SlotPicture;
  EXPECT_EQ(shown.Width(), 20);
  // The displayed copy keeps width 20 but grows by more than 8 rows, which leaves room for the
  // caption.
  EXPECT_GT(shown.Height(), 10 + 8);
}

TEST_F(CollectorDone, IgnoreSizeSavesAPictureWhoseLengthDisagrees) {
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  // The declared length does not match the body. With IgnoreSize on, the mismatch is not checked
  // and the body is saved as received.
  Serve(Reply("200 OK", "Content-Type: image/jpeg\r\nContent-Length: 99999\r\n", jpeg));
  prefs.IgnoreSize = true;
  Define({Cam()});
  Collect("Cam");
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});
  EXPECT_EQ(ReadFile((CamDir() + "/pic001.jpg").toStdString()), jpeg);
}

TEST_F(CollectorDone, ANameLongerThanTheVolumeAllowsIsRefused) {
  Serve(Picture(Encoded(16, 12, "jpg")));
  SiteRecord site = Cam();
  site.FileNaming = fnServerTime;
  // The quoted mask is a literal 300-character name, too long for the save volume.
  site.FileNameMask = "\"" + QString(300, 'a') + "\"";
  Define({site});
  Collect("Cam");
  EXPECT_EQ(report.visitLog, QStringList{kLabel + "File Name Will Be Too Long For Save Volume"});
  EXPECT_TRUE(Files("Cam").isEmpty());
}

TEST_F(CollectorDone, AnExistingFileIsNeverReplaced) {
  Serve(Picture(Encoded(16, 12, "jpg"), "image/jpeg", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"));
  SiteRecord site = Cam();
  site.FileNaming = fnServerTime;
  site.FileNameMask = "\"cam\"";
  // With FileEnhance on, the picture would be re-encoded before saving; the existing file still
  // blocks it.
  site.FileEnhance = true;  // a picture to re-encode does not get through either
  Define({site});
  const QString path = CamDir() + "/cam.jpg";
  QDir().mkpath(CamDir());
  WriteFile(path.toStdString(), "old");
  Collect("Cam");
  EXPECT_TRUE(Logged(kLabel + "Image Already Exists - " + path));
  EXPECT_EQ(ReadFile(path.toStdString()), "old");
  EXPECT_EQ(Files("Cam"), QStringList{"cam.jpg"});
}

TEST_F(CollectorDone, HundredTakenSequentialNamesAreReported) {
  Serve(Picture(Encoded(16, 12, "jpg")));
  Define({Cam()});
  QDir().mkpath(CamDir());
  // Names pic001.jpg to pic100.jpg, matching the site's prefix and 3-digit length.
  for (int n = 1; n <= 100; ++n)
    WriteFile(QString("%1/pic%2.jpg").arg(CamDir()).arg(n, 3, 10, QChar('0')).toStdString(), "x");
  Collect("Cam");
  EXPECT_EQ(report.visitLog,
            QStringList{kLabel + "Tested 100 New Names, All Exist - " + CamDir() + "/pic100.jpg"});
  // After 100 names have been tried, the counter is left at 101 and the line names the last one
  // tried, pic100.jpg.
  EXPECT_EQ(Stored("Cam").FileSeqNum, 101);
}

TEST_F(CollectorDone, ASaveFailureIsLoggedAndCollectionGoesOn) {
  // Root writes into read-only directories, so the directory goes away
  // between the start and the answer instead.
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  // Counts answers; only the first one removes the directory before answering.
  std::atomic<int> calls = 0;
  Serve([&](const std::string&) {
    if (calls++ == 0) QDir(CamDir()).removeRecursively();
    return Script{Send(Picture(jpeg, "image/jpeg", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"))};
  });
  Define({Cam()});
  Collect("Cam");
  ASSERT_EQ(report.visitLog.size(), 2) << report.visitLog.join('\n').toStdString();
  EXPECT_TRUE(report.visitLog[0].startsWith(kLabel + "Error Saving Image - "))
      << report.visitLog[0].toStdString();
  // The error line carries a reason after the fixed text.
  EXPECT_GT(report.visitLog[0].size(), (kLabel + "Error Saving Image - ").size());
  EXPECT_FALSE(QFileInfo::exists(CamDir()));

  // The lost picture is asked for again, not answered as unchanged.
  EXPECT_EQ(Site("Cam").FileImageTime, 0);
  Collect("Cam");
  EXPECT_EQ(server->lastRequest().find("If-Modified-Since:"), std::string::npos);
  // The file is pic002.jpg: the failed save still used up number 1.
  EXPECT_EQ(Files("Cam"), QStringList{"pic002.jpg"});
}

TEST_F(CollectorDone, UnchangedShowsTheLastPictureAgainUnlessOnlyFresh) {
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  std::atomic<int> calls = 0;
  Serve([&](const std::string&) {
    // The first two answers send the picture; every later one answers 304.
    return Script{Send(calls++ < 2 ? Picture(jpeg) : Reply("304 Not Modified", ""))};
  });
  // With OnlyFresh off, an unchanged answer shows the last picture again, which is why slot 1
  // appears twice.
  view.OnlyFresh = false;
  Define({Cam()});
  Collect("Cam");
  Collect("Cam");  // same size
  EXPECT_EQ(report.visitLog.last(), kLabel + "Image Unchanged");
  EXPECT_EQ(report.shownSlots, (QList<int>{1, 1}));
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});

  // Once the last file is gone, an unchanged answer has nothing to show: it beeps, adds no slot
  // and clears the stored last file.
  QFile::remove(CamDir() + "/pic001.jpg");
  const int beeps = report.beeps;
  Collect("Cam");  // 304
  EXPECT_EQ(report.visitLog.last(), kLabel + "Image Unchanged");
  EXPECT_EQ(engine->PicturesStatus[0], "No Image to Display");
  EXPECT_EQ(report.beeps, beeps + 1);
  EXPECT_EQ(report.shownSlots.size(), 2);
  EXPECT_EQ(Stored("Cam").FileImageLast, "");

  // With OnlyFresh on, the same unchanged answer makes no beep.
  view.OnlyFresh = true;
  Collect("Cam");
  EXPECT_EQ(report.beeps, beeps + 1);
}

TEST_F(CollectorDone, FreshPictureSoundsTheChosenSoundOrBeeps) {
  Serve(Picture(Encoded(16, 12, "jpg")));
  // Every collect then counts the repeated picture as fresh, so each one sounds and saves a file.
  view.IgnoreDuplicates = true;  // the same picture three times
  Define({Cam()});
  struct {
    bool newBeep;
    QString sound;
    int beeps;
    QStringList sounds;
  } cases[] = {
      {true, "/snd/new.wav", 0, {"/snd/new.wav"}}, {true, "", 1, {}}, {false, "/snd/new.wav", 0, {}}};
  for (const auto& c : cases) {
    view.NewBeep = c.newBeep;
    prefs.FileNewSound = c.sound;
    report.beeps = 0;
    report.sounds.clear();
    Collect("Cam");
    EXPECT_EQ(report.beeps, c.beeps);
    EXPECT_EQ(report.sounds, c.sounds);
  }
  EXPECT_EQ(Files("Cam").size(), 3);
}

TEST_F(CollectorDone, IgnoreDuplicatesTakesASameSizePictureAsFresh) {
  const QByteArray jpeg = Encoded(16, 12, "jpg");
  Serve(Picture(jpeg));
  SiteRecord site = Cam();
  // The site starts with the body's size and a picture time, so the request carries
  // If-Modified-Since and the same-size answer counts as unchanged.
  site.FileImageSize = int(jpeg.size());
  site.FileImageTime = EncodeDate(2026, 12, 1);
  Define({site});
  Collect("Cam");
  EXPECT_EQ(report.visitLog.last(), kLabel + "Image Unchanged");
  EXPECT_NE(server->lastRequest().find("If-Modified-Since:"), std::string::npos);

  // With IgnoreDuplicates on, the request omits If-Modified-Since and the same-size answer is
  // saved as pic001.jpg.
  view.IgnoreDuplicates = true;
  Collect("Cam");
  EXPECT_EQ(server->lastRequest().find("If-Modified-Since:"), std::string::npos);
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});
}

// ---- following the response ----

TEST_F(CollectorDone, SessionLinesCountTheBodyAsItArrives) {
  const QByteArray body = QByteArray(12345, 'x');
  // The 12,345-byte body comes in two parts (8,000, then 4,345) with pauses between, so each part
  // produces its own progress line.
  server = std::make_unique<ScriptServer>(
      Script{Send(Reply("200 OK", "Content-Type: image/jpeg\r\nContent-Length: 12345\r\n")), Sleep(50),
             Send(body.left(8000).toStdString()), Sleep(50), Send(body.mid(8000).toStdString())});
  Define({Cam()});
  Collect("Cam");
  QStringList lines;
  for (const auto& [session, text] : report.sessions) {
    EXPECT_EQ(session, 1);
    lines << text;
  }
  EXPECT_EQ(lines, (QStringList{"Cam - Contacting Server", "Cam - Contacted Server, Getting Header",
                                "Cam - Contacted Server, Getting Header", "Cam - Getting Body, size 12,345",
                                "Cam - Getting 8,000 of 12,345", "Cam - Getting 12,345 of 12,345",
                                "Cam - Finished Request, actual 12,345", "Idle"}));
  // No debug lines, because WinDebug is off in this fixture.
  EXPECT_TRUE(report.debug.isEmpty());
  // No picture in those bytes: nothing is saved.
  ASSERT_FALSE(report.visitLog.isEmpty());
  // The body is only 'x' bytes, so reading it as a picture fails and nothing is saved.
  EXPECT_TRUE(report.visitLog.first().startsWith(kLabel + "ViewImage Error - "))
      << report.visitLog.first().toStdString();
  EXPECT_TRUE(Files("Cam").isEmpty());
}

TEST_F(CollectorDone, APictureThatCannotBeReadIsAskedForAgain) {
  Serve(Picture("not a picture", "image/jpeg", "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n"));
  Define({Cam()});
  Collect("Cam");
  ASSERT_FALSE(report.visitLog.isEmpty());
  EXPECT_TRUE(report.visitLog.first().startsWith(kLabel + "ViewImage Error - "));
  // The picture time stays 0 after the failure, so the next request omits If-Modified-Since and
  // fetches the whole picture.
  EXPECT_EQ(Site("Cam").FileImageTime, 0);
  Collect("Cam");
  EXPECT_EQ(server->lastRequest().find("If-Modified-Since:"), std::string::npos);
}

TEST_F(CollectorDone, DebugLinesFollowTheSettingAtTheStart) {
  Serve(Picture("gone", "text/html"));
  Define({Cam()});
  // The setting is read when the request starts. Turning it off right after the start still leaves
  // every debug line for this request.
  view.WinDebug = true;
  engine->GetData2(1);
  view.WinDebug = false;  // too late for this request
  ASSERT_TRUE(WaitIdle());
  // Prefix "1=" marks session 1's status lines, "1>" its request lines and "1<" the response
  // lines.
  EXPECT_EQ(report.debug,
            (QStringList{"", "1=" + kLabel, "1=Contacted Server, Getting Header", "1> GET /cam.jpg HTTP/1.0",
                         QString::fromStdString("1> Host: 127.0.0.1:" + std::to_string(server->port())), "1> Pragma: no-cache", "1> ",
                         "1=Contacted Server, Getting Header", "1< HTTP/1.0 200 OK",
                         "1< Content-Type: text/html", "1< Content-Length: 4", "1=Getting Body, size 4",
                         "1= Finished Request, actual 4", "1= Unsupported Content - text/html"}));
  report.debug.clear();
  // A request started with WinDebug off writes no debug lines.
  Collect("Cam");
  EXPECT_TRUE(report.debug.isEmpty());
}

TEST_F(CollectorDone, RealServerPictureThenNotModified) {
  Nginx nginx;
  // This test is skipped when nginx cannot be started.
  if (!nginx.ok()) GTEST_SKIP() << "nginx is not available";
  WriteFile(nginx.www("cam.jpg"), Encoded(32, 24, "jpg"));
  Define({Cam(nginx.url("/cam.jpg"))});
  Collect("Cam");
  EXPECT_EQ(Files("Cam"), QStringList{"pic001.jpg"});
  EXPECT_EQ(ReadFile((CamDir() + "/pic001.jpg").toStdString()), ReadFile(nginx.www("cam.jpg")));
  Collect("Cam");
  EXPECT_EQ(report.visitLog.last(), kLabel + "Image Unchanged");
  const std::vector<std::string> log = nginx.accessLog();
  ASSERT_EQ(log.size(), 2u);
  // The second log entry must end in status 304: the second request asked whether the picture had
  // changed and the server answered not modified.
  EXPECT_EQ(log[1].substr(log[1].size() - 3), "304");
}

}  // namespace
