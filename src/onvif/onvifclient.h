// Finding a camera's pictures through ONVIF: the device service names its
// media service, the media service its profiles, and each profile its
// snapshot and stream addresses.  Discovery finds the devices on the local
// network with a WS-Discovery probe.  Both run on the event loop of the thread
// that owns them and report through callbacks; a window or the command-line
// collector drives them.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "onvif/onvifxml.h"

class THttpCli;
class QBuffer;

class TOnvifClient : public QObject {
 public:
  explicit TOnvifClient(QObject* parent = nullptr);
  ~TOnvifClient() override;

  QString Url;  // the device service, http://HOST[:PORT]/onvif/device_service
  QString User, Password;
  std::function<void(const QString& line)> OnTrace;
  // Profiles in the device's order, or an error's text.
  std::function<void(const QList<TOnvifProfile>& profiles, const QString& error)> OnDone;

  void Start();
  void Abort();
  // The device's clock minus ours, known after the first answer.
  qint64 ClockOffsetSecs() const { return clockOffset_; }

 private:
  enum class Step { Time, Capabilities, Profiles, Snapshot, Stream };
  void Send(const QString& url, const QByteArray& body, bool secure);
  void Answered(int status, const QByteArray& answer, const QString& failure);
  void NextUri();
  void Finish(const QString& error);
  void Trace(const QString& line);

  std::unique_ptr<THttpCli> http_;
  std::unique_ptr<QBuffer> stream_;
  QByteArray request_, answer_;
  bool overflow_ = false;
  Step step_ = Step::Time;
  qint64 clockOffset_ = 0;
  QString mediaUrl_;
  QList<TOnvifProfile> profiles_;
  int profile_ = 0;
  bool finished_ = true;
};

class TOnvifDiscovery : public QObject {
 public:
  explicit TOnvifDiscovery(QObject* parent = nullptr);
  ~TOnvifDiscovery() override;

  int TimeoutMs = 3000;
  // A flood of replies is not read beyond these.
  int MaxDevices = 64;
  int MaxReplies = 1024;
  std::function<void(const TOnvifDevice& device)> OnDevice;
  std::function<void()> OnFinished;
  QList<TOnvifDevice> Devices;
  // Why no probe could be sent (no network, no multicast route); empty when
  // one went out.
  QString Error;

  void Start();

 private:
  // A plain datagram socket watched by the event loop: Qt's network module
  // would cost every program that links discovery its start-up.
  struct TProbeSocket;
  void Read(TProbeSocket& socket);
  void Stop();

  std::unique_ptr<TProbeSocket> v4_, v6_;
  QTimer timer_;
  int replies_ = 0;
  QString messageId_;
};
