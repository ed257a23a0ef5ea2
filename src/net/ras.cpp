/*
 * Wraps a dial-up backend in TRAS. Each public call first checks Available, which asks the backend
 * once whether it is loaded and caches the answer. The call then passes the backend's code through
 * Finish, which stores the code and, for a non-zero code, its error text. The default backend,
 * TRasMissing, reports itself not loaded, so every guarded call returns 0 without doing anything.
 * Dial registers a progress callback tagged with dialSerial_, and Forget, Attach and each new Dial
 * bump that serial so callbacks from an earlier dial are ignored. OnDialProgress and the status
 * methods turn states into text with RasStateText and raise the On... events.
 */
#include "net/ras.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

// States 7 and 9 have no case and read as "Unknown State".
QString RasStateText(int state) {
  switch (state) {
    case 0: return "Opening Port";
    case 1: return "Port Opened";
    case 2: return "Connecting";
    case 3: return "Device is connected";
    case 4: return "All Required Devices Connected";
    case 5: return "Validating User and Password";
    case 6: return "Authentication Notification";
    case 8: return "Authentication Call Back";
    case 10: return "Project";
    case 11: return "Calculating Link speed";
    case 12: return "Authentication acknowledged";
    case 13: return "Reauthenticating";
    case 14: return "Login Authenticated";
    case 15: return "Preparing for Callback";
    case 16: return "Waiting for Modem Reset";
    case 17: return "Waiting for Callback";
    case kRasConnected: return "Connected";
    case kRasDisconnected: return "Disconnected";
    default: return "Unknown State";
  }
}

namespace {

// The state in which the service asks for the callback number.
constexpr int kRasAuthCallback = 8;

// Stands in when no backend is loaded: each call returns 0 and empties any list it fills.
class TRasMissing : public TRasBackend {
 public:
  bool Loaded() override { return false; }
  int Dial(const TRasDialParams&, quintptr& handle, std::function<void(int, int)>) override {
    handle = 0;
    return 0;
  }
  int EnumConnections(QList<TRasConnection>& list, int) override {
    list.clear();
    return 0;
  }
  int EnumEntries(QStringList& names, int) override {
    names.clear();
    return 0;
  }
  int GetConnectStatus(quintptr, int&, QString&, QString&) override { return 0; }
  QString ErrorString(int) override { return {}; }
  int HangUp(quintptr) override { return 0; }
  int GetEntryDialParams(TRasDialParams&, bool&) override { return 0; }
  int SetEntryDialParams(const TRasDialParams&, bool) override { return 0; }
  int EditEntry(const QString&) override { return 0; }
  int CreateEntry() override { return 0; }
};

QString Cut(const QString& s, int length) { return s.left(length); }

TRasDialParams ParamsOf(const TRAS& ras) {
  return {Cut(ras.EntryName, kRasMaxEntryName),
          Cut(ras.PhoneNumber, kRasMaxPhoneNumber),
          Cut(ras.CallbackNumber, kRasMaxCallbackNumber),
          Cut(ras.UserName, kRasMaxUserName),
          Cut(ras.Password, kRasMaxPassword),
          Cut(ras.Domain, kRasMaxDomain)};
}

}  // namespace

std::unique_ptr<TRasBackend> MakeDefaultRasBackend() { return std::make_unique<TRasMissing>(); }

TRAS::TRAS(std::unique_ptr<TRasBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

TRAS::~TRAS() = default;

bool TRAS::Available() {
  // loaded_ is filled on the first call only; later calls reuse the answer without asking the
  // backend.
  if (!loaded_) loaded_ = backend_->Loaded();
  if (!*loaded_) {
    lastError_ = kRasNotAvailable;
    statusText_ = "RASAPI32.DLL Not Available";
  }
  return *loaded_;
}

QString TRAS::ErrorText(int code) {
  QString text = backend_->ErrorString(code);
  return text.isEmpty() ? QStringLiteral("Status Unknown") : text;
}

int TRAS::Finish(int code) {
  lastError_ = code;
  // A zero code keeps the previous status text.
  if (code != 0) statusText_ = ErrorText(code);
  return code;
}

void TRAS::Raise(const TRasEvent& event) {
  if (event) event(this);
}

int TRAS::Entries() {
  if (!Available()) return 0;
  QStringList names;
  int rc = backend_->EnumEntries(names, kRasMaxEntries);
  // A buffer that was too small still counts as success, keeping at most kRasMaxEntries names.
  if (rc == kRasBufferTooSmall) rc = 0;
  PhoneBookEntries = rc == 0 ? names.mid(0, kRasMaxEntries) : QStringList();
  return Finish(rc);
}

int TRAS::GetDialParams() {
  if (!Available()) return 0;
  TRasDialParams p;
  p.EntryName = Cut(EntryName, kRasMaxEntryName);
  bool passwordStored = false;
  int rc = backend_->GetEntryDialParams(p, passwordStored);
  if (rc == 0) {
    PhoneNumber = Cut(p.PhoneNumber, kRasMaxPhoneNumber);
    CallbackNumber = Cut(p.CallbackNumber, kRasMaxCallbackNumber);
    UserName = Cut(p.UserName, kRasMaxUserName);
    // The password is copied only when the backend reports it stored; otherwise the field is
    // cleared.
    Password = passwordStored ? Cut(p.Password, kRasMaxPassword) : QString();
    Domain = Cut(p.Domain, kRasMaxDomain);
  }
  return Finish(rc);
}

int TRAS::SetDialParams() {
  if (!Available()) return 0;
  // An emptied password field means the user wants none kept for the entry.
  return Finish(backend_->SetEntryDialParams(ParamsOf(*this), Password.isEmpty()));
}

int TRAS::EditEntry() {
  if (!Available()) return 0;
  return Finish(backend_->EditEntry(EntryName));
}

int TRAS::CreateEntry() {
  if (!Available()) return 0;
  return Finish(backend_->CreateEntry());
}

int TRAS::Dial() {
  if (!Available()) return 0;
  // Any line already open is hung up before the new dial starts.
  if (HasHandle()) HangUp();
  handle_ = 0;
  state_ = 0;
  statusText_.clear();
  // The callback captures this serial; once Forget, Attach or another Dial raises dialSerial_, its
  // reports are dropped.
  const quint64 serial = ++dialSerial_;
  quintptr handle = 0;
  int rc = backend_->Dial(ParamsOf(*this), handle, [this, serial](int state, int error) {
    if (serial == dialSerial_) OnDialProgress(state, error);
  });
  // A progress callback run before backend_->Dial returns sees handle_ still at 0.
  handle_ = handle;
  return Finish(rc);
}

void TRAS::OnDialProgress(int state, int error) {
  state_ = state;
  lastError_ = error;
  statusText_ = error != 0 ? ErrorText(error) : RasStateText(state);
  // State 0 without an error is the port about to open.
  if (state == 0 && error == 0) Raise(OnAboutToOpenPort);
  Raise(OnStateChanged);
  // On an error only OnStateChanged is raised; the callback, connect and disconnect events are
  // skipped.
  if (error != 0) return;
  if (state == kRasAuthCallback) Raise(OnCallBack);
  if (state == kRasConnected) Raise(OnConnect);
  if (state == kRasDisconnected) Raise(OnDisconnect);
}

int TRAS::GetConnections() {
  if (!Available()) return 0;
  QList<TRasConnection> list;
  int rc = backend_->EnumConnections(list, kRasMaxConnections);
  if (rc == kRasBufferTooSmall) rc = 0;
  Connections = rc == 0 ? list.mid(0, kRasMaxConnections) : QList<TRasConnection>();
  return Finish(rc);
}

int TRAS::Attach(int i) {
  if (!Available()) return 0;
  // An index out of range, or a handle already held, leaves the handle as it was and just reads
  // its status.
  if (!HasHandle() && i >= 0 && i < Connections.size()) {
    handle_ = Connections[i].Handle;
    // Raising the serial stops callbacks from any earlier dial from changing the attached state.
    ++dialSerial_;
  }
  return GetStatus();
}

int TRAS::ReadStatus() {
  int state = 0;
  QString type, name;
  // Neither checks Available nor sets the status text; state and device fields change only when
  // the read succeeds.
  lastError_ = backend_->GetConnectStatus(handle_, state, type, name);
  if (lastError_ == 0) {
    state_ = state;
    DeviceType = type;
    DeviceName = name;
  }
  return lastError_;
}

int TRAS::GetStatus() {
  if (!Available()) return 0;
  return Finish(ReadStatus());
}

QString TRAS::GetStatusText() {
  if (!Available()) return statusText_;
  QString text;
  if (!HasHandle()) {
    text = "Not Active";
  } else {
    switch (int rc = ReadStatus()) {
      case 0: text = RasStateText(state_); break;
      case kRasInvalidHandle: text = "Disconnected"; break;
      case kRasNotEnoughMemory: text = "Not enough memory"; break;
      // While the dial is pending, the last progress text is kept if there is one.
      case kRasPending: text = statusText_.isEmpty() ? QStringLiteral("Connecting") : statusText_; break;
      default: text = ErrorText(rc); break;
    }
  }
  statusText_ = text;
  Raise(OnStateChanged);
  return text;
}

void TRAS::SetState(int state, const QString& text) {
  // Nothing is raised when neither the state nor the text changes.
  if (state == state_ && text == statusText_) return;
  state_ = state;
  statusText_ = text;
  Raise(OnStateChanged);
}

int TRAS::HangUpAndWait() {
  if (!Available() || !HasHandle()) return 0;
  // The handle is copied because event handlers run inside the loop may replace or clear handle_.
  const quintptr handle = handle_;
  int rc = backend_->HangUp(handle);
  // An invalid handle means the line is already gone; anything else leaves it up.
  if (rc != 0 && rc != kRasInvalidHandle) return Finish(rc);
  QDeadlineTimer deadline(HangUpWaitMs);
  bool gone = false;
  // Events run inside this wait, so a handler may forget the handle or dial anew.
  while (handle_ == handle && !deadline.hasExpired()) {
    int before = state_;
    // Any failure to read the status, such as an invalid handle, is taken as the line being gone.
    if (ReadStatus() != 0) {
      gone = true;
      break;
    }
    if (state_ != before) {
      statusText_ = RasStateText(state_);
      Raise(OnStateChanged);
    }
    // Events are processed and the thread sleeps 5 ms per pass until HangUpWaitMs runs out.
    QCoreApplication::processEvents();
    QThread::msleep(5);
  }
  // A handler forgot the handle or dialled again, so it owns the state now and the result is 0.
  if (handle_ != handle) return Finish(0);
  Forget();
  // On timeout the handle is still forgotten, but kRasPending tells the caller the line may still
  // be up.
  if (!gone) return Finish(kRasPending);
  SetState(kRasDisconnected, RasStateText(kRasDisconnected));
  Raise(OnDisconnect);
  return Finish(0);
}

int TRAS::HangUp() {
  if (!Available() || !HasHandle()) return 0;
  int rc = backend_->HangUp(handle_);
  // Unlike HangUpAndWait, the handle is forgotten whatever the backend returns, without waiting.
  Forget();
  return Finish(rc);
}

void TRAS::Forget() {
  handle_ = 0;
  ++dialSerial_;
}
