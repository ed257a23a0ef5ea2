// Cameras that offer only a stream of pictures: the first whole part of a
// multipart/x-mixed-replace response is the document.
#include <gtest/gtest.h>

#include "net/httpcli.h"
#include "net/httpmultipart.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

// Holds a line that is nearly a delimiter.
const std::string kPart1 = "\xff\xd8 first picture \r\n--fram\r\n--frameX\r\n" + std::string(30000, 'a');
// The second part must never reach the body, since only the first whole part is the document.
const std::string kPart2 = "\xff\xd8 second picture";

// The response head that declares the multipart type and its boundary.
std::string Head(const std::string& boundary) {
  return "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=" + boundary + "\r\n\r\n";
}

// Builds a part from a delimiter line, the part's header, an optional Content-Length, a blank
// line, the data and a CRLF. In multipart framing the CRLF before the next delimiter belongs to
// that delimiter, so the document is exactly the data.
std::string Part(const std::string& delimiter, const std::string& data, bool withLength) {
  return delimiter + "\r\nContent-Type: image/jpeg\r\n" +
         (withLength ? "Content-Length: " + std::to_string(data.size()) + "\r\n" : "") + "\r\n" + data + "\r\n";
}

struct Outcome {
  QByteArray body;
  QStringList headerData;
  int docBegins = 0, done = 0;
};

// The callbacks hold o by reference, so o must outlive every callback of http.
void Record(THttpCli& http, Outcome& o) {
  http.OnHeaderData = [&o](THttpCli* h) { o.headerData << h->LastResponse(); };
  http.OnDocBegin = [&o](THttpCli*) { ++o.docBegins; };
  http.OnDocData = [&o](THttpCli*, const char* data, int len) { o.body.append(data, len); };
  http.OnRequestDone = [&o](THttpCli*, THttpRequest, int) { ++o.done; };
}

// The expected Content-Length is the part's own when it has one, otherwise 0. A preamble before
// the first delimiter is skipped. Sleep(100) makes the first part end only when the next delimiter
// arrives later. A quoted boundary written with its leading dashes matches the delimiter
// "--frame".
TEST(Mjpeg, TheFirstWholePartIsTheDocument) {
  struct Row {
    const char* name;
    Script script;
    int contentLength;
  } rows[] = {
      {"parts with lengths",
       {Send(Head("frame") + "preamble\r\n" + Part("--frame", kPart1, true) + Part("--frame", kPart2, true)), Hang()},
       int(kPart1.size())},
      {"parts ended by the next boundary",
       {Send(Head("frame") + Part("--frame", kPart1, false)), Sleep(100), Send(Part("--frame", kPart2, false)),
        Hang()},
       0},
      {"a quoted boundary written with its dashes",
       {Send(Head("\"--frame\"") + Part("--frame", kPart1, false) + Part("--frame", kPart2, false)), Hang()}, 0},
      {"one byte at a time", {SendBytewise(Head("b") + Part("--b", kPart1.substr(0, 300), true)), Hang()}, 300},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    ScriptServer server(row.script);
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/video.mjpg"));
    http.Get();
    ASSERT_TRUE(PumpUntil([&] { return o.done > 0; }, 30000));
    // Only the byte-by-byte row uses 300 bytes, which is a shortened first part.
    const std::string expected = row.contentLength == 300 ? kPart1.substr(0, 300) : kPart1;
    EXPECT_TRUE(o.body.toStdString() == expected) << o.body.size() << " bytes";
    EXPECT_EQ(o.docBegins, 1);
    EXPECT_EQ(http.StatusCode(), 200);
    EXPECT_EQ(http.ContentType(), "image/jpeg");
    EXPECT_EQ(http.ContentLength(), row.contentLength);
    // The part's own header comes last, so that a reader of the header lines takes its type.
    EXPECT_EQ(o.headerData.filter("Content-Type").last(), "Content-Type: image/jpeg");
    // Once the first part is complete, the client must close the stream rather than keep reading
    // it.
    EXPECT_TRUE(PumpUntil([&] { return server.clientClosed(); }));
  }
}

TEST(Mjpeg, AStreamWithoutAWholePartDeliversNothing) {
  // Stalls in the middle of a part: only an abort (the collector's time-out) ends it.
  {
    ScriptServer server(Script{Send(Head("frame") + "--frame\r\nContent-Length: 5000\r\n\r\nabc"), Hang()});
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/video"));
    http.Get();
    // A stalled part does not end the request by itself within 300 ms.
    PumpFor(300);
    EXPECT_EQ(o.done, 0);
    http.Abort();
    ASSERT_TRUE(PumpUntil([&] { return o.done > 0; }));
    EXPECT_EQ(o.docBegins, 0);
    EXPECT_EQ(http.ReasonPhrase(), "Connection aborted on request");
  }
  // Closes in the middle of a part.
  {
    ScriptServer server(Script{Send(Head("frame") + "--frame\r\nContent-Type: image/jpeg\r\n\r\nabc")});
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/video"));
    http.Get();
    ASSERT_TRUE(PumpUntil([&] { return o.done > 0; }));
    EXPECT_EQ(o.docBegins, 0);
    EXPECT_TRUE(o.body.isEmpty());
  }
  // A part that never ends is held only up to the document cap.
  {
    // Sixty-five chunks of 1 MiB, 65 MiB in all, with no delimiter. The test expects this to
    // exceed the document cap and end with "Document too large".
    std::string chunk(1 << 20, 'x');
    Script script{Send(Head("frame") + "--frame\r\n\r\n")};
    for (int i = 0; i < 65; ++i) script.push_back(Send(chunk));
    script.push_back(Hang());
    ScriptServer server(script);
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/video"));
    http.Get();
    ASSERT_TRUE(PumpUntil([&] { return o.done > 0; }, 60000));
    EXPECT_EQ(http.ReasonPhrase(), "Document too large");
    EXPECT_EQ(o.docBegins, 0);
  }
}

}  // namespace

// Expected results: the parameter name matches without regard to case, quotes are removed, spaces
// around an unquoted value are trimmed, and later parameters are ignored. Both a missing and an
// empty boundary give an empty result.
TEST(Mjpeg, BoundaryParameter) {
  const std::pair<QString, QByteArray> rows[] = {
      {"multipart/x-mixed-replace; boundary=frame", "frame"},
      {"multipart/x-mixed-replace;BOUNDARY=\"--my frame\"; charset=x", "--my frame"},
      {"multipart/x-mixed-replace; boundary= frame ;x=1", "frame"},
      {"multipart/x-mixed-replace; boundary=\"\"", ""},
      {"multipart/x-mixed-replace", ""},
  };
  for (auto& [type, boundary] : rows) EXPECT_EQ(MultipartBoundary(type), boundary) << type.toStdString();
}
