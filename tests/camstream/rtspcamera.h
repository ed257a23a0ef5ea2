// GStreamer's RTSP server as a camera on 127.0.0.1 (rtspserver.py beside this
// file), started and stopped by the tests; restartable on the same port.
#pragma once

#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

#include "support/testutil.h"

namespace rvtest {

inline bool HaveRtspServer() {
  return Run("/usr/bin/python3 -c 'import gi; gi.require_version(\"Gst\", \"1.0\"); "
             "gi.require_version(\"GstRtspServer\", \"1.0\"); from gi.repository import Gst, GstRtspServer; "
             "Gst.init(None); exit(Gst.ElementFactory.find(\"x264enc\") is None)' 2>/dev/null") == 0;
}

class RtspCamera {
 public:
  explicit RtspCamera(QStringList extra = {}) : extra_(std::move(extra)) { Start(0); }
  ~RtspCamera() { Stop(); }

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  std::string url(const std::string& path, const std::string& credentials = "") const {
    return std::string(extra_.contains("--tls") ? "rtsps://" : "rtsp://") +
           (credentials.empty() ? "" : credentials + "@") + "127.0.0.1:" + std::to_string(port_) + path;
  }
  bool Has(const std::string& path) const { return paths_.contains(QString::fromStdString(path)); }

  void Stop() {
    if (!process_) return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
  }
  // The same port again, as a camera that rebooted.
  bool Restart() {
    const int port = port_;
    Stop();
    return Start(port);
  }

 private:
  bool Start(int port) {
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start("/usr/bin/python3", QStringList{QStringLiteral(RV_TEST_SOURCE_DIR "/camstream/rtspserver.py"),
                                                    "--port", QString::number(port)} + extra_);
    port_ = 0;
    while (process_->waitForReadyRead(20000)) {
      const QString line = QString::fromUtf8(process_->readLine()).trimmed();
      if (line.startsWith("ready ")) {
        const QStringList words = line.split(' ');
        port_ = words.value(1).toInt();
        paths_ = words.mid(2);
        return true;
      }
    }
    return false;
  }

  QStringList extra_;
  std::unique_ptr<QProcess> process_;
  int port_ = 0;
  QStringList paths_;
};

}  // namespace rvtest
