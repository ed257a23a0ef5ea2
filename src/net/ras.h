// The dial-up component.  It dials a remote-access entry, follows the
// connection's state and hangs it up, through a small backend that stands for
// the platform's remote-access service.  Linux has no such service: the default
// backend reports it missing, and every operation then succeeds doing nothing,
// so the rest of the program runs unchanged without dial-up.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// Dial-up connection states (16-bit) as the remote-access service numbers them.
inline constexpr int kRasConnected = 8192, kRasDisconnected = 8193, kRasPendingLimit = 600;

// Error codes as the remote-access service numbers them.
inline constexpr int kRasInvalidHandle = 6, kRasNotEnoughMemory = 8, kRasPending = 600,
                     kRasBufferTooSmall = 603, kRasCannotFindEntry = 623, kRasNotAvailable = 1157;

// Field lengths the service accepts, in characters.
inline constexpr int kRasMaxEntryName = 256, kRasMaxPhoneNumber = 128, kRasMaxCallbackNumber = 128,
                     kRasMaxUserName = 256, kRasMaxPassword = 256, kRasMaxDomain = 15;

// Room the component offers the service when it lists connections and entries.
inline constexpr int kRasMaxConnections = 4, kRasMaxEntries = 20;

// Text of a connection state; "Unknown State" for numbers the service never reports.
QString RasStateText(int state);

struct TRasDialParams {
  QString EntryName, PhoneNumber, CallbackNumber, UserName, Password, Domain;
};
struct TRasConnection {
  quintptr Handle = 0;
  QString EntryName;
};

// What a remote-access service offers.  Error codes as the service numbers them (0 success, 603 buffer
// too small, 6 invalid handle, 600 pending, >600 service errors).
class TRasBackend {
 public:
  virtual ~TRasBackend() = default;
  virtual bool Loaded() = 0;  // the service exists
  // Starts dialling; the handle is known at once, progress arrives later as queued calls.
  virtual int Dial(const TRasDialParams& params, quintptr& handle,
                   std::function<void(int state, int error)> progress) = 0;
  virtual int EnumConnections(QList<TRasConnection>& list, int room) = 0;  // may return 603 + what fits
  virtual int EnumEntries(QStringList& names, int room) = 0;               // likewise
  virtual int GetConnectStatus(quintptr handle, int& state, QString& deviceType, QString& deviceName) = 0;
  virtual QString ErrorString(int code) = 0;  // "" when unknown
  virtual int HangUp(quintptr handle) = 0;
  virtual int GetEntryDialParams(TRasDialParams& params, bool& passwordStored) = 0;  // by params.EntryName
  virtual int SetEntryDialParams(const TRasDialParams& params, bool removePassword) = 0;
  virtual int EditEntry(const QString& entry) = 0;
  virtual int CreateEntry() = 0;
};

// The platform's service; on Linux one that is never available.
std::unique_ptr<TRasBackend> MakeDefaultRasBackend();

class TRAS : public QObject {
 public:
  using TRasEvent = std::function<void(TRAS* Sender)>;

  explicit TRAS(std::unique_ptr<TRasBackend> backend = MakeDefaultRasBackend(), QObject* parent = nullptr);
  ~TRAS() override;

  // Properties.
  QString EntryName, PhoneNumber, PhoneBookPath, CallbackNumber, UserName, Password, Domain;
  int RedialAttempts = 0;
  QString DeviceType, DeviceName;
  // How long HangUpAndWait waits for the connection to go before it gives up.
  int HangUpWaitMs = 30000;

  // State.
  quintptr Handle() const { return handle_; }
  bool HasHandle() const { return handle_ != 0; }
  int ConnectState() const { return state_; }
  int LastError() const { return lastError_; }
  QString StatusText() const { return statusText_; }
  QStringList PhoneBookEntries;        // filled by Entries()
  QList<TRasConnection> Connections;   // filled by GetConnections(), at most kRasMaxConnections

  TRasEvent OnStateChanged, OnConnect, OnDisconnect, OnCallBack, OnAboutToOpenPort;

  // Operations.  Each sets LastError and, on failure, the status text from the
  // service's error text ("Status Unknown" when it has none); each returns the
  // error code, 0 for success.  None throws.
  bool Available();  // asks the service once; false: LastError 1157, "RASAPI32.DLL Not Available"
  int Entries();
  int GetDialParams();  // for EntryName, fields cut to the service's lengths
  int SetDialParams();
  int EditEntry();
  int CreateEntry();
  int Dial();  // hangs up a held connection first
  int GetConnections();
  int Attach(int i);  // takes connection i's handle when none is held, reads its status
  int GetStatus();    // state, DeviceType, DeviceName
  QString GetStatusText();  // reads the status into a text, raises OnStateChanged
  // Hangs up and processes events until the connection is gone (bounded by
  // HangUpWaitMs), raising OnStateChanged on each change, then OnDisconnect.
  int HangUpAndWait();
  int HangUp();   // without waiting; forgets the handle
  void Forget();  // forgets the handle, the connection stays up

 private:
  int Finish(int code);
  QString ErrorText(int code);
  int ReadStatus();
  void SetState(int state, const QString& text);
  void OnDialProgress(int state, int error);
  void Raise(const TRasEvent& event);

  std::unique_ptr<TRasBackend> backend_;
  std::optional<bool> loaded_;
  quintptr handle_ = 0;
  quint64 dialSerial_ = 0;  // progress of an abandoned dial is ignored
  int state_ = 0;
  int lastError_ = 0;
  QString statusText_;
};
