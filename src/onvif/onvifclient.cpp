/*
 * Talks to ONVIF cameras. TOnvifClient leads one device through a fixed chain of SOAP requests
 * over a single THttpCli that it reuses, and TOnvifDiscovery multicasts a WS-Discovery probe and
 * collects the devices that answer. Start sends GetSystemDateAndTime without credentials. Each
 * answer then reaches Answered, which moves step_ on through Capabilities (to find the media
 * service), Profiles, and a snapshot request and a stream request for each profile, sending the
 * next request as it goes. Finish ends the chain once and reports through OnDone. Discovery probes
 * over both IPv4 and IPv6, reads replies through socket notifiers, and stops when its single-shot
 * timer fires.
 */
#include "onvif/onvifclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include <QBuffer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QUuid>

#include "net/httpcli.h"

namespace {

// 16 random bytes from the system generator, written as four 32-bit words; each secured request
// gets a new nonce.
QByteArray Nonce() {
  QByteArray nonce(16, '\0');
  QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(nonce.data()), nonce.size() / 4);
  return nonce;
}

const QByteArray kGetTime = "<tds:GetSystemDateAndTime/>";
const QByteArray kGetCapabilities = "<tds:GetCapabilities><tds:Category>Media</tds:Category></tds:GetCapabilities>";
const QByteArray kGetProfiles = "<trt:GetProfiles/>";

// The token comes from the device's answer, so it is XML-escaped. For example, token "a&b" for
// GetSnapshotUri gives
// <trt:GetSnapshotUri><trt:ProfileToken>a&amp;b</trt:ProfileToken></trt:GetSnapshotUri>.
QByteArray ProfileRequest(const char* what, const QString& token, const QByteArray& inner = {}) {
  return "<trt:" + QByteArray(what) + ">" + inner + "<trt:ProfileToken>" + token.toHtmlEscaped().toUtf8() +
         "</trt:ProfileToken></trt:" + what + ">";
}

const QByteArray kRtpOverRtsp =
    "<trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>RTSP</tt:Protocol>"
    "</tt:Transport></trt:StreamSetup>";

}  // namespace

// ---- profiles of one device ----

TOnvifClient::TOnvifClient(QObject* parent) : QObject(parent) {}
TOnvifClient::~TOnvifClient() = default;

void TOnvifClient::Trace(const QString& line) {
  if (OnTrace) OnTrace(line);
}

void TOnvifClient::Start() {
  finished_ = false;
  profiles_.clear();
  mediaUrl_.clear();
  clockOffset_ = 0;
  step_ = Step::Time;
  // The time needs no password, and the password needs the time: cameras
  // with wrong clocks refuse a token created by ours.
  Send(Url, kGetTime, false);
}

void TOnvifClient::Abort() {
  // Does nothing before the first request or after Finish.
  if (http_ && !finished_) http_->Abort();
}

void TOnvifClient::Send(const QString& url, const QByteArray& body, bool secure) {
  // The HTTP client and its handlers are created on the first request and kept for every later
  // step.
  if (!http_) {
    http_ = std::make_unique<THttpCli>();
    http_->ReadErrorBody = true;
    http_->OnDocData = [this](THttpCli*, const char* data, int len) {
      // Answers are capped at kOnvifMaxAnswer bytes: the overflow is noted and the transfer
      // aborted, so completion reports Answer Too Large instead of parsing a truncated document.
      if (answer_.size() + len > kOnvifMaxAnswer) {
        overflow_ = true;
        http_->Abort();
        return;
      }
      answer_.append(data, len);
    };
    http_->OnRequestDone = [this](THttpCli* h, THttpRequest, int error) {
      QString failure;
      // Checked in this order: overflow first, then a transport failure or no status at all, then
      // an HTTP error status.
      if (overflow_) failure = QStringLiteral("Answer Too Large");
      else if (error != 0 || h->StatusCode() == 0)
        failure = h->ReasonPhrase().isEmpty() ? QStringLiteral("No Answer") : h->ReasonPhrase();
      // A device says why in a SOAP fault; without one the status is all we learn.
      else if (h->StatusCode() >= 400) {
        const TXmlResult fault = ParseFault(answer_);
        failure = fault ? fault->Reason
                        : QStringLiteral("Device Refused - HTTP %1 %2").arg(h->StatusCode()).arg(h->ReasonPhrase());
      }
      Answered(h->StatusCode(), answer_, failure);
    };
  }
  QByteArray header;
  // The token's creation time is our clock shifted by the offset measured in the Time step. For
  // example, a device 90 s ahead gets a time 90 s later than ours.
  if (secure)
    header = UsernameToken(User, Password, Nonce(), QDateTime::currentDateTimeUtc().addSecs(clockOffset_));
  request_ = SoapEnvelope(header, body);
  answer_.clear();
  overflow_ = false;
  // The body is read from a buffer over request_, so request_ must stay unchanged until the post
  // completes; each request replaces both.
  stream_ = std::make_unique<QBuffer>(&request_);
  stream_->open(QIODevice::ReadOnly);
  http_->URL = url;
  http_->SendStream = stream_.get();
  http_->ContentTypePost = QStringLiteral("application/soap+xml; charset=utf-8");
  http_->NoCache = false;
  // Credentials go in the SOAP header only, never as HTTP authentication.
  http_->Username.clear();
  Trace(QStringLiteral("> POST ") + url);
  try {
    http_->Post();
  } catch (const std::exception& e) {
    // A post that fails to start is reported later through the event loop, so Finish never runs
    // while Send's caller, such as Answered, is still running.
    QMetaObject::invokeMethod(this, [this, why = QString::fromUtf8(e.what())] { Finish(why); }, Qt::QueuedConnection);
  }
}

void TOnvifClient::Answered(int status, const QByteArray& answer, const QString& failure) {
  if (finished_) return;
  const bool perProfile = step_ == Step::Snapshot || step_ == Step::Stream;
  // A device refusing one profile's address still has the others to give.
  if (!failure.isEmpty() && !(perProfile && status >= 400)) return Finish(failure);
  Trace(QStringLiteral("< HTTP %1, %2 bytes").arg(status).arg(answer.size()));
  TXmlResult error;
  switch (step_) {
    case Step::Time: {
      QDateTime device;
      error = ParseSystemDateAndTime(answer, device);
      if (error) return Finish(error->Reason);
      // Positive when the device's clock is ahead of ours.
      clockOffset_ = QDateTime::currentDateTimeUtc().secsTo(device);
      Trace(QStringLiteral("=Device clock %1 s from ours").arg(clockOffset_));
      step_ = Step::Capabilities;
      return Send(Url, kGetCapabilities, true);
    }
    case Step::Capabilities:
      error = ParseMediaXAddr(answer, mediaUrl_);
      if (error) return Finish(error->Reason);
      Trace(QStringLiteral("=Media service ") + mediaUrl_);
      step_ = Step::Profiles;
      return Send(mediaUrl_, kGetProfiles, true);
    case Step::Profiles:
      error = ParseProfiles(answer, profiles_);
      if (error) return Finish(error->Reason);
      profile_ = 0;
      step_ = Step::Snapshot;
      return NextUri();
    case Step::Snapshot:
    case Step::Stream: {
      QString uri;
      error = failure.isEmpty() ? ParseMediaUri(answer, uri) : TXmlResult(TOnvifXmlError{failure});
      TOnvifProfile& p = profiles_[profile_];
      // A device without snapshots answers with a fault: the profile stays, without that address.
      if (error)
        Trace(QStringLiteral("=") + p.Name + QStringLiteral(": ") + error->Reason);
      else if (!AcceptablePictureUri(uri))
        Trace(QStringLiteral("=") + p.Name + QStringLiteral(": Address Refused - ") + uri.left(200));
      else
        (step_ == Step::Snapshot ? p.SnapshotUri : p.StreamUri) = uri;
      // Each profile gets a snapshot request and then a stream request before the next profile.
      // For example, two profiles take four requests.
      if (step_ == Step::Snapshot) {
        step_ = Step::Stream;
      } else {
        step_ = Step::Snapshot;
        ++profile_;
      }
      return NextUri();
    }
  }
}

void TOnvifClient::NextUri() {
  // Reached once every profile is done, including when the device has none; the chain then ends
  // with success.
  if (profile_ >= profiles_.size()) return Finish(QString());
  const QString& token = profiles_[profile_].Token;
  if (step_ == Step::Snapshot)
    Send(mediaUrl_, ProfileRequest("GetSnapshotUri", token), true);
  else
    Send(mediaUrl_, ProfileRequest("GetStreamUri", token, kRtpOverRtsp), true);
}

void TOnvifClient::Finish(const QString& error) {
  if (finished_) return;
  finished_ = true;
  // A failure never hands out a partial profile list.
  if (OnDone) OnDone(error.isEmpty() ? profiles_ : QList<TOnvifProfile>{}, error);
}

// ---- discovery ----

struct TOnvifDiscovery::TProbeSocket {
  int Fd = -1;
  std::unique_ptr<QSocketNotifier> Notifier;
  ~TProbeSocket() {
    // The notifier goes before the descriptor is closed, so it never watches a closed handle.
    Notifier.reset();
    if (Fd >= 0) ::close(Fd);
  }
};

namespace {

constexpr quint16 kDiscoveryPort = 3702;
constexpr size_t kMaxDatagram = 65536;

}  // namespace

TOnvifDiscovery::TOnvifDiscovery(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  // A discovery run lasts TimeoutMs, and its end is this timer firing.
  connect(&timer_, &QTimer::timeout, this, [this] { Stop(); });
}

TOnvifDiscovery::~TOnvifDiscovery() = default;

void TOnvifDiscovery::Start() {
  Devices.clear();
  replies_ = 0;
  // Each run gets a new message id, which ProbeMessage puts into the probe.
  messageId_ = QStringLiteral("urn:uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  Error.clear();
  const QByteArray probe = ProbeMessage(messageId_);
  auto open = [this](int family) -> std::unique_ptr<TProbeSocket> {
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    auto socket = std::make_unique<TProbeSocket>();
    socket->Fd = fd;
    socket->Notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(socket->Notifier.get(), &QSocketNotifier::activated, this, [this, raw = socket.get()] { Read(*raw); });
    return socket;
  };
  auto send = [&probe](const TProbeSocket& socket, const sockaddr* to, socklen_t length) {
    return ::sendto(socket.Fd, probe.constData(), size_t(probe.size()), MSG_NOSIGNAL, to, length) >= 0;
  };
  bool sent = false;
  v4_ = open(AF_INET);
  if (v4_) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kDiscoveryPort);
    ::inet_pton(AF_INET, "239.255.255.250", &to.sin_addr);
    sent = send(*v4_, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // Keeps the IPv4 failure, which is cleared below if the IPv6 probe goes out; when both fail,
  // only the IPv4 error is kept.
  if (!sent) Error = QString::fromLocal8Bit(std::strerror(errno));
  // Without IPv6 this one simply hears nothing.
  v6_ = open(AF_INET6);
  if (v6_) {
    sockaddr_in6 to{};
    to.sin6_family = AF_INET6;
    to.sin6_port = htons(kDiscoveryPort);
    ::inet_pton(AF_INET6, "ff02::c", &to.sin6_addr);
    if (send(*v6_, reinterpret_cast<const sockaddr*>(&to), sizeof to)) sent = true;
  }
  if (sent) Error.clear();
  timer_.start(TimeoutMs);
}

void TOnvifDiscovery::Read(TProbeSocket& socket) {
  // 64 KiB is enough for the largest UDP datagram, so no reply is truncated.
  QByteArray datagram(qsizetype(kMaxDatagram), Qt::Uninitialized);
  for (;;) {
    const ssize_t n = ::recv(socket.Fd, datagram.data(), kMaxDatagram, 0);
    if (n < 0) break;  // drained (EAGAIN) or failed: the notifier calls again
    // Replies past MaxReplies, or received after MaxDevices devices are known, are still read so
    // the socket drains, but they are not parsed.
    if (++replies_ > MaxReplies || Devices.size() >= MaxDevices) continue;  // drained, not read
    QList<TOnvifDevice> found;
    // As with the other parsers here, a true result means the parse failed, and the datagram is
    // skipped.
    if (ParseProbeMatches(datagram.left(qsizetype(n)), found)) continue;
    for (const TOnvifDevice& d : found) {
      if (Devices.size() >= MaxDevices) break;
      // A device is identified by its endpoint, or by its joined addresses when it has no
      // endpoint. For example, two replies with the same endpoint add one device. A device with no
      // addresses is never added.
      const QString key = d.Endpoint.isEmpty() ? d.XAddrs.join(u' ') : d.Endpoint;
      const bool known = std::any_of(Devices.begin(), Devices.end(), [&](const TOnvifDevice& e) {
        return (e.Endpoint.isEmpty() ? e.XAddrs.join(u' ') : e.Endpoint) == key;
      });
      if (known || d.XAddrs.isEmpty()) continue;
      Devices.append(d);
      if (OnDevice) OnDevice(d);
    }
  }
}

void TOnvifDiscovery::Stop() {
  v4_.reset();
  v6_.reset();
  // Closing the sockets also removes their notifiers, so no Read follows; OnFinished fires on each
  // call.
  if (OnFinished) OnFinished();
}
