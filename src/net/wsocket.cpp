#include "net/wsocket.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <iterator>
#include <cerrno>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct ErrorRow {
  int code;
  const char* text;
};

constexpr ErrorRow kErrorTable[] = {
    {0, "No Error"},
    {10004, "Interrupted system call"},
    {10009, "Bad file number"},
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Operation would block"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on non-socket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Protocol not available"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported on socket"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Address not available"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Connection aborted"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Can't send after socket shutdown"},
    {10059, "Too many references: can't splice"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10062, "Too many levels of symbolic links"},
    {10063, "File name too long"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10066, "Directory not empty"},
    {10067, "Too many processes"},
    {10068, "Too many users"},
    {10069, "Disc quota exceeded"},
    {10070, "Stale NFS file handle"},
    {10071, "Too many levels of remote in path"},
    {10091, "Network sub-system is unusable"},
    {10092, "WinSock DLL cannot support this application"},
    {10093, "WinSock not initialized"},
    {11001, "Host not found"},
    {11002, "Non-authoritative host not found"},
    {11003, "Non-recoverable error"},
    {11004, "No Data"},
};
static_assert(std::size(kErrorTable) == 51);

struct ErrnoRow {
  int err;
  int code;
};

// EPIPE counts as a reset: on Linux it is what a send to a peer that reset the
// connection usually gets, and the send path closes quietly on a reset.
constexpr ErrnoRow kErrnoTable[] = {
    {EINTR, 10004},        {EBADF, 10009},           {EACCES, 10013},       {EPERM, 10013},
    {EFAULT, 10014},       {EINVAL, 10022},          {EMFILE, 10024},       {ENFILE, 10024},
    {EAGAIN, 10035},       {EINPROGRESS, 10036},     {EALREADY, 10037},     {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},        {EPROTOTYPE, 10041},   {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043}, {ESOCKTNOSUPPORT, 10044}, {EOPNOTSUPP, 10045}, {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},
    {ENETUNREACH, 10051},  {ENETRESET, 10052},       {ECONNABORTED, 10053}, {ECONNRESET, 10054},
    {EPIPE, 10054},        {ENOBUFS, 10055},         {ENOMEM, 10055},       {EISCONN, 10056},
    {ENOTCONN, 10057},     {ESHUTDOWN, 10058},       {ETOOMANYREFS, 10059}, {ETIMEDOUT, 10060},
    {ECONNREFUSED, 10061}, {ELOOP, 10062},           {ENAMETOOLONG, 10063}, {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065}, {ENOTEMPTY, 10066},       {EUSERS, 10068},       {EDQUOT, 10069},
    {ESTALE, 10070},       {EREMOTE, 10071},
};

const QEvent::Type kWriteEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kDnsDoneEvent = QEvent::Type(QEvent::registerEventType());
const QEvent::Type kReadEvent = QEvent::Type(QEvent::registerEventType());

class TWriteEvent : public QEvent {
 public:
  TWriteEvent(int serial, QEvent::Type type = kWriteEvent) : QEvent(type), serial(serial) {}
  const int serial;
};

// An IPv6 address may come in URL form, within brackets.
QByteArray Unbracketed(const QString& text) {
  QString t = text;
  if (t.startsWith('[') && t.endsWith(']')) t = t.mid(1, t.size() - 2);
  return t.toLatin1();
}

// A literal IPv4 or IPv6 address; the port stays 0.
bool ParseAddress(const QString& text, sockaddr_storage& out) {
  const QByteArray a = Unbracketed(text);
  sockaddr_storage ss{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&ss);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&ss);
  if (inet_pton(AF_INET, a.constData(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
  } else if (inet_pton(AF_INET6, a.constData(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
  } else {
    return false;
  }
  out = ss;
  return true;
}

QString AddressText(const sockaddr* sa) {
  char text[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
  return QString::fromLatin1(text);
}

int AddressPort(const sockaddr_storage& ss) {
  return ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
}

socklen_t WithPort(sockaddr_storage& ss, quint16 port) {
  if (ss.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
  }
  ss.ss_family = AF_INET;
  reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(port);
  return sizeof(sockaddr_in);
}

bool ParseDotted(const QString& text, quint32& addr) {
  in_addr a{};
  if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1) return false;
  addr = a.s_addr;
  return true;
}

QString DottedText(quint32 addr) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = addr;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return QString::fromLatin1(text);
}

// Names under ".invalid" never resolve (RFC 6761); answering them here keeps
// such look-ups off the network.
bool IsReservedInvalid(const QString& host) {
  return host.compare("invalid", Qt::CaseInsensitive) == 0 ||
         host.endsWith(".invalid", Qt::CaseInsensitive) ||
         host.endsWith(".invalid.", Qt::CaseInsensitive);
}

// Blocking resolution in the resolver's order; returns a Windows Sockets code.
int ResolveHost(const QString& host, QStringList& addresses, bool allFamilies) {
  if (IsReservedInvalid(host)) return WSAHOST_NOT_FOUND;
  addrinfo hints{};
  hints.ai_family = allFamilies ? AF_UNSPEC : AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list);
  if (rc != 0) return WSocketErrorFromGai(rc);
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    QString text = AddressText(ai->ai_addr);
    if (!addresses.contains(text)) addresses << text;
  }
  freeaddrinfo(list);
  return addresses.isEmpty() ? 11004 : 0;
}

bool ParseNumber(const QString& text, int max, int& value) {
  bool ok = false;
  uint v = text.trimmed().toUInt(&ok);
  if (!ok || v > uint(max)) return false;
  value = int(v);
  return true;
}

sockaddr_in MakeSockAddr(quint32 addr, quint16 port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

}  // namespace

// One asynchronous look-up.  The worker posts its answer only while target is
// set; cancelling or destroying the socket clears it under the mutex, so the
// worker never posts to a dead object.
struct TDnsJob {
  std::mutex mutex;
  TWSocket* target = nullptr;
};

namespace {

class TDnsDoneEvent : public QEvent {
 public:
  TDnsDoneEvent(std::shared_ptr<TDnsJob> job, int error, QStringList addresses)
      : QEvent(kDnsDoneEvent), job(std::move(job)), error(error), addresses(std::move(addresses)) {}
  const std::shared_ptr<TDnsJob> job;
  const int error;
  const QStringList addresses;
};

}  // namespace

QString WSocketErrorDesc(int code) {
  for (const ErrorRow& row : kErrorTable)
    if (row.code == code) return QString::fromLatin1(row.text);
  return QStringLiteral("Not a WinSock error");
}

int WSocketErrorFromErrno(int err) {
  if (err == EWOULDBLOCK) err = EAGAIN;
  for (const ErrnoRow& row : kErrnoTable)
    if (row.err == err) return row.code;
  return err;
}

int WSocketErrorFromGai(int gaiError) {
  switch (gaiError) {
    case EAI_NONAME: return 11001;
    case EAI_AGAIN: return 11002;
    case EAI_NODATA: return 11004;
    case EAI_MEMORY: return 10055;
    default: return 11003;
  }
}

int TBuffer::Write(const char* data, int len) {
  int n = std::min(len, int(data_.size()) - wr_);
  if (n <= 0) return 0;
  std::copy(data, data + n, data_.begin() + wr_);
  wr_ += n;
  return n;
}

const char* TBuffer::Peek(int& len) const {
  len = wr_ - rd_;
  return data_.data() + rd_;
}

void TBuffer::Remove(int n) {
  rd_ = std::min(rd_ + std::max(n, 0), wr_);
  if (rd_ == wr_) rd_ = wr_ = 0;
}

TWSocket::TWSocket(QObject* parent) : QObject(parent) {
  readNotifier_ = new QSocketNotifier(QSocketNotifier::Read, this);
  writeNotifier_ = new QSocketNotifier(QSocketNotifier::Write, this);
  connect(readNotifier_, &QSocketNotifier::activated, this, [this] { OnReadReady(); });
  connect(writeNotifier_, &QSocketNotifier::activated, this, [this] { OnWriteReady(); });
  handshakeTimer_ = new QTimer(this);
  handshakeTimer_->setSingleShot(true);
  connect(handshakeTimer_, &QTimer::timeout, this, [this] { Dispatch([this] { HandshakeTimedOut(); }); });
}

TWSocket::~TWSocket() {
  CancelDnsLookup();
  CloseHandleQuietly();
}

void TWSocket::CheckClosed(const char* what) const {
  if (state_ != wsClosed)
    const_cast<TWSocket*>(this)->ReportText(QStringLiteral("Cannot change %1 if not closed").arg(what));
}

void TWSocket::SetAddr(const QString& addr) {
  CheckClosed("Addr");
  sockaddr_storage value{};
  if (!ParseAddress(addr, value)) {
    QStringList found;
    if (addr.isEmpty() || ResolveHost(addr, found, DnsAllFamilies) != 0 ||
        !ParseAddress(found.first(), value)) {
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
  if (!ParseNumber(port, 65535, value)) {
    const servent* entry = getservbyname(port.toLatin1().constData(), datagram_ ? "udp" : "tcp");
    if (port.isEmpty() || !entry) {
      ReportText(QStringLiteral("SetPort: Cannot convert port '%1'").arg(port));
      return;
    }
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
  } else if (!ParseNumber(proto, 255, value)) {
    const protoent* entry = getprotobyname(proto.toLatin1().constData());
    if (proto.isEmpty() || !entry) {
      ReportText(QStringLiteral("SetProto: Cannot convert protocol '%1'").arg(proto));
      return;
    }
    value = entry->p_proto;
  }
  protoText_ = proto;
  proto_ = value;
  datagram_ = value == IPPROTO_UDP;
  protoAssigned_ = true;
}

void TWSocket::SetLocalAddr(const QString& addr) {
  CheckClosed("LocalAddr");
  quint32 ignored = 0;
  if (!ParseDotted(addr, ignored)) {
    ReportText(QStringLiteral("SetAddr: Cannot convert host address '%1'").arg(addr));
    return;
  }
  localAddrText_ = addr;
}

void TWSocket::SetLocalPort(const QString& port) {
  CheckClosed("LocalPort");
  int ignored = 0;
  if (!ParseNumber(port, 65535, ignored)) {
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

void TWSocket::SetState(TSocketState state) {
  if (state == state_) return;
  TSocketState old = state_;
  state_ = state;
  if (OnChangeState) OnChangeState(this, old, state);
}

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
  if (OnError) {
    lastErrorMessage_ = text;
    OnError(this);
    return;
  }
  throw ESocketException(text, code);
}

void TWSocket::SocketError(const QString& operation, int code) {
  lastError_ = code;
  if (code == WSAECONNRESET || code == WSAENOTCONN) InternalClose(false);
  ReportText(QStringLiteral("Error %1 in function %2\r\n%3")
                 .arg(code)
                 .arg(operation, WSocketErrorDesc(code)),
             code);
}

void TWSocket::DnsLookup(const QString& hostName) {
  CancelDnsLookup();
  dnsResult_.clear();
  dnsResultList_.clear();
  if (hostName.isEmpty()) {
    ReportText(QStringLiteral("DNS lookup: invalid host name."), WSAEINVAL);
    if (OnDnsLookupDone) OnDnsLookupDone(this, WSAEINVAL);
    return;
  }
  sockaddr_storage literal{};
  if (ParseAddress(hostName, literal)) {
    dnsResult_ = AddressText(reinterpret_cast<sockaddr*>(&literal));
    if (OnDnsLookupDone) OnDnsLookupDone(this, 0);
    return;
  }
  auto job = std::make_shared<TDnsJob>();
  job->target = this;
  try {
    std::thread([job, hostName, all = DnsAllFamilies] {
      QStringList addresses;
      int error = ResolveHost(hostName, addresses, all);
      std::lock_guard lock(job->mutex);
      if (job->target)
        QCoreApplication::postEvent(job->target, new TDnsDoneEvent(job, error, addresses));
    }).detach();
  } catch (const std::system_error& e) {
    ReportText(QStringLiteral("%1: can't start DNS lookup, error #%2").arg(hostName).arg(e.code().value()));
    return;
  }
  dnsJob_ = std::move(job);
}

void TWSocket::CancelDnsLookup() {
  if (!dnsJob_) return;
  std::lock_guard lock(dnsJob_->mutex);
  dnsJob_->target = nullptr;
  dnsJob_.reset();
}

int TWSocket::OpenHandle(int type) {
  int family = addrAssigned_ ? addr_.ss_family : AF_INET;
  int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, type == SOCK_DGRAM ? 0 : proto_);
  if (fd < 0) return -1;
  fd_ = fd;
  ++serial_;
  readNotifier_->setSocket(fd);
  writeNotifier_->setSocket(fd);
  return fd;
}

void TWSocket::ApplyOptions() {
  int on = 1;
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
  ParseDotted(localAddrText_, addr);
  ParseNumber(localPortText_, 65535, port);
  if ((addr == 0 && port == 0) || addr_.ss_family != AF_INET) return;
  sockaddr_in sa = MakeSockAddr(addr, quint16(port));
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
  if (fd_ < 0) return;
  BindLocal();
  if (fd_ < 0) return;
  sockaddr_storage sa = addr_;
  socklen_t saLen = WithPort(sa, port_);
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
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_storage sa = addr_;
  socklen_t saLen = WithPort(sa, port_);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), saLen) != 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
    CloseHandleQuietly();
    SetState(wsClosed);
    return ReportText(QStringLiteral("winsock.bind failed, error #%1").arg(code), code);
  }
  SetState(wsBound);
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
  if (!paused_) readNotifier_->setEnabled(true);
  if (handle < 0) {
    int code = WSocketErrorFromErrno(errno);
    lastError_ = code;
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
  SetState(wsConnected);
  StartNotifiers();
}

int TWSocket::Send(const void* data, int len) {
  if (state_ != wsConnected) {
    SocketError("Send", WSAENOTCONN);
    return -1;
  }
  if (len <= 0) return 0;
  int flags = MSG_NOSIGNAL | (sendFlags_ == wsSendUrgent ? MSG_OOB : 0);
  if (datagram_) {
    if (::send(fd_, data, size_t(len), flags) < 0) {
      SocketError("Send", WSocketErrorFromErrno(errno));
      return -1;
    }
    return len;
  }
  const char* p = static_cast<const char*>(data);
  int left = len;
  while (left > 0) {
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
  if (allSent_ && fd_ >= 0) PostWriteEvent();
  return len;
}

int TWSocket::SendTo(const QString& addr, const QString& port, const void* data, int len) {
  quint32 a = 0;
  int p = 0;
  if (!ParseDotted(addr, a) || !ParseNumber(port, 65535, p)) {
    SocketError("SendTo", WSAEINVAL);
    return -1;
  }
  if (fd_ < 0 || !datagram_) {
    SocketError("SendTo", WSAENOTSOCK);
    return -1;
  }
  sockaddr_in sa = MakeSockAddr(a, quint16(p));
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
      if (errno == EINTR) continue;
      int code = WSocketErrorFromErrno(errno);
      if (code == WSAEWOULDBLOCK) {
        if (!paused_) writeNotifier_->setEnabled(true);
        return;
      }
      lastError_ = code;
      if (code == WSAEINVAL || code == WSAENOTSOCK || code == WSAECONNRESET || code == WSAENOTCONN)
        Close();
      else
        SocketError("TryToSend failed", code);
      return;
    }
    sendQueue_.front().Remove(sent);
    if (sent < len) {
      if (!paused_) writeNotifier_->setEnabled(true);
      return;
    }
  }
}

int TWSocket::RawSend(const char* data, int len, int flags) {
  if (!tls_) return int(::send(fd_, data, size_t(len), flags));
  int sent = 0;
  switch (tlsStep_ != TlsStep::None ? TTlsSession::WantRead : tls_->Write(data, len, sent)) {
    case TTlsSession::Done:
      return sent;
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      errno = EAGAIN;
      return -1;
    default:
      sslError_ = tls_->ErrorText();
      errno = tls_->SystemError() ? tls_->SystemError() : ECONNRESET;
      return -1;
  }
}

void TWSocket::PostWriteEvent() { QCoreApplication::postEvent(this, new TWriteEvent(serial_)); }

void TWSocket::PostReadEvent() { QCoreApplication::postEvent(this, new TWriteEvent(serial_, kReadEvent)); }

// Raw bytes waiting in the system plus, over TLS, plain text already decrypted.
int TWSocket::PendingBytes() {
  int n = 0;
  if (fd_ < 0 || ::ioctl(fd_, FIONREAD, &n) != 0) {
    lastError_ = fd_ < 0 ? WSAENOTSOCK : WSocketErrorFromErrno(errno);
    return -1;
  }
  if (tls_ && tlsStep_ == TlsStep::None) n += tls_->Pending();
  return n;
}

int TWSocket::RcvdCount() {
  if (LineMode) return int(lineBuffer_.size());
  int n = PendingBytes();
  if (n < 0) SocketError("ioctlSocket", lastError_);
  return n;
}

int TWSocket::Receive(void* buffer, int size) {
  receiveCalled_ = true;
  if (LineMode) {
    int end = int(lineBuffer_.indexOf(LineEnd));
    int available = end < 0 ? int(lineBuffer_.size()) : end + int(LineEnd.size());
    int n = std::min(std::max(size, 0), available);
    std::copy_n(lineBuffer_.constData(), n, static_cast<char*>(buffer));
    lineBuffer_.remove(0, n);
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
  fromAddr = DottedText(sa.sin_addr.s_addr);
  fromPort = ntohs(sa.sin_port);
  readCount_ += r;
  return int(r);
}

int TWSocket::TlsReceive(void* buffer, int size) {
  int n = 0;
  TTlsSession::Result r = tlsStep_ != TlsStep::None ? TTlsSession::WantRead : tls_->Read(buffer, size, n);
  if (!paused_ && state_ == wsConnected) readNotifier_->setEnabled(true);
  switch (r) {
    case TTlsSession::Done:
      readCount_ += n;
      return n;
    case TTlsSession::Closed:
      return 0;
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      lastError_ = WSAEWOULDBLOCK;
      return -1;
    default:
      // A broken record cannot be read past: the connection ends at the next event.
      sslError_ = tls_->ErrorText();
      lastError_ = tls_->SystemError() ? WSocketErrorFromErrno(tls_->SystemError()) : WSAECONNRESET;
      if (!tlsBroken_) PostReadEvent();
      tlsBroken_ = true;
      return -1;
  }
}

void TWSocket::CloseHandleQuietly() {
  if (fd_ < 0) return;
  StopNotifiers();
  tls_.reset();
  tlsStep_ = TlsStep::None;
  tlsBroken_ = false;
  handshakeTimer_->stop();
  ::close(fd_);
  fd_ = -1;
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
  if (graceful && tls_ && tlsStep_ == TlsStep::None && !tlsBroken_) tls_->Shutdown();
  if (graceful && !datagram_) ::shutdown(fd_, SHUT_RDWR);
  CloseHandleQuietly();
  SetState(wsClosed);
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
  writeNotifier_->setEnabled(state_ == wsConnecting || !allSent_);
}

void TWSocket::Dispatch(const std::function<void()>& step) {
  // Events come from the event loop: a failure has no caller to go to.
  try {
    step();
  } catch (const std::exception& e) {
    qWarning("TWSocket: unhandled error in an event: %s", e.what());
  } catch (...) {
    qWarning("TWSocket: unhandled error in an event");
  }
}

void TWSocket::OnReadReady() {
  if (fd_ < 0 || paused_) return;
  if (tlsStep_ != TlsStep::None) return Dispatch([this] { ContinueHandshake(); });
  Dispatch([this] {
    if (state_ == wsListening && !datagram_) {
      // Like the accept notification, the next one waits for Accept().
      readNotifier_->setEnabled(false);
      if (OnSessionAvailable) OnSessionAvailable(this, 0);
      return;
    }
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
    if (e->serial == serial_ && fd_ >= 0 && state_ == wsConnected && !paused_)
      Dispatch([this] { HandleWrite(); });
  } else if (event->type() == kReadEvent) {
    auto* e = static_cast<TWriteEvent*>(event);
    if (e->serial != serial_ || fd_ < 0 || state_ != wsConnected || paused_) return;
    if (tlsBroken_)
      Dispatch([this] { HandleClose(lastError_ ? lastError_ : WSAECONNRESET); });
    else
      Dispatch([this] { HandleRead(); });
  } else if (event->type() == kDnsDoneEvent) {
    auto* e = static_cast<TDnsDoneEvent*>(event);
    if (e->job != dnsJob_) return;
    dnsJob_.reset();
    if (e->error == 0) {
      dnsResultList_ = e->addresses;
      dnsResult_ = dnsResultList_.first();
    }
    int error = e->error;
    Dispatch([this, error] {
      if (OnDnsLookupDone) OnDnsLookupDone(this, error);
    });
  }
}

void TWSocket::HandleConnectDone() {
  int err = 0;
  socklen_t len = sizeof err;
  if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
  int code = err ? WSocketErrorFromErrno(err) : 0;
  if (code == 0 && SslEnable) return BeginTls(false);
  SetState(wsConnected);
  if (code == 0 && !paused_) readNotifier_->setEnabled(true);
  if (OnSessionConnected) OnSessionConnected(this, code);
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
    if (!OfferData()) return;
  } while (++rounds < kReadRounds && lastError_ == 0 && tlsStep_ == TlsStep::None && PendingBytes() > 0);
  // Text TLS has already decrypted raises no readiness of the handle.
  if (tls_ && !tlsBroken_ && tlsStep_ == TlsStep::None && tls_->Pending() > 0) PostReadEvent();
}

bool TWSocket::OfferData() {
  receiveCalled_ = false;
  if (OnDataAvailable) OnDataAvailable(this, 0);
  if (fd_ < 0) return false;
  // Nobody read: like the read notification, the next one waits for Receive().
  if (!receiveCalled_) readNotifier_->setEnabled(false);
  return receiveCalled_;
}

bool TWSocket::FillLineBuffer() {
  char chunk[4096];
  while (lineBuffer_.size() <= LineLimit) {
    ssize_t r = ::recv(fd_, chunk, sizeof chunk, 0);
    if (r > 0) {
      readCount_ += r;
      lineBuffer_.append(chunk, r);
      DropOverlongLine();
      if (fd_ < 0) return false;
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      HandleClose(0);
      return false;
    }
    return true;
  }
  return true;
}

void TWSocket::DropOverlongLine() {
  for (;;) {
    qsizetype end = lineBuffer_.indexOf(LineEnd);
    if (discardingLine_) {
      if (end < 0) return lineBuffer_.clear();
      lineBuffer_.remove(0, end + LineEnd.size());
      discardingLine_ = false;
      continue;
    }
    if ((end < 0 ? lineBuffer_.size() : end) <= LineLimit) return;
    discardingLine_ = true;
    if (OnLineTooLong) OnLineTooLong(this);
  }
}

void TWSocket::DeliverLines() {
  for (DropOverlongLine(); lineBuffer_.contains(LineEnd); DropOverlongLine())
    if (!OfferData()) return;
}

void TWSocket::HandleClose(int error) {
  if (state_ == wsConnecting) return;
  if (LineMode) {
    DeliverLines();
    if (!lineBuffer_.isEmpty() && OnDataAvailable) OnDataAvailable(this, 0);
  } else if (OnDataAvailable && !tlsBroken_ && PendingBytes() > 0) {
    HandleRead();
  }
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
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
  return AddressText(reinterpret_cast<sockaddr*>(&sa));
}

int TWSocket::GetPeerPort() {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getpeername(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return -1;
  return AddressPort(sa);
}

int TWSocket::GetXPort() {
  sockaddr_storage sa{};
  socklen_t len = sizeof sa;
  if (fd_ < 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    int code = fd_ < 0 ? WSAENOTSOCK : WSocketErrorFromErrno(errno);
    ReportText(QStringLiteral("winsock.getsockname failed, error #%1").arg(code), code);
    return -1;
  }
  return AddressPort(sa);
}

QString TWSocket::LocalHostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0)
    throw ESocketException(QStringLiteral("Winsock.GetHostName failed"), 0);
  return QString::fromLocal8Bit(name);
}

void TWSocket::StartSsl() {
  if (state_ != wsConnected || tls_ || datagram_) return SocketError("StartSsl", WSAEINVAL);
  BeginTls(true);
}

void TWSocket::BeginTls(bool upgrade) {
  sslError_.clear();
  sslTimedOut_ = false;
  sslPeer_ = {};
  tls_ = std::make_unique<TTlsSession>(fd_, SslServerName, SslPins, SslVerify);
  tlsStep_ = upgrade ? TlsStep::Upgrading : TlsStep::Connecting;
  if (SslHandshakeTimeout > 0) handshakeTimer_->start(SslHandshakeTimeout);
  ContinueHandshake();
}

void TWSocket::ContinueHandshake() {
  TTlsSession::Result r = tls_->Handshake();
  sslPeer_ = tls_->Peer();
  switch (r) {
    case TTlsSession::Done:
      return EndHandshake(0);
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      if (paused_) return;
      readNotifier_->setEnabled(r == TTlsSession::WantRead);
      writeNotifier_->setEnabled(r == TTlsSession::WantWrite);
      return;
    default:
      sslError_ = tls_->ErrorText();
      lastError_ = WSATLSFAILED;
      tls_.reset();
      return EndHandshake(WSATLSFAILED);
  }
}

void TWSocket::HandshakeTimedOut() {
  if (fd_ < 0 || tlsStep_ == TlsStep::None) return;
  sslError_ = QStringLiteral("TLS handshake not done within %1 s").arg(SslHandshakeTimeout / 1000.0);
  sslTimedOut_ = true;
  lastError_ = WSATLSFAILED;
  tls_.reset();
  EndHandshake(WSATLSFAILED);
}

void TWSocket::EndHandshake(int code) {
  handshakeTimer_->stop();
  const bool upgrade = tlsStep_ == TlsStep::Upgrading;
  tlsStep_ = TlsStep::None;
  if (!upgrade) SetState(wsConnected);
  if (code == 0 && !paused_) {
    readNotifier_->setEnabled(true);
    if (!allSent_) TryToSend();
  }
  const TSessionEvent event = upgrade ? OnSslHandshakeDone : OnSessionConnected;
  if (event) event(this, code);
  if (code != 0 && state_ != wsClosed) Close();
}
