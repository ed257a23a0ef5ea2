// Event-driven TCP/UDP socket for the GUI thread.  Readiness of a POSIX
// non-blocking socket is turned into events delivered one at a time through
// Qt's event loop, with the error codes and texts of Windows Sockets 1.1 so
// that every message the program shows reads the same on every platform.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>

#include "net/sendbuffer.h"
#include "net/tlssession.h"
#include "net/wsocketerrors.h"

class QSocketNotifier;
class QTimer;

enum TSocketState {
  wsInvalidState,
  wsOpened,
  wsBound,
  wsConnecting,
  wsConnected,
  wsAccepting,
  wsListening,
  wsClosed
};
enum TSocketSendFlags { wsSendNormal, wsSendUrgent };
enum TSocketLingerOnOff { wsLingerOff, wsLingerOn, wsLingerNoSet };

struct TDnsJob;

class TWSocket : public QObject {
 public:
  using TNotifyEvent = std::function<void(TWSocket* Sender)>;
  using TSessionEvent = std::function<void(TWSocket* Sender, int Error)>;
  using TChangeStateEvent =
      std::function<void(TWSocket* Sender, TSocketState OldState, TSocketState NewState)>;

  static constexpr int kBufferSize = 1514;
  static constexpr int kReadRounds = 8;

  explicit TWSocket(QObject* parent = nullptr);
  ~TWSocket() override;

  // Connection parameters: changeable only while closed.
  QString Addr() const { return addrText_; }
  void SetAddr(const QString& addr);
  QString Port() const { return portText_; }
  void SetPort(const QString& port);
  QString Proto() const { return protoText_; }
  void SetProto(const QString& proto);
  // Local end for binding before Connect or Listen ("0.0.0.0" and "0" = any).
  QString LocalAddr() const { return localAddrText_; }
  void SetLocalAddr(const QString& addr);
  QString LocalPort() const { return localPortText_; }
  void SetLocalPort(const QString& port);

  TSocketState State() const { return state_; }
  int HSocket() const { return fd_; }
  QString DnsResult() const { return dnsResult_; }
  QStringList DnsResultList() const { return dnsResultList_; }
  int LastError() const { return lastError_; }
  // Text of the last error reported through OnError.
  QString LastErrorMessage() const { return lastErrorMessage_; }
  qint64 ReadCount() const { return readCount_; }
  // Bytes waiting to be read, asked from the system: -1 on failure.
  int RcvdCount();
  bool AllSent() const { return allSent_; }

  TSocketLingerOnOff LingerOnOff = wsLingerOn;
  int LingerTimeout = 0;
  bool MultiThreaded = false;  // kept for compatibility: events always come on the owner's thread
  int FlushTimeout = 60;
  TSocketSendFlags SendFlags() const { return sendFlags_; }
  void SetSendFlags(int flags);  // a TSocketSendFlags value
  bool Broadcast = false;  // datagram sockets only

  // Look-ups and host names give IPv6 addresses too (in the resolver's
  // order); otherwise IPv4 only, as the old socket did.
  bool DnsAllFamilies = false;

  // TLS: with SslEnable the handshake runs between the TCP connection and
  // OnSessionConnected, which reports its failure with WSATLSFAILED.
  // SslServerName goes out as SNI and must be named by the certificate;
  // SslPins ("sha256//...") replace the CA check; without SslVerify any
  // certificate is taken (to show a server's pin).
  bool SslEnable = false;
  QString SslServerName;
  QStringList SslPins;
  bool SslVerify = true;
  // A handshake not done within this many ms fails (0: no limit): a server
  // that accepts and then says nothing must not hold the connection for ever.
  int SslHandshakeTimeout = 0;
  // Starts TLS on a connection already made (a proxy tunnel).
  void StartSsl();
  bool SslActive() const { return tls_ != nullptr; }
  QString SslErrorText() const { return sslError_; }
  // The last handshake failed because SslHandshakeTimeout ran out.
  bool SslTimedOut() const { return sslTimedOut_; }
  // The certificate of the last handshake.
  TTlsPeerInfo SslPeer() const { return sslPeer_; }

  // Line mode: data is collected until LineEnd and handed out one line per
  // OnDataAvailable; a line longer than LineLimit fires OnLineTooLong and is dropped.
  bool LineMode = false;
  QByteArray LineEnd = "\r\n";
  int LineLimit = 65536;

  TSessionEvent OnDataAvailable;
  TSessionEvent OnDataSent;
  TSessionEvent OnSessionClosed;
  TSessionEvent OnSessionAvailable;
  TSessionEvent OnSessionConnected;
  TSessionEvent OnDnsLookupDone;
  TChangeStateEvent OnChangeState;
  // After StartSsl() on a connected socket: the handshake's outcome.
  TSessionEvent OnSslHandshakeDone;
  TNotifyEvent OnLineTooLong;
  TNotifyEvent OnError;

  void DnsLookup(const QString& hostName);
  void CancelDnsLookup();
  void Connect();
  void Listen();
  // Takes the next waiting connection of a listening socket; returns its handle.
  int Accept();
  // Adopts a connected handle (from Accept) as this socket's connection.
  void Dup(int handle);
  int Send(const void* data, int len);
  int SendStr(const QByteArray& text) { return Send(text.constData(), int(text.size())); }
  int SendTo(const QString& addr, const QString& port, const void* data, int len);
  int Receive(void* buffer, int size);
  int ReceiveFrom(void* buffer, int size, QString& fromAddr, int& fromPort);
  void Close() { InternalClose(true); }
  void Abort() { InternalClose(false); }
  // Notifications stop while paused; the program itself never pauses.
  void Pause();
  void Resume();

  QString GetPeerAddr();
  int GetPeerPort();
  // The local port actually bound (useful after binding port "0").
  int GetXPort();
  static QString LocalHostName();

 protected:
  void customEvent(QEvent* event) override;

 private:
  struct Endpoint;
  void SetState(TSocketState state);
  void RestoreDefaults();
  void ReportText(const QString& text, int code = 0);
  void SocketError(const QString& operation, int code);
  void CheckClosed(const char* what) const;
  int OpenHandle(int type);
  void ApplyOptions();
  void BindLocal();
  void StartNotifiers();
  void StopNotifiers();
  void InternalClose(bool graceful);
  void CloseHandleQuietly();
  void TryToSend();
  void PostWriteEvent();
  void OnReadReady();
  void OnWriteReady();
  void HandleConnectDone();
  void HandleRead();
  bool OfferData();
  void HandleClose(int error);
  void HandleWrite();
  // True when event was the answer of a look-up (taken or stale).
  bool TakeDnsEvent(QEvent* event);
  bool FillLineBuffer();
  void DropOverlongLine();
  void DeliverLines();
  int PendingBytes();
  void Dispatch(const std::function<void()>& step);
  void BeginTls(bool upgrade);
  void ContinueHandshake();
  void EndHandshake(int code);
  void HandshakeTimedOut();
  int RawSend(const char* data, int len, int flags);
  void PostReadEvent();
  int TlsReceive(void* buffer, int size);

  int fd_ = -1;
  int serial_ = 0;  // incremented per handle, so stale posted events are ignored
  TSocketState state_ = wsClosed;
  QString addrText_, portText_, protoText_ = "tcp", localAddrText_ = "0.0.0.0",
                                localPortText_ = "0";
  sockaddr_storage addr_{};  // port not filled in
  quint16 port_ = 0;  // host byte order
  int proto_ = IPPROTO_TCP;
  bool addrAssigned_ = false, portAssigned_ = false, protoAssigned_ = true;
  bool datagram_ = false;
  TSocketSendFlags sendFlags_ = wsSendNormal;
  QString dnsResult_;
  QStringList dnsResultList_;
  std::shared_ptr<TDnsJob> dnsJob_;
  int lastError_ = 0;
  QString lastErrorMessage_;
  qint64 readCount_ = 0;
  std::deque<TBuffer> sendQueue_;
  bool allSent_ = true;
  bool closeReported_ = false;
  bool paused_ = false;
  bool receiveCalled_ = false;  // the read loop stops when a handler takes nothing
  QByteArray lineBuffer_;
  bool discardingLine_ = false;  // the rest of an over-long line is still coming
  std::unique_ptr<TTlsSession> tls_;
  enum class TlsStep { None, Connecting, Upgrading } tlsStep_ = TlsStep::None;
  bool tlsBroken_ = false;  // a transfer failed: the next read event closes
  QString sslError_;
  bool sslTimedOut_ = false;
  QTimer* handshakeTimer_ = nullptr;
  TTlsPeerInfo sslPeer_;
  QSocketNotifier* readNotifier_ = nullptr;
  QSocketNotifier* writeNotifier_ = nullptr;
};
