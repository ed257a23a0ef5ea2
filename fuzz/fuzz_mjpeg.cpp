// libFuzzer target: arbitrary bytes as the body of a camera's motion-JPEG
// stream (multipart/x-mixed-replace), so that every input explores the
// preamble, the parts' headers and their ends rather than the response line.
// The request must end, whatever arrives, with at most one document no
// larger than what was sent.
//
// Input: byte 0 = seed for the piece sizes, byte 1 bit 0 = a boundary quoted
// with its dashes; the rest follows the response header.
#include "loopserver.h"

using namespace fuzzserver;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  StartListener();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const unsigned seed = data[0];
  const bool quoted = data[1] & 1;
  std::string answer = std::string("HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=") +
                       (quoted ? "\"--cam\"" : "cam") + "\r\n\r\n";
  answer.append(reinterpret_cast<const char*>(data + 2), size - 2);
  DropStaleConnections();

  THttpCli http;
  bool done = false;
  int docBegins = 0;
  qint64 received = 0;
  http.URL = QStringLiteral("http://127.0.0.1:%1/video.mjpg").arg(g_port);
  http.OnHeaderData = [](THttpCli* h) { (void)h->LastResponse().size(); };
  http.OnDocBegin = [&](THttpCli*) { ++docBegins; };
  http.OnDocData = [&](THttpCli*, const char*, int len) { received += len; };
  http.OnRequestDone = [&](THttpCli*, THttpRequest, int) { done = true; };
  http.Get();

  int c = AcceptConnection(http, done);
  if (c >= 0) {
    SendInPieces(c, reinterpret_cast<const uint8_t*>(answer.data()), answer.size(), seed);
    ::close(c);
  }
  QDeadlineTimer deadline(5000);
  while (!done && !deadline.hasExpired()) Pump();
  if (!done || http.State() != httpReady) abort();  // a request that never ends
  if (received != http.RcvdCount() || qsizetype(received) > qsizetype(size) || docBegins > 1) abort();
  return 0;
}
