// The demo camera server, run as a program and asked over plain blocking
// sockets, so nothing of the program's own HTTP code takes part.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMap>
#include <QProcess>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/testutil.h"

namespace {

// Reset records that the connection ended in a reset rather than a close; the other fields are
// empty then.
struct TResponse {
  QByteArray StatusLine;
  QMap<QByteArray, QByteArray> Headers;  // names in lower case
  QByteArray Body;
  bool Reset = false;
  // Gives the header's numeric value, or nullopt when the header is absent, so tests can tell "no
  // Content-Length" apart from a length of 0.
  std::optional<qint64> Header(const char* name) const {
    if (!Headers.contains(name)) return std::nullopt;
    return Headers[name].toLongLong();
  }
};

// The head ends at the first blank line and the body is everything after it. Lines are split on
// '\n' and trimmed, which strips the '\r' of CRLF and also accepts bare LF.
TResponse ParseResponse(const QByteArray& raw) {
  TResponse response;
  const qsizetype end = raw.indexOf("\r\n\r\n");
  const QList<QByteArray> lines = raw.left(end).split('\n');
  response.StatusLine = lines.first().trimmed();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Names are lower-cased and split at the first colon only. A value such as "Mon, 01 Jan 2024
    // 12:00:00 GMT" keeps its own colons whole.
    response.Headers[lines[i].left(colon).toLower()] = lines[i].mid(colon + 1).trimmed();
  }
  response.Body = end < 0 ? QByteArray() : raw.mid(end + 4);
  return response;
}

// One blocking connection; every read gives up after ten seconds.
class TClient {
 public:
  // The 10 s receive timeout makes recv fail with EAGAIN instead of blocking forever. A failed
  // connect leaves connected_ false, so every Send then reports failure.
  explicit TClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval timeout{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~TClient() { ::close(fd_); }
  bool Send(const QByteArray& data) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. The
    // call counts as a success only when the whole buffer goes out in one send.
    return connected_ && ::send(fd_, data.constData(), size_t(data.size()), MSG_NOSIGNAL) == data.size();
  }
  bool Get(const QByteArray& target, const QByteArray& headers = {}) {
    // Each extra header must end in CRLF of its own; the final CRLF closes the header block.
    return Send("GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
  }
  // Everything up to the server's close.
  TResponse Receive() {
    QByteArray raw;
    char buffer[16384];
    ssize_t got;
    while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) raw.append(buffer, got);
    TResponse response = ParseResponse(raw);
    // errno is consulted only when the last recv failed. An immediate reset leaves raw empty, so
    // StatusLine is empty too.
    response.Reset = got < 0 && errno == ECONNRESET;
    EXPECT_FALSE(got < 0 && errno == EAGAIN) << "no answer within ten seconds";
    return response;
  }
  // True while the server has neither answered nor closed.
  bool Silent() {
    // A zero poll timeout checks without waiting. A close would make the socket readable, so 0
    // means no data and no close yet.
    pollfd p{fd_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 0;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
};

// The C locale gives English day and month names, whatever the environment; the time is converted
// to UTC and labelled GMT.
QByteArray HttpDate(const QDateTime& time) {
  return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1();
}

// chopped(4) drops " GMT" and the remainder is read as UTC. Text that does not fit the format
// gives an invalid time.
QDateTime ParseHttpDate(const QByteArray& text) {
  QDateTime time = QLocale::c().toDateTime(QString::fromLatin1(text).chopped(4),
                                           QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
  time.setTimeSpec(Qt::UTC);
  return time;
}

// The credentials are "user:password", base64-encoded, with the header line's CRLF included for
// Get.
QByteArray BasicAuthorization(const QByteArray& credentials) {
  return "Authorization: Basic " + credentials.toBase64() + "\r\n";
}

class DemoCamTest : public testing::Test {
 protected:
  // Every server must end cleanly on SIGTERM, with no sanitizer report.
  void TearDown() override {
    // EachFormatDecodesToTheGivenSize also calls TearDown itself between servers. The early return
    // keeps the framework's final call harmless.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    ASSERT_TRUE(process_.waitForFinished(10000));
    EXPECT_EQ(process_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process_.exitCode(), 0);
    const QByteArray errors = process_.readAllStandardError();
    for (const char* report : {"Sanitizer", "runtime error:"})
      EXPECT_FALSE(errors.contains(report)) << errors.toStdString();
  }

  static QString Program() { return QString::fromStdString(rvtest::BinDir()) + "/reruvudod-democam"; }

  // Starts the server and returns its port from the first line it prints.
  int Start(QStringList args) {
    args << "--quiet";
    // The server receives SIGKILL if the test process dies, so none outlives a crashed test.
    process_.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process_.start(Program(), args);
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    const QByteArray line = process_.readLine().trimmed();
    EXPECT_TRUE(line.startsWith("listening on 127.0.0.1:")) << line.toStdString();
    return line.mid(line.lastIndexOf(':') + 1).toInt();
  }

  // A new connection for each request, because the server closes after every answer.
  TResponse Fetch(const QByteArray& target, const QByteArray& headers = {}) {
    TClient client(port_);
    EXPECT_TRUE(client.Get(target, headers));
    return client.Receive();
  }

  QProcess process_;
  int port_ = 0;
};

TEST_F(DemoCamTest, EachFormatDecodesToTheGivenSize) {
  const struct {
    const char* format;
    const char* extension;
    const char* type;
    bool lossless;
  } formats[] = {
      {"jpeg", "jpg", "image/jpeg", false},
      {"gif", "gif", "image/gif", true},
      {"png", "png", "image/png", true},
      {"bmp", "bmp", "image/bmp", true},
  };
  rvtest::TempDir dir;
  for (const auto& f : formats) {
    SCOPED_TRACE(f.format);
    // Each format gets a server of its own; TearDown at the end of the loop stops it, so process_
    // can be started again.
    port_ = Start({"--format", f.format, "--size", "123x45", "--cameras", "2"});
    const TResponse r = Fetch(QByteArray("/cam2.") + f.extension);
    EXPECT_EQ(r.StatusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.Headers["content-type"], f.type);
    EXPECT_EQ(r.Header("content-length"), r.Body.size());
    EXPECT_TRUE(ParseHttpDate(r.Headers["date"]).isValid());
    // Last-Modified is the frame's time, so it cannot be later than the answer's Date.
    EXPECT_LE(ParseHttpDate(r.Headers["last-modified"]), ParseHttpDate(r.Headers["date"]));

    TPixelGraphic picture;
    // QBuffer wants a non-const pointer; it is opened read-only, so the body is not changed.
    QBuffer buffer(const_cast<QByteArray*>(&r.Body));
    buffer.open(QIODevice::ReadOnly);
    ASSERT_NO_THROW(picture.LoadFromStream(buffer, f.extension));
    EXPECT_EQ(picture.Width(), 123);
    EXPECT_EQ(picture.Height(), 45);
    // Lossless formats are also compared with ImageMagick's decoding when convert is installed.
    // JPEG is skipped, since lossy decoders may differ in detail.
    if (f.lossless && rvtest::Have("convert")) {
      const std::string file = dir.file(std::string("cam.") + f.extension);
      rvtest::WriteFile(file, r.Body);
      EXPECT_EQ(rvtest::DescribeDifference(rvtest::OracleDecode(file), rvtest::PictureRGB(picture)), "");
    }
    TearDown();
  }
}

// Polls every 100 ms for up to 3 s until Last-Modified changes. HTTP dates have one-second
// resolution, so with --every 1 a change should show within about a second.
TEST_F(DemoCamTest, PictureAndLastModifiedMoveWithEachFrame) {
  port_ = Start({"--every", "1"});
  const TResponse first = Fetch("/cam1.jpg");
  TResponse next;
  QElapsedTimer waited;
  waited.start();
  do {
    usleep(100000);
    next = Fetch("/cam1.jpg");
  } while (next.Headers["last-modified"] == first.Headers["last-modified"] && waited.elapsed() < 3000);
  EXPECT_GT(ParseHttpDate(next.Headers["last-modified"]), ParseHttpDate(first.Headers["last-modified"]));
  EXPECT_NE(next.Body, first.Body);
}

// A frame every 86400 s keeps the same frame for the whole test. The exact time and one second
// later give 304. So does a date with a nonsense weekday, showing that the weekday name is not
// checked. One second earlier or an unreadable date gives the full picture.
TEST_F(DemoCamTest, IfModifiedSinceTheFrameGivesNotModified) {
  port_ = Start({"--every", "86400"});
  const TResponse picture = Fetch("/cam1.jpg");
  const QByteArray lastModified = picture.Headers["last-modified"];
  const QDateTime frameTime = ParseHttpDate(lastModified);
  ASSERT_TRUE(frameTime.isValid());
  const QByteArray wrongWeekday = "Xyz" + lastModified.mid(3);
  const struct {
    QByteArray since;
    bool fresh;
  } cases[] = {
      {lastModified, false},
      {HttpDate(frameTime.addSecs(1)), false},
      {wrongWeekday, false},
      {HttpDate(frameTime.addSecs(-1)), true},
      {"yesterday", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since.toStdString());
    const TResponse r = Fetch("/cam1.jpg", "If-Modified-Since: " + c.since + "\r\n");
    if (c.fresh) {
      EXPECT_EQ(r.StatusLine, "HTTP/1.0 200 OK");
      EXPECT_EQ(r.Body, picture.Body);  // the frame is encoded once
    } else {
      EXPECT_EQ(r.StatusLine, "HTTP/1.0 304 Not Modified");
      EXPECT_EQ(r.Headers["last-modified"], lastModified);
      // A 304 carries no Content-Length and no body, but repeats Last-Modified.
      EXPECT_FALSE(r.Headers.contains("content-length"));
      EXPECT_EQ(r.Body, "");
    }
  }
}

TEST_F(DemoCamTest, BasicAuthorisationGuardsTheCameras) {
  // The password itself contains a colon, so only the first colon separates user from password.
  // "demo:s3cr:et" is accepted; "demo:s3cr", "demo" and no header at all all get 401.
  port_ = Start({"--user", "demo", "--password", "s3cr:et"});
  for (const QByteArray& wrong : {QByteArray(), BasicAuthorization("demo:s3cr"), BasicAuthorization("demo")}) {
    const TResponse r = Fetch("/cam1.jpg", wrong);
    EXPECT_EQ(r.StatusLine, "HTTP/1.0 401 Unauthorized") << wrong.toStdString();
    EXPECT_EQ(r.Headers["www-authenticate"], "Basic realm=\"democam\"");
  }
  EXPECT_EQ(Fetch("/cam1.jpg", BasicAuthorization("demo:s3cr:et")).StatusLine, "HTTP/1.0 200 OK");
}

TEST_F(DemoCamTest, MisbehaviourSwitchesPerRequest) {
  port_ = Start({"--size", "64x48", "--every", "86400"});
  const qint64 picture = Fetch("/cam1.jpg").Body.size();
  // The plain picture must be over 700 bytes, so that truncate=700 really cuts it short.
  ASSERT_GT(picture, 700);
  // kPicture and kText are sentinels resolved by expected(). kPicture means the plain picture's
  // size. kText means the size of the body actually received, so error texts are checked only for
  // consistency. Example: truncate=100 declares the full picture size but sends 100 bytes.
  constexpr qint64 kPicture = -1;
  constexpr qint64 kText = -2;  // a short text whose length is declared
  const struct {
    const char* target;
    const char* statusLine;
    const char* type;
    std::optional<qint64> declared;  // Content-Length, kPicture for the picture's size
    qint64 received;
    bool lastModified = true;
  } cases[] = {
      {"/cam1.jpg", "200 OK", "image/jpeg", kPicture, kPicture},
      {"/cam1.jpg?truncate=100", "200 OK", "image/jpeg", kPicture, 100},
      {"/cam1.jpg?empty=1", "200 OK", "image/jpeg", 0, 0},
      {"/cam1.jpg?type=text/html", "200 OK", "text/html", kPicture, kPicture},
      {"/cam1.jpg?type=image/jpeg;+charset=x", "200 OK", "image/jpeg; charset=x", kPicture, kPicture},
      {"/cam1.jpg?nolength=1", "200 OK", "image/jpeg", std::nullopt, kPicture},
      {"/cam1.jpg?nolm=1", "200 OK", "image/jpeg", kPicture, kPicture, false},
      {"/cam1.jpg?slow=5", "200 OK", "image/jpeg", kPicture, kPicture},
      {"/cam1.jpg?slow=5&truncate=700&nolength=1", "200 OK", "image/jpeg", std::nullopt, 700},
      {"/cam1.jpg?status=500", "500 Internal Server Error", "text/plain", kText, kText, false},
      {"/cam1.jpg?status=503&type=text/html", "503 Service Unavailable", "text/html", kText, kText, false},
      {"/cam2.jpg", "404 Not Found", "text/plain", kText, kText, false},
      {"/cam1.png", "404 Not Found", "text/plain", kText, kText, false},
      {"/cam01.jpg", "404 Not Found", "text/plain", kText, kText, false},
      {"/cam1.jpg?hang=yes", "400 Bad Request", "text/plain", kText, kText, false},
      {"/cam1.jpg?rest=1", "400 Bad Request", "text/plain", kText, kText, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const TResponse r = Fetch(c.target);
    EXPECT_EQ(r.StatusLine, QByteArray("HTTP/1.0 ") + c.statusLine);
    EXPECT_EQ(r.Headers["content-type"], c.type);
    const auto expected = [&](qint64 size) { return size == kPicture ? picture : size == kText ? r.Body.size() : size; };
    // A declared value of nullopt means the answer must carry no Content-Length at all.
    EXPECT_EQ(r.Header("content-length"), c.declared ? std::optional(expected(*c.declared)) : std::nullopt);
    EXPECT_EQ(r.Body.size(), expected(c.received));
    if (c.received == kText) {
      EXPECT_FALSE(r.Body.isEmpty());
    }
    EXPECT_EQ(r.Headers.contains("last-modified"), c.lastModified);
  }
}

// An over-long header (17000 bytes) and a request line without a version get 400, and POST gets
// 501. An absolute URI with bare LF line endings is still served.
TEST_F(DemoCamTest, BadRequestsAreRefused) {
  port_ = Start({});
  const struct {
    QByteArray request;
    const char* statusLine;
  } cases[] = {
      {"GET /cam1.jpg HTTP/1.0\r\nX-Long: " + QByteArray(17000, 'a') + "\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"GET /cam1.jpg\r\n\r\n", "HTTP/1.0 400 Bad Request"},
      {"POST /cam1.jpg HTTP/1.0\r\n\r\n", "HTTP/1.0 501 Not Implemented"},
      {"GET http://127.0.0.1/cam1.jpg HTTP/1.0\n\n", "HTTP/1.0 200 OK"},
  };
  for (const auto& c : cases) {
    TClient client(port_);
    EXPECT_TRUE(client.Send(c.request));
    EXPECT_EQ(client.Receive().StatusLine, c.statusLine) << c.request.left(40).toStdString();
  }
}

// A hanging client, a reset and a crowd of slow clients at once: the server
// serves them side by side from its event loop.
TEST_F(DemoCamTest, SlowAndHangingClientsDoNotHoldUpOthers) {
  port_ = Start({"--size", "64x48"});
  TClient hanging(port_);
  ASSERT_TRUE(hanging.Get("/cam1.jpg?hang=1"));
  // The reset answer arrives while the hanging client is still connected, which shows one stalled
  // request does not block the next.
  const TResponse reset = Fetch("/cam1.jpg?reset=1");
  EXPECT_TRUE(reset.Reset);
  EXPECT_EQ(reset.StatusLine, "");

  // Each slow answer takes at least 0.4 s; one after the other they would take a minute.
  constexpr int kClients = 150;
  QElapsedTimer elapsed;
  elapsed.start();
  std::vector<std::unique_ptr<TClient>> crowd;
  for (int i = 0; i < kClients; ++i) {
    crowd.push_back(std::make_unique<TClient>(port_));
    ASSERT_TRUE(crowd.back()->Get("/cam1.jpg?slow=200")) << i;
  }
  for (auto& client : crowd) {
    const TResponse r = client->Receive();
    EXPECT_EQ(r.StatusLine, "HTTP/1.0 200 OK");
    EXPECT_EQ(r.Header("content-length"), r.Body.size());
  }
  // 150 answers of at least 0.4 s each would take a minute in turn. Finishing within 15 s shows
  // they were served side by side.
  EXPECT_LT(elapsed.elapsed(), 15000);
  // The hanging client is still unanswered and still open at the end.
  EXPECT_TRUE(hanging.Silent());
}

TEST_F(DemoCamTest, CommandLine) {
  rvtest::TempDir dir;
  const QString portFile = QString::fromStdString(dir.file("port"));
  // --port-file writes the port followed by a newline. SIGINT ends the server with status 0, just
  // as SIGTERM does, and TearDown then returns early.
  port_ = Start({"--port-file", portFile});
  EXPECT_EQ(rvtest::ReadFile(portFile.toStdString()), QByteArray::number(port_) + "\n");
  ::kill(pid_t(process_.processId()), SIGINT);
  ASSERT_TRUE(process_.waitForFinished(10000));
  EXPECT_EQ(process_.exitCode(), 0);

  const struct {
    QStringList args;
    int rc;
    const char* message;
  } cases[] = {
      {{"--help"}, 0, "--port-file FILE"},
      {{"--size", "0x10"}, 2, "--size: bad value \"0x10\""},
      {{"--format", "tiff"}, 2, "--format: bad value"},
      {{"--cameras", "101"}, 2, "--cameras: bad value"},
      {{"--user", "u"}, 2, "--user and --password go together"},
      {{"--every"}, 2, "--every needs a value"},
      {{"--verbose"}, 2, "unknown option --verbose"},
      {{"--port-file", "/nonexistent/dir/port"}, 1, "cannot write /nonexistent/dir/port"},
  };
  for (const auto& c : cases) {
    QProcess run;
    run.start(Program(), c.args);
    ASSERT_TRUE(run.waitForFinished(10000));
    // Standard output and error are checked together, so a message counts wherever it is printed.
    // Usage errors exit with 2; an unwritable port file exits with 1.
    const QByteArray output = run.readAllStandardOutput() + run.readAllStandardError();
    EXPECT_EQ(run.exitCode(), c.rc) << output.toStdString();
    EXPECT_TRUE(output.contains(c.message)) << output.toStdString();
  }
}

}  // namespace
