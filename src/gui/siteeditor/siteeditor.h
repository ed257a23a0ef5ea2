// The site editor, "Define Web Cam Sites": the modal window in which the user
// creates, changes, renames and deletes sites, and imports and exports site
// files.  Every read, write, rename and delete goes through TSiteStore, so the
// editor and the command-line collector always agree about a site.
//
// How the main window uses it (once per run):
//
//   TSitesForm* sites = new TSitesForm(prefs, keys, DispHomePage, mainWindow);
//   sites->Dialogs.Corrections = ...brightness dialog...;  // optional
//   connect(sites, &TSitesForm::SitesChanged, ...);  // Clear Images, TableLoaded = false,
//                                                    // empty TSelSiteForm's list
//   connect(sites, &TSitesForm::SiteApplied, ...);   // that site's LoadState = 0
//   connect(sites, &TSitesForm::SitesClosed, ...);   // refill SitesList, select, and
//                                                    // fill TSelSiteForm's list when empty
//   fill SitesList from sites->Titles(), select sites->CurrentSite()
//   ... "&Define Web Cam Sites": sites->Execute(titles, selectedRow);
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "gui/siteeditor/sitedialogs.h"
#include "sites/siterecord.h"
#include "sites/sitestore.h"
#include "store/formstorage.h"
#include "store/storedprops.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class TCamImagePage;
class TImageProcPage;
class TImageSavingPage;
class TInfoPage;
class TKeyStore;
class TPreferences;
class TSchedulesPage;
class TSiteDetailsPage;
class TSitePage;
struct TFieldProblem;
class TSiteFiles;
class TTryNow;
class TWindowPlacement;
struct TTryResult;

class TFindCamerasForm;

class TSitesForm : public QDialog {
  Q_OBJECT
 public:
  // keys: nullptr for the user's store.  dispHomePage opens an address in
  // the web browser (Test Site URL, Test Image).  Fills the site list from
  // the store and selects the saved site of the preferences.
  TSitesForm(const TPreferences& prefs, TKeyStore* keys,
             std::function<void(const QString& url)> dispHomePage, QWidget* parent = nullptr);
  ~TSitesForm() override;

  TSitesFormDialogs Dialogs;
  // Hears the Find Cameras window of the Cam Image page before it shows
  // (tests drive it).
  std::function<void(TFindCamerasForm&)> OnFindCameras;

  // The sorted site list and the current site (1-based, 0 with no site).
  QStringList Titles() const { return titles_; }
  int CurrentSite() const { return current_; }

  // Takes the main window's list and current site (0-based row), opens the
  // window modally and returns when it is closed.
  void Execute(const QStringList& titles, int selected);
  // The same without waiting: the opening steps, then the window is shown.
  // The "Import Default Cam Sites?" offer runs from the event loop.
  void Open(const QStringList& titles, int selected);

  // Commands, as the buttons run them.
  void doNewClick();
  void doApplyClick();
  void doDeleteClick();
  void doImportClick();
  void doExportClick();
  void doDatedExportClick();  // F11
  void doCloseClick();
  void doTestCaptClick();
  // Shows and returns the sample file name.
  QString doTestFileClick();
  void doTryNowClick();
  // Selecting a row of SitesList2 (0-based).
  void SitesListClick(int row);
  // Imports from a given file, as after the file dialog.
  void ImportFrom(const QString& fileName);

  // Validates and stores the site being edited.
  bool ApplySiteChanges();
  bool NewSiteMark() const { return newSite_; }
  bool ChangedMark() const { return changed_; }
  QString StatusText() const;
  // The site as the controls show it.
  SiteRecord ShownSite() const;
  // The directory shipped with the program that holds DefaultCams.ini.
  static QString DefaultSitesFile();

 signals:
  // A site was added, renamed, deleted or imported.
  void SitesChanged(const QStringList& titles);
  // A site's definition was stored (its 1-based number).
  void SiteApplied(const QString& title, int site);
  // The window closed: the list and its current site (1-based, 0 none).
  void SitesClosed(const QStringList& titles, int current);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  void BuildWindow();
  void AddPage(TSitePage* page, const QString& caption);
  void ShowSite(const SiteRecord& site);
  void ReadSite(const QString& title);
  bool LeaveSite();
  void Prepare(const QStringList& titles, int selected);
  void Opening();
  void ShowSelected();
  void FillList(int currentRow);
  void SelectRow(int row);
  void SetIdleButtons(bool idle);
  void MarkChanged();
  void Status(const QString& text);
  void Fail(const QString& text);
  void FailAt(const TFieldProblem& problem);
  std::optional<TFieldProblem> MissingField(const QString& title, const QString& imageUrl) const;
  bool CheckSaveDirectory(const QString& sample);
  void ImportClosingSteps();
  void Export(bool dated);
  void TryNowFinished(const TTryResult& result);
  void RestorePlacement();

  const TPreferences& prefs_;
  TKeyStore* keys_;
  std::function<void(const QString&)> dispHomePage_;
  TSiteStore store_;
  std::unique_ptr<TSiteFiles> files_;
  std::unique_ptr<TTryNow> tryNow_;

  // The working copy's parts that no page shows.
  SiteRecord site_;
  QStringList titles_;
  int current_ = 0;
  bool newSite_ = false;
  bool changed_ = false;
  bool filling_ = false;
  bool closing_ = false;
  QString exportStartText_;

  // Remembered file dialogs, kept in the SitesForm key with the placement.
  QString importFile_, importDir_, exportFile_, exportDir_;
  QStringList importHistory_, exportHistory_;
  TPropertyBag formProps_;
  TFormStorage formStorage_;
  std::unique_ptr<TWindowPlacement> placement_;
  bool placementRestored_ = false;

  // Controls.
  QListWidget* SitesList2;
  // The import's site selection starts with every site picked.
  bool chooseAll_ = false;
  QPushButton *doNew, *doApply, *doDelete, *doImport, *doExport, *doHelp, *doClose;
  QLabel* StatusLine;
  QTabWidget* Pages;
  QList<TSitePage*> pages_;
  TSiteDetailsPage* details_;
  TCamImagePage* camImage_;
  TImageSavingPage* saving_;
  TImageProcPage* proc_;
  TSchedulesPage* schedules_;
  TInfoPage* info_;
};
