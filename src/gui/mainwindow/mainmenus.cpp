// The main window's commands: one table gives each menu item its caption,
// hint, shortcut and tool button, and the menus and the tool panel are
// built from it, so a command reads the same wherever it is offered.
#include "gui/mainwindow/mainwindow.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "engine/collector.h"
#include "gui/help/helpwindow.h"

namespace {

// The tool panel's fixed height in pixels, with room for icons of kToolIconSide pixels square.
constexpr int kToolPanelHeight = 35;
constexpr int kToolIconSide = 20;
// Rows the site list shows open, and the title length it keeps room for.
constexpr int kSiteListRows = 16;
// Sets the combo box's minimum width in characters; longer titles are cut in the closed box.
constexpr int kSiteListChars = 18;

// One row of the command table: the menu item, its tool button (if any)
// and the handler they share.
struct TCommand {
  // The QAction's object name, which Action() later finds; menus and the tool panel look commands
  // up by it, so each must be unique.
  const char* name;
  const char* caption;
  const char* hint;
  // Also the object name SyncButtons in mainwindow.cpp uses to enable the button apart from its
  // action.
  const char* button;      // tool button name, or nullptr
  const char* buttonHint;  // the tool button's own hint
  QKeySequence shortcut;
  // QStyle::SP_CustomBase stands for no icon.
  QStyle::StandardPixmap glyph;
  // Null only for Exit, whose handler doExitClick returns bool and so does not fit this pointer
  // type.
  void (TMainForm::*handler)();
};

// Texts are marked for translation in the TMainForm context and translated at run time by tr() in
// CreateActions, which uses that same context; the order of the rows is the order of the tool
// buttons.
const TCommand kCommands[] = {
    {"doSingleOnce",
     QT_TRANSLATE_NOOP("TMainForm", "Siingle &Once"),
     QT_TRANSLATE_NOOP("TMainForm", "Get latest image from a single site"),
     "btSingleOnce",
     QT_TRANSLATE_NOOP("TMainForm", "Single Once"),
     {},
     QStyle::SP_MediaPlay,
     &TMainForm::doSingleOnceClick},
    {"doSingleCont",
     QT_TRANSLATE_NOOP("TMainForm", "Single Con&tinuous"),
     QT_TRANSLATE_NOOP("TMainForm", "Keep getting images from a single site"),
     "btSingleCont",
     QT_TRANSLATE_NOOP("TMainForm", "Single Continuous"),
     {},
     QStyle::SP_BrowserReload,
     &TMainForm::doSingleContClick},
    {"doMultipleCont",
     QT_TRANSLATE_NOOP("TMainForm", "&Multiple Continuous"),
     QT_TRANSLATE_NOOP("TMainForm", "Keep getting images from selected multiple sites"),
     "btMultipleCont",
     QT_TRANSLATE_NOOP("TMainForm", "Multiple Continuous"),
     {},
     QStyle::SP_MediaSeekForward,
     &TMainForm::doMultipleContClick},
    {"doMultipleAuto",
     QT_TRANSLATE_NOOP("TMainForm", "Multiple &Auto"),
     QT_TRANSLATE_NOOP("TMainForm", "Keep getting images from pre-defined multiple sites"),
     "btMultipleAuto",
     QT_TRANSLATE_NOOP("TMainForm", "Multiple Auto"),
     {},
     QStyle::SP_MediaSkipForward,
     &TMainForm::doMultipleAutoClick},
    {"doAllOnce",
     QT_TRANSLATE_NOOP("TMainForm", "A&ll Once"),
     QT_TRANSLATE_NOOP("TMainForm", "Get latest image from all sites once"),
     "btAllOnce",
     QT_TRANSLATE_NOOP("TMainForm", "All Once"),
     {},
     QStyle::SP_ArrowDown,
     &TMainForm::doAllOnceClick},
    {"doStopCurr", QT_TRANSLATE_NOOP("TMainForm", "&Stop Session"),
     QT_TRANSLATE_NOOP("TMainForm", "Stop the download session selected in the session status window"), "btStopCurr",
     QT_TRANSLATE_NOOP("TMainForm", "Stop Session"), QKeySequence(Qt::Key_F5), QStyle::SP_MediaPause,
     &TMainForm::doStopCurrClick},
    {"doStopCont", QT_TRANSLATE_NOOP("TMainForm", "Sto&p Cont/Auto"),
     QT_TRANSLATE_NOOP("TMainForm", "Stop continuous or automatic collection"), "btStopCont",
     QT_TRANSLATE_NOOP("TMainForm", "Stop Continuous/Auto"), QKeySequence(Qt::Key_F6), QStyle::SP_MediaStop,
     &TMainForm::doStopContClick},
    {"ClearImages1",
     QT_TRANSLATE_NOOP("TMainForm", "Clear &Images"),
     QT_TRANSLATE_NOOP("TMainForm", "Clear the pictures from the images window"),
     nullptr,
     nullptr,
     {},
     QStyle::SP_CustomBase,
     &TMainForm::ClearImages1Click},
    {"doCloseDUN",
     QT_TRANSLATE_NOOP("TMainForm", "Close &DUN/RAS"),
     QT_TRANSLATE_NOOP("TMainForm", "Stop collection and hang up the dial-up connection"),
     nullptr,
     nullptr,
     {},
     QStyle::SP_CustomBase,
     &TMainForm::doCloseDUNClick},
    {"doExit",
     QT_TRANSLATE_NOOP("TMainForm", "E&xit"),
     QT_TRANSLATE_NOOP("TMainForm", "Stop collection and end the program"),
     "btExit",
     QT_TRANSLATE_NOOP("TMainForm", "Exit"),
     {},
     QStyle::SP_DialogCloseButton,
     nullptr},
    {"doHomePage", QT_TRANSLATE_NOOP("TMainForm", "View &Home Page"),
     QT_TRANSLATE_NOOP("TMainForm", "Show the home page of the selected site in the web browser"), "btHomePage",
     QT_TRANSLATE_NOOP("TMainForm", "Site Home Page"), QKeySequence(Qt::Key_F7), QStyle::SP_DirHomeIcon,
     &TMainForm::doHomePageClick},
    {"doEditImage", QT_TRANSLATE_NOOP("TMainForm", "View/Edit &Images"),
     QT_TRANSLATE_NOOP("TMainForm", "Open a saved picture in the picture editor"), "btEditImage",
     QT_TRANSLATE_NOOP("TMainForm", "View/Edit Images"), QKeySequence(Qt::Key_F8), QStyle::SP_DialogOpenButton,
     &TMainForm::doEditImageClick},
    {"doDefineSites",
     QT_TRANSLATE_NOOP("TMainForm", "&Define Web Cam Sites"),
     QT_TRANSLATE_NOOP("TMainForm", "Add, change or delete web cam sites"),
     "btDefineSites",
     QT_TRANSLATE_NOOP("TMainForm", "Define WebCams"),
     {},
     QStyle::SP_FileDialogDetailedView,
     &TMainForm::doDefineSitesClick},
    {"doPreferences",
     QT_TRANSLATE_NOOP("TMainForm", "&Program Preferences"),
     QT_TRANSLATE_NOOP("TMainForm", "Change the program's settings"),
     "btPreferences",
     QT_TRANSLATE_NOOP("TMainForm", "Preferences"),
     {},
     QStyle::SP_ComputerIcon,
     &TMainForm::doPreferencesClick},
    {"doArrange1",
     QT_TRANSLATE_NOOP("TMainForm", "&Arrange, Style 1"),
     QT_TRANSLATE_NOOP("TMainForm", "Arrange the windows: pictures on the left, the others in a column"),
     nullptr,
     nullptr,
     {},
     QStyle::SP_CustomBase,
     &TMainForm::doArrange1Click},
};

// A checkable view item whose name must match a field that ViewField in mainwindow.cpp knows, or
// toggling it does nothing.
struct TToggle {
  const char* name;
  const char* caption;
  const char* hint;
};

// Each one shows or minimises one child window through ViewToggle.
const TToggle kViewToggles[] = {
    {"WinImages", QT_TRANSLATE_NOOP("TMainForm", "&Web Cam Images Window"),
     QT_TRANSLATE_NOOP("TMainForm", "Show or minimise the window of the newest pictures")},
    {"SessStat", QT_TRANSLATE_NOOP("TMainForm", "Session Status Window"),
     QT_TRANSLATE_NOOP("TMainForm", "Show or minimise the window of the download sessions")},
    {"WinDebug", QT_TRANSLATE_NOOP("TMainForm", "&Debug Window"),
     QT_TRANSLATE_NOOP("TMainForm", "Show or minimise the debug window; collections write debug lines while shown")},
    {"WinSiteLog", QT_TRANSLATE_NOOP("TMainForm", "&Site Log Window"),
     QT_TRANSLATE_NOOP("TMainForm", "Show or minimise the visit log")},
};

// Each one flips a picture option through PictureToggle.
const TToggle kPictureToggles[] = {
    {"ResizeImages", QT_TRANSLATE_NOOP("TMainForm", "&Resize Images"),
     QT_TRANSLATE_NOOP("TMainForm", "Fit pictures into the pictures window")},
    {"ShowMostRecent", QT_TRANSLATE_NOOP("TMainForm", "Show &Most Recent"),
     QT_TRANSLATE_NOOP("TMainForm", "Bring the page of each new picture to the front")},
    {"OnlyFresh", QT_TRANSLATE_NOOP("TMainForm", "Only &Fresh Images"),
     QT_TRANSLATE_NOOP("TMainForm", "Show only pictures that changed since the last visit")},
    {"NewBeep", QT_TRANSLATE_NOOP("TMainForm", "&Beep on Fresh"),
     QT_TRANSLATE_NOOP("TMainForm", "Sound when a fresh picture arrives")},
    {"IgnoreDuplicates", QT_TRANSLATE_NOOP("TMainForm", "&Ignore Duplicate Checks "),
     QT_TRANSLATE_NOOP("TMainForm", "Take every picture, even one that looks unchanged")},
};

}  // namespace

// Must run before CreateToolPanel and CreateMenus, which find these actions by name through
// Action().
void TMainForm::CreateActions() {
  for (const TCommand& c : kCommands) {
    auto* action = new QAction(tr(c.caption), this);
    action->setObjectName(QString::fromLatin1(c.name));
    action->setStatusTip(tr(c.hint));
    // The tooltip prefers the short button text, falling back to the longer hint for commands
    // without a button.
    action->setToolTip(tr(c.buttonHint ? c.buttonHint : c.hint));
    if (!c.shortcut.isEmpty()) action->setShortcut(c.shortcut);
    // Commands marked SP_CustomBase get no icon, so the menu shows text only.
    if (c.glyph != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(c.glyph));
    // Added to the main window so its shortcut works while the window is active, whether or not
    // the action is in a visible menu.
    addAction(action);
    if (c.handler) {
      // The member pointer is captured by value and called on this when the action fires.
      connect(action, &QAction::triggered, this, [this, h = c.handler] { (this->*h)(); });
    } else {
      // Exit's result, whether the program really ends, is dropped here.
      connect(action, &QAction::triggered, this, [this] { doExitClick(); });
    }
  }
  // Creates and registers an action for commands outside the table and returns it, so the caller
  // can add a shortcut or make it checkable.
  auto simple = [this](const char* name, const QString& caption, const QString& hint, auto slot) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(name));
    action->setStatusTip(hint);
    addAction(action);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  simple("Tile1", tr("&Tile"), tr("Tile the windows side by side"), [this] { mdi_->tileSubWindows(); });
  simple("Cascade1", tr("&Cascade"), tr("Cascade the windows"), [this] { mdi_->cascadeSubWindows(); });
  QAction* viewEdit = simple("ViewEditImage", tr("View/Edit &Image"), tr("Show the picture editor"), [this] { ShowEditor(); });
  // F12 is the one shortcut among these actions; the others have none.
  viewEdit->setShortcut(QKeySequence(Qt::Key_F12));
  simple("doFindCameras", tr("&Find Cameras..."), tr("Find the cameras on the local network and add one as a site"),
         [this] { doFindCamerasClick(); });
  simple("doTimeLapse", tr("Make &Time-Lapse Video..."), tr("Make a video of a site's saved pictures"),
         [this] { doTimeLapseClick(); });
  simple("doHelpCont", tr("&Contents"), tr("Show the help contents"), [] { ShowHelp(HelpTopic::Contents); });
  simple("doHelpWin", tr("Main Windows"), tr("Help on the main window and its commands"),
         [] { ShowHelp(HelpTopic::MainWindows); });
  simple("doHelpCams", tr("&What are Web Cams?"), tr("What web cams are and how they publish pictures"),
         [] { ShowHelp(HelpTopic::WebCams); });

  for (const TToggle& t : kViewToggles) {
    // Captures the item's name, which the toggle handler uses to find the option field and the
    // window.
    QAction* a = simple(t.name, tr(t.caption), tr(t.hint), [this, name = QString::fromLatin1(t.name)] { ViewToggle(name); });
    // Starts unchecked; SyncViewItems in the constructor sets each check mark from the stored view
    // options.
    a->setCheckable(true);
  }
  for (const TToggle& t : kPictureToggles) {
    QAction* a =
        simple(t.name, tr(t.caption), tr(t.hint), [this, name = QString::fromLatin1(t.name)] { PictureToggle(name); });
    a->setCheckable(true);
  }
}

void TMainForm::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("MainMenu"));
  // Adds an action by object name; a name without an action would pass a null action to the menu.
  auto add = [this](QMenu* menu, const char* name) { menu->addAction(Action(QString::fromLatin1(name))); };

  QMenu* file = bar->addMenu(tr("&File"));
  file->setObjectName(QStringLiteral("File1"));
  // File lists the collection commands, then the stop and clear commands, then Exit, each group
  // split off by a separator.
  for (const char* n : {"doSingleOnce", "doSingleCont", "doMultipleCont", "doMultipleAuto", "doAllOnce"}) add(file, n);
  file->addSeparator();
  for (const char* n : {"doStopCurr", "doStopCont", "ClearImages1", "doCloseDUN"}) add(file, n);
  file->addSeparator();
  add(file, "doExit");

  QMenu* view = bar->addMenu(tr("&View"));
  view->setObjectName(QStringLiteral("View1"));
  // The toggles appear in their table order, window toggles first and picture options after the
  // separator.
  for (const TToggle& t : kViewToggles) add(view, t.name);
  view->addSeparator();
  for (const TToggle& t : kPictureToggles) add(view, t.name);

  QMenu* misc = bar->addMenu(tr("&Misc"));
  misc->setObjectName(QStringLiteral("Misc1"));
  add(misc, "doHomePage");
  add(misc, "doEditImage");
  misc->addSeparator();
  add(misc, "doTimeLapse");

  QMenu* settings = bar->addMenu(tr("&Settings"));
  settings->setObjectName(QStringLiteral("Settings1"));
  add(settings, "doDefineSites");
  add(settings, "doFindCameras");
  add(settings, "doPreferences");

  // Kept in a member because FillWindowMenu appends the list of open windows to it.
  windowMenu_ = bar->addMenu(tr("&Window"));
  windowMenu_->setObjectName(QStringLiteral("Window1"));
  for (const char* n : {"doArrange1", "Tile1", "Cascade1"}) add(windowMenu_, n);
  windowMenu_->addSeparator();
  add(windowMenu_, "ViewEditImage");
  // The list of open windows is rebuilt each time the menu opens, so it matches the windows open
  // at that moment.
  connect(windowMenu_, &QMenu::aboutToShow, this, &TMainForm::FillWindowMenu);

  QMenu* help = bar->addMenu(tr("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  for (const char* n : {"doHelpCont", "doHelpWin", "doHelpCams"}) add(help, n);
}

void TMainForm::CreateToolPanel() {
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("ToolPanel"));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setFixedHeight(kToolPanelHeight);
  bar->setIconSize(QSize(kToolIconSide, kToolIconSide));
  // Hides the panel's own entry in the main window's menus, so it cannot be switched off.
  bar->toggleViewAction()->setVisible(false);
  // With no context menu the panel cannot be hidden by right-clicking either.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(Qt::TopToolBarArea, bar);

  labelServers_ = new QLabel(tr(" Site "), bar);
  labelServers_->setObjectName(QStringLiteral("LabelServers"));
  labelServers_->setToolTip(tr("Exit"));
  // The event filter in mainwindow.cpp makes a click released on this label run Exit.
  labelServers_->installEventFilter(this);
  bar->addWidget(labelServers_);

  sitesList_ = new QComboBox(bar);
  sitesList_->setObjectName(QStringLiteral("SitesList"));
  sitesList_->setAccessibleName(tr("Site"));
  sitesList_->setMaxVisibleItems(kSiteListRows);
  sitesList_->setMinimumContentsLength(kSiteListChars);
  // Width fits kSiteListChars characters plus an item icon, room for the health icons
  // ShowSiteHealth sets.
  sitesList_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  labelServers_->setBuddy(sitesList_);
  bar->addWidget(sitesList_);
  connect(sitesList_, &QComboBox::currentIndexChanged, this,
          [this](int index) { engine_->SelectedSite = index + 1; });
  bar->addSeparator();

  // Only commands with a button name get one, in table order.
  for (const TCommand& c : kCommands) {
    if (!c.button) continue;
    // Separators start the stop group and the group that begins with the home page button.
    if (QLatin1String(c.button) == QLatin1String("btStopCurr") || QLatin1String(c.button) == QLatin1String("btHomePage"))
      bar->addSeparator();
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(c.button));
    // The button's accessible name is its translated short text, since it shows only an icon.
    button->setAccessibleName(tr(c.buttonHint));
    button->setAutoRaise(true);
    // The action exists already since CreateActions ran first; the button copies its icon and
    // status hint.
    QAction* action = Action(QString::fromLatin1(c.name));
    button->setIcon(action->icon());
    button->setToolTip(tr(c.buttonHint));
    button->setStatusTip(action->statusTip());
    // A click triggers the shared action, so button and menu item run the same handler.
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
    bar->addWidget(button);
  }
}

