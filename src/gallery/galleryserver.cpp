/*
 * Runs the gallery's HTTP or HTTPS server on libmicrohttpd. Start checks the listen address and
 * password rule, reads the TLS files, opens the catalog and the thumbnailer, starts the daemon,
 * whose request callback leads to Handle, and then starts the Watch thread. Handle collects form
 * bodies over several calls in a per-request TRequest, screens methods, and passes the parsed
 * route to Route, which serves public paths, checks the session and then answers with pages, JSON,
 * files, thumbnails or an event stream. Sessions and failed logins share AuthMutex, while streams,
 * Stopping and the watcher share EventsMutex. Thumbnail and event requests suspend their
 * connections until a worker, Broadcast or Stop resumes them.
 */
#include "gallery/galleryserver.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <condition_variable>
#include <deque>
#include <fcntl.h>
#include <list>
#include <map>
#include <microhttpd.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "gallery/gallerypassword.h"
#include "gallery/galleryrequest.h"
#include "gallery/thumbnails.h"

namespace {

// Name of the session cookie that Login sets and LoggedIn and Logout read.
constexpr const char* kCookie = "rvsession";
// Seven days in milliseconds: 7 × 24 × 3600 × 1000.
constexpr qint64 kSessionMs = 7LL * 24 * 3600 * 1000;
// When full, Login drops the session with the smallest token in map order, not the oldest one.
constexpr int kMaxSessions = 1024;
// Once this many addresses are tracked, a failure from a new address clears the whole table.
constexpr int kMaxThrottled = 4096;
constexpr int kMaxLoginDelaySeconds = 60;
// Form bodies beyond this size are discarded and the login counts as a wrong password.
constexpr qsizetype kMaxFormBytes = 4096;
// Further /events requests get 503 until a stream closes.
constexpr int kMaxEventStreams = 256;
// A comment line goes out after this many quiet seconds, and only while streams are open.
constexpr int kKeepAliveSeconds = 15;
// Only same-origin resources and no inline scripts or styles, so pages depend on
// /static/gallery.css and /static/gallery.js.
constexpr const char* kPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; media-src 'self'; "
    "connect-src 'self'; form-action 'self'; frame-ancestors 'none'; base-uri 'none'";

// Monotonic milliseconds, so session expiry and login blocks ignore changes to the wall clock.
qint64 SteadyMs() { return QDeadlineTimer::current().deadline(); }

// C locale, so day and month names come out in English as HTTP dates require.
QString HttpDate(const QDateTime& time) {
  return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

// Reads only the IMF-fixdate layout; any other form gives an invalid time, and ServeFile then
// answers in full.
QDateTime ReadHttpDate(const QByteArray& text) {
  QDateTime t = QLocale::c().toDateTime(QString::fromLatin1(text).trimmed(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
  t.setTimeSpec(Qt::UTC);
  return t;
}

// Judged by the extension alone, ignoring case; unknown extensions are sent as octet-stream.
QByteArray ContentType(const QString& file) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == u"jpg" || ext == u"jpeg" || ext == u"jpe" || ext == u"jfif") return "image/jpeg";
  if (ext == u"png") return "image/png";
  if (ext == u"gif") return "image/gif";
  if (ext == u"bmp") return "image/bmp";
  if (ext == u"tif" || ext == u"tiff") return "image/tiff";
  if (ext == u"mp4") return "video/mp4";
  return "application/octet-stream";
}

// Numeric address text, used as the key for login throttling; empty when the library or
// getnameinfo gives no address.
QString ClientAddress(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (!info || !info->client_addr) return {};
  char host[NI_MAXHOST] = {};
  // getnameinfo needs the exact structure length for the family.
  const socklen_t len = info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
  if (getnameinfo(info->client_addr, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) return {};
  return QString::fromLatin1(host);
}

// Empty when absent; the kind selects headers, cookies or query arguments.
QByteArray Header(MHD_Connection* c, const char* name, MHD_ValueKind kind = MHD_HEADER_KIND) {
  const char* v = MHD_lookup_connection_value(c, kind, name);
  return v ? QByteArray(v) : QByteArray();
}

// Returns the raw bytes of the request target's path: the server is told not
// to decode it, so an encoded slash still reads as one.
size_t KeepEscapes(void*, MHD_Connection*, char* s) { return strlen(s); }

// Discards the library's log messages.
void DropLog(void*, const char*, va_list) {}

// What one request carries between the calls of the access handler.
struct TRequest {
  // The form body gathered so far over the upload calls.
  QByteArray Body;
  // Set once the body would pass kMaxFormBytes; the rest is then dropped.
  bool TooLarge = false;
  // A thumbnail being made while the connection is suspended.
  std::mutex Mutex;
  // Waiting: a thumbnail was queued for this request. Suspended: the connection is suspended and
  // must be resumed. Made and MadeOk: set by the worker when it finishes. All are guarded by
  // Mutex.
  bool Waiting = false;
  bool Suspended = false;
  bool Made = false;
  bool MadeOk = false;
  // The cache path the finished thumbnail is served from.
  QString Thumbnail;
};

// One open Server-Sent Events stream.
struct TEventStream {
  // The connection Broadcast and Stop resume.
  MHD_Connection* Connection = nullptr;
  // Event bytes not yet handed to the connection.
  QByteArray Pending;
  // True while the reader callback has suspended the connection; guarded by EventsMutex.
  bool Suspended = false;
};

}  // namespace

bool ParseListenAddress(const QString& text, sockaddr_storage& address, QString& error) {
  static const QRegularExpression form(QStringLiteral(R"(^(?:\[([0-9A-Fa-f:.]+)\]|([0-9.]+)):(\d{1,5})$)"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  const int port = m.hasMatch() ? m.captured(3).toInt() : -1;
  // Five digits allow 99999, so values above 65535 are refused here.
  if (!m.hasMatch() || port > 65535) {
    error = QStringLiteral("\"%1\" is not an address and port (like 127.0.0.1:8600 or [::1]:8600)").arg(text);
    return false;
  }
  address = {};
  if (!m.captured(1).isEmpty()) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(quint16(port));
    if (inet_pton(AF_INET6, m.captured(1).toLatin1().constData(), &in6->sin6_addr) == 1) return true;
  } else {
    auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
    in4->sin_family = AF_INET;
    in4->sin_port = htons(quint16(port));
    if (inet_pton(AF_INET, m.captured(2).toLatin1().constData(), &in4->sin_addr) == 1) return true;
  }
  error = QStringLiteral("\"%1\" is not an address and port (like 127.0.0.1:8600 or [::1]:8600)").arg(text);
  return false;
}

bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
  if (address.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

class TGalleryServer::TImpl {
 public:
  TGalleryConfig Config;
  sockaddr_storage Address {};
  // Kept NUL-terminated for the library's in-memory certificate options, and alive for as long as
  // the daemon runs.
  QByteArray Cert, Key;
  MHD_Daemon* Daemon = nullptr;
  std::unique_ptr<TGalleryCatalog> Catalog;
  std::unique_ptr<TThumbnailer> Thumbs;
  bool Tls = false;

  // Sessions and failed logins, by token and by client address.
  std::mutex AuthMutex;
  // Token to the steady-clock time its session expires.
  std::map<QByteArray, qint64> Sessions;  // token -> expiry
  // Failed logins from one address and the steady time until which that address may not try again.
  struct TFailures {
    int Count = 0;
    qint64 BlockedUntil = 0;
  };
  QHash<QString, TFailures> Failures;

  // Event streams and the thread that keeps them alive and watches the record.
  std::mutex EventsMutex;
  // Streams are owned by their response's free callback, which removes them from this list before
  // deleting them.
  std::list<TEventStream*> Streams;
  // Set by Stop; tells the watcher to end and reader callbacks to finish their streams.
  bool Stopping = false;
  std::condition_variable Wake;
  std::thread Watcher;
  // Last announced newest id per title; written by Start before the watcher exists and afterwards
  // only by the watcher, so it takes no lock.
  QHash<QString, qint64> KnownNewest;

  // The destructor stops the daemon and joins the watcher first.
  ~TImpl() { Stop(); }

  QString Start(const TGalleryConfig& config);
  void Stop();
  void Broadcast(const QByteArray& event);
  void Watch();

  MHD_Result Handle(MHD_Connection* c, const char* url, const char* method, const char* upload, size_t* uploadSize,
                    void** state);

 private:
  bool LoggedIn(MHD_Connection* c);
  MHD_Result Login(MHD_Connection* c, const TRequest& request);
  MHD_Result Logout(MHD_Connection* c);
  MHD_Result Route(MHD_Connection* c, const TGalleryRoute& route, bool post, TRequest& request);
  MHD_Result ServeFile(MHD_Connection* c, const QString& path, const QByteArray& type, const char* cacheControl,
                       bool conditional);
  MHD_Result Thumbnail(MHD_Connection* c, const TGallerySite& site, qint64 id, TRequest& request);
  MHD_Result Events(MHD_Connection* c);
  MHD_Result Send(MHD_Connection* c, unsigned status, const QByteArray& body, const char* type,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {});
  MHD_Result Page(MHD_Connection* c, unsigned status, const QByteArray& html,
                  const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
    return Send(c, status, html, "text/html; charset=utf-8", headers);
  }
  // Every unknown, forbidden or missing thing gets the same 404 page.
  MHD_Result NotFound(MHD_Connection* c) {
    return Page(c, MHD_HTTP_NOT_FOUND, MessagePage(QStringLiteral("Not found"), QStringLiteral("There is nothing here.")));
  }
  void AddCommonHeaders(MHD_Response* r);
};

namespace {

// Passes the library's callback on to the instance given as cls at start-up.
MHD_Result OnRequest(void* cls, MHD_Connection* c, const char* url, const char* method, const char*,
                     const char* upload, size_t* uploadSize, void** state) {
  return static_cast<TGalleryServer::TImpl*>(cls)->Handle(c, url, method, upload, uploadSize, state);
}

// Runs when the library finishes a request, so each TRequest lives exactly as long as its request.
void OnCompleted(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
  delete static_cast<TRequest*>(*state);
  *state = nullptr;
}

}  // namespace

// Returns an empty string on success or a message on failure; objects made before a failure are
// released before returning.
QString TGalleryServer::TImpl::Start(const TGalleryConfig& config) {
  Config = config;
  QString error;
  if (!ParseListenAddress(config.Listen, Address, error)) return error;
  // Only loopback addresses may be served without a password.
  if (!IsLoopback(Address) && config.PasswordHash.isEmpty())
    return QStringLiteral(
               "A password is required to serve the gallery on %1, where other computers can reach it: "
               "set one with \"reruvudod-collect set-web-password\" (or serve on 127.0.0.1)")
        .arg(config.Listen);
  // Giving either file turns TLS on, and then both are required.
  Tls = !config.CertFile.isEmpty() || !config.KeyFile.isEmpty();
  if (Tls) {
    if (config.CertFile.isEmpty() || config.KeyFile.isEmpty())
      return QStringLiteral("https needs both a certificate file and a key file");
    QFile cert(config.CertFile), key(config.KeyFile);
    if (!cert.open(QIODevice::ReadOnly)) return config.CertFile + QStringLiteral(": ") + cert.errorString();
    if (!key.open(QIODevice::ReadOnly)) return config.KeyFile + QStringLiteral(": ") + key.errorString();
    // The library takes the PEM data as C strings, hence the appended NUL.
    Cert = cert.readAll() + '\0';
    Key = key.readAll() + '\0';
  }
  try {
    Catalog = std::make_unique<TGalleryCatalog>(config.StoreFile);
    // Loads the sites once, so an unreadable store fails Start with its message rather than
    // failing the first request.
    Catalog->Sites();
  } catch (const std::exception& e) {
    Catalog.reset();
    return QString::fromUtf8(e.what());
  }
  // A client that goes away mid-answer must not end the program.
  struct sigaction pipe {};
  // Ignores SIGPIPE only when it still has the default action, leaving any handler the program
  // installed in place.
  if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
  Thumbs = std::make_unique<TThumbnailer>(config.CacheDir.isEmpty() ? TThumbnailer::DefaultCacheDir() : config.CacheDir,
                                          config.ThumbnailWorkers);
  // Suspend and resume are required by thumbnails and event streams.
  unsigned flags = MHD_USE_EPOLL | MHD_USE_INTERNAL_POLLING_THREAD | MHD_ALLOW_SUSPEND_RESUME;
  if (Address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (Tls) flags |= MHD_USE_TLS;
  // Lower bounds keep bad settings workable: at least 1 thread, 16 connections and a 1-second
  // timeout; each connection gets 64 KiB of memory.
  std::vector<MHD_OptionItem> options = {
      {MHD_OPTION_SOCK_ADDR, 0, &Address},
      {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, config.Threads), nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, std::max(16, config.MaxConnections), nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, std::max(1, config.ConnectionTimeoutSeconds), nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, 64 * 1024, nullptr},
      {MHD_OPTION_LISTEN_BACKLOG_SIZE, 1024, nullptr},
      {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&OnCompleted), nullptr},
      {MHD_OPTION_UNESCAPE_CALLBACK, intptr_t(&KeepEscapes), nullptr},
      {MHD_OPTION_EXTERNAL_LOGGER, intptr_t(&DropLog), nullptr},
  };
  if (Tls) {
    options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, Cert.data()});
    options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, Key.data()});
  }
  options.push_back({MHD_OPTION_END, 0, nullptr});
  Daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &OnRequest, this, MHD_OPTION_ARRAY, options.data(),
                            MHD_OPTION_END);
  // A failed daemon start releases the thumbnailer and catalog, leaving the object as if Start had
  // not run.
  if (!Daemon) {
    Thumbs.reset();
    Catalog.reset();
    return QStringLiteral("Cannot serve on %1: the address is taken or not this computer's%2")
        .arg(config.Listen, Tls ? QStringLiteral(", or the certificate and key do not match") : QString());
  }
  {
    // A previous Stop leaves Stopping true, so it is cleared before the watcher starts.
    std::lock_guard lock(EventsMutex);
    Stopping = false;
  }
  // Seeds the known ids so the watcher announces only pictures saved after start.
  for (const TGallerySite& s : Catalog->Sites()) KnownNewest[s.Title] = s.Newest ? s.Newest->Id : 0;
  Watcher = std::thread([this] { Watch(); });
  return {};
}

// The order matters: mark stopping and resume suspended streams, join the watcher, shut down the
// thumbnail workers, and only then stop the daemon and release the catalog and thumbnailer that
// its threads used.
void TGalleryServer::TImpl::Stop() {
  // Does nothing when not running, so it may be called repeatedly and from the destructor.
  if (!Daemon) return;
  {
    std::lock_guard lock(EventsMutex);
    Stopping = true;
    // Suspended connections must be resumed before the daemon may stop.
    for (TEventStream* s : Streams)
      if (s->Suspended) {
        s->Suspended = false;
        // The reader callback then sees Stopping and ends the stream.
        MHD_resume_connection(s->Connection);
      }
  }
  Wake.notify_all();
  if (Watcher.joinable()) Watcher.join();
  // Drops the queued thumbnails: their connections resume and get a 404.
  Thumbs->Shutdown();
  MHD_stop_daemon(Daemon);
  Daemon = nullptr;
  Thumbs.reset();
  Catalog.reset();
  std::lock_guard lock(AuthMutex);
  // Sessions and failures are cleared, so every client must log in again after a restart.
  Sessions.clear();
  Failures.clear();
}

// Appends the event to every open stream and resumes the suspended ones so their reader callbacks
// run again and send it.
void TGalleryServer::TImpl::Broadcast(const QByteArray& event) {
  std::lock_guard lock(EventsMutex);
  for (TEventStream* s : Streams) {
    s->Pending += event;
    if (s->Suspended) {
      s->Suspended = false;
      MHD_resume_connection(s->Connection);
    }
  }
}

// Pages hear of new pictures whoever saved them: this process's collector or
// another one writing the same store.  A comment line now and then keeps
// proxies from closing a quiet stream and finds the clients that went.
void TGalleryServer::TImpl::Watch() {
  qint64 lastKeepAlive = SteadyMs();
  std::unique_lock lock(EventsMutex);
  while (!Stopping) {
    // Checks once a second; Stop's notify ends the wait sooner.
    Wake.wait_for(lock, std::chrono::seconds(1));
    if (Stopping) break;
    // Read under the lock, then the lock is released: Broadcast takes EventsMutex itself, and the
    // catalog read must not hold up the reader callbacks.
    const bool anyone = !Streams.empty();
    lock.unlock();
    if (anyone && Config.Live == TGalleryLive::Events) {
      try {
        // Invalidate forces a fresh read, so pictures saved by another process are seen within
        // about a second.
        Catalog->Invalidate();
        for (const TGallerySite& s : Catalog->Sites()) {
          const qint64 id = s.Newest ? s.Newest->Id : 0;
          qint64& known = KnownNewest[s.Title];
          // Any change is announced, including a drop back to 0; a site seen for the first time
          // starts at 0, so its newest picture is announced.
          if (id != known) {
            known = id;
            Broadcast(PictureEvent(s.Title, id));
          }
        }
      } catch (const std::exception& e) {
        if (Config.Log) Config.Log(QString::fromUtf8(e.what()));
      }
    }
    // Keep-alives go out at most every kKeepAliveSeconds and only while a stream is open;
    // EventSource clients ignore lines starting with ':'.
    if (anyone && SteadyMs() - lastKeepAlive >= kKeepAliveSeconds * 1000) {
      lastKeepAlive = SteadyMs();
      Broadcast(": keep-alive\n\n");
    }
    lock.lock();
  }
}

// The security headers every response carries.
void TGalleryServer::TImpl::AddCommonHeaders(MHD_Response* r) {
  MHD_add_response_header(r, "Content-Security-Policy", kPolicy);
  MHD_add_response_header(r, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(r, "Referrer-Policy", "same-origin");
  MHD_add_response_header(r, "X-Frame-Options", "DENY");
}

// Copies the body into the response, so the caller's buffer may go away; every answer sent through
// here is marked no-store, and the extra headers are added after the defaults.
MHD_Result TGalleryServer::TImpl::Send(MHD_Connection* c, unsigned status, const QByteArray& body, const char* type,
                                       const QList<QPair<QByteArray, QByteArray>>& headers) {
  MHD_Response* r = MHD_create_response_from_buffer(size_t(body.size()), const_cast<char*>(body.constData()),
                                                    MHD_RESPMEM_MUST_COPY);
  if (!r) return MHD_NO;
  AddCommonHeaders(r);
  MHD_add_response_header(r, "Content-Type", type);
  MHD_add_response_header(r, "Cache-Control", "no-store");
  for (const auto& [name, value] : headers) MHD_add_response_header(r, name.constData(), value.constData());
  const MHD_Result result = MHD_queue_response(c, status, r);
  // The queued response keeps its own reference, so it is released right away.
  MHD_destroy_response(r);
  return result;
}

// Without a password everyone counts as logged in; otherwise the cookie must have the token format
// before the session table is locked.
bool TGalleryServer::TImpl::LoggedIn(MHD_Connection* c) {
  if (Config.PasswordHash.isEmpty()) return true;
  const QByteArray token = Header(c, kCookie, MHD_COOKIE_KIND);
  if (!IsSessionToken(token)) return false;
  std::lock_guard lock(AuthMutex);
  const auto it = Sessions.find(token);
  if (it == Sessions.end()) return false;
  // An expired session is removed at the moment it is seen.
  if (it->second < SteadyMs()) {
    Sessions.erase(it);
    return false;
  }
  return true;
}

// Checks the block, verifies the password, then either counts a failure and extends the block or
// makes a new session and sets its cookie; without a password it only redirects home.
MHD_Result TGalleryServer::TImpl::Login(MHD_Connection* c, const TRequest& request) {
  if (Config.PasswordHash.isEmpty()) return Send(c, MHD_HTTP_SEE_OTHER, {}, "text/plain", {{"Location", "/"}});
  const QString client = ClientAddress(c);
  const qint64 now = SteadyMs();
  {
    std::lock_guard lock(AuthMutex);
    const auto it = Failures.constFind(client);
    if (it != Failures.constEnd() && it->BlockedUntil > now) {
      // Rounded up to whole seconds: 1500 ms left gives (1500 + 999) / 1000 = 2.
      const qint64 wait = (it->BlockedUntil - now + 999) / 1000;
      return Page(c, MHD_HTTP_TOO_MANY_REQUESTS,
                  LoginPage(QStringLiteral("Too many wrong passwords: try again in %1 seconds.").arg(wait)),
                  {{"Retry-After", QByteArray::number(wait)}});
    }
  }
  // A body that was too large counts as a wrong password.
  if (request.TooLarge || !VerifyWebPassword(FormField(request.Body, "password"), Config.PasswordHash)) {
    std::lock_guard lock(AuthMutex);
    // Keeps the table bounded by dropping every entry when a new address would pass the limit.
    if (Failures.size() >= kMaxThrottled && !Failures.contains(client)) Failures.clear();
    TFailures& f = Failures[client];
    ++f.Count;
    // Counted from the answer, not the question: checking the password
    // itself takes a while on a busy machine.
    const int delay = std::max(1, Config.LoginDelaySeconds) << std::min(f.Count - 1, 10);
    // The delay doubles with each failure, capped by max(60, LoginDelaySeconds): with a setting of
    // 1, failures 1, 2 and 3 block for 1, 2 and 4 seconds, and the 7th (64) is held to 60. A
    // setting of zero or less counts as 1.
    f.BlockedUntil = SteadyMs() + 1000LL * std::min(std::max(kMaxLoginDelaySeconds, Config.LoginDelaySeconds), delay);
    return Page(c, MHD_HTTP_FORBIDDEN, LoginPage(QStringLiteral("Wrong password.")));
  }
  // 32 random bytes, whose hex form is the 64 digits IsSessionToken expects.
  QByteArray raw(32, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(raw.size())) != 1)
    return Page(c, MHD_HTTP_INTERNAL_SERVER_ERROR, MessagePage(QStringLiteral("Error"), QStringLiteral("No random bytes for a session.")));
  const QByteArray token = raw.toHex();
  {
    std::lock_guard lock(AuthMutex);
    // A correct password clears the address's failure count.
    Failures.remove(client);
    // Expired sessions are pruned before the size check, so the drop below happens only when the
    // live sessions fill the table.
    for (auto it = Sessions.begin(); it != Sessions.end();) it = it->second < now ? Sessions.erase(it) : std::next(it);
    if (int(Sessions.size()) >= kMaxSessions) Sessions.erase(Sessions.begin());
    // The expiry counts from the time taken before the password check.
    Sessions[token] = now + kSessionMs;
  }
  // HttpOnly keeps scripts from reading the token and SameSite=Strict keeps other sites' requests
  // from carrying it; Secure is added only over TLS.
  const QByteArray cookie = QByteArray(kCookie) + '=' + token + "; Path=/; HttpOnly; SameSite=Strict" +
                            (Tls ? "; Secure" : "");
  return Send(c, MHD_HTTP_SEE_OTHER, {}, "text/plain", {{"Location", "/"}, {"Set-Cookie", cookie}});
}

// Forgets the token, whether or not it was valid, and expires the cookie with Max-Age=0.
MHD_Result TGalleryServer::TImpl::Logout(MHD_Connection* c) {
  const QByteArray token = Header(c, kCookie, MHD_COOKIE_KIND);
  {
    std::lock_guard lock(AuthMutex);
    Sessions.erase(token);
  }
  const QByteArray cookie = QByteArray(kCookie) + "=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0" + (Tls ? "; Secure" : "");
  return Send(c, MHD_HTTP_SEE_OTHER, {}, "text/plain", {{"Location", "/login"}, {"Set-Cookie", cookie}});
}

MHD_Result TGalleryServer::TImpl::Handle(MHD_Connection* c, const char* url, const char* method, const char* upload,
                                         size_t* uploadSize, void** state) {
  // The first call for a request finds no state and allocates a TRequest, which OnCompleted
  // deletes.
  auto* request = static_cast<TRequest*>(*state);
  if (!request) {
    request = new TRequest;
    *state = request;
    // A form's body arrives in later calls; everything else is answered now.
    if (strcmp(method, "POST") == 0) return MHD_YES;
  }
  // A nonzero size is a chunk of body; setting it to 0 tells the library the chunk was used, and
  // when the body ends a last call with size 0 falls through to routing.
  if (*uploadSize) {
    if (request->Body.size() + qsizetype(*uploadSize) > kMaxFormBytes) request->TooLarge = true;
    else request->Body.append(upload, qsizetype(*uploadSize));
    *uploadSize = 0;
    return MHD_YES;
  }
  // The url arrives with its escapes kept, so ParseGalleryPath sees encoded slashes as they came.
  const TGalleryRoute route = ParseGalleryPath(QByteArray(url));
  const bool post = strcmp(method, "POST") == 0;
  // Only GET, HEAD and POST pass; HEAD is routed the same way as GET.
  if (!post && strcmp(method, "GET") != 0 && strcmp(method, "HEAD") != 0)
    return Send(c, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n", "text/plain", {{"Allow", "GET, HEAD, POST"}});
  // Forms post; everything else only reads.  Logging out takes a post, so
  // that no picture on another page can log anyone out.
  if (post && route.Page != TGalleryPage::Login && route.Page != TGalleryPage::Logout)
    return Send(c, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n", "text/plain", {{"Allow", "GET, HEAD"}});
  if (!post && route.Page == TGalleryPage::Logout)
    return Send(c, MHD_HTTP_METHOD_NOT_ALLOWED, "Method not allowed\n", "text/plain", {{"Allow", "POST"}});
  // Any exception from the catalog or page builders becomes a 500 page showing its message, which
  // is also logged.
  try {
    return Route(c, route, post, *request);
  } catch (const std::exception& e) {
    if (Config.Log) Config.Log(QString::fromUtf8(e.what()));
    return Page(c, MHD_HTTP_INTERNAL_SERVER_ERROR, MessagePage(QStringLiteral("Error"), QString::fromUtf8(e.what())));
  }
}

// Static files, login, logout and unknown paths are answered before the session check; everything
// else needs a login.
MHD_Result TGalleryServer::TImpl::Route(MHD_Connection* c, const TGalleryRoute& route, bool post, TRequest& request) {
  switch (route.Page) {
    case TGalleryPage::Style:
    case TGalleryPage::Script: {
      const bool style = route.Page == TGalleryPage::Style;
      // The files are read from the compiled-in Qt resources registered by the constructor.
      QFile file(style ? QStringLiteral(":/gallery/gallery.css") : QStringLiteral(":/gallery/gallery.js"));
      file.open(QIODevice::ReadOnly);
      MHD_Response* r = nullptr;
      const QByteArray body = file.readAll();
      r = MHD_create_response_from_buffer(size_t(body.size()), const_cast<char*>(body.constData()), MHD_RESPMEM_MUST_COPY);
      AddCommonHeaders(r);
      MHD_add_response_header(r, "Content-Type", style ? "text/css; charset=utf-8" : "text/javascript; charset=utf-8");
      MHD_add_response_header(r, "Cache-Control", "max-age=3600");
      const MHD_Result result = MHD_queue_response(c, MHD_HTTP_OK, r);
      MHD_destroy_response(r);
      return result;
    }
    case TGalleryPage::Login:
      // Without a password the login form is skipped and the client goes home.
      if (!post)
        return Config.PasswordHash.isEmpty() ? Send(c, MHD_HTTP_SEE_OTHER, {}, "text/plain", {{"Location", "/"}})
                                             : Page(c, MHD_HTTP_OK, LoginPage({}));
      return Login(c, request);
    case TGalleryPage::Logout:
      return Logout(c);
    case TGalleryPage::NotFound:
      return NotFound(c);
    default:
      break;
  }
  // HTML pages redirect to the login form; images, JSON, videos and the event stream get a plain
  // 401.
  if (!LoggedIn(c)) {
    const bool page = route.Page == TGalleryPage::Index || route.Page == TGalleryPage::Site ||
                      route.Page == TGalleryPage::Day || route.Page == TGalleryPage::Picture;
    if (page) return Send(c, MHD_HTTP_SEE_OTHER, {}, "text/plain", {{"Location", "/login"}});
    return Send(c, MHD_HTTP_UNAUTHORIZED, "Log in first\n", "text/plain");
  }
  // Here the session has been checked, so this is true exactly when a password is set and the
  // logout button should show.
  const bool loggedIn = !Config.PasswordHash.isEmpty();
  switch (route.Page) {
    case TGalleryPage::Index:
      return Page(c, MHD_HTTP_OK, IndexPage(Catalog->Sites(), Config.Live, loggedIn));
    case TGalleryPage::ApiSites:
      return Send(c, MHD_HTTP_OK, SitesJson(Catalog->Sites()), "application/json");
    case TGalleryPage::Events:
      if (Config.Live != TGalleryLive::Events) return NotFound(c);
      return Events(c);
    default:
      break;
  }
  // The title is matched case-insensitively among the listed sites; an unknown one is 404.
  const std::optional<TGallerySite> site = Catalog->Site(route.Site);
  if (!site) return NotFound(c);
  switch (route.Page) {
    case TGalleryPage::Site:
      return Page(c, MHD_HTTP_OK, SitePage(*site, Catalog->Days(*site), Catalog->Videos(*site), loggedIn));
    case TGalleryPage::Day: {
      const int total = Catalog->DayCount(*site, route.Day);
      bool ok = true;
      // The page comes from the "page" query argument; an absent one means page 1.
      const QByteArray pageText = Header(c, "page", MHD_GET_ARGUMENT_KIND);
      const int page = pageText.isEmpty() ? 1 : pageText.toInt(&ok);
      const int pages = std::max(1, (total + kPicturesPerPage - 1) / kPicturesPerPage);
      // A non-number, a page out of range, or a day without pictures is 404: with 450 pictures
      // there are 3 pages, so page 4 fails.
      if (!ok || page < 1 || page > pages || total == 0) return NotFound(c);
      // Page 2 starts at offset 200.
      const auto pictures = Catalog->DayPictures(*site, route.Day, (page - 1) * kPicturesPerPage, kPicturesPerPage);
      return Page(c, MHD_HTTP_OK, DayPage(*site, route.Day, pictures, page, total, loggedIn));
    }
    case TGalleryPage::Picture: {
      const auto picture = Catalog->Picture(*site, route.Id);
      if (!picture) return NotFound(c);
      // Adjacent(false) gives the older neighbour and Adjacent(true) the newer one.
      return Page(c, MHD_HTTP_OK,
                  PicturePage(*site, *picture, Catalog->Adjacent(*picture, false), Catalog->Adjacent(*picture, true), loggedIn));
    }
    case TGalleryPage::PictureFile: {
      const auto picture = Catalog->Picture(*site, route.Id);
      // The recorded path is served only when ServableFile confirms it is a regular file inside
      // the site's directory.
      const QString file = picture ? TGalleryCatalog::ServableFile(*site, picture->File) : QString();
      if (file.isEmpty()) return NotFound(c);
      return ServeFile(c, file, ContentType(file), "private, max-age=86400", true);
    }
    case TGalleryPage::Latest: {
      // no-cache makes clients revalidate each time, and the ETag lets an unchanged newest picture
      // come back as 304.
      const QString file = site->Newest ? TGalleryCatalog::ServableFile(*site, site->Newest->File) : QString();
      if (file.isEmpty()) return NotFound(c);
      return ServeFile(c, file, ContentType(file), "no-cache", true);
    }
    case TGalleryPage::Thumbnail:
      return Thumbnail(c, *site, route.Id, request);
    case TGalleryPage::Video: {
      // Only names in the catalog's current video list are served.
      if (!Catalog->Videos(*site).contains(route.Video)) return NotFound(c);
      const QString file = TGalleryCatalog::ServableFile(*site, TGalleryCatalog::VideoDir(*site) + u'/' + route.Video);
      if (file.isEmpty()) return NotFound(c);
      return ServeFile(c, file, "video/mp4", "private, max-age=3600", true);
    }
    default:
      return NotFound(c);
  }
}

// Opens first and then checks with fstat on the open descriptor, so the checks apply to the very
// file sent; O_NOFOLLOW refuses a symlink as the last path component.
MHD_Result TGalleryServer::TImpl::ServeFile(MHD_Connection* c, const QString& path, const QByteArray& type,
                                            const char* cacheControl, bool conditional) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (fd >= 0) ::close(fd);
    return NotFound(c);
  }
  // The ETag joins inode, size and nanosecond mtime in hex, so replacing or rewriting the file
  // changes it.
  const qint64 mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  const QByteArray etag = '"' + QByteArray::number(qint64(st.st_ino), 16) + '-' + QByteArray::number(qint64(st.st_size), 16) +
                          '-' + QByteArray::number(mtimeNs, 16) + '"';
  // Last-Modified has whole seconds only.
  const QDateTime modified = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec, Qt::UTC);
  const QByteArray lastModified = HttpDate(modified).toLatin1();
  if (conditional) {
    const QByteArray ifNoneMatch = Header(c, "If-None-Match");
    bool notModified = false;
    // If-None-Match wins over If-Modified-Since; weak prefixes are stripped and "*" matches any
    // file.
    if (!ifNoneMatch.isEmpty()) {
      for (QByteArray tag : ifNoneMatch.split(',')) {
        tag = tag.trimmed();
        if (tag.startsWith("W/")) tag = tag.mid(2);
        if (tag == etag || tag == "*") notModified = true;
      }
    } else if (const QByteArray since = Header(c, "If-Modified-Since"); !since.isEmpty()) {
      const QDateTime t = ReadHttpDate(since);
      // A client date at or after the file's time counts as not modified.
      notModified = t.isValid() && t >= modified;
    }
    if (notModified) {
      ::close(fd);
      // The 304 carries no body but repeats the validators and caching rule.
      MHD_Response* r = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
      AddCommonHeaders(r);
      MHD_add_response_header(r, "ETag", etag.constData());
      MHD_add_response_header(r, "Last-Modified", lastModified.constData());
      MHD_add_response_header(r, "Cache-Control", cacheControl);
      const MHD_Result result = MHD_queue_response(c, MHD_HTTP_NOT_MODIFIED, r);
      MHD_destroy_response(r);
      return result;
    }
  }
  // The response takes over the descriptor and closes it when freed; on failure it is closed here.
  MHD_Response* r = MHD_create_response_from_fd(uint64_t(st.st_size), fd);
  if (!r) {
    ::close(fd);
    return MHD_NO;
  }
  AddCommonHeaders(r);
  MHD_add_response_header(r, "Content-Type", type.constData());
  MHD_add_response_header(r, "ETag", etag.constData());
  MHD_add_response_header(r, "Last-Modified", lastModified.constData());
  MHD_add_response_header(r, "Cache-Control", cacheControl);
  const MHD_Result result = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return result;
}

// A thumbnail not yet in the cache is made on a worker while the connection
// waits suspended, so that no serving thread waits on a big picture.
MHD_Result TGalleryServer::TImpl::Thumbnail(MHD_Connection* c, const TGallerySite& site, qint64 id, TRequest& request) {
  {
    // On a call after resumption, Made is set and the finished thumbnail is served, or 404 when
    // making it failed.
    std::lock_guard lock(request.Mutex);
    if (request.Made) {
      if (!request.MadeOk) return NotFound(c);
      return ServeFile(c, request.Thumbnail, "image/jpeg", "private, max-age=31536000, immutable", true);
    }
    // A call while the thumbnail is still queued answers nothing yet.
    if (request.Waiting) return MHD_YES;
  }
  const auto picture = Catalog->Picture(site, id);
  const QString file = picture ? TGalleryCatalog::ServableFile(site, picture->File) : QString();
  // An empty cache path means no thumbnail can be made, and the answer is 404.
  const QString target = file.isEmpty() ? QString() : Thumbs->CachedPath(file);
  if (target.isEmpty()) return NotFound(c);
  // A cached thumbnail is served at once; the long immutable caching holds because the cache path
  // is given by the thumbnailer per file.
  if (QFileInfo::exists(target)) return ServeFile(c, target, "image/jpeg", "private, max-age=31536000, immutable", true);
  request.Thumbnail = target;
  request.Waiting = true;
  TRequest* r = &request;
  // The callback runs on a worker thread; it records the outcome under the request's mutex and
  // resumes the connection only if it was already suspended.
  const bool queued = Thumbs->Submit(file, target, [r, c](bool ok) {
    std::lock_guard lock(r->Mutex);
    r->Made = true;
    r->MadeOk = ok;
    if (r->Suspended) {
      r->Suspended = false;
      MHD_resume_connection(c);
    }
  });
  // When the queue refuses the job, the client gets 503 and is asked to retry after 2 seconds.
  if (!queued) {
    request.Waiting = false;
    return Send(c, MHD_HTTP_SERVICE_UNAVAILABLE, "Busy making thumbnails\n", "text/plain", {{"Retry-After", "2"}});
  }
  // The worker may have finished between Submit and here; checking Made under the lock before
  // suspending ensures no connection is left suspended with nothing to resume it.
  std::lock_guard lock(request.Mutex);
  if (request.Made) {
    if (!request.MadeOk) return NotFound(c);
    return ServeFile(c, request.Thumbnail, "image/jpeg", "private, max-age=31536000, immutable", true);
  }
  request.Suspended = true;
  MHD_suspend_connection(c);
  return MHD_YES;
}

namespace {

// Lets the static reader and free callbacks reach the server and their stream.
struct TStreamContext {
  TGalleryServer::TImpl* Server;
  TEventStream* Stream;
};

}  // namespace

// Registers a stream and answers with a callback response that sends its pending bytes as they
// come; "retry: 3000" asks the client to reconnect after 3 seconds.
MHD_Result TGalleryServer::TImpl::Events(MHD_Connection* c) {
  auto* stream = new TEventStream;
  stream->Connection = c;
  stream->Pending = "retry: 3000\n\n";
  {
    std::lock_guard lock(EventsMutex);
    // No new streams beyond kMaxEventStreams or while stopping.
    if (int(Streams.size()) >= kMaxEventStreams || Stopping) {
      delete stream;
      return Send(c, MHD_HTTP_SERVICE_UNAVAILABLE, "Too many listeners\n", "text/plain", {{"Retry-After", "10"}});
    }
    Streams.push_back(stream);
  }
  auto* context = new TStreamContext{this, stream};
  // Unknown length, so the response is streamed and ends only when the reader says so.
  MHD_Response* r = MHD_create_response_from_callback(
      MHD_SIZE_UNKNOWN, 4096,
      [](void* cls, uint64_t, char* buffer, size_t max) -> ssize_t {
        auto* ctx = static_cast<TStreamContext*>(cls);
        std::lock_guard lock(ctx->Server->EventsMutex);
        // Ending the stream while stopping lets the daemon finish its connections.
        if (ctx->Server->Stopping) return MHD_CONTENT_READER_END_OF_STREAM;
        TEventStream* s = ctx->Stream;
        // With nothing to send, the connection suspends and the callback returns 0; Broadcast
        // resumes it when bytes arrive.
        if (s->Pending.isEmpty()) {
          s->Suspended = true;
          MHD_suspend_connection(s->Connection);
          return 0;
        }
        // Copies at most max bytes and keeps the rest for the next call.
        const size_t n = std::min(max, size_t(s->Pending.size()));
        memcpy(buffer, s->Pending.constData(), n);
        s->Pending.remove(0, qsizetype(n));
        return ssize_t(n);
      },
      context,
      [](void* cls) {
        // The free callback unlinks the stream under the lock before deleting it, so Broadcast
        // never sees a deleted stream.
        auto* ctx = static_cast<TStreamContext*>(cls);
        {
          std::lock_guard lock(ctx->Server->EventsMutex);
          ctx->Server->Streams.remove(ctx->Stream);
        }
        delete ctx->Stream;
        delete ctx;
      });
  // A failed response leaves the stream and context allocated and in the list.
  if (!r) return MHD_NO;
  AddCommonHeaders(r);
  MHD_add_response_header(r, "Content-Type", "text/event-stream");
  MHD_add_response_header(r, "Cache-Control", "no-store");
  const MHD_Result result = MHD_queue_response(c, MHD_HTTP_OK, r);
  MHD_destroy_response(r);
  return result;
}

// The gallery resource must be registered before the Style and Script routes can read it.
TGalleryServer::TGalleryServer() : impl_(std::make_unique<TImpl>()) {
  // The pages' style and script live in the static library's resources.
  Q_INIT_RESOURCE(gallery);
}
TGalleryServer::~TGalleryServer() = default;

// Stops any running server first, so Start may also restart with a new configuration.
QString TGalleryServer::Start(const TGalleryConfig& config) {
  Stop();
  return impl_->Start(config);
}

void TGalleryServer::Stop() { impl_->Stop(); }

bool TGalleryServer::Running() const { return impl_->Daemon != nullptr; }

// Asks the daemon for the bound port, so listening on port 0 reports the port actually chosen; 0
// when not running.
quint16 TGalleryServer::Port() const {
  if (!impl_->Daemon) return 0;
  const MHD_DaemonInfo* info = MHD_get_daemon_info(impl_->Daemon, MHD_DAEMON_INFO_BIND_PORT);
  return info ? info->port : 0;
}

QString TGalleryServer::Url() const {
  if (!impl_->Daemon) return {};
  QString host;
  if (impl_->Address.ss_family == AF_INET6) {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(impl_->Address).sin6_addr, text, sizeof text);
    host = QStringLiteral("[%1]").arg(QString::fromLatin1(text));
  } else {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(impl_->Address).sin_addr, text, sizeof text);
    host = QString::fromLatin1(text);
  }
  return QStringLiteral("%1://%2:%3/").arg(impl_->Tls ? QStringLiteral("https") : QStringLiteral("http"), host).arg(Port());
}

// Announces a picture at once, without waiting for the watcher's once-a-second check; does nothing
// when stopped or in poll mode.
void TGalleryServer::PictureSaved(const QString& site, qint64 id) {
  if (!impl_->Daemon || impl_->Config.Live != TGalleryLive::Events) return;
  impl_->Broadcast(PictureEvent(site, id));
}
