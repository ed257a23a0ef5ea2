// The demo camera's HTTP/1.0 server: every connection is served from the
// event loop, so a slow or hanging client never holds up the others.
#pragma once

#include <QObject>
#include <QTcpServer>
#include <memory>
#include <vector>

#include "camera.h"
#include "options.h"

// What one connection does after its request.
struct TDemoReply {
  QByteArray Head;         // status line and header lines, ending in the empty line
  QByteArray Body;         // the body bytes actually sent (truncate may shorten it)
  int PieceDelayMs = 0;    // above 0: the body goes out in small pieces this far apart
  bool Hang = false;       // never answer, never close
  bool Reset = false;      // close with a reset instead of an answer
  QByteArray Summary;      // for the request log: status and body size, or what happened
};

class TDemoServer : public QObject {
  Q_OBJECT
 public:
  explicit TDemoServer(const TDemoOptions& options, QObject* parent = nullptr);
  // Returns an error text, empty when listening.
  QString Listen();
  quint16 Port() const { return server_.serverPort(); }
  // The answer to one request head (request line and header lines).
  TDemoReply Answer(const QByteArray& requestHead);
  void Log(const QByteArray& line) const;

 private:
  void acceptConnections();
  bool authorised(const QByteArray& authorization) const;
  TDemoCamera* camera(const QByteArray& path) const;

  const TDemoOptions& options_;
  QTcpServer server_;
  std::vector<std::unique_ptr<TDemoCamera>> cameras_;
};
