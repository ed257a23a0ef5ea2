// Starting collections: the refusals of a start, what a request carries, when
// a site is due next, the 500 ms timer and the commands that pick the sites.
#include <gtest/gtest.h>

#include <QFile>
#include <functional>
#include <stdexcept>

#include "engine/collectortest.h"
#include "common/datetime.h"
#include "net/httpdate.h"
#include "prefs/preferences.h"

namespace rvtest {
namespace {

// Checks how the collector engine starts collections, using a script server and the fixture's
// clock. The CollectorStart fixture pairs a server that holds /hang paths open and answers every
// other path with a quick 404, so a test can choose a session that stays busy or one that ends at
// once. Tests start a site directly with GetData2 through Start, or enter a mode with a click
// command and then drive it with Tick, which moves the clock and fires TimerTimer once. Results
// are read from the server's recorded requests, the engine's sessions 1..4, the visit log and the
// status panels. WaitIdle, PumpUntil and PumpFor run events so requests reach the server and
// sessions finish.
TDateTime Secs(double s) { return s / kSecsPerDay; }
// One millisecond in TDateTime days, used as the tolerance when comparing due times.
constexpr double kOneMs = 1.0 / kMSecsPerDay;

// Takes the text between the first and second spaces of the request line, so "GET /A HTTP/1.0"
// gives "/A". If there are fewer than two spaces it gives an empty string.
std::string PathOf(const std::string& request) {
  const size_t a = request.find(' ');
  const size_t b = request.find(' ', a + 1);
  return a == std::string::npos || b == std::string::npos ? std::string() : request.substr(a + 1, b - a - 1);
}

// Paths beginning with /hang keep the request open until the client lets go;
// every other path gets a quick 404.
Script Respond(const std::string& request) {
  if (PathOf(request).starts_with("/hang")) return {Hang()};
  return {Send("HTTP/1.0 404 Not Found\r\n\r\n")};
}

class CollectorStart : public ::testing::Test, public CollectorFixture {
 protected:
  // A 404 ends a session quickly and a hang keeps it busy until it is stopped or aborted.
  ScriptServer server{Respond};

  // A site whose picture lives at /<title>, or at /hang<title> when it hangs.
  SiteRecord Cam(const QString& title, bool hangs = false) const {
    // A title "Cam" becomes path "/Cam", or "/hangCam" when it hangs. The path expectations below
    // rely on this.
    return PlainSite(title, server.url((hangs ? "/hang" : "/") + title.toStdString()));
  }
  void Start(const QString& title) { engine->GetData2(SiteNumber(title)); }
  // The default of 500 ms matches one timer period. Events do not run here, so a tick by itself
  // never completes a request.
  void Tick(qint64 ms = 500) {
    clock.Advance(ms);
    engine->TimerTimer();
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const std::string& r : server.requests()) paths.push_back(PathOf(r));
    return paths;
  }
  // Gives the first request for the path, or an empty string, on which find gives npos.
  std::string RequestFor(const std::string& path) const {
    for (const std::string& r : server.requests())
      if (PathOf(r) == path) return r;
    return {};
  }
  bool ServerSaw(size_t n) {
    return PumpUntil([&] { return server.requests().size() >= n; });
  }
  // Which site each session serves (0: idle), sessions 1..4.
  std::vector<int> Serving() const {
    // A 0 means idle, so {1, 0, 0, 0} reads as session 1 serving site 1 with the rest idle.
    std::vector<int> sites;
    for (int n = 1; n <= 4; ++n)
      sites.push_back(engine->Sessions[n].State == SessionState::Idle ? 0 : engine->Sessions[n].Site);
    return sites;
  }
  QString LastMainStatus(int panel) const {
    // Searches from the newest entry, so "<never set>" can be told apart from a panel that was set
    // to empty.
    for (auto it = report.mainStatus.crbegin(); it != report.mainStatus.crend(); ++it)
      if (it->first == panel) return it->second;
    return "<never set>";
  }
  bool AllButtonsOn() const {
    const TButtons& b = engine->ButtonState;
    return b.doSingleCont && b.doMultipleCont && b.doMultipleAuto && b.doAllOnce && b.doDefineSites &&
           b.doPreferences && b.btSingleCont && b.btMultipleCont && b.btMultipleAuto && b.btAllOnce &&
           b.btDefineSites && b.btPreferences;
  }
};

// ---- refusals of a start ----

enum class Mode { SingleCont, MultipleCont, MultipleAuto };

// One way a start is refused. arrange sets up the site or prefs, mode is the command entered
// first, modeStops says whether CollectMode returns to cmNone with StopRequested set, and
// buttonsBack says whether every button is enabled again.
struct Refusal {
  const char* name;
  std::function<void(CollectorStart&, SiteRecord&)> arrange;
  Mode mode;
  QString message;
  bool modeStops;
  bool buttonsBack;  // through Stop (Cont/Auto)
};

class Refusals : public CollectorStart, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, LogTheReasonStartNothingAndStopWhatTheyMust) {
  const Refusal& c = GetParam();
  SiteRecord cam = Cam("Cam");
  // Makes the site an auto site so that Multiple Auto has a site to accept.
  cam.ImageAuto = true;
  c.arrange(*this, cam);
  Define({cam});
  switch (c.mode) {
    case Mode::SingleCont:
      engine->SelectedSite = 1;
      engine->doSingleContClick();
      break;
    case Mode::MultipleCont:
      engine->MultiSelected[1] = true;
      engine->doMultipleContClick();
      break;
    case Mode::MultipleAuto:
      engine->doMultipleAutoClick();
      break;
  }
  // Saved so a refusal that does not stop the mode can be shown to leave it unchanged.
  const int mode = engine->CollectMode;
  ASSERT_NE(mode, cmNone);

  // Starts site 1 directly, so the refusal comes from GetData2 itself and not from the timer.
  engine->GetData2(1);

  // A message may name the directory the site saves into.
  EXPECT_EQ(report.visitLog, QStringList{"Cam" + QString(c.message).replace("{dir}", Site("Cam").FileSaveDir)});
  EXPECT_EQ(engine->ActiveSessions, 0);
  EXPECT_EQ(Site("Cam").ImageTimeNext, 0) << "the next due time moves only for a start that goes ahead";
  EXPECT_EQ(engine->CollectMode, c.modeStops ? cmNone : mode);
  EXPECT_EQ(engine->StopRequested, c.modeStops);
  EXPECT_EQ(AllButtonsOn(), c.buttonsBack);
  // Gives any request that had been sent time to reach the server.
  PumpFor(50);
  EXPECT_TRUE(server.requests().empty());
}

// With adUseSiteDir, a missing directory refuses the start. The creating test below uses
// adSiteDirIfSet instead. In FileInTheWay a plain file sits where a parent directory has to be, so
// creating the directory fails and the message names the site's dir.
INSTANTIATE_TEST_SUITE_P(
    Start, Refusals,
    ::testing::Values(
        Refusal{"Disabled", [](CollectorStart&, SiteRecord& s) { s.SiteDisabled = true; }, Mode::SingleCont,
                ": Collection Disabled", true, true},
        Refusal{"DisabledKeepsMultipleRunning", [](CollectorStart&, SiteRecord& s) { s.SiteDisabled = true; },
                Mode::MultipleCont, ": Collection Disabled", false, false},
        Refusal{"DirectoryMissing", [](CollectorStart& t, SiteRecord&) { t.prefs.AutoDir = adUseSiteDir; },
                Mode::SingleCont, ": Image Save Directory Not Found", true, true},
        Refusal{"FileInTheWay",
                [](CollectorStart& t, SiteRecord& s) {
                  QDir().mkpath(t.prefs.DirImageDefault);
                  QFile blocker(t.prefs.DirImageDefault + "/blocker");
                  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
                  s.FileSaveDir = blocker.fileName() + "/Cam";
                },
                Mode::SingleCont, ": Unable to Create Directory {dir}", true, true},
        Refusal{"TooManyImages", [](CollectorStart& t, SiteRecord&) { t.table.NextDisplaySlot = 51; },
                Mode::MultipleAuto, ": No Collection, Too Many Images to Display", true, false}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The refusal stops Multiple Auto each time, so the mode is clicked again before each tick. After
// ClearImages1Click the start goes ahead on session 1.
TEST_F(CollectorStart, FullDisplaySlotsRefuseUntilClearImages) {
  SiteRecord cam = Cam("Cam");
  cam.ImageAuto = true;
  Define({cam});
  table.NextDisplaySlot = 51;
  engine->doMultipleAutoClick();
  Tick();
  EXPECT_EQ(LogCount(": No Collection, Too Many Images to Display"), 1);
  engine->doMultipleAutoClick();
  Tick();
  EXPECT_EQ(LogCount(": No Collection, Too Many Images to Display"), 2);

  engine->ClearImages1Click();
  engine->doMultipleAutoClick();
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_TRUE(WaitIdle());
}

// The hanging first start keeps the only active session. A second start 3 s later is logged,
// pushes the next due time to now plus 10 s and keeps ImageTimeLast at the first start.
TEST_F(CollectorStart, SecondStartOfABusySitePushesItTenSecondsAhead) {
  Define({Cam("Cam", true)});
  const TDateTime first = Now();
  Start("Cam");
  clock.Advance(3000);
  Start("Cam");

  EXPECT_EQ(LogCount("Cam: One Session Already Active"), 1);
  EXPECT_NEAR(Site("Cam").ImageTimeNext, Now() + Secs(10), kOneMs);
  EXPECT_NEAR(Site("Cam").ImageTimeLast, first, kOneMs);
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  ASSERT_TRUE(ServerSaw(1));
  // Stopping releases the hanging request. Only one request ever reached the server.
  engine->doStopContClick();
  EXPECT_EQ(Paths(), std::vector<std::string>{"/hangCam"});
}

TEST_F(CollectorStart, MissingDirectoriesAreCreatedWithTheirParents) {
  SiteRecord deep = Cam("Deep");
  deep.FileSaveDir = prefs.DirImageDefault + "/a/b/Deep";
  SiteRecord ignored = Cam("Ignored");
  ignored.FileSaveDir = prefs.DirImageDefault + "/elsewhere/Ignored";
  Define({deep, ignored});

  // adSiteDirIfSet creates the site's own dir together with its parents a and b. adIgnoreSiteDir
  // saves into the default dir and never creates "elsewhere".
  prefs.AutoDir = adSiteDirIfSet;
  Start("Deep");
  prefs.AutoDir = adIgnoreSiteDir;
  Start("Ignored");

  EXPECT_TRUE(QFileInfo(prefs.DirImageDefault + "/a/b/Deep").isDir());
  EXPECT_TRUE(QFileInfo(SiteDir("Ignored")).isDir());
  EXPECT_FALSE(QFileInfo::exists(prefs.DirImageDefault + "/elsewhere"));
  EXPECT_EQ(engine->ActiveSessions, 2);
  EXPECT_TRUE(WaitIdle());
}

// With one session held by Busy, Waiting's start finds no idle session. No line is logged, but its
// last time becomes now and its next due time becomes 60 s later.
TEST_F(CollectorStart, NoIdleSessionMovesTheTimesOnSilently) {
  prefs.MaxSessions = 1;
  Define({Cam("Busy", true), Cam("Waiting")});
  Start("Busy");
  clock.Advance(2000);
  Start("Waiting");

  EXPECT_TRUE(report.visitLog.isEmpty());
  EXPECT_NEAR(Site("Waiting").ImageTimeLast, Now(), kOneMs);
  EXPECT_NEAR(Site("Waiting").ImageTimeNext, Now() + Secs(60), kOneMs);
  EXPECT_EQ(Site("Waiting").LoadState, SiteLoad::Defined) << "not collected, so not written back";
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  ASSERT_TRUE(ServerSaw(1));
  engine->doStopContClick();
  EXPECT_EQ(Paths(), std::vector<std::string>{"/hangBusy"});
}

// ---- what the request carries ----

TEST_F(CollectorStart, ModifiedSinceOnlyForAKnownPictureWithoutIgnoreDuplicates) {
  // The header is expected only for Seen, which has a known picture time while IgnoreDuplicates is
  // off.
  const TDateTime known = EncodeDate(2026, 12, 11) + EncodeTime(8, 49, 37);
  SiteRecord first = Cam("First");
  SiteRecord seen = Cam("Seen");
  seen.FileImageTime = known;
  SiteRecord ignoring = Cam("Ignoring");
  ignoring.FileImageTime = known;
  Define({first, seen, ignoring});

  Start("First");
  Start("Seen");
  // Set only after Seen started, so it affects Ignoring alone.
  view.IgnoreDuplicates = true;
  Start("Ignoring");
  ASSERT_TRUE(WaitIdle());

  // Uses the same RFC1123Date formatter, so the expected header text matches exactly.
  const std::string header = "If-Modified-Since: " + RFC1123Date(known).toStdString() + "\r\n";
  EXPECT_EQ(RequestFor("/First").find("If-Modified-Since"), std::string::npos);
  EXPECT_NE(RequestFor("/Seen").find(header), std::string::npos) << RequestFor("/Seen");
  EXPECT_EQ(RequestFor("/Ignoring").find("If-Modified-Since"), std::string::npos);
}

// With one session the same client serves every start. Credentials must come from each site: after
// Secret, Open sends none, and Blank, which has a user and no password, sends "cam:".
TEST_F(CollectorStart, AuthorizationFollowsTheSiteOnAReusedClient) {
  prefs.MaxSessions = 1;
  SiteRecord secret = Cam("Secret");
  secret.ImageAUser = "cam";
  secret.ImageAPass = "secret";
  SiteRecord open = Cam("Open");
  SiteRecord blank = Cam("Blank");
  blank.ImageAUser = "cam";
  Define({secret, open, blank});

  // WaitIdle between starts frees the single session. RequestFor reads Secret's first request of
  // the two.
  for (const char* title : {"Secret", "Open", "Secret", "Blank"}) {
    Start(title);
    ASSERT_TRUE(WaitIdle());
  }

  auto authorization = [](const char* credentials) {
    return "Authorization: Basic " + QByteArray(credentials).toBase64().toStdString() + "\r\n";
  };
  EXPECT_NE(RequestFor("/Secret").find(authorization("cam:secret")), std::string::npos);
  EXPECT_EQ(RequestFor("/Open").find("Authorization"), std::string::npos) << RequestFor("/Open");
  EXPECT_NE(RequestFor("/Blank").find(authorization("cam:")), std::string::npos) << RequestFor("/Blank");
}

// ---- when a site is due next ----

TEST_F(CollectorStart, NextDueTimeFollowsTheDailyPeriods) {
  const TDateTime today = EncodeDate(2026, 12, 12);
  auto at = [](int h, int m) { return EncodeTime(h, m, 0, 0); };
  struct Case {
    QString title;
    int mins;
    std::vector<TSchedule> periods;
    TDateTime start, next;
  };
  // With a 5 minute interval: 10:50 waits for the 11:00 period start, and 11:20 gives 11:25. At
  // 11:57 the result would be 12:02, past the 12:00 end, so the next due time is 11:00 tomorrow.
  // At 20:55 the expected time is tomorrow's 18:00, and with no interval the next due time equals
  // the start.
  const std::vector<Case> cases = {
      {"BeforePeriod", 5, {{at(11, 0), at(12, 0)}}, today + at(10, 50), today + at(11, 0)},
      {"InPeriod", 5, {{at(11, 0), at(12, 0)}}, today + at(11, 20), today + at(11, 25)},
      {"PastPeriodEnd", 5, {{at(11, 0), at(12, 0)}}, today + at(11, 57), today + 1 + at(11, 0)},
      {"AfterAllPeriods", 5, {{at(18, 0), at(20, 0)}, {at(8, 0), at(10, 0)}}, today + at(20, 55),
       today + 1 + at(18, 0)},
      {"NoInterval", 0, {}, today + at(10, 0), today + at(10, 0)},
  };
  QList<SiteRecord> sites;
  for (const Case& c : cases) {
    SiteRecord s = Cam(c.title);
    s.ImageIntMins = c.mins;
    s.ImageIntSecs = 0;
    // Only the leading schedule entries are replaced. The rest keep PlainSite's values.
    std::copy(c.periods.begin(), c.periods.end(), s.Sched.begin());
    sites << s;
  }
  Define(sites);
  // A stored interval of 0 min 0 s reads as 20 minutes; only a record
  // changed after its load can have none.
  table.GetDetails(SiteNumber("NoInterval"));
  Site("NoInterval").ImageIntMins = 0;
  for (const Case& c : cases) {
    // The 0.5 s tolerance allows for the start taking place at the clock's current time.
    clock.SetNow(c.start);
    Start(c.title);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NEAR(Site(c.title).ImageTimeNext, c.next, Secs(0.5)) << c.title.toStdString();
  }
}

// ---- the timer ----

TEST_F(CollectorStart, OneSessionRunsTheAutoSitesOneAfterAnother) {
  // With one session, the second tick cannot start B while A's request has not finished. Each
  // later tick starts the next auto site only after WaitIdle.
  prefs.MaxSessions = 1;
  QList<SiteRecord> sites;
  for (const char* title : {"A", "B", "C"}) {
    SiteRecord s = Cam(title);
    s.ImageAuto = true;
    sites << s;
  }
  Define(sites);
  engine->doMultipleAutoClick();
  EXPECT_EQ(LastMainStatus(mpCommand), "Multiple Auto");

  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0})) << "the second waits for the first";
  ASSERT_TRUE(WaitIdle());
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{2, 0, 0, 0}));
  ASSERT_TRUE(WaitIdle());
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{3, 0, 0, 0}));
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/A", "/B", "/C"}));
}

// Only A is an auto site. Starting at site 2, the first tick passes B and C and starts nothing,
// and NextSite wraps to 1 only at the end of that walk. The next tick starts A and moves NextSite
// on to 2.
TEST_F(CollectorStart, RoundRobinWrapsAtTheEndOfAWalkNotWithinIt) {
  SiteRecord a = Cam("A");
  a.ImageAuto = true;
  Define({a, Cam("B"), Cam("C")});
  engine->doMultipleAutoClick();
  engine->NextSite = 2;

  Tick();
  EXPECT_EQ(engine->ActiveSessions, 0);
  EXPECT_EQ(engine->NextSite, 1);
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_EQ(engine->NextSite, 2);
  EXPECT_TRUE(WaitIdle());
}

TEST_F(CollectorStart, SingleContinuousPassesOverADisabledSiteSilently) {
  SiteRecord cam = Cam("Cam");
  cam.SiteDisabled = true;
  Define({cam});
  engine->SelectedSite = 1;
  engine->doSingleContClick();
  // Five one-minute ticks skip the disabled site. Nothing is logged and the mode stays, unlike a
  // direct GetData2 start, which logs and stops.
  for (int i = 0; i < 5; ++i) Tick(60'000);

  EXPECT_TRUE(report.visitLog.isEmpty());
  EXPECT_EQ(engine->CollectMode, cmSingleContinuous);
  EXPECT_EQ(engine->ActiveSessions, 0);
}

TEST_F(CollectorStart, MultipleContinuousNeedsAnAcceptedSelection) {
  Define({Cam("A"), Cam("B")});
  // The test messages treat true as an accepted selection and false as a cancelled one. Both calls
  // here leave the mode off.
  engine->doMultipleContClick(true);
  EXPECT_EQ(engine->CollectMode, cmNone) << "nothing selected";
  engine->MultiSelected[2] = true;
  engine->doMultipleContClick(false);
  EXPECT_EQ(engine->CollectMode, cmNone) << "cancelled";
  EXPECT_TRUE(AllButtonsOn());

  engine->doMultipleContClick(true);
  EXPECT_EQ(engine->CollectMode, cmMultipleContinuous);
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{2, 0, 0, 0})) << "only the selected site";
  EXPECT_TRUE(WaitIdle());
}

TEST_F(CollectorStart, MultipleAutoWithoutAutoSitesSaysSoAndGivesTheButtonsBack) {
  Define({Cam("A"), Cam("B")});
  engine->doMultipleAutoClick();

  // A status line and one beep stand in for the refused mode.
  EXPECT_TRUE(report.logStatus.contains("No Sites Have Auto Collection Specified"));
  EXPECT_EQ(report.beeps, 1);
  EXPECT_TRUE(AllButtonsOn());
  EXPECT_EQ(engine->CollectMode, cmNone);
}

// B is disabled, so it is logged and never requested. A starts at once, C follows 0.5 s later (two
// quarter-second steps, one taken by B), and D follows C by 0.25 s.
TEST_F(CollectorStart, AllOnceVisitsEverySiteInOrderAQuarterSecondApart) {
  SiteRecord off = Cam("B");
  off.SiteDisabled = true;
  Define({Cam("A"), off, Cam("C"), Cam("D")});
  const TDateTime start = Now();
  engine->doAllOnceClick();

  EXPECT_TRUE(report.mainStatus.contains(qMakePair(int(mpCommand), QString("All Once"))));
  EXPECT_EQ(LogCount("B: Collection Disabled"), 1);
  EXPECT_NEAR(Site("A").ImageTimeLast, start, kOneMs);
  EXPECT_NEAR(Site("C").ImageTimeLast - Site("A").ImageTimeLast, Secs(0.5), kOneMs);
  EXPECT_NEAR(Site("D").ImageTimeLast - Site("C").ImageTimeLast, Secs(0.25), kOneMs);
  // The command panel reads "All Once" while starting and is empty afterwards.
  EXPECT_EQ(LastMainStatus(mpCommand), "");
  EXPECT_TRUE(AllButtonsOn());
  ASSERT_TRUE(WaitIdle());
  std::vector<std::string> paths = Paths();
  // Several sessions run at once, so requests can arrive in any order. The paths are sorted before
  // comparing.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{"/A", "/C", "/D"}));
}

// With a single session, All Once still reaches every site in order, each waiting for the previous
// one.
TEST_F(CollectorStart, AllOnceWaitsForAFreeSession) {
  prefs.MaxSessions = 1;
  Define({Cam("A"), Cam("B"), Cam("C")});
  engine->doAllOnceClick();
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(Paths(), (std::vector<std::string>{"/A", "/B", "/C"}));
}

// The site list names a title the store refuses to read.
TEST_F(CollectorStart, AnUnreadableStoreRefusesEveryStartCommandAndGivesTheButtonsBack) {
  // Each command must stay contained and add exactly one "GetData Error - " line, so the log size
  // grows by one per command.
  table.SetSitesList({"Bad\\Title"});
  engine->SelectedSite = 1;
  engine->MultiSelected[1] = true;
  const std::function<void()> commands[] = {
      [&] { engine->doSingleContClick(); }, [&] { engine->doMultipleContClick(); },
      [&] { engine->doMultipleAutoClick(); }, [&] { engine->doAllOnceClick(); }};
  int refused = 0;
  for (const auto& command : commands) {
    EXPECT_NO_THROW(command());
    EXPECT_EQ(engine->CollectMode, cmNone);
    EXPECT_TRUE(AllButtonsOn());
    EXPECT_EQ(LastMainStatus(mpCommand), "");
    EXPECT_TRUE(report.visitLog.last().startsWith("GetData Error - "));
    EXPECT_EQ(report.visitLog.size(), ++refused);
  }
}

TEST_F(CollectorStart, AFailingTickEscapesNowhereAndTheNextTickStillStarts) {
  // Throws on the first clock panel update only. The tick must swallow it and clear TimerBusy so
  // the next tick still starts a session.
  struct FailingClock : RecordingReport {
    int failures = 1;
    void MainStatus(int panel, const QString& text) override {
      if (panel == mpClock && failures-- > 0) throw std::runtime_error("clock panel gone");
      RecordingReport::MainStatus(panel, text);
    }
  } failing;
  SiteRecord cam = Cam("A");
  cam.ImageAuto = true;
  Define({cam});
  // Rebuilt so the engine reports to the throwing report.
  engine.reset();
  engine = std::make_unique<TCollector>(table, prefs, view, ras, failing);
  engine->doMultipleAutoClick();
  EXPECT_NO_THROW(Tick());
  EXPECT_FALSE(engine->TimerBusy);
  Tick();
  EXPECT_EQ(engine->ActiveSessions, 1);
  EXPECT_TRUE(WaitIdle());
  engine.reset();  // before the report it talks to
}

TEST_F(CollectorStart, SessionCountPanel) {
  Define({Cam("A", true), Cam("B", true)});
  Tick();
  // No active session shows "All Idle". The two hanging sites later show as a count of 2, and the
  // final stop releases them.
  EXPECT_EQ(LastMainStatus(mpSessions), "Sessions: All Idle");
  Start("A");
  Start("B");
  Tick();
  EXPECT_EQ(LastMainStatus(mpSessions), "Sessions: 2");
  engine->doStopContClick();
}

TEST_F(CollectorStart, FreeSpaceShowsOnTheFirstTickAndThenEvery121Ticks) {
  std::vector<int> shownAt;
  // Records each tick whose new status entries include the free-space panel. Ticks 1, 122 and 243
  // are 121 ticks apart.
  for (int tick = 1; tick <= 243; ++tick) {
    const qsizetype before = report.mainStatus.size();
    Tick();
    for (qsizetype i = before; i < report.mainStatus.size(); ++i)
      if (report.mainStatus[i].first == mpFreeSpace) shownAt.push_back(tick);
  }
  EXPECT_EQ(shownAt, (std::vector<int>{1, 122, 243}));
  const QString panel = LastMainStatus(mpFreeSpace);
  EXPECT_TRUE(panel.startsWith("/ space left ")) << panel.toStdString();
}

// opts and secs are the timeout prefs, and intMins and intSecs are the site's interval.
struct Timeout {
  int opts, secs, intMins, intSecs;
  int limit;  // 0: never
};

TEST_F(CollectorStart, SlowRequestsAreAbortedAtTheirLimit) {
  // The interval cases expect the interval less 5 s, so 60 s gives 55 and 10 s gives 5, which is
  // raised to 15. For toSeconds, 20 stays 20, and 10 is raised to 15.
  const std::vector<Timeout> cases = {
      {toInterval, 120, 0, 10, 15},  // 5 s raised to the minimum
      {toInterval, 120, 1, 0, 55},
      {toSeconds, 20, 0, 10, 20},
      {toSeconds, 10, 5, 0, 15},
      {toNone, 10, 0, 10, 0},
  };
  QList<SiteRecord> sites;
  for (size_t i = 0; i < cases.size(); ++i) {
    SiteRecord s = Cam(QString("Slow%1").arg(i), true);
    s.ImageIntMins = cases[i].intMins;
    s.ImageIntSecs = cases[i].intSecs;
    sites << s;
  }
  Define(sites);
  // Each case uses its own site on session 1, which is free again after the previous case.
  for (size_t i = 0; i < cases.size(); ++i) {
    const Timeout& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    prefs.TimeoutOpts = c.opts;
    prefs.TimeoutSecs = c.secs;
    engine->GetData2(int(i) + 1);
    // With no limit, the test waits 600 s to show that nothing aborts.
    const int wait = c.limit ? c.limit : 600;
    // At one second before the limit the request is still running, and the last second moves the
    // session to Aborting.
    Tick((wait - 1) * 1000);
    EXPECT_EQ(engine->Sessions[1].State, SessionState::Requesting);
    Tick(1000);
    if (!c.limit) {
      EXPECT_EQ(engine->Sessions[1].State, SessionState::Requesting);
      // Stopping frees the hanging session for the next case.
      engine->doStopContClick();
      continue;
    }
    EXPECT_EQ(engine->Sessions[1].State, SessionState::Aborting);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(report.visitLog.last().endsWith(QString("Slow%1: Timeout on Slow Download").arg(i)))
        << report.visitLog.last().toStdString();
  }
}

// Stuck is site 2 and NextSite 2 starts it first, on the only session. Its abort at 20 s never
// completes, because no events run. Ten seconds later (9 s and then 1 s) the session is freed, and
// that tick starts nothing. The following tick starts Next, site 1.
TEST_F(CollectorStart, AStuckAbortIsFreedTenSecondsLaterAndEndsTheTick) {
  prefs.MaxSessions = 1;
  prefs.TimeoutOpts = toSeconds;
  prefs.TimeoutSecs = 20;
  SiteRecord stuck = Cam("Stuck", true);
  SiteRecord next = Cam("Next");
  stuck.ImageAuto = next.ImageAuto = true;
  Define({next, stuck});
  engine->doMultipleAutoClick();
  engine->NextSite = 2;
  Tick();
  ASSERT_EQ(Serving(), (std::vector<int>{2, 0, 0, 0}));

  // No events run between these ticks, so the abort's completion stays
  // queued and the client stays in its aborting state.
  Tick(20'000);
  ASSERT_EQ(engine->Sessions[1].Client->State(), httpAborting);
  Tick(9'000);
  EXPECT_EQ(engine->ActiveSessions, 1);
  Tick(1'000);
  EXPECT_EQ(report.visitLog.last(), "Stuck - Freed Stuck Session");
  EXPECT_EQ(engine->ActiveSessions, 0);
  EXPECT_EQ(engine->Sessions[1].Client, nullptr);
  EXPECT_EQ(engine->Sessions[1].State, SessionState::Idle);
  EXPECT_EQ(Serving(), (std::vector<int>{0, 0, 0, 0})) << "the freeing tick starts nothing";

  PumpFor(50);
  EXPECT_EQ(LogCount("Timeout on Slow Download"), 0) << "the freed client never completes";
  Tick();
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_TRUE(WaitIdle());
}

// Session 2 lies above the lowered maximum, but its timeout still aborts it, and Stop still stops
// it and logs it.
TEST_F(CollectorStart, SessionsAboveALoweredMaximumAreStillLookedAfter) {
  prefs.TimeoutOpts = toSeconds;
  prefs.TimeoutSecs = 20;
  Define({Cam("A", true), Cam("B", true)});
  Start("A");
  Start("B");
  ASSERT_EQ(Serving(), (std::vector<int>{1, 2, 0, 0}));
  prefs.MaxSessions = 1;
  Tick(20'000);
  EXPECT_EQ(engine->Sessions[2].State, SessionState::Aborting);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LogCount("B: Timeout on Slow Download"), 1);

  prefs.MaxSessions = 2;
  Start("A");
  Start("B");
  prefs.MaxSessions = 1;
  engine->doStopContClick();
  EXPECT_EQ(engine->ActiveSessions, 0);
  EXPECT_EQ(LogCount("B: Stopped by User"), 1);
}

// ---- commands ----

TEST_F(CollectorStart, StopAbortsRunningRequestsAndWaitsForThem) {
  // Two hanging auto sites take two ticks to start on sessions 1 and 2. Stop aborts both, logs
  // each one, and has finished with them by the time it returns.
  SiteRecord a = Cam("A", true), b = Cam("B", true);
  a.ImageAuto = b.ImageAuto = true;
  Define({a, b});
  engine->doMultipleAutoClick();
  Tick();
  Tick();
  ASSERT_EQ(Serving(), (std::vector<int>{1, 2, 0, 0}));
  ASSERT_TRUE(ServerSaw(2));

  engine->doStopContClick();

  EXPECT_EQ(engine->ActiveSessions, 0);
  EXPECT_EQ(LogCount("A: Stopped by User"), 1);
  EXPECT_EQ(LogCount("B: Stopped by User"), 1);
  EXPECT_EQ(engine->CollectMode, cmNone);
  EXPECT_TRUE(AllButtonsOn());
  EXPECT_EQ(LastMainStatus(mpCommand), "");
  // Two minutes of ticking after the stop starts nothing.
  Tick(120'000);
  EXPECT_EQ(engine->ActiveSessions, 0) << "nothing starts after a stop";
}

// Done has completed and then changed, and Running is still active. Exit writes both back,
// including Done's FileSeqNum of 42. It also stops the timer, drops every client, stores the
// selected site's title in SavedSite and calls OnTerminate once.
TEST_F(CollectorStart, ExitWritesEverySiteBackAndEnds) {
  Define({Cam("Done"), Cam("Running", true)});
  int terminated = 0;
  engine->OnTerminate = [&] { ++terminated; };
  engine->EnableTimer(true);
  engine->SelectedSite = 2;
  Start("Done");
  ASSERT_TRUE(WaitIdle());
  Site("Done").FileSeqNum = 42;  // changed after its completion wrote it
  Start("Running");

  EXPECT_TRUE(engine->doExitClick());

  EXPECT_EQ(terminated, 1);
  EXPECT_FALSE(engine->TimerEnabled());
  EXPECT_EQ(engine->ActiveSessions, 0);
  for (int n = 1; n <= kSessionRecords; ++n) EXPECT_EQ(engine->Sessions[n].Client, nullptr) << n;
  EXPECT_EQ(prefs.SavedSite, "Running");
  SiteRecord stored;
  store.AccSiteUpdt('R', "Done", stored);
  EXPECT_EQ(stored.FileSeqNum, 42);
  store.AccSiteUpdt('R', "Running", stored);
  EXPECT_NEAR(stored.ImageTimeNext, Site("Running").ImageTimeNext, Secs(1));
}

// With no session running, stopping the current session only gives a status line and a beep.
// Selecting row 0 then stops Cam's running session, and the stop is logged.
TEST_F(CollectorStart, StopSessionNeedsASelectedSession) {
  Define({Cam("Cam", true)});
  engine->doStopCurrClick();
  EXPECT_EQ(report.logStatus.last(), "Must Select a Session to Stop");
  EXPECT_EQ(report.beeps, 1);

  Start("Cam");
  ASSERT_TRUE(ServerSaw(1));
  engine->SessionList.Selected = 0;
  engine->doStopCurrClick();
  EXPECT_TRUE(engine->ButtonState.btStopCurr);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(LogCount("Cam: Stopped by User"), 1);
}

// One session is held by Busy, so Single Once on Other gives "No More Free Sessions", starts
// nothing and leaves its button enabled.
TEST_F(CollectorStart, SingleOnceWithoutAFreeSession) {
  prefs.MaxSessions = 1;
  Define({Cam("Busy", true), Cam("Other")});
  Start("Busy");
  engine->SelectedSite = 2;
  engine->doSingleOnceClick();

  EXPECT_EQ(report.logStatus.last(), "No More Free Sessions");
  EXPECT_EQ(Serving(), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_TRUE(engine->ButtonState.doSingleOnce && engine->ButtonState.btSingleOnce);
  engine->doStopContClick();
}

TEST(CollectorGifSwitch, OneCharacterThenGif) {
  // True only for a first argument of exactly four characters: any one character followed by "gif"
  // in any case. Later arguments are ignored, and an empty list gives false.
  const std::vector<std::pair<QStringList, bool>> cases = {
      {{"/GIF"}, true}, {{"-gif"}, true}, {{"xGiF", "more"}, true}, {{"/gifs"}, false},
      {{"gif"}, false}, {{""}, false},   {{}, false},               {{"/jpg", "/gif"}, false},
  };
  for (const auto& [arguments, enabled] : cases)
    EXPECT_EQ(TCollector::GifSwitch(arguments), enabled) << arguments.join(' ').toStdString();
}

}  // namespace
}  // namespace rvtest
