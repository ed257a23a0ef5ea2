#include "gui/mainwindow/mainwindow.h"

#include <QAction>
#include <cstdio>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QUrl>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "gui/common/asker.h"
#include "gui/common/enginetexts.h"
#include "gui/help/helpwindow.h"
#include "gui/common/placement.h"
#include "gui/common/qtglue.h"
#include "engine/collector.h"
#include "engine/sitetable.h"
#include "engine/sound.h"
#include "gui/siteselection/siteselection.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "gui/monitor/disconnectwarning.h"
#include "gui/editor/pictureeditor.h"
#include "gui/findcameras/findcameras.h"
#include "gui/pictures/healthicon.h"
#include "gui/pictures/pictureswindow.h"
#include "gui/common/homepage.h"
#include "gui/siteeditor/siteeditor.h"
#include "prefs/preferences.h"
#include "gui/monitor/logwindows.h"
#include "gui/preferences/preferenceswindow.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "timelapse/timelapse.h"
#include "gui/timelapse/timelapsedialog.h"

namespace {

const char* const kCaption = QT_TRANSLATE_NOOP("TMainForm", "Reruvudod - Web Cam Picture Collection");
constexpr int kWidth = 630, kHeight = 466;
constexpr std::array<int, 5> kPanelWidths = {260, 120, 80, 150, 200};
constexpr int kPanelCount = int(kPanelWidths.size());
// The widths above suit a font this many pixels wide on average.
constexpr double kPanelFontCharWidth = 5.0;
// Arrange, style 1: a gap between the columns, the widest the side column
// gets, and the session window's height as lines plus its frame.
constexpr int kArrangeGap = 8;
constexpr int kArrangeLeft = 4;
constexpr int kSideColumnMax = 300;
constexpr int kSessionLineHeight = 13;
constexpr int kSessionFrameHeight = 35;

bool* ViewField(TViewOptions& v, const QString& item) {
  static const std::pair<const char*, bool TViewOptions::*> fields[] = {
      {"OnlyFresh", &TViewOptions::OnlyFresh},       {"ResizeImages", &TViewOptions::ResizeImages},
      {"ShowMostRecent", &TViewOptions::ShowMostRecent}, {"WinDebug", &TViewOptions::WinDebug},
      {"WinImages", &TViewOptions::WinImages},       {"WinSiteLog", &TViewOptions::WinSiteLog},
      {"NewBeep", &TViewOptions::NewBeep},           {"SessStat", &TViewOptions::SessStat},
      {"IgnoreDuplicates", &TViewOptions::IgnoreDuplicates},
  };
  for (const auto& [name, field] : fields)
    if (item == QLatin1String(name)) return &(v.*field);
  return nullptr;
}

}  // namespace

TMainForm::TMainForm(TKeyStore& store, std::unique_ptr<TRasBackend> ras, const QStringList& arguments,
                     QWidget* parent)
    : QMainWindow(parent), store_(store) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(tr(kCaption));
  OnQuit = [](int code) { QCoreApplication::exit(code); };
  UrlOpener = [](const QString& address) { return QDesktopServices::openUrl(QUrl::fromUserInput(address)); };

  prefs_ = std::make_unique<TPreferences>(&store_);
  prefs_->Restore();
  view_ = std::make_unique<TViewOptions>(&store_);
  siteStore_ = std::make_unique<TSiteStore>(*prefs_, &store_);
  sites_ = std::make_unique<SiteTable>(*siteStore_, *prefs_, *this);
  ras_ = std::make_unique<TRAS>(std::move(ras));

  mdi_ = new QMdiArea(this);
  mdi_->setObjectName(QStringLiteral("ClientArea"));
  // A child left outside a shrunken frame stays in reach by scrolling.
  mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setCentralWidget(mdi_);
  CreateActions();
  CreateToolPanel();
  CreateMenus();
  CreateStatusBar();

  resize(kWidth, kHeight);
  CentreOnScreen(this);
  placement_ = std::make_unique<TWindowPlacement>(this, QStringLiteral("MainForm"), &store_, &view_->Storage());
  placement_->SetMdiMainWindow(true);
  // The view items and the placement come back together; a first run keeps
  // the centred default size.
  placement_->Restore();
  view_->IgnoreDuplicates = false;

  engine_ = std::make_unique<TCollector>(*sites_, *prefs_, *view_, *ras_, *this, this);
  engine_->GifEnabled = TCollector::GifSwitch(arguments);
  engine_->OnButtonsChanged = [this] { SyncButtons(); };
  engine_->OnTerminate = [this] { Terminated(); };

  RunSelSiteDialog = [this] { return SelSiteForm()->exec() == QDialog::Accepted; };

  CreateChildren();
  SetSitesList(siteStore_->SiteList());
  SelectSavedSite();
  SyncViewItems();
  SyncButtons();
  for (int panel = 0; panel < kPanelCount; ++panel) MainStatus(panel, engine_->MainStatus.at(panel));
}

TMainForm::~TMainForm() {
  // The windows hold references to the engine, the preferences and the
  // store, which are members and would go before the base class deletes
  // its children: the windows go first, then the engine, whose last
  // reports find no window to show them in.
  tearingDown_ = true;
  delete prefForm_;
  delete sitesForm_;
  delete findCamerasForm_;
  delete editForm_;
  delete disForm_;
  delete selSiteForm_;
  delete mdi_;
  engine_.reset();
}

// ---- building the window ----

void TMainForm::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("Status"));
  bar->setSizeGripEnabled(true);
  auto* panels = new QWidget(bar);
  auto* layout = new QHBoxLayout(panels);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (int i = 0; i < kPanelCount; ++i) {
    auto* panel = new QLabel(panels);
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);
    // Panels keep their widths while there is room and give way together
    // in a narrow window, so no text pushes the window wider.
    panel->setMinimumWidth(1);
    panel->setMaximumWidth(i < kPanelCount - 1 ? PanelWidth(i) : QWIDGETSIZE_MAX);
    layout->addWidget(panel, kPanelWidths[i]);
    statusPanels_[i] = panel;
  }
  statusPanels_[0]->setText(tr("DUN:"));
  bar->addWidget(panels, 1);
}

QMdiSubWindow* TMainForm::AddChild(QWidget* content, const QString& name, const QString& caption, QSize size) {
  QMdiSubWindow* window = mdi_->addSubWindow(content);
  window->setObjectName(name);
  window->setWindowTitle(caption);
  window->setAttribute(Qt::WA_DeleteOnClose, false);
  window->resize(size);
  // Child windows live until exit: closing one only minimises it.
  window->installEventFilter(this);
  return window;
}

// The monitoring windows are part of the frame and come at once; the
// dialogs, the editors and the warning wait until they are first wanted
// (below), so a start shows the frame without building windows it may
// never need.
void TMainForm::CreateChildren() {
  debugForm_ = new TDebugForm(engine_->DebugLog);
  children_[cwDebug] = AddChild(debugForm_, QStringLiteral("DebugForm"), tr("Debug Window"), {273, 180});

  logForm_ = new TLogForm(engine_->VisitLog);
  children_[cwLog] = AddChild(logForm_, QStringLiteral("LogForm"), tr("Web Cam Visit Log"), {314, 300});

  imagesForm_ = new TMImagesForm(*engine_, *view_, &store_);
  mdi_->addSubWindow(imagesForm_);
  children_[cwImages] = imagesForm_;
  imagesForm_->OnSelectSite = [this](int site) {
    sitesList_->setCurrentIndex(site - 1);
  };
  imagesForm_->OnBeep = [this] { Beep(); };
  imagesForm_->OnDefineSites = [this] { Action(QStringLiteral("doDefineSites"))->trigger(); };
  imagesForm_->OnEditPicture = [this](int, const QString& file) {
    if (!EditForm()->OpenImage(file)) return;
    editForm_->PGOpenDialog()->setDirectory(QFileInfo(file).path());
    ShowEditor();
  };

  engine_->SessionList.Rebuild(MaxSessions());
  statForm_ = new TStatForm(engine_->SessionList, engine_->DebugLog);
  statForm_->StateReport = [this](int session) {
    const THttpCli* client =
        session >= 1 && session <= kSessionRecords ? engine_->Sessions[session].Client.get() : nullptr;
    return SessionStateReport(engine_->DebugLinesOn, client);
  };
  children_[cwStat] = AddChild(statForm_, QStringLiteral("StatForm"), tr("Session Status "), {241, 166});

  const QString sections[cwCount] = {QStringLiteral("MImageForm"), QString::fromLatin1(TLogForm::Section),
                                     QString::fromLatin1(TDebugForm::Section), QString::fromLatin1(TStatForm::Section)};
  // The pictures window keeps its own placement.
  for (int i = cwLog; i < cwCount; ++i) {
    childPlacements_[i] = std::make_unique<TWindowPlacement>(children_[i], sections[i], &store_);
    childPlacements_[i]->Restore();
  }
  imagesForm_->FormCreate();
}

// ---- windows made when first wanted ----
// Each restores its stored placement and properties when it is made; one
// never made writes none of them at exit, so what was stored stays.

TSelSiteForm* TMainForm::SelSiteForm() {
  if (selSiteForm_) return selSiteForm_;
  selSiteForm_ = new TSelSiteForm(&store_, this);
  selSiteForm_->SetSites(siteTitles_);
  connect(selSiteForm_, &TSelSiteForm::SelectionChanged, this,
          [this] { engine_->MultiSelected = selSiteForm_->Selected(); });
  return selSiteForm_;
}

TPrefForm* TMainForm::PrefForm() {
  if (prefForm_) return prefForm_;
  prefForm_ = new TPrefForm(*prefs_, *ras_, engine_->SessionList, this);
  prefForm_->PlaySound = [](const QString& file) { XPlaySound(file); };
  prefForm_->Beep = [] { MessageBeep(); };
  prefForm_->ShowMainStatus = [this](const QString& text) { MainStatus(mpDialUp, text); };
  prefForm_->OnApplied = [this] { ApplyViewToggle(children_[cwStat], view_->SessStat); };
  return prefForm_;
}

TEditForm* TMainForm::EditForm() {
  if (!editForm_) editForm_ = new TEditForm(*prefs_, &store_);
  return editForm_;
}

TSitesForm* TMainForm::SitesForm() {
  if (sitesForm_) return sitesForm_;
  sitesForm_ = new TSitesForm(*prefs_, &store_, [this](const QString& url) { DispHomePage(url); }, this);
  connect(sitesForm_, &TSitesForm::SitesChanged, this, [this](const QStringList& titles) {
    // Site numbers may have moved: the shown pictures and the selection go.
    engine_->ClearImages1Click();
    sites_->SetSitesList(titles);
    SetSelectableSites({});
    imagesForm_->ShowNoSitesHint(titles.isEmpty());
  });
  connect(sitesForm_, &TSitesForm::SiteApplied, this, [this](const QString&, int site) { sites_->SiteChanged(site); });
  connect(sitesForm_, &TSitesForm::SitesClosed, this, [this](const QStringList& titles, int current) {
    SetSitesList(titles);
    sitesList_->setCurrentIndex(current - 1);
  });
  return sitesForm_;
}

TDisForm* TMainForm::DisForm() {
  if (disForm_) return disForm_;
  disForm_ = new TDisForm(this);
  disForm_->OnReset = [this] { engine_->DisWarningReset(); };
  disForm_->OnDisconnect = [this] { engine_->DisWarningDisconnect(); };
  disForm_->OnClose = [this] { engine_->DisWarningClose(); };
  return disForm_;
}

// A new list empties the selection, whether or not the dialog was made yet.
void TMainForm::SetSelectableSites(const QStringList& titles) {
  siteTitles_ = titles;
  if (selSiteForm_) {
    selSiteForm_->SetSites(titles);
  } else {
    engine_->MultiSelected = {};
  }
}

// ---- keeping controls in step with the engine ----

QAction* TMainForm::Action(const QString& name) const { return findChild<QAction*>(name); }

QToolButton* TMainForm::ToolButton(const QString& name) const { return findChild<QToolButton*>(name); }

void TMainForm::SyncButtons() {
  const TButtons& b = engine_->ButtonState;
  const std::pair<const char*, bool> states[] = {
      {"doSingleCont", b.doSingleCont},     {"doMultipleCont", b.doMultipleCont}, {"doMultipleAuto", b.doMultipleAuto},
      {"doAllOnce", b.doAllOnce},           {"doSingleOnce", b.doSingleOnce},     {"btSingleCont", b.btSingleCont},
      {"btMultipleCont", b.btMultipleCont}, {"btMultipleAuto", b.btMultipleAuto}, {"btAllOnce", b.btAllOnce},
      {"btSingleOnce", b.btSingleOnce},     {"btStopCurr", b.btStopCurr},         {"doDefineSites", b.doDefineSites},
      {"doPreferences", b.doPreferences},   {"btDefineSites", b.btDefineSites},   {"btPreferences", b.btPreferences},
      // Adding a site changes the site list as the site editor does.
      {"doFindCameras", b.doDefineSites},
  };
  if (findCamerasForm_) findCamerasForm_->AllowAdding(b.doDefineSites);
  for (const auto& [name, enabled] : states) {
    const QString n = QString::fromLatin1(name);
    if (n.startsWith(u'b')) {
      if (QToolButton* button = ToolButton(n)) button->setEnabled(enabled);
    } else if (QAction* action = Action(n)) {
      action->setEnabled(enabled);
    }
  }
}

void TMainForm::SyncViewItems() {
  for (const char* name : {"OnlyFresh", "ResizeImages", "ShowMostRecent", "WinDebug", "WinImages", "WinSiteLog",
                           "NewBeep", "SessStat", "IgnoreDuplicates"})
    Action(QString::fromLatin1(name))->setChecked(*ViewField(*view_, QString::fromLatin1(name)));
  engine_->DebugLinesOn = view_->WinDebug;
  ApplyViewToggle(children_[cwImages], view_->WinImages);
  ApplyViewToggle(children_[cwStat], view_->SessStat);
  ApplyViewToggle(children_[cwDebug], view_->WinDebug);
  ApplyViewToggle(children_[cwLog], view_->WinSiteLog);
}

void TMainForm::ApplyViewToggle(QMdiSubWindow* window, bool checked) {
  if (!window) return;
  if (checked) {
    window->showNormal();
  } else {
    window->showMinimized();
  }
}

void TMainForm::ViewToggle(const QString& item) {
  bool* field = ViewField(*view_, item);
  if (!field) return;
  *field = !*field;
  Action(item)->setChecked(*field);
  const TChild child = item == QLatin1String("WinImages") ? cwImages
                       : item == QLatin1String("SessStat") ? cwStat
                       : item == QLatin1String("WinDebug") ? cwDebug
                                                            : cwLog;
  ApplyViewToggle(children_[child], *field);
}

void TMainForm::PictureToggle(const QString& item) {
  bool* field = ViewField(*view_, item);
  if (!field) return;
  *field = !*field;
  Action(item)->setChecked(*field);
  if (item == QLatin1String("ResizeImages")) {
    // The pictures window lays itself out again; its resize step runs twice.
    imagesForm_->FormResize();
    imagesForm_->FormResize();
  }
}

void TMainForm::FillWindowMenu() {
  qDeleteAll(windowListActions_);
  windowListActions_.clear();
  const QList<QMdiSubWindow*> windows = mdi_->subWindowList();
  for (int i = 0; i < windows.size(); ++i) {
    QMdiSubWindow* w = windows[i];
    auto* action = windowMenu_->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(w->windowTitle().trimmed()));
    action->setCheckable(true);
    action->setChecked(w == mdi_->activeSubWindow());
    connect(action, &QAction::triggered, this, [this, w] {
      if (w->isMinimized()) w->showNormal();
      mdi_->setActiveSubWindow(w);
    });
    windowListActions_ << action;
  }
}

void TMainForm::SetSitesList(const QStringList& titles) {
  const QString current = sitesList_->currentText();
  sitesList_->blockSignals(true);
  sitesList_->clear();
  sitesList_->addItems(titles);
  sitesList_->setCurrentIndex(titles.indexOf(current));
  sitesList_->blockSignals(false);
  engine_->SelectedSite = sitesList_->currentIndex() + 1;
  sites_->SetSitesList(titles);
  SetSelectableSites(titles);
  // The list was filled anew: the stored health of each site, in one read.
  const QHash<int, int> unwell = engine_->UnwellSites();
  for (auto it = unwell.cbegin(); it != unwell.cend(); ++it) ShowSiteHealth(it.key(), it.value());
  imagesForm_->SetHealth(unwell);
  imagesForm_->ShowNoSitesHint(titles.isEmpty());
}

void TMainForm::ShowSiteHealth(int site, int state) {
  if (site < 1 || site > sitesList_->count()) return;
  sitesList_->setItemIcon(site - 1, HealthIcon(state));
  sitesList_->setItemData(site - 1, HealthToolTip(state), Qt::ToolTipRole);
}

void TMainForm::SiteHealth(int site, int state) {
  if (tearingDown_) return;
  ShowSiteHealth(site, state);
  imagesForm_->SiteHealth(site, state);
}

void TMainForm::SelectSavedSite() {
  const int index = sitesList_->findText(prefs_->SavedSite, Qt::MatchFixedString);
  sitesList_->setCurrentIndex(index);
  engine_->SelectedSite = index + 1;
}

// ---- commands ----

// With no site at all a collection command would do nothing without a word:
// the visit log says what is missing.
bool TMainForm::HaveSites() {
  if (sites_->SiteCount() > 0) return true;
  engine_->OutsideLogLine(tr("Define a site first"));
  return false;
}

void TMainForm::doSingleOnceClick() {
  if (HaveSites()) engine_->doSingleOnceClick();
}
void TMainForm::doSingleContClick() {
  if (HaveSites()) engine_->doSingleContClick();
}
void TMainForm::doMultipleContClick() {
  if (!HaveSites()) return;
  const bool accepted = RunSelSiteDialog();
  engine_->MultiSelected = SelSiteForm()->Selected();
  engine_->doMultipleContClick(accepted);
}
void TMainForm::doMultipleAutoClick() {
  if (HaveSites()) engine_->doMultipleAutoClick();
}
void TMainForm::doAllOnceClick() {
  if (HaveSites()) engine_->doAllOnceClick();
}
void TMainForm::doStopCurrClick() { engine_->doStopCurrClick(); }
void TMainForm::doStopContClick() { engine_->doStopContClick(); }
void TMainForm::ClearImages1Click() { engine_->ClearImages1Click(); }
void TMainForm::doCloseDUNClick() { engine_->doCloseDUNClick(); }

bool TMainForm::doExitClick() {
  if (terminated_) return true;
  exiting_ = true;
  const bool ended = engine_->doExitClick();
  exiting_ = false;
  return ended;
}

void TMainForm::doHomePageClick() {
  const int site = sitesList_->currentIndex() + 1;
  if (site < 1) return;
  sites_->GetDetails(site);
  DispHomePage(sites_->Site(site).SiteURL);
}

void TMainForm::DispHomePage(const QString& address) {
  ShowHomePage(*prefs_, address, this, [this] { Beep(); }, UrlOpener);
}
void TMainForm::doEditImageClick() {
  if (EditForm()->PGOpenDialog()->directory().path().isEmpty())
    editForm_->PGOpenDialog()->setDirectory(prefs_->DirImageDefault);
  editForm_->ViewEditImages();
}

void TMainForm::ShowEditor() {
  EditForm()->show();
  editForm_->raise();
  editForm_->activateWindow();
}
void TMainForm::doDefineSitesClick() {
  sites_->SaveDetails();
  SitesForm()->Execute(sites_->SitesList(), sitesList_->currentIndex());
}
void TMainForm::doPreferencesClick() { PrefForm()->exec(); }

TFindCamerasForm* TMainForm::FindCamerasForm() {
  if (findCamerasForm_) return findCamerasForm_;
  findCamerasForm_ = new TFindCamerasForm(*siteStore_, this);
  findCamerasForm_->AllowAdding(engine_->ButtonState.doDefineSites);
  connect(findCamerasForm_, &TFindCamerasForm::SiteAdded, this, [this](const QString& title) {
    // Site numbers may have moved: the shown pictures go, as after the site editor.
    engine_->ClearImages1Click();
    SetSitesList(siteStore_->SiteList());
    sitesList_->setCurrentIndex(sitesList_->findText(title, Qt::MatchFixedString));
  });
  return findCamerasForm_;
}

void TMainForm::doFindCamerasClick() {
  sites_->SaveDetails();
  FindCamerasForm()->show();
  findCamerasForm_->raise();
  findCamerasForm_->activateWindow();
}

// Panel widths were chosen for a small 8-point font; they grow with the
// font in use so their usual texts fit.
int TMainForm::PanelWidth(int panel) const {
  const double scale = std::max(1.0, fontMetrics().averageCharWidth() / kPanelFontCharWidth);
  return int(kPanelWidths.at(panel) * scale);
}

int TMainForm::MaxSessions() const { return qBound(1, prefs_->MaxSessions, kMaxSessionsLimit); }

void TMainForm::doTimeLapseClick() {
  TTimeLapseDialog dialog(
      sites_->SitesList(),
      [this](const QString& title) {
        SiteRecord site;
        siteStore_->AccSiteFull('R', title, site);
        siteStore_->AccSiteUpdt('R', title, site);
        return SitePicturesWhereSaved(
            SitePictureDir(prefs_->AutoDir, site.FileSaveDir, prefs_->ImageDirectory(), title), site.FileImageLast);
      },
      this);
  // The site in front in the main window is the likely one.
  if (auto* site = dialog.findChild<QComboBox*>(QStringLiteral("SiteList")); site && sitesList_->currentIndex() >= 0)
    site->setCurrentIndex(sitesList_->currentIndex());
  dialog.exec();
}

void TMainForm::doArrange1Click() {
  const int w = mdi_->width();
  int h = mdi_->height();
  // Minimised windows lie along the bottom edge: the arranged ones end above
  // them, so none of them hides a status bar.
  // (The debug window is the only one Arrange may leave minimised.)
  QMdiSubWindow* debug = children_[cwDebug];
  if (!view_->WinDebug && debug->isMinimized() && debug->y() > 0 && debug->y() < h) h = debug->y();
  const int a = std::min((w - kArrangeGap) / 3, kSideColumnMax);
  const int x = w - (a + kArrangeGap);
  const int s = MaxSessions() * kSessionLineHeight + kSessionFrameHeight;
  const int r = h - s;
  auto place = [](QMdiSubWindow* window, int left, int top, int width, int height) {
    if (window->isMinimized() || window->isMaximized()) window->showNormal();
    window->setGeometry(left, top, width, height);
  };
  place(children_[cwImages], kArrangeLeft, 0, x, h);
  place(children_[cwStat], x, 0, a, s);
  if (view_->WinDebug) {
    place(children_[cwDebug], x, s, a, r / 2);
    place(children_[cwLog], x, s + r / 2, a, r / 2);
  } else {
    place(children_[cwLog], x, s, a, r);
  }
}

bool TMainForm::RunStartCommand(const QString& command) {
  if (command == QLatin1String("multiple-auto")) {
    Action(QStringLiteral("doMultipleAuto"))->trigger();
  } else if (command == QLatin1String("all-once")) {
    Action(QStringLiteral("doAllOnce"))->trigger();
  } else {
    return false;
  }
  return true;
}

// ---- lifecycle ----

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  if (!view_->FirstTime) {
    view_->FirstTime = true;
    // The window's final size is known only once it is on screen.
    QTimer::singleShot(0, this, &TMainForm::doArrange1Click);
  }
  // Picking a site is the first thing to do; the document area would
  // otherwise hand the focus to whichever child came up last.
  QTimer::singleShot(0, sitesList_, qOverload<>(&QWidget::setFocus));
  if (!StartCommand.isEmpty()) QTimer::singleShot(0, this, [this] { RunStartCommand(StartCommand); });
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The program ends whatever the answer to the dial-up question was.
  if (!terminated_ && !exiting_) {
    if (!doExitClick()) Terminated();
  }
  event->accept();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == labelServers_ && event->type() == QEvent::MouseButtonRelease) {
    doExitClick();
    return true;
  }
  if (event->type() == QEvent::Close) {
    if (auto* window = qobject_cast<QMdiSubWindow*>(watched); window && !terminated_) {
      event->ignore();
      window->showMinimized();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TMainForm::SavePlacements() {
  // Each save on its own: a window placement that cannot be written must
  // not cost the preferences (the selected site among them) or the others.
  QString failure;
  auto save = [&failure](const std::function<void()>& step) {
    try {
      step();
    } catch (const std::exception& e) {
      if (failure.isEmpty()) failure = QString::fromLocal8Bit(e.what());
    }
  };
  save([this] { prefs_->Save(); });
  save([this] { placement_->Save(); });
  save([this] { imagesForm_->SavePlacement(); });
  for (auto& placement : childPlacements_)
    if (placement) save([&placement] { placement->Save(); });
  if (!failure.isEmpty()) ErrorMessage(failure);
}

void TMainForm::Terminated() {
  if (terminated_) return;
  terminated_ = true;
  SavePlacements();
  hide();
  OnQuit(engine_->Failed ? 1 : 0);
}

// ---- what the engine reports ----

void TMainForm::VisitLogLine(const QString& line) {
  if (EchoLog) {
    std::fputs((line + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
  }
}

void TMainForm::LogStatus(const QString& text) {
  if (logForm_ && !tearingDown_) logForm_->SetStatus(0, ShownEngineText(text));
}

QString TMainForm::LogStatusText() const { return logForm_ && !tearingDown_ ? logForm_->StatusText(0) : QString(); }

void TMainForm::SlotShown(int slot) {
  if (!tearingDown_) imagesForm_->SlotShown(slot);
}
void TMainForm::SlotsCleared() {
  if (!tearingDown_) imagesForm_->SlotsCleared();
}
void TMainForm::PicturesStatus(int panel, const QString& text) {
  if (!tearingDown_) imagesForm_->PicturesStatus(panel, text);
}

void TMainForm::DisconnectWarning(bool show) {
  if (tearingDown_) return;
  if (show) {
    DisForm()->ShowWarning();
  } else if (disForm_) {
    disForm_->hide();
  }
}


void TMainForm::MainStatus(int panel, const QString& text) {
  if (tearingDown_) return;
  if (panel < 0 || panel >= kPanelCount || !statusPanels_[panel]) return;
  // The clock moves once a tick: so does the site clock of the pictures window.
  if (panel == mpClock && imagesForm_) imagesForm_->DispTime();
  QLabel* label = statusPanels_[panel];
  const QString shown = ShownEngineText(text);
  label->setText(shown);
  label->setToolTip(shown);  // the whole text where the panel cuts it
  // A panel keeps room for its text, up to its own width, so the clock and
  // the free space stay readable in a narrow window.
  const int needed = label->fontMetrics().horizontalAdvance(shown) + 2 * label->frameWidth() + 8;
  label->setMinimumWidth(std::min(needed, PanelWidth(panel)));
}

void TMainForm::Beep() { MessageBeep(); }
void TMainForm::WarningBeep() { HandBeep(); }
void TMainForm::PlaySound(const QString& fileName) { XPlaySound(fileName); }

void TMainForm::ErrorMessage(const QString& text) {
  if (tearingDown_) return;
  MessageDlg(ShownEngineText(text), TMsgType::Error, QMessageBox::Ok, isVisible() ? this : nullptr);
}

TAnswer TMainForm::Ask(const QString& question, TAnswer unattended) {
  if (tearingDown_) return unattended;
  switch (MessageDlg(ShownEngineText(question), TMsgType::Confirmation,
                     QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, isVisible() ? this : nullptr)) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    default: return TAnswer::Cancel;
  }
}
