// Uploads of a site's newest picture to a server: sftp://, ftp://, ftps://
// (explicit TLS on the FTP port) and https:// (an HTTP PUT, as WebDAV
// servers take it), through libcurl.  A reader on the server never sees half
// a picture: FTP and SFTP uploads go to a temporary name beside the target
// and are renamed when whole; WebDAV servers store a PUT whole themselves.
//
// TPublisher keeps at most one waiting upload per site, the newest, and
// sends them on one worker thread, so collecting never waits for a server.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

struct TUploadTarget {
  QString Url;       // the file's address on the server
  QString User;
  QString Password;
  QString Pin;       // "sha256//" + Base64: the server's key, trusted in place of a CA
};

// The schemes an upload understands.
bool IsUploadUrl(const QString& url);

// Uploads the file; empty on success, otherwise what went wrong.  Lives in
// the libcurl part (publish/curl), which a program links or loads as the
// upload module (uploadmodule.h).
QString UploadFile(const TUploadTarget& target, const QString& localFile,
                   const std::atomic<bool>* cancel = nullptr);
using TUploadFn = std::function<QString(const TUploadTarget& target, const QString& localFile,
                                        const std::atomic<bool>* cancel)>;

class TPublisher : public QObject {
 public:
  // log: hears each failure as one line, on the thread that made the
  // publisher; upload: UploadFile, or the upload module's.
  TPublisher(std::function<void(const QString& line)> log, TUploadFn upload);
  ~TPublisher() override;

  // Queues the upload of `file` for `site` (its title), replacing one that
  // still waits for the same site.  The file must stay readable: it is the
  // site's saved picture.
  void Submit(const QString& site, const TUploadTarget& target, const QString& file);
  // True while an upload runs or waits (tests).
  bool Busy() const;

 private:
  struct TJob {
    TUploadTarget Target;
    QString File;
  };
  void Work();

  std::function<void(const QString&)> log_;
  TUploadFn upload_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  QHash<QString, TJob> waiting_;
  QStringList order_;  // sites in the order they first waited
  bool working_ = false;
  std::atomic<bool> stopping_{false};
  std::thread worker_;
};
