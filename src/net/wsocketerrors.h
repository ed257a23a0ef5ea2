// Windows Sockets 1.1 error codes and texts.  The socket reports every
// failure with them, so that every message the program shows reads the same
// on every platform.
#pragma once

#include <QString>
#include <stdexcept>

// Windows Sockets error codes that the code refers to by meaning.
enum : int {
  WSAEINVAL = 10022,
  WSAEWOULDBLOCK = 10035,
  WSAENOTSOCK = 10038,
  WSAECONNRESET = 10054,
  WSAENOBUFS = 10055,
  WSAENOTCONN = 10057,
  WSAHOST_NOT_FOUND = 11001,
  WSATRY_AGAIN = 11002,
  WSANO_RECOVERY = 11003,
  WSANO_DATA = 11004,
  // Not a Windows Sockets code: a TLS handshake or check failed; the socket's
  // SslErrorText says why.
  WSATLSFAILED = 12000,
};

class ESocketException : public std::runtime_error {
 public:
  ESocketException(const QString& message, int code)
      : std::runtime_error(message.toStdString()), ErrorCode(code) {}
  const int ErrorCode;  // 0 when the failure has no Windows Sockets code
};

// Description of a Windows Sockets error code ("Not a WinSock error" for others).
QString WSocketErrorDesc(int code);
// The Windows Sockets code of an errno value; unknown values map to themselves.
int WSocketErrorFromErrno(int err);
// The Windows Sockets code of a getaddrinfo() failure.
int WSocketErrorFromGai(int gaiError);
