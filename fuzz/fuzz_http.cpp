// libFuzzer target: arbitrary bytes as a server's answer to the HTTP client.
// A loopback listener in this process plays the server and hands the bytes
// over in pieces whose sizes come from the input's first bytes, so status
// line, header and body are split at every possible point.  The client must
// end every request, whatever arrives, with bounded memory.
//
// Input: byte 0 = seed for the piece sizes, byte 1 bit 0 = abort after the
// first piece; the rest is the response.
#include "loopserver.h"

using namespace fuzzserver;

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

  DropStaleConnections();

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
    if (first) SendInPieces(c, data, size, seed, [&] { if (abortEarly) http.Abort(); });
    ::close(c);
  }
  QDeadlineTimer deadline(5000);
  while (!done && !deadline.hasExpired()) Pump();
  if (!done || http.State() != httpReady) abort();  // a request that never ends
  if (received != http.RcvdCount() || received > THttpCli::kMaxDocumentSize) abort();
  return 0;
}
