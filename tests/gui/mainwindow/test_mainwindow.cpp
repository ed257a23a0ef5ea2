// The main window over a real engine and store: command enabling through a
// collection, Arrange, the view items and their persistence, the selection
// dialog, Exit with a dial-up connection, the GIF switch and the
// single-instance lock.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include "gui/pictures/pictureswindow.h"
#include <QToolButton>
#include <sys/wait.h>
#include <unistd.h>

#include "gui/common/asker.h"
#include "engine/collector.h"
#include "engine/sitetable.h"
#include "gui/findcameras/findcameras.h"
#include "gui/mainwindow/singleinstance.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/siteselection/siteselection.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "net/rassim.h"
#include "prefs/preferences.h"
#include "sites/camerasite.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "support/netservers.h"
#include "support/testutil.h"

namespace {

using rvtest::PumpFor;
using rvtest::PumpUntil;

// Each test gets a fresh temporary directory and key store. SetUp saves preferences there before
// any window is made, and the window restores them when it is built. Tests build the window
// through Open, keep it in form, and read its exit code from quitCode.
class MainFormTest : public testing::Test {
 protected:
  // Pictures go under the temporary directory and no dial-up line is required. MaxSessions of 4 is
  // why the session list in StopSessionWantsASelectedSession has four rows.
  void SetUp() override {
    TPreferences prefs(&keys);
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    prefs.RequireDUN = false;
    prefs.MaxSessions = 4;
    prefs.Save();
  }
  // Runs only if a window still exists and is visible, so it can go through its own exit path.
  // Tests that already exited or reset the window skip this.
  void TearDown() override {
    if (form && form->isVisible()) Exit(*form);
  }

  // Sites on a port nobody listens on: collections start and fail quickly.
  void DefineSites(const QStringList& titles, bool autoCollect = true) {
    // Restores the saved preferences so the site store is opened with the settings SetUp wrote.
    TPreferences prefs(&keys);
    prefs.Restore();
    TSiteStore store(prefs, &keys);
    for (const QString& title : titles) {
      SiteRecord s;
      s.SiteTitle = title;
      s.ImageURL = QStringLiteral("http://127.0.0.1:%1/%2.jpg").arg(rvtest::FreePort()).arg(title);
      s.ImageIntMins = 1;
      // Only sites with ImageAuto set are candidates for Multiple Auto. Passing false gives a
      // store with no auto sites.
      s.ImageAuto = autoCollect;
      store.WriteSite(title, s);
    }
  }

  // Assigning to form destroys any previous window first. OnQuit records the code instead of
  // ending the test run, and PumpFor lets the events from show settle. A test can pass its own
  // dial-up backend, such as the simulated one.
  TMainForm& Open(const QStringList& args = {}, std::unique_ptr<TRasBackend> ras = MakeDefaultRasBackend()) {
    form = std::make_unique<TMainForm>(keys, std::move(ras), args);
    form->OnQuit = [this](int code) { quitCode = code; };
    form->show();
    PumpFor(20);
    return *form;
  }
  // Triggers the menu command rather than closing the window, so the path that writes state to the
  // store runs. The pumping lets that work finish.
  void Exit(TMainForm& f) {
    f.Action("doExit")->trigger();
    PumpFor(10);
  }
  // Exiting before destroying the window is what saves its state. The new window then reads the
  // same key store, which makes this a restart.
  void Reopen() {
    Exit(*form);
    form.reset();
    Open();
  }
  // Checks both menu actions and tool buttons, because each must follow the collecting state on
  // its own.
  bool StartsEnabled(TMainForm& f) {
    return f.Action("doMultipleAuto")->isEnabled() && f.ToolButton("btMultipleAuto")->isEnabled() &&
           f.Action("doAllOnce")->isEnabled() && f.ToolButton("btSingleCont")->isEnabled();
  }

  // Members are destroyed in reverse order, so form goes before keys and dir. The window is given
  // keys, and the store and directory still exist while it is torn down.
  rvtest::TempDir dir;
  TKeyStore keys{QString::fromStdString(dir.file("store.sqlite"))};
  // Tests queue replies in Answers and read the questions that were asked from Texts.
  TScriptedAsker asker;
  std::unique_ptr<TMainForm> form;
  // -1 means no quit has been reported yet.
  int quitCode = -1;
};

TEST_F(MainFormTest, FrameHasItsCaptionSizeAndNamedControls) {
  DefineSites({"Beta", "alpha"});
  TMainForm& f = Open();
  EXPECT_EQ(f.windowTitle(), "Reruvudod - Web Cam Picture Collection");
  EXPECT_EQ(f.size(), QSize(630, 466));
  for (const char* name : {"SitesList", "LabelServers", "ToolPanel", "Status", "Info", "dwindow", "Conns"})
    EXPECT_NE(f.findChild<QWidget*>(name), nullptr) << name;
  for (const char* name : {"doSingleOnce", "doSingleCont", "doMultipleCont", "doMultipleAuto", "doAllOnce",
                           "doStopCurr", "doStopCont", "ClearImages1", "doCloseDUN", "doExit", "WinImages",
                           "SessStat", "WinDebug", "WinSiteLog", "ResizeImages", "ShowMostRecent", "OnlyFresh",
                           "NewBeep", "IgnoreDuplicates", "doHomePage", "doEditImage", "doDefineSites",
                           "doPreferences", "doArrange1", "Tile1", "Cascade1", "ViewEditImage", "doHelpCont",
                           "doHelpWin", "doHelpCams"})
    EXPECT_NE(f.Action(name), nullptr) << name;
  EXPECT_EQ(f.Action("doSingleOnce")->text(), "Siingle &Once");
  EXPECT_EQ(f.Action("doSingleOnce")->statusTip(), "Get latest image from a single site");
  EXPECT_EQ(f.Action("doMultipleAuto")->statusTip(), "Keep getting images from pre-defined multiple sites");
  EXPECT_EQ(f.ToolButton("btStopCont")->toolTip(), "Stop Continuous/Auto");
  EXPECT_EQ(f.Action("doStopCurr")->shortcut(), QKeySequence(Qt::Key_F5));
  EXPECT_EQ(f.Action("ViewEditImage")->shortcut(), QKeySequence(Qt::Key_F12));
  QStringList menus;
  for (QAction* a : f.menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&File", "&View", "&Misc", "&Settings", "&Window", "&Help"}));
  // The store's order, ignoring case; nothing selected without a saved site.
  ASSERT_EQ(f.SitesList()->count(), 2);
  EXPECT_EQ(f.SitesList()->itemText(0), "alpha");
  EXPECT_EQ(f.SitesList()->currentIndex(), -1);
  EXPECT_TRUE(f.StatusPanel(0)->text().startsWith("DUN:"));
}

TEST_F(MainFormTest, StartCommandsAreDisabledWhileCollectingAndComeBackOnStop) {
  DefineSites({"One", "Two"});
  TMainForm& f = Open();
  ASSERT_TRUE(StartsEnabled(f));
  f.Action("doMultipleAuto")->trigger();
  EXPECT_EQ(f.Engine().CollectMode, cmMultipleAuto);
  EXPECT_FALSE(f.Action("doMultipleAuto")->isEnabled());
  EXPECT_FALSE(f.ToolButton("btAllOnce")->isEnabled());
  EXPECT_FALSE(f.ToolButton("btSingleCont")->isEnabled());
  // Single Once and the stop commands stay available.
  EXPECT_TRUE(f.Action("doSingleOnce")->isEnabled());
  EXPECT_TRUE(f.Action("doStopCont")->isEnabled());
  // Panel 3 is the status bar's command panel, which shows the running collect mode.
  EXPECT_EQ(f.StatusPanel(3)->text(), "Multiple Auto");
  f.ToolButton("btStopCont")->click();
  EXPECT_EQ(f.Engine().CollectMode, cmNone);
  EXPECT_TRUE(StartsEnabled(f));
}

TEST_F(MainFormTest, MultipleAutoWithoutAutoSitesSaysSoAndStaysEnabled) {
  DefineSites({"Manual"}, false);
  TMainForm& f = Open();
  f.Action("doMultipleAuto")->trigger();
  EXPECT_EQ(f.LogStatusText(), "No Sites Have Auto Collection Specified");
  EXPECT_TRUE(StartsEnabled(f));
}

TEST_F(MainFormTest, MultipleContinuousNeedsASelection) {
  DefineSites({"One", "Two", "Three"});
  TMainForm& f = Open();
  // The hook stands in for the modal selection dialog, and returning true is taken as OK. With
  // nothing picked, OK still does not start a collection.
  f.RunSelSiteDialog = [] { return true; };
  f.Action("doMultipleCont")->trigger();
  EXPECT_EQ(f.Engine().CollectMode, cmNone);
  EXPECT_TRUE(StartsEnabled(f));

  // Cancel does not start either, whatever was picked.
  f.SelSiteForm()->MultiSite()->item(1)->setSelected(true);
  f.RunSelSiteDialog = [] { return false; };
  f.Action("doMultipleCont")->trigger();
  EXPECT_EQ(f.Engine().CollectMode, cmNone);

  f.RunSelSiteDialog = [] { return true; };
  f.Action("doMultipleCont")->trigger();
  EXPECT_EQ(f.Engine().CollectMode, cmMultipleContinuous);
  // Entry i - 1 stands for site i ("One", "Three", "Two" in store order).
  EXPECT_TRUE(f.Engine().MultiSelected[2]);
  EXPECT_FALSE(f.Engine().MultiSelected[1]);
  f.Action("doStopCont")->trigger();
}

TEST_F(MainFormTest, ArrangeLaysOutTheChildWindows) {
  TMainForm& f = Open();
  f.doArrange1Click();
  const int w = f.Mdi()->width(), h = f.Mdi()->height();
  // The right column is a third of the width less 8, capped at 300. For example, a width of 608
  // gives a = min(600 / 3, 300) = 200 and x = 608 - 208 = 400.
  const int a = std::min((w - 8) / 3, 300), x = w - (a + 8);
  EXPECT_EQ(f.Child(TMainForm::cwImages)->geometry(), QRect(4, 0, x, h));
  EXPECT_EQ(f.Child(TMainForm::cwStat)->geometry(), QRect(x, 0, a, 87));
  // Below the 87-pixel status window, the rest of the height is halved. For example, h = 400 gives
  // r = 313, so the debug and log windows are 156 high and the log starts at y = 243.
  const int r = h - 87;
  EXPECT_EQ(f.Child(TMainForm::cwDebug)->geometry(), QRect(x, 87, a, r / 2));
  EXPECT_EQ(f.Child(TMainForm::cwLog)->geometry(), QRect(x, 87 + r / 2, a, r / 2));

  f.Action("WinDebug")->trigger();  // unchecked: the visit log takes the whole column
  f.doArrange1Click();
  // ... above the minimised debug window, which would hide the status bars.
  const QRect icon = f.Child(TMainForm::cwDebug)->geometry();
  ASSERT_TRUE(f.Child(TMainForm::cwDebug)->isMinimized());
  // The log's height ends at the icon's top edge, counted from the same 87-pixel offset.
  EXPECT_EQ(f.Child(TMainForm::cwLog)->geometry(), QRect(x, 87, a, icon.top() - 87));
  EXPECT_EQ(f.Child(TMainForm::cwImages)->geometry(), QRect(4, 0, x, icon.top()));
}

// A child window left outside a shrunken frame can be scrolled to.
TEST_F(MainFormTest, ChildOutsideTheShrunkenFrameCanBeScrolledTo) {
  TMainForm& f = Open();
  f.doArrange1Click();
  // The smaller frame leaves the arranged right column beyond the viewport, which the next
  // assertion confirms.
  f.resize(300, 250);
  PumpFor(20);
  QMdiSubWindow* log = f.Child(TMainForm::cwLog);
  ASSERT_GT(log->geometry().right(), f.Mdi()->viewport()->width());
  // The scroll bar appears only after layout events have been handled, so the test waits up to
  // 2000 ms for it.
  ASSERT_TRUE(PumpUntil([&] { return f.Mdi()->horizontalScrollBar()->isVisible(); }, 2000));
  EXPECT_GT(f.Mdi()->horizontalScrollBar()->maximum(), 0);
}

// On an empty store the pictures window tells how to begin and its button
// opens the site editor; collection commands say what is missing.
TEST_F(MainFormTest, EmptyStoreGuidesTheNewcomer) {
  TMainForm& f = Open();
  QWidget* hint = f.ImagesForm()->NoSitesHint();
  ASSERT_TRUE(hint->isVisible());
  EXPECT_EQ(hint->findChild<QLabel*>("NoSitesText")->text(),
            "No web cam sites yet \u2014 Settings \u2192 Define Web Cam Sites, or import the demo sites");
  for (const char* command : {"doSingleOnce", "doSingleCont", "doMultipleCont", "doMultipleAuto", "doAllOnce"}) {
    SCOPED_TRACE(command);
    // Clearing the log before each command means each message is checked on its own.
    f.Engine().VisitLog.Clear();
    // With the selection dialog answered OK, only the empty store can keep Multiple Continuous
    // from starting.
    f.RunSelSiteDialog = [] { return true; };
    f.Action(command)->trigger();
    EXPECT_EQ(f.Engine().VisitLog.Text(), "Define a site first");
    EXPECT_EQ(f.Engine().CollectMode, cmNone);
  }
  // The button opens the site editor (closed again here at once).
  bool opened = false;
  // The zero-delay timer fires from the event loop the modal editor runs. It checks which dialog
  // is active and rejects it, so the click below can return.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    opened = editor && editor->objectName() == "SitesForm";
    if (editor) editor->reject();
  });
  hint->findChild<QPushButton*>("NoSitesDefine")->click();
  EXPECT_TRUE(opened);
  // Once there is a site, the line goes.
  DefineSites({"Harbour"});
  f.SetSitesList({"Harbour"});
  EXPECT_FALSE(hint->isVisible());
  EXPECT_TRUE(f.ImagesForm()->PageControl()->isVisible());
}

TEST_F(MainFormTest, ViewTogglesMinimiseAndAreKeptAcrossARestart) {
  TMainForm& f = Open();
  EXPECT_TRUE(f.Action("WinSiteLog")->isChecked());
  // Trigger toggles the check, and unchecking a window item minimises its child window.
  f.Action("WinSiteLog")->trigger();
  f.Action("NewBeep")->trigger();
  f.Action("IgnoreDuplicates")->trigger();
  EXPECT_TRUE(f.Child(TMainForm::cwLog)->isMinimized());
  f.Action("WinSiteLog")->trigger();
  EXPECT_FALSE(f.Child(TMainForm::cwLog)->isMinimized());
  f.Action("SessStat")->trigger();
  EXPECT_TRUE(f.Child(TMainForm::cwStat)->isMinimized());

  Reopen();
  EXPECT_FALSE(form->Action("SessStat")->isChecked());
  EXPECT_TRUE(form->Child(TMainForm::cwStat)->isMinimized());
  EXPECT_TRUE(form->Action("WinSiteLog")->isChecked());
  EXPECT_FALSE(form->Action("NewBeep")->isChecked());
  EXPECT_FALSE(form->View().NewBeep);
  // Not kept: unchecked at every start.
  EXPECT_FALSE(form->Action("IgnoreDuplicates")->isChecked());
  // Arranged once on the first run only.
  EXPECT_TRUE(form->View().FirstTime);
}

TEST_F(MainFormTest, ExitWritesTheSelectedSiteAndTheWindowPlacement) {
  DefineSites({"Harbour", "Ridge"});
  TMainForm& f = Open();
  f.SitesList()->setCurrentIndex(1);
  // The engine numbers sites from 1, so row 1 of the list is site 2.
  EXPECT_EQ(f.Engine().SelectedSite, 2);
  f.move(33, 44);
  Exit(f);
  EXPECT_EQ(quitCode, 0);
  TPreferences prefs(&keys);
  prefs.Restore();
  // The site is saved by title, and the restart selects it by that title.
  EXPECT_EQ(prefs.SavedSite, "Ridge");

  form.reset();
  TMainForm& again = Open();
  EXPECT_EQ(again.SitesList()->currentText(), "Ridge");
  EXPECT_EQ(again.Engine().SelectedSite, 2);
  EXPECT_EQ(again.pos(), QPoint(33, 44));
}

// Health as the engine follows it: one failed visit makes a camera offline
// here; the site list marks it at once and again after a restart.
TEST_F(MainFormTest, SiteListShowsCameraHealthAndKeepsItAcrossARestart) {
  TPreferences prefs(&keys);
  prefs.Restore();
  // With AlertAfter at 1, a single failed visit to the unreachable port is enough to raise the
  // alert.
  prefs.AlertAfter = 1;
  prefs.Save();
  DefineSites({"Down", "Idle"}, false);
  TMainForm& f = Open();
  QComboBox* list = f.SitesList();
  EXPECT_TRUE(list->itemIcon(0).isNull());
  f.SitesList()->setCurrentIndex(0);
  f.Action("doSingleOnce")->trigger();
  // The visit fails in the background, so the test waits up to 10 s for the icon.
  ASSERT_TRUE(PumpUntil([&] { return !list->itemIcon(0).isNull(); }, 10000));
  EXPECT_TRUE(list->itemData(0, Qt::ToolTipRole).toString().startsWith("Camera offline"));
  EXPECT_TRUE(list->itemIcon(1).isNull());
  EXPECT_FALSE(list->itemData(1, Qt::ToolTipRole).isValid());

  Reopen();
  list = form->SitesList();
  EXPECT_EQ(list->itemText(0), "Down");
  EXPECT_FALSE(list->itemIcon(0).isNull());
  EXPECT_TRUE(list->itemIcon(1).isNull());
  // The engine's report that it is back clears the mark.
  form->SiteHealth(1, 0);
  EXPECT_TRUE(list->itemIcon(0).isNull());
  EXPECT_TRUE(list->itemData(0, Qt::ToolTipRole).toString().isEmpty());
}

// Find Cameras sits with the site commands, made when first wanted; a site it
// added is in the site list at once, selected.
TEST_F(MainFormTest, FindCamerasAddsToTheSiteList) {
  DefineSites({"Beta", "alpha"});
  TMainForm& f = Open();
  QAction* find = f.Action("doFindCameras");
  ASSERT_NE(find, nullptr);
  EXPECT_TRUE(f.findChild<QMenu*>("Settings1")->actions().contains(find));
  // No finder window exists until the command is first used.
  EXPECT_EQ(f.findChild<TFindCamerasForm*>(), nullptr);
  find->trigger();
  TFindCamerasForm* finder = f.findChild<TFindCamerasForm*>();
  ASSERT_NE(finder, nullptr);
  EXPECT_TRUE(finder->isVisible());
  // The site is written straight to the store and the signal is emitted by hand, as the finder
  // would after an add.
  AddCameraSite(f.SiteStore(), "Attic", "http://127.0.0.1:9/attic.jpg", "", "");
  emit finder->SiteAdded("Attic");
  EXPECT_EQ(f.SitesList()->count(), 3);
  EXPECT_EQ(f.SitesList()->currentText(), "Attic");
  // This relation between SelectedSite and the list's current index (off by one) holds after the
  // addition as well.
  EXPECT_EQ(f.Engine().SelectedSite, f.SitesList()->currentIndex() + 1);
  // Collecting: sites are not added behind the engine's back, not even from
  // a window left open.
  QWidget* add = finder->findChild<QWidget*>("AddButton");
  // An address in the box is what enables the add button, so the later disabling is due to
  // collecting alone.
  finder->AddressEdit()->setText("http://127.0.0.1:9/onvif/device_service");
  EXPECT_TRUE(add->isEnabled());
  f.Action("doMultipleAuto")->trigger();
  EXPECT_FALSE(find->isEnabled());
  EXPECT_FALSE(add->isEnabled());
  f.ToolButton("btStopCont")->click();
  EXPECT_TRUE(find->isEnabled());
  EXPECT_TRUE(add->isEnabled());
}

// Dialogs and editors not shown at start are made when first wanted; one
// never made leaves its stored placement alone at exit, one made restores it.
TEST_F(MainFormTest, HiddenWindowsAreMadeWhenFirstWantedAndKeepTheirPlacement) {
  DefineSites({"North", "South"});
  TMainForm& f = Open();
  // None of these windows exist before first use.
  for (const char* name : {"SelSiteForm", "PrefForm", "SitesForm", "DisForm"})
    EXPECT_EQ(f.findChild<QWidget*>(name), nullptr) << name;
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), "EditForm");

  // Building the selection form here fills it from the site list that was given to the window
  // earlier.
  TSelSiteForm* select = f.SelSiteForm();
  EXPECT_EQ(select->MultiSite()->count(), 2);  // the list given before it was made
  select->show();
  PumpFor(10);
  select->move(55, 66);
  select->reject();
  Reopen();
  // Placements are stored under the program key, a backslash and the form's object name.
  const QString key = TKeyStore::ProgramKey + QStringLiteral("\\");
  // These forms were never made, so their stored placements are neither written nor removed at
  // exit.
  for (const char* section : {"SitesForm", "EditForm"})
    EXPECT_FALSE(keys.KeyExists(key + QLatin1String(section))) << section;
  EXPECT_TRUE(keys.KeyExists(key + QStringLiteral("SelSiteForm")));
  form->SelSiteForm()->show();
  PumpFor(10);
  EXPECT_EQ(form->SelSiteForm()->pos(), QPoint(55, 66));
  form->SelSiteForm()->hide();
}

TEST_F(MainFormTest, ExitWithAnOpenDialUpConnection) {
  struct Case {
    QMessageBox::StandardButton answer;
    bool ends;
    int hangUps;
  };
  // Cancel keeps the program running and leaves the line up. Yes ends it and hangs up once. No
  // ends it and leaves the line up.
  for (const Case& c : {Case{QMessageBox::Cancel, false, 0}, Case{QMessageBox::Yes, true, 1},
                        Case{QMessageBox::No, true, 0}}) {
    auto backend = std::make_unique<TRasSimulated>();
    // The raw pointer is taken before ownership moves into the window. It stays valid until
    // form.reset at the end of each case.
    TRasSimulated* sim = backend.get();
    sim->AddConnection("Work");
    TMainForm& f = Open({}, std::move(backend));
    f.Engine().TimerTimer();  // the watch adopts the line
    ASSERT_EQ(f.Engine().DialUp.HeldConnection, "Work");
    // Reset for each case so that answers and questions from the previous case don't count.
    quitCode = -1;
    asker.Texts.clear();
    asker.Answers = {c.answer};
    f.Action("doExit")->trigger();
    EXPECT_EQ(asker.Texts, QStringList{"Close Down Dial-Up Connection?"});
    EXPECT_EQ(quitCode == 0, c.ends) << c.answer;
    EXPECT_EQ(sim->Calls.HangUp, c.hangUps) << c.answer;
    if (!c.ends) {
      // Still running, collection stopped, timer off, start commands off.
      EXPECT_TRUE(f.isVisible());
      EXPECT_FALSE(f.Engine().TimerEnabled());
      EXPECT_FALSE(f.Action("doMultipleAuto")->isEnabled());
      EXPECT_FALSE(f.ToolButton("btAllOnce")->isEnabled());
      // Closing the window now ends the program whatever the answer.
      asker.Answers = {QMessageBox::Cancel};
      f.close();
      EXPECT_EQ(quitCode, 0);
    }
    form.reset();
  }
}

TEST_F(MainFormTest, GifSwitchIsTheFirstArgumentOnly) {
  // Only the first argument counts, with a "/" or "-" prefix, in either case, and naming exactly
  // gif. "/gifs", a bare "gif" and a switch given second are all ignored.
  const std::pair<QStringList, bool> cases[] = {
      {{"/GIF"}, true}, {{"-gif"}, true}, {{"/gifs"}, false}, {{"gif"}, false}, {{}, false},
      {{"--start", "/gif"}, false},
  };
  for (const auto& [args, gif] : cases) {
    TMainForm& f = Open(args);
    EXPECT_EQ(f.Engine().GifEnabled, gif) << args.join(' ').toStdString();
    Exit(f);
    form.reset();
  }
}

TEST_F(MainFormTest, StopSessionWantsASelectedSession) {
  TMainForm& f = Open();
  f.Action("doStopCurr")->trigger();
  EXPECT_EQ(f.LogStatusText(), "Must Select a Session to Stop");
  auto* conns = f.findChild<QListWidget*>("Conns");
  // Four rows, one per session, from the MaxSessions saved in SetUp.
  ASSERT_EQ(conns->count(), 4);
  conns->item(2)->setSelected(true);
  EXPECT_EQ(f.Engine().SessionList.Selected, 2);
  f.Action("doStopCurr")->trigger();
  // A successful stop leaves the status text empty.
  EXPECT_EQ(f.LogStatusText().toStdString(), "");
}

// ---- one program per program file ----

TEST(InstanceGuard, SecondLockOfTheSameProgramIsRefused) {
  rvtest::TempDir dir;
  const QString lockDir = QString::fromStdString(dir.path());
  // The name is "APPLICATION-" followed by the path upper-cased with each '/' turned into '_'.
  EXPECT_EQ(InstanceLockName("/opt/rv/bin/reruvudod"), "APPLICATION-_OPT_RV_BIN_RERUVUDOD");
  // A 401-character path still gives a name of at most 250 bytes.
  EXPECT_LE(InstanceLockName("/" + QString(400, 'x')).toUtf8().size(), 250);
  // The first guard holds the lock until it is destroyed. A second guard on the same path is
  // refused, a different path gets its own lock, and after the reset the path is free again.
  auto first = std::make_unique<TInstanceGuard>("/opt/rv/bin/reruvudod", lockDir);
  EXPECT_TRUE(first->First());
  EXPECT_FALSE(TInstanceGuard("/opt/rv/bin/reruvudod", lockDir).First());
  EXPECT_TRUE(TInstanceGuard("/home/joe/copy/reruvudod", lockDir).First());
  first.reset();
  EXPECT_TRUE(TInstanceGuard("/opt/rv/bin/reruvudod", lockDir).First());
}

TEST(InstanceGuard, ACrashedFirstInstanceNeverBlocksTheNext) {
  rvtest::TempDir dir;
  const QString lockDir = QString::fromStdString(dir.path());
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // The child takes the lock and then waits to be killed, so its guard's destructor never runs.
  const pid_t child = fork();
  if (child == 0) {
    TInstanceGuard held("/usr/bin/reruvudod", lockDir);
    const char byte = held.First() ? 1 : 0;
    [[maybe_unused]] ssize_t n = write(ready[1], &byte, 1);
    pause();  // killed below, the guard never destroyed
    _exit(0);
  }
  char byte = 0;
  // The read blocks until the child has reported, so the checks below only run after the lock is
  // held.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  EXPECT_EQ(byte, 1);
  EXPECT_FALSE(TInstanceGuard("/usr/bin/reruvudod", lockDir).First());
  // SIGKILL ends the child without cleanup, and waitpid reaps it before the last check. Only the
  // process ending releases the lock.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(TInstanceGuard("/usr/bin/reruvudod", lockDir).First());
  close(ready[0]);
  close(ready[1]);
}

}  // namespace

namespace {

TEST_F(MainFormTest, HomePageGoesToTheChosenBrowser) {
  DefineSites({"Harbour"});
  {
    TPreferences prefs(&keys);
    prefs.Restore();
    TSiteStore store(prefs, &keys);
    SiteRecord s;
    // Reads the stored record for "Harbour" so that only its home address changes when it is
    // written back.
    store.AccSiteFull('R', "Harbour", s);
    s.SiteURL = "harbourcam";
    store.WriteSite("Harbour", s);
  }
  TMainForm& f = Open();
  QStringList opened;
  bool opens = true;
  // Replaces the browser launch. The lambda records each address and reports success or failure
  // through opens.
  f.UrlOpener = [&](const QString& address) {
    opened << address;
    return opens;
  };
  f.Action("doHomePage")->trigger();  // nothing selected: nothing happens
  EXPECT_TRUE(opened.isEmpty());
  f.SitesList()->setCurrentIndex(0);
  f.Action("doHomePage")->trigger();
  // "/index.htm" is appended to the site's home address.
  EXPECT_EQ(opened, QStringList{"harbourcam/index.htm"});
  opens = false;
  f.DispHomePage("http://example.org/");
  EXPECT_EQ(asker.Texts, QStringList{"Failed to Open Browser"});

  f.Prefs().SelBrowser = 2;  // a specific program that is not there
  f.Prefs().FileBrowser = QString::fromStdString(dir.file("no-such-browser"));
  f.DispHomePage("http://example.org/");
  EXPECT_EQ(asker.Texts.last(), "Browser File Not Found");
  // After a failed launch, the preferences command is still available for choosing another
  // browser.
  EXPECT_TRUE(f.Action("doPreferences")->isEnabled());
}

}  // namespace
