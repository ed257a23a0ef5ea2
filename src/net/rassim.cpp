/*
 * Plays the remote-access backend in memory. connections_ maps each handle to a line that holds
 * its entry, state, error and hang-up script, and PhoneBook holds the entries with their stored
 * parameters. Dial creates a line, and Step then posts the scripted states one timer shot at a
 * time, passing each to the progress callback. The walk ends when the script runs out or the error
 * state is reached. Enumeration and status reads look at the same lines, so a failed dial drops
 * out of EnumConnections and a scripted hang-up gives one state per status read. Each operation
 * counts its calls in Calls.
 */
#include "net/rassim.h"

#include <QTimer>
#include <utility>

void TRasSimulated::AddEntry(const TRasDialParams& params, bool passwordStored) {
  // insert replaces an entry of the same name, with its parameters and password flag.
  PhoneBook.insert(params.EntryName, {params, passwordStored});
}

quintptr TRasSimulated::AddConnection(const QString& entry, int state) {
  // Handles grow by 0x10 on each call, so a later connection sorts after earlier ones in
  // connections_.
  quintptr handle = NewHandle();
  TLine line;
  line.Entry = entry;
  line.State = state;
  connections_.insert(handle, line);
  return handle;
}

void TRasSimulated::DropLine(quintptr handle) { connections_.remove(handle); }

int TRasSimulated::Dial(const TRasDialParams& params, quintptr& handle,
                        std::function<void(int state, int error)> progress) {
  ++Calls.Dial;
  LastDialParams = params;
  handle = 0;
  // std::exchange reads DialFailCode and clears it, so the scripted failure hits only this one
  // Dial, which leaves handle 0.
  if (int code = std::exchange(DialFailCode, 0)) return code;
  if (!PhoneBook.contains(params.EntryName)) return kRasCannotFindEntry;
  handle = NewHandle();
  TLine line;
  line.Entry = params.EntryName;
  line.Progress = std::move(progress);
  connections_.insert(handle, line);
  // The first state is posted, not delivered, so Dial returns the handle before any progress call
  // runs, even with DialStepMs 0.
  Step(handle, 0);
  return 0;
}

// Posts state number `index` of the walk; the script is read when the step runs,
// so a test may change it while a dial is under way.
void TRasSimulated::Step(quintptr handle, int index) {
  if (index >= DialStates.size()) return;
  QTimer::singleShot(DialStepMs, this, [this, handle, index] {
    auto it = connections_.find(handle);
    // A line that is hanging up, has been dropped or has already failed stops its walk here, and
    // the step posted for it does nothing.
    if (it == connections_.end() || it->HangingUp || it->Error != 0) return;
    it->State = DialStates[index];
    // An error scripted for this state ends the walk; otherwise the next step is posted first.
    // With the default script, DialErrorState 3 and code 700, progress gets (0,0), (1,0), (2,0),
    // then (3,700) and nothing more.
    if (DialErrorCode != 0 && it->State == DialErrorState) it->Error = DialErrorCode;
    else Step(handle, index + 1);
    // The receiver may hang up or dial again from inside, so nothing of the line is used after.
    auto progress = it->Progress;
    int state = it->State, error = it->Error;
    if (progress) progress(state, error);
  });
}

int TRasSimulated::EnumConnections(QList<TRasConnection>& list, int room) {
  ++Calls.EnumConnections;
  list.clear();
  if (EnumConnectionsError != 0) return EnumConnectionsError;
  for (auto it = connections_.cbegin(); it != connections_.cend(); ++it) {
    // Lines that ended in a dial error are not listed.
    if (it->Error != 0) continue;
    // Out of room, the list keeps the first room lines in handle order and the call reports
    // kRasBufferTooSmall, as the service does.
    if (list.size() >= room) return kRasBufferTooSmall;
    list.append({it.key(), it->Entry});
  }
  return 0;
}

int TRasSimulated::EnumEntries(QStringList& names, int room) {
  ++Calls.EnumEntries;
  // QMap keys are sorted, so the names kept are the first room names in order; more entries than
  // room also returns kRasBufferTooSmall.
  names = PhoneBook.keys().mid(0, room);
  return PhoneBook.size() > room ? kRasBufferTooSmall : 0;
}

int TRasSimulated::GetConnectStatus(quintptr handle, int& state, QString& deviceType, QString& deviceName) {
  ++Calls.GetConnectStatus;
  if (GetConnectStatusError != 0) return GetConnectStatusError;
  auto it = connections_.find(handle);
  if (it == connections_.end()) return kRasInvalidHandle;
  // A line whose dial failed answers every status read with its error.
  if (it->Error != 0) return it->Error;
  if (it->HangingUp) {
    // Each read after a scripted hang-up takes one state; when none is left the line is erased.
    // With HangUpStates {A, B}, reads give A, then B, then kRasInvalidHandle.
    if (it->HangUpStates.isEmpty()) {
      connections_.erase(it);
      return kRasInvalidHandle;
    }
    it->State = it->HangUpStates.takeFirst();
  }
  state = it->State;
  deviceType = DeviceType;
  deviceName = DeviceName;
  return 0;
}

int TRasSimulated::HangUp(quintptr handle) {
  ++Calls.HangUp;
  if (HangUpError != 0) return HangUpError;
  auto it = connections_.find(handle);
  if (it == connections_.end()) return kRasInvalidHandle;
  // With no hang-up script the line goes at once. Otherwise it keeps its own copy of the script,
  // so later changes to HangUpStates leave this hang-up alone.
  if (HangUpStates.isEmpty()) {
    connections_.erase(it);
  } else {
    it->HangingUp = true;
    it->HangUpStates = HangUpStates;
  }
  return 0;
}

int TRasSimulated::GetEntryDialParams(TRasDialParams& params, bool& passwordStored) {
  ++Calls.GetEntryDialParams;
  auto it = PhoneBook.constFind(params.EntryName);
  if (it == PhoneBook.cend()) return kRasCannotFindEntry;
  params = it->Params;
  passwordStored = it->PasswordStored;
  // Without a stored password the caller gets an empty one.
  if (!passwordStored) params.Password.clear();
  return 0;
}

int TRasSimulated::SetEntryDialParams(const TRasDialParams& params, bool removePassword) {
  ++Calls.SetEntryDialParams;
  LastRemovePassword = removePassword;
  auto it = PhoneBook.find(params.EntryName);
  if (it == PhoneBook.end()) return kRasCannotFindEntry;
  it->Params = params;
  // Asking to remove the password clears the stored one; otherwise the given password is kept as
  // stored.
  it->PasswordStored = !removePassword;
  if (removePassword) it->Params.Password.clear();
  return 0;
}

int TRasSimulated::EditEntry(const QString& entry) {
  ++Calls.EditEntry;
  return PhoneBook.contains(entry) ? 0 : kRasCannotFindEntry;
}

int TRasSimulated::CreateEntry() {
  ++Calls.CreateEntry;
  return 0;
}
