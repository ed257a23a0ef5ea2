// The site editor's import and export: the file dialogs and their memory, the
// dated export's starting date, and the editor's answers to the site files'
// questions.  The reading and writing itself is TSiteFiles'.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include "common/datemask.h"
#include "gui/common/asker.h"
#include "gui/siteeditor/siteeditor.h"
#include "sites/sitefiles.h"

namespace {

// Import and export files offered again, newest first.
constexpr int kHistoryLength = 10;

// Any earlier copy of the file is removed before it is put first, so a file appears once. With ten
// entries, an old file moves to the front and a new one drops the oldest.
void AddToHistory(QStringList& history, const QString& file) {
  history.removeAll(file);
  history.prepend(file);
  while (history.size() > kHistoryLength) history.removeLast();
}

// The editor's side of import and export: its status line, beep, questions
// and section choice.
class TFormFileUser : public TSiteFileUser {
 public:
  // Passes TSiteFiles' requests to the editor for one import or export: status text and section
  // choice go through the given callbacks, and questions become Yes/No message boxes.
  TFormFileUser(QWidget* window, std::function<void(const QString&)> status,
                std::function<QStringList(const QStringList&)> choose)
      : window_(window), status_(std::move(status)), choose_(std::move(choose)) {}
  void Status(const QString& text) override { status_(text); }
  void Beep() override { QApplication::beep(); }
  // Any result but Yes, including closing the box, answers No.
  TAnswer Ask(const QString& question) override {
    return MessageDlg(question, TMsgType::Confirmation, QMessageBox::Yes | QMessageBox::No, window_) ==
                   QMessageBox::Yes
               ? TAnswer::Yes
               : TAnswer::No;
  }
  QStringList ChooseSections(const QStringList& sections) override { return choose_(sections); }
  // Lets the window repaint and handle input between the steps of a long import or export.
  void ProcessEvents() override { QCoreApplication::processEvents(); }

 private:
  QWidget* window_;
  std::function<void(const QString&)> status_;
  std::function<QStringList(const QStringList&)> choose_;
};

}  // namespace

QString TSitesForm::DefaultSitesFile() {
  // A non-empty environment setting is used as it stands. Without one, the installed share
  // directory beside the executable is used if it holds DefaultCams.ini, else RV_SOURCE_DATA_DIR.
  const QString fromEnv = qEnvironmentVariable("RERUVUDOD_DATA_DIR");
  QString dir = fromEnv;
  if (dir.isEmpty()) {
    dir = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/reruvudod/data"));
    if (!QFileInfo::exists(dir + QStringLiteral("/DefaultCams.ini"))) dir = QStringLiteral(RV_SOURCE_DATA_DIR);
  }
  return dir + QStringLiteral("/DefaultCams.ini");
}

void TSitesForm::doImportClick() {
  // The first import of a run starts in the directory of the default sites file, and later ones
  // start in the last directory used.
  const QString start = importDir_.isEmpty() ? QFileInfo(DefaultSitesFile()).path() : importDir_;
  const QString file = Dialogs.OpenImportFile(this, start, importFile_);
  // An empty name means the dialog was cancelled, and nothing is remembered.
  if (file.isEmpty()) return;
  importDir_ = QFileInfo(file).path();
  importFile_ = QFileInfo(file).fileName();
  AddToHistory(importHistory_, file);
  ImportFrom(file);
}

void TSitesForm::ImportFrom(const QString& fileName) {
  // If LeaveSite returns false nothing is imported and the buttons stay as they were.
  if (!LeaveSite()) return;
  // Import and Export are disabled while ProcessEvents can run clicks, so a second file operation
  // cannot start inside the first.
  doImport->setEnabled(false);
  doExport->setEnabled(false);
  TFormFileUser user(
      this, [this](const QString& text) { Status(text); },
      [this](const QStringList& sections) { return Dialogs.ChooseSections(this, sections); });
  try {
    files_->Import(fileName, user);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  ImportClosingSteps();
}

void TSitesForm::ImportClosingSteps() {
  // The import's last message is saved here and put back at the end, after the later steps have
  // written the status line.
  const QString finished = StatusText();
  titles_ = store_.SiteList();
  // The first site becomes current, or 0 when the store is empty. FillList takes a 0-based row, so
  // it gets -1 when there is no site.
  current_ = titles_.isEmpty() ? 0 : 1;
  newSite_ = false;
  changed_ = false;
  FillList(current_ - 1);
  emit SitesChanged(titles_);
  // An empty store leaves the editor on a new site, never on nothing.
  if (titles_.isEmpty())
    doNewClick();
  else
    ShowSelected();
  Status(finished);
  doImport->setEnabled(true);
  doExport->setEnabled(true);
}

void TSitesForm::doExportClick() { Export(false); }

void TSitesForm::doDatedExportClick() { Export(true); }

void TSitesForm::Export(bool dated) {
  std::optional<TDateTime> since;
  if (dated) {
    // Cancelling the start dialog keeps the earlier text. Text that ReadExportStart reads as 0
    // beeps and ends the export before any file is chosen.
    exportStartText_ = Dialogs.ExportStart(this, exportStartText_).value_or(exportStartText_);
    const TDateTime start = ReadExportStart(exportStartText_);
    if (start == 0) {
      QApplication::beep();
      return;
    }
    since = start;
  }
  const QString start = exportDir_.isEmpty() ? QFileInfo(DefaultSitesFile()).path() : exportDir_;
  const QString file = Dialogs.SaveExportFile(this, start, exportFile_);
  if (file.isEmpty()) return;
  exportDir_ = QFileInfo(file).path();
  exportFile_ = QFileInfo(file).fileName();
  AddToHistory(exportHistory_, file);
  doImport->setEnabled(false);
  doExport->setEnabled(false);
  TFormFileUser user(
      this, [this](const QString& text) { Status(text); }, [](const QStringList&) { return QStringList(); });
  try {
    // since is empty for the plain export and holds the start date for the dated one.
    files_->Export(file, user, since);
  } catch (const std::exception& e) {
    Fail(QString::fromUtf8(e.what()));
  }
  // The changes stay marked, but Apply waits for the next edit.
  doApply->setEnabled(false);
  doImport->setEnabled(true);
  doExport->setEnabled(true);
}
