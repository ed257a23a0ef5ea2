// https through a proxy: a CONNECT tunnel, then TLS inside it to the camera.
#include "net/httpcli.h"

void THttpCli::StartTunnel() {
  tunnelling_ = true;
  tunnelStatus_ = 0;
  const QString authority = targetHost_ + ':' + (urlPort_.isEmpty() ? QString::number(kHttpsDefaultPort) : urlPort_);
  headerStream_.clear();
  unsafeLine_ = false;
  SendCommand("CONNECT " + authority + " HTTP/1.0");
  SendCommand("Host: " + authority);
  if (!ProxyUsername.isEmpty())
    SendCommand("Proxy-Authorization: Basic " +
                QString::fromLatin1((ProxyUsername + ":" + ProxyPassword).toUtf8().toBase64()));
  SendCommand(QString());
  QByteArray request = std::move(headerStream_);
  headerStream_.clear();
  if (unsafeLine_)
    return EndLikeAbort(QStringLiteral("Request refused: a header line would hold a line break"),
                        httperrRefused);
  socket_.SendStr(request);
}

void THttpCli::TunnelLine(const QByteArray& line) {
  if (tunnelStatus_ == 0) {
    tunnelStatus_ = line.startsWith("HTTP/") ? HeaderNumber(line.mid(kStatusCodeAt, kStatusCodeDigits)) : -1;
    // Anything but 200 is the proxy's own answer, not the camera's: a
    // Location in it leads wherever the proxy chose, so nothing of it is
    // followed or taken as the picture.
    if (tunnelStatus_ != 200) {
      if (OnTrace) OnTrace(this, QString::fromLatin1(line));
      tunnelling_ = false;
      const QString status = tunnelStatus_ < 0 ? QStringLiteral("no status line")
                                               : QString::fromLatin1(line.mid(kStatusCodeAt).left(kMaxProxyStatusShown)).trimmed();
      return EndLikeAbort(QStringLiteral("Proxy refused the connection: ") + status, httperrRefused);
    }
  }
  if (OnTrace) OnTrace(this, QString::fromLatin1(line));
  if (!line.isEmpty()) return;
  tunnelling_ = false;
  rcvFill_ = 0;
  socket_.StartSsl();
}

void THttpCli::TlsReady(int error) {
  if (error != 0 && socket_.SslTimedOut()) return TlsTimedOut();
  if (error != 0) return FailTls(socket_.SslErrorText());
  try {
    SendRequest();
  } catch (const std::exception&) {
    socket_.Close();
  }
}
