/*
 * Converts between text and socket addresses with inet_pton and inet_ntop, reads and sets ports in
 * sockaddr_storage, and resolves host names with getaddrinfo into address texts. The family is
 * chosen by ss_family or sa_family: AF_INET6 is treated as IPv6 and every other value as IPv4.
 * Parsing fills a zeroed local sockaddr_storage and copies it to the caller only after one family
 * accepts the text.
 */
#include "net/netaddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include "net/wsocketerrors.h"

namespace {

// An IPv6 address may come in URL form, within brackets.
QByteArray Unbracketed(const QString& text) {
  QString t = text;
  // Brackets are stripped only as a pair, so "[::1" is passed on as it is and fails to parse.
  if (t.startsWith('[') && t.endsWith(']')) t = t.mid(1, t.size() - 2);
  return t.toLatin1();
}

// Names under ".invalid" never resolve (RFC 6761); answering them here keeps
// such look-ups off the network.
bool IsReservedInvalid(const QString& host) {
  // The bare name, any name below it, and the trailing-dot absolute form all count.
  return host.compare("invalid", Qt::CaseInsensitive) == 0 ||
         host.endsWith(".invalid", Qt::CaseInsensitive) ||
         host.endsWith(".invalid.", Qt::CaseInsensitive);
}

}  // namespace

bool ParseSockAddress(const QString& text, sockaddr_storage& out) {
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

QString SockAddressText(const sockaddr* sa) {
  // The buffer fits the longest IPv6 text and starts zeroed, so a failed conversion returns an
  // empty string.
  char text[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, text, sizeof text);
  else
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, text, sizeof text);
  return QString::fromLatin1(text);
}

int SockAddressPort(const sockaddr_storage& ss) {
  return ss.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6*>(&ss)->sin6_port)
                                  : ntohs(reinterpret_cast<const sockaddr_in*>(&ss)->sin_port);
}

socklen_t SetSockAddressPort(sockaddr_storage& ss, quint16 port) {
  if (ss.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port = htons(port);
    return sizeof(sockaddr_in6);
  }
  // Any family other than IPv6 is forced to AF_INET, so a zeroed storage becomes an IPv4 address.
  ss.ss_family = AF_INET;
  reinterpret_cast<sockaddr_in*>(&ss)->sin_port = htons(port);
  return sizeof(sockaddr_in);
}

bool ParseDottedAddress(const QString& text, quint32& addr) {
  in_addr a{};
  if (inet_pton(AF_INET, text.toLatin1().constData(), &a) != 1) return false;
  // s_addr is stored as inet_pton left it, in network byte order.
  addr = a.s_addr;
  return true;
}

QString DottedAddressText(quint32 addr) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = addr;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return QString::fromLatin1(text);
}

int ResolveHostAddresses(const QString& host, QStringList& addresses, bool allFamilies) {
  if (IsReservedInvalid(host)) return WSAHOST_NOT_FOUND;
  addrinfo hints{};
  hints.ai_family = allFamilies ? AF_UNSPEC : AF_INET;
  // Asking for a single socket type avoids getting the same address once per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &list);
  if (rc != 0) return WSocketErrorFromGai(rc);
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    QString text = SockAddressText(ai->ai_addr);
    // The linear check keeps the resolver's order, and also skips addresses the caller already had
    // in the list.
    if (!addresses.contains(text)) addresses << text;
  }
  // The resolver's list is freed before returning on every path past a successful call.
  freeaddrinfo(list);
  // WSANO_DATA is returned only when the list is still empty, counting entries the caller put in
  // before.
  return addresses.isEmpty() ? WSANO_DATA : 0;
}

bool ParseBoundedNumber(const QString& text, int max, int& value) {
  bool ok = false;
  uint v = text.trimmed().toUInt(&ok);
  // With max 65535, "65536" or "abc" returns false and leaves value untouched.
  if (!ok || v > uint(max)) return false;
  value = int(v);
  return true;
}

sockaddr_in MakeIPv4SockAddr(quint32 addr, quint16 port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}
