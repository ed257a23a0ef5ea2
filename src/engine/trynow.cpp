/*
 * TTryNow drives one THttpCli GET: the header handler keeps the first status line, the data
 * handler collects the body up to a size limit, and the done handler passes to Done. Done builds
 * the result with Outcome; only a picture body is then decoded, on a separate thread, before
 * Finished is emitted. busy_ covers the whole span from Start to Finished, and Abort ends either
 * the HTTP transfer or, once decoding has begun, marks the result as aborted.
 */
#include "engine/trynow.h"

#include <QBuffer>
#include <QThread>
#include <memory>

#include "common/textutil.h"
#include "net/httpcli.h"
#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"

namespace {

// A preview needs no more; a camera picture is far smaller.
constexpr qint64 kMaxPreviewBytes = 16 * 1024 * 1024;

bool IsStatusLine(const QString& line) { return line.startsWith(QLatin1String("HTTP/")); }

}  // namespace

TTryNow::TTryNow(QObject* parent) : QObject(parent), http_(std::make_unique<THttpCli>()) {
  http_->OnHeaderData = [this](THttpCli* h) {
    // Only the first line starting with "HTTP/" is kept; later header lines never replace it.
    if (statusLine_.isEmpty() && IsStatusLine(h->LastResponse())) statusLine_ = h->LastResponse();
  };
  http_->OnDocData = [this](THttpCli*, const char* data, int len) {
    // A chunk that would go past 16 MiB is dropped and flagged; Outcome then reports the body as
    // too large rather than decoding a truncated picture.
    if (body_.size() + len > kMaxPreviewBytes)
      overflow_ = true;
    else
      body_.append(data, len);
  };
  http_->OnRequestDone = [this](THttpCli*, THttpRequest, int error) { Done(error); };
}

TTryNow::~TTryNow() {
  // The client's handlers point here; none may run while it goes.
  http_->OnRequestDone = nullptr;
  http_->OnHeaderData = nullptr;
  http_->OnDocData = nullptr;
  // A decode in progress reads nothing of this object; it only has to end.
  if (decoder_) {
    // Disconnecting keeps the finished handler from touching this object; wait blocks until the
    // decode returns.
    decoder_->disconnect(this);
    decoder_->wait();
    delete decoder_;
  }
}

void TTryNow::Start(const TRequest& request) {
  // A Start while a fetch or decode runs is ignored.
  if (busy_) return;
  statusLine_.clear();
  body_.clear();
  overflow_ = false;
  THttpCli& h = *http_;
  h.URL = request.URL.trimmed();
  h.Proxy = request.Proxy;
  h.ProxyPort = request.ProxyPort.isEmpty() ? QStringLiteral("80") : request.ProxyPort;
  h.Username = request.User;
  // A password is sent only together with a user name.
  h.Password = request.User.isEmpty() ? QString() : request.Password;
  h.SslPin = request.Pin;
  // No cache and no If-Modified-Since, so the server sends the picture in full each time.
  h.NoCache = true;
  h.ModifiedSince = 0;
  busy_ = true;
  try {
    h.Get();
  } catch (const std::exception& e) {
    busy_ = false;
    TTryResult result;
    result.Text = QStringLiteral("Try Now Failed - ") + QString::fromUtf8(e.what());
    emit Finished(result);
  }
}

void TTryNow::Abort() {
  if (!busy_) return;
  // A running decode cannot be stopped; aborted_ makes its finished handler report Aborted
  // instead.
  if (decoder_)
    aborted_ = true;
  else
    http_->Abort();
}

void TTryNow::Done(int error) {
  // A completion arriving when no fetch is pending is ignored.
  if (!busy_) return;
  TTryResult result = Outcome(error);
  if (result.Kind != TTryResult::Picture) {
    busy_ = false;
    emit Finished(result);
    return;
  }
  // A large picture takes a while to decode: off the window's thread.
  PGInitialize();
  aborted_ = false;
  // The result is shared between the thread and the finished handler, and the body is captured by
  // value, so the thread reads nothing of this object.
  auto shared = std::make_shared<TTryResult>(std::move(result));
  decoder_ = QThread::create([shared, body = body_] { Decode(*shared, body); });
  connect(decoder_, &QThread::finished, this, [this, shared] {
    // deleteLater, since the thread object is still sending its finished signal.
    decoder_->deleteLater();
    decoder_ = nullptr;
    busy_ = false;
    if (aborted_) {
      shared->Kind = TTryResult::Aborted;
      shared->Text = QStringLiteral("Try Now Aborted");
      shared->Image = QImage();
    }
    emit Finished(*shared);
  });
  decoder_->start();
}

void TTryNow::Decode(TTryResult& r, const QByteArray& body) {
  TPixelGraphic picture;
  try {
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    // Any exception while loading means the body is not a picture; the message is added to the
    // text.
    picture.LoadFromStream(buffer, QString());
  } catch (const std::exception& e) {
    r.Kind = TTryResult::NotPicture;
    r.Text += QStringLiteral(" - Not a Picture (") + QString::fromUtf8(e.what()) + u')';
    return;
  }
  r.Image = picture.ToQImage();
  // For example ", picture 640 x 480".
  r.Text += QStringLiteral(", picture %1 x %2").arg(picture.Width()).arg(picture.Height());
}

TTryResult TTryNow::Outcome(int error) const {
  const THttpCli& h = *http_;
  TTryResult r;
  r.StatusLine = statusLine_;
  r.ContentType = h.ContentType();
  r.Size = h.RcvdCount();
  // For example "HTTP/1.1 200 OK - ", or nothing when no status line came.
  const QString head = statusLine_.isEmpty() ? QString() : statusLine_ + QStringLiteral(" - ");
  // An abort is reported as such whatever else arrived.
  if (error == httperrAborted) {
    r.Kind = TTryResult::Aborted;
    r.Text = QStringLiteral("Try Now Aborted");
    return r;
  }
  // The client keeps the last status code when no status line came.
  if (error != 0 || statusLine_.isEmpty()) {
    r.Kind = TTryResult::Failed;
    // An empty reason phrase is shown as "No Answer".
    const QString reason = h.ReasonPhrase().isEmpty() ? QStringLiteral("No Answer") : h.ReasonPhrase();
    r.Text = head + QStringLiteral("Failed - ") + reason;
    return r;
  }
  const QString size = GroupDigits(r.Size) + QStringLiteral(" bytes");
  const QString typeAndSize = (r.ContentType.isEmpty() ? QStringLiteral("no content type") : r.ContentType) +
                              QStringLiteral(", ") + size;
  switch (h.StatusCode()) {
    case 200:
      break;
    case 401:
      r.Kind = TTryResult::AuthRequired;
      // The 401 text depends on whether a user name was sent with the request.
      r.Text = head + (h.Username.isEmpty() ? QStringLiteral("Authorisation Required: enter a name and password")
                                            : QStringLiteral("Authorisation Refused: check the name and password"));
      return r;
    case 404:
      r.Kind = TTryResult::NotFound;
      r.Text = head + QStringLiteral("Not Found: no picture at this address");
      return r;
    default:
      r.Kind = TTryResult::HttpError;
      r.Text = head + typeAndSize;
      return r;
  }
  // The size limit matters only for a 200 answer; other statuses have already returned.
  if (overflow_) {
    r.Kind = TTryResult::NotPicture;
    r.Text = head + typeAndSize + QStringLiteral(" - too large to show");
    return r;
  }
  // Decoded by Done(); the text gets the outcome then.
  r.Kind = TTryResult::Picture;
  r.Text = head + typeAndSize;
  return r;
}
