#include "net/httpcli.h"

#include <QCoreApplication>
#include <QEvent>
#include <QIODevice>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>

namespace {

const QEvent::Type kPrivateMessage = QEvent::Type(QEvent::registerEventType());

class TPrivateMessage : public QEvent {
 public:
  TPrivateMessage(int which, int serial) : QEvent(kPrivateMessage), which(which), serial(serial) {}
  const int which;
  const int serial;
};

// A floor, or the shorter one a test asks for.
int Floor(const char* testVariable, int ms) {
  const int test = qEnvironmentVariableIntValue(testVariable);
  return test > 0 && test < ms ? test : ms;
}

QString Seconds(int ms) { return QString::number(ms / 1000.0) + QStringLiteral(" s"); }

QString ErrorWithCode(int code) {
  return QStringLiteral("%1 (Error #%2)").arg(WSocketErrorDesc(code)).arg(code);
}

// CR, LF or NUL copied from an answer into the next request would end a
// header line early and start one of the server's choosing.
bool HasLineBreak(const QString& text) {
  return std::any_of(text.cbegin(), text.cend(),
                     [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; });
}

bool IsRedirectStatus(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

int THttpCli::HeaderNumber(const QByteArray& text) {
  bool ok = false;
  int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

QString HideCredentials(const QString& line) {
  const qsizetype colon = line.indexOf(':');
  if (colon < 0) return line;
  const QString name = line.left(colon).trimmed();
  if (name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) != 0 &&
      name.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) != 0)
    return line;
  const QString value = line.mid(colon + 1).trimmed();
  const QString scheme = value.section(' ', 0, 0);
  QString shown = line.left(colon) + QStringLiteral(": ") + scheme;
  if (scheme.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0) {
    static const QRegularExpression user(QStringLiteral("(?:^|[\\s,])username\\s*=\\s*(\"[^\"]*\")"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = user.match(value);
    if (match.hasMatch())
      return shown + QStringLiteral(" username=") + match.captured(1) + QStringLiteral(" (response hidden)");
  }
  return shown + QStringLiteral(" (hidden)");
}

THttpCli::THttpCli(QObject* parent) : QObject(parent) {
  socket_.DnsAllFamilies = true;
  socket_.OnSslHandshakeDone = [this](TWSocket*, int error) { TlsReady(error); };
  socket_.OnDnsLookupDone = [this](TWSocket*, int error) { SocketDnsLookupDone(error); };
  socket_.OnSessionConnected = [this](TWSocket*, int error) { SocketSessionConnected(error); };
  socket_.OnDataAvailable = [this](TWSocket*, int) { SocketDataAvailable(); };
  socket_.OnDataSent = [this](TWSocket*, int) { SocketDataSent(); };
  socket_.OnSessionClosed = [this](TWSocket*, int error) { SessionClosed(error); };
  idleTimer_.setSingleShot(true);
  limitTimer_.setSingleShot(true);
  connect(&idleTimer_, &QTimer::timeout, this, [this] {
    EndLikeAbort("Timeout: nothing received for " + Seconds(idleTimer_.interval()), httperrTimeout);
  });
  connect(&limitTimer_, &QTimer::timeout, this, [this] {
    EndLikeAbort("Timeout: request not done within " + Seconds(limitTimer_.interval()), httperrTimeout);
  });
}

THttpCli::~THttpCli() {
  // The socket dies with us: its events must not reach a half-destroyed client.
  socket_.OnSessionClosed = nullptr;
  socket_.OnDnsLookupDone = nullptr;
}

void THttpCli::Post() {
  if (state_ != httpReady) throw EHttpException(QStringLiteral("HTTP component is busy"), httperrBusy);
  if (!SendStream)
    throw EHttpException(QStringLiteral("HTTP component has nothing to post"), httperrNoData);
  StartRequest(httpPOST);
}

void THttpCli::StartRequest(THttpRequest type) {
  if (state_ != httpReady) throw EHttpException(QStringLiteral("HTTP component is busy"), httperrBusy);
  if (socket_.State() != wsClosed) socket_.Abort();
  ++serial_;
  requestStarted_ = true;
  ending_ = false;
  rcvdHeader_.clear();
  authenticateList_.clear();
  requestType_ = type;
  requestDoneError_ = 0;
  socket_.OnSessionClosed = [this](TWSocket*, int error) { SessionClosed(error); };
  SetState(httpNotConnected);
  docName_.clear();
  reasonPhrase_.clear();
  contentType_.clear();
  statusCode_ = contentLength_ = 0;
  rcvdCount_ = sentCount_ = 0;
  headerLines_ = bodyChunks_ = 0;
  headerBytes_ = 0;
  headerLineCount_ = 0;
  rcvFill_ = 0;
  connected_ = locationSeen_ = posting_ = false;
  redirects_ = 0;
  handler_ = Handler::Header;
  tunnelling_ = collectingAuth_ = digestActive_ = staleRetried_ = mjpeg_ = false;
  basicAsked_ = basicSent_ = httpsDowngrade_ = unsafeLine_ = false;
  authListStart_ = 0;
  if (type == httpPOST) SendStream->seek(0);
  StartTimers();
  SetTarget();
  StartLookup();
}

void THttpCli::StartTimers() {
  idleTimer_.start(Floor("RERUVUDOD_TEST_IDLE_FLOOR_MS", kIdleFloorMs));
  if (RequestTimeLimit >= 0) {
    const int ceiling = Floor("RERUVUDOD_TEST_REQUEST_CEILING_MS", kRequestCeilingMs);
    limitTimer_.start(RequestTimeLimit > 0 ? RequestTimeLimit : ceiling);
  } else {
    limitTimer_.stop();
  }
  socket_.SslHandshakeTimeout = Floor("RERUVUDOD_TEST_HANDSHAKE_FLOOR_MS", kHandshakeFloorMs);
}

void THttpCli::SetTarget() {
  THttpUrlParts url = ParseURL(URL);
  scheme_ = url.Proto.isEmpty() ? QStringLiteral("http") : url.Proto;
  targetHost_ = url.Host;
  urlPort_ = url.Port;
  urlPath_ = url.Path.isEmpty() ? QStringLiteral("/") : url.Path;
  if (!url.User.isEmpty()) {
    Username = url.User;
    Password = url.Pass;
  }
  credOrigin_ = CurrentOrigin();
  ApplyTarget();
}

QString THttpCli::CurrentOrigin() const {
  return scheme_.toLower() + "://" + targetHost_.toLower() + ':' + EffectiveUrlPort(scheme_, urlPort_);
}

bool THttpCli::CredentialsApply() const { return !Username.isEmpty() && CurrentOrigin() == credOrigin_; }

bool THttpCli::Https() const { return scheme_.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0; }

void THttpCli::ApplyTarget() {
  if (Proxy.isEmpty() || Https()) {
    // https through a proxy runs in a tunnel: the target stays the path.
    hostname_ = targetHost_;
    port_ = urlPort_.isEmpty() ? EffectiveUrlPort(scheme_, QString()) : urlPort_;
    path_ = urlPath_;
  }
  if (Tunnelled()) {
    THttpUrlParts proxy = ParseURL(Proxy);
    hostname_ = proxy.Host;
    port_ = proxy.Port.isEmpty() ? ProxyPort : proxy.Port;
  } else if (!Proxy.isEmpty()) {
    // The URL's port stays in the absolute target: without it the proxy
    // would ask the wrong port.
    path_ = scheme_ + "://" + targetHost_ + (urlPort_.isEmpty() ? QString() : ":" + urlPort_) +
            urlPath_;
    THttpUrlParts proxy = ParseURL(Proxy);
    hostname_ = proxy.Host;
    port_ = proxy.Port.isEmpty() ? ProxyPort : proxy.Port;
  }
  docName_ = DocNameOf(urlPath_);
}

void THttpCli::SetState(THttpState state) {
  if (state == state_) return;
  state_ = state;
  if (OnStateChange) OnStateChange(this);
  if (state == httpReady) PostMessage(kMsgRequestDone);
}

void THttpCli::PostMessage(int which) {
  QCoreApplication::postEvent(this, new TPrivateMessage(which, serial_));
}

void THttpCli::customEvent(QEvent* event) {
  if (event->type() != kPrivateMessage) return;
  auto* message = static_cast<TPrivateMessage*>(event);
  if (message->serial != serial_) return;
  try {
    switch (message->which) {
      case kMsgRequestDone:
        if (OnRequestDone) OnRequestDone(this, requestType_, requestDoneError_);
        break;
      case kMsgReady:
        SetState(httpReady);
        break;
      case kMsgRedirect:
        if (state_ == httpAborting || ending_) break;
        headerLines_ = bodyChunks_ = 0;
        rcvFill_ = 0;
        contentLength_ = 0;
        contentType_.clear();
        handler_ = Handler::Header;
        mjpeg_ = tunnelling_ = false;
        StartLookup();
        break;
      case kMsgNextAddress:
        // The next address of the host, after the last one refused.
        socket_.OnSessionClosed = [this](TWSocket*, int error) { SessionClosed(error); };
        if (state_ == httpAborting || ending_) break;
        ++addressIndex_;
        ConnectNext();
        break;
    }
  } catch (const std::exception& e) {
    qWarning("THttpCli: unhandled error in an event: %s", e.what());
  }
}

void THttpCli::StartLookup() {
  SetState(httpDnsLookup);
  try {
    socket_.DnsLookup(hostname_);
  } catch (const ESocketException&) {
    // Only an empty host name gets here; it cannot resolve.
    Fail(QStringLiteral("can't resolve hostname to IP address"));
  }
}

void THttpCli::Fail(const QString& reason) {
  statusCode_ = 404;
  reasonPhrase_ = reason;
  CloseHandler();
}

// A refused certificate or key must not read like a missing picture: every
// failure of TLS ends with the same error, whichever step found it.
void THttpCli::FailTls(const QString& reason) {
  requestDoneError_ = WSATLSFAILED;
  Fail(reason);
}

void THttpCli::TlsTimedOut() {
  requestDoneError_ = httperrTimeout;
  Fail("Timeout: " + socket_.SslErrorText());
}

void THttpCli::SocketDnsLookupDone(int error) {
  if (state_ != httpDnsLookup) return;
  if (error != 0) return Fail(QStringLiteral("can't resolve hostname to IP address"));
  addresses_ = socket_.DnsResultList();
  if (addresses_.isEmpty()) addresses_ << socket_.DnsResult();
  addressIndex_ = 0;
  ConnectNext();
}

void THttpCli::ConnectNext() {
  SetState(httpNotConnected);
  QStringList pins;
  if (Https() && !SslPin.isEmpty() && !TTlsSession::ParsePins(SslPin, pins))
    return FailTls(QStringLiteral("Certificate pin '%1' is not of the form sha256//BASE64").arg(SslPin));
  socket_.SslEnable = Https() && !Tunnelled();
  socket_.SslServerName = UnbracketedHost(targetHost_);
  socket_.SslPins = pins;
  socket_.SslVerify = true;
  try {
    socket_.SetAddr(addresses_[addressIndex_]);
    socket_.SetPort(port_);
    socket_.SetProto(QStringLiteral("tcp"));
    socket_.Connect();
  } catch (const ESocketException& e) {
    // Failures of the port conversion carry no socket code of their own.
    int code = e.ErrorCode ? e.ErrorCode : WSAEINVAL;
    if (addressIndex_ + 1 < addresses_.size()) {
      socket_.OnSessionClosed = nullptr;
      socket_.Close();
      socket_.OnSessionClosed = [this](TWSocket*, int error) { SessionClosed(error); };
      ++addressIndex_;
      return ConnectNext();
    }
    requestDoneError_ = code;
    statusCode_ = 404;
    reasonPhrase_ = "can't connect: " + ErrorWithCode(code);
    socket_.Close();
    CloseHandler();
  }
}

void THttpCli::SocketSessionConnected(int error) {
  if (error == WSATLSFAILED && socket_.SslTimedOut()) return TlsTimedOut();
  if (error == WSATLSFAILED) return FailTls(socket_.SslErrorText());
  if (error != 0 && addressIndex_ + 1 < addresses_.size()) {
    // The socket closes this attempt once we return; the next starts afterwards.
    socket_.OnSessionClosed = nullptr;
    return PostMessage(kMsgNextAddress);
  }
  if (error != 0) return Fail(ErrorWithCode(error));
  connected_ = true;
  handler_ = Handler::Header;
  SetState(httpWaitingHeader);
  if (Tunnelled() && !socket_.SslActive()) return StartTunnel();
  try {
    SendRequest();
  } catch (const std::exception&) {
    socket_.Close();
  }
}

void THttpCli::SendCommand(const QString& line) {
  // The caller sends nothing once a line has been refused.
  if (HasLineBreak(line)) {
    unsafeLine_ = true;
    return;
  }
  if (OnCommand) OnCommand(this, line);
  headerStream_ += line.toUtf8();
  headerStream_ += "\r\n";
}

void THttpCli::SendRequest() {
  static const char* const kMethods[] = {"GET", "GET", "POST", "HEAD"};
  const bool post = requestType_ == httpPOST;
  headerStream_.clear();
  unsafeLine_ = false;
  if (OnHeaderBegin) OnHeaderBegin(this);
  SendCommand(QString::fromLatin1(kMethods[requestType_]) + " " + path_ + " HTTP/1.0");
  if (!Sender.isEmpty()) SendCommand("From: " + Sender);
  if (!Reference.isEmpty()) SendCommand("Referer: " + Reference);
  if (post && !ContentTypePost.isEmpty()) SendCommand("Content-Type: " + ContentTypePost);
  if (!Agent.isEmpty()) SendCommand("User-Agent: " + Agent);
  // Virtual hosts and cameras' request checks compare the whole authority.
  QString host = targetHost_;
  if (host.contains(u':') && !host.startsWith(u'[')) host = u'[' + host + u']';
  const QString port = EffectiveUrlPort(scheme_, urlPort_);
  SendCommand("Host: " + (port == EffectiveUrlPort(scheme_, QString()) ? host : host + ':' + port));
  if (NoCache) SendCommand(QStringLiteral("Pragma: no-cache"));
  if (post) SendCommand(QStringLiteral("Content-Length: %1").arg(SendStream->size()));
  if (ModifiedSince != 0) SendCommand("If-Modified-Since: " + RFC1123Date(ModifiedSince));
  basicSent_ = false;
  if (CredentialsApply() && digestActive_) {
    SendCommand("Authorization: " + DigestAuthorization(digest_, Username, Password,
                                                        QString::fromLatin1(kMethods[requestType_]), path_,
                                                        NewDigestCnonce(), 1));
  } else if (CredentialsApply() && (basicAsked_ || !IsUrlScheme(AuthScheme, "Digest"))) {
    // A server never challenged gets Basic at once, as it always did.
    SendCommand("Authorization: Basic " +
                QString::fromLatin1((Username + ":" + Password).toUtf8().toBase64()));
    basicSent_ = true;
  }
  if (!Proxy.isEmpty() && !ProxyUsername.isEmpty() && !Tunnelled())
    SendCommand("Proxy-Authorization: Basic " +
                QString::fromLatin1((ProxyUsername + ":" + ProxyPassword).toUtf8().toBase64()));
  if (!Cookie.isEmpty()) SendCommand("Cookie: " + Cookie);
  if (unsafeLine_) {
    headerStream_.clear();
    return EndLikeAbort(QStringLiteral("Request refused: a header line would hold a line break"),
                        httperrRefused);
  }
  if (OnHeaderEnd) OnHeaderEnd(this);
  SendCommand(QString());
  QByteArray header = std::move(headerStream_);
  headerStream_.clear();
  if (post) {
    posting_ = true;
    if (OnSendBegin) OnSendBegin(this);
  }
  socket_.SendStr(header);
}

void THttpCli::SocketDataSent() {
  if (posting_) SendPostPiece();
}

void THttpCli::SendPostPiece() {
  char piece[kBufferSize];
  qint64 n = SendStream ? SendStream->read(piece, sizeof piece) : 0;
  if (n <= 0) {
    posting_ = false;
    if (OnSendEnd) OnSendEnd(this);
    return;
  }
  sentCount_ += n;
  if (OnSendData) OnSendData(this, piece, int(n));
  socket_.Send(piece, int(n));
}

void THttpCli::SocketDataAvailable() {
  if (state_ == httpWaitingBody && rcvFill_ == 0 && requestStarted_) {
    if (!bodyBuf_) bodyBuf_ = std::make_unique<char[]>(kBodyBufferSize);
    int n = socket_.Receive(bodyBuf_.get(), kBodyBufferSize);
    if (n <= 0) return;
    if (idleTimer_.isActive()) idleTimer_.start();
    BodyChunk(bodyBuf_.get(), n);
    return;
  }
  int n = socket_.Receive(rcvBuf_ + rcvFill_, kBufferSize - rcvFill_ - 1);
  if (!requestStarted_ || n <= 0) return;
  if (idleTimer_.isActive()) idleTimer_.start();
  rcvFill_ += n;
  rcvBuf_[rcvFill_] = 0;
  if (state_ == httpWaitingBody) {
    int fill = rcvFill_;
    rcvFill_ = 0;
    BodyChunk(rcvBuf_, fill);
    return;
  }
  ProcessLines();
}

void THttpCli::ProcessLines() {
  // The end of the header hands the rest of the buffer to the body handler.
  while (rcvFill_ > 0 && connected_ && handler_ == Handler::Header) {
    const char* lf = static_cast<const char*>(std::memchr(rcvBuf_, '\n', size_t(rcvFill_)));
    if (!lf) {
      // A full buffer without a line end would never make progress.
      if (rcvFill_ >= kBufferSize - 1)
        EndLikeAbort(QStringLiteral("Header line too long"), httperrOverflow);
      return;
    }
    int len = int(lf - rcvBuf_);
    QByteArray line(rcvBuf_, len > 0 && rcvBuf_[len - 1] == '\r' ? len - 1 : len);
    rcvFill_ -= len + 1;
    std::memmove(rcvBuf_, lf + 1, size_t(rcvFill_));
    lastResponse_ = line;
    if (tunnelling_) {
      TunnelLine(line);
    } else if (state_ == httpWaitingHeader || state_ == httpWaitingBody) {
      HeaderLine(line);
    } else if (OnTrace) {
      OnTrace(this, QString::fromLatin1(line));
    }
  }
}

void THttpCli::HeaderLine(const QByteArray& line) {
  if (headerLines_++ == 0) {
    authListStart_ = int(authenticateList_.size());
    if (OnHeaderBegin) OnHeaderBegin(this);
  }
  if (line.isEmpty()) {
    if (collectingAuth_) return AuthHeaderEnd();
    if (!locationSeen_) return HeaderEnd();
    socket_.OnSessionClosed = [this](TWSocket*, int) { RedirectHandler(); };
    socket_.Close();
    return;
  }
  if (HeaderTooLarge(line.size() + 2)) return EndLikeAbort(QStringLiteral("Header too large"), httperrOverflow);
  QString text = QString::fromLatin1(line);
  rcvdHeader_ << text;
  if (line.startsWith("HTTP/1.0") || line.startsWith("HTTP/1.1")) {
    statusCode_ = HeaderNumber(line.mid(kStatusCodeAt, kStatusCodeDigits));
    reasonPhrase_ = text.mid(kReasonAt);
  } else if (int colon = int(text.indexOf(':')); colon >= 0) {
    QString name = text.left(colon).toLower();
    QString value = text.mid(colon + 2);
    if (name == QLatin1String("location")) {
      FollowLocation(value);
      if (state_ == httpAborting) return;
    } else if (name == QLatin1String("content-length"))
      contentLength_ = HeaderNumber(line.mid(colon + 2));
    else if (name == QLatin1String("content-type"))
      contentType_ = value;
    else if (name == QLatin1String("www-authenticate"))
      authenticateList_ << value;
  }
  if (collectingAuth_) return;
  if (OnHeaderData) OnHeaderData(this);
  if (statusCode_ >= 400 && connected_) {
    // A 401 may ask for Digest: its challenges are read, without being
    // reported, before the connection closes.
    if (statusCode_ == 401 && CredentialsApply() && !staleRetried_)
      collectingAuth_ = true;
    else if (!ReadErrorBody)
      socket_.Close();
  }
}

// Counts one more header line of rawBytes (its line end included).
bool THttpCli::HeaderTooLarge(qsizetype rawBytes) {
  headerBytes_ += rawBytes;
  return headerBytes_ > kMaxHeaderSize || ++headerLineCount_ > kMaxHeaderLines;
}

void THttpCli::AuthHeaderEnd() {
  collectingAuth_ = false;
  const QStringList offers = authenticateList_.mid(authListStart_);
  bool digestOffered = false, basicOffered = false;
  for (const QString& offer : offers) {
    const QString scheme = offer.trimmed().section(u' ', 0, 0);
    digestOffered = digestOffered || IsUrlScheme(scheme, "Digest");
    basicOffered = basicOffered || IsUrlScheme(scheme, "Basic");
  }
  TDigestChallenge challenge;
  const bool answerable = ChooseDigestChallenge(offers, challenge);
  // A Digest server we cannot answer still must not get Basic unasked.
  if (answerable || (digestOffered && !basicOffered))
    AuthScheme = QStringLiteral("Digest");
  else if (basicOffered)
    AuthScheme = QStringLiteral("Basic");
  const auto restart = [this] {
    socket_.OnSessionClosed = [this](TWSocket*, int) { RestartAfterClose(); };
    socket_.Close();
  };
  if (answerable) {
    if (HasLineBreak(challenge.Realm) || HasLineBreak(challenge.Nonce) || HasLineBreak(challenge.Opaque) ||
        HasLineBreak(challenge.Algorithm))
      return EndLikeAbort(QStringLiteral("Authorization challenge refused: it holds a line break"),
                          httperrRefused);
    // A wrong password is answered once; a stale nonce once more.
    if (digestActive_ && !challenge.Stale) return socket_.Close();
    if (digestActive_) staleRetried_ = true;
    digestActive_ = true;
    digest_ = challenge;
    return restart();
  }
  // Basic goes once, and only where it was asked for: a refusal of it is the answer.
  if (basicOffered && !basicSent_) {
    basicAsked_ = true;
    return restart();
  }
  socket_.Close();
}

void THttpCli::HeaderEnd() {
  if (docName_.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive) &&
      contentType_ == QLatin1String("text/html")) {
    docName_.chop(3);
    docName_ += QLatin1String("htm");
  }
  SetState(httpWaitingBody);
  handler_ = Handler::Body;
  if (OnHeaderEnd) OnHeaderEnd(this);
  StartMjpeg();
  if (rcvFill_ > 0 && state_ == httpWaitingBody && connected_) {
    int fill = rcvFill_;
    rcvFill_ = 0;
    BodyChunk(rcvBuf_, fill);
  }
  rcvFill_ = 0;
}

void THttpCli::BodyChunk(const char* data, int len) {
  if (mjpeg_) return MjpegData(data, len);
  if (rcvdCount_ + len > kMaxDocumentSize)
    return EndLikeAbort(QStringLiteral("Document too large"), httperrOverflow);
  // The chunk stays in the receive buffer while its events run: no copy.
  lastResponse_ = QByteArray::fromRawData(data, len);
  if (bodyChunks_++ == 0 && OnDocBegin) OnDocBegin(this);
  rcvdCount_ += len;
  if (OnDocData) OnDocData(this, data, len);
  if (RcvdStream) RcvdStream->write(data, len);
}

void THttpCli::FollowLocation(const QString& location) {
  // Only a redirection leads elsewhere: a Location beside a 401's challenge
  // or a picture is no reason to carry the request to another server.
  if (!IsRedirectStatus(statusCode_)) return;
  // A server that keeps redirecting gets its last answer taken as it is.
  if (redirects_ >= kMaxRedirects || location.isEmpty()) return;
  if (HasLineBreak(location))
    return EndLikeAbort(QStringLiteral("Redirect refused: its location holds a line break"), httperrRefused);
  // A fragment is the browser's business; it never goes to a server.
  const QString ref = location.left(location.indexOf(u'#'));
  const QString before = CurrentOrigin();
  const bool wasHttps = Https();
  if (const qsizetype schemeLength = UrlSchemeLength(ref); schemeLength >= 0) {
    const QString scheme = ref.left(schemeLength);
    if ((!IsUrlScheme(scheme, "http") && !IsUrlScheme(scheme, "https")) ||
        ref.mid(schemeLength + 1, 2) != QLatin1String("//"))
      return EndLikeAbort(QStringLiteral("Redirect refused: not an http or https address"), httperrRefused);
    scheme_ = scheme.toLower();
    SetAuthority(ref.mid(schemeLength + 3));
  } else if (ref.startsWith(QLatin1String("//"))) {
    // A network-path reference keeps the scheme.
    SetAuthority(ref.mid(2));
  } else if (ref.startsWith(u'/')) {
    urlPath_ = ref;
  } else if (ref.startsWith(u'?')) {
    urlPath_ = urlPath_.left(urlPath_.indexOf(u'?')) + ref;
  } else {
    QString base = urlPath_.left(urlPath_.indexOf('?'));
    urlPath_ = base.left(base.lastIndexOf('/') + 1) + ref;
  }
  ++redirects_;
  locationSeen_ = true;
  // Digest state belongs to the server that challenged: its answers are
  // crackable offline by any other.
  if (CurrentOrigin() != before) digestActive_ = staleRetried_ = basicAsked_ = false;
  if (wasHttps && !Https()) httpsDowngrade_ = true;
  ApplyTarget();
}

// Host and port from the authority of an absolute or network-path
// reference, with the path after it.  User information in it is dropped:
// credentials come from the user, never from a server.
void THttpCli::SetAuthority(const QString& rest) {
  qsizetype end = rest.size();
  for (QChar c : {u'/', u'?'})
    if (const qsizetype at = rest.indexOf(c); at >= 0 && at < end) end = at;
  const THttpUrlParts url = ParseURL("http://" + rest.left(end));
  targetHost_ = url.Host;
  urlPort_ = url.Port;
  urlPath_ = rest.mid(end);
  if (!urlPath_.startsWith(u'/')) urlPath_.prepend(u'/');
}

void THttpCli::RedirectHandler() {
  locationSeen_ = false;
  if (OnLocationChange) OnLocationChange(this);
  RestartAfterClose();
}

void THttpCli::RestartAfterClose() {
  connected_ = false;
  socket_.OnSessionClosed = [this](TWSocket*, int error) { SessionClosed(error); };
  PostMessage(kMsgRedirect);
}

// A connection that breaks (reset, not a plain close) before any status line
// is a network failure like a refused connect: it must not look like a server
// that simply said nothing.
void THttpCli::SessionClosed(int error) {
  // A record that failed to decrypt leaves the document cut short, whatever
  // came before it.
  if (error != 0 && !ending_ && state_ != httpAborting && socket_.SslActive() &&
      !socket_.SslErrorText().isEmpty()) {
    requestDoneError_ = WSATLSFAILED;
    statusCode_ = 404;
    reasonPhrase_ = socket_.SslErrorText();
  } else if (error != 0 && !ending_ && statusCode_ == 0 && state_ != httpAborting) {
    statusCode_ = 404;
    reasonPhrase_ = ErrorWithCode(error);
  }
  CloseHandler();
}

void THttpCli::CloseHandler() {
  if (ending_) return;
  ending_ = true;
  connected_ = false;
  idleTimer_.stop();
  limitTimer_.stop();
  if (bodyChunks_ > 0 && OnDocEnd) OnDocEnd(this);
  PostMessage(kMsgReady);
}

void THttpCli::Abort() {
  if (state_ == httpReady) {
    if (socket_.State() != wsClosed) socket_.Close();
    return;
  }
  EndLikeAbort(QStringLiteral("Connection aborted on request"), httperrAborted);
}

void THttpCli::EndLikeAbort(const QString& reason, int error) {
  if (state_ == httpAborting) return;
  THttpState old = state_;
  SetState(httpAborting);
  if (old == httpDnsLookup) socket_.CancelDnsLookup();
  statusCode_ = 404;
  reasonPhrase_ = reason;
  requestDoneError_ = error;
  // Between a redirection's close and its next lookup no socket event is
  // left to end the request.
  if (old == httpDnsLookup || socket_.State() == wsClosed)
    CloseHandler();
  else
    socket_.Close();
}
