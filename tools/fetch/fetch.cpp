// reruvudod-fetch: one GET through the program's HTTP client, printed as the
// debug window would show it.  With --repeat it becomes a load driver:
// --parallel clients side by side share the requests, and only a summary is printed.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QBuffer>
#include <QThread>
#include <cstring>
#include <QTimer>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "camstream/ffmpeg/ffstream.h"
#include "camstream/streamworker.h"
#include "net/httpcli.h"
#include "net/httpurl.h"
#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"

namespace {

struct Options {
  QString url, proxy, user, password, out, pin;
  QStringList caFiles;
  bool showPin = false;
  bool askPassword = false;  // --user without ":PASSWORD"
  int timeoutSecs = -1;  // not given: 60 s for http, 20 s to a stream's key frame
  double modifiedSince = 0;
  int abortAfter = -1;
  int repeat = 1;
  int parallel = 1;
  int keepOpenVisits = 0;
};

const char kUsage[] =
    "usage: reruvudod-fetch URL [--proxy HOST[:PORT]] [--user NAME[:PASSWORD]]\n"
    "       [--if-modified-since \"Sun, 06 Nov 1994 08:49:37\"] [--out FILE] [--abort-after MS]\n"
    "       [--timeout SECONDS] [--repeat N [--parallel P]] [--ca-file FILE] [--pin sha256//BASE64]\n"
    "       reruvudod-fetch rtsp://HOST[:PORT]/PATH [--user NAME:PASSWORD] [--out FILE.jpg]\n"
    "       [--timeout SECONDS] [--abort-after MS] [--keep-open VISITS]\n"
    "       reruvudod-fetch --show-pin https://HOST[:PORT]/\n"
    "       reruvudod-fetch --help | --version\n"
    "--user NAME without :PASSWORD takes the password from RERUVUDOD_PASSWORD when set,\n"
    "otherwise asks for it on the terminal, so that it need not show in the process list.\n"
    "--timeout: the time one request may take (default 60; 0: up to 15 minutes).\n";

void Print(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
}

QString GroupDigits(qint64 value) {
  QString digits = QString::number(value < 0 ? -value : value);
  for (int i = int(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ',');
  return value < 0 ? "-" + digits : digits;
}

// "Sun, 06 Nov 1994 08:49:37" (a trailing " GMT" is allowed) as a day count.
bool ParseDate(QString text, double& result) {
  text = text.trimmed();
  if (text.endsWith(QLatin1String(" GMT"))) text.chop(4);
  QDateTime dt = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
  if (!dt.isValid()) return false;
  result = double(QDate(1899, 12, 30).daysTo(dt.date())) + dt.time().msecsSinceStartOfDay() / 86400000.0;
  return true;
}

// Returns what is wrong with the command line, empty when nothing is.
QString ParseArgs(const QStringList& args, Options& o) {
  // Index 0 is the program name. An option's value is consumed by advancing i, so args[i] in the
  // error text below is the value, not the option.
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    bool missing = false;
    // With no following argument it sets missing and returns false; missing is checked first so
    // the message says a value is needed.
    auto value = [&](QString& target) {
      if (i + 1 >= args.size()) return !(missing = true);
      target = args[++i];
      return true;
    };
    QString v;
    bool ok = true;
    if (a == "--proxy") {
      ok = value(o.proxy);
    } else if (a == "--user") {
      // Everything after the first colon is the password, so passwords may contain colons; "name:"
      // gives an empty password without asking, and an empty value or a leading colon is rejected.
      ok = value(v) && !v.isEmpty() && !v.startsWith(':');
      o.user = v.section(':', 0, 0);
      o.password = v.section(':', 1);
      o.askPassword = !v.contains(':');
    } else if (a == "--timeout") {
      ok = value(v);
      // toInt overwrites ok, then the range check allows 0 to 86,400 seconds.
      o.timeoutSecs = v.toInt(&ok);
      ok = ok && o.timeoutSecs >= 0 && o.timeoutSecs <= 24 * 3600;
    } else if (a == "--if-modified-since") {
      ok = value(v) && ParseDate(v, o.modifiedSince);
    } else if (a == "--ca-file") {
      ok = value(v);
      o.caFiles << v;
    } else if (a == "--pin") {
      ok = value(o.pin);
    } else if (a == "--show-pin") {
      o.showPin = true;
    } else if (a == "--out") {
      ok = value(o.out);
    } else if (a == "--abort-after") {
      ok = value(v);
      // Any integer is accepted; only values of 0 or more start the abort timer or cancel check.
      o.abortAfter = v.toInt(&ok);
    } else if (a == "--keep-open") {
      ok = value(v);
      o.keepOpenVisits = v.toInt(&ok);
      ok = ok && o.keepOpenVisits > 0;
    } else if (a == "--repeat") {
      ok = value(v);
      o.repeat = v.toInt(&ok);
      ok = ok && o.repeat > 0;
    } else if (a == "--parallel") {
      ok = value(v);
      o.parallel = v.toInt(&ok);
      ok = ok && o.parallel > 0 && o.parallel <= 64;
    } else if (!a.startsWith("--") && o.url.isEmpty()) {
      o.url = a;
    } else if (a.startsWith("-")) {
      return "unknown option " + a;
    } else {
      return "unexpected argument " + a;
    }
    if (missing) return a + " needs a value";
    if (!ok) return a + ": bad value \"" + args[i] + "\"";
  }
  return o.url.isEmpty() ? QStringLiteral("no URL given") : QString();
}

void Configure(THttpCli& http, const Options& o) {
  http.URL = o.url;
  http.Proxy = o.proxy;
  http.Username = o.user;
  http.Password = o.password;
  http.ModifiedSince = o.modifiedSince;
  http.NoCache = true;
  http.SslPin = o.pin;
  // Milliseconds, with 60 s when --timeout was not given.
  http.RequestTimeLimit = (o.timeoutSecs < 0 ? 60 : o.timeoutSecs) * 1000;
}

// Kept global so the signal handler can reach the terminal and its saved settings.
int gTty = -1;
termios gTtySaved{};

// Ctrl-C at the password prompt must not leave the terminal without echo.
void RestoreTtyAndDie(int sig) {
  // Restores echo, puts back the default action and raises the signal again, so the process still
  // ends with that signal's status.
  tcsetattr(gTty, TCSAFLUSH, &gTtySaved);
  signal(sig, SIG_DFL);
  raise(sig);
}

// The password from RERUVUDOD_PASSWORD, or read from the terminal without echo.
bool AskPassword(Options& o) {
  // The variable wins whenever it is set, even when it is empty.
  if (qEnvironmentVariableIsSet("RERUVUDOD_PASSWORD")) {
    o.password = qEnvironmentVariable("RERUVUDOD_PASSWORD");
    return true;
  }
  // /dev/tty is opened so the prompt works when stdin or stdout are redirected.
  gTty = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
  if (gTty < 0) {
    std::fputs("reruvudod-fetch: no terminal to ask the password on; set RERUVUDOD_PASSWORD\n", stderr);
    return false;
  }
  // Echo goes off before the prompt appears, and without flushing: whatever
  // is typed once the prompt shows must be neither echoed nor thrown away.
  const bool isTerminal = tcgetattr(gTty, &gTtySaved) == 0;
  // When tcgetattr fails there is no terminal mode to change, so the text is read as it is and no
  // handlers are installed.
  if (isTerminal) {
    signal(SIGINT, RestoreTtyAndDie);
    signal(SIGTERM, RestoreTtyAndDie);
    termios quiet = gTtySaved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    // ICANON keeps line-at-a-time input, so the read loop gets the line only after Enter.
    quiet.c_lflag |= ICANON;
    tcsetattr(gTty, TCSANOW, &quiet);
  }
  const QByteArray prompt = "Password for " + o.user.toUtf8() + ": ";
  (void)!::write(gTty, prompt.constData(), size_t(prompt.size()));
  QByteArray line;
  char c;
  bool ended = false;
  // Reads one byte at a time until newline, end of input or error, capped at 4096 bytes; an
  // interrupted read is retried.
  while (!ended && line.size() < 4096) {
    const ssize_t n = ::read(gTty, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n') ended = true;
    else line += c;
  }
  // Echo and the signal actions are restored before the newline is written, because the user's
  // Enter was not echoed.
  if (isTerminal) {
    tcsetattr(gTty, TCSANOW, &gTtySaved);
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
  }
  (void)!::write(gTty, "\n", 1);
  ::close(gTty);
  // Drops the carriage return some terminals send before the newline.
  if (line.endsWith('\r')) line.chop(1);
  o.password = QString::fromUtf8(line);
  return true;
}

// Connects without trusting or doubting the certificate and prints what a
// user needs to decide whether to pin it.
int ShowPin(const Options& o) {
  THttpUrlParts url = ParseURL(o.url);
  QString host = url.Host;
  // A bracketed IPv6 literal such as [::1] loses its brackets for lookup and server name.
  if (host.startsWith('[') && host.endsWith(']')) host = host.mid(1, host.size() - 2);
  TWSocket socket;
  socket.DnsAllFamilies = true;
  socket.SslEnable = true;
  socket.SslVerify = false;
  socket.SslServerName = host;
  int result = 1;
  QString failure;
  bool finished = false;
  // Sets finished as well as exiting, because exit does nothing when called before the event loop
  // runs, as happens when DnsLookup throws at once.
  auto finish = [&](const QString& why) {
    failure = why;
    finished = true;
    QCoreApplication::exit(0);
  };
  socket.OnDnsLookupDone = [&](TWSocket* s, int error) {
    if (error != 0) return finish(QStringLiteral("can't resolve hostname to IP address"));
    try {
      s->SetAddr(s->DnsResult());
      // Port 443 when the URL gives none.
      s->SetPort(url.Port.isEmpty() ? QStringLiteral("443") : url.Port);
      s->Connect();
    } catch (const std::exception& e) {
      finish(QString::fromUtf8(e.what()));
    }
  };
  socket.OnSessionConnected = [&](TWSocket* s, int error) {
    // A TLS failure reports the library's TLS text instead of the generic socket error.
    if (error == WSATLSFAILED) return finish(s->SslErrorText());
    if (error != 0) return finish(QStringLiteral("%1 (Error #%2)").arg(WSocketErrorDesc(error)).arg(error));
    const TTlsPeerInfo peer = s->SslPeer();
    Print("subject: " + peer.Subject);
    Print("issuer: " + peer.Issuer);
    Print("valid from: " + peer.NotBefore);
    Print("valid until: " + peer.NotAfter);
    Print("pin: " + peer.Pin);
    // Only a finished handshake makes the exit code 0; every other path leaves 1.
    result = 0;
    finish({});
  };
  try {
    socket.DnsLookup(host);
  } catch (const std::exception& e) {
    finish(QString::fromUtf8(e.what()));
  }
  // Runs the loop only if no callback has already finished.
  if (!finished) QCoreApplication::exec();
  if (!failure.isEmpty()) std::fprintf(stderr, "reruvudod-fetch: %s\n", qPrintable(failure));
  return result;
}

int FetchOnce(const Options& o) {
  THttpCli http;
  Configure(http, o);
  QFile out(o.out);
  // Exit code 2 when the output file can't be opened; with no --out, body data is just counted.
  if (!o.out.isEmpty() && !out.open(QIODevice::WriteOnly)) {
    std::fprintf(stderr, "reruvudod-fetch: cannot write %s\n", qPrintable(o.out));
    return 2;
  }
  bool statusSeen = false;
  // Request lines are printed through HideCredentials.
  http.OnCommand = [](THttpCli*, const QString& line) { Print("> " + HideCredentials(line)); };
  http.OnHeaderBegin = [](THttpCli*) { Print(QStringLiteral("=Contacted Server, Getting Header")); };
  http.OnHeaderData = [&](THttpCli* h) {
    QString line = h->LastResponse();
    // Only an HTTP/1.0 or 1.1 status line counts, which decides the exit code: 0 if one arrived, 1
    // otherwise.
    if (line.startsWith(QLatin1String("HTTP/1.0")) || line.startsWith(QLatin1String("HTTP/1.1")))
      statusSeen = true;
    Print("< " + line);
  };
  http.OnDocBegin = [](THttpCli* h) { Print("=Getting Body, size " + GroupDigits(h->ContentLength())); };
  http.OnDocData = [&](THttpCli*, const char* data, int len) {
    if (out.isOpen()) out.write(data, len);
  };
  http.OnRequestDone = [](THttpCli*, THttpRequest, int) { QCoreApplication::exit(0); };
  // The timer is tied to http, so Qt drops the callback if http is gone before it fires.
  if (o.abortAfter >= 0) QTimer::singleShot(o.abortAfter, &http, [&http] { http.Abort(); });
  http.Get();
  QCoreApplication::exec();
  out.close();
  // A redirect from https to http with a username is reported, since the password was withheld.
  if (http.HttpsDowngrade() && !http.Username.isEmpty())
    Print(QStringLiteral("=Redirected from https to http, password not sent"));
  Print(QStringLiteral("done status=%1 error=%2 type=%3 length=%4 bytes=%5 reason=%6")
            .arg(http.StatusCode())
            .arg(http.RequestDoneError())
            .arg(http.ContentType())
            .arg(http.ContentLength())
            .arg(http.RcvdCount())
            .arg(http.ReasonPhrase()));
  return statusSeen ? 0 : 1;
}

void FillPicture(const TStreamFrame& frame, TPixelGraphic& picture) {
  picture.SetSize(frame.Width, frame.Height, pf24Bit);
  // Copies row by row because the frame's BGR rows are packed at Width*3 bytes while the picture's
  // rows may not be; for width 640, row y starts at byte y*1920.
  for (int y = 0; y < frame.Height; ++y)
    std::memcpy(picture.ScanLine(y), frame.Bgr.constData() + qsizetype(y) * frame.Width * 3, size_t(frame.Width) * 3);
}

// Visits of a kept-open stream as the engine makes them, a little more than a
// key-frame interval apart: the kept frame taken and encoded as a JPEG.
int KeptStreamVisits(const Options& o, const TStreamOptions& options) {
  SetStreamBackend(&FfStreamBackend());
  TStreamKeeper keeper(options);
  TStreamResult first;
  // The first Take opens the stream and is not timed; its failure ends the run with exit code 1.
  if (!keeper.Take(first, {})) {
    Print(QStringLiteral("done status=0 error=%1 reason=%2").arg(int(first.Failure.Kind)).arg(first.Failure.Reason));
    return 1;
  }
  PGInitialize();
  PGSettings().JPEGQuality = 90;
  double totalMs = 0, longestMs = 0;
  for (int i = 0; i < o.keepOpenVisits; ++i) {
    // Sleeps 1100 ms before each visit; the timing that follows covers only the Take and the
    // in-memory JPEG encoding.
    QThread::msleep(1100);
    QElapsedTimer clock;
    clock.start();
    TStreamResult result;
    if (!keeper.Take(result, {})) {
      Print(QStringLiteral("done status=0 error=%1 reason=%2").arg(int(result.Failure.Kind)).arg(result.Failure.Reason));
      return 1;
    }
    QBuffer jpeg;
    jpeg.open(QIODevice::WriteOnly);
    TPixelGraphic picture;
    FillPicture(result.Frame, picture);
    picture.SaveToStream(jpeg, QStringLiteral("jpg"));
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    totalMs += ms;
    longestMs = std::max(longestMs, ms);
  }
  Print(QStringLiteral("done status=200 visits=%1 mean_ms=%2 longest_ms=%3 connections=%4")
            .arg(o.keepOpenVisits)
            .arg(totalMs / o.keepOpenVisits, 0, 'f', 2)
            .arg(longestMs, 0, 'f', 2)
            .arg(keeper.Connections()));
  return 0;
}

// One key frame of an RTSP stream, traced like an http fetch; --out writes it as a JPEG.
int FetchStream(const Options& o) {
  TStreamOptions options;
  options.Url = StreamUrlWithCredentials(o.url, o.user, o.password);
  // 0 or no --timeout gives 20 s, so here 0 does not mean a longer limit.
  options.TimeoutMs = (o.timeoutSecs <= 0 ? 20 : o.timeoutSecs) * 1000;
  options.Trace = [](const QString& line) { Print(line); };
  QElapsedTimer clock;
  clock.start();
  // The stream code is given a predicate that turns true once abortAfter milliseconds have passed
  // since clock started.
  if (o.abortAfter >= 0) options.Cancelled = [&clock, &o] { return clock.elapsed() >= o.abortAfter; };
  if (o.keepOpenVisits > 0) return KeptStreamVisits(o, options);
  const TStreamResult result = GrabStreamFrame(FfStreamBackend(), options);
  if (!result.Ok) {
    Print(QStringLiteral("done status=0 error=%1 reason=%2").arg(int(result.Failure.Kind)).arg(result.Failure.Reason));
    return 1;
  }
  qint64 bytes = 0;
  if (!o.out.isEmpty()) {
    TPixelGraphic picture;
    FillPicture(result.Frame, picture);
    PGInitialize();
    PGSettings().JPEGQuality = 90;
    try {
      picture.SaveToFile(o.out);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "reruvudod-fetch: cannot write %s: %s\n", qPrintable(o.out), e.what());
      return 2;
    }
    // Without --out, bytes stays 0; ms counts the grab plus any encoding.
    bytes = QFileInfo(o.out).size();
  }
  Print(QStringLiteral("done status=200 error=0 type=image/jpeg width=%1 height=%2 bytes=%3 ms=%4")
            .arg(result.Frame.Width)
            .arg(result.Frame.Height)
            .arg(bytes)
            .arg(clock.elapsed()));
  return 0;
}

double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  // User plus system CPU time of this process, in seconds.
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Many requests over a few clients; each client starts its next request from
// its completion event, as the collection engine does.
int FetchRepeated(const Options& o) {
  int started = 0, done = 0, ok = 0;
  qint64 bytes = 0;
  std::vector<std::unique_ptr<THttpCli>> clients;
  QElapsedTimer clock;
  double cpu0 = CpuSeconds();
  clock.start();
  // At most repeat clients are made; for example repeat 10 with parallel 3 gives three clients,
  // and their completions start the other seven.
  for (int i = 0; i < std::min(o.parallel, o.repeat); ++i) {
    auto http = std::make_unique<THttpCli>();
    Configure(*http, o);
    http->OnRequestDone = [&](THttpCli* h, THttpRequest, int) {
      ++done;
      bytes += h->RcvdCount();
      if (h->StatusCode() == 200) ++ok;
      // Another request starts from this completion while any remain; the completion that brings
      // done to repeat ends the loop.
      if (started < o.repeat) {
        ++started;
        h->Get();
      } else if (done == o.repeat) {
        QCoreApplication::exit(0);
      }
    };
    clients.push_back(std::move(http));
  }
  // Each initial request counts as started before Get, so completions only start what is left.
  for (auto& http : clients) {
    ++started;
    http->Get();
  }
  QCoreApplication::exec();
  double wall = double(clock.nsecsElapsed()) / 1e9;
  double cpu = CpuSeconds() - cpu0;
  Print(QStringLiteral("requests=%1 ok=%2 bytes=%3 wall=%4s cpu=%5s cpu_per_request=%6ms")
            .arg(done)
            .arg(ok)
            .arg(bytes)
            .arg(wall, 0, 'f', 3)
            .arg(cpu, 0, 'f', 3)
            .arg(cpu * 1000.0 / done, 0, 'f', 3));
  // Exit code 0 only when every request returned status 200.
  return ok == o.repeat ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  // --help and --version are looked for anywhere on the line, before any other argument is
  // checked.
  if (args.contains("--help") || args.contains("-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args.contains("--version")) {
    std::printf("reruvudod-fetch %s\n", RV_VERSION);
    return 0;
  }
  Options options;
  if (const QString error = ParseArgs(args, options); !error.isEmpty()) {
    std::fprintf(stderr, "reruvudod-fetch: %s\n%s", qPrintable(error), kUsage);
    return 2;
  }
  // The password is obtained before CA files are loaded, so the prompt comes before any
  // certificate errors.
  if (options.askPassword && !AskPassword(options)) return 2;
  for (const QString& file : options.caFiles) {
    if (!TTlsSession::AddTrustedCAFile(file)) {
      std::fprintf(stderr, "reruvudod-fetch: cannot read CA certificates from %s\n", qPrintable(file));
      return 2;
    }
  }
  try {
    // --show-pin comes before the stream check, and stream URLs never use --repeat.
    if (options.showPin) return ShowPin(options);
    if (IsStreamUrl(options.url)) return FetchStream(options);
    return options.repeat > 1 ? FetchRepeated(options) : FetchOnce(options);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reruvudod-fetch: %s\n", e.what());
    return 1;
  }
}
