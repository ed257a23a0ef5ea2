// Try Now: one fetch of a picture address with the typed authorisation and
// the preferences' proxy, nothing saved, so a user adding a camera sees at
// once whether the address, the name and the password are right.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <memory>

class QThread;
class THttpCli;

struct TTryResult {
  enum TKind { Picture, NotPicture, AuthRequired, NotFound, HttpError, Failed, Aborted };
  TKind Kind = Failed;
  QString StatusLine;   // the server's first line, empty when none came
  QString ContentType;
  qint64 Size = 0;      // body bytes received
  QImage Image;         // the decoded picture (Kind Picture)
  QString Text;         // one line for the status line
};

class TTryNow : public QObject {
  Q_OBJECT
 public:
  struct TRequest {
    QString URL, User, Password, Proxy, ProxyPort;
    QString Pin;  // https: the server key's pin in place of the CA check
  };

  explicit TTryNow(QObject* parent = nullptr);
  ~TTryNow() override;

  bool Busy() const { return busy_; }
  // Starts the fetch; Finished() follows from the event loop.
  void Start(const TRequest& request);
  // Ends a running fetch; Finished() reports it as aborted.
  void Abort();

 signals:
  void Finished(const TTryResult& result);

 private:
  void Done(int error);
  // The outcome from the response; a body to decode is Kind Picture so far.
  TTryResult Outcome(int error) const;
  static void Decode(TTryResult& result, const QByteArray& body);

  std::unique_ptr<THttpCli> http_;
  QString statusLine_;
  QByteArray body_;
  bool busy_ = false;
  bool overflow_ = false;
  bool aborted_ = false;
  QThread* decoder_ = nullptr;
};
