// TLS over a non-blocking socket handle with OpenSSL.  The socket drives it:
// every call returns at once, telling whether the socket must wait for the
// handle to become readable or writable before calling again.
#pragma once

#include <QString>
#include <QStringList>

struct ssl_st;

// What a user needs to decide whether to trust a server's certificate.
struct TTlsPeerInfo {
  QString Subject, Issuer, NotBefore, NotAfter;
  QString Pin;  // "sha256//" + Base64 of the SHA-256 of the SubjectPublicKeyInfo
};

class TTlsSession {
 public:
  enum Result { Done, WantRead, WantWrite, Closed, Failed };

  // serverName: SNI (names only) and the name the certificate must carry.
  // pins: accepted keys; when given they replace the CA check.  verify false
  // accepts any certificate (to show a server's pin).
  TTlsSession(int fd, const QString& serverName, const QStringList& pins, bool verify);
  ~TTlsSession();
  TTlsSession(const TTlsSession&) = delete;
  TTlsSession& operator=(const TTlsSession&) = delete;

  // One step of the handshake; on Done the peer has been checked.
  Result Handshake();
  // Bytes moved in count; the result says why nothing (more) moved.
  Result Read(void* buffer, int size, int& count);
  Result Write(const void* data, int len, int& count);
  // Plain text already decrypted and waiting to be read.
  int Pending() const;
  // Sends the closing alert without waiting for the peer's.
  void Shutdown();

  // Why the handshake or a transfer failed ("Certificate not trusted: ...").
  QString ErrorText() const { return error_; }
  // The errno of a failure of the handle itself, 0 for a TLS failure.
  int SystemError() const { return systemError_; }
  const TTlsPeerInfo& Peer() const { return peer_; }

  // Adds CA certificates trusted beside the system's for every later session.
  static bool AddTrustedCAFile(const QString& path);
  // Splits "sha256//A;sha256//B"; an entry in another form makes the text invalid.
  static bool ParsePins(const QString& text, QStringList& pins);

 private:
  Result Classify(int ret, const char* what);
  bool CheckPeer();

  ssl_st* ssl_ = nullptr;
  QString serverName_;
  QStringList pins_;
  bool verify_ = true;
  QString error_;
  int systemError_ = 0;
  TTlsPeerInfo peer_;
};
