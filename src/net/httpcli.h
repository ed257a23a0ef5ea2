// Asynchronous HTTP/1.0 client: one document at a time, every step reported
// as an event on the GUI thread.  The completion always comes from a posted
// event, so its handler may start the next request on the same client.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>

#include "net/httpdate.h"
#include "net/httpdigest.h"
#include "net/httpmultipart.h"
#include "net/httpurl.h"
#include "net/wsocket.h"

class QIODevice;

enum THttpState {
  httpReady,
  httpNotConnected,
  httpDnsLookup,
  httpWaitingHeader,
  httpWaitingBody,
  httpAborting
};
enum THttpRequest { httpNone, httpGET, httpPOST, httpHEAD };

// Codes of EHttpException and of RequestDoneError set by the client itself.
enum : int {
  httperrNoError = 0,
  httperrBusy = 1,
  httperrNoData = 2,
  httperrAborted = 3,
  httperrOverflow = 4,  // header line or document beyond what the client holds
  // The server asked for something unsafe (a header that would carry a line
  // break, a redirect to a scheme the client does not speak) or a proxy
  // refused the tunnel; the reason says which.
  httperrRefused = 5,
  httperrTimeout = 6,  // nothing received for too long, or the request's time ran out
};

class EHttpException : public std::runtime_error {
 public:
  EHttpException(const QString& message, int code)
      : std::runtime_error(message.toStdString()), ErrorCode(code) {}
  const int ErrorCode;
};

// A request line as a trace may show it: the secret of an Authorization or
// Proxy-Authorization header replaced ("Basic (hidden)"; a Digest answer
// keeps its user name).
QString HideCredentials(const QString& line);

class THttpCli : public QObject {
 public:
  using TNotifyEvent = std::function<void(THttpCli* Sender)>;
  using TDocDataEvent = std::function<void(THttpCli* Sender, const char* Buffer, int Len)>;
  using TOnCommand = std::function<void(THttpCli* Sender, const QString& Line)>;
  using THttpRequestDone = std::function<void(THttpCli* Sender, THttpRequest RqType, int Error)>;

  // Beyond these sizes a response ends the request (memory stays bounded).
  static constexpr int kBufferSize = 8192;
  // The body is read in bigger pieces: a picture then takes a few reads
  // and events instead of a hundred.
  static constexpr int kBodyBufferSize = 65536;
  static constexpr qint64 kMaxDocumentSize = 64 * 1024 * 1024;
  static constexpr qint64 kMaxHeaderSize = 1024 * 1024;
  // Each line is kept as an entry of RcvdHeader: a megabyte of tiny lines
  // would cost far more than a megabyte.  No camera sends a tenth of these.
  static constexpr int kMaxHeaderLines = 10000;
  static constexpr int kMaxRedirects = 20;
  // Floors that hold whatever the caller's own time-out: a server that
  // accepts and then sends nothing, or a byte now and then, must not hold a
  // session for ever.  RERUVUDOD_TEST_*_MS shortens them for tests.
  static constexpr int kIdleFloorMs = 5 * 60 * 1000;       // no byte received
  static constexpr int kHandshakeFloorMs = 60 * 1000;      // TLS handshake
  static constexpr int kRequestCeilingMs = 15 * 60 * 1000;  // whole request, see RequestTimeLimit

  explicit THttpCli(QObject* parent = nullptr);
  ~THttpCli() override;

  QString URL;
  QString Proxy;
  QString ProxyPort = "80";
  QString Username, Password;
  QString ProxyUsername, ProxyPassword;
  QString Sender;     // "From"
  QString Agent;      // "User-Agent"
  QString Reference;  // "Referer"
  bool NoCache = false;
  double ModifiedSince = 0;
  QString Cookie;
  QString ContentTypePost = "application/x-www-form-urlencoded";
  bool MultiThreaded = false;
  int Tag = 0;
  QIODevice* RcvdStream = nullptr;  // optional copy of the body
  QIODevice* SendStream = nullptr;  // POST data
  // For https: "sha256//BASE64[;...]", keys of the server accepted instead
  // of a certificate trusted by a CA (for self-signed cameras).
  QString SslPin;
  // The authorisation scheme the URL's server last asked for: "Basic",
  // "Digest", or empty when it never asked.  Given before a request, updated
  // by it.  A server known to want Digest never gets Basic unasked: the
  // first request goes without Authorization and answers the challenge.
  QString AuthScheme;
  // Time one request may take in ms, from Get to the end: 0 takes
  // kRequestCeilingMs; negative sets none, for a caller that bounds the
  // request itself.
  int RequestTimeLimit = 0;
  // The body of an answer with an error status (400 and up) is read like any
  // other, for a server that says in it why (a SOAP fault); otherwise the
  // connection closes at the status line.
  bool ReadErrorBody = false;

  TNotifyEvent OnStateChange, OnHeaderBegin, OnHeaderEnd, OnHeaderData, OnDocBegin, OnDocEnd,
      OnSendBegin, OnSendEnd, OnLocationChange;
  TDocDataEvent OnDocData, OnSendData;
  TOnCommand OnCommand;
  // Lines received outside a response (after an abort, for instance).
  TOnCommand OnTrace;
  THttpRequestDone OnRequestDone;

  void Get() { StartRequest(httpGET); }
  void Post();
  void Head() { StartRequest(httpHEAD); }
  void Abort();

  THttpState State() const { return state_; }
  THttpRequest RequestType() const { return requestType_; }
  int StatusCode() const { return statusCode_; }
  QString ReasonPhrase() const { return reasonPhrase_; }
  int ContentLength() const { return contentLength_; }
  QString ContentType() const { return contentType_; }
  QStringList RcvdHeader() const { return rcvdHeader_; }
  QStringList AuthenticateList() const { return authenticateList_; }
  // The header line or body chunk just received.
  QString LastResponse() const { return QString::fromLatin1(lastResponse_); }
  qint64 RcvdCount() const { return rcvdCount_; }
  qint64 SentCount() const { return sentCount_; }
  QString DocName() const { return docName_; }
  int RequestDoneError() const { return requestDoneError_; }
  QString Hostname() const { return hostname_; }
  QString Port() const { return port_; }
  QString TargetHost() const { return targetHost_; }
  QString Path() const { return path_; }
  // The request was redirected from https to plain http (and the
  // credentials, if any, were kept back).
  bool HttpsDowngrade() const { return httpsDowngrade_; }
  TWSocket& CtrlSocket() { return socket_; }

 protected:
  void customEvent(QEvent* event) override;

 private:
  enum class Handler { Header, Body };
  // Steps the client posts to itself, so that each runs after the handler
  // that caused it has returned.
  enum Message : int {
    kMsgRequestDone = 1,  // fires OnRequestDone
    kMsgReady,            // back to httpReady
    kMsgRedirect,         // follows a redirection
    kMsgNextAddress,      // tries the host's next address
  };
  // "HTTP/1.x 200 OK": where the status code and the reason phrase start.
  static constexpr int kStatusCodeAt = 9;
  static constexpr int kStatusCodeDigits = 3;
  static constexpr int kReasonAt = 13;
  // Of a proxy's refusal, no more than this goes into the reason.
  static constexpr int kMaxProxyStatusShown = 100;
  // A number the server wrote; anything that is not one reads as 0.
  static int HeaderNumber(const QByteArray& text);
  void StartRequest(THttpRequest type);
  void SetState(THttpState state);
  void PostMessage(int which);
  void SetTarget();
  void ApplyTarget();
  void StartLookup();
  void SocketDnsLookupDone(int error);
  void SocketSessionConnected(int error);
  void SocketDataAvailable();
  void SocketDataSent();
  void SendRequest();
  void SendCommand(const QString& line);
  void SendPostPiece();
  void ProcessLines();
  void HeaderLine(const QByteArray& line);
  void HeaderEnd();
  void BodyChunk(const char* data, int len);
  void FollowLocation(const QString& location);
  void SetAuthority(const QString& authority);
  QString CurrentOrigin() const;
  bool CredentialsApply() const;
  void SessionClosed(int error);
  void CloseHandler();
  void RedirectHandler();
  void EndLikeAbort(const QString& reason, int error);
  void Fail(const QString& reason);
  void FailTls(const QString& reason);
  bool HeaderTooLarge(qsizetype rawBytes);
  void StartTimers();
  void TlsTimedOut();
  bool Https() const;
  bool Tunnelled() const { return Https() && !Proxy.isEmpty(); }
  void ConnectNext();
  void ConnectFailed(int code, const QString& reason);
  void StartTunnel();
  void TunnelLine(const QByteArray& line);
  void TlsReady(int error);
  void AuthHeaderEnd();
  void RestartAfterClose();
  void StartMjpeg();
  void MjpegData(const char* data, int len);
  bool MjpegLine(qsizetype& at, QByteArrayView& line);
  qsizetype MjpegPartEnd();
  void MjpegHeaderLine(const QByteArray& line);
  void MjpegPartDone(const QByteArray& part);

  TWSocket socket_;
  THttpState state_ = httpReady;
  THttpRequest requestType_ = httpNone;
  int statusCode_ = 0;
  QString reasonPhrase_;
  int contentLength_ = 0;
  QString contentType_;
  QStringList rcvdHeader_;
  QStringList authenticateList_;
  QByteArray lastResponse_;
  qint64 rcvdCount_ = 0;
  qint64 sentCount_ = 0;
  QString docName_;
  int requestDoneError_ = 0;
  QString hostname_, port_, targetHost_, path_;
  QString scheme_, urlPort_, urlPath_;  // the document's own address, proxy or not
  // The origin (scheme, host, port) the credentials were given for: they go
  // nowhere else, whatever a redirect says.
  QString credOrigin_;
  bool httpsDowngrade_ = false;
  bool unsafeLine_ = false;  // a request line held a line break: nothing is sent
  bool connected_ = false;
  bool locationSeen_ = false;
  bool requestStarted_ = false;
  bool ending_ = true;   // the close handler has ended the current request
  bool posting_ = false;  // POST data still to send
  int serial_ = 0;       // per request: posted messages of an earlier one are dropped
  int redirects_ = 0;
  QStringList addresses_;  // of the host being connected, in the resolver's order
  int addressIndex_ = 0;
  bool tunnelling_ = false;  // reading the proxy's answer to CONNECT
  int tunnelStatus_ = 0;
  bool collectingAuth_ = false;  // reading a 401's challenges, unreported
  int authListStart_ = 0;        // this response's first entry in authenticateList_
  bool digestActive_ = false;
  bool staleRetried_ = false;
  bool basicAsked_ = false;  // the server's challenge asked for Basic
  bool basicSent_ = false;   // this exchange's last request carried Basic
  TDigestChallenge digest_;
  bool mjpeg_ = false;
  TMjpegState mjpegState_;
  Handler handler_ = Handler::Header;
  char rcvBuf_[kBufferSize];
  std::unique_ptr<char[]> bodyBuf_;
  int rcvFill_ = 0;
  QByteArray headerStream_;
  qint64 headerBytes_ = 0;
  int headerLineCount_ = 0;  // of the response and its parts, redirections included
  int headerLines_ = 0;
  int bodyChunks_ = 0;
  QTimer idleTimer_;
  QTimer limitTimer_;
};
