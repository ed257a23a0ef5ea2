// The engine's dial-up side: dialling before a collection, watching the line on
// every tick, the online time and automatic disconnection, and the question at
// exit - against the simulated remote-access service.
#include <gtest/gtest.h>

#include <QTimer>
#include <climits>

#include "engine/collectortest.h"
#include "common/datetime.h"
#include "common/datemask.h"
#include "net/rassim.h"
#include "prefs/preferences.h"

namespace rvtest {
namespace {

// One minute in milliseconds. MinuteStep advances the fake clock by this much, so the
// online-minute count grows by one per step.
constexpr qint64 kMinuteMs = 60'000;

// Every request gets a bare 404 status with an empty header block. The outcome does not matter to
// these tests; they only look at whether server.requests() received anything.
Script NotFound(const std::string&) { return {Send("HTTP/1.0 404 Not Found\r\n\r\n")}; }

// Also keeps what the recording report lets go: the end-of-program message
// and the disconnection warning.
struct DialReport : RecordingReport {
  // Texts passed to ErrorMessage. The watch-failure test expects exactly one entry, "RAS Failure,
  // Terminating".
  QStringList errors;
  // The last entry tells whether the warning is showing now, which is how the exit and
  // auto-disconnect tests read its state.
  QList<bool> warnings;  // every open (true) and close of the warning
  // AutoDisconnection detects each warning by a rise in this count during one minute step, not by
  // the entries in warnings.
  int warningBeeps = 0;

  // Each override only records the call, so tests can compare the exact sequence of calls.
  void ErrorMessage(const QString& text) override { errors << text; }
  void DisconnectWarning(bool show) override { warnings << show; }
  void WarningBeep() override { ++warningBeeps; }
};

// The simulator must exist before the fixture hands it to the component.
struct SimulatedService {
  // Allocated here and handed to the fixture, which wraps it in a unique_ptr, so this struct never
  // deletes it. The tests keep using it as a plain pointer to drive and inspect the simulated
  // service while ras holds it.
  TRasSimulated* sim = new TRasSimulated;
};

// An engine on the simulated service with the entry "Work" (logon details
// complete), dial-up required, a site "Cam" on a server that answers 404 and
// a disabled site "Off".
class CollectorDialUp : public ::testing::Test, public SimulatedService, public CollectorFixture {
 protected:
  // Bases are built in declaration order (Test, SimulatedService, CollectorFixture), so sim is
  // already allocated when CollectorFixture's constructor receives it.
  CollectorDialUp() : CollectorFixture(std::unique_ptr<TRasBackend>(sim)) {
    // Entry "Work" with user "joe" and a password; the final true keeps the password, which makes
    // the logon complete and lets dialling proceed without a question (compare the false at 231).
    sim->AddEntry({"Work", "555-0100", "", "joe", "secret", ""}, true);
    // The refused dial case depends on this mapping to get its status "Connection Failed - Access
    // denied" for code 691.
    sim->ErrorTexts = {{691, "Access denied"}};
    // These overwrite the RequireDUN=false that CollectorFixture's constructor set, so every start
    // in these tests must dial "Work" first.
    prefs.RequireDUN = true;
    prefs.DUNConnection = "Work";
    // The old engine must let go of the component's event before the new one takes it.
    engine.reset();
    // The replacement engine reports to seen instead of the fixture's report, so error messages,
    // warning open/close calls and warning beeps are captured.
    engine = std::make_unique<TCollector>(table, prefs, view, ras, seen);
    // Counts program terminations. The watch-failure test expects 1; the exit tests expect 1 only
    // when the exit goes through.
    engine->OnTerminate = [this] { ++terminations; };
    // "Off" is disabled, so single continuous mode on it runs and keeps the watch going without
    // ever sending a request.
    SiteRecord off = PlainSite("Off", server.url("/off"));
    off.SiteDisabled = true;
    // "Cam" comes first in this list, and the tests address it as GetData2(1).
    Define({PlainSite("Cam", server.url("/cam")), off});
  }
  // Members of this class (seen, server) are destroyed before the CollectorFixture base and its
  // engine. The engine reports to seen, so it is released first here.
  ~CollectorDialUp() override { engine.reset(); }

  // Moves the fake clock, then calls the timer handler directly, so each tick runs at a known time
  // and never waits on a real timer.
  void Tick(qint64 ms = 500) {
    clock.Advance(ms);
    engine->TimerTimer();
  }
  // A tick on which the minute check runs.
  void MinuteStep() {
    // The tick counter decides whether the minute check runs on a tick; zeroing it makes this tick
    // run it. The 60 s advance then adds one online minute.
    engine->DiskTickCounter = 0;
    Tick(kMinuteMs);
  }
  // On "Off" the mode runs without ever starting a collection.
  void StartSingleContinuous(const QString& title) {
    // The mode starts from the selected site, so the site number must be set before the click.
    engine->SelectedSite = SiteNumber(title);
    engine->doSingleContClick();
    ASSERT_EQ(engine->CollectMode, cmSingleContinuous);
  }
  // A connection made outside the program, seen by one tick.
  quintptr AdoptOutsideConnection() {
    // The handle identifies the line in the simulator, for DropLine and IsConnection. The tick
    // lets the watch see the line and adopt it.
    const quintptr handle = sim->AddConnection("Work");
    Tick();
    return handle;
  }
  // Waits up to 3 s for the server to log any request.
  bool RequestSent() {
    return PumpUntil([this] { return !server.requests().empty(); }, 3000);
  }
  // Absence cannot be awaited, so this runs the event loop for a fixed 100 ms and then checks that
  // nothing arrived.
  bool NoRequestSent() {
    PumpFor(100);
    return server.requests().empty();
  }
  bool HasStatus(const QString& text) const { return seen.logStatus.contains(text); }
  QString DialPanel() const { return engine->MainStatus[mpDialUp]; }

  ScriptServer server{NotFound};
  DialReport seen;
  int terminations = 0;
};

// Asked when the entry's logon details are incomplete. Yes cancels the connection and the
// collection; No dials anyway.
const QString kLogonQuestion =
    "Connection: Work\nDUN Logon Details Need Completion\nCancel Connection?";

// ---- without a remote-access service ----

TEST(CollectorNoDialUp, ShowsNotInstalledAndCollectsWithoutDialling) {
  // The default backend is built here rather than the simulator, and the engine reports the
  // service as not installed. RequireDUN is then set to true after construction, yet the
  // collection goes ahead without dialling.
  CollectorFixture f;
  ScriptServer server{NotFound};
  f.prefs.RequireDUN = true;
  f.prefs.DUNConnection = "Work";
  f.Define({f.PlainSite("Cam", server.url("/cam"))});
  EXPECT_EQ(f.engine->MainStatus[mpDialUp], "DUN: Not Installed");
  EXPECT_FALSE(f.engine->DialUp.Available);

  f.Collect("Cam");

  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(f.report.logStatus.contains("Work - Starting Connection"));
  EXPECT_TRUE(f.engine->DialUp.HeldConnection.isEmpty());
  EXPECT_FALSE(f.engine->StopRequested);
  // True means the program ends. With no held line there is nothing to ask about before exiting.
  EXPECT_TRUE(f.engine->doExitClick());
  EXPECT_TRUE(f.report.questions.isEmpty()) << "nothing to hang up at exit";
}

// ---- dialling for a collection ----

TEST_F(CollectorDialUp, MissingLogonDetailsAskAndOkCancelsTheConnection) {
  // Two incomplete logons, an empty user and then an empty password; each must lead to the same
  // question.
  const std::pair<QString, QString> logons[] = {{"", "secret"}, {"joe", ""}};
  for (const auto& [user, password] : logons) {
    SCOPED_TRACE(("user '" + user + "' password '" + password + "'").toStdString());
    // Defines "Work" again with the field for this round left empty.
    sim->AddEntry({"Work", "555-0100", "", user, password, ""}, true);
    // A running mode lets the test see that the Yes answer also ends the mode (CollectMode back to
    // cmNone).
    StartSingleContinuous("Cam");
    // Drops anything asked while starting the mode and queues Yes, meaning cancel the connection.
    seen.questions.clear();
    seen.answers = {TAnswer::Yes};

    engine->GetData2(1);

    EXPECT_EQ(seen.questions, QStringList{kLogonQuestion});
    EXPECT_EQ(sim->Calls.Dial, 0);
    EXPECT_TRUE(engine->DialUp.HeldConnection.isEmpty());
    EXPECT_EQ(engine->CollectMode, cmNone);
    EXPECT_TRUE(engine->StopRequested);
    EXPECT_EQ(engine->ActiveSessions, 0);
  }
  // Checked once after both rounds: neither cancelled start sent a request.
  EXPECT_TRUE(NoRequestSent());
}

TEST_F(CollectorDialUp, MissingLogonDetailsAnsweredCancelStillDials) {
  // User and password are given, but false means the password is not kept, so the logon still
  // counts as incomplete and the question is asked.
  sim->AddEntry({"Work", "555-0100", "", "joe", "secret", ""}, false);  // password not kept
  prefs.AutoDisMins = 5;
  // No means keep the connection, so the dial goes ahead after the question.
  seen.answers = {TAnswer::No};

  engine->GetData2(1);

  EXPECT_EQ(seen.questions, QStringList{kLogonQuestion});
  EXPECT_EQ(sim->Calls.Dial, 1);
  EXPECT_EQ(sim->LastDialParams.EntryName, "Work");
  EXPECT_TRUE(HasStatus("Work - Starting Connection"));
  EXPECT_EQ(engine->DialUp.HeldConnection, "Work");
  EXPECT_FALSE(engine->DialUp.Dialling);
  // The line is already connected when GetData2 returns, because the start waits for the dial to
  // finish.
  EXPECT_EQ(ras.ConnectState(), kRasConnected);
  EXPECT_TRUE(RequestSent());
  // A successful dial makes no beep; the failure cases each expect exactly one.
  EXPECT_EQ(seen.beeps, 0);

  // The watch times the line the engine dialled like any other.
  Tick();
  // Timing starts at the first tick that sees the line, after the 500 ms advance, not at the
  // moment of the dial. The limit is taken from AutoDisMins.
  EXPECT_EQ(engine->DialUp.ConnectedSince, clock.Now());
  EXPECT_EQ(engine->DialUp.DisconnectLimit, 5);
  EXPECT_EQ(DialPanel(), "DUN: Work - Connected for 0 minute(s)");
}

TEST_F(CollectorDialUp, CompleteLogonDialsWithoutAskingAndHeldLineIsNotDialledAgain) {
  // Complete logon details: the first start dials once with no question.
  engine->GetData2(1);
  EXPECT_TRUE(seen.questions.isEmpty());
  EXPECT_EQ(sim->Calls.Dial, 1);
  ASSERT_TRUE(RequestSent());
  // The first session must finish before the second start, so the second start finds the line held
  // and idle.
  ASSERT_TRUE(WaitIdle());

  engine->GetData2(1);
  EXPECT_TRUE(PumpUntil([this] { return server.requests().size() == 2; }, 3000));
  // Still one dial: the second request went out on the held line.
  EXPECT_EQ(sim->Calls.Dial, 1);
}

// One dial-failure scenario. arrange changes the simulator or preferences before the start.
struct DialCase {
  const char* name;
  std::function<void(CollectorDialUp&)> arrange;
  QString status;  // what the visit log's status panel ends with
};

// Combines the dial-up fixture with a DialCase parameter.
class DialFailure : public CollectorDialUp, public ::testing::WithParamInterface<DialCase> {};

TEST_P(DialFailure, StopsTheCollectionWithABeep) {
  const DialCase& c = GetParam();
  c.arrange(*this);

  // Fake-clock ticks spent inside GetData2. Staying under 10,000 shows the wait returned when the
  // dial ended.
  const qint64 started = clock.TickCount();
  engine->GetData2(1);

  EXPECT_LT(clock.TickCount() - started, 10'000) << "the dial wait ends with the dial";
  EXPECT_EQ(seen.logStatus.last(), c.status) << seen.logStatus.join(" | ").toStdString();
  EXPECT_EQ(seen.beeps, 1);
  EXPECT_TRUE(engine->StopRequested);
  EXPECT_TRUE(engine->DialUp.HeldConnection.isEmpty());
  EXPECT_FALSE(engine->DialUp.Dialling);
  // The failed dial leaves no handle. The listing refreshed by GetConnections must also be empty,
  // so no line is left open in the simulator.
  EXPECT_FALSE(ras.HasHandle());
  ras.GetConnections();
  EXPECT_TRUE(ras.Connections.isEmpty()) << "no line left up";
  // A next time of 0 shows the site was never scheduled.
  EXPECT_EQ(Site("Cam").ImageTimeNext, 0) << "the start went no further";
  EXPECT_TRUE(NoRequestSent());
}

INSTANTIATE_TEST_SUITE_P(
    Dials, DialFailure,
    ::testing::Values(
        DialCase{"refused", [](CollectorDialUp& t) { t.sim->DialFailCode = 691; },
                 "Connection Failed - Access denied"},
        DialCase{"entry_missing", [](CollectorDialUp& t) { t.prefs.DUNConnection = "Home"; },
                 "Connection Failed - Status Unknown"},
        DialCase{"error_while_authenticating",
                 [](CollectorDialUp& t) {
                   // The dial runs until state 5 and then reports code 691. The expected outcome
                   // is a terminated connection, not a failure line carrying the error text.
                   t.sim->DialErrorState = 5;
                   t.sim->DialErrorCode = 691;
                 },
                 "Connection Terminated"},
        DialCase{"ends_disconnected",
                 [](CollectorDialUp& t) { t.sim->DialStates = {0, 1, 2, kRasDisconnected}; },
                 "Connection Terminated"},
        DialCase{"stopped_while_dialling",
                 [](CollectorDialUp& t) {
                   // Slowing each dial step to 30 ms makes the 50 ms single shot fire during the
                   // dial wait, where it presses the stop button.
                   t.sim->DialStepMs = 30;
                   QTimer::singleShot(50, [engine = t.engine.get()] { engine->doStopContClick(); });
                 },
                 "Connection Terminated"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the watch ----

TEST_F(CollectorDialUp, WatchAdoptsAnOutsideConnectionAndTimesIt) {
  // Becomes the watch's DisconnectLimit once the line is adopted.
  prefs.AutoDisMins = 30;
  AdoptOutsideConnection();
  const TDateTime seenAt = clock.Now();

  EXPECT_EQ(engine->DialUp.HeldConnection, "Work");
  EXPECT_TRUE(ras.HasHandle());
  EXPECT_EQ(engine->DialUp.ConnectedSince, seenAt);
  EXPECT_EQ(engine->DialUp.DisconnectLimit, 30);
  EXPECT_EQ(seen.visitLog, QStringList{TimeToStr(seenAt) + ": DUN Connected"});
  EXPECT_EQ(DialPanel(), "DUN: Work - Connected for 0 minute(s)");

  // An unchanged state is logged once; the time runs from the first sight.
  Tick(30'000);
  MinuteStep();
  MinuteStep();
  EXPECT_EQ(seen.visitLog.size(), 1);
  EXPECT_EQ(engine->DialUp.OnlineMinutes, 2);
  EXPECT_EQ(DialPanel(), "DUN: Work - Connected for 2 minute(s)");
  EXPECT_EQ(engine->DialUp.ConnectedSince, seenAt);
}

TEST_F(CollectorDialUp, DroppedLineShowsOfflineAndStopsContinuousCollection) {
  prefs.AutoDisMins = 5;
  const quintptr handle = AdoptOutsideConnection();
  // The running mode on "Off" must end when the line drops.
  StartSingleContinuous("Off");

  sim->DropLine(handle);
  // All watch fields go back to their empty or zero values, so the next line starts with no
  // leftover state.
  Tick();

  EXPECT_EQ(DialPanel(), "DUN: Offline");
  EXPECT_EQ(engine->CollectMode, cmNone);
  EXPECT_TRUE(engine->DialUp.HeldConnection.isEmpty());
  EXPECT_TRUE(engine->DialUp.LastStateText.isEmpty());
  EXPECT_EQ(engine->DialUp.ConnectedSince, 0);
  EXPECT_EQ(engine->DialUp.DisconnectLimit, 0);
  EXPECT_FALSE(ras.HasHandle());

  // A new line later is adopted afresh.
  sim->AddConnection("Work");
  Tick();
  EXPECT_EQ(engine->DialUp.ConnectedSince, clock.Now());
  EXPECT_EQ(seen.visitLog.filter(": DUN Connected").size(), 2);
}

TEST_F(CollectorDialUp, ServiceFailureInTheWatchEndsTheProgram) {
  // Enabled so the test can see the failure switch the timer off.
  engine->EnableTimer(true);
  // With this code set, the watch's listing of connections fails on the next tick.
  sim->EnumConnectionsError = 610;

  Tick();

  EXPECT_EQ(seen.errors, QStringList{"RAS Failure, Terminating"});
  EXPECT_FALSE(engine->TimerEnabled());
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(engine->Failed);
  // The failing tick stops before the step that changes the counter.
  EXPECT_EQ(engine->DiskTickCounter, 0) << "the rest of the tick did not run";
}

// ---- online time and automatic disconnection ----

struct AutoDisconnect {
  const char* name;
  int autoDisMins;
  int resetAtMinute;  // 0: the warning's Reset is never pressed
  // Minutes at which a warning beep sounded.
  QList<int> warnedAt;
  int hungUpAt;  // 0: still up after 15 minutes
};

class AutoDisconnection : public CollectorDialUp, public ::testing::WithParamInterface<AutoDisconnect> {};

TEST_P(AutoDisconnection, WarnsAtTheLimitAndHangsUpTwoMinutesLater) {
  const AutoDisconnect& c = GetParam();
  // 0 switches automatic disconnection off.
  prefs.AutoDisMins = c.autoDisMins;
  const quintptr handle = AdoptOutsideConnection();
  StartSingleContinuous("Off");
  sim->HangUpStates = {kRasConnected, kRasConnected};  // the line takes a moment to go

  QList<int> warnedAt;
  int hungUpAt = 0;
  // At most 15 minute steps; the loop stops at the minute the line is gone.
  for (int minute = 1; minute <= 15 && !hungUpAt; ++minute) {
    const int beeps = seen.warningBeeps;
    MinuteStep();
    // A minute counts as warned only if the beep count rose, and the warning must have been opened
    // rather than closed.
    if (seen.warningBeeps > beeps) {
      EXPECT_EQ(seen.warnings.last(), true);
      warnedAt << minute;
    }
    // The line counts as hung up at the first minute the simulator no longer has it.
    if (!sim->IsConnection(handle)) hungUpAt = minute;
    // Reset is pressed after that minute's step has run.
    if (minute == c.resetAtMinute) engine->DisWarningReset();
  }

  EXPECT_EQ(warnedAt, c.warnedAt);
  EXPECT_EQ(hungUpAt, c.hungUpAt);
  if (!c.hungUpAt) {
    EXPECT_EQ(engine->CollectMode, cmSingleContinuous);
    return;
  }
  EXPECT_EQ(seen.warnings.last(), false) << "the warning closes with the hang-up";
  EXPECT_EQ(engine->CollectMode, cmNone);
  EXPECT_FALSE(ras.HasHandle());
  Tick();
  EXPECT_EQ(DialPanel(), "DUN: Offline");
}

// Limit 5: warned at minutes 5 and 6, hung up at 7. With Reset at minute 5, the count restarts, so
// warnings come at 10 and 11 and the hang-up at 12. A limit of 0 never warns; INT_MAX is never
// reached in 15 minutes.
INSTANTIATE_TEST_SUITE_P(
    Limits, AutoDisconnection,
    ::testing::Values(AutoDisconnect{"five", 5, 0, {5, 6}, 7}, AutoDisconnect{"reset", 5, 5, {5, 10, 11}, 12},
                      AutoDisconnect{"never", 0, 0, {}, 0},
                      AutoDisconnect{"beyondAnyOnlineTime", INT_MAX, 1, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CollectorDialUp, WarningButtons) {
  // A 1-minute limit is reached at the first minute step.
  prefs.AutoDisMins = 1;
  const quintptr handle = AdoptOutsideConnection();
  MinuteStep();
  ASSERT_EQ(seen.warnings, QList<bool>{true});

  // Close only hides the warning; the limit stays reached, so the next minute check shows it
  // again.
  engine->DisWarningClose();
  EXPECT_EQ(seen.warnings, (QList<bool>{true, false}));
  MinuteStep();  // two minutes in: shown again, the limit still reached
  EXPECT_EQ(seen.warnings.last(), true);

  // Disconnect hangs up at once and closes the warning in the same step.
  engine->DisWarningDisconnect();
  EXPECT_EQ(seen.warnings.last(), false);
  EXPECT_FALSE(sim->IsConnection(handle));
}

// ---- exit ----

struct ExitCase {
  const char* name;
  TAnswer answer;
  // ends is what doExitClick returns; lineStaysUp is whether the simulator still has the line;
  // handleKept is whether the component still holds its handle.
  bool ends, lineStaysUp, handleKept;
};

class ExitWithConnection : public CollectorDialUp, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitWithConnection, AsksWhetherToHangUp) {
  const ExitCase& c = GetParam();
  const quintptr handle = AdoptOutsideConnection();
  StartSingleContinuous("Off");
  // The timer is on so that every answer, Cancel included, can be seen switching it off.
  engine->EnableTimer(true);
  seen.answers = {c.answer};

  EXPECT_EQ(engine->doExitClick(), c.ends);

  EXPECT_EQ(seen.questions, QStringList{"Close Down Dial-Up Connection?"});
  EXPECT_EQ(terminations, c.ends ? 1 : 0);
  EXPECT_EQ(sim->IsConnection(handle), c.lineStaysUp);
  EXPECT_EQ(ras.HasHandle(), c.handleKept);
  // In all three answers the timer, the mode and the stop flag end up the same; only the line and
  // the program's end differ.
  EXPECT_FALSE(engine->TimerEnabled());
  EXPECT_EQ(engine->CollectMode, cmNone);
  EXPECT_TRUE(engine->StopRequested);
  if (!c.ends) {
    EXPECT_FALSE(engine->ButtonState.doSingleCont) << "the program stays with the start commands off";
    EXPECT_FALSE(engine->ButtonState.btAllOnce);
  }
}

// Cancel keeps the program, the line and the handle. Yes ends the program and hangs up. No ends
// the program and leaves the line up but lets go of the handle.
INSTANTIATE_TEST_SUITE_P(Answers, ExitWithConnection,
                         ::testing::Values(ExitCase{"Cancel", TAnswer::Cancel, false, true, true},
                                           ExitCase{"Yes", TAnswer::Yes, true, false, false},
                                           ExitCase{"No", TAnswer::No, true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Ticks keep coming while a start waits for its dial: they run every step
// of the tick but must not start a second collection meanwhile.
TEST_F(CollectorDialUp, TicksDuringADialStartNothingElse) {
  SiteRecord first = PlainSite("Cam", server.url("/cam"));
  SiteRecord second = PlainSite("Cam2", server.url("/cam2"));
  // Both sites are automatic, so the multiple-auto mode starts them on successive ticks.
  first.ImageAuto = second.ImageAuto = true;
  Define({first, second});
  // 20 ms per dial step keeps the dial running across several 5 ms ticker fires.
  sim->DialStepMs = 20;
  engine->doMultipleAutoClick();
  ASSERT_EQ(engine->CollectMode, cmMultipleAuto);

  int nested = 0;
  size_t requestsSeenNested = 0;
  QTimer ticker;
  ticker.setInterval(5);
  // Each fire calls the timer handler again from inside the dial's wait. Clearing the clock panel
  // first proves the nested tick still ran its clock step.
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++nested;
    engine->MainStatus[mpClock].clear();
    engine->TimerTimer();
    EXPECT_FALSE(engine->MainStatus[mpClock].isEmpty()) << "a nested tick still shows the clock";
    // Tracks the largest request count seen during any nested tick.
    requestsSeenNested = std::max(requestsSeenNested, server.requests().size());
  });
  ticker.start();
  Tick();  // starts Cam, which dials; the ticker fires inside the dial's wait
  ticker.stop();

  EXPECT_GT(nested, 0);
  // Zero requests during the nested ticks shows that no start, including Cam2's, ran while the
  // dial was waiting.
  EXPECT_EQ(requestsSeenNested, 0u) << "nothing started while the dial was waiting";
  EXPECT_EQ(engine->ActiveSessions, 1);
  EXPECT_EQ(engine->Sessions[1].Title, "Cam");
  EXPECT_EQ(sim->Calls.Dial, 1);
  // Cam2 goes into session 2 without a second dial, because the line from Cam's dial is held.
  Tick();  // the next tick goes on with the next site, on the line already up
  EXPECT_EQ(engine->Sessions[2].Title, "Cam2");
  EXPECT_EQ(sim->Calls.Dial, 1);
}

}  // namespace
}  // namespace rvtest
