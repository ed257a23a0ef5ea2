// The dial-up component against the missing service and the simulated one.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <gtest/gtest.h>

#include "net/ras.h"
#include "net/rassim.h"

namespace {

// Pumps the event loop in slices of up to 10 ms until the condition holds or ms milliseconds pass.
// It then tests the condition once more, so a condition met during the last slice still counts.
bool WaitFor(const std::function<bool()>& done, int ms = 3000) {
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return done();
}

// A component on the simulated service, with an entry "Work" and a record of
// the status text at every state change.
class RasSim : public ::testing::Test {
 protected:
  // sim stays a raw pointer after the unique_ptr hands it to ras, so tests can script and inspect
  // the simulated service. It is declared before ras and so is built first.
  RasSim() : sim(new TRasSimulated), ras(std::unique_ptr<TRasBackend>(sim)) {
    // The fields are name, phone number, callback number, user name, password and domain. As the
    // NoPassword entry later shows, the final true makes GetDialParams return the password, while
    // false makes it come back empty.
    sim->AddEntry({"Work", "555-0100", "", "joe", "secret", "HOME"}, true);
    // Only these two codes have texts here. Other failing codes, such as 720 or 650, show as
    // "Status Unknown".
    sim->ErrorTexts = {{691, "Access denied"}, {668, "The connection dropped"}};
    ras.EntryName = "Work";
    // texts records StatusText at every state change, so a test can compare the whole sequence.
    ras.OnStateChanged = [this](TRAS* r) { texts << r->StatusText(); };
    ras.OnConnect = [this](TRAS*) { ++connects; };
    ras.OnDisconnect = [this](TRAS*) { ++disconnects; };
  }
  // Adopts a connection made outside the program.
  void AttachOutside(int state = kRasConnected) {
    // The component lists connections and attaches to index 0, so the added connection must be the
    // first one listed. A failing ASSERT here returns only from this helper.
    sim->AddConnection("Work", state);
    ASSERT_EQ(ras.GetConnections(), 0);
    ASSERT_EQ(ras.Attach(0), 0);
  }

  TRasSimulated* sim;
  TRAS ras;
  QStringList texts;
  int connects = 0, disconnects = 0;
};

}  // namespace

// Known states have names. The gaps 7, 9 and 18, values past the last state, and negative values
// all read as "Unknown State".
TEST(RasStateText, NamesTheServiceStates) {
  const std::pair<int, const char*> cases[] = {
      {0, "Opening Port"}, {5, "Validating User and Password"}, {6, "Authentication Notification"},
      {7, "Unknown State"}, {8, "Authentication Call Back"}, {9, "Unknown State"}, {10, "Project"},
      {17, "Waiting for Callback"}, {18, "Unknown State"}, {kRasConnected, "Connected"},
      {kRasDisconnected, "Disconnected"}, {9999, "Unknown State"}, {-1, "Unknown State"}};
  for (auto [state, text] : cases) EXPECT_EQ(RasStateText(state), text) << state;
}

// With no backend, the component reports itself unavailable with LastError 1157 and a fixed status
// text. Dial and GetConnections return 0 without creating a handle or a list and leave the error
// unchanged.
TEST(RasMissing, ReportsNotAvailableAndDoesNothing) {
  TRAS ras;
  ras.EntryName = "Work";
  EXPECT_FALSE(ras.Available());
  EXPECT_EQ(ras.LastError(), 1157);
  EXPECT_EQ(ras.StatusText(), "RASAPI32.DLL Not Available");
  EXPECT_EQ(ras.Dial(), 0);
  EXPECT_FALSE(ras.HasHandle());
  EXPECT_EQ(ras.GetConnections(), 0);
  EXPECT_TRUE(ras.Connections.isEmpty());
  EXPECT_EQ(ras.LastError(), 1157);
}

// With IsLoaded false, every call returns 0, no state change is reported and the simulator counts
// no calls. PhoneNumber stays empty although the entry has one, because GetDialParams never
// reached the service.
TEST_F(RasSim, UnloadedServiceIsNeverCalled) {
  sim->IsLoaded = false;
  sim->AddConnection("Work");
  int changes = 0;
  ras.OnStateChanged = [&](TRAS*) { ++changes; };
  EXPECT_FALSE(ras.Available());
  for (int rc : {ras.Entries(), ras.GetDialParams(), ras.SetDialParams(), ras.EditEntry(), ras.CreateEntry(),
                 ras.Dial(), ras.GetConnections(), ras.Attach(0), ras.GetStatus(), ras.HangUp(),
                 ras.HangUpAndWait()})
    EXPECT_EQ(rc, 0);
  ras.GetStatusText();
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(sim->Calls.Dial + sim->Calls.EnumConnections + sim->Calls.EnumEntries + sim->Calls.GetConnectStatus +
                sim->Calls.HangUp + sim->Calls.GetEntryDialParams + sim->Calls.SetEntryDialParams +
                sim->Calls.EditEntry + sim->Calls.CreateEntry,
            0);
  EXPECT_EQ(ras.PhoneNumber, "");
  EXPECT_EQ(ras.LastError(), 1157);
}

// Dial returns at once with a handle and passes the password read by GetDialParams to the service.
// The eight progress texts then arrive through the event loop, OnAboutToOpenPort runs once, and
// the device name comes from the service.
TEST_F(RasSim, DialReportsEachStepUpToConnected) {
  int opening = 0;
  ras.OnAboutToOpenPort = [&](TRAS*) { ++opening; };
  ASSERT_EQ(ras.GetDialParams(), 0);
  ASSERT_EQ(ras.Dial(), 0);
  EXPECT_TRUE(ras.HasHandle());
  EXPECT_EQ(sim->LastDialParams.Password, "secret");
  // Progress is posted, never reported from inside Dial.
  EXPECT_TRUE(texts.isEmpty());
  ASSERT_TRUE(WaitFor([&] { return connects > 0; }));
  EXPECT_EQ(texts, QStringList({"Opening Port", "Port Opened", "Connecting", "Device is connected",
                                "All Required Devices Connected", "Validating User and Password",
                                "Login Authenticated", "Connected"}));
  EXPECT_EQ(opening, 1);
  EXPECT_EQ(ras.ConnectState(), kRasConnected);
  EXPECT_EQ(ras.LastError(), 0);
  EXPECT_EQ(ras.GetStatusText(), "Connected");
  EXPECT_EQ(ras.DeviceName, "Simulated Modem");
}

// A failure from the service's dial call becomes both Dial's result and LastError. The status
// shows the registered text, or "Status Unknown" for a code without one, and no handle is kept. An
// entry name the phone book lacks gives kRasCannotFindEntry.
TEST_F(RasSim, DialFailingAtOnceGivesTheErrorText) {
  const std::pair<int, const char*> cases[] = {{691, "Access denied"}, {720, "Status Unknown"}};
  for (auto [code, text] : cases) {
    sim->DialFailCode = code;
    EXPECT_EQ(ras.Dial(), code);
    EXPECT_EQ(ras.LastError(), code);
    EXPECT_EQ(ras.StatusText(), text);
    EXPECT_FALSE(ras.HasHandle());
  }
  ras.EntryName = "Nowhere";
  EXPECT_EQ(ras.Dial(), kRasCannotFindEntry);
}

// States 0 to 4 report their names. At state 5 the error text "Access denied" takes the place of
// that state's name, and OnConnect never runs.
TEST_F(RasSim, DialEndingInAnErrorState) {
  sim->DialErrorState = 5;
  sim->DialErrorCode = 691;
  ASSERT_EQ(ras.Dial(), 0);
  ASSERT_TRUE(WaitFor([&] { return ras.LastError() == 691; }));
  // One more event pass delivers anything still posted after LastError changed, before texts is
  // compared.
  QCoreApplication::processEvents();
  EXPECT_EQ(texts, QStringList({"Opening Port", "Port Opened", "Connecting", "Device is connected",
                                "All Required Devices Connected", "Access denied"}));
  EXPECT_EQ(connects, 0);
  EXPECT_EQ(ras.GetStatusText(), "Access denied");
}

// Each case first reads successfully, then reads with the scripted error. Codes 0 and 600 keep
// "Connected", kRasInvalidHandle reads as "Disconnected", and kRasNotEnoughMemory and 668 give
// their texts. An unregistered code gives "Status Unknown". Every read reports its text exactly
// once through OnStateChanged.
TEST_F(RasSim, StatusTextFollowsTheReadResult) {
  struct Case {
    int error;
    const char* text;
  } cases[] = {{0, "Connected"},   {kRasInvalidHandle, "Disconnected"}, {kRasNotEnoughMemory, "Not enough memory"},
               {600, "Connected"}, {668, "The connection dropped"},     {650, "Status Unknown"}};
  AttachOutside();
  for (auto c : cases) {
    ras.GetStatusText();  // a successful read first: "Connected"
    sim->GetConnectStatusError = c.error;
    texts.clear();
    EXPECT_EQ(ras.GetStatusText(), c.text) << c.error;
    EXPECT_EQ(texts, QStringList(c.text)) << c.error;
    sim->GetConnectStatusError = 0;
  }
}

// Without a handle, GetStatusText answers "Not Active" without asking the service.
TEST_F(RasSim, StatusTextWithoutConnectionOrBeforeAnyProgress) {
  EXPECT_EQ(ras.GetStatusText(), "Not Active");
  EXPECT_EQ(texts, QStringList("Not Active"));
  EXPECT_EQ(sim->Calls.GetConnectStatus, 0);

  // A 60-second step keeps the dial before its first progress. There a pending read gives
  // "Connecting", and after DropLine a read gives "Disconnected".
  sim->DialStepMs = 60000;
  ASSERT_EQ(ras.Dial(), 0);
  sim->GetConnectStatusError = kRasPending;
  EXPECT_EQ(ras.GetStatusText(), "Connecting");
  sim->GetConnectStatusError = 0;
  sim->DropLine(ras.Handle());
  EXPECT_EQ(ras.GetStatusText(), "Disconnected");
}

// Of six connections, GetConnections keeps the first four and reports no error. A failed
// enumeration empties the list and sets the status text from the code.
TEST_F(RasSim, ConnectionListTakesWhatFits) {
  for (int i = 0; i < 6; ++i) sim->AddConnection(QString("Line %1").arg(i));
  EXPECT_EQ(ras.GetConnections(), 0);
  EXPECT_EQ(ras.LastError(), 0);
  ASSERT_EQ(ras.Connections.size(), 4);
  EXPECT_EQ(ras.Connections[3].EntryName, "Line 3");

  sim->EnumConnectionsError = 668;
  EXPECT_EQ(ras.GetConnections(), 668);
  EXPECT_TRUE(ras.Connections.isEmpty());
  EXPECT_EQ(ras.StatusText(), "The connection dropped");

  // The names are padded to two digits ("Entry 00" to "Entry 24"). With "Work" this makes
  // twenty-six entries, of which Entries keeps twenty.
  for (int i = 0; i < 25; ++i) sim->AddEntry({QString("Entry %1").arg(i, 2, 10, QChar('0'))}, false);
  EXPECT_EQ(ras.Entries(), 0);
  EXPECT_EQ(ras.PhoneBookEntries.size(), 20);
}

// Attach(1) takes the second listed connection and reads its state and device type. A later
// Attach(0) leaves the held handle alone. After DropLine, Attach returns kRasInvalidHandle and
// still keeps the old handle.
TEST_F(RasSim, AttachTakesAHandleOnlyWhenNoneIsHeld) {
  sim->AddConnection("Home", 14);
  quintptr second = sim->AddConnection("Work", kRasConnected);
  ASSERT_EQ(ras.GetConnections(), 0);
  EXPECT_EQ(ras.Attach(1), 0);
  EXPECT_EQ(ras.Handle(), second);
  EXPECT_EQ(ras.ConnectState(), kRasConnected);
  EXPECT_EQ(ras.DeviceType, "modem");
  EXPECT_EQ(ras.Attach(0), 0);
  EXPECT_EQ(ras.Handle(), second);

  sim->DropLine(second);
  EXPECT_EQ(ras.Attach(0), kRasInvalidHandle);
  EXPECT_EQ(ras.Handle(), second);
}

TEST_F(RasSim, HangUpAndWaitFollowsTheLineDown) {
  AttachOutside();
  // These are the states read in turn after the hang-up. The wait ends at the first Disconnected,
  // reports it once and forgets the handle.
  sim->HangUpStates = {kRasConnected, kRasDisconnected, kRasDisconnected};
  bool timerRan = false;
  QTimer::singleShot(0, [&] { timerRan = true; });
  quintptr handle = ras.Handle();
  EXPECT_EQ(ras.HangUpAndWait(), 0);
  EXPECT_TRUE(timerRan);  // events keep running during the wait
  EXPECT_EQ(texts, QStringList("Disconnected"));
  EXPECT_EQ(disconnects, 1);
  EXPECT_FALSE(ras.HasHandle());
  EXPECT_FALSE(sim->IsConnection(handle));
  EXPECT_EQ(sim->Calls.HangUp, 1);
  EXPECT_EQ(ras.LastError(), 0);
}

TEST_F(RasSim, HangUpAndWaitGivesUpOnALineThatStaysUp) {
  AttachOutside();
  // 100000 connected states outlast the 100 ms wait. HangUpAndWait then returns kRasPending, drops
  // the handle anyway and does not call OnDisconnect.
  sim->HangUpStates = QList<int>(100000, kRasConnected);
  ras.HangUpWaitMs = 100;
  EXPECT_EQ(ras.HangUpAndWait(), kRasPending);
  EXPECT_FALSE(ras.HasHandle());
  EXPECT_EQ(disconnects, 0);
}

// Forget, called from a timer during the wait, ends the wait with result 0 and no OnDisconnect.
TEST_F(RasSim, HangUpAndWaitStopsWhenTheHandleIsForgottenMeanwhile) {
  AttachOutside();
  sim->HangUpStates = QList<int>(100000, kRasConnected);
  QTimer::singleShot(10, [&] { ras.Forget(); });
  EXPECT_EQ(ras.HangUpAndWait(), 0);
  EXPECT_EQ(disconnects, 0);
}

// When the service refuses the hang-up, the call returns the service's code, keeps the handle and
// shows the code's text.
TEST_F(RasSim, HangUpAndWaitKeepsTheHandleWhenTheServiceRefuses) {
  AttachOutside();
  sim->HangUpError = 668;
  EXPECT_EQ(ras.HangUpAndWait(), 668);
  EXPECT_TRUE(ras.HasHandle());
  EXPECT_EQ(ras.StatusText(), "The connection dropped");
}

// Forget drops only the component's handle and leaves the line up without calling HangUp. HangUp
// after a fresh Attach ends the line and drops the handle, still without OnDisconnect.
TEST_F(RasSim, HangUpAndForget) {
  AttachOutside();
  quintptr first = ras.Handle();
  ras.Forget();
  EXPECT_FALSE(ras.HasHandle());
  EXPECT_TRUE(sim->IsConnection(first));
  EXPECT_EQ(sim->Calls.HangUp, 0);

  ASSERT_EQ(ras.Attach(0), 0);
  EXPECT_EQ(ras.HangUp(), 0);
  EXPECT_FALSE(ras.HasHandle());
  EXPECT_FALSE(sim->IsConnection(first));
  EXPECT_EQ(disconnects, 0);
}

// Dial first hangs up the held outside line, then starts over with state 0 and an empty status
// text.
TEST_F(RasSim, DialHangsUpTheHeldLineAndIgnoresAbandonedDials) {
  AttachOutside();
  quintptr outside = ras.Handle();
  ASSERT_EQ(ras.Dial(), 0);
  EXPECT_FALSE(sim->IsConnection(outside));
  EXPECT_EQ(ras.ConnectState(), 0);
  EXPECT_EQ(ras.StatusText(), "");

  // A forgotten dial goes on in the service, unseen by the component.
  ras.Forget();
  sim->DialStepMs = 20;
  ASSERT_EQ(ras.Dial(), 0);
  ASSERT_TRUE(WaitFor([&] { return connects > 0; }));
  // Only the second dial's eight texts are recorded. The forgotten first dial adds none.
  EXPECT_EQ(texts.size(), 8);
  EXPECT_EQ(texts.count("Connected"), 1);
}

// GetDialParams cuts the phone and callback numbers to 128 characters, the user name and password
// to 256, and the domain to 15. SetDialParams cuts the domain the same way.
TEST_F(RasSim, DialParamsAreCutToTheServiceLengths) {
  const QString x300(300, 'x');
  sim->AddEntry({"Long", x300, x300, x300, x300, x300}, true);
  sim->AddEntry({"NoPassword", "1", "", "ann", "hidden", ""}, false);
  ras.EntryName = "Long";
  ASSERT_EQ(ras.GetDialParams(), 0);
  EXPECT_EQ(ras.PhoneNumber.size(), 128);
  EXPECT_EQ(ras.CallbackNumber.size(), 128);
  EXPECT_EQ(ras.UserName.size(), 256);
  EXPECT_EQ(ras.Password.size(), 256);
  EXPECT_EQ(ras.Domain.size(), 15);

  ras.Domain = x300;
  ASSERT_EQ(ras.SetDialParams(), 0);
  EXPECT_EQ(sim->PhoneBook["Long"].Params.Domain.size(), 15);
  // The service is asked to remove the password only when Password is empty, as for the entry
  // stored without one.
  EXPECT_FALSE(sim->LastRemovePassword);

  ras.EntryName = "NoPassword";
  ASSERT_EQ(ras.GetDialParams(), 0);
  EXPECT_EQ(ras.UserName, "ann");
  EXPECT_EQ(ras.Password, "");
  ASSERT_EQ(ras.SetDialParams(), 0);
  EXPECT_TRUE(sim->LastRemovePassword);

  // A missing entry returns kRasCannotFindEntry and leaves the fields read earlier unchanged.
  ras.EntryName = "Missing";
  EXPECT_EQ(ras.GetDialParams(), kRasCannotFindEntry);
  EXPECT_EQ(ras.UserName, "ann");
  EXPECT_EQ(ras.StatusText(), "Status Unknown");
}
