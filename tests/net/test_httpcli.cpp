// The HTTP client against the scriptable server: exact request bytes, every
// response shape a camera server may send, failures, aborts and many clients.
#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <gtest/gtest.h>

#include "net/httpcli.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

// Converts a date and time to a day count: whole days since 30 December 1899 plus the time as a
// fraction of a day. For example, 31 December 1899 at 12:00:00 gives 1 + 43200/86400 = 1.5.
// ModifiedSince takes a value in this form.
double DayCount(int y, int mo, int d, int h, int mi, int s) {
  return double(QDate(1899, 12, 30).daysTo(QDate(y, mo, d))) + (h * 3600 + mi * 60 + s) / 86400.0;
}

// Everything one request reported, in order.
struct Outcome {
  // Names of the callbacks in the order they fired; a state change appears as "state" followed by
  // the numeric state.
  QStringList events;
  // Each line handed to OnCommand, without its line ending.
  QStringList commands;
  // LastResponse at each OnHeaderData call, that is, only the response lines the client chose to
  // report.
  QStringList headerData;
  QByteArray body;
  // The data of the call that first made the body non-empty; ShapesOfResponses compares it to see
  // how the first packet was split.
  QByteArray firstChunk;
  int docBegins = 0;
  int done = 0;
  // Stays -1 until OnRequestDone reports, so a missing completion is told apart from success (0).
  int doneError = -1;
  // Starts at a state other than httpReady, so a check against httpReady fails if the completion
  // never ran.
  THttpState stateAtDone = httpAborting;
  bool finished() const { return done > 0; }
};

// Hooks every callback of http to append to o. The lambdas hold o by reference, so o has to
// outlive every event http can still raise.
void Record(THttpCli& http, Outcome& o) {
  http.OnStateChange = [&o](THttpCli* h) { o.events << QStringLiteral("state%1").arg(h->State()); };
  http.OnHeaderBegin = [&o](THttpCli*) { o.events << "headerBegin"; };
  http.OnHeaderEnd = [&o](THttpCli*) { o.events << "headerEnd"; };
  http.OnHeaderData = [&o](THttpCli* h) {
    o.events << "headerData";
    o.headerData << h->LastResponse();
  };
  http.OnCommand = [&o](THttpCli*, const QString& line) {
    o.events << "command";
    o.commands << line;
  };
  http.OnDocBegin = [&o](THttpCli*) {
    o.events << "docBegin";
    ++o.docBegins;
  };
  http.OnDocData = [&o](THttpCli*, const char* data, int len) {
    o.events << "docData";
    // Only a call that finds the body empty sets firstChunk; a zero-length call leaves the body
    // empty, so the next call overwrites it.
    if (o.body.isEmpty()) o.firstChunk = QByteArray(data, len);
    o.body.append(data, len);
  };
  http.OnDocEnd = [&o](THttpCli*) { o.events << "docEnd"; };
  http.OnLocationChange = [&o](THttpCli*) { o.events << "location"; };
  // Records the error code and the state seen from inside the completion; Fetch expects that state
  // to be httpReady already.
  http.OnRequestDone = [&o](THttpCli* h, THttpRequest, int error) {
    o.events << "done";
    ++o.done;
    o.doneError = error;
    o.stateAtDone = h->State();
  };
}

// Starts a GET for url and runs the event loop until OnRequestDone fires or timeoutMs passes. It
// then checks that the request completed exactly once and left the client ready. Failures are
// tagged with the URL, but the Outcome is returned either way.
Outcome Fetch(THttpCli& http, const std::string& url, int timeoutMs = 15000) {
  Outcome o;
  Record(http, o);
  http.URL = QString::fromStdString(url);
  http.Get();
  EXPECT_TRUE(PumpUntil([&] { return o.finished(); }, timeoutMs)) << url;
  PumpFor(20);  // a second completion would show now
  EXPECT_EQ(o.done, 1);
  EXPECT_EQ(o.stateAtDone, httpReady);
  return o;
}

// The request the client sends when no optional property is set: the request line, a Host line and
// the blank line. Through a proxy, path is the absolute URL.
std::string Request(const std::string& path, const std::string& host) {
  return "GET " + path + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n";
}

}  // namespace

TEST(HttpRequest, HeaderLinesInOrder) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\n\r\n")});
  THttpCli http;
  http.Sender = "me@example.com";
  http.Reference = "http://ref.example/";
  http.Agent = "Cam/1.0";
  http.NoCache = true;
  // This is the same moment as the GMT date expected below, so the conversion to text keeps the
  // seconds exact.
  http.ModifiedSince = DayCount(1994, 11, 6, 8, 49, 37);
  http.Username = "user";
  http.Password = "pass";
  http.Cookie = "a=b";
  Outcome o = Fetch(http, server.url("/pic.jpg"));
  const std::string expected =
      "GET /pic.jpg HTTP/1.0\r\nFrom: me@example.com\r\nReferer: http://ref.example/\r\n"
      "User-Agent: Cam/1.0\r\nHost: " + server.authority() + "\r\nPragma: no-cache\r\n"
      "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\nAuthorization: Basic dXNlcjpwYXNz\r\n"
      "Cookie: a=b\r\n\r\n";
  EXPECT_EQ(server.lastRequest(), expected);
  // Joining the commands with CRLF and adding one more CRLF rebuilds the bytes only if every line,
  // including the final empty one, went through OnCommand.
  EXPECT_EQ((o.commands.join("\r\n") + "\r\n").toStdString(), expected)
      << "OnCommand sees each line written, the empty one last";

  // User and password written into the URL replace the properties.
  THttpCli second;
  // second has no Username or Password set, so the only source of its Authorization line is the
  // user information in the URL; the target sent is the path alone.
  Fetch(second, "http://bob:pw@127.0.0.1:" + std::to_string(server.port()) + "/");
  EXPECT_EQ(server.lastRequest(),
            "GET / HTTP/1.0\r\nHost: " + server.authority() + "\r\nAuthorization: Basic Ym9iOnB3\r\n\r\n");
}

// The request header sits between the first headerBegin and headerEnd, with the request line and
// Host inside and the blank line written after headerEnd. The response header opens a second
// headerBegin and reports its two lines. The body events follow its headerEnd, and the last state
// change comes before done.
TEST(HttpRequest, EventOrderOfASuccessfulGet) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nabc")});
  THttpCli http;
  Outcome o = Fetch(http, server.url("/"));
  EXPECT_EQ(o.events.join(' '),
            "state1 state2 state1 state3 headerBegin command command headerEnd command "
            "headerBegin headerData headerData state4 headerEnd docBegin docData docEnd state0 done");
  EXPECT_EQ(o.body, "abc");
  // RcvdHeader keeps the status line and each header line without line endings, but not the blank
  // line.
  EXPECT_EQ(http.RcvdHeader(), QStringList({"HTTP/1.0 200 OK", "Content-Type: image/jpeg"}));
}

// Through a proxy, the connection goes to the proxy, the request target is the full absolute URL
// and the Host line names the camera.
TEST(HttpRequest, ThroughAProxyTheTargetIsAbsolute) {
  ScriptServer proxy(Script{Send("HTTP/1.0 200 OK\r\n\r\nvia proxy")});
  const std::string port = std::to_string(proxy.port());
  // The Proxy and ProxyPort given to the client, the URL fetched, and the target and Host the
  // proxy must receive.
  struct Row {
    QString proxy, proxyPort, url;
    std::string target, host;
  } rows[] = {
      {"127.0.0.1", QString::fromStdString(port), "http://cam.example:8080/pic.jpg?x=1",
       "http://cam.example:8080/pic.jpg?x=1", "cam.example:8080"},
      {QString::fromStdString("127.0.0.1:" + port), "80", "cam.example/a.jpg",
       "http://cam.example/a.jpg", "cam.example"},
      {"127.0.0.1", QString::fromStdString(port), "http://cam.example", "http://cam.example/",
       "cam.example"},
      {"127.0.0.1", QString::fromStdString(port), "http://[fe80::1]:8081/a.jpg", "http://[fe80::1]:8081/a.jpg",
       "[fe80::1]:8081"},
      {"127.0.0.1", QString::fromStdString(port), "http://Cam.Example:80/a.jpg", "http://Cam.Example:80/a.jpg",
       "Cam.Example"},
  };
  for (const Row& r : rows) {
    THttpCli http;
    http.Proxy = r.proxy;
    http.ProxyPort = r.proxyPort;
    Outcome o = Fetch(http, r.url.toStdString());
    EXPECT_EQ(proxy.lastRequest(), Request(r.target, r.host)) << r.url.toStdString();
    EXPECT_EQ(o.body, "via proxy");
  }
}

// A POST body comes from SendStream; Content-Length gives its full size, and the bytes follow the
// header unchanged.
TEST(HttpRequest, PostSendsTheStreamInPieces) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\n\r\n")});
  QByteArray data(20000, 'p');
  QBuffer stream(&data);
  stream.open(QIODevice::ReadOnly);
  THttpCli http;
  http.SendStream = &stream;
  Outcome o;
  Record(http, o);
  int pieces = 0, ends = 0;
  // Counts only the OnSendData calls that carried bytes, so an empty call is not a piece; the
  // 20000 bytes arrive in three.
  http.OnSendData = [&](THttpCli*, const char*, int len) { pieces += len > 0; };
  http.OnSendEnd = [&](THttpCli*) { ++ends; };
  http.URL = QString::fromStdString(server.url("/form"));
  http.Post();
  ASSERT_TRUE(PumpUntil([&] { return o.finished(); }));
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(ends, 1);
  // SentCount counts the body bytes only, not the header.
  EXPECT_EQ(http.SentCount(), 20000);
  EXPECT_EQ(server.lastRequest(),
            "POST /form HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\nHost: " + server.authority() + "\r\n"
            "Content-Length: 20000\r\n\r\n" + data.toStdString());

  // Post with no SendStream throws instead of starting a request; the busy case in
  // BusyWhileRunning uses ErrorCode 1 instead of 2.
  THttpCli empty;
  try {
    empty.Post();
    // Reached only if Post returned without throwing.
    ADD_FAILURE();
  } catch (const EHttpException& e) {
    EXPECT_EQ(std::string(e.what()), "HTTP component has nothing to post");
    EXPECT_EQ(e.ErrorCode, 2);
  }
}

// One response scenario and what the client must report after it.
struct ResponseCase {
  const char* name;
  Script script;
  int status;
  QString reason;
  int error;
  // The body size expected both from RcvdCount and in the bytes given to OnDocData.
  qint64 bytes;
  QString contentType;
  int contentLength;
  QByteArray firstChunk;  // checked when not empty
};

// Each case runs on a fresh server and client. An HTTP/1.2 status line leaves the status at 0, but
// the rest is still delivered as a body. A non-numeric status or length reads as 0, while the
// reason text stays. An error status drops its body. An over-long header line ends in 404 with
// httperrOverflow. A reset after the status keeps what arrived, with error 0, while a reset before
// it gives 404 with the socket error as the reason. Bare LF endings parse like CRLF.
TEST(HttpResponse, ShapesOfResponses) {
  const std::string full =
      "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 10\r\n\r\nabcdefghij";
  // The bytewise case checks no first chunk, since the split then depends on the network; full is
  // its byte source.
  const ResponseCase cases[] = {
      {"header and body start in one packet",
       {Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 10\r\n\r\nabcde"), Sleep(50),
        Send("fghij")},
       200, "OK", 0, 10, "image/jpeg", 10, "abcde"},
      {"one byte at a time", {SendBytewise(full)}, 200, "OK", 0, 10, "image/jpeg", 10, ""},
      {"close without any status line", {}, 0, "", 0, 0, "", 0, ""},
      {"HTTP/1.2 is no status line", {Send("HTTP/1.2 200 OK\r\nContent-Type: image/gif\r\n\r\nGIF")},
       0, "", 0, 3, "image/gif", 0, ""},
      {"no blank after the colon", {Send("HTTP/1.0 200 OK\r\nContent-Type:image/jpeg\r\n\r\nx")},
       200, "OK", 0, 1, "mage/jpeg", 0, ""},
      {"not modified", {Send("HTTP/1.1 304 Not Modified\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n")},
       304, "Not Modified", 0, 0, "", 0, ""},
      {"an error status ends after its line",
       {Send("HTTP/1.0 404 Not Found\r\nContent-Type: text/html\r\n\r\n<html></html>")},
       404, "Not Found", 0, 0, "", 0, ""},
      {"numbers that are none", {Send("HTTP/1.0 2x0 Odd\r\nContent-Length: 12x\r\n\r\nbody")},
       0, "Odd", 0, 4, "", 0, ""},
      {"over-long header line",
       {Send("HTTP/1.0 200 OK\r\nX-Long: " + std::string(9000, 'a') + "\r\n\r\nbody")},
       404, "Header line too long", httperrOverflow, 0, "", 0, ""},
      {"reset in the middle of the body",
       {Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(30000, 'b')), Sleep(200),
        Reset()},
       200, "OK", 0, 30000, "", 100000, ""},
      {"reset before any status line", {Sleep(50), Reset()}, 404, "Connection reset by peer (Error #10054)", 0,
       0, "", 0, ""},
      {"bare line feeds", {Send("HTTP/1.0 200 OK\nContent-Type: image/png\n\n\x89PNG")},
       200, "OK", 0, 4, "image/png", 0, ""},
  };
  for (const ResponseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptServer server(c.script);
    THttpCli http;
    Outcome o = Fetch(http, server.url("/cam.jpg"));
    EXPECT_EQ(http.StatusCode(), c.status);
    EXPECT_EQ(http.ReasonPhrase(), c.reason);
    EXPECT_EQ(o.doneError, c.error);
    EXPECT_EQ(http.RcvdCount(), c.bytes);
    EXPECT_EQ(o.body.size(), c.bytes);
    // OnDocBegin fires exactly once when at least one body byte arrived, and never otherwise.
    EXPECT_EQ(o.docBegins, c.bytes > 0 ? 1 : 0);
    EXPECT_EQ(http.ContentType(), c.contentType);
    EXPECT_EQ(http.ContentLength(), c.contentLength);
    // An empty firstChunk means the split of the first packet is not checked.
    if (!c.firstChunk.isEmpty()) {
      EXPECT_EQ(o.firstChunk, c.firstChunk);
    }
  }
}

// For an error status the client passes only the status line to OnHeaderData and raises no
// document events, so the WWW-Authenticate line never shows up there.
TEST(HttpResponse, ErrorStatusReportsOnlyItsStatusLine) {
  ScriptServer server(Script{Send("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n")});
  THttpCli http;
  Outcome o = Fetch(http, server.url("/"));
  EXPECT_EQ(o.headerData, QStringList({"HTTP/1.0 401 Unauthorized"}));
  EXPECT_FALSE(o.events.contains("docBegin"));
  EXPECT_FALSE(o.events.contains("docEnd"));
}

// With ReadErrorBody, the body of an error response is delivered like a document, with error 0 and
// both response lines reported.
TEST(HttpResponse, AnErrorBodyIsReadWhenAsked) {
  const std::string fault = "<Fault>Sender not Authorized</Fault>";
  ScriptServer server(Script{Send("HTTP/1.0 400 Bad Request\r\nContent-Type: application/soap+xml\r\n\r\n" + fault)});
  THttpCli http;
  http.ReadErrorBody = true;
  Outcome o = Fetch(http, server.url("/"));
  EXPECT_EQ(http.StatusCode(), 400);
  EXPECT_EQ(o.doneError, 0);
  EXPECT_EQ(o.body.toStdString(), fault);
  // The status line plus Content-Type.
  EXPECT_EQ(o.headerData.size(), 2);
}

// Header names match without regard to case, and each WWW-Authenticate value is kept in arrival
// order.
TEST(HttpResponse, AuthenticateValuesAreCollected) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\nWWW-Authenticate: Basic realm=\"cam\"\r\n"
                                  "www-authenticate: Digest x\r\n\r\n")});
  THttpCli http;
  Fetch(http, server.url("/"));
  EXPECT_EQ(http.AuthenticateList(), QStringList({"Basic realm=\"cam\"", "Digest x"}));
}

// Both rows end in 404 with httperrOverflow and a reason naming the limit, and RcvdCount never
// passes kMaxDocumentSize.
TEST(HttpResponse, MemoryStaysBounded) {
  struct Row {
    const char* name;
    std::function<Script()> script;
    QString reason;
  } rows[] = {
      {"a document beyond 64 MiB",
       [] {
         // 65 sends of 1 MiB (1 << 20 bytes) make 65 MiB, one more than the 64 MiB the row name
         // gives.
         std::string chunk(1 << 20, 'd');
         Script s{Send("HTTP/1.0 200 OK\r\n\r\n")};
         for (int i = 0; i < 65; ++i) s.push_back(Send(chunk));
         return s;
       },
       "Document too large"},
      {"endless header lines",
       [] {
         std::string lines;
         // Each filler line is 10 + 40 + 2 = 52 bytes, so 25000 of them send 1,300,000 header
         // bytes. Every line is short, so the whole-header limit trips rather than the single-line
         // one.
         for (int i = 0; i < 25000; ++i) lines += "X-Filler: " + std::string(40, 'f') + "\r\n";
         return Script{Send("HTTP/1.0 200 OK\r\n" + lines + "\r\nbody")};
       },
       "Header too large"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScriptServer server(r.script());
    THttpCli http;
    // Sixty seconds, since up to 65 MiB passes through the event loop.
    Outcome o = Fetch(http, server.url("/"), 60000);
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(http.ReasonPhrase(), r.reason);
    EXPECT_EQ(o.doneError, httperrOverflow);
    EXPECT_LE(http.RcvdCount(), THttpCli::kMaxDocumentSize);
  }
}

// Failures before any response all give status 404 and a reason text; only the non-numeric port
// passes an error code to OnRequestDone, and the others report 0.
TEST(HttpFailure, NetworkFailuresEndTheRequest) {
  struct Row {
    std::string url;
    QString reason;
    int error;
  } rows[] = {
      {"http://127.0.0.1:" + std::to_string(FreePort()) + "/", "Connection refused (Error #10061)", 0},
      {"http://camera.invalid/pic.jpg", "can't resolve hostname to IP address", 0},
      {"http:///pic.jpg", "can't resolve hostname to IP address", 0},
      {"http://127.0.0.1:port/", "can't connect: Invalid argument (Error #10022)", 10022},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url);
    THttpCli http;
    Outcome o = Fetch(http, r.url);
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(http.ReasonPhrase(), r.reason);
    EXPECT_EQ(o.doneError, r.error);
  }
}

TEST(HttpAbort, InEveryState) {
  // During the name lookup: no connection is ever made.
  {
    THttpCli http;
    Outcome o;
    Record(http, o);
    // Port 1 is never contacted, since the abort comes during the lookup.
    http.URL = "http://localhost:1/";
    http.Get();
    // Get returns with the lookup still pending, so the Abort below runs before any socket exists.
    ASSERT_EQ(http.State(), httpDnsLookup);
    http.Abort();
    ASSERT_TRUE(PumpUntil([&] { return o.finished(); }));
    EXPECT_EQ(http.ReasonPhrase(), "Connection aborted on request");
    EXPECT_EQ(http.StatusCode(), 404);
    EXPECT_EQ(o.doneError, httperrAborted);
    // Waits on so that a late lookup result would show as a second completion.
    PumpFor(200);
    EXPECT_EQ(o.done, 1);
  }
  // A server that never closes: header, part of the body, then silence.
  {
    // Hang keeps the connection open after the first send, so the body never ends on its own.
    ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\n\r\npart"), Hang()});
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/"));
    http.Get();
    ASSERT_TRUE(PumpUntil([&] { return o.body == "part"; }));
    PumpFor(100);
    EXPECT_FALSE(o.finished()) << "the end of a body is only the connection's close";
    http.Abort();
    ASSERT_TRUE(PumpUntil([&] { return o.finished(); }));
    EXPECT_EQ(http.ReasonPhrase(), "Connection aborted on request");
    EXPECT_EQ(o.doneError, httperrAborted);
    // Abort ends the open document with one docEnd before the completion.
    EXPECT_EQ(o.events.filter("docEnd").size(), 1);
    // Abort closes the socket, and the server sees the close.
    EXPECT_TRUE(PumpUntil([&] { return server.clientClosed(); }));
  }
  // Ready: nothing to abort, nothing reported.
  {
    THttpCli http;
    Outcome o;
    Record(http, o);
    // Abort on a client with no request running raises no callbacks.
    http.Abort();
    PumpFor(50);
    EXPECT_TRUE(o.events.isEmpty());
  }
}

// Aborting while connecting or while waiting for the response header completes with
// httperrAborted, and the client is back in httpReady by the time OnRequestDone runs.
TEST(HttpAbort, WhileWaitingForTheConnectionAndTheHeader) {
  ScriptServer server(Script{Hang()});
  for (THttpState at : {httpNotConnected, httpWaitingHeader}) {
    THttpCli http;
    Outcome o;
    Record(http, o);
    http.URL = QString::fromStdString(server.url("/"));
    http.Get();
    // Hang never answers, so the loop can observe each state before the abort.
    ASSERT_TRUE(PumpUntil([&] { return http.State() == at; }));
    http.Abort();
    ASSERT_TRUE(PumpUntil([&] { return o.finished(); }));
    EXPECT_EQ(o.doneError, httperrAborted);
    EXPECT_EQ(o.stateAtDone, httpReady);
  }
}

// A second Get while a request runs throws with ErrorCode 1 and leaves the first request running.
// Abort then ends that request so the client is idle before it is destroyed.
TEST(HttpRequest, BusyWhileRunning) {
  ScriptServer server(Script{Hang()});
  THttpCli http;
  Outcome o;
  Record(http, o);
  http.URL = QString::fromStdString(server.url("/"));
  http.Get();
  try {
    http.Get();
    ADD_FAILURE();
  } catch (const EHttpException& e) {
    EXPECT_EQ(std::string(e.what()), "HTTP component is busy");
    EXPECT_EQ(e.ErrorCode, 1);
  }
  http.Abort();
  ASSERT_TRUE(PumpUntil([&] { return o.finished(); }));
}

// A Location path resolves against the current server, and a full URL moves the request to another
// server. ContentLength, the body and DocName all come from the final response only.
TEST(HttpRedirect, FollowsPathsAndFullUrls) {
  ScriptServer other(Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nfinal")});
  const std::string otherUrl = other.url("/elsewhere.jpg");
  // Picks its answer by the request line, so an unexpected request gets a 500 that fails the
  // status check.
  ScriptServer server([&](const std::string& request) {
    if (request.starts_with("GET /old.jpg "))
      return Script{Send("HTTP/1.0 301 Moved\r\nLocation: /new/cam.jpg\r\nContent-Length: 5\r\n\r\nmoved")};
    if (request.starts_with("GET /new/cam.jpg "))
      return Script{Send("HTTP/1.0 302 Found\r\nLocation: " + otherUrl + "\r\n\r\n")};
    return Script{Send("HTTP/1.0 500 Unexpected\r\n\r\n")};
  });
  THttpCli http;
  Outcome o = Fetch(http, server.url("/old.jpg"));
  EXPECT_EQ(http.StatusCode(), 200);
  EXPECT_EQ(o.body, "final");
  EXPECT_EQ(http.ContentLength(), 0) << "the length of the redirection itself is forgotten";
  // One OnLocationChange for each redirection followed.
  EXPECT_EQ(o.events.filter("location").size(), 2);
  EXPECT_EQ(o.events.filter("docBegin").size(), 1) << "a redirection's body is never reported";
  // DocName is the last segment of the final path.
  EXPECT_EQ(http.DocName(), "elsewhere.jpg");
  EXPECT_EQ(other.lastRequest(), Request("/elsewhere.jpg", other.authority()));
  // Only /old.jpg and /new/cam.jpg reach this server.
  EXPECT_EQ(server.requests().size(), 2u);
}

// Following stops after kMaxRedirects redirections; the last 302 is then delivered as the result,
// with its status and body.
TEST(HttpRedirect, EndlessRedirectionsStop) {
  ScriptServer server(Script{Send("HTTP/1.0 302 Found\r\nLocation: /again\r\n\r\nloop")});
  THttpCli http;
  Outcome o = Fetch(http, server.url("/"));
  EXPECT_EQ(http.StatusCode(), 302);
  EXPECT_EQ(o.body, "loop");
  // The first request plus kMaxRedirects followed ones.
  EXPECT_EQ(int(server.requests().size()), THttpCli::kMaxRedirects + 1);
}

TEST(HttpRequest, OneClientManyRequestsInARow) {
  // Answers each request with its own target: the text from offset 4, after "GET ", up to the next
  // space, so "GET /n3 HTTP/1.0" gives "/n3".
  ScriptServer server([](const std::string& request) {
    return Script{Send("HTTP/1.0 200 OK\r\n\r\n" + request.substr(4, request.find(' ', 4) - 4))};
  });
  THttpCli http;
  QStringList bodies;
  QByteArray body;
  http.OnDocData = [&](THttpCli*, const char* data, int len) { body.append(data, len); };
  // Runs once per request. The body is moved into bodies and cleared before the next Get, and
  // bodies.size() after the append is the index of the next path.
  http.OnRequestDone = [&](THttpCli* h, THttpRequest, int) {
    bodies << QString::fromLatin1(body);
    body.clear();
    // Starting the next request from the completion event is allowed.
    if (bodies.size() < 30) {
      h->URL = QString::fromStdString(server.url("/n" + std::to_string(bodies.size())));
      h->Get();
    }
  };
  http.URL = QString::fromStdString(server.url("/n0"));
  http.Get();
  ASSERT_TRUE(PumpUntil([&] { return bodies.size() == 30; }));
  for (int i = 0; i < 30; ++i) EXPECT_EQ(bodies[i], QStringLiteral("/n%1").arg(i));
}

// Eight clients run at once on one event loop against one server, and each must receive the whole
// 300000-byte body unmixed with the others'.
TEST(HttpRequest, EightClientsSideBySide) {
  std::string big(300000, '\0');
  // Each byte depends on its offset (i * 7 mod 251), so a lost, doubled or swapped piece changes
  // the body.
  for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 % 251);
  // The header and the body are sent separately.
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\nContent-Length: 300000\r\n\r\n"), Send(big)});
  std::vector<std::unique_ptr<THttpCli>> clients;
  std::vector<Outcome> outcomes(8);
  for (int i = 0; i < 8; ++i) {
    clients.push_back(std::make_unique<THttpCli>());
    Record(*clients.back(), outcomes[i]);
    clients.back()->URL = QString::fromStdString(server.url("/c" + std::to_string(i)));
    clients.back()->Get();
  }
  ASSERT_TRUE(PumpUntil([&] {
    return std::all_of(outcomes.begin(), outcomes.end(), [](const Outcome& o) { return o.finished(); });
  }));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(clients[i]->StatusCode(), 200);
    EXPECT_EQ(outcomes[i].body.toStdString(), big) << i;
  }
}

// Runs the fetch tool built next to the test binary. Its trace marks progress lines with "=", sent
// lines with "> " and received lines with "< ", and it ends with one summary line. The exit code
// is 0 on success and 1 on failure.
TEST(FetchTool, PrintsTheTraceAndTheOutcome) {
  ScriptServer server(Script{Send("HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\n\r\nJPEG!")});
  TempDir dir;
  const std::string tool = QCoreApplication::applicationDirPath().toStdString() + "/reruvudod-fetch";
  std::string out;
  // --user sets the credentials, which the trace shows only as "Basic (hidden)"; --out writes the
  // body to a file.
  ASSERT_EQ(rvtest::Run(tool + " " + server.url("/cam.jpg") + " --user cam:secret --out " + dir.file("body"), &out), 0);
  EXPECT_EQ(out,
            "=Contacted Server, Getting Header\n> GET /cam.jpg HTTP/1.0\n> Host: " + server.authority() + "\n"
            "> Pragma: no-cache\n> Authorization: Basic (hidden)\n> \n"
            "=Contacted Server, Getting Header\n< HTTP/1.0 200 OK\n< Content-Type: image/jpeg\n"
            "=Getting Body, size 0\n"
            "done status=200 error=0 type=image/jpeg length=0 bytes=5 reason=OK\n");
  EXPECT_EQ(ReadFile(dir.file("body")), "JPEG!");

  // A refused connection prints only the summary, with status 404 and exit code 1.
  ASSERT_EQ(rvtest::Run(tool + " http://127.0.0.1:" + std::to_string(FreePort()) + "/", &out), 1);
  EXPECT_EQ(out, "done status=404 error=0 type= length=0 bytes=0 reason=Connection refused (Error #10061)\n");

  ScriptServer hanging(Script{Hang()});
  // --abort-after 100 aborts the hanging request. The aborted error is printed as 3, and only the
  // summary line is searched for, since trace lines come before it.
  ASSERT_EQ(rvtest::Run(tool + " " + hanging.url("/") + " --abort-after 100", &out), 1);
  EXPECT_NE(out.find("done status=404 error=3 type= length=0 bytes=0 reason=Connection aborted on request\n"),
            std::string::npos);
}
