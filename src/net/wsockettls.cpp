// The socket's side of TLS: the handshake between the TCP connection and
// OnSessionConnected (or after StartSsl on a tunnel), and reads and writes
// through the session once it is up.
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <sys/socket.h>

#include "net/wsocket.h"

// With TLS, nothing is written while a handshake is running, and the call fails with EAGAIN so
// that it looks like a full socket buffer. On a failure the session's text goes to sslError_, and
// errno is set to its system error, or to ECONNRESET when it has none.
int TWSocket::RawSend(const char* data, int len, int flags) {
  if (!tls_) return int(::send(fd_, data, size_t(len), flags));
  int sent = 0;
  switch (tlsStep_ != TlsStep::None ? TTlsSession::WantRead : tls_->Write(data, len, sent)) {
    case TTlsSession::Done:
      return sent;
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      errno = EAGAIN;
      return -1;
    default:
      sslError_ = tls_->ErrorText();
      errno = tls_->SystemError() ? tls_->SystemError() : ECONNRESET;
      return -1;
  }
}

// Until the handshake ends, reads fail with WSAEWOULDBLOCK. The read notifier is turned back on at
// each call while the socket is connected and not paused.
int TWSocket::TlsReceive(void* buffer, int size) {
  int n = 0;
  TTlsSession::Result r = tlsStep_ != TlsStep::None ? TTlsSession::WantRead : tls_->Read(buffer, size, n);
  if (!paused_ && state_ == wsConnected) readNotifier_->setEnabled(true);
  switch (r) {
    case TTlsSession::Done:
      readCount_ += n;
      return n;
    case TTlsSession::Closed:
      return 0;
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      lastError_ = WSAEWOULDBLOCK;
      return -1;
    default:
      // A broken record cannot be read past: the connection ends at the next event.
      sslError_ = tls_->ErrorText();
      lastError_ = tls_->SystemError() ? WSocketErrorFromErrno(tls_->SystemError()) : WSAECONNRESET;
      // tlsBroken_ makes sure a failure posts only one read event, however many reads fail after
      // it.
      if (!tlsBroken_) PostReadEvent();
      tlsBroken_ = true;
      return -1;
  }
}

void TWSocket::StartSsl() {
  // A connection gets at most one TLS session, and only a connected stream socket can get one.
  if (state_ != wsConnected || tls_ || datagram_) return SocketError("StartSsl", WSAEINVAL);
  BeginTls(true);
}

void TWSocket::BeginTls(bool upgrade) {
  sslError_.clear();
  sslTimedOut_ = false;
  sslPeer_ = {};
  tls_ = std::make_unique<TTlsSession>(fd_, SslServerName, SslPins, SslVerify);
  tlsStep_ = upgrade ? TlsStep::Upgrading : TlsStep::Connecting;
  if (SslHandshakeTimeout > 0) handshakeTimer_->start(SslHandshakeTimeout);
  ContinueHandshake();
}

void TWSocket::ContinueHandshake() {
  TTlsSession::Result r = tls_->Handshake();
  sslPeer_ = tls_->Peer();
  switch (r) {
    case TTlsSession::Done:
      return EndHandshake(0);
    case TTlsSession::WantRead:
    case TTlsSession::WantWrite:
      if (paused_) return;
      // Only the direction the session is waiting for is watched; the other notifier is turned
      // off.
      readNotifier_->setEnabled(r == TTlsSession::WantRead);
      writeNotifier_->setEnabled(r == TTlsSession::WantWrite);
      return;
    default:
      sslError_ = tls_->ErrorText();
      lastError_ = WSATLSFAILED;
      tls_.reset();
      return EndHandshake(WSATLSFAILED);
  }
}

void TWSocket::HandshakeTimedOut() {
  // The timer can fire after the socket has closed or after the handshake has finished; in that
  // case nothing happens.
  if (fd_ < 0 || tlsStep_ == TlsStep::None) return;
  sslError_ = QStringLiteral("TLS handshake not done within %1 s").arg(SslHandshakeTimeout / 1000.0);
  sslTimedOut_ = true;
  lastError_ = WSATLSFAILED;
  tls_.reset();
  EndHandshake(WSATLSFAILED);
}

void TWSocket::EndHandshake(int code) {
  handshakeTimer_->stop();
  const bool upgrade = tlsStep_ == TlsStep::Upgrading;
  tlsStep_ = TlsStep::None;
  // A connect-time handshake reaches wsConnected only here, even when it fails, so the Close below
  // acts on an open socket. An upgrade was already connected.
  if (!upgrade) SetState(wsConnected);
  if (code == 0 && !paused_) {
    readNotifier_->setEnabled(true);
    // Data that Send queued during the handshake goes out now.
    if (!allSent_) TryToSend();
  }
  const TSessionEvent event = upgrade ? OnSslHandshakeDone : OnSessionConnected;
  if (event) event(this, code);
  // After a failure the connection is closed once the handler has run, unless the handler closed
  // it already.
  if (code != 0 && state_ != wsClosed) Close();
}
