// The site editor on the offscreen platform: its rules for applying, renaming,
// leaving and deleting sites, its import and export, and agreement with the
// command-line collector over one store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QSpinBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QTimer>
#include <QMouseEvent>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <memory>

#include "common/datemask.h"
#include "gui/common/asker.h"
#include "pictures/pixelgraphic.h"
#include "sites/sitefiles.h"
#include "sites/sitetestutil.h"
#include "gui/siteeditor/siteeditor.h"
#include "gui/siteselection/siteselection.h"
#include "support/netservers.h"

namespace {

using rvtest::FullSite;

// Fixture for the site editor tests, built on rvtest::SiteStoreFixture, which supplies the prefs,
// keys, store, temporary dir and the Raw and PutRaw helpers used throughout; each test fills the
// store, opens a form over it and checks the form's status line, its marks and the stored values.
struct EditorTest : testing::Test, rvtest::SiteStoreFixture {
  // Scripted answers for the form's questions: a test loads Answers, one per expected question,
  // before an action that may ask, and afterwards compares Texts with the questions the form put,
  // in the order they were asked.
  TScriptedAsker asker;
  // Every URL the form hands to the browse callback given in Open, in call order, so the test
  // buttons can be checked without a real browser.
  QStringList browsed;
  // Replaced by each Open, which destroys the previous window; tests that reopen the same window
  // call form->Open directly to keep it.
  std::unique_ptr<TSitesForm> form;

  void SetUp() override {
    // Points the default picture directory into the fixture's temporary dir and creates it, so
    // save-directory checks always find an existing default.
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    QDir().mkpath(prefs.DirImageDefault);
  }

  void Add(const QString& title, int n = 1) { store.WriteSite(title, FullSite(title, n)); }

  // The window as the main window opens it, at a row of the store's list.
  TSitesForm& Open(int row = 0) {
    // Built as the main window builds it, with the fixture's prefs and keys and a browse callback
    // that only records the URL.
    form = std::make_unique<TSitesForm>(prefs, &keys, [this](const QString& url) { browsed << url; });
    // The row is zero based and picks the site shown first, while CurrentSite() reports one-based
    // positions.
    form->Open(store.SiteList(), row);
    return *form;
  }
  template <class T = QLineEdit>
  T* W(const char* name) {
    // Looks a control up by object name, so the tests depend on those names and not on layout.
    T* w = form->findChild<T*>(QLatin1String(name));
    // A missing control fails the test with its name, but null is still returned to the caller.
    EXPECT_TRUE(w) << name;
    return w;
  }
  // setText goes through the form's change tracking like a typed edit, which is why ChangedMark is
  // set after it.
  void Type(const char* name, const QString& text) { W(name)->setText(text); }
  // Titles in the order the site list shows them, for comparison with the order the store reports.
  QStringList Listed() {
    QStringList titles;
    for (int i = 0; i < W<QListWidget>("SitesList2")->count(); ++i)
      titles << W<QListWidget>("SitesList2")->item(i)->text();
    return titles;
  }
  // A new site that passes every check once it has a title.
  void NewSite(const QString& title) {
    // Starts a new site; the form holds it as pending until Apply stores it or it is dropped.
    form->doNewClick();
    Type("SiteTitle", title);
    // A URL long enough to pass the image URL length check, so only the title decides whether
    // Apply succeeds.
    Type("ImageURL", "http://cam.example/pic.jpg");
  }
};

TEST_F(EditorTest, IncompleteSiteIsRefusedAndNothingStored) {
  const struct {
    const char* title;
    const char* imageUrl;
    const char* status;
  } cases[] = {
      {"<New>", "http://cam.example/pic.jpg", "Must Complete More Fields - Site Title is empty"},
      {"  ", "http://cam.example/pic.jpg", "Must Complete More Fields - Site Title is empty"},
      {"ab", "http://cam.example/pic.jpg", "Must Complete More Fields - Site Title needs at least 3 characters"},
      {"Harbour", "http://", "Must Complete More Fields - Image URL is empty"},
      {"Harbour", "http://a.b/", "Must Complete More Fields - Image URL is too short"},  // 11 characters
  };
  Open();
  // Each case starts a fresh new site in the same window, so a refusal from one case cannot carry
  // into the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    form->doNewClick();
    Type("SiteTitle", "x");  // an edit, so that Apply has something to check
    Type("SiteTitle", c.title);
    Type("ImageURL", c.imageUrl);
    // Apply fails and puts the first failing check into the status line, naming the field.
    EXPECT_FALSE(form->ApplySiteChanges());
    EXPECT_EQ(form->StatusText(), c.status);
    // Both marks stay set after a refusal, so the site is still pending and its edits are not
    // lost.
    EXPECT_TRUE(form->NewSiteMark());
    EXPECT_TRUE(form->ChangedMark());
    // A refused site never reaches the store, whatever the case.
    EXPECT_TRUE(store.SiteList().isEmpty());
    asker.Answers = {QMessageBox::No};  // leave the refused site for the next case
    form->doCloseClick();
    // Reopened with an empty list, because the store is still empty after every refusal.
    form->Open({}, 0);
  }
}

TEST_F(EditorTest, NewSiteIsStoredAtItsSortedPlace) {
  Add("Alpha");
  Add("Zulu", 2);
  // Opens at Zulu, the second row, so the test also shows that a new site is placed by its title
  // and not next to the site shown.
  Open(1);
  int changed = 0;
  // Counts SitesChanged emissions: a successful Apply emits it once.
  QObject::connect(form.get(), &TSitesForm::SitesChanged, [&] { ++changed; });
  NewSite("mike");
  // While a new site is pending the site list is disabled, so no other site can be picked until it
  // is applied or dropped.
  EXPECT_FALSE(W<QListWidget>("SitesList2")->isEnabled());
  ASSERT_TRUE(form->ApplySiteChanges());
  // Sorting ignores case: "mike" goes between Alpha and Zulu rather than after Zulu.
  EXPECT_EQ(store.SiteList(), QStringList({"Alpha", "mike", "Zulu"}));
  EXPECT_EQ(Listed(), store.SiteList());
  // CurrentSite is one based, so the site in list row 1 is site 2.
  EXPECT_EQ(form->CurrentSite(), 2);
  EXPECT_EQ(W<QListWidget>("SitesList2")->currentRow(), 1);
  EXPECT_EQ(changed, 1);
  // A new site takes local-time naming and the first mask whatever was shown before.
  EXPECT_EQ(Raw("mike", "FileNaming_ItemIndex"), "1");
  // The default mask as stored, with the dash as a quoted literal between date and time.
  EXPECT_EQ(Raw("mike", "FileNameMask_Text"), "yyyymmdd\"-\"hhnnss");
  EXPECT_EQ(Raw("mike", "FileCaption_Checked"), "False");
}

TEST_F(EditorTest, RenameLeavesOnlyTheNewKeyAtItsSortedPlace) {
  const struct {
    const char* from;
    const char* to;
    QStringList after;
  } cases[] = {
      {"Alpha", "Romeo", {"Mike", "Romeo", "Zulu"}},
      {"Mike", "MIKE", {"Alpha", "MIKE", "Zulu"}},  // a new spelling of the same key
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    // Empties the store, so every case starts from the same three sites.
    for (const QString& t : store.SiteList()) store.KillSection(t);
    Add("Alpha", 1), Add("Mike", 2), Add("Zulu", 3);
    // The expected stored values of the site before renaming; Add gave Alpha, Mike and Zulu the
    // numbers 1, 2 and 3, so the position plus one rebuilds the same record, for example Alpha at
    // index 0 gives FullSite("Alpha", 1).
    const SiteRecord before = rvtest::StoredPart(FullSite(c.from, store.SiteList().indexOf(c.from) + 1));
    // Opens at the site being renamed, which starts unchanged.
    Open(store.SiteList().indexOf(c.from));
    Type("SiteTitle", c.to);
    ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
    // The store ends with only the new key; the old one is gone, even when only its case changed.
    EXPECT_EQ(store.SiteList(), c.after);
    EXPECT_EQ(Listed(), c.after);
    // The one-based CurrentSite points at the renamed site in the list after resorting.
    EXPECT_EQ(Listed()[form->CurrentSite() - 1], c.to);
    SiteRecord moved;
    // Reads the whole record under the new key, to show that every field moved with the title.
    store.AccSiteFull('R', c.to, moved);
    EXPECT_EQ(moved.SiteTitle, c.to);
    EXPECT_EQ(moved.ImageURL, before.ImageURL);
    // The password moves with the site as well; it is stored apart from the plain text fields.
    EXPECT_EQ(moved.ImageAPass, before.ImageAPass);
  }
  // Another site's title would overwrite that site: refused.
  Open(0);
  // "zulu" matches the key Zulu without regard to case, so applying it would overwrite that site.
  Type("SiteTitle", "zulu");
  EXPECT_FALSE(form->ApplySiteChanges());
  EXPECT_EQ(form->StatusText(), "Site Title Already Used - Zulu");
  EXPECT_EQ(store.SiteList(), QStringList({"Alpha", "MIKE", "Zulu"}));
}

TEST_F(EditorTest, CloseDropsAnIncompleteNewSite) {
  Add("Alpha");
  Open();
  // Records every SitesClosed emission with the titles and the one-based current site it reports.
  QList<QPair<QStringList, int>> closed;
  QObject::connect(form.get(), &TSitesForm::SitesClosed,
                   [&](const QStringList& titles, int current) { closed.append({titles, current}); });
  // Untouched: no question.
  form->doNewClick();
  // A new site with no edits is dropped without a question, and the window closes at once.
  form->doCloseClick();
  EXPECT_TRUE(asker.Texts.isEmpty());
  ASSERT_EQ(closed.count(), 1);
  EXPECT_EQ(closed[0].first, QStringList({"Alpha"}));
  // Position 1 is Alpha, the site the window was opened at.
  EXPECT_EQ(closed[0].second, 1);

  // Edited but incomplete: Yes keeps the window open with the refusal, No drops it.
  form->Open(store.SiteList(), 0);
  form->doNewClick();
  Type("SiteTitle", "Ha");
  // One answer per close: Yes tries to store the site and fails because "Ha" is too short, so the
  // window stays open; No then drops the site.
  asker.Answers = {QMessageBox::Yes, QMessageBox::No};
  form->doCloseClick();
  EXPECT_TRUE(form->StatusText().startsWith("Must Complete More Fields - "));
  // The refused Yes left the window open, so no second SitesClosed was emitted.
  EXPECT_EQ(closed.count(), 1);
  form->doCloseClick();
  EXPECT_EQ(closed.count(), 2);
  // Both questions name the title as typed, not the placeholder of a new site.
  EXPECT_EQ(asker.Texts, QStringList({"Save Changes to Site - Ha?", "Save Changes to Site - Ha?"}));
  EXPECT_EQ(store.SiteList(), QStringList({"Alpha"}));
  // The next opening shows the stored site again.
  form->Open(store.SiteList(), 0);
  EXPECT_EQ(W("SiteTitle")->text(), "Alpha");
  EXPECT_FALSE(form->NewSiteMark());
}

TEST_F(EditorTest, NewIsRefusedAtTheSiteLimit) {
  // Fills the store to kMaxSites with raw title-only entries whose names are zero padded to three
  // digits, so i = 5 gives "Site 005" and the keys sort in the order written.
  for (int i = 0; i < kMaxSites; ++i) PutRaw(QString("Site %1").arg(i, 3, 10, QChar('0')), "SiteTitle_Text",
                                             QString("Site %1").arg(i, 3, 10, QChar('0')));
  // Opens at row 5, "Site 005", which must stay shown after the refusal.
  Open(5);
  form->doNewClick();
  EXPECT_EQ(form->StatusText(), "Maxium Number of Sites Already Created");
  // The refused New leaves no pending site, and the site that was shown stays in the fields.
  EXPECT_FALSE(form->NewSiteMark());
  EXPECT_EQ(W("SiteTitle")->text(), "Site 005");
  EXPECT_EQ(store.SiteList().size(), kMaxSites);
}

TEST_F(EditorTest, SiteWhoseTitleDiffersFromItsKeyAsksToDelete) {
  const struct {
    std::deque<QMessageBox::StandardButton> answers;
    bool kept;
    const char* shownTitle;
  } cases[] = {
      {{QMessageBox::No}, true, "Odd"},
      {{QMessageBox::Cancel}, true, "Odd"},
      {{QMessageBox::Yes, QMessageBox::Yes}, false, "<New>"},
  };
  for (const auto& c : cases) {
    // Writes a section whose key "Odd" differs from its stored title "Other", which the form
    // treats as invalid when opened.
    PutRaw("Odd", "SiteTitle_Text", "Other");
    asker.Texts.clear();
    asker.Answers = c.answers;
    // The question is put during Open itself, before any user action.
    Open();
    EXPECT_EQ(asker.Texts.value(0), "Illegal Site Details, Delete? - Odd");
    // No and Cancel both keep the section; only Yes followed by a confirming Yes deletes it.
    EXPECT_EQ(store.SiteList().contains("Odd"), c.kept);
    // After the delete the store is empty, so the form shows a new site with the "<New>" title.
    EXPECT_EQ(W("SiteTitle")->text(), c.shownTitle);
    if (!c.kept) {
      EXPECT_EQ(asker.Texts.value(1), "Confirm Delete Site - Odd");
    }
    // Asking about the section and deleting it are not edits, so the shown site is never marked
    // changed.
    EXPECT_FALSE(form->ChangedMark());
  }
}

TEST_F(EditorTest, ApplyChecksTheSaveDirectoryAndTheNameLength) {
  const QString existing = QString::fromStdString(dir.file("cams"));
  QDir().mkpath(existing);
  const struct {
    int autoDir;
    QString siteDir;
    QString mask;
    // An empty status means the case is expected to apply and store.
    const char* status;  // empty: stored
  } cases[] = {
      {adUseSiteDir, existing + "/missing", "yyyymmdd", "Image Save Directory Not Found"},
      {adUseSiteDir, existing, "yyyymmdd", ""},
      // A directory still to be made is measured on its nearest existing parent.
      {adSiteDirIfSet, existing + "/new/deeper", "\"" + QString(252, 'x') + "\"", "File Name Will Be Too Long For Save Volume"},
      {adSiteDirIfSet, existing + "/new/deeper", "\"" + QString(251, 'x') + "\"", ""},
      {adIgnoreSiteDir, existing + "/missing", "yyyymmdd", ""},
  };
  Add("Harbour");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The site directory is checked only under adUseSiteDir and adSiteDirIfSet, so under
    // adIgnoreSiteDir even a missing directory passes.
    prefs.AutoDir = c.autoDir;
    Open();
    Type("FileSaveDir", c.siteDir);
    // Selects the second naming option, under which the mask forms the file name and so takes part
    // in the length check.
    W<QRadioButton>("FileNaming1")->click();
    // A quoted mask is a literal name: 251 characters pass and 252 fail on the volume holding the
    // nearest existing parent of the directory.
    W<QComboBox>("FileNameMask")->setCurrentText(c.mask);
    EXPECT_EQ(form->ApplySiteChanges(), QString(c.status).isEmpty());
    EXPECT_EQ(form->StatusText(), c.status);
    // The mask reaches the store exactly when Apply succeeds.
    EXPECT_EQ(Raw("Harbour", "FileNameMask_Text") == c.mask, QString(c.status).isEmpty());
  }
}

TEST_F(EditorTest, CorrectionsStartFromTheLastPictureAndMarkTheSite) {
  const std::string picture = dir.file("last.png");
  // Saves a 16 by 8 green picture to use as the site's last picture.
  TPixelGraphic saved;
  saved.SetSize(16, 8, pf24Bit);
  saved.Fill(PGRGB(10, 200, 30));
  saved.SaveToFile(QString::fromStdString(picture));
  SiteRecord s = FullSite("Cam");
  // The last picture first points to a file that does not exist.
  s.FileImageLast = QString::fromStdString(dir.file("gone.jpg"));
  s.FileEnhance = false;
  store.WriteSite("Cam", s);
  Open();
  int shown = 0;
  // Stands in for the corrections dialog: it checks that it gets the loaded last picture and the
  // site's current brightness and contrast, sets new values and returns true to accept them.
  const auto corrections = [&](QWidget*, TPixelGraphic& p, int& b, double& c, double& g) {
    ++shown;
    EXPECT_EQ(p.Width(), 16);
    EXPECT_EQ(b, -12);
    EXPECT_EQ(c, 1.25);
    b = 10, c = 1.5, g = 0.9;
    return true;
  };
  form->Dialogs.Corrections = corrections;
  W<QPushButton>("doCorrection")->click();
  // Without a loadable last picture the dialog is never shown, and the site stays unchanged.
  EXPECT_EQ(form->StatusText(), "Unable to load last image");
  EXPECT_EQ(shown, 0);
  EXPECT_FALSE(form->ChangedMark());

  s.FileImageLast = QString::fromStdString(picture);
  store.WriteSite("Cam", s);
  // Reopened so the form reads the site with the real picture path.
  Open();
  form->Dialogs.Corrections = corrections;
  W<QPushButton>("doCorrection")->click();
  EXPECT_EQ(shown, 1);
  EXPECT_TRUE(form->ChangedMark());
  // Accepting corrections also switches enhancement on, since the site had it off.
  EXPECT_TRUE(W<QCheckBox>("FileEnhance")->isChecked());
  EXPECT_EQ(W("FileContrast")->text(), "1.5");
  // The corrected values are stored only by Apply, not by the dialog.
  ASSERT_TRUE(form->ApplySiteChanges());
  EXPECT_EQ(Raw("Cam", "FileBright_Text"), "10");
  EXPECT_EQ(Raw("Cam", "FileContrast_Text"), "1.5");
  EXPECT_EQ(Raw("Cam", "FileGamma_Text"), "0.9");
  EXPECT_EQ(Raw("Cam", "FileEnhance_Checked"), "True");
}

TEST_F(EditorTest, TestButtonsOpenTheAddressesInTheBrowser) {
  Add("Harbour");
  Open();
  // The surrounding spaces are removed before the address reaches the browser.
  Type("SiteURL", " http://home.example/harbour ");
  W<QPushButton>("doTestURL")->click();
  // The image test opens the image URL the site was stored with.
  W<QPushButton>("doTestImage")->click();
  EXPECT_EQ(browsed, QStringList({"http://home.example/harbour", "http://cam.example/1.jpg"}));
}

TEST_F(EditorTest, CaptionColourLikeItsBackgroundIsChanged) {
  const struct {
    int background;
    int text;
  } cases[] = {{0xFFFFFF, 0x000000}, {0x808080, 0xFFFFFF}};
  for (const auto& c : cases) {
    SiteRecord s = FullSite("Cam");
    // The caption font colour already equals the colour about to be chosen as background.
    s.CaptionFont.Color = c.background;
    // The caption background starts blue, unlike both test colours.
    s.CaptionColour = 0x0000FF;
    // A long literal caption, so the sample holds enough text pixels to find.
    s.FileCaptMask = "\"MMMMMMMMMMMMMMMM\"";
    store.WriteSite("Cam", s);
    Open();
    EXPECT_FALSE(form->ChangedMark());
    // Stands in for the colour dialog and picks the font's own colour as the new background; the
    // form then swaps the text for a contrasting colour: black on white, white on mid grey.
    form->Dialogs.ChooseColour = [&](QWidget*, const QColor&) { return QColor(QRgb(c.background)); };
    W<QPushButton>("doColour")->click();
    EXPECT_TRUE(form->ChangedMark());
    // The swapped colour is in the shown site before any Apply.
    EXPECT_EQ(form->ShownSite().CaptionFont.Color, c.text);
    // The sample shows the caption in the new colour on the background.
    const QImage sample = W<QLabel>("CaptionDemo")->pixmap().toImage();
    ASSERT_FALSE(sample.isNull());
    bool background = false, text = false;
    for (int y = 0; y < sample.height(); ++y)
      for (int x = 0; x < sample.width(); ++x) {
        // Masks off alpha so only the RGB value is compared.
        const QRgb p = sample.pixel(x, y) & 0xFFFFFF;
        background |= p == QRgb(c.background);
        text |= p == QRgb(c.text);
      }
    EXPECT_TRUE(background && text);
    // A font chosen keeps that colour.
    form->Dialogs.ChooseFont = [](QWidget*, const QFont&) {
      QFont font("DejaVu Serif");
      font.setPixelSize(20);
      font.setBold(true);
      return std::optional<QFont>(font);
    };
    // Choosing a font keeps the contrasting colour instead of taking one from the chosen font.
    W<QPushButton>("doFont")->click();
    ASSERT_TRUE(form->ApplySiteChanges());
    // The font colour is stored as the decimal number of its RGB value.
    EXPECT_EQ(Raw("Cam", "FontDialog_FontColor"), QString::number(c.text));
    EXPECT_EQ(Raw("Cam", "FontDialog_FontName"), "DejaVu Serif");
    // A pixel size of 20 is stored as a height of -20.
    EXPECT_EQ(Raw("Cam", "FontDialog_FontHeight"), "-20");
    EXPECT_EQ(Raw("Cam", "FontDialog_FontStyle"), "[fsBold]");
  }
}

TEST_F(EditorTest, LeavingAChangedSiteAsksFirst) {
  const struct {
    QMessageBox::StandardButton answer;
    const char* storedDesc;
    const char* shownTitle;
  } cases[] = {
      {QMessageBox::Yes, "edited", "Beta"},
      {QMessageBox::No, "desc 1", "Beta"},
      {QMessageBox::Cancel, "desc 1", "Alpha"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedDesc);
    // Rewriting both sites each case resets Alpha's description to "desc 1".
    Add("Alpha", 1);
    Add("Beta", 2);
    Open(0);
    Type("SiteDesc", "edited");
    asker.Texts.clear();
    asker.Answers = {c.answer};
    // Picking another row is what puts the question, before the form leaves the changed site.
    W<QListWidget>("SitesList2")->setCurrentRow(1);
    EXPECT_EQ(asker.Texts, QStringList({"Save Changes to Site - Alpha?"}));
    // Yes stores the edit before moving, No drops it, and Cancel neither stores it nor moves.
    EXPECT_EQ(Raw("Alpha", "SiteDesc_Text"), c.storedDesc);
    EXPECT_EQ(W("SiteTitle")->text(), c.shownTitle);
    EXPECT_EQ(W<QListWidget>("SitesList2")->currentItem()->text(), c.shownTitle);
    // Only Cancel leaves the site marked changed, since the edit is still shown unsaved.
    EXPECT_EQ(form->ChangedMark(), c.answer == QMessageBox::Cancel);
    if (c.answer == QMessageBox::Cancel) {
      EXPECT_EQ(W("SiteDesc")->text(), "edited");
    }
  }
}

// Each page reports its own edits: a control the change tracking missed would
// let a changed site be left without the question and lose the edit.
TEST_F(EditorTest, EveryEditableControlMarksTheSiteChanged) {
  Add("Alpha", 1);
  // Makes each kind of control differ from its current value: a line edit swaps between "11" and
  // "22", a spin box jumps between minimum and maximum, a combo box gets an "x" appended, a radio
  // button is clicked and a check box toggled.
  const auto edit = [this](QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(e->text().startsWith(u'1') ? "22" : "11");
    else if (auto* s = qobject_cast<QSpinBox*>(w)) s->setValue(s->value() == s->minimum() ? s->maximum() : s->minimum());
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(c->currentText() + "x");
    else if (auto* r = qobject_cast<QRadioButton*>(w)) r->click();
    else if (auto* b = qobject_cast<QCheckBox*>(w)) b->toggle();
  };
  // Every editable control by object name, across all pages.
  for (const char* name : {"SiteTitle", "SiteURL", "SiteDesc", "SiteAvail", "SiteComm", "SiteTimeDiff", "SiteDisabled",
                           "ImagePin", "ImageURL", "ImageIntMins", "ImageIntSecs", "ImageAUser", "ImageAPass",
                           "ImageAuto", "FileSaveDir", "FileNaming0", "FileNaming1", "FileNameMask", "FileSeqPrefix",
                           "FileSeqNum", "FileSeqLen", "FileCaption", "JPGQuality", "FileCaptMask", "FileBorder",
                           "FileEnhance", "Sched1Start", "Sched4End", "FileImageSize", "FileKeepDays", "FileKeepMB",
                           "DailyVideo", "DailyVideoAt", "PublishFile", "PublishURL", "PublishPass"}) {
    SCOPED_TRACE(name);
    // Reopening restores the stored site, so each control is tested from an unchanged state.
    Open(0);
    ASSERT_FALSE(form->ChangedMark());
    edit(W<QWidget>(name));
    EXPECT_TRUE(form->ChangedMark());
    // Apply is enabled by the same change that sets the mark.
    EXPECT_TRUE(W<QPushButton>("doApply")->isEnabled());
  }
}

TEST_F(EditorTest, CollectorShowsTheSiteAsTheEditorShowsIt) {
  Add("Harbour");
  Open();
  // Surrounding spaces and characters outside ASCII, to show the collector reads the same UTF-8
  // text that the form trims and stores.
  Type("SiteDesc", "  Hafen – Süd, Wellen  ");
  // An address with a query string and an ampersand, which must pass the store unchanged.
  Type("ImageURL", "http://cam.example/hafen.jpg?x=1&y=2");
  Type("ImageAUser", "hafen");
  Type("ImageAPass", "geheim ß");
  Type("FileCaptMask", "\"Hafen \"dd.mm.yyyy hh:nn ");
  Type("Sched2Start", "07:45");
  Type("FileSeqPrefix", "hf");
  // A pin with surrounding spaces; its base64 text ends in "=", which the parsing below must keep.
  Type("ImagePin", " sha256//n4bQgYhMfWWaL+qgxVrQFaO/TxsrC4Is0V1sFbDwCgg= ");
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();

  QProcess collect;
  // Runs the command-line collector on the same store file, asking it to show the Harbour site.
  collect.start(QString::fromStdString(rvtest::BinDir()) + "/reruvudod-collect",
                {"--store", QString::fromStdString(dir.file("store.sqlite")), "show", "Harbour"});
  // The collector is given up to 30 seconds.
  ASSERT_TRUE(collect.waitForFinished(30000));
  ASSERT_EQ(collect.exitCode(), 0) << collect.readAllStandardError().toStdString();
  QMap<QString, QString> shown;
  for (const QString& line : QString::fromUtf8(collect.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    shown[line.section('=', 0, 0)] = line.section('=', 1);
  for (const char* name : {"SiteTitle", "SiteURL", "SiteDesc", "ImageURL", "ImageAUser", "FileCaptMask",
                           "FileSeqPrefix", "FileSaveDir", "Sched2Start", "LastUpdate", "ImageTimeLast", "ImagePin"})
    EXPECT_EQ(shown.value(QString(name) + "_Text").toUtf8(), W(name)->text().toUtf8()) << name;
  for (const char* name : {"ImageIntMins", "FileSeqLen", "JPGQuality", "FileSeqNum"})
    EXPECT_EQ(shown.value(QString(name) + "_Value"), W<QSpinBox>(name)->text()) << name;
  EXPECT_EQ(shown.value("FileNameMask_Text"), W<QComboBox>("FileNameMask")->currentText());
  // The image password is stored scrambled under another name; unscrambled it must equal what the
  // field shows.
  EXPECT_EQ(TSiteStore::UnscramblePassword(shown.value("ImageAEnPass_Text")), W("ImageAPass")->text());
  // The description is shown trimmed, as the collector sees it.
  EXPECT_EQ(W("SiteDesc")->text(), "Hafen – Süd, Wellen");
  // The password field hides what is typed.
  EXPECT_EQ(W("ImageAPass")->echoMode(), QLineEdit::Password);
}

TEST_F(EditorTest, KeepStreamOpenGoesToTheStoreAndComesBack) {
  Add("Harbour");
  Open();
  Type("ImageURL", "rtsp://cam.example/live");
  W<QCheckBox>("ImageKeepOpen")->setChecked(true);
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  SiteRecord stored;
  // A separate TSiteStore over the same prefs and keys reads what Apply wrote.
  TSiteStore(prefs, &keys).AccSiteFull('R', "Harbour", stored);
  EXPECT_TRUE(stored.ImageKeepOpen);
  // Clearing the box must also reach the store, not only setting it.
  W<QCheckBox>("ImageKeepOpen")->setChecked(false);
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  TSiteStore(prefs, &keys).AccSiteFull('R', "Harbour", stored);
  EXPECT_FALSE(stored.ImageKeepOpen);
}

// Retention deletes pictures: a value lost or invented on the way through the
// editor would delete what the user meant to keep.
TEST_F(EditorTest, RetentionGoesToTheStoreAndComesBack) {
  SiteRecord kept = FullSite("Harbour");
  kept.FileKeepDays = 30;
  kept.FileKeepMB = 500;
  store.WriteSite("Harbour", kept);
  Add("Pier", 2);
  Open(0);
  // The stored retention values appear in the spin boxes as stored.
  EXPECT_EQ(W<QSpinBox>("FileKeepDays")->value(), 30);
  EXPECT_EQ(W<QSpinBox>("FileKeepMB")->value(), 500);
  W<QSpinBox>("FileKeepDays")->setValue(0);
  W<QSpinBox>("FileKeepMB")->setValue(2048);
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  // Zero is stored as "0" for a site that had used retention, not left out.
  EXPECT_EQ(Raw("Harbour", "FileKeepDays_Value"), "0");
  EXPECT_EQ(Raw("Harbour", "FileKeepMB_Value"), "2048");

  // A site that never used retention keeps its old set of values after an edit.
  form->SitesListClick(1);
  // Zero is shown as "Never" in the spin box.
  EXPECT_EQ(W<QSpinBox>("FileKeepDays")->text(), "Never");
  Type("SiteDesc", "changed");
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  // Pier never had retention keys, and an unrelated edit does not add them.
  EXPECT_FALSE(Raw("Pier", "FileKeepDays_Value"));
  EXPECT_FALSE(Raw("Pier", "FileKeepMB_Value"));
}

TEST_F(EditorTest, PeriodsThatFollowTheSunAreShownAndStored) {
  SiteRecord site = FullSite("Harbour");
  // A TSunBound holds whether the bound is sunset and its offset in minutes, so false with 30
  // shows as "sunrise+00:30" and true with -30 as "sunset-00:30".
  site.Sched[0] = {0, 0, TSunBound{false, 30}, TSunBound{true, -30}};
  store.WriteSite("Harbour", site);
  Open();
  EXPECT_EQ(W("Sched1Start")->text(), "sunrise+00:30");
  EXPECT_EQ(W("Sched1End")->text(), "sunset-00:30");
  EXPECT_EQ(W("Sched2Start")->text(), "13:15");
  EXPECT_EQ(W("Sched3Start")->text(), "");
  // Without a stored latitude and longitude the note says so and points to where they are set.
  EXPECT_TRUE(W<QLabel>("SunNote")->text().startsWith("Place not set"));
  EXPECT_TRUE(W<QLabel>("SunNote")->text().contains("Settings → Program Preferences"));

  Type("Sched1End", "19:00");
  // Typed with spaces, capitals and spaces around the sign; it is stored in the lower-case form
  // with no spaces.
  Type("Sched3Start", " SUNSET - 01:00 ");
  Type("Sched3End", "23:30");
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  EXPECT_EQ(Raw("Harbour", "Sched1Start_Text"), "sunrise+00:30");
  EXPECT_EQ(Raw("Harbour", "Sched1End_Text"), "19:00");
  EXPECT_EQ(Raw("Harbour", "Sched3Start_Text"), "sunset-01:00");
  EXPECT_EQ(Raw("Harbour", "Sched3End_Text"), "23:30");
  // The field is rewritten in the same form that was stored.
  EXPECT_EQ(W("Sched3Start")->text(), "sunset-01:00");

  // With the place stored the note gives the day's times instead.
  prefs.SunLatitude = "51.51";
  prefs.SunLongitude = "-0.13";
  // Reopening is what rebuilds the note from the preferences.
  Open();
  const QString note = W<QLabel>("SunNote")->text();
  EXPECT_TRUE(note.contains("sunrise ") && note.contains("sunset ")) << note.toStdString();
}

TEST_F(EditorTest, DailyVideoAndPublishingGoToTheStoreAndComeBack) {
  SiteRecord site = FullSite("Harbour");
  site.DailyVideo = true;
  site.DailyVideoAt = "06:15";
  site.PublishFile = "/var/www/cams/harbour.jpg";
  site.PublishURL = "sftp://web.example/cams/harbour.jpg";
  site.PublishUser = "cams";
  site.PublishPass = "pub secret";
  site.PublishPin = "SHA256:abc";
  store.WriteSite("Harbour", site);
  Open();
  EXPECT_TRUE(W<QCheckBox>("DailyVideo")->isChecked());
  EXPECT_EQ(W("DailyVideoAt")->text(), "06:15");
  EXPECT_EQ(W("PublishFile")->text(), site.PublishFile);
  EXPECT_EQ(W("PublishURL")->text(), site.PublishURL);
  EXPECT_EQ(W("PublishUser")->text(), "cams");
  EXPECT_EQ(W("PublishPass")->text(), "pub secret");
  // The upload password field hides what is typed.
  EXPECT_EQ(W("PublishPass")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(W("PublishPin")->text(), "SHA256:abc");

  W<QCheckBox>("DailyVideo")->setChecked(false);
  Type("DailyVideoAt", "00:10");
  // The address is stored without its surrounding spaces.
  Type("PublishURL", " ftps://ftp.example/cams/h.jpg ");
  Type("PublishPass", "neu ß");
  // An empty pin counts as back at its default, so it is removed from the store.
  Type("PublishPin", "");
  ASSERT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  // Back at a new site's values, so not stored at all.
  EXPECT_FALSE(Raw("Harbour", "DailyVideo_Checked"));
  EXPECT_FALSE(Raw("Harbour", "DailyVideoAt_Text"));
  EXPECT_FALSE(Raw("Harbour", "PublishPin_Text"));
  EXPECT_EQ(Raw("Harbour", "PublishURL_Text"), "ftps://ftp.example/cams/h.jpg");
  // The upload password is stored scrambled, so the typed text must not appear in it.
  const QString scrambled = Raw("Harbour", "PublishPass_Text").value_or("");
  EXPECT_FALSE(scrambled.contains("neu"));
  EXPECT_EQ(TSiteStore::UnscramblePassword(scrambled), "neu ß");
  SiteRecord stored;
  TSiteStore(prefs, &keys).AccSiteFull('R', "Harbour", stored);
  EXPECT_EQ(stored.PublishFile, site.PublishFile);
  EXPECT_EQ(stored.PublishUser, "cams");
}

// A value the collector could not use is refused where it is typed, naming
// the field, instead of being blanked or failing later while collecting.
TEST_F(EditorTest, BadValuesAreRefusedNamingTheirField) {
  const struct {
    const char* field;
    const char* text;
    const char* status;
    const char* page;
  } cases[] = {
      {"Sched1Start", "25:99", "Schedule 1 Start: 25:99 is not a time", "Schedules"},
      {"Sched4End", "sunrise+", "Schedule 4 End: sunrise+ is not a time", "Schedules"},
      {"Sched2End", "noon", "Schedule 2 End: noon is not a time", "Schedules"},
      {"ImageURL", "htp://cam.example/pic.jpg", "Image URL must start with http://, https:// or rtsp://", "Cam Image"},
      {"ImageURL", "cam.example/pic.jpg", "Image URL must start with http://, https:// or rtsp://", "Cam Image"},
      {"DailyVideoAt", "24:30", "Video of Each Day at: 24:30 is not a time", "Image Saving"},
      {"PublishURL", "http://web.example/h.jpg", "Upload URL must start with sftp://, ftp://, ftps:// or https://",
       "Image Saving"},
      {"PublishURL", "sftp:///h.jpg", "Upload URL names no server", "Image Saving"},
      {"PublishFile", "cams/h.jpg", "Copy to File must be a full path", "Image Saving"},
      {"PublishFile", "/", "Copy to File names a directory", "Image Saving"},
  };
  Add("Harbour");
  // Reads both the full and the update part of the stored site, so the comparison covers every
  // stored value.
  const auto stored = [this] {
    SiteRecord s;
    store.AccSiteFull('R', "Harbour", s);
    store.AccSiteUpdt('R', "Harbour", s);
    return s;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const SiteRecord before = stored();
    Open();
    // Keeps the field's current accepted text, to put back after the refusal.
    const QString good = W(c.field)->text();
    Type(c.field, c.text);
    EXPECT_FALSE(form->ApplySiteChanges());
    EXPECT_EQ(form->StatusText(), c.status);
    auto* pages = W<QTabWidget>("Pages");
    // The page holding the refused field is brought to the front.
    EXPECT_EQ(pages->tabText(pages->currentIndex()), c.page);
    EXPECT_TRUE(form->ChangedMark());
    // A refused Apply writes nothing to either part.
    EXPECT_EQ(stored(), before);
    // Put right, the same edit goes through.
    Type(c.field, good);
    EXPECT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  }
  // What the collector takes is taken.
  Open();
  // Forms the collector accepts: rtsps, a bare sunrise without offset, an hour of one digit and an
  // upper-case scheme.
  Type("ImageURL", "rtsps://cam.example/live");
  Type("Sched3Start", "sunrise");
  Type("Sched3End", "9:05");
  Type("PublishURL", "HTTPS://web.example/h.jpg");
  EXPECT_TRUE(form->ApplySiteChanges()) << form->StatusText().toStdString();
  // A one-digit hour is stored padded to two digits.
  EXPECT_EQ(Raw("Harbour", "Sched3End_Text"), "09:05");
}

TEST_F(EditorTest, TryNowRefusesAProxyPortThatIsNoPort) {
  Add("Harbour");
  prefs.ProxyServer = "127.0.0.1";
  // Letters, zero, a value above 65535 and a number with trailing text are all refused.
  for (const char* port : {"abc", "0", "65536", "80x"}) {
    SCOPED_TRACE(port);
    prefs.ProxyPort = port;
    Open();
    // The port is checked before any fetch starts.
    form->doTryNowClick();
    EXPECT_EQ(form->StatusText(), "Proxy Port must be a number from 1 to 65535");
    // No fetch runs, so the button never switches to "Stop".
    EXPECT_EQ(W<QPushButton>("doTryNow")->text(), "Try Now");
  }
}

// setText leaves a long text scrolled to its end; the start is what tells
// two addresses or directories apart at a glance.
TEST_F(EditorTest, LongTextsShowTheirStart) {
  SiteRecord site = FullSite("Harbour");
  const QString tail = QString(300, u'x');
  // Each long value starts with text that tells it apart and ends in 300 x's.
  site.SiteURL = "http://home.example/" + tail;
  site.ImageURL = "http://cam.example/" + tail;
  site.FileSaveDir = "/srv/cams/" + tail;
  site.FileNameMask = "yyyymmdd" + tail;
  site.FileCaptMask = "\"Cam\"" + tail;
  site.PublishURL = "sftp://web.example/" + tail;
  site.FileImageLast = "/srv/cams/" + tail + ".jpg";
  store.WriteSite("Harbour", site);
  Open();
  for (QLineEdit* e : form->findChildren<QLineEdit*>()) {
    // Only the fields holding one of the long values.
    if (e->text().size() < 300) continue;
    // Line edits without a name, such as a combo box's own editor, are traced by their parent's
    // name.
    SCOPED_TRACE(e->objectName().isEmpty() ? e->parent()->objectName().toStdString() : e->objectName().toStdString());
    EXPECT_EQ(e->cursorPosition(), 0);
  }
}

TEST_F(EditorTest, ImportAsksBeforeReplacingASiteOfTheSameNameInAnyCase) {
  const std::string file = dir.file("sites.ini");
  // The file holds a case variant of the existing key, a new site, and a section whose title does
  // not match its key.
  rvtest::WriteFile(file,
                    "[harbour cam]\r\nSiteTitle_Text=harbour cam\r\nSiteDesc_Text=new\r\n"
                    "ImageURL_Text=http://cam.example/h.jpg\r\nFileNaming_ItemIndex=0\r\n\r\n"
                    "[Beach]\r\nSiteTitle_Text=Beach\r\nImageURL_Text=http://cam.example/b.jpg\r\n\r\n"
                    "[Broken]\r\nSiteTitle_Text=Something else\r\n\r\n");
  const struct {
    QMessageBox::StandardButton answer;
    QStringList after;
    const char* desc;
  } cases[] = {
      {QMessageBox::Yes, {"Beach", "harbour cam"}, "new"},
      {QMessageBox::No, {"Beach", "Harbour Cam"}, "desc 1"},
  };
  QStringList offered;
  int changed = 0;
  for (const auto& c : cases) {
    // Empties the store, so each case starts from the single stored "Harbour Cam".
    for (const QString& t : store.SiteList()) store.KillSection(t);
    Add("Harbour Cam");
    Open();
    // Stands in for the section chooser: records what is offered and returns all of it, in file
    // order.
    form->Dialogs.ChooseSections = [&](QWidget*, const QStringList& sections) { return offered = sections; };
    form->Dialogs.OpenImportFile = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); };
    asker.Texts.clear();
    asker.Answers = {c.answer};
    // Counted per case; the connection is made on the new form.
    changed = 0;
    QObject::connect(form.get(), &TSitesForm::SitesChanged, [&] { ++changed; });
    form->doImportClick();
    EXPECT_EQ(offered, QStringList({"harbour cam", "Beach", "Broken"}));
    // The clash is found without regard to case, and the question names the key as written in the
    // file.
    EXPECT_EQ(asker.Texts, QStringList({"harbour cam- Site Already Specified, Replace It?"}));
    // Yes replaces the site and takes the file's spelling of the key, No keeps the stored site,
    // and the Broken section is never stored.
    EXPECT_EQ(store.SiteList(), c.after);
    EXPECT_EQ(Listed(), c.after);
    // Index 1 is the harbour site whichever spelling was kept.
    EXPECT_EQ(Raw(c.after[1], "SiteDesc_Text"), c.desc);
    // The imported site takes the new-site naming default for a value the file does not give.
    EXPECT_EQ(Raw("Beach", "FileNaming_ItemIndex"), "1");
    EXPECT_EQ(form->StatusText(), "Finished Import");
    // A whole import emits SitesChanged once.
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(W("SiteTitle")->text(), "Beach");  // site 1 shown
    EXPECT_TRUE(W<QPushButton>("doImport")->isEnabled());
  }
  // A file without sections changes nothing and says so.
  rvtest::WriteFile(file, "no sections here\r\n");
  form->doImportClick();
  EXPECT_EQ(form->StatusText(), "No Sections in File");
  // The store keeps the sites from the last case, which answered No.
  EXPECT_EQ(store.SiteList(), QStringList({"Beach", "Harbour Cam"}));
}

// Without a chooser from the main window the import asks through the site
// selection dialog: the sections picked there, in file order, or none when
// cancelled.
TEST_F(EditorTest, ImportChoosesSectionsInTheSiteSelectionDialog) {
  const std::string file = dir.file("three.ini");
  rvtest::WriteFile(file,
                    "[Zeta]\r\nSiteTitle_Text=Zeta\r\nImageURL_Text=http://cam.example/z.jpg\r\n\r\n"
                    "[Alpha]\r\nSiteTitle_Text=Alpha\r\nImageURL_Text=http://cam.example/a.jpg\r\n\r\n"
                    "[Mid]\r\nSiteTitle_Text=Mid\r\nImageURL_Text=http://cam.example/m.jpg\r\n\r\n");
  const struct {
    bool accept;
    QStringList after;
  } cases[] = {
      {false, {"Harbour"}},
      {true, {"Harbour", "Mid", "Zeta"}},
  };
  Add("Harbour");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.accept);
    Open();
    form->Dialogs.OpenImportFile = [&](QWidget*, const QString&, const QString&) { return QString::fromStdString(file); };
    QStringList offered;
    QString title;
    // Runs once the selection dialog's own event loop starts, since doImportClick blocks until the
    // dialog closes.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TSelSiteForm*>(QApplication::activeModalWidget());
      ASSERT_TRUE(dialog);
      title = dialog->windowTitle();
      for (int i = 0; i < dialog->MultiSite()->count(); ++i) offered << dialog->MultiSite()->item(i)->text();
      // Picks Mid and then Zeta, out of file order, before pressing OK or Cancel.
      dialog->MultiSite()->item(2)->setSelected(true);
      dialog->MultiSite()->item(0)->setSelected(true);
      dialog->findChild<QPushButton*>(c.accept ? "doOK" : "doCancel")->click();
    });
    form->doImportClick();
    EXPECT_EQ(title, "Select Multiple Sites");
    EXPECT_EQ(offered, QStringList({"Zeta", "Alpha", "Mid"}));
    // Cancel stores nothing; OK stores both picked sites, and the list sorts them among the
    // existing site.
    EXPECT_EQ(store.SiteList(), c.after);
    EXPECT_EQ(form->StatusText(), c.accept ? "Finished Import" : "No Sites Selected");
  }
}

// The shipped sites offered on an empty store come all picked: OK imports
// them, and OK with every site unpicked imports nothing and says so.
TEST_F(EditorTest, DefaultSitesArePreselectedAndAnEmptyChoiceIsRefused) {
  for (const bool unpick : {false, true}) {
    SCOPED_TRACE(unpick);
    for (const QString& t : store.SiteList()) store.KillSection(t);
    // Destroys the previous form before making a new one, so only one window is open.
    form.reset();
    form = std::make_unique<TSitesForm>(prefs, &keys, [](const QString&) {});
    // Hands back the offered default file in its offered directory.
    form->Dialogs.OpenImportFile = [](QWidget*, const QString& d, const QString& f) { return QDir(d).filePath(f); };
    QStringList picked;
    // The first timer fires after the import question; from there a second timer polls every 10 ms
    // until the selection dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
      // After the question: wait for the selection dialog.
      QTimer* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* dialog = qobject_cast<TSelSiteForm*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Stops and deletes the poll once the dialog is found, so it acts only once.
        poll->deleteLater();
        poll->stop();
        // Records the preselection before any unpicking.
        picked = dialog->SelectedTitles();
        if (unpick) dialog->MultiSite()->clearSelection();
        dialog->findChild<QPushButton*>("doOK")->click();
      });
      poll->start(10);
    });
    // The Yes answers the question about importing the default sites.
    asker.Answers = {QMessageBox::Yes};
    form->Open({}, 0);
    // Waits for the dialog to be found and then for the import to finish or be refused.
    ASSERT_TRUE(rvtest::PumpUntil([&] { return !picked.isEmpty(); }, 10000));
    ASSERT_TRUE(rvtest::PumpUntil([&] { return form->StatusText().contains("Import") ||
                                              form->StatusText().contains("Selected"); }, 10000));
    EXPECT_EQ(picked, QStringList({"Demo Cam 1", "Demo Cam 2", "Demo Cam 3"}));
    // With every site unpicked, OK stores nothing.
    EXPECT_EQ(store.SiteList(), unpick ? QStringList() : picked);
    EXPECT_EQ(form->StatusText(), unpick ? "No Sites Selected" : "Finished Import");
    // Closes the form window before the next round.
    static_cast<QDialog*>(form.get())->reject();
  }
}

// Shift+click picks a range from the last clicked site; a plain click still
// toggles one site without dropping the others.
TEST(SiteSelection, ShiftClickPicksARange) {
  TSelSiteForm dialog(nullptr);
  // Five titles, rows 0 to 4.
  dialog.SetSites({"A", "B", "C", "D", "E"});
  dialog.show();
  QListWidget* list = dialog.MultiSite();
  // Sends a press and a release at the centre of a row, in viewport coordinates, with the given
  // modifiers.
  const auto click = [&](int row, Qt::KeyboardModifiers mods = {}) {
    const QPointF at = list->visualItemRect(list->item(row)).center();
    const QPointF global = list->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, mods);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, mods);
    QApplication::sendEvent(list->viewport(), &press);
    QApplication::sendEvent(list->viewport(), &release);
  };
  click(1);
  // The range runs from B, the last site clicked, to D.
  click(3, Qt::ShiftModifier);
  EXPECT_EQ(dialog.SelectedTitles(), QStringList({"B", "C", "D"}));
  // A plain click adds A and keeps B to D.
  click(0);
  EXPECT_EQ(dialog.SelectedTitles(), QStringList({"A", "B", "C", "D"}));
  // Clicking C again unpicks only C.
  click(2);
  EXPECT_EQ(dialog.SelectedTitles(), QStringList({"A", "B", "D"}));
}

TEST_F(EditorTest, EmptyStoreOffersTheShippedDefaultSites) {
  // On an empty store the form opens with a new site pending and then asks about the default
  // sites.
  Open();
  EXPECT_TRUE(form->NewSiteMark());
  QString offeredDir, offeredFile;
  // Records the offered directory and file name and hands back their joined path.
  form->Dialogs.OpenImportFile = [&](QWidget*, const QString& d, const QString& f) {
    offeredDir = d, offeredFile = f;
    return QDir(d).filePath(f);
  };
  form->Dialogs.ChooseSections = [](QWidget*, const QStringList& sections) { return sections; };
  asker.Answers = {QMessageBox::Yes};
  ASSERT_TRUE(rvtest::PumpUntil([&] { return !asker.Texts.isEmpty(); }, 5000));
  EXPECT_EQ(asker.Texts.first(), "Import Default Cam Sites?");
  EXPECT_EQ(offeredFile, "DefaultCams.ini");
  // The offered directory and name join to the form's DefaultSitesFile().
  EXPECT_EQ(QDir(offeredDir).filePath(offeredFile), TSitesForm::DefaultSitesFile());
  EXPECT_EQ(store.SiteList(), QStringList({"Demo Cam 1", "Demo Cam 2", "Demo Cam 3"}));
  // Importing leaves no new site pending.
  EXPECT_FALSE(form->NewSiteMark());
  // The first default site is shown after the import.
  EXPECT_EQ(W("ImageURL")->text(), "http://127.0.0.1:8080/cam1.jpg");
}

TEST_F(EditorTest, DatedExportWritesOnlySitesChangedSinceTheDate) {
  SiteRecord old = FullSite("Old", 1), fresh = FullSite("Fresh", 2);
  // One update falls before the cutoff date and one after.
  old.LastUpdate = EncodeDate(2024, 1, 10);
  fresh.LastUpdate = EncodeDate(2025, 2, 20);
  store.WriteSite("Old", old);
  store.WriteSite("Fresh", fresh);
  PutRaw("Ancient", "SiteTitle_Text", "Ancient");  // defined before LastUpdate_Text existed
  Open();
  const std::string file = dir.file("dated.ini");
  int fileAsked = 0;
  // Counts how often the export asks for a file, and always returns the same path.
  form->Dialogs.SaveExportFile = [&](QWidget*, const QString&, const QString&) {
    ++fileAsked;
    return QString::fromStdString(file);
  };
  // Not a date: no file is asked for.
  form->Dialogs.ExportStart = [](QWidget*, const QString&) { return std::optional<QString>("not a date"); };
  form->doDatedExportClick();
  // An input that is not a date ends the export before any file is asked for.
  EXPECT_EQ(fileAsked, 0);

  // A cutoff between the two update dates, written the way the date box shows it.
  const QString since = DateTimeToStr(EncodeDate(2024, 6, 1));
  form->Dialogs.ExportStart = [&](QWidget*, const QString&) { return std::optional<QString>(since); };
  // F11 starts the dated export, the same as its button.
  QKeyEvent f11(QEvent::KeyPress, Qt::Key_F11, Qt::NoModifier);
  QCoreApplication::sendEvent(form.get(), &f11);
  EXPECT_EQ(fileAsked, 1);
  EXPECT_EQ(form->StatusText(), "Finished Export");
  const QString text = QString::fromUtf8(rvtest::ReadFile(file));
  // Only Fresh is written, as the first section.
  EXPECT_TRUE(text.startsWith("[Fresh]\r\n")) << text.toStdString();
  EXPECT_FALSE(text.contains("[Old]"));
  EXPECT_FALSE(text.contains("[Ancient]"));
  EXPECT_TRUE(text.contains("ImageURL_Text=http://cam.example/2.jpg\r\n"));
  // The dated export leaves out FileCaptMask_Text, which the whole export writes.
  EXPECT_FALSE(text.contains("FileCaptMask_Text"));

  // The whole export holds every site with all its values; a cancelled date box keeps the text.
  form->Dialogs.ExportStart = [](QWidget*, const QString&) { return std::optional<QString>(); };
  form->doExportClick();
  const QString all = QString::fromUtf8(rvtest::ReadFile(file));
  // The whole export writes the sites in key order, Ancient with only its title.
  EXPECT_TRUE(all.contains("[Ancient]\r\nSiteTitle_Text=Ancient\r\n\r\n[Fresh]\r\n")) << all.toStdString();
  EXPECT_TRUE(all.contains("FileCaptMask_Text="));
  EXPECT_TRUE(all.contains("[Old]\r\n"));
}

}  // namespace

namespace {

// Presses Try Now and waits for its outcome in the status line.
QString TryNow(EditorTest& t) {
  // The button reads "Stop" while the fetch runs and "Try Now" once it ends.
  QPushButton* button = t.W<QPushButton>("doTryNow");
  button->click();
  EXPECT_EQ(button->text(), "Stop");
  // Waits up to 15 seconds for the fetch to end.
  EXPECT_TRUE(rvtest::PumpUntil([&] { return button->text() == "Try Now"; }, 15000));
  // The status line then holds the outcome.
  return t.form->StatusText();
}

TEST_F(EditorTest, TryNowSaysWhatTheAddressGives) {
  rvtest::Nginx nginx;
  ASSERT_TRUE(nginx.ok());
  // A page that is served but is no picture.
  rvtest::WriteFile(nginx.www("page.html"), "<html>no picture</html>\n");
  const int camPort = rvtest::FreePort();
  rvtest::ServerProcess camera;
  // The demo camera on a free port, asking for the name "cam" and the password "secret".
  ASSERT_TRUE(camera.Start(QString::fromStdString(rvtest::BinDir()) + "/reruvudod-democam",
                           {"--port", QString::number(camPort), "--user", "cam", "--password", "secret", "--quiet"},
                           camPort));
  // The picture address on the demo camera.
  const QString cam = QString("http://127.0.0.1:%1/cam1.jpg").arg(camPort);
  const struct {
    QString url;
    const char* user;
    const char* password;
    QString status;  // the whole line, or its start when `picture`
    bool picture;
  } cases[] = {
      {cam, "cam", "secret", "HTTP/1.0 200 OK - image/jpeg, ", true},
      {cam, "", "", "HTTP/1.0 401 Unauthorized - Authorisation Required: enter a name and password", false},
      {cam, "cam", "wrong", "HTTP/1.0 401 Unauthorized - Authorisation Refused: check the name and password", false},
      {QString::fromStdString(nginx.url("/missing.jpg")), "", "",
       "HTTP/1.1 404 Not Found - Not Found: no picture at this address", false},
      {QString::fromStdString(nginx.url("/page.html")), "", "",
       "HTTP/1.1 200 OK - text/html, 24 bytes - Not a Picture (Unknown file format)", false},
      {QString("http://127.0.0.1:%1/cam1.jpg").arg(rvtest::FreePort()), "", "",
       "Failed - Connection refused (Error #10061)", false},
  };
  Add("Harbour");
  Open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status.toStdString());
    // Only the fields are edited; the site is never applied.
    Type("ImageURL", c.url);
    Type("ImageAUser", c.user);
    Type("ImageAPass", c.password);
    const QString status = TryNow(*this);
    if (c.picture) {
      // For a picture the line starts with the reply and the type, then the byte count and the
      // picture size.
      EXPECT_TRUE(status.startsWith(c.status)) << status.toStdString();
      EXPECT_TRUE(status.endsWith(" bytes, picture 320 x 240")) << status.toStdString();
      // With RV_SHOT_DIR set a screenshot of the result is saved.
      if (qEnvironmentVariableIsSet("RV_SHOT_DIR"))
        form->grab().save(qEnvironmentVariable("RV_SHOT_DIR") + "/siteeditor-trynow.png");
    } else {
      EXPECT_EQ(status, c.status);
    }
    // A preview is shown only when a picture arrived.
    EXPECT_EQ(W<QLabel>("TryNowPreview")->pixmap().isNull(), !c.picture);
  }
  // Nothing was saved: the store still holds the site as it was.
  EXPECT_EQ(Raw("Harbour", "ImageURL_Text"), "http://cam.example/1.jpg");
  // The typed edits are still pending after every fetch.
  EXPECT_TRUE(form->ChangedMark());
}

TEST_F(EditorTest, TryNowPressedAgainAbortsTheFetch) {
  // A server that takes the connection and never answers.
  rvtest::ScriptServer silent(rvtest::Script{rvtest::Hang()});
  Open();
  // The new site's image URL points at the silent server.
  Type("ImageURL", QString::fromStdString(silent.url("/cam.jpg")));
  QPushButton* button = W<QPushButton>("doTryNow");
  button->click();
  // The window keeps running its events while the fetch waits.
  rvtest::PumpFor(300);
  // After 300 ms of events the fetch is still running.
  EXPECT_EQ(button->text(), "Stop");
  // Pressing the button again during a fetch aborts it.
  button->click();
  ASSERT_TRUE(rvtest::PumpUntil([&] { return button->text() == "Try Now"; }, 5000));
  EXPECT_EQ(form->StatusText(), "Try Now Aborted");
  // Aborting closes the connection to the server.
  EXPECT_TRUE(rvtest::PumpUntil([&] { return silent.clientClosed(); }, 5000));
}

// Each page with a real site loaded, drawn as the user sees it.  With
// RV_SHOT_DIR set the pictures are kept there for a look.
TEST_F(EditorTest, EveryPageDrawsWithASiteLoaded) {
  // A long title with a comma, drawn on every page.
  Add("Harbour Webcam, North Pier");
  Open();
  auto* pages = W<QTabWidget>("Pages");
  // Without RV_SHOT_DIR the pictures go to the temporary dir.
  const QString shotDir = qEnvironmentVariable("RV_SHOT_DIR", QString::fromStdString(dir.path()));
  for (int i = 0; i < pages->count(); ++i) {
    pages->setCurrentIndex(i);
    // Shows each page in turn and draws the window.
    const QImage shot = form->grab().toImage();
    shot.save(QString("%1/siteeditor-%2.png").arg(shotDir).arg(i + 1));
    QSet<QRgb> colours;
    // Samples every second pixel; more than eight distinct colours means the page drew more than a
    // blank background.
    for (int y = 0; y < shot.height(); y += 2)
      for (int x = 0; x < shot.width(); x += 2) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8) << pages->tabText(i).toStdString();
    // Every control of the page fits inside the window.
    for (QWidget* w : pages->widget(i)->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      const QRect r(w->mapTo(form.get(), QPoint()), w->size());
      EXPECT_TRUE(form->rect().contains(r)) << w->objectName().toStdString();
    }
  }
}

// Values the user cannot type into (the corrections set in their dialog, the
// collection facts) do not look like fields to type into.
TEST_F(EditorTest, ReadOnlyFieldsLookReadOnly) {
  Open();
  // The three correction values, which are set only through the corrections dialog.
  for (const char* name : {"FileBright", "FileContrast", "FileGamma"}) {
    auto* field = W(name);
    ASSERT_TRUE(field->isReadOnly()) << name;
    // A read-only field's base colour equals the window colour, so it does not look like a box to
    // type in.
    EXPECT_EQ(field->palette().color(QPalette::Base), field->palette().color(QPalette::Window)) << name;
  }
  auto* editable = W("SiteTitle");
  // An editable field keeps a base colour unlike the window's.
  EXPECT_NE(editable->palette().color(QPalette::Base), editable->palette().color(QPalette::Window));
}

}  // namespace
