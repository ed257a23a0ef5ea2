/*
 * An event-driven socket over a non-blocking handle, driven by two QSocketNotifiers and by custom
 * events posted to the Qt event loop. Setters check the address, port and protocol; Connect or
 * Listen then opens the handle. Readiness flows through OnReadReady and OnWriteReady into handlers
 * that raise the On* callbacks, each run inside Dispatch. Outgoing stream data is queued in
 * TBuffer blocks drained by TryToSend. Incoming data is offered to OnDataAvailable raw or, in
 * LineMode, a line at a time from lineBuffer_. serial_ changes with every handle, so events posted
 * for an older handle are ignored.
 */
#include "net/wsocket.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <netdb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "net/netaddress.h"

namespace {

// The two event types are registered at program start and cannot clash with Qt's own types.
const QEvent::Type kWriteEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kReadEvent = QEvent::Type(QEvent::registerEventType());

constexpr int kLineChunkSize = 4096;

// Carries serial_ as it was when the event was posted; used for both read and write events.
class TWriteEvent : public QEvent {
 public:
  TWriteEvent(int serial, QEvent::Type type = kWriteEvent) : QEvent(type), serial(serial) {}
  const int serial;
};

}  // namespace

TWSocket::TWSocket(QObject* parent) : QObject(parent) {
  readNotifier_ = new QSocketNotifier(QSocketNotifier::Read, this);
  writeNotifier_ = new QSocketNotifier(QSocketNotifier::Write, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, [this] { OnReadReady(); });
  connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { OnWriteReady(); });
  handshakeTimer_ = new QTimer(this);
  handshakeTimer_->setSingleShot(true);
  // The handshake timeout is delivered through Dispatch like every other event, so an exception
  // from it stays out of the event loop.
  connect(handshakeTimer_, &QTimer::timeout, this, [this] { Dispatch([this] { HandshakeTimedOut(); }); });
}

TWSocket::~TWSocket() {
  // Closing stops the notifiers before they are destroyed with the object.
  CancelDnsLookup();
  CloseHandleQuietly();
}

void TWSocket::CheckClosed(const char* what) const {
  // ReportText returns when OnError handles the report, so the setter goes on and changes the
  // value anyway; without OnError the exception stops it.
  if (state_ != wsClosed)
    const_cast<TWSocket*>(this)->ReportText(QStringLiteral("Cannot change %1 if not closed").arg(what));
}

void TWSocket::SetAddr(const QString& addr) {
  CheckClosed("Addr");
  sockaddr_storage value{};
  // A literal address is taken as is. Otherwise the name is resolved in any family and the first
  // result is used; an empty text is refused before any lookup.
  if (!ParseSockAddress(addr, value)) {
    QStringList found;
    if (addr.isEmpty() || ResolveHostAddresses(addr, found, DnsAllFamilies) != 0 ||
        !ParseSockAddress(found.first(), value)) {
      ReportText(QStringLiteral("SetAddr: Cannot convert host address '%1'").arg(addr));
      return;
    }
  }
  addrText_ = addr;
  addr_ = value;
  addrAssigned_ = true;
}

void TWSocket::SetPort(const QString& port) {
  CheckClosed("Port");
  int value = 0;
  // A number up to kMaxPortNumber is used directly. Otherwise a service name is looked up for udp
  // or tcp by the current protocol, so Proto should be set before a named Port: "http" with tcp
  // gives 80.
  if (!ParseBoundedNumber(port, kMaxPortNumber, value)) {
    const servent* entry = getservbyname(port.toLatin1().constData(), datagram_ ? "udp" : "tcp");
    if (port.isEmpty() || !entry) {
      ReportText(QStringLiteral("SetPort: Cannot convert port '%1'").arg(port));
      return;
    }
    // s_port is in network byte order.
    value = ntohs(quint16(entry->s_port));
  }
  portText_ = port;
  port_ = quint16(value);
  portAssigned_ = true;
}

void TWSocket::SetProto(const QString& proto) {
  CheckClosed("Proto");
  int value = 0;
  if (proto.compare("tcp", Qt::CaseInsensitive) == 0) {
    value = IPPROTO_TCP;
  } else if (proto.compare("udp", Qt::CaseInsensitive) == 0) {
    value = IPPROTO_UDP;
  } else if (!ParseBoundedNumber(proto, kMaxProtocolNumber, value)) {
    const protoent* entry = getprotobyname(proto.toLatin1().constData());
    if (proto.isEmpty() || !entry) {
      ReportText(QStringLiteral("SetProto: Cannot convert protocol '%1'").arg(proto));
      return;
    }
    value = entry->p_proto;
  }
  protoText_ = proto;
  proto_ = value;
  // Only UDP makes a datagram socket; any other protocol number opens a stream socket.
  datagram_ = value == IPPROTO_UDP;
  protoAssigned_ = true;
}

void TWSocket::SetLocalAddr(const QString& addr) {
  CheckClosed("LocalAddr");
  quint32 ignored = 0;
  // Only checked here; BindLocal parses the text again when it binds.
  if (!ParseDottedAddress(addr, ignored)) {
    ReportText(QStringLiteral("SetAddr: Cannot convert host address '%1'").arg(addr));
    return;
  }
  localAddrText_ = addr;
}

void TWSocket::SetLocalPort(const QString& port) {
  CheckClosed("LocalPort");
  int ignored = 0;
  if (!ParseBoundedNumber(port, kMaxPortNumber, ignored)) {
    ReportText(QStringLiteral("SetPort: Cannot convert port '%1'").arg(port));
    return;
  }
  localPortText_ = port;
}

void TWSocket::SetSendFlags(int flags) {
  if (flags != wsSendNormal && flags != wsSendUrgent) {
    ReportText(QStringLiteral("Invalid SendFlags"));
    return;
  }
  sendFlags_ = TSocketSendFlags(flags);
}

// Setting the state it already has raises no OnChangeState.
void TWSocket::SetState(TSocketState state) {
  if (state == state_) return;
  TSocketState old = state_;
  state_ = state;
  if (OnChangeState) OnChangeState(this, old, state);
}

// Returns a closed socket to its just-constructed settings. The address and port must be set
// again, and the protocol goes back to tcp.
void TWSocket::RestoreDefaults() {
  addr_ = {};
  addrText_.clear();
  portText_.clear();
  addrAssigned_ = portAssigned_ = false;
  protoText_ = QStringLiteral("tcp");
  proto_ = IPPROTO_TCP;
  datagram_ = false;
  protoAssigned_ = true;
  LingerOnOff = wsLingerOn;
  LingerTimeout = 0;
  readCount_ = 0;
  FlushTimeout = 60;
  closeReported_ = false;
  allSent_ = true;
  SetState(wsClosed);
}

void TWSocket::ReportText(const QString& text, int code) {
  // With OnError set, the message is kept for the handler and the caller goes on. Without it an
  // ESocketException is thrown.
  if (OnError) {
    lastErrorMessage_ = text;
    OnError(this);
    return;
  }
  throw ESocketException(text, code);
}

void TWSocket::SocketError(const QString& operation, int code) {
  lastError_ = code;
  // A reset or not-connected error closes the socket before the report, so the handler already
  // sees it closed.
  if (code == WSAECONNRESET || code == WSAENOTCONN) InternalClose(false);
  ReportText(QStringLiteral("Error %1 in function %2\r\n%3")
                 .arg(code)
                 .arg(operation, WSocketErrorDesc(code)),
             code);
}


int TWSocket::OpenHandle(int type) {
  // Without an assigned address the handle is IPv4.
  int family = addrAssigned_ ? addr_.ss_family : AF_INET;
  int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, type == SOCK_DGRAM ? 0 : proto_);
  if (fd < 0) return -1;
  fd_ = fd;
  // A new serial makes events posted for the previous handle stale.
  ++serial_;
  readNotifier_->setSocket(fd);
  writeNotifier_->setSocket(fd);
  return fd;
}

void TWSocket::ApplyOptions() {
  int on = 1;
  // wsLingerNoSet keeps the system's linger. A failure reports and returns before keep-alive and
  // reuse are set.
  if (LingerOnOff != wsLingerNoSet) {
    linger l{};
    l.l_onoff = LingerOnOff == wsLingerOn ? 1 : 0;
    l.l_linger = LingerTimeout;
    if (setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
      SocketError("setsockopt(SO_LINGER)", WSocketErrorFromErrno(errno));
      return;
    }
  }
  setsockopt(fd_, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void TWSocket::BindLocal() {
  quint32 addr = 0;
  int port = 0;
  ParseDottedAddress(localAddrText_, addr);
  ParseBoundedNumber(localPortText_, kMaxPortNumber, port);
  // Binds only for an IPv4 peer and only when the local address or port is not 0. A local port
  // alone binds every local address with that port.
  if ((addr == 0 && port == 0) || addr_.ss_family != AF_INET) return;
  sockaddr_in sa = MakeIPv4SockAddr(addr, quint16(port));
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    CloseHandleQuietly();
    SetState(wsClosed);
    ReportText(QStringLiteral("winsock.bind failed, error #%1").arg(code), code);
  }
}

void TWSocket::StartNotifiers() {
  if (paused_) return;
  // While connecting only writability is watched, because completion shows as writable. Afterwards
  // writability is wanted only while queued data waits.
  readNotifier_->setEnabled(state_ != wsConnecting);
  writeNotifier_->setEnabled(state_ == wsConnecting || !allSent_);
}

void TWSocket::StopNotifiers() {
  readNotifier_->setEnabled(false);
  writeNotifier_->setEnabled(false);
}

void TWSocket::Connect() {
  if (fd_ >= 0 && state_ != wsClosed) return ReportText(QStringLiteral("Connect: Socket already in use"));
  if (!portAssigned_) return ReportText(QStringLiteral("Connect: No Port Specified"));
  if (!addrAssigned_) return ReportText(QStringLiteral("Connect: No IP Address Specified"));
  if (!protoAssigned_) return ReportText(QStringLiteral("Connect: No Protocol Specified"));
  if (OpenHandle(datagram_ ? SOCK_DGRAM : SOCK_STREAM) < 0)
    return SocketError("Connect (socket)", WSocketErrorFromErrno(errno));
  SetState(wsOpened);
  if (datagram_) {
    int on = Broadcast ? 1 : 0;
    setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  } else {
    ApplyOptions();
  }
  // Setting options or binding may have closed the handle through a report; then Connect stops
  // here.
  if (fd_ < 0) return;
  BindLocal();
  if (fd_ < 0) return;
  sockaddr_storage sa = addr_;
  socklen_t saLen = SetSockAddressPort(sa, port_);
  // EINPROGRESS is the normal outcome of a non-blocking connect; the result arrives later through
  // the write notifier.
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), saLen) != 0 && errno != EINPROGRESS) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    return SocketError("Connect", code);
  }
  // A datagram "connection" only fixes the peer: it is usable at once.
  SetState(datagram_ ? wsConnected : wsConnecting);
  StartNotifiers();
}

void TWSocket::Listen() {
  if (!portAssigned_) return ReportText(QStringLiteral("listen: port not assigned"));
  if (!protoAssigned_) return ReportText(QStringLiteral("listen: protocol not assigned"));
  if (!addrAssigned_) return ReportText(QStringLiteral("listen: address not assigned"));
  if (fd_ >= 0 && state_ != wsClosed) return ReportText(QStringLiteral("Connect: Socket already in use"));
  if (OpenHandle(datagram_ ? SOCK_DGRAM : SOCK_STREAM) < 0)
    return SocketError("listen (socket)", WSocketErrorFromErrno(errno));
  SetState(wsOpened);
  int on = 1;
  // Lets a restarted listener bind a port that still has connections closing.
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage sa = addr_;
  socklen_t saLen = SetSockAddressPort(sa, port_);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), saLen) != 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    CloseHandleQuietly();
    SetState(wsClosed);
    return ReportText(QStringLiteral("winsock.bind failed, error #%1").arg(code), code);
  }
  SetState(wsBound);
  // A datagram socket stays bound without listen() and is then marked listening.
  if (!datagram_ && ::listen(fd_, SOMAXCONN) != 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    return SocketError("listen", code);
  }
  SetState(wsListening);
  StartNotifiers();
}

int TWSocket::Accept() {
  if (state_ != wsListening || datagram_) {
    ReportText(QStringLiteral("not a listening socket"));
    return -1;
  }
  int handle = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  // The read notifier was switched off when the pending connection was offered. Accept turns it
  // back on for the next one, even when the accept fails.
  if (!paused_) readNotifier_->setEnabled(true);
  if (handle < 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    // Would-block means no connection was waiting; it returns -1 without a report.
    if (code != WSAEWOULDBLOCK) SocketError("accept", code);
    return -1;
  }
  return handle;
}

void TWSocket::Dup(int handle) {
  if (fd_ >= 0 && state_ != wsClosed) return ReportText(QStringLiteral("Connect: Socket already in use"));
  fd_ = handle;
  ++serial_;
  readNotifier_->setSocket(handle);
  writeNotifier_->setSocket(handle);
  // The adopted handle is taken as already connected, so no connect completion is awaited.
  SetState(wsConnected);
  StartNotifiers();
}

int TWSocket::Send(const void* data, int len) {
  if (state_ != wsConnected) {
    SocketError("Send", WSAENOTCONN);
    return -1;
  }
  if (len <= 0) return 0;
  // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
  int flags = MSG_NOSIGNAL | (sendFlags_ == wsSendUrgent ? MSG_OOB : 0);
  if (datagram_) {
    // Datagrams go out at once, never through the queue.
    if (::send(fd_, data, size_t(len), flags) < 0) {
      SocketError("Send", WSocketErrorFromErrno(errno));
      return -1;
    }
    return len;
  }
  const char* p = static_cast<const char*>(data);
  int left = len;
  while (left > 0) {
    // Data is copied into blocks of kBufferSize, opening a new block when the last is full, so
    // Send always accepts all len bytes. With an empty queue, kBufferSize+10 bytes fill one block
    // and put 10 in a second.
    if (sendQueue_.empty()) sendQueue_.emplace_back(kBufferSize);
    int taken = sendQueue_.back().Write(p, left);
    if (taken == 0) {
      sendQueue_.emplace_back(kBufferSize);
      continue;
    }
    p += taken;
    left -= taken;
  }
  allSent_ = false;
  TryToSend();
  // When everything went out at once, OnDataSent is raised from a posted event, so it never runs
  // inside Send.
  if (allSent_ && fd_ >= 0) PostWriteEvent();
  return len;
}

int TWSocket::SendTo(const QString& addr, const QString& port, const void* data, int len) {
  quint32 a = 0;
  int p = 0;
  if (!ParseDottedAddress(addr, a) || !ParseBoundedNumber(port, kMaxPortNumber, p)) {
    SocketError("SendTo", WSAEINVAL);
    return -1;
  }
  if (fd_ < 0 || !datagram_) {
    SocketError("SendTo", WSAENOTSOCK);
    return -1;
  }
  sockaddr_in sa = MakeIPv4SockAddr(a, quint16(p));
  // A negative length sends an empty datagram.
  ssize_t r = ::sendto(fd_, data, size_t(std::max(len, 0)), MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (r < 0) {
    SocketError("SendTo", WSocketErrorFromErrno(errno));
    return -1;
  }
  return int(r);
}

void TWSocket::TryToSend() {
  int flags = MSG_NOSIGNAL | (sendFlags_ == wsSendUrgent ? MSG_OOB : 0);
  while (!sendQueue_.empty()) {
    int len = 0;
    const char* p = sendQueue_.front().Peek(len);
    // An emptied block is dropped unless it is the last one, which stays for the next Send to
    // fill. An empty last block means everything was sent.
    if (len == 0) {
      if (sendQueue_.size() > 1) {
        sendQueue_.pop_front();
        continue;
      }
      allSent_ = true;
      return;
    }
    int sent = RawSend(p, len, flags);
    if (sent < 0) {
      // An interrupted send is retried at once.
      if (errno == EINTR) continue;
      int code = WSocketErrorFromErrno(errno);
      if (code == WSAEWOULDBLOCK) {
        if (!paused_) writeNotifier_->setEnabled(true);
        return;
      }
      lastError_ = code;
      // These errors mean the connection is gone: it is closed without an error report.
      if (code == WSAEINVAL || code == WSAENOTSOCK || code == WSAECONNRESET || code == WSAENOTCONN)
        Close();
      else
        SocketError("TryToSend failed", code);
      return;
    }
    sendQueue_.front().Remove(sent);
    // A partial send means the system buffer is full; the rest waits for writability.
    if (sent < len) {
      if (!paused_) writeNotifier_->setEnabled(true);
      return;
    }
  }
}


void TWSocket::PostWriteEvent() { QCoreApplication::postEvent(this, new TWriteEvent(serial_)); }

void TWSocket::PostReadEvent() { QCoreApplication::postEvent(this, new TWriteEvent(serial_, kReadEvent)); }

// Raw bytes waiting in the system plus, over TLS, plain text already decrypted.
int TWSocket::PendingBytes() {
  int n = 0;
  // FIONREAD counts the raw bytes the system holds; a failure returns -1 and sets lastError_.
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) {
    lastError_ = fd_ < 0 ? WSAENOTSOCK : WSocketErrorFromErrno(errno);
    return -1;
  }
  // Decrypted text is counted only once the handshake is over.
  if (tls_ && tlsStep_ == TlsStep::None) n += tls_->Pending();
  return n;
}

int TWSocket::RcvdCount() {
  // In LineMode the count is what lineBuffer_ holds, not what the system holds.
  if (LineMode) return int(lineBuffer_.size());
  int n = PendingBytes();
  if (n < 0) SocketError("ioctlSocket", lastError_);
  return n;
}

int TWSocket::Receive(void* buffer, int size) {
  receiveCalled_ = true;
  if (LineMode) {
    // Hands out at most one line, line end included, or everything buffered when no line is
    // complete. With LineEnd CRLF, a buffer "ab\r\ncd" and size 10 give "ab\r\n" and leave "cd".
    int end = int(lineBuffer_.indexOf(LineEnd));
    int available = end < 0 ? int(lineBuffer_.size()) : end + int(LineEnd.size());
    int n = std::min(std::max(size, 0), available);
    std::copy_n(lineBuffer_.constData(), n, static_cast<char*>(buffer));
    lineBuffer_.remove(0, n);
    // Reading turns the read notifier back on; OfferData switched it off for readers that did not
    // read.
    if (!paused_ && state_ == wsConnected) readNotifier_->setEnabled(true);
    return n;
  }
  if (fd_ < 0) {
    lastError_ = WSAENOTSOCK;
    return -1;
  }
  if (tls_) return TlsReceive(buffer, size);
  ssize_t r = ::recv(fd_, buffer, size_t(std::max(size, 0)), 0);
  if (!paused_ && state_ == wsConnected) readNotifier_->setEnabled(true);
  if (r < 0) {
    lastError_ = WSocketErrorFromErrno(errno);
    return -1;
  }
  readCount_ += r;
  return int(r);
}

int TWSocket::ReceiveFrom(void* buffer, int size, QString& fromAddr, int& fromPort) {
  receiveCalled_ = true;
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ssize_t r = fd_ < 0 ? -1
                      : ::recvfrom(fd_, buffer, size_t(std::max(size, 0)), 0,
                                   reinterpret_cast<sockaddr*>(&sa), &len);
  if (fd_ >= 0 && !paused_) readNotifier_->setEnabled(true);
  if (r < 0) {
    lastError_ = fd_ < 0 ? WSAENOTSOCK : WSocketErrorFromErrno(errno);
    return -1;
  }
  // The sender is always read as an IPv4 address.
  fromAddr = DottedAddressText(sa.sin_addr.s_addr);
  fromPort = ntohs(sa.sin_port);
  readCount_ += r;
  return int(r);
}


// Releases the handle and everything tied to it without changing the state or raising a callback.
void TWSocket::CloseHandleQuietly() {
  if (fd_ < 0) return;
  StopNotifiers();
  tls_.reset();
  tlsStep_ = TlsStep::None;
  tlsBroken_ = false;
  handshakeTimer_->stop();
  ::close(fd_);
  fd_ = -1;
  // The serial also changes on close, so events posted before the close are dropped.
  ++serial_;
  sendQueue_.clear();
  lineBuffer_.clear();
  discardingLine_ = false;
}

void TWSocket::InternalClose(bool graceful) {
  if (fd_ < 0) {
    if (state_ != wsClosed) RestoreDefaults();
    return;
  }
  // The closing alert is sent only after a finished, unbroken handshake.
  if (graceful && tls_ && tlsStep_ == TlsStep::None && !tlsBroken_) tls_->Shutdown();
  if (graceful && !datagram_) ::shutdown(fd_, SHUT_RDWR);
  CloseHandleQuietly();
  SetState(wsClosed);
  // closeReported_ keeps OnSessionClosed to once per session; RestoreDefaults clears it.
  if (OnSessionClosed && !closeReported_) {
    closeReported_ = true;
    OnSessionClosed(this, 0);
  }
  // The handler may already have opened the next connection.
  if (fd_ < 0) RestoreDefaults();
}

void TWSocket::Pause() {
  paused_ = true;
  StopNotifiers();
}

void TWSocket::Resume() {
  paused_ = false;
  if (fd_ < 0) return;
  // Resuming asks for every notification except accept.
  readNotifier_->setEnabled(state_ != wsListening && state_ != wsConnecting);
  // Writability is wanted while connecting or while data waits in the queue.
  writeNotifier_->setEnabled(state_ == wsConnecting || !allSent_);
}

void TWSocket::Dispatch(const std::function<void()>& step) {
  // Events come from the event loop: a failure has no caller to go to.
  try {
    // Exceptions thrown by handlers, or by ReportText without OnError, are logged here.
    step();
  } catch (const std::exception& e) {
    qWarning("TWSocket: unhandled error in an event: %s", e.what());
  } catch (...) {
    qWarning("TWSocket: unhandled error in an event");
  }
}

void TWSocket::OnReadReady() {
  if (fd_ < 0 || paused_) return;
  // During the handshake, readability only drives the handshake on.
  if (tlsStep_ != TlsStep::None) return Dispatch([this] { ContinueHandshake(); });
  Dispatch([this] {
    if (state_ == wsListening && !datagram_) {
      // Like the accept notification, the next one waits for Accept().
      readNotifier_->setEnabled(false);
      if (OnSessionAvailable) OnSessionAvailable(this, 0);
      return;
    }
    // Waiting bytes, or any datagram (which may be empty), go to the reader. With nothing counted,
    // a one-byte peek tells end of stream (0) from a spurious wakeup; errors other than
    // would-block or interrupt close with their code.
    if (datagram_ || PendingBytes() > 0) return HandleRead();
    char c;
    ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    if (r > 0) return HandleRead();
    if (r == 0) return HandleClose(0);
    if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
      HandleClose(WSocketErrorFromErrno(errno));
  });
}

void TWSocket::OnWriteReady() {
  if (fd_ < 0 || paused_) return;
  // The write notifier fires once; TryToSend turns it back on when data still waits.
  writeNotifier_->setEnabled(false);
  Dispatch([this] {
    if (tlsStep_ != TlsStep::None)
      ContinueHandshake();
    else if (state_ == wsConnecting)
      HandleConnectDone();
    else
      HandleWrite();
  });
}

void TWSocket::customEvent(QEvent* event) {
  if (event->type() == kWriteEvent) {
    auto* e = static_cast<TWriteEvent*>(event);
    // Events for an older handle, a closed socket or a paused one are dropped.
    if (e->serial == serial_ && fd_ >= 0 && state_ == wsConnected && !paused_)
      Dispatch([this] { HandleWrite(); });
  } else if (event->type() == kReadEvent) {
    auto* e = static_cast<TWriteEvent*>(event);
    if (e->serial != serial_ || fd_ < 0 || state_ != wsConnected || paused_) return;
    // After a broken TLS session the posted read ends the connection with its error, or a reset
    // when none was recorded.
    if (tlsBroken_)
      Dispatch([this] { HandleClose(lastError_ ? lastError_ : WSAECONNRESET); });
    else
      Dispatch([this] { HandleRead(); });
  } else {
    TakeDnsEvent(event);
  }
}

void TWSocket::HandleConnectDone() {
  int err = 0;
  socklen_t len = sizeof err;
  // SO_ERROR holds the outcome of the non-blocking connect.
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  int code = err ? WSocketErrorFromErrno(err) : 0;
  // A successful connect with SslEnable goes to BeginTls while still connecting, before
  // OnSessionConnected.
  if (code == 0 && SslEnable) return BeginTls(false);
  // A failed connect is still reported through OnSessionConnected with its code, then closed.
  SetState(wsConnected);
  if (code == 0 && !paused_) readNotifier_->setEnabled(true);
  if (OnSessionConnected) OnSessionConnected(this, code);
  // The handler may already have closed the socket.
  if (code != 0 && state_ != wsClosed) Close();
}

void TWSocket::HandleRead() {
  if (LineMode) {
    if (FillLineBuffer()) DeliverLines();
    return;
  }
  // A bounded number of rounds per event: the notifier fires again at once
  // while bytes wait, and the other sockets get their turn in between.
  int rounds = 0;
  do {
    lastError_ = 0;
    // The loop stops when the reader did not read or the socket was closed.
    if (!OfferData()) return;
  } while (++rounds < kReadRounds && lastError_ == 0 && tlsStep_ == TlsStep::None && PendingBytes() > 0);
  // Text TLS has already decrypted raises no readiness of the handle.
  if (tls_ && !tlsBroken_ && tlsStep_ == TlsStep::None && tls_->Pending() > 0) PostReadEvent();
}

bool TWSocket::OfferData() {
  // Receive sets this flag, which tells whether the handler read anything.
  receiveCalled_ = false;
  if (OnDataAvailable) OnDataAvailable(this, 0);
  if (fd_ < 0) return false;
  // Nobody read: like the read notification, the next one waits for Receive().
  if (!receiveCalled_) readNotifier_->setEnabled(false);
  return receiveCalled_;
}

bool TWSocket::FillLineBuffer() {
  char chunk[kLineChunkSize];
  // Reads until the system has nothing more, the peer closes or more than LineLimit bytes are
  // held. Bytes still in the system then wait for the next notification.
  while (lineBuffer_.size() <= LineLimit) {
    ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
    if (r > 0) {
      readCount_ += r;
      lineBuffer_.append(chunk, r);
      // Trimming after each chunk keeps an overlong line from growing the buffer.
      DropOverlongLine();
      if (fd_ < 0) return false;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      HandleClose(0);
      return false;
    }
    // Would-block or a read error ends filling and lets the buffered lines be delivered.
    return true;
  }
  return true;
}

void TWSocket::DropOverlongLine() {
  for (;;) {
    qsizetype end = lineBuffer_.indexOf(LineEnd);
    if (discardingLine_) {
      // While discarding, bytes up to and including the next line end are dropped; with no line
      // end yet, the whole buffer goes.
      if (end < 0) return lineBuffer_.clear();
      lineBuffer_.remove(0, end + LineEnd.size());
      discardingLine_ = false;
      continue;
    }
    // A line, complete or not, longer than LineLimit starts discarding. With LineLimit 100 and 150
    // bytes without a line end, OnLineTooLong fires once and the next pass clears the buffer.
    if ((end < 0 ? lineBuffer_.size() : end) <= LineLimit) return;
    discardingLine_ = true;
    if (OnLineTooLong) OnLineTooLong(this);
  }
}

void TWSocket::DeliverLines() {
  // Offers data while a complete line is buffered; it stops when the reader takes nothing or
  // closes.
  for (DropOverlongLine(); lineBuffer_.contains(LineEnd); DropOverlongLine())
    if (!OfferData()) return;
}

void TWSocket::HandleClose(int error) {
  // Closing while connecting is left to the connect completion, which reports the failure.
  if (state_ == wsConnecting) return;
  if (LineMode) {
    DeliverLines();
    // A last, unfinished line is offered once before the close is reported.
    if (!lineBuffer_.isEmpty() && OnDataAvailable) OnDataAvailable(this, 0);
  } else if (OnDataAvailable && !tlsBroken_ && PendingBytes() > 0) {
    HandleRead();
  }
  // The reader may have closed the socket while reading the last data.
  if (fd_ < 0) return;
  if (OnSessionClosed && !closeReported_) {
    closeReported_ = true;
    OnSessionClosed(this, error);
  }
  if (state_ != wsClosed) Close();
}

void TWSocket::HandleWrite() {
  TryToSend();
  if (fd_ >= 0 && allSent_ && OnDataSent) OnDataSent(this, 0);
}

QString TWSocket::GetPeerAddr() {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  // Returns empty text when there is no handle or the call fails.
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return SockAddressText(reinterpret_cast<sockaddr*>(&sa));
}

int TWSocket::GetPeerPort() {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return SockAddressPort(sa);
}

int TWSocket::GetXPort() {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    int code = fd_ < 0 ? WSAENOTSOCK : WSocketErrorFromErrno(errno);
    ReportText(QStringLiteral("winsock.getsockname failed, error #%1").arg(code), code);
    return -1;
  }
  return SockAddressPort(sa);
}

QString TWSocket::LocalHostName() {
  char name[HOST_NAME_MAX + 1] = {};
  // Passing one byte less than the buffer leaves room for the ending zero.
  if (gethostname(name, sizeof name - 1) != 0)
    throw ESocketException(QStringLiteral("Winsock.GetHostName failed"), 0);
  return QString::fromLocal8Bit(name);
}
