/*
 * Makes time-lapse videos on a worker thread. TTimeLapseJob loads the encoder module, calls it
 * with its options, and turns the module's progress, warning and cancel callbacks into signals and
 * an atomic flag. TTimeLapseDialog collects a site, a period, a frame rate and an output file,
 * runs one job at a time behind a window-modal progress dialog whose Cancel sets that flag, and
 * reports the outcome on the status line. job_ and progress_ are set only during a run, and
 * JobEnded clears both. Signals from any thread other than the current job_ are ignored by
 * checking sender().
 */
#include "gui/timelapse/timelapsedialog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>

#include "pictures/fileformat.h"
#include "timelapse/encodermodule.h"
#include "ui_timelapsedialog.h"

QString TTimeLapseJob::ModulePath() { return TimeLapseModulePath(); }

void TTimeLapseJob::run() {
  TTimeLapseEvents events;
  events.Progress = [this](int done, int total) { emit Progressed(done, total); };
  events.Warning = [this](const QString& message) { emit Warned(message); };
  // The module polls this from the worker thread while Cancel may set it from the GUI thread, so
  // the flag is atomic.
  events.Cancelled = [this] { return cancel_.load(); };
  QString error;
  // A null result means the module could not be loaded; Failed then carries whatever text error
  // holds.
  const TMakeTimeLapseFn make = LoadTimeLapseModule(error);
  TTimeLapseResult result;
  // Both outcomes go out as signals, so the dialog handles them on its own thread.
  if (make && make(options_, events, result, error))
    emit Made(result);
  else
    emit Failed(error);
}

TTimeLapseDialog::TTimeLapseDialog(const QStringList& siteTitles, TPictureDirOf pictureDirOf, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TTimeLapseDialog>()), pictureDirOf_(std::move(pictureDirOf)) {
  // Made crosses threads through a queued connection, which needs the result type to be
  // registered.
  qRegisterMetaType<TTimeLapseResult>("TTimeLapseResult");
  PGInitialize();  // the readers are registered here, not on the worker
  OpenUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  ui_->setupUi(this);
  setObjectName("TimeLapseForm");
  // Buttons without an accessible name get their text with the mnemonic marker removed, for
  // example "&Close" becomes "Close".
  for (QWidget* w : findChildren<QWidget*>())
    if (!w->objectName().isEmpty() && w->accessibleName().isEmpty()) {
      if (auto* button = qobject_cast<QAbstractButton*>(w)) w->setAccessibleName(button->text().remove('&'));
    }
  const QDateTime now = QDateTime::currentDateTime();
  // The default period runs from midnight today until now.
  ui_->SinceTime->setDateTime(QDateTime(now.date(), QTime(0, 0)));
  ui_->UntilTime->setDateTime(now);
  ui_->SiteList->addItems(siteTitles);

  connect(ui_->UseSince, &QCheckBox::toggled, ui_->SinceTime, &QWidget::setEnabled);
  connect(ui_->UseUntil, &QCheckBox::toggled, ui_->UntilTime, &QWidget::setEnabled);
  connect(ui_->SiteList, &QComboBox::currentIndexChanged, this, &TTimeLapseDialog::SiteChanged);
  connect(ui_->MakeVideo, &QPushButton::clicked, this, &TTimeLapseDialog::doMakeVideoClick);
  connect(ui_->OpenVideo, &QPushButton::clicked, this, &TTimeLapseDialog::doOpenVideoClick);
  connect(ui_->BrowseOutput, &QPushButton::clicked, this, &TTimeLapseDialog::doBrowseOutputClick);
  connect(ui_->CloseButton, &QPushButton::clicked, this, &TTimeLapseDialog::reject);
  // Called once here so the first site gets a suggested video name.
  SiteChanged();
}

TTimeLapseDialog::~TTimeLapseDialog() {
  // A QThread must not be destroyed while it still runs, so the job is cancelled and joined first.
  if (job_) {
    job_->Cancel();
    job_->wait();
  }
}

void TTimeLapseDialog::reject() {
  // Closing while a video is made stops it first: nothing half made is left.
  if (job_) {
    job_->Cancel();
    job_->wait();
    // Hides the progress dialog and releases the job before the dialog closes.
    JobEnded();
  }
  QDialog::reject();
}

void TTimeLapseDialog::Status(const QString& text) {
  ui_->StatusLine->setText(text);
  // A message that wraps makes room for itself instead of squeezing the rows
  // above it.
  QLayout* rows = layout();
  // A layout with height-for-width gives the height at the current width, including wrapped text;
  // the dialog only ever grows here, never shrinks.
  const int needed = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width()) : rows->totalSizeHint().height();
  if (needed > height()) resize(width(), needed);
}

QStringList SitePicturesWhereSaved(const QString& ruleDir, const QString& lastSaved) {
  // With no last saved picture, only the rule's directory is returned, even if it does not exist.
  if (lastSaved.isEmpty()) return {ruleDir};
  const QString lastDir = QFileInfo(lastSaved).absolutePath();
  // A missing last directory, or one that is the rule's directory under another spelling, adds
  // nothing beyond the rule's directory.
  if (!QFileInfo(lastDir).isDir() || QFileInfo(lastDir).canonicalFilePath() == QFileInfo(ruleDir).canonicalFilePath())
    return {ruleDir};
  // For example, rule /p/new and last picture /p/old/x.jpg give {"/p/old", "/p/new"} if /p/new
  // exists, and {"/p/old"} if it does not.
  return QFileInfo(ruleDir).isDir() ? QStringList{lastDir, ruleDir} : QStringList{lastDir};
}

// A new site suggests its own video name, unless the user typed one.
void TTimeLapseDialog::SiteChanged() {
  const QString title = ui_->SiteList->currentText();
  if (title.isEmpty()) return;
  // A name the user typed is kept: the field is replaced only when it is empty or still holds the
  // last suggestion.
  if (!ui_->OutputFile->text().isEmpty() && ui_->OutputFile->text() != suggestedOutput_) return;
  QString dir = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  // For example, the title Garden with the movies folder /home/u/Videos gives
  // /home/u/Videos/Garden.mp4.
  suggestedOutput_ = dir + u'/' + title + QStringLiteral(".mp4");
  ui_->OutputFile->setText(suggestedOutput_);
}

void TTimeLapseDialog::doBrowseOutputClick() {
  const QString file = QFileDialog::getSaveFileName(this, tr("Video File"), ui_->OutputFile->text(),
                                                    tr("MP4 videos (*.mp4)"));
  if (!file.isEmpty()) ui_->OutputFile->setText(file);
}

void TTimeLapseDialog::doMakeVideoClick() {
  // A second click during a run does nothing.
  if (job_) return;
  const QString title = ui_->SiteList->currentText();
  TTimeLapseOptions options;
  options.Output = ui_->OutputFile->text().trimmed();
  if (title.isEmpty() || options.Output.isEmpty()) {
    Status(tr("Choose a site and a video file"));
    return;
  }
  // A name with no suffix gets ".mp4", so "clip" becomes "clip.mp4", while "clip.avi" is left as
  // typed.
  if (QFileInfo(options.Output).suffix().isEmpty()) options.Output += QStringLiteral(".mp4");
  // The folder proposed for videos need not exist yet on a new desktop.
  if (ui_->OutputFile->text().trimmed() == suggestedOutput_) QDir().mkpath(QFileInfo(options.Output).absolutePath());
  const QStringList dirs = pictureDirOf_(title);
  // The first directory is the main one and the rest are extra; an empty list leaves PictureDir
  // empty.
  options.PictureDir = dirs.value(0);
  options.MorePictureDirs = dirs.mid(1);
  options.Fps = ui_->FrameRate->value();
  if (ui_->UseSince->isChecked()) options.Since = ui_->SinceTime->dateTime();
  if (ui_->UseUntil->isChecked()) options.Until = ui_->UntilTime->dateTime();

  // Clears the state of the previous run, so the status and skip count describe this run only.
  madeVideo_.clear();
  ui_->OpenVideo->setEnabled(false);
  ui_->MakeVideo->setEnabled(false);
  skipped_ = 0;
  lastWarning_.clear();
  Status(QString());
  startedMs_ = QDateTime::currentMSecsSinceEpoch();

  job_ = new TTimeLapseJob(options, this);
  // Kept apart from the field, so editing the field during the run does not change the name
  // reported at the end.
  output_ = options.Output;
  connect(job_, &TTimeLapseJob::Progressed, this, &TTimeLapseDialog::ShowProgress);
  connect(job_, &TTimeLapseJob::Warned, this, [this](const QString& message) {
    ++skipped_;
    lastWarning_ = message;
  });
  connect(job_, &TTimeLapseJob::Made, this, &TTimeLapseDialog::JobMade);
  connect(job_, &TTimeLapseJob::Failed, this, &TTimeLapseDialog::JobFailed);

  // A 0..0 range shows a busy indicator until the first progress report sets a maximum.
  progress_ = new QProgressDialog(tr("Reading the pictures..."), tr("Cancel"), 0, 0, this);
  progress_->setObjectName("Progress");
  progress_->setWindowTitle(tr("Making Time-Lapse Video"));
  progress_->setWindowModality(Qt::WindowModal);
  // With auto close and auto reset off, reaching the maximum does not hide the dialog; JobEnded
  // alone removes it.
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setMinimumDuration(0);
  // Cancel only sets the flag; the run still ends through Made or Failed, which tidy up.
  connect(progress_, &QProgressDialog::canceled, job_, &TTimeLapseJob::Cancel);
  progress_->show();
  if (OnJobStarting) OnJobStarting(job_);
  job_->start();
}

void TTimeLapseDialog::ShowProgress(int done, int total) {
  // Reports from an earlier job, or arriving after the progress dialog is gone, are dropped.
  if (!progress_ || sender() != job_) return;
  const qint64 elapsed = QDateTime::currentMSecsSinceEpoch() - startedMs_;
  // The remaining time is estimated linearly, in seconds. For example, 10 of 50 pictures done in
  // 20000 ms gives 20000 * 40 / 10 / 1000 = 80, shown as "1:20". When nothing is done yet, 0 is
  // shown.
  const qint64 left = done ? elapsed * (total - done) / done / 1000 : 0;
  progress_->setLabelText(tr("Picture %1 of %2, about %3:%4 left")
                              .arg(done)
                              .arg(total)
                              .arg(left / 60)
                              .arg(left % 60, 2, 10, QChar('0')));
  progress_->setMaximum(total);
  // Last: a modal progress dialog handles events here, and the run may end
  // (and the dialog go) inside.
  progress_->setValue(done);
}

void TTimeLapseDialog::JobMade(const TTimeLapseResult& result) {
  // JobEnded runs before the result is used, so the buttons and progress dialog are reset on every
  // outcome.
  if (sender() != job_) return;  // a run closed before it reported
  JobEnded();
  if (result.Cancelled) {
    Status(tr("Cancelled; no video written"));
    return;
  }
  madeVideo_ = output_;
  ui_->OpenVideo->setEnabled(true);
  QString text =
      tr("%1 frames of %2x%3 written to %4").arg(result.Frames).arg(result.Width).arg(result.Height).arg(output_);
  // Pictures the module warned about are counted, and only the last warning's text is shown.
  if (skipped_) text += tr("; %1 pictures skipped (last: %2)").arg(skipped_).arg(lastWarning_);
  Status(text);
}

void TTimeLapseDialog::JobFailed(const QString& message) {
  if (sender() != job_) return;
  JobEnded();
  Status(message);
}

void TTimeLapseDialog::JobEnded() {
  if (job_) {
    // Waiting makes sure run has returned before deletion is scheduled; anything it queued is
    // filtered out by the sender check.
    job_->wait();
    job_->deleteLater();
    job_ = nullptr;
  }
  if (progress_) {
    progress_->hide();
    progress_->deleteLater();
    progress_ = nullptr;
  }
  ui_->MakeVideo->setEnabled(true);
}

void TTimeLapseDialog::doOpenVideoClick() {
  // The path is set only after a video was made, so the button does nothing before that.
  if (!madeVideo_.isEmpty()) OpenUrl(QUrl::fromLocalFile(madeVideo_));
}
