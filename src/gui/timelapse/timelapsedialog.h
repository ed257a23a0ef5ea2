// The desktop's time-lapse dialog: a site, a period, a frame rate and a
// video file; the video is made on a worker thread behind a progress dialog
// with Cancel, and a button then opens it with the desktop's player.
//
//   TTimeLapseDialog dialog(siteTitles, [&](const QString& title) { return dirOf(title); }, parent);
//   dialog.exec();   // or open()
#pragma once

#include <QDialog>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>

#include "timelapse/timelapse.h"

class QProgressDialog;

// Where a site's pictures are to be found: the directory of its last saved
// picture (a changed directory rule leaves the older pictures where they
// were) and the directory the rule gives, each once and only if it exists
// (the rule's always, so a missing one is reported).
QStringList SitePicturesWhereSaved(const QString& ruleDir, const QString& lastSaved);
namespace Ui {
class TTimeLapseDialog;
}

// One video made off the GUI thread; its signals arrive queued.
class TTimeLapseJob : public QThread {
  Q_OBJECT
 public:
  explicit TTimeLapseJob(TTimeLapseOptions options, QObject* parent = nullptr)
      : QThread(parent), options_(std::move(options)) {}
  // Stops between two pictures; the partial video is removed.
  void Cancel() { cancel_ = true; }

  // The encoder module the video is made by, loaded on the first run:
  // $RERUVUDOD_TIMELAPSE_MODULE, else reruvudod-timelapse.so in the
  // program's ../lib/reruvudod/.
  static QString ModulePath();

 signals:
  void Progressed(int done, int total);
  void Warned(const QString& message);
  void Made(const TTimeLapseResult& result);
  void Failed(const QString& message);

 protected:
  void run() override;

 private:
  TTimeLapseOptions options_;
  std::atomic<bool> cancel_ = false;
};

class TTimeLapseDialog : public QDialog {
  Q_OBJECT
 public:
  // A site's picture folders, the first the one to read first.
  using TPictureDirOf = std::function<QStringList(const QString& title)>;

  // siteTitles: the sites offered, in list order.  pictureDirOf: the
  // directory a site's pictures are saved into (the collector's rule).
  TTimeLapseDialog(const QStringList& siteTitles, TPictureDirOf pictureDirOf, QWidget* parent = nullptr);
  ~TTimeLapseDialog() override;

  // How a finished video is shown; the desktop's player unless replaced.
  std::function<void(const QUrl&)> OpenUrl;

  // Hears each job before it starts (tests hold the worker at a picture).
  std::function<void(TTimeLapseJob*)> OnJobStarting;

  // True while a video is being made.
  bool Busy() const { return job_ != nullptr; }

 protected:
  void reject() override;

 private:
  void doMakeVideoClick();
  void doOpenVideoClick();
  void doBrowseOutputClick();
  void SiteChanged();
  void ShowProgress(int done, int total);
  void JobMade(const TTimeLapseResult& result);
  void JobFailed(const QString& message);
  void JobEnded();
  void Status(const QString& text);

  std::unique_ptr<Ui::TTimeLapseDialog> ui_;
  TPictureDirOf pictureDirOf_;
  QProgressDialog* progress_ = nullptr;
  TTimeLapseJob* job_ = nullptr;
  QString suggestedOutput_;
  QString output_;     // of the run in progress
  QString madeVideo_;  // the last video made
  int skipped_ = 0;
  QString lastWarning_;
  qint64 startedMs_ = 0;
};
