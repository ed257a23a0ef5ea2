// The server side of the HTTP fuzz targets: a loopback listener in the
// fuzzing process that plays the server while the client's events run.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string_view>
#include <sys/socket.h>
#include <unistd.h>

#include "net/httpcli.h"

namespace fuzzserver {

inline int g_listener = -1;
inline int g_port = 0;

inline void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

inline void StartListener() {
  g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(g_listener, 16) != 0) abort();
  getsockname(g_listener, reinterpret_cast<sockaddr*>(&sa), &len);
  g_port = ntohs(sa.sin_port);
}

// Connections of an earlier input that were never served.
inline void DropStaleConnections() {
  for (int stale; (stale = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(stale);
}

// Takes the client's next connection and reads its request, while the
// client's events run.
inline int AcceptConnection(const THttpCli& http, const bool& done) {
  QDeadlineTimer deadline(5000);
  int c = -1;
  while (c < 0 && !done && !deadline.hasExpired()) {
    Pump();
    c = ::accept4(g_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  }
  if (c < 0) return -1;
  int on = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  char buf[4096];
  while (http.State() != httpReady && !deadline.hasExpired()) {
    Pump();
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n == 0 || (n > 0 && std::string_view(buf, size_t(n)).ends_with("\r\n\r\n"))) break;
  }
  return c;
}

inline void SendAll(int c, const uint8_t* data, size_t size) {
  QDeadlineTimer deadline(5000);
  while (size > 0 && !deadline.hasExpired()) {
    ssize_t n = ::send(c, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= size_t(n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      return;  // the client closed, as it does after an error status
    }
    Pump();
  }
}

// Sends the data in pieces whose sizes follow the seed, so that every line
// and part is split at every possible point.
inline void SendInPieces(int c, const uint8_t* data, size_t size, unsigned seed,
                         const std::function<void()>& afterPiece = {}) {
  for (size_t at = 0; at < size;) {
    seed = seed * 1103515245u + 12345u;
    size_t piece = std::min<size_t>(size - at, 1 + (seed >> 16) % 300);
    SendAll(c, data + at, piece);
    at += piece;
    Pump();
    if (afterPiece) afterPiece();
  }
}

}  // namespace fuzzserver
