/*
 * Wraps one OpenSSL client connection over a handle it does not own, with a single process-wide
 * context built on first use. The constructor sets which name or address the certificate must
 * match. The owner calls Handshake until Done or Failed, then Read and Write; Classify turns each
 * OpenSSL outcome into a Result and an error text. When the handshake completes, CheckPeer records
 * the certificate's details and applies the pins, or the CA check unless verify is off.
 * AddTrustedCAFile changes the shared context, so it affects only sessions created after it.
 */
#include "net/tlssession.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

// Serialises creating sessions from the shared context with loading CA files into it.
std::mutex gContextMutex;

// One context for the process: the trusted CAs are loaded once, not per picture.
SSL_CTX* Context() {
  static SSL_CTX* context = [] {
    // OpenSSL writes to the handle with write(): a peer that has gone must
    // give EPIPE, not end the program.
    struct sigaction old {};
    // Only a default SIGPIPE disposition is replaced, so a handler the program installed stays.
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    // Protocol versions below TLS 1.2 are refused.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    // Honours SSL_CERT_FILE and SSL_CERT_DIR.
    SSL_CTX_set_default_verify_paths(ctx);
    // The chain is checked after the handshake, so that a failure can say
    // why in the words of the check (and so that a pin can replace it).
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    // Cameras end an HTTP/1.0 body by closing without the closing alert.
    SSL_CTX_set_options(ctx, SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Partial writes let SSL_write report fewer bytes than asked. A moving write buffer lets a
    // retry after WantWrite pass a different pointer than the first try.
    SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    return ctx;
  }();
  return context;
}

QString BioText(BIO* bio) {
  char* data = nullptr;
  // The memory BIO's data has no ending zero, so the length is passed; the BIO is freed after the
  // copy.
  long len = BIO_get_mem_data(bio, &data);
  QString text = QString::fromUtf8(data, int(len));
  BIO_free(bio);
  return text;
}

QString NameText(const X509_NAME* name) {
  BIO* bio = BIO_new(BIO_s_mem());
  // RFC 2253 form without escaping bytes above 127, so UTF-8 names print as text.
  X509_NAME_print_ex(bio, name, 0, XN_FLAG_RFC2253 & ~ASN1_STRFLGS_ESC_MSB);
  return BioText(bio);
}

QString TimeText(const ASN1_TIME* time) {
  BIO* bio = BIO_new(BIO_s_mem());
  ASN1_TIME_print(bio, time);
  return BioText(bio);
}

QString KeyPin(X509* cert) {
  unsigned char* der = nullptr;
  // i2d_PUBKEY with a null output pointer allocates the DER of the SubjectPublicKeyInfo, which is
  // freed after hashing.
  int len = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
  if (len <= 0) return {};
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(der, size_t(len), digest);
  OPENSSL_free(der);
  return QStringLiteral("sha256//") +
         QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toBase64());
}

bool IsAddress(const QString& host) {
  unsigned char buf[16];
  QByteArray text = host.toLatin1();
  // True for an IPv4 or IPv6 literal; any host name gives false.
  return inet_pton(AF_INET, text.constData(), buf) == 1 || inet_pton(AF_INET6, text.constData(), buf) == 1;
}

QString OpenSslReason() {
  // Takes the newest queued error and empties the queue, so old errors never show up in a later
  // report. An empty queue reads as "protocol error".
  unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (!code) return QStringLiteral("protocol error");
  const char* reason = ERR_reason_error_string(code);
  return reason ? QString::fromLatin1(reason) : QStringLiteral("error %1").arg(code);
}

}  // namespace

bool TTlsSession::AddTrustedCAFile(const QString& path) {
  std::lock_guard lock(gContextMutex);
  return SSL_CTX_load_verify_locations(Context(), path.toLocal8Bit().constData(), nullptr) == 1;
}

bool TTlsSession::ParsePins(const QString& text, QStringList& pins) {
  pins.clear();
  // Each entry, trimmed, must be "sha256//" plus Base64 of exactly 32 bytes. One bad entry fails
  // the whole text, and a text with no entries also returns false.
  for (const QString& entry : text.split(';', Qt::SkipEmptyParts)) {
    QString pin = entry.trimmed();
    QByteArray digest = QByteArray::fromBase64(pin.mid(8).toLatin1());
    if (!pin.startsWith(QLatin1String("sha256//")) || digest.size() != SHA256_DIGEST_LENGTH) return false;
    pins << pin;
  }
  return !pins.isEmpty();
}

TTlsSession::TTlsSession(int fd, const QString& serverName, const QStringList& pins, bool verify)
    : serverName_(serverName), pins_(pins), verify_(verify) {
  {
    std::lock_guard lock(gContextMutex);
    ssl_ = SSL_new(Context());
  }
  // Errors left by other code are cleared, so Classify sees only this session's errors.
  ERR_clear_error();
  SSL_set_fd(ssl_, fd);
  SSL_set_connect_state(ssl_);
  const QByteArray host = serverName.toUtf8();
  // An address literal is matched against the certificate's IP entries and sends no SNI. A name is
  // sent as SNI and must appear in the certificate. An empty name sets neither.
  if (IsAddress(serverName)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), host.constData());
  } else if (!serverName.isEmpty()) {
    SSL_set_tlsext_host_name(ssl_, host.constData());
    SSL_set1_host(ssl_, host.constData());
  }
}

TTlsSession::~TTlsSession() { SSL_free(ssl_); }

TTlsSession::Result TTlsSession::Classify(int ret, const char* what) {
  int err = SSL_get_error(ssl_, ret);
  switch (err) {
    case SSL_ERROR_WANT_READ: return WantRead;
    case SSL_ERROR_WANT_WRITE: return WantWrite;
    case SSL_ERROR_ZERO_RETURN: return Closed;
    case SSL_ERROR_SYSCALL:
      // SSL_ERROR_SYSCALL with errno 0 means the peer went without an error; it is reported as a
      // reset.
      systemError_ = errno ? errno : ECONNRESET;
      // An interrupted or would-block handle is not a failure: it is returned as WantRead so the
      // caller waits and retries.
      if (systemError_ == EAGAIN || systemError_ == EINTR) {
        systemError_ = 0;
        return WantRead;
      }
      ERR_clear_error();
      error_ = QStringLiteral("TLS %1 failed: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(systemError_)));
      return Failed;
    default:
      error_ = QStringLiteral("TLS %1 failed: %2").arg(QLatin1String(what), OpenSslReason());
      return Failed;
  }
}

TTlsSession::Result TTlsSession::Handshake() {
  // errno is reset so that Classify reads the errno of this call only.
  errno = 0;
  int ret = SSL_do_handshake(ssl_);
  if (ret == 1) return CheckPeer() ? Done : Failed;
  Result r = Classify(ret, "handshake");
  // A clean close by the server during the handshake counts as a failure with its own text.
  if (r == Closed) {
    error_ = QStringLiteral("TLS handshake failed: the server closed the connection");
    return Failed;
  }
  return r;
}

bool TTlsSession::CheckPeer() {
  X509* cert = SSL_get0_peer_certificate(ssl_);
  if (!cert) {
    error_ = QStringLiteral("Certificate missing: the server sent no certificate");
    return false;
  }
  peer_.Subject = NameText(X509_get_subject_name(cert));
  peer_.Issuer = NameText(X509_get_issuer_name(cert));
  peer_.NotBefore = TimeText(X509_get0_notBefore(cert));
  peer_.NotAfter = TimeText(X509_get0_notAfter(cert));
  peer_.Pin = KeyPin(cert);
  // Pins replace the CA check entirely. A pinned session is judged only on its key, whatever
  // verify says.
  if (!pins_.isEmpty()) {
    if (pins_.contains(peer_.Pin)) return true;
    error_ = QStringLiteral("Certificate key does not match the pin: the server's key is ") + peer_.Pin;
    return false;
  }
  if (!verify_) return true;
  // With SSL_VERIFY_NONE the handshake completes even on a bad chain or name. The verify result
  // recorded during it, including the host check set in the constructor, is judged here.
  long result = SSL_get_verify_result(ssl_);
  if (result == X509_V_OK) return true;
  if (result == X509_V_ERR_HOSTNAME_MISMATCH || result == X509_V_ERR_IP_ADDRESS_MISMATCH)
    error_ = QStringLiteral("Certificate names another host, not %1").arg(serverName_);
  else
    error_ = QStringLiteral("Certificate not trusted: ") + QString::fromLatin1(X509_verify_cert_error_string(result));
  return false;
}

TTlsSession::Result TTlsSession::Read(void* buffer, int size, int& count) {
  count = 0;
  // A zero or negative size is Done with nothing moved, without calling OpenSSL.
  if (size <= 0) return Done;
  errno = 0;
  int ret = SSL_read(ssl_, buffer, size);
  if (ret > 0) {
    count = ret;
    return Done;
  }
  return Classify(ret, "read");
}

TTlsSession::Result TTlsSession::Write(const void* data, int len, int& count) {
  count = 0;
  if (len <= 0) return Done;
  errno = 0;
  int ret = SSL_write(ssl_, data, len);
  if (ret > 0) {
    count = ret;
    return Done;
  }
  return Classify(ret, "write");
}

int TTlsSession::Pending() const { return SSL_pending(ssl_); }

void TTlsSession::Shutdown() {
  // No closing alert is sent for a handshake that never finished. Errors from the attempt are
  // discarded so they do not reach the next session.
  if (SSL_is_init_finished(ssl_)) SSL_shutdown(ssl_);
  ERR_clear_error();
}
