// The preferences window: Apply checks and stores, Close drops what was not
// applied, the dial-up controls follow the dial-up service.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "net/ras.h"
#include "net/rassim.h"
#include "gui/monitor/disconnectwarning.h"
#include "prefs/logmodels.h"
#include "prefs/preferences.h"
#include "gui/common/asker.h"
#include "gui/common/homepage.h"
#include "gui/monitor/logwindows.h"
#include "gui/preferences/preferenceswindow.h"
#include "store/keystore.h"
#include "support/testutil.h"

namespace {

// The fixture builds a preferences window over a temporary key store, a simulated dial-up backend
// and a session list. Make must run before Control or Set, since both search the children of form.
class PrefFormTest : public testing::Test {
 protected:
  // service: the simulated dial-up service, or none (as on Linux).
  // chosenDirectory: a default image directory stored, or none as on a new
  // install.
  void Make(bool service, bool chosenDirectory = true) {
    // The backend moves into TRAS, and sim keeps a raw pointer to it. Tests use that pointer to
    // edit the phone book and read call counts, and it stays valid while ras lives.
    auto backend = std::make_unique<TRasSimulated>();
    sim = backend.get();
    sim->IsLoaded = service;
    // Two entries with different logons: the first is what the window shows when no connection was
    // chosen, and switching to the second visibly changes the user name.
    sim->AddEntry({.EntryName = "Home ISP", .UserName = "homeuser", .Password = "homepass"}, true);
    sim->AddEntry({.EntryName = "Work ISP", .UserName = "workuser", .Password = "workpass"}, true);
    ras = std::make_unique<TRAS>(std::move(backend));
    if (chosenDirectory) {
      prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
      QDir().mkpath(prefs.DirImageDefault);
    }
    // Saving before the form exists means a TPreferences restored later from the same store
    // differs from these values only by what Apply wrote.
    prefs.Save();
    // The list starts at the saved count, so an Apply rebuild and a Close that keeps the count can
    // be told apart by length.
    sessions.Rebuild(prefs.MaxSessions);
    // form is declared last among the members, so it is destroyed first, before the prefs, ras and
    // sessions it was built over.
    form = std::make_unique<TPrefForm>(prefs, *ras, sessions);
    // Beeps and main-window status texts are collected instead of sounded or shown, which is how
    // tests observe refusals.
    form->Beep = [this] { ++beeps; };
    form->ShowMainStatus = [this](const QString& text) { mainStatus << text; };
    form->show();
  }
  template <class W>
  W* Control(const char* name) {
    // A missing child is recorded as a failure naming it, and the test goes on with the null
    // pointer that is returned.
    W* w = form->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // A text set this way counts as an edit: tests see Apply become enabled after it.
  void Set(const char* name, const QString& text) { Control<QLineEdit>(name)->setText(text); }

  // dir comes first, so the temporary folder outlives the store file kept inside it.
  rvtest::TempDir dir;
  TKeyStore store{QString::fromStdString(dir.file("store.db"))};
  TPreferences prefs{&store};
  TRasSimulated* sim = nullptr;
  std::unique_ptr<TRAS> ras;
  TSessionList sessions;
  std::unique_ptr<TPrefForm> form;
  int beeps = 0;
  QStringList mainStatus;
};

// Changing a spin box and a text field enables Apply. One Apply then reaches memory, the store,
// the session list and the OnApplied callback.
TEST_F(PrefFormTest, ApplyStoresRebuildsTheSessionListAndDisablesItself) {
  Make(false);
  EXPECT_FALSE(form->ApplyEnabled());
  Control<QSpinBox>("MaxSessions")->setValue(6);
  Set("ProxyServer", "proxy.example.org");
  EXPECT_TRUE(form->ApplyEnabled());
  int applied = 0;
  form->OnApplied = [&] { ++applied; };
  EXPECT_TRUE(form->doApplyClick());
  EXPECT_FALSE(form->ApplyEnabled());
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(sessions.Lines(), (QStringList{"1: Idle", "2: Idle", "3: Idle", "4: Idle", "5: Idle", "6: Idle"}));
  EXPECT_EQ(prefs.MaxSessions, 6);  // read by everyone at once
  // A second TPreferences over the same store reads back what Apply wrote, which proves it reached
  // storage and not only memory.
  TPreferences stored(&store);
  stored.Restore();
  EXPECT_EQ(stored.MaxSessions, 6);
  EXPECT_EQ(stored.ProxyServer, "proxy.example.org");
  EXPECT_EQ(beeps, 0);
}

TEST_F(PrefFormTest, CloseDropsWhatWasNotApplied) {
  Make(false);
  Control<QSpinBox>("MaxSessions")->setValue(7);
  Set("ProxyServer", "unapplied.example.org");
  form->doCloseClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->ApplyEnabled());
  // 4 is the value Make saved, so the controls went back to the stored state and not to their last
  // edit.
  EXPECT_EQ(Control<QSpinBox>("MaxSessions")->value(), 4);
  EXPECT_EQ(Control<QLineEdit>("ProxyServer")->text(), "");
  EXPECT_EQ(prefs.MaxSessions, 4);
  EXPECT_EQ(sessions.Lines().size(), 4);
  // Escape or the title bar's close button are Close too.
  form->show();
  Control<QSpinBox>("MaxSessions")->setValue(2);
  form->reject();
  EXPECT_EQ(Control<QSpinBox>("MaxSessions")->value(), 4);
}

// Apply needs an existing directory or one it can create. A refusal beeps, names the problem,
// keeps Apply enabled and leaves prefs untouched.
TEST_F(PrefFormTest, ImageDirectoryMustExistOrBeMade) {
  Make(false);
  const QString nested = QString::fromStdString(dir.file("new/deeper/pictures"));
  const QString file = QString::fromStdString(dir.file("plain-file"));
  rvtest::WriteFile(file.toStdString(), "x");
  const struct {
    QString directory;
    bool applied;
  } cases[] = {
      {"", false},      // empty never exists, not even as the current directory
      {nested, true},   // made with its parents
      {file, false},    // a file is no directory
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.directory.toStdString());
    // Beeps are reset so that each refused case counts exactly one.
    beeps = 0;
    Set("DirImageDefault", c.directory);
    EXPECT_EQ(form->doApplyClick(), c.applied);
    EXPECT_EQ(form->StatusLine(), c.applied ? "" : "Image Save Directory Not Found");
    EXPECT_EQ(beeps, c.applied ? 0 : 1);
    EXPECT_EQ(form->ApplyEnabled(), !c.applied);
    // Make stored a different directory, so equality with the case's value holds only when Apply
    // took it.
    EXPECT_EQ(prefs.DirImageDefault == c.directory, c.applied);
  }
  // The nested directory was created together with all its missing parents.
  EXPECT_TRUE(QFileInfo(nested).isDir());
}

// An environment variable set (or removed, for nullptr) for one scope.
class ScopedEnv {
 public:
  // had_ is kept apart from old_ because an unset variable and an empty one both read back as an
  // empty QByteArray.
  ScopedEnv(const char* name, const char* value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value)
      qputenv(name, value);
    else
      qunsetenv(name);
  }
  // The destructor puts the old value back, or removes the variable if it was not set before.
  ~ScopedEnv() {
    if (had_)
      qputenv(name_, old_);
    else
      qunsetenv(name_);
  }

 private:
  // Only the caller's pointer is held, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

// HOME points into the temporary folder and XDG_CONFIG_HOME is removed, so the default picture
// folder the test expects depends on HOME alone.
TEST_F(PrefFormTest, WithoutAChosenDirectoryTheFieldShowsWherePicturesGo) {
  const std::string home = dir.file("home");
  ScopedEnv useHome("HOME", home.c_str());
  ScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  Make(false, false);
  // With no directory stored, prefs resolve pictures to the Reruvudod folder under the home
  // Pictures directory.
  const QString pictures = QString::fromStdString(home) + "/Pictures/Reruvudod";
  ASSERT_EQ(prefs.ImageDirectory(), pictures);
  EXPECT_EQ(Control<QLineEdit>("DirImageDefault")->text(), pictures);
  // Filling the field with the default path does not count as a change.
  EXPECT_FALSE(form->ApplyEnabled());

  // The directory field is untouched, so another setting is changed to get an Apply that still
  // checks the directory shown.
  Control<QSpinBox>("JPGQuality")->setValue(90);  // another change is applied with it
  EXPECT_TRUE(form->doApplyClick());
  EXPECT_EQ(form->StatusLine(), "");
  // Apply created the default folder even though its field was never edited.
  EXPECT_TRUE(QFileInfo(pictures).isDir());
  EXPECT_EQ(prefs.DirImageDefault, "");  // still the rule, not a copy of where it points today
  EXPECT_EQ(prefs.JPGQuality, 90);

  const QString chosen = QString::fromStdString(dir.file("chosen"));
  // The chosen directory does not exist yet, so Apply has to create it before it is stored.
  Set("DirImageDefault", chosen);
  EXPECT_TRUE(form->doApplyClick());
  TPreferences stored(&store);
  stored.Restore();
  EXPECT_EQ(stored.DirImageDefault, chosen);
}

TEST_F(PrefFormTest, WithoutDialUpServiceItsControlsAreOffAndTheLogonIsNotChecked) {
  // RequireDUN is set before Make, yet without the service the box comes up unchecked and
  // disabled.
  prefs.RequireDUN = true;
  Make(false);
  auto* require = Control<QCheckBox>("RequireDUN");
  EXPECT_FALSE(require->isChecked());
  EXPECT_FALSE(require->isEnabled());
  for (const char* name : {"DUNConnection", "DUNLogon", "DUNPassword", "doProperities", "doCreate", "AutoDisMins"})
    EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
  EXPECT_FALSE(form->ApplyEnabled());
  Control<QSpinBox>("JPGQuality")->setValue(90);
  EXPECT_TRUE(form->doApplyClick());  // empty logon fields do not matter
  // Without the service, Apply never writes logon parameters to the dial-up backend.
  EXPECT_EQ(sim->Calls.SetEntryDialParams, 0);
}

TEST_F(PrefFormTest, DialUpEntriesAndTheirLogon) {
  Make(true);
  auto* connection = Control<QComboBox>("DUNConnection");
  EXPECT_EQ(connection->count(), 2);
  EXPECT_EQ(connection->currentText(), "Home ISP");  // none chosen: the first
  EXPECT_EQ(Control<QLineEdit>("DUNLogon")->text(), "homeuser");
  EXPECT_EQ(Control<QLineEdit>("DUNPassword")->text(), "homepass");
  EXPECT_FALSE(form->ApplyEnabled());

  connection->setCurrentIndex(1);
  // The handler is called directly after the index changes, and it loads that entry's logon into
  // the fields.
  form->DUNConnectionChange();
  EXPECT_EQ(Control<QLineEdit>("DUNLogon")->text(), "workuser");
  EXPECT_TRUE(form->ApplyEnabled());

  // Both logon fields are needed while dial-up is on.
  Set("DUNPassword", "");
  // An empty password with dial-up on refuses the Apply, and the status line names the rule.
  EXPECT_FALSE(form->doApplyClick());
  EXPECT_EQ(form->StatusLine(), "DUN Logon Information Must Be Completed");
  EXPECT_EQ(beeps, 1);
  Set("DUNPassword", "newpass");
  EXPECT_TRUE(form->doApplyClick());
  // The new password was written into the phone book entry of the selected connection.
  EXPECT_EQ(sim->PhoneBook["Work ISP"].Params.Password, "newpass");
  EXPECT_EQ(prefs.DUNConnection, "Work ISP");

  // Dial-up off: its controls go off together.
  Control<QCheckBox>("RequireDUN")->click();
  for (const char* name : {"DUNConnection", "DUNLogon", "DUNPassword", "doProperities", "doCreate", "AutoDisMins"})
    EXPECT_FALSE(Control<QWidget>(name)->isEnabled()) << name;
  // Unticking the box is itself a change, so Apply becomes enabled.
  EXPECT_TRUE(form->ApplyEnabled());
}

TEST_F(PrefFormTest, DialUpServiceErrorsGoToTheMainStatusBar) {
  Make(true);
  // The entry shown in the combo box is removed from the phone book, so both Properties and the
  // re-read of its parameters hit the not-found code. The mapped text reaches the main status bar
  // once per failure.
  sim->ErrorTexts[kRasCannotFindEntry] = "The phone book entry was not found.";
  sim->PhoneBook.remove("Home ISP");
  form->doProperitiesClick();
  form->DUNConnectionChange();  // reading the parameters of the vanished entry
  EXPECT_EQ(mainStatus, (QStringList{"The phone book entry was not found.", "The phone book entry was not found."}));
  form->doCreateClick();
  EXPECT_EQ(sim->Calls.CreateEntry, 1);
  // Create reads the list again, and only the entry left after the removal remains.
  EXPECT_EQ(Control<QComboBox>("DUNConnection")->count(), 1);  // the list read again
  EXPECT_TRUE(form->ApplyEnabled());
}

// Test plays the chosen file; a missing one is named in the status line with
// a beep instead of a silence that looks like a broken sound system.
TEST_F(PrefFormTest, TestPlaysTheSoundFileOrSaysItIsMissing) {
  Make(false);
  QStringList played;
  // Playing is captured as a list of file names, so no sound is made.
  form->PlaySound = [&](const QString& file) { played << file; };
  const std::string wav = dir.file("new.wav");
  rvtest::WriteFile(wav, "RIFF");
  const struct {
    QString file, status;
    bool plays;
  } cases[] = {
      {dir.path().c_str() + QString("/gone.wav"), "Sound file not found: " + QString(dir.path().c_str()) + "/gone.wav", false},
      {"", "No sound file chosen", false},
      {QString::fromStdString(wav), "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    played.clear();
    // Beeps are compared with the count before each case, so each case's own beep is measured.
    const int before = beeps;
    Set("FileNewSound", c.file);
    Control<QPushButton>("doTest")->click();
    EXPECT_EQ(played, c.plays ? QStringList{c.file} : QStringList{});
    EXPECT_EQ(form->StatusLine(), c.status);
    EXPECT_EQ(beeps - before, c.plays ? 0 : 1);
  }
}

TEST_F(PrefFormTest, LongRunSettingsAndThePlaceAreShownAndApplied) {
  // Values stored before Make have to appear in their controls when the window opens.
  prefs.DiskMinFreeMB = 500;
  prefs.AlertAfter = 3;
  prefs.AlertCommand = "/usr/local/bin/camera-alert";
  prefs.SunLatitude = "51.51";
  prefs.SunLongitude = "-0.13";
  Make(false);
  EXPECT_EQ(Control<QSpinBox>("DiskMinFreeMB")->value(), 500);
  EXPECT_EQ(Control<QSpinBox>("AlertAfter")->value(), 3);
  EXPECT_EQ(Control<QLineEdit>("AlertCommand")->text(), "/usr/local/bin/camera-alert");
  EXPECT_EQ(Control<QLineEdit>("SunLatitude")->text(), "51.51");
  EXPECT_EQ(Control<QLineEdit>("SunLongitude")->text(), "-0.13");
  EXPECT_FALSE(form->ApplyEnabled());

  Control<QSpinBox>("DiskMinFreeMB")->setValue(750);
  Control<QSpinBox>("AlertAfter")->setValue(0);  // health alerts off
  Set("AlertCommand", "");
  // The stored text is trimmed, but its decimal comma is kept as typed.
  Set("SunLatitude", " -33,87 ");  // a decimal comma, blanks around
  Set("SunLongitude", "");
  EXPECT_TRUE(form->ApplyEnabled());
  EXPECT_TRUE(form->doApplyClick());
  TPreferences stored(&store);
  stored.Restore();
  EXPECT_EQ(stored.DiskMinFreeMB, 750);
  EXPECT_EQ(stored.AlertAfter, 0);
  EXPECT_EQ(stored.AlertCommand, "");
  EXPECT_EQ(stored.SunLatitude, "-33,87");
  EXPECT_EQ(stored.SunLongitude, "");
  EXPECT_FALSE(store.Read("PrefForm", "SunLongitude_Text"));  // emptied: not kept
}

// A store that never used them keeps its old set of values.
TEST_F(PrefFormTest, UnsetLongRunSettingsAreNotStored) {
  Make(false);
  Control<QSpinBox>("MaxSessions")->setValue(2);
  EXPECT_TRUE(form->doApplyClick());
  // Keys are the control name plus _Value for spin boxes or _Text for text fields, under the
  // PrefForm section.
  for (const char* name :
       {"DiskMinFreeMB_Value", "AlertAfter_Value", "AlertCommand_Text", "SunLatitude_Text", "SunLongitude_Text"})
    EXPECT_FALSE(store.Read("PrefForm", name)) << name;
}

TEST_F(PrefFormTest, APlaceOffTheEarthIsRefusedNamingItsField) {
  Make(false);
  auto* pages = Control<QTabWidget>("PageControl");
  // The width is measured before any refusal, so each refusal text must fit without widening the
  // window.
  const int width = form->width();
  const struct {
    QString latitude, longitude, refusal;
  } cases[] = {
      {"95", "", "Latitude: 95 is not decimal degrees from -90 to 90 (north positive)"},
      {"north", "10", "Latitude: north is not decimal degrees from -90 to 90 (north positive)"},
      {"", "-180.5", "Longitude: -180.5 is not decimal degrees from -180 to 180 (east positive)"},
      {"45", "12e", "Longitude: 12e is not decimal degrees from -180 to 180 (east positive)"},
      // A long value is cut: the window grows with its status line.
      {QString(300, 'x'), "", "Latitude: xxxxxxxxxxxxxxxxxxxx\u2026 is not decimal degrees from -90 to 90 (north positive)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal.toStdString());
    beeps = 0;
    // The test starts on the first page so that a switch to the field's own page can be seen.
    pages->setCurrentIndex(0);
    Set("SunLatitude", c.latitude);
    Set("SunLongitude", c.longitude);
    EXPECT_FALSE(form->doApplyClick());
    EXPECT_EQ(form->StatusLine(), c.refusal);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(pages->currentWidget()->objectName(), "CollectingPage");  // where the field is
    EXPECT_TRUE(form->ApplyEnabled());
    // A refused place changes neither memory nor the store.
    EXPECT_EQ(prefs.SunLatitude, "");
    EXPECT_FALSE(store.Read("PrefForm", "SunLatitude_Text"));
    QCoreApplication::processEvents();  // the layout takes its new size
    EXPECT_LE(form->width(), width);
  }
  // The inclusive ends of both ranges, -90 and 180, are accepted.
  Set("SunLatitude", "-90");
  Set("SunLongitude", "180");
  EXPECT_TRUE(form->doApplyClick());
  EXPECT_EQ(form->StatusLine(), "");
  EXPECT_EQ(store.Read("PrefForm", "SunLongitude_Text"), "180");
}

TEST_F(PrefFormTest, AProxyPortThatIsNoPortIsRefused) {
  Make(false);
  auto* pages = Control<QTabWidget>("PageControl");
  // Letters, 0 and 65536 just outside 1 to 65535, a trailing letter and a negative number are all
  // refused.
  for (const QString port : {"abc", "0", "65536", "80x", "-1"}) {
    SCOPED_TRACE(port.toStdString());
    // The test starts on page 2 so that the switch to page 0 can be seen.
    pages->setCurrentIndex(2);
    Set("ProxyPort", port);
    EXPECT_FALSE(form->doApplyClick());
    EXPECT_EQ(form->StatusLine(), "Proxy Port must be a number from 1 to 65535");
    EXPECT_EQ(pages->currentIndex(), 0);  // the Communications page, where the field is
    EXPECT_EQ(prefs.ProxyPort, "");
  }
  // Surrounding blanks are trimmed, and an empty port is accepted.
  for (const QString port : {" 8080 ", ""}) {
    Set("ProxyPort", port);
    EXPECT_TRUE(form->doApplyClick());
    EXPECT_EQ(prefs.ProxyPort, port.trimmed());
  }
}

// One round is F11 then F12, and four rounds in a row reveal the password. After three rounds the
// stray F12 starts the count over, so the next three rounds are not enough, and only the fourth
// reveals it.
TEST_F(PrefFormTest, PasswordShowsAfterFourRoundsOfTheKeys) {
  Make(true);
  for (int round = 0; round < 3; ++round) {
    form->RevealKey(Qt::Key_F11);
    form->RevealKey(Qt::Key_F12);
  }
  form->RevealKey(Qt::Key_F12);  // out of turn: start again
  for (int round = 0; round < 3; ++round) {
    form->RevealKey(Qt::Key_F11);
    form->RevealKey(Qt::Key_F12);
  }
  EXPECT_FALSE(form->PasswordRevealed());
  form->RevealKey(Qt::Key_F11);
  form->RevealKey(Qt::Key_F12);
  EXPECT_TRUE(form->PasswordRevealed());
  EXPECT_EQ(Control<QLineEdit>("DUNPassword")->echoMode(), QLineEdit::Normal);
}

}  // namespace

// The scripted asker records message boxes instead of showing them. A missing browser file gets a
// box, while a file that exists but cannot run only beeps.
TEST(HomePage, FailuresShowTheirBoxOrBeep) {
  rvtest::TempDir dir;
  const std::string notProgram = dir.file("notes.txt");
  rvtest::WriteFile(notProgram, "not a program");
  const struct {
    int choice;
    QString program;
    bool openerAnswers;
    QString box;
    int beeps;
  } cases[] = {
      {sbDefault, "", true, "", 0},
      {sbDefault, "", false, "Failed to Open Browser", 0},
      {sbSpecific, QString::fromStdString(dir.file("missing")), true, "Browser File Not Found", 0},
      {sbSpecific, QString::fromStdString(notProgram), true, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box.toStdString());
    TScriptedAsker asker;
    TPreferences prefs;
    prefs.SelBrowser = c.choice;
    prefs.FileBrowser = c.program;
    int beeps = 0;
    QStringList opened;
    // The opener callback answers whether the address opened, and a false answer makes the failure
    // box appear.
    ShowHomePage(prefs, "camhost", nullptr, [&] { ++beeps; }, [&](const QString& address) {
      opened << address;
      return c.openerAnswers;
    });
    EXPECT_EQ(asker.Texts, c.box.isEmpty() ? QStringList{} : QStringList{c.box});
    if (!c.box.isEmpty()) EXPECT_EQ(asker.LastType, TMsgType::Error);
    EXPECT_EQ(beeps, c.beeps);
    // With the default browser the host gets /index.htm appended; a specific browser never goes
    // through the opener.
    EXPECT_EQ(opened, c.choice == sbDefault ? QStringList{"camhost/index.htm"} : QStringList{});
  }
}

// Not a check: shows each window of this folder with sample content and saves
// a picture of it into $RV_DEMO_DIR, for a look under a real X server:
//   RV_DEMO_DIR=/tmp/shots QT_QPA_PLATFORM=xcb test_prefform
//     --gtest_also_run_disabled_tests --gtest_filter='*Demo*'
TEST_F(PrefFormTest, DISABLED_Demo) {
  // Pictures go to RV_DEMO_DIR, or to the temporary directory when it is not set.
  const QString out = qEnvironmentVariable("RV_DEMO_DIR", QDir::tempPath());
  Make(true);
  const auto shoot = [&](QWidget* w, const QString& name) {
    w->show();
    // Twenty rounds of event processing let layout and painting settle before the grab.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    w->grab().save(out + "/" + name + ".png");
  };
  auto* pages = form->findChild<QTabWidget*>("PageControl");
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    shoot(form.get(), QStringLiteral("prefs-%1").arg(page));
  }
  form->doApplyClick();
  Set("DUNPassword", "");
  // The second Apply, with the password emptied, is refused, so the next picture shows a refusal
  // in the status line.
  form->doApplyClick();
  shoot(form.get(), "prefs-status");
  form->hide();

  TLogText log, debug;
  for (int i = 0; i < 40; ++i)
    log.AppendLine(QStringLiteral("12:%1:07 Harbour Cam: Fresh Image Saved (34,567 bytes) as harbour-2026%1.jpg").arg(i));
  for (int i = 0; i < 40; ++i) debug.AppendLine(QStringLiteral("%1=Connecting to cam.example.org:80").arg(i % 4 + 1));
  TLogForm logForm(log);
  logForm.resize(logForm.sizeHint());
  logForm.SetStatus(0, "Loading Web Cam Site Details");
  logForm.SetStatus(1, "second panel");
  shoot(&logForm, "visitlog");
  TDebugForm debugForm(debug);
  debugForm.resize(debugForm.sizeHint());
  shoot(&debugForm, "debug");
  // Rebuilding to six lines and marking session 2 gives the session window a busy line to show.
  sessions.Rebuild(6);
  sessions.DispItem(2, "Harbour Cam - Waiting for Header");
  TStatForm stat(sessions, debug);
  stat.resize(stat.sizeHint());
  stat.Conns()->setCurrentRow(1);
  shoot(&stat, "sessions");
  TDisForm dis;
  dis.ShowWarning();
  shoot(&dis, "diswarning");
}
