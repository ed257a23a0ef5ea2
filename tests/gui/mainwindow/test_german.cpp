// The windows for a German user: LANG=de_DE.UTF-8 before the application
// reads the locale, the released translation found beside the program as it
// is installed, German menus and dialogs with one accelerator per letter,
// the engine's status texts in the status bars, and shown
// numbers in the locale's way.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLibraryInfo>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <memory>

#include "common/formatsettings.h"
#include "common/textutil.h"
#include "engine/collector.h"
#include "engine/filenaming.h"
#include "gui/common/asker.h"
#include "gui/common/enginetexts.h"
#include "gui/common/translations.h"
#include "gui/editor/pictureeditor.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/preferences/preferenceswindow.h"
#include "gui/siteeditor/siteeditor.h"
#include "gui/timelapse/timelapsedialog.h"
#include "net/ras.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "support/netservers.h"
#include "support/testutil.h"

namespace {

// Runs before main() makes the application, which reads the locale once.
const bool kGermanUser = [] {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LC_TIME", "LANGUAGE"}) unsetenv(name);
  setenv("LANG", "de_DE.UTF-8", 1);
  return true;
}();

// The accelerator letter of a caption ("&&" is a literal ampersand).
QChar Accelerator(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'&') continue;
    if (text[i + 1] != u'&') return text[i + 1].toLower();
    ++i;
  }
  return {};
}

void ExpectDistinctAccelerators(const QStringList& texts, const QString& where) {
  QMap<QChar, QString> taken;
  for (const QString& text : texts) {
    const QChar key = Accelerator(text);
    if (key.isNull()) continue;
    EXPECT_FALSE(taken.contains(key)) << where.toStdString() << ": '" << QString(key).toStdString() << "' in "
                                      << text.toStdString() << " and " << taken[key].toStdString();
    taken[key] = text;
  }
}

QStringList Texts(const QList<QAction*>& actions) {
  QStringList texts;
  for (QAction* a : actions) texts << a->text();
  return texts;
}

// Every menu under a bar, the bar itself and any extra pop-ups.
void ExpectDistinctAcceleratorsInMenus(QMenuBar* bar, const QList<QMenu*>& popups = {}) {
  ExpectDistinctAccelerators(Texts(bar->actions()), QStringLiteral("menu bar"));
  for (QAction* a : bar->actions())
    if (a->menu()) ExpectDistinctAccelerators(Texts(a->menu()->actions()), a->text());
  for (QMenu* m : popups) ExpectDistinctAccelerators(Texts(m->actions()), m->objectName());
}

// A dialog's buttons and the labels that name a field: Alt and a letter
// reaches one control only.
void ExpectDistinctDialogAccelerators(QWidget& window) {
  QStringList texts;
  for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) texts << b->text();
  for (QLabel* l : window.findChildren<QLabel*>())
    if (l->buddy()) texts << l->text();
  ExpectDistinctAccelerators(texts, window.windowTitle());
}

// The shown texts of a window's named actions and menus: caption, hint, tip.
QMap<QString, QStringList> ShownTexts(QWidget& window) {
  QMap<QString, QStringList> texts;
  for (QAction* a : window.findChildren<QAction*>())
    if (!a->objectName().isEmpty() && !a->isSeparator())
      texts[a->objectName()] = {a->text(), a->statusTip(), a->toolTip()};
  for (QMenu* m : window.findChildren<QMenu*>())
    if (!m->objectName().isEmpty()) texts[m->objectName()] = {m->title()};
  return texts;
}

// Nothing left in English: each text differs from the one the window shows
// without a translation.
void ExpectAllTranslated(const QMap<QString, QStringList>& english, const QMap<QString, QStringList>& german) {
  ASSERT_EQ(english.keys(), german.keys());
  for (auto it = english.begin(); it != english.end(); ++it)
    for (qsizetype i = 0; i < it.value().size(); ++i)
      if (!it.value()[i].isEmpty()) {
        EXPECT_NE(german[it.key()][i].toStdString(), it.value()[i].toStdString())
            << it.key().toStdString() << " text " << i;
      }
}

class GermanTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(QLocale().language(), QLocale::German) << "the test's LANG did not reach the application";
    TPreferences prefs(&keys);
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    prefs.RequireDUN = false;
    prefs.Save();
  }
  std::unique_ptr<TMainForm> OpenMain() {
    auto form = std::make_unique<TMainForm>(keys, MakeDefaultRasBackend(), QStringList());
    form->OnQuit = [](int) {};
    return form;
  }

  rvtest::TempDir dir;
  TKeyStore keys{QString::fromStdString(dir.file("store.sqlite"))};
  TScriptedAsker asker;
};

TEST_F(GermanTest, MainWindowMenusHintsAndTitleAreGerman) {
  QMap<QString, QStringList> english;
  {
    auto form = OpenMain();
    english = ShownTexts(*form);
  }
  const TTranslations translations{QLocale()};
  ASSERT_TRUE(translations.Loaded()) << TranslationsDir().toStdString();
  auto form = OpenMain();
  QStringList menus;
  for (QAction* a : form->menuBar()->actions()) menus << a->text();
  EXPECT_EQ(menus, QStringList({"&Datei", "&Ansicht", "E&xtras", "&Einstellungen", "&Fenster", "&Hilfe"}));
  EXPECT_EQ(form->Action("doDefineSites")->text(), "Webcam-Seiten &festlegen");
  EXPECT_EQ(form->windowTitle(), "Reruvudod - Webcam-Bildersammlung");
  ExpectAllTranslated(english, ShownTexts(*form));
  ExpectDistinctAcceleratorsInMenus(form->menuBar());
}

// The status bar's panels share the window's width as they do in English: at
// its first size, with every panel showing what a collection shows, the
// German texts the engine reports must show whole.
TEST_F(GermanTest, StatusBarTextsFitTheirPanels) {
  const TTranslations translations{QLocale()};
  auto form = OpenMain();
  form->show();
  for (const char* command : {"Single Continuous", "Multiple Continuous", "Multiple Auto", "All Once"}) {
    const QString texts[] = {"DUN: Not Installed", "/ space left 66,071M", "15:08:34", command, "Sessions: All Idle"};
    for (int panel = mpDialUp; panel <= mpSessions; ++panel) form->MainStatus(panel, texts[panel]);
    rvtest::PumpFor(10);
    // Each text ends before the next panel begins (a squeezed layout
    // overlaps its panels rather than cutting them) and inside the bar.
    for (int panel = mpDialUp; panel <= mpSessions; ++panel) {
      QLabel* label = form->StatusPanel(panel);
      const int end = label->x() + label->frameWidth() + label->fontMetrics().horizontalAdvance(label->text());
      const int limit = panel < mpSessions ? form->StatusPanel(panel + 1)->x() : label->parentWidget()->width();
      EXPECT_LE(end, limit) << label->text().toStdString();
    }
  }
}

TEST_F(GermanTest, PictureEditorMenusAndPopupAreGerman) {
  TPreferences prefs(&keys);
  prefs.Restore();
  QMap<QString, QStringList> english;
  {
    TEditForm editor(prefs, &keys);
    english = ShownTexts(editor);
  }
  const TTranslations translations{QLocale()};
  TEditForm editor(prefs, &keys);
  ASSERT_NE(editor.findChild<QAction*>("doOpen"), nullptr);
  EXPECT_EQ(editor.findChild<QAction*>("doOpen")->text(), "Ö&ffnen...");
  ExpectAllTranslated(english, ShownTexts(editor));
  auto* bar = editor.findChild<QMenuBar*>("MainMenu1");
  ASSERT_NE(bar, nullptr);
  ExpectDistinctAcceleratorsInMenus(bar, {editor.findChild<QMenu*>("PopupMenu1")});
}

TEST_F(GermanTest, DialogsReachEachControlByItsOwnLetter) {
  const TTranslations translations{QLocale()};
  auto form = OpenMain();
  TTimeLapseDialog timeLapse({"Hafen"}, [](const QString&) { return QStringList(); });
  for (QWidget* window : {static_cast<QWidget*>(&timeLapse), static_cast<QWidget*>(form->SitesForm()),
                          static_cast<QWidget*>(form->PrefForm())}) {
    ASSERT_NE(window, nullptr);
    ExpectDistinctDialogAccelerators(*window);
  }
}

// Qt's own buttons follow where the system has Qt's German texts.
TEST_F(GermanTest, QtStandardButtonsFollowWhereInstalled) {
  const bool installed =
      QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_de.qm"));
  const TTranslations translations{QLocale()};
  EXPECT_EQ(translations.QtLoaded(), installed);
  if (!installed) GTEST_SKIP() << "qtbase_de.qm is not installed";
  QMessageBox box(QMessageBox::Question, QString(), QString(), QMessageBox::Yes | QMessageBox::Cancel);
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
}

// What the engine reports, as the status bars, session window and message
// boxes show it: known texts translated, the values in them (site titles
// among them, even one that reads like a known text) and unknown texts kept.
struct TEngineCase {
  const char* engine;
  const char* shown;
};
const TEngineCase kEngineTexts[] = {
    {"Sessions: All Idle", "Sitzungen: alle frei"},
    {"Sessions: 3", "Sitzungen: 3"},
    {"Multiple Auto", "Mehrere automatisch"},
    {"Image at 14:02:11, age 3 min(s)", "Bild von 14:02:11, Alter 3 Min."},
    {"Image at 14:02:11, age days", "Bild von 14:02:11, mehrere Tage alt"},
    {"3: Idle", "3: frei"},
    {"2: All Once - Contacting Server", "2: All Once - Verbinde mit Server"},
    {"1: Cam - North - Getting 8,000 of 12,345", "1: Cam - North - Lade 8,000 von 12,345"},
    {"/ space left  1.235M - Not saved: less than 500 MB free",
     "Frei auf /:  1.235M - Nicht gespeichert: weniger als 500 MB frei"},
    {"Connection Failed - Port busy", "Verbindung fehlgeschlagen - Port busy"},
    {"DUN: Cam %2 link - Connected", "DFÜ: Cam %2 link - Connected"},
    {"Connection: ISP\nDUN Logon Details Need Completion\nCancel Connection?",
     "Verbindung: ISP\nDie DFÜ-Anmeldedaten sind unvollständig\nVerbindung abbrechen?"},
    {"Image Unchanged!", "Image Unchanged!"},
    {"", ""},
};

TEST(Translations, EngineTextsShownInGerman) {
  const TTranslations translations{QLocale()};
  for (const TEngineCase& c : kEngineTexts)
    EXPECT_EQ(ShownEngineText(QString::fromUtf8(c.engine)).toStdString(), c.shown) << c.engine;
}

TEST(Translations, EnglishAndLanguagesWithoutAFileKeepTheWrittenTexts) {
  struct Case {
    const char* locale;
    bool german;
  } cases[] = {{"en_US", false}, {"en_GB", false}, {"C", false}, {"fr_FR", false}, {"de_AT", true}, {"de_DE", true}};
  for (const Case& c : cases) {
    const TTranslations translations{QLocale(QString::fromLatin1(c.locale))};
    EXPECT_EQ(translations.Loaded(), c.german) << c.locale;
    EXPECT_EQ(QCoreApplication::translate("TMainForm", "&File"), c.german ? "&Datei" : "&File") << c.locale;
  }
  // Gone with the object: later windows are English again, the engine's
  // texts exactly as it wrote them.
  EXPECT_EQ(QCoreApplication::translate("TMainForm", "&File"), "&File");
  for (const TEngineCase& c : kEngineTexts) EXPECT_EQ(ShownEngineText(QString::fromUtf8(c.engine)).toStdString(), c.engine);
}

// Shown numbers and times take the locale's separators; the site editor and
// the status bar format through these settings.
TEST(Translations, ShownNumbersAndTimesFollowTheLocale) {
  const TFormatSettings& fs = FormatSettings();
  EXPECT_EQ(fs.DecimalSeparator, ",");
  EXPECT_EQ(fs.ThousandSeparator, ".");
  EXPECT_EQ(GroupDigits(12345678), "12.345.678");
  EXPECT_EQ(FreeSpaceSize(1234567890), "1.235M");
  EXPECT_EQ(fs.LongMonthNames[2], QString::fromUtf8("März"));
}

}  // namespace
