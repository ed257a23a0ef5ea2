// The desktop program's frame: menus, tool bar and status bar over the
// collection engine, and the document area that holds the pictures window,
// the visit log, the debug window and the session status window.  The
// engine reports through TEngineReport, which this window implements; the
// commands are the engine's, this window only binds controls to them.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>

#include "common/enginereport.h"

class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QToolButton;
class SiteTable;
class TCollector;
class TDebugForm;
class TDisForm;
class TEditForm;
class TFindCamerasForm;
class TLogForm;
class TMImagesForm;
class TSitesForm;
class TPrefForm;
class TStatForm;
class TKeyStore;
class TPreferences;
class TRAS;
class TRasBackend;
class TSelSiteForm;
class TSiteStore;
class TViewOptions;
class TWindowPlacement;

class TMainForm : public QMainWindow, public TEngineReport {
  Q_OBJECT
 public:
  // store: the key-value store every window and the engine keep their
  // state in; ras: the dial-up service; arguments: the command line
  // without the program name.
  TMainForm(TKeyStore& store, std::unique_ptr<TRasBackend> ras, const QStringList& arguments,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // ---- parts ----
  TCollector& Engine() { return *engine_; }
  TPreferences& Prefs() { return *prefs_; }
  TViewOptions& View() { return *view_; }
  SiteTable& Sites() { return *sites_; }
  TSiteStore& SiteStore() { return *siteStore_; }
  TRAS& Ras() { return *ras_; }
  TKeyStore& Store() { return store_; }
  QMdiArea* Mdi() const { return mdi_; }
  QComboBox* SitesList() const { return sitesList_; }
  // The windows below are made the first time they are wanted.
  TSelSiteForm* SelSiteForm();
  // The menu item or tool button of that component name.
  QAction* Action(const QString& name) const;
  QToolButton* ToolButton(const QString& name) const;
  QLabel* StatusPanel(int panel) const { return statusPanels_.at(panel); }

  enum TChild { cwImages, cwLog, cwDebug, cwStat, cwCount };
  QMdiSubWindow* Child(TChild child) const { return children_.at(child); }

  // Hands a new site list to the main list, the engine and the selection
  // dialog (after the site editor or an import changed the set of sites).
  void SetSitesList(const QStringList& titles);

  // ---- commands ----
  void doSingleOnceClick();
  void doSingleContClick();
  void doMultipleContClick();
  void doMultipleAutoClick();
  void doAllOnceClick();
  void doStopCurrClick();
  void doStopContClick();
  void ClearImages1Click();
  void doCloseDUNClick();
  // False when the user kept the program running at the dial-up question.
  bool doExitClick();
  void doHomePageClick();
  void doEditImageClick();
  void doDefineSitesClick();
  void doPreferencesClick();
  void doFindCamerasClick();
  void doArrange1Click();
  void doTimeLapseClick();
  void ViewToggle(const QString& item);
  void PictureToggle(const QString& item);

  // Runs a start-up command ("multiple-auto" or "all-once"); false for an
  // unknown one.
  bool RunStartCommand(const QString& command);
  // The start-up command to run once the window is first shown.
  QString StartCommand;

  // What ends the program; by default the application's event loop ends.
  std::function<void(int exitCode)> OnQuit;

  // Runs the multiple-site dialog modally; true for OK.  Tests replace it
  // with an answer so no modal loop runs.
  std::function<bool()> RunSelSiteDialog;

  // Also print the visit log on standard output, for scripts watching the program.
  bool EchoLog = false;

  // ---- TEngineReport ----
  void VisitLogLine(const QString& line) override;
  void LogStatus(const QString& text) override;
  void MainStatus(int panel, const QString& text) override;
  void Beep() override;
  void WarningBeep() override;
  void PlaySound(const QString& fileName) override;
  void ErrorMessage(const QString& text) override;
  TAnswer Ask(const QString& question, TAnswer unattended) override;
  void DisconnectWarning(bool show) override;
  void SlotShown(int slot) override;
  void SlotsCleared() override;
  void PicturesStatus(int panel, const QString& text) override;
  void SiteHealth(int site, int state) override;

  // The visit log's transient status line (its first status panel).
  QString LogStatusText() const;

  // Shows an address in the browser chosen in the preferences; the site
  // editor's address buttons come here too.
  void DispHomePage(const QString& address);
  // The desktop's handler for web addresses (tests stand in for it).
  std::function<bool(const QString& address)> UrlOpener;
  TPrefForm* PrefForm();
  TDisForm* DisForm();
  TMImagesForm* ImagesForm() const { return imagesForm_; }
  TSitesForm* SitesForm();
  TEditForm* EditForm();
  TFindCamerasForm* FindCamerasForm();
  // Shows the picture editor in front.
  void ShowEditor();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolPanel();
  void CreateStatusBar();
  void CreateChildren();
  QMdiSubWindow* AddChild(QWidget* content, const QString& name, const QString& caption, QSize size);
  void SyncButtons();
  void SyncViewItems();
  void ApplyViewToggle(QMdiSubWindow* window, bool checked);
  void FillWindowMenu();
  void SelectSavedSite();
  void SetSelectableSites(const QStringList& titles);
  void ShowSiteHealth(int site, int state);
  void Terminated();
  void SavePlacements();
  int MaxSessions() const;
  bool HaveSites();
  int PanelWidth(int panel) const;

  TKeyStore& store_;
  std::unique_ptr<TPreferences> prefs_;
  std::unique_ptr<TViewOptions> view_;
  std::unique_ptr<TSiteStore> siteStore_;
  std::unique_ptr<SiteTable> sites_;
  std::unique_ptr<TRAS> ras_;
  std::unique_ptr<TCollector> engine_;

  QMdiArea* mdi_ = nullptr;
  QComboBox* sitesList_ = nullptr;
  QLabel* labelServers_ = nullptr;
  QMenu* windowMenu_ = nullptr;
  QList<QAction*> windowListActions_;
  std::array<QLabel*, 5> statusPanels_{};
  std::array<QMdiSubWindow*, cwCount> children_{};
  std::array<std::unique_ptr<TWindowPlacement>, cwCount> childPlacements_;
  std::unique_ptr<TWindowPlacement> placement_;
  TSelSiteForm* selSiteForm_ = nullptr;
  // What the selection dialog lists once it is made.
  QStringList siteTitles_;
  TLogForm* logForm_ = nullptr;
  TDebugForm* debugForm_ = nullptr;
  TStatForm* statForm_ = nullptr;
  TPrefForm* prefForm_ = nullptr;
  TDisForm* disForm_ = nullptr;
  TMImagesForm* imagesForm_ = nullptr;
  TSitesForm* sitesForm_ = nullptr;
  TEditForm* editForm_ = nullptr;
  TFindCamerasForm* findCamerasForm_ = nullptr;
  bool shownOnce_ = false;
  bool terminated_ = false;
  bool exiting_ = false;
  bool tearingDown_ = false;
};
