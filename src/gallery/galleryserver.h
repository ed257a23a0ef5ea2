// The web gallery: a read-only view of the store's sites and their recorded
// pictures over HTTP or https, served by GNU libmicrohttpd on its own epoll
// threads.  It never writes to the store or the picture directories; the
// only files it makes are thumbnails in its cache.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <sys/socket.h>

#include "gallery/gallerypages.h"

struct TGalleryConfig {
  QString StoreFile;                        // the settings store to list from
  QString Listen = QStringLiteral("127.0.0.1:8600");  // ADDR:PORT or [ADDR]:PORT; port 0 picks one
  QString PasswordHash;                     // HashWebPassword's form; empty: no password
  QString CertFile;                         // both set: https
  QString KeyFile;
  QString CacheDir;                         // empty: TThumbnailer::DefaultCacheDir()
  // Events: pages hear of new pictures at once (the server watches the
  // record); Poll: pages ask every 10 seconds.
  TGalleryLive Live = TGalleryLive::Poll;
  int Threads = 2;                          // serving threads
  int ThumbnailWorkers = 2;
  int MaxConnections = 4000;
  int ConnectionTimeoutSeconds = 30;
  // After a wrong password its address waits this long, doubled with each
  // further one, up to a minute.
  int LoginDelaySeconds = 1;
  std::function<void(const QString&)> Log;  // the server's own errors
};

// ADDR:PORT as a socket address; false with a reason for anything else.
bool ParseListenAddress(const QString& text, sockaddr_storage& address, QString& error);
bool IsLoopback(const sockaddr_storage& address);

class TGalleryServer {
 public:
  TGalleryServer();
  ~TGalleryServer();
  TGalleryServer(const TGalleryServer&) = delete;
  TGalleryServer& operator=(const TGalleryServer&) = delete;

  // Empty when serving, else why not (a password is required off loopback,
  // the address is taken, the certificate cannot be read...).  A running
  // server is stopped first.
  QString Start(const TGalleryConfig& config);
  void Stop();
  bool Running() const;
  // The port and the address to open in a browser ("http://127.0.0.1:8600/").
  quint16 Port() const;
  QString Url() const;

  // A picture was saved: pages open on the index hear of it at once.
  void PictureSaved(const QString& site, qint64 id);

  class TImpl;

 private:
  std::unique_ptr<TImpl> impl_;
};
