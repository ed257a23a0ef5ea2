// libFuzzer target: arbitrary bytes as a server's answer to the HTTP client.
// A loopback listener in this process plays the server and hands the bytes
// over in pieces whose sizes come from the input's first bytes, so status
// line, header and body are split at every possible point.  The client must
// end every request, whatever arrives, with bounded memory.
//
// Input: byte 0 = seed for the piece sizes, byte 1 bit 0 = abort after the
// first piece; the rest is the response.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/httpcli.h"

namespace {

int g_listener = -1;
int g_port = 0;

void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void StartListener() {
  g_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (::bind(g_listener, reinterpret_cast<sockaddr*>(&sa), len) != 0 || ::listen(g_listener, 16) != 0) abort();
  getsockname(g_listener, reinterpret_cast<sockaddr*>(&sa), &len);
  g_port = ntohs(sa.sin_port);
}

// Takes the client's next connection and reads its request, while the
// client's events run.
int AcceptConnection(const THttpCli& http, const bool& done) {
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

void SendAll(int c, const uint8_t* data, size_t size) {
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  StartListener();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  unsigned seed = data[0];
  const bool abortEarly = data[1] & 1;
  data += 2;
  size -= 2;

  // Connections of an earlier input that were never served.
  for (int stale; (stale = ::accept4(g_listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(stale);

  THttpCli http;
  bool done = false;
  qint64 received = 0;
  http.URL = QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(g_port);
  // With a user, a 401's challenges are read and a Digest one answered.
  http.Username = QStringLiteral("cam");
  http.Password = QStringLiteral("secret");
  http.OnHeaderData = [](THttpCli* h) { (void)h->LastResponse().size(); };
  http.OnDocData = [&](THttpCli*, const char*, int len) { received += len; };
  // Only redirections back to this server are followed: a fuzzed address
  // must never send traffic anywhere else.
  http.OnLocationChange = [](THttpCli* h) {
    if (h->Hostname() != "127.0.0.1" || h->Port() != QString::number(g_port)) h->Abort();
  };
  http.OnRequestDone = [&](THttpCli*, THttpRequest, int) { done = true; };
  http.Get();

  bool first = true;
  for (int c; !done && (c = AcceptConnection(http, done)) >= 0; first = false) {
    // Later connections (redirections) get an empty answer.
    for (size_t at = 0; first && at < size;) {
      seed = seed * 1103515245u + 12345u;
      size_t piece = std::min<size_t>(size - at, 1 + (seed >> 16) % 300);
      SendAll(c, data + at, piece);
      at += piece;
      Pump();
      if (abortEarly) http.Abort();
    }
    ::close(c);
  }
  QDeadlineTimer deadline(5000);
  while (!done && !deadline.hasExpired()) Pump();
  if (!done || http.State() != httpReady) abort();  // a request that never ends
  if (received != http.RcvdCount() || received > THttpCli::kMaxDocumentSize) abort();
  return 0;
}
