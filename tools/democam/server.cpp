/*
 * Serves the demo cameras over HTTP/1.0. Each accepted socket gets a TDemoConnection, which
 * collects the request head up to 16 KiB and hands it to TDemoServer::Answer. Answer checks, in a
 * fixed order, the request line, the query switches, the method, authorisation, the camera path
 * and any forced status. pictureReply or textReply then fill a TContent that buildReply turns into
 * head and body bytes, shaped by the switches. The connection writes these at once or in timed
 * pieces, or it hangs or resets instead, and it deletes itself when the client disconnects.
 */
#include "server.h"

#include <QDateTime>
#include <QLocale>
#include <QTcpSocket>
#include <QTimer>
#include <climits>
#include <cstdio>
#include <optional>
#include <sys/socket.h>

namespace {

constexpr int kMaxRequestBytes = 16 * 1024;
constexpr int kPieceBytes = 512;

// The defaults mean ordinary behaviour: Truncate -1 cuts nothing and Status 0 forces no status.
struct TSwitches {
  int SlowMs = 0;
  qint64 Truncate = -1;
  std::optional<QByteArray> Type;
  int Status = 0;
  bool Empty = false;
  bool Hang = false;
  bool NoLength = false;
  bool NoLastModified = false;
  bool Reset = false;
};

struct TRequest {
  QByteArray Method, Target, Authorization, IfModifiedSince;
};

// What an answer says before the switches change how it is sent.
struct TContent {
  int Status = 200;
  QByteArray Type;  // empty: no Content-Type and no Content-Length (304)
  QByteArray Body;
  qint64 LastModified = -1;
  QByteArray ExtraHeaders;
};

// Codes without a phrase here, such as ?status=418, get the word "Status".
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// The C locale keeps day and month names in English whatever the environment's locale is.
QByteArray httpDate(qint64 seconds) {
  return QLocale::c()
      .toString(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
      .toLatin1();
}

// "Sun, 06 Nov 1994 08:49:37 GMT" as seconds since the epoch; -1 when it is
// not such a date.  The weekday is not checked, since clients compute it
// themselves and may get it wrong.
qint64 parseHttpDate(const QByteArray& text) {
  // Collapses runs of white space and drops a leading weekday ending in a comma. "Sun, 06 Nov 1994
  // 08:49:37 GMT" leaves five fields ending in GMT. "Sunday, 06-Nov-94 08:49:37 GMT" leaves three
  // fields, and "Sun Nov  6 08:49:37 1994" does not end in GMT, so both give -1.
  QList<QByteArray> fields = text.simplified().split(' ');
  if (!fields.isEmpty() && fields.first().endsWith(',')) fields.removeFirst();
  if (fields.size() != 5 || fields[4] != "GMT") return -1;
  const QDate date = QLocale::c().toDate(QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2]),
                                         QStringLiteral("d MMM yyyy"));
  const QTime time = QTime::fromString(QString::fromLatin1(fields[3]), QStringLiteral("hh:mm:ss"));
  if (!date.isValid() || !time.isValid()) return -1;
  return QDateTime(date, time, Qt::UTC).toSecsSinceEpoch();
}

// The range check runs on the 64-bit value before the conversion, so T only receives values inside
// [low, high].
template <class T>
bool parseNumber(const QByteArray& text, qint64 low, qint64 high, T& result) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok || value < low || value > high) return false;
  result = T(value);
  return true;
}

// Only "0" and "1" count as flags: "true", "yes" or a flag given with no value are bad values.
bool parseFlag(const QByteArray& text, bool& result) {
  if (text != "0" && text != "1") return false;
  result = text == "1";
  return true;
}

bool applySwitch(const QByteArray& name, const QByteArray& value, TSwitches& s) {
  if (name == "slow") return parseNumber(value, 0, 60000, s.SlowMs);
  if (name == "truncate") return parseNumber(value, 0, INT_MAX, s.Truncate);
  if (name == "status") return parseNumber(value, 100, 999, s.Status);
  if (name == "type") {
    // The value is stored before the check, but a false return makes Answer send 400, so the
    // stored type is never sent.
    s.Type = value;
    return !value.contains('\r') && !value.contains('\n');  // no header injection
  }
  if (name == "empty") return parseFlag(value, s.Empty);
  if (name == "hang") return parseFlag(value, s.Hang);
  if (name == "nolength") return parseFlag(value, s.NoLength);
  if (name == "nolm") return parseFlag(value, s.NoLastModified);
  if (name == "reset") return parseFlag(value, s.Reset);
  return false;
}

// Returns the first switch that is unknown or has a bad value; empty when all are sound.
QByteArray parseSwitches(const QByteArray& query, TSwitches& s) {
  // Empty items are skipped, so "slow=10&&nolm=1" and a trailing "&" are accepted. Switches apply
  // in order and a repeated switch overwrites the earlier one.
  for (const QByteArray& item : query.split('&')) {
    if (item.isEmpty()) continue;
    const qsizetype equals = item.indexOf('=');
    const QByteArray name = equals < 0 ? item : item.left(equals);
    QByteArray value = equals < 0 ? QByteArray() : item.mid(equals + 1);
    // Plus signs become spaces before percent decoding, so "type=text%2Fplain+x" yields
    // "text/plain x" while "%2B" still yields a plus sign.
    value = QByteArray::fromPercentEncoding(value.replace('+', ' '));
    if (!applySwitch(name, value, s)) return item;
  }
  return {};
}

bool parseRequest(const QByteArray& head, TRequest& request) {
  const QList<QByteArray> lines = head.split('\n');
  // Trimming drops the carriage return of a CRLF line. "GET /cam1.jpg HTTP/1.1" is accepted, while
  // an HTTP/0.9 line without a version is not.
  const QList<QByteArray> parts = lines.first().trimmed().split(' ');
  if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) return false;
  request.Method = parts[0];
  request.Target = parts[1];
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    // Lines with no colon, or with the colon first, are ignored. A repeated header keeps its last
    // value.
    if (colon <= 0) continue;
    const QByteArray name = lines[i].left(colon).trimmed().toLower();
    const QByteArray value = lines[i].mid(colon + 1).trimmed();
    if (name == "authorization") request.Authorization = value;
    if (name == "if-modified-since") request.IfModifiedSince = value;
  }
  return true;
}

// The path and query of an origin-form or absolute-form target.
std::pair<QByteArray, QByteArray> splitTarget(QByteArray target) {
  if (target.startsWith("http://")) {
    const qsizetype slash = target.indexOf('/', 7);
    target = slash < 0 ? QByteArray("/") : target.mid(slash);
  }
  const qsizetype question = target.indexOf('?');
  if (question < 0) return {target, {}};
  return {target.left(question), target.mid(question + 1)};
}

TDemoReply buildReply(const TContent& content, const TSwitches& s) {
  QByteArray head = "HTTP/1.0 " + QByteArray::number(content.Status) + ' ' +
                    reasonPhrase(content.Status) + "\r\n";
  head += "Date: " + httpDate(QDateTime::currentSecsSinceEpoch()) + "\r\n";
  if (content.LastModified >= 0 && !s.NoLastModified)
    head += "Last-Modified: " + httpDate(content.LastModified) + "\r\n";
  head += content.ExtraHeaders;
  // Clearing the body for ?empty happens before Content-Length is computed, so the header says 0.
  QByteArray body = s.Empty ? QByteArray() : content.Body;
  if (!content.Type.isEmpty()) {
    head += "Content-Type: " + s.Type.value_or(content.Type) + "\r\n";
    // The length is that of the whole body, and truncation only follows below, so ?truncate sends
    // fewer bytes than announced. A 304 has no Type and so gets neither header.
    if (!s.NoLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
  }
  head += "\r\n";
  if (s.Truncate >= 0 && s.Truncate < body.size()) body.truncate(s.Truncate);
  // The log summary gives the status and the body bytes actually sent after truncation.
  const QByteArray summary = QByteArray::number(content.Status) + ' ' + QByteArray::number(body.size());
  return {head, body, s.SlowMs, false, false, summary};
}

// A hanging connection, or one closed with a reset.
TDemoReply unanswered(bool hang) {
  // The head and body stay empty, and the connection writes nothing in either case.
  TDemoReply reply;
  reply.Hang = hang;
  reply.Reset = !hang;
  reply.Summary = hang ? "hang" : "reset";
  return reply;
}

TDemoReply textReply(int status, const QByteArray& text, const TSwitches& s = {},
                     const QByteArray& extraHeaders = {}) {
  // A newline is appended to the text. LastModified -1 means no Last-Modified header.
  return buildReply({status, "text/plain", text + '\n', -1, extraHeaders}, s);
}

// The camera's current picture, or 304 when the client has it already.
TDemoReply pictureReply(TDemoCamera& cam, const char* contentType, const QByteArray& ifModifiedSince,
                        const TSwitches& s) {
  TDemoCamera::TFrame frame;
  // Errors thrown while the picture is rendered or encoded become a 500 answer rather than
  // escaping the event loop.
  try {
    frame = cam.FrameAt(QDateTime::currentSecsSinceEpoch());
  } catch (const std::exception& e) {
    return textReply(500, QByteArray("cannot make the picture: ") + e.what(), s);
  }
  // A date at or after the frame's start gives 304: with the frame at 1000, If-Modified-Since of
  // second 1000 gives 304 and 999 gives 200. An absent or unparsable header gives -1, which is
  // below every frame time.
  if (parseHttpDate(ifModifiedSince) >= frame.Time) {
    TContent notModified;
    notModified.Status = 304;
    notModified.LastModified = frame.Time;
    return buildReply(notModified, s);
  }
  return buildReply({200, contentType, frame.Data, frame.Time, {}}, s);
}

// Where the request head ends (after its empty line); -1 while it goes on.
qsizetype headEnd(const QByteArray& data) {
  const qsizetype crlf = data.indexOf("\r\n\r\n");
  const qsizetype lf = data.indexOf("\n\n");
  // Bare-LF heads are accepted, and whichever terminator comes first wins: for "GET /
  // HTTP/1.0\n\n" the lf index is 14, so the head ends at 16.
  if (lf >= 0 && (crlf < 0 || lf < crlf)) return lf + 2;
  return crlf < 0 ? -1 : crlf + 4;
}

// The request line as the log shows it: printable and short.
QByteArray logText(const QByteArray& head) {
  // The result is cut to 200 bytes, and control and non-ASCII bytes become '?', so one request
  // always makes one log line.
  QByteArray line = head.left(head.indexOf('\n')).trimmed().left(200);
  for (char& c : line)
    if (uchar(c) < 0x20 || uchar(c) >= 0x7F) c = '?';
  return line;
}

// One client: reads its request head, then carries out the server's reply.
class TDemoConnection : public QObject {
 public:
  TDemoConnection(QTcpSocket* socket, TDemoServer& server)
      : QObject(&server), socket_(socket), server_(server) {
    // The server owns the connection and the connection owns the socket, so deleteLater on
    // disconnect frees both.
    socket_->setParent(this);
    connect(socket_, &QTcpSocket::readyRead, this, &TDemoConnection::read);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    pieces_.callOnTimeout(this, &TDemoConnection::sendPiece);
    // Data that arrived before the readyRead connection was made is picked up here.
    read();
  }

 private:
  void read() {
    const QByteArray data = socket_->readAll();
    // After the answer, data is still read so the socket buffer does not grow, but it is ignored.
    if (answered_) return;  // whatever follows the head is of no interest
    request_ += data;
    const qsizetype end = headEnd(request_);
    // The request waits for more data until a head end appears or the buffer passes 16 KiB.
    if (end < 0 && request_.size() <= kMaxRequestBytes) return;
    answered_ = true;
    // A head that ends beyond the limit is refused the same way as one that never ends.
    if (end < 0 || end > kMaxRequestBytes)
      carryOut(textReply(400, "request head longer than 16 KiB"));
    else
      carryOut(server_.Answer(request_.left(end)));
  }

  void carryOut(const TDemoReply& reply) {
    server_.Log(socket_->peerAddress().toString().toLatin1() + ':' +
                QByteArray::number(socket_->peerPort()) + " \"" + logText(request_) + "\" " +
                reply.Summary);
    // A hanging connection keeps its socket open and writes nothing until the client gives up.
    if (reply.Hang) return;
    if (reply.Reset) return resetConnection();
    socket_->write(reply.Head);
    body_ = reply.Body;
    // With ?slow, the timer sends 512 bytes per tick: a 1200-byte body goes out as 512, 512 and
    // 176 bytes over three ticks.
    if (reply.PieceDelayMs > 0 && !body_.isEmpty()) return pieces_.start(reply.PieceDelayMs);
    socket_->write(body_);
    socket_->disconnectFromHost();
  }

  void sendPiece() {
    const qsizetype size = qMin<qsizetype>(kPieceBytes, body_.size() - sent_);
    socket_->write(body_.constData() + sent_, size);
    sent_ += size;
    if (sent_ < body_.size()) return;
    pieces_.stop();
    socket_->disconnectFromHost();
  }

  // Closing with a zero linger time makes the kernel send a reset.
  void resetConnection() {
    // Linger on with a zero timeout makes abort() send a reset instead of an orderly close.
    const linger hard{1, 0};
    setsockopt(int(socket_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    socket_->abort();
  }

  QTcpSocket* socket_;
  TDemoServer& server_;
  QByteArray request_;
  bool answered_ = false;
  QByteArray body_;
  qsizetype sent_ = 0;
  QTimer pieces_;
};

}  // namespace

TDemoServer::TDemoServer(const TDemoOptions& options, QObject* parent)
    : QObject(parent), options_(options) {
  // Camera numbers run from 1 to Cameras and sit at index number - 1, which camera() relies on.
  for (int number = 1; number <= options.Cameras; ++number)
    cameras_.push_back(std::make_unique<TDemoCamera>(number, options));
  connect(&server_, &QTcpServer::newConnection, this, &TDemoServer::acceptConnections);
}

QString TDemoServer::Listen() {
  server_.setListenBacklogSize(1024);  // a burst of clients connecting at once
  if (server_.listen(QHostAddress::LocalHost, options_.Port)) return {};
  return server_.errorString();
}

void TDemoServer::acceptConnections() {
  while (QTcpSocket* socket = server_.nextPendingConnection()) new TDemoConnection(socket, *this);
}

void TDemoServer::Log(const QByteArray& line) const {
  if (!options_.Quiet) std::fprintf(stderr, "%s\n", line.constData());
}

bool TDemoServer::authorised(const QByteArray& authorization) const {
  // The scheme name is compared without regard to case. The decoded credentials must equal
  // "User:Password" in UTF-8 exactly.
  const QList<QByteArray> parts = authorization.simplified().split(' ');
  if (parts.size() != 2 || parts[0].toLower() != "basic") return false;
  return QByteArray::fromBase64(parts[1]) == (options_.User + ':' + options_.Password).toUtf8();
}

TDemoCamera* TDemoServer::camera(const QByteArray& path) const {
  const QByteArray suffix = QByteArray(".") + options_.Format->Extension;
  if (!path.startsWith("/cam") || !path.endsWith(suffix)) return nullptr;
  // For "/cam12.jpg" with suffix ".jpg" the digits are "12". "/cam.jpg" leaves none and fails to
  // parse.
  const QByteArray digits = path.mid(4, path.size() - 4 - suffix.size());
  int number = 0;
  // The round trip rejects spellings that parse to the same number, such as "/cam012.jpg" or
  // "/cam+1.jpg", as well as numbers above Cameras.
  if (!parseNumber(digits, 1, options_.Cameras, number) || QByteArray::number(number) != digits)
    return nullptr;
  return cameras_[size_t(number - 1)].get();
}

TDemoReply TDemoServer::Answer(const QByteArray& head) {
  TRequest request;
  if (!parseRequest(head, request)) return textReply(400, "malformed request line");
  const auto [path, query] = splitTarget(request.Target);
  TSwitches s;
  if (const QByteArray bad = parseSwitches(query, s); !bad.isEmpty())
    return textReply(400, "unknown switch or bad value: " + bad);
  // Hang and reset come before the method and authorisation checks, so they work on any request
  // whose switches are valid.
  if (s.Hang || s.Reset) return unanswered(s.Hang);
  if (request.Method != "GET") return textReply(501, "only GET is served", s);
  // Authorisation is checked before the path, so a client without credentials cannot tell which
  // cameras exist.
  if (options_.RequireAuth && !authorised(request.Authorization))
    return textReply(401, "authorisation required", s, "WWW-Authenticate: Basic realm=\"democam\"\r\n");
  TDemoCamera* cam = camera(path);
  if (!cam) return textReply(404, "no camera at " + path, s);
  // A forced status is only used on a valid camera path. It replaces the picture with a short text
  // body.
  if (s.Status)
    return textReply(s.Status, QByteArray::number(s.Status) + ' ' + reasonPhrase(s.Status), s);

  return pictureReply(*cam, options_.Format->ContentType, request.IfModifiedSince, s);
}
