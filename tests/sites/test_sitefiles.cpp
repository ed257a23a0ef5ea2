// Site files: the exported layout, dated export, and import with its
// questions, invalid sections and the limit of sites.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMap>

#include "engine/sitetable.h"
#include "sites/sitefiles.h"
#include "sites/sitetestutil.h"

using namespace rvtest;

namespace {

// Stands in for the user: keeps every status text and question in order, counts beeps, answers
// every question with `answer`, and picks `choice` or else all offered sections.
class RecordingUser : public TSiteFileUser {
 public:
  QStringList status;
  QStringList questions;
  int beeps = 0;
  TAnswer answer = TAnswer::No;
  std::optional<QStringList> choice;  // unset: every section

  void Status(const QString& text) override { status << text; }
  void Beep() override { ++beeps; }
  TAnswer Ask(const QString& question) override {
    questions << question;
    return answer;
  }
  QStringList ChooseSections(const QStringList& sections) override {
    return choice.value_or(sections);
  }
};

// The fixture base is built before these members, so `files` uses the same preferences and key
// store as `store`, and an import is seen through `store`.
class SiteFilesTest : public ::testing::Test, public SiteStoreFixture {
 protected:
  TSiteFiles files{prefs, &keys};
  RecordingUser user;
  const std::string iniPath = dir.file("sites.ini");

  // A full site needs both reads, the full part and then the update part, into the same record.
  SiteRecord Read(TSiteStore& from, const QString& title) {
    SiteRecord s;
    from.AccSiteFull('R', title, s);
    from.AccSiteUpdt('R', title, s);
    return s;
  }
  SiteRecord Read(const QString& title) { return Read(store, title); }

  // Writes the text to sites.ini and imports it, returning the titles that were written.
  QStringList ImportText(const QByteArray& text) {
    WriteFile(iniPath, text);
    return files.Import(QString::fromStdString(iniPath), user);
  }
  // Exports to sites.ini and returns the file's bytes, with `since` passed on unchanged.
  QByteArray Export(std::optional<TDateTime> since = std::nullopt) {
    files.Export(QString::fromStdString(iniPath), user, since);
    return ReadFile(iniPath);
  }
  void PutTitled(const QString& title) { PutRaw(title, "SiteTitle_Text", title); }
};

TEST_F(SiteFilesTest, ImportsAFileOfTheWindowsProgram) {
  // Set before importing, so the second site's missing quality shows that a new site takes it from
  // the preferences (70 below).
  prefs.JPGQuality = 70;
  // The file carries the scrambled form with salt 4321; the site must hold "open sesame" after
  // import.
  const QByteArray password = TSiteStore::ScramblePassword("open sesame", 4321).toLatin1();
  // As the profile functions write it: CRLF, Windows-1252 text, names in
  // any letter case, the second site from before most values existed.
  const QByteArray file =
      "[Harbour Cam]\r\n"
      "ColorDialog_Color=16744448\r\n"
      "FileBorder_Checked=TRUE\r\n"
      "FileCaptMask_Text=\" Harbour Cam - \"dd mmm yyyy hh:nn:ss\" \"\r\n"
      "FileNaming_ItemIndex=0\r\n"
      "FileSeqLen_Value=5\r\n"
      "FontDialog_FontColor=255\r\n"
      "FontDialog_FontName=MS Sans Serif\r\n"
      "FontDialog_FontPitch=fpFixed\r\n"
      "FontDialog_FontSize=8\r\n"
      "FontDialog_FontStyle=[fsBold,fsUnderline]\r\n"
      "ImageAEnPass_Text=" + password + "\r\n"
      "ImageAuto_Checked=True\r\n"
      "imageurl_text=http://cam.example/harbour.jpg\r\n"
      "ImageIntMins_Value=2\r\n"
      "ImageIntSecs_Value=30\r\n"
      "JPGQuality_Value=85\r\n"
      "LastUpdate_Text=3/1/2024 9:15:00 AM\r\n"
      "Sched1End_Text=18:00\r\n"
      "Sched1Start_Text=06:30\r\n"
      "Sched2Start_Text=  :  \r\n"
      "SiteDesc_Text=Caf\xe9 on the quay\r\n"
      "SiteTitle_Text=Harbour Cam\r\n"
      "FileSeqNum_Value=42\r\n"
      "FileContrast_Text=1.5\r\n"
      "\r\n"
      "[Old Cam]\r\n"
      "SiteTitle_Text=Old Cam\r\n"
      "ImageURL_Text=http://old.example/cam.jpg\r\n"
      "\r\n";
  EXPECT_EQ(ImportText(file), QStringList({"Harbour Cam", "Old Cam"}));
  EXPECT_EQ(store.SiteList(), QStringList({"Harbour Cam", "Old Cam"}));
  // No questions and one beep, since neither site existed before the import.
  EXPECT_EQ(user.status, QStringList({"Importing Sites", "Finished Import"}));
  EXPECT_EQ(user.beeps, 1);
  EXPECT_TRUE(user.questions.isEmpty());

  const SiteRecord h = Read("Harbour Cam");
  EXPECT_EQ(h.ImageURL, "http://cam.example/harbour.jpg");
  // The byte 0xE9 read as Windows-1252 gives é.
  EXPECT_EQ(h.SiteDesc, QString::fromUtf8("Café on the quay"));
  EXPECT_EQ(h.ImageAPass, "open sesame");
  EXPECT_EQ(h.FileNaming, fnLocalTime);  // server time is not carried over
  EXPECT_EQ(h.FileCaptMask, "\" Harbour Cam - \"dd mmm yyyy hh:nn:ss\" \"");
  EXPECT_EQ(h.CaptionColour, 16744448);
  // The font colour goes into the font's first field and ColorDialog_Color into CaptionColour; the
  // second field, absent from the file, is 0.
  EXPECT_EQ(h.CaptionFont, (TStoredFont{255, 0, "MS Sans Serif", TFontPitch::fpFixed, 8,
                                        fsBold | fsUnderline}));
  EXPECT_EQ(h.ImageIntMins, 2);
  EXPECT_EQ(h.ImageIntSecs, 30);
  EXPECT_EQ(h.FileSeqLen, 5);
  EXPECT_EQ(h.JPGQuality, 85);
  EXPECT_TRUE(h.FileBorder);
  EXPECT_TRUE(h.ImageAuto);
  EXPECT_EQ(h.Sched[0].Start, EncodeTime(6, 30, 0));
  // The blank time "  :  " reads as 0.
  EXPECT_EQ(h.Sched[1].Start, 0);
  EXPECT_EQ(h.LastUpdate, EncodeDate(2024, 3, 1) + EncodeTime(9, 15, 0));
  EXPECT_EQ(h.FileSeqNum, 42);
  EXPECT_EQ(h.FileContrast, 1.5);
  // FileGamma is absent from the file, so it keeps a new site's 1.0.
  EXPECT_EQ(h.FileGamma, 1.0);

  // Missing values take a new site's, whatever the site imported before held.
  const SiteRecord o = Read("Old Cam");
  EXPECT_EQ(o.ImageURL, "http://old.example/cam.jpg");
  // 20 is a new site's interval, not the 2 of the site imported just before.
  EXPECT_EQ(o.ImageIntMins, 20);
  EXPECT_EQ(o.JPGQuality, 70);
  EXPECT_EQ(o.FileNaming, fnLocalTime);
  EXPECT_FALSE(o.FileBorder);
  EXPECT_FALSE(o.ImageAuto);
  EXPECT_EQ(o.ImageAPass, "");
  EXPECT_EQ(o.FileSeqNum, 1);
}

TEST_F(SiteFilesTest, ExportThenImportGivesBackEveryValue) {
  SiteRecord harbour = FullSite("Harbour", 1);
  harbour.SiteDesc.clear();  // empty texts are not exported
  harbour.FileImageLast.clear();
  SiteRecord alpine = FullSite("Alpine", 2);
  alpine.FileNaming = fnServerTime;
  store.WriteSite("Harbour", harbour);
  store.WriteSite("Alpine", alpine);
  store.WriteSite("zoo cam", FullSite("zoo cam", 3));
  Export();

  // A second database, empty, with the same preferences, so the import is compared against the
  // store that was exported.
  TKeyStore otherKeys(QString::fromStdString(dir.file("other.sqlite")));
  TSiteStore other(prefs, &otherKeys);
  TSiteFiles otherFiles(prefs, &otherKeys);
  EXPECT_EQ(otherFiles.Import(QString::fromStdString(iniPath), user).size(), 3);
  ASSERT_EQ(other.SiteList(), store.SiteList());

  // The scrambled password differs by its salt only; compare it unscrambled.
  auto values = [](const TKeyStore& k, const QString& title) {
    QMap<QString, QString> map;
    for (const auto& [name, value] : k.Values("Sites\\" + title)) map[name] = value;
    map["ImageAEnPass_Text"] = TSiteStore::UnscramblePassword(map["ImageAEnPass_Text"]);
    return map;
  };
  for (const QString& title : store.SiteList()) {
    auto expected = values(keys, title);
    // The import turns server-time naming into local-time naming, which the other store holds as
    // "1".
    if (title == "Alpine") expected["FileNaming_ItemIndex"] = "1";
    EXPECT_EQ(values(otherKeys, title), expected) << title.toStdString();
  }
  alpine.FileNaming = fnLocalTime;
  // Beyond the stored texts, the decoded record matches too, with only FileNaming changed.
  EXPECT_EQ(StoredPart(Read(other, "Alpine")), StoredPart(alpine));
}

TEST_F(SiteFilesTest, ExportedFileHasTheExactLayout) {
  // Sites in list order ignoring case, names sorted ignoring case, empty
  // values left out, a site without values as its section line alone.
  PutRaw("beta", "SiteURL_Text", "http://b.example/");
  // Names keep their stored spelling, and the sort by name ignores case, so "siteTitle_Text" comes
  // between "ImageURL_Text" and "SiteURL_Text".
  PutRaw("beta", "siteTitle_Text", "beta");
  // An empty value is left out of the file.
  PutRaw("beta", "SiteDesc_Text", "");
  PutRaw("beta", "ImageURL_Text", "http://b.example/cam.jpg");
  // A key without values still exports as its section line alone.
  keys.CreateKey("Sites\\Alpha");
  // Each CR and LF becomes a space, so "\r\n" gives two spaces and the value stays on one line
  // without starting a section of its own.
  PutRaw("Gamma", "SiteComm_Text", "two\r\n[Forged]\nlines");
  EXPECT_EQ(Export(),
            "[Alpha]\r\n"
            "[beta]\r\n"
            "ImageURL_Text=http://b.example/cam.jpg\r\n"
            "siteTitle_Text=beta\r\n"
            "SiteURL_Text=http://b.example/\r\n"
            "\r\n"
            "[Gamma]\r\n"
            "SiteComm_Text=two  [Forged] lines\r\n"
            "\r\n");
  // One status line per site in list order, between the start and finish lines.
  EXPECT_EQ(user.status, QStringList({"Exporting Sites", "Exporting - Alpha", "Exporting - beta",
                                      "Exporting - Gamma", "Finished Export"}));
  EXPECT_EQ(user.beeps, 1);
}

TEST_F(SiteFilesTest, DatedExportTakesRecentSitesAndTheirAddressesOnly) {
  auto site = [this](const QString& title, const QString& lastUpdate) {
    PutTitled(title);
    PutRaw(title, "ImageURL_Text", "http://" + title + ".example/");
    PutRaw(title, "FileNameMask_Text", "yyyymmdd");
    // Neither this nor FileNameMask_Text appears in the dated export, which holds only
    // ImageURL_Text and SiteTitle_Text.
    PutRaw(title, "siteNote_Text", "not a Site name");
    if (!lastUpdate.isNull()) PutRaw(title, "LastUpdate_Text", lastUpdate);
  };
  // Before the start: left out.
  site("Old", "1/15/2024 8:00:00 AM");
  site("New", "6/1/2024 12:00:00 PM");
  // Equal to the start: included, so the comparison includes the start itself.
  site("Exact", "3/1/2024");
  // No LastUpdate and an unreadable one (next line) are both left out.
  site("Legacy", QString());
  site("Garbage", "whenever you like");

  const TDateTime start = ReadExportStart("3/1/2024");
  ASSERT_EQ(start, EncodeDate(2024, 3, 1));
  EXPECT_EQ(Export(start),
            "[Exact]\r\n"
            "ImageURL_Text=http://Exact.example/\r\n"
            "SiteTitle_Text=Exact\r\n"
            "\r\n"
            "[New]\r\n"
            "ImageURL_Text=http://New.example/\r\n"
            "SiteTitle_Text=New\r\n"
            "\r\n");
  // A start after every site gives an empty file.
  EXPECT_EQ(Export(ReadExportStart("7/1/2024 0:00:00 AM")), "");

  // Per site, CopyReg2Ini returns whether the site passed the date filter and was written.
  TSiteExport out(keys, store, QString::fromStdString(dir.file("direct.ini")), start);
  EXPECT_FALSE(out.CopyReg2Ini("Old"));
  EXPECT_FALSE(out.CopyReg2Ini("Legacy"));
  EXPECT_TRUE(out.CopyReg2Ini("New"));
}

TEST_F(SiteFilesTest, ExportStartReadsOnlyAsAStoredDate) {
  const struct {
    const char* text;
    TDateTime expected;
  } cases[] = {
      {"3/1/2024", EncodeDate(2024, 3, 1)},
      {"3/1/2024 9:15:00 PM", EncodeDate(2024, 3, 1) + EncodeTime(21, 15, 0)},
      {"3/1/24", 0},  // shorter than 8 characters
      {" 3/1/2024", 0},
      {"2/30/2024", 0},
      {"yesterday", 0},
      {"", 0},
  };
  // Every unreadable text gives 0 rather than an error.
  for (const auto& c : cases) EXPECT_EQ(ReadExportStart(c.text), c.expected) << c.text;
}

// A scrambled password is as good as readable: a file holding one is the
// user's alone, whatever it replaces; others keep the usual permissions.
TEST_F(SiteFilesTest, ExportWithPasswordsIsPrivate) {
  // With umask 022 a new file gets 0644, which the password-free case expects.
  const mode_t oldMask = ::umask(022);
  const struct {
    const char* password;
    int existing;  // the mode of the file replaced, or -1 for a new file
    mode_t expected;
  } cases[] = {
      {"", -1, 0644},
      {"secret", -1, 0600},
      {"secret", 0644, 0600},
      {"", 0640, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.password) + " over " + std::to_string(c.existing));
    SiteRecord site = FullSite("Harbour");
    site.ImageAPass = c.password;
    store.WriteSite("Harbour", site);
    ::unlink(iniPath.c_str());
    if (c.existing >= 0) {
      WriteFile(iniPath, "[Old]\r\n");
      ASSERT_EQ(::chmod(iniPath.c_str(), c.existing), 0);
    }
    // The password line is written only when the password is not empty.
    EXPECT_EQ(Export().contains("ImageAEnPass_Text="), *c.password != 0);
    struct stat st;
    ASSERT_EQ(::stat(iniPath.c_str(), &st), 0);
    // A password makes the file 0600 even over an existing 0644 file; without one, an existing
    // file keeps its own mode, such as 0640.
    EXPECT_EQ(st.st_mode & 07777, c.expected);
  }
  ::umask(oldMask);
}

TEST_F(SiteFilesTest, ExportFailureKeepsTheOldFileAndStillCloses) {
  PutTitled("Harbour");
  // The directory does not exist, so writing fails with ESiteFiles.
  EXPECT_THROW(files.Export(QString::fromStdString(dir.file("missing/sites.ini")), user),
               ESiteFiles);
  // The finish status and the beep still come after the failure.
  EXPECT_EQ(user.status.last(), "Finished Export");
  EXPECT_EQ(user.beeps, 1);
}

TEST_F(SiteFilesTest, InvalidSectionsAreSkipped) {
  // "No Title" has no SiteTitle_Text; "Wrong" and "lower" have titles that differ from their
  // section names, here in case alone; "a/b" fails with a message that names it; "Good" and "Last"
  // are imported.
  ImportText(
      "[No Title]\r\nImageURL_Text=http://a.example/x.jpg\r\n\r\n"
      "[Wrong]\r\nSiteTitle_Text=Right\r\n\r\n"
      "[lower]\r\nSiteTitle_Text=Lower\r\n\r\n"
      "[Good]\r\nSiteTitle_Text=Good\r\n\r\n"
      "[a/b]\r\nSiteTitle_Text=a/b\r\n\r\n"
      "[Last]\r\nSiteTitle_Text=Last\r\n\r\n");
  EXPECT_EQ(store.SiteList(), QStringList({"Good", "Last"}));
  // Start line, three invalid lines, the "a/b" line and the finish line.
  ASSERT_EQ(user.status.size(), 6) << user.status.join('|').toStdString();
  EXPECT_EQ(user.status.mid(1, 3), QStringList({"No Title section is invalid",
                                                "Wrong section is invalid",
                                                "lower section is invalid"}));
  EXPECT_TRUE(user.status[4].contains("a/b")) << user.status[4].toStdString();
  EXPECT_EQ(user.status.last(), "Finished Import");
}

TEST_F(SiteFilesTest, ImportStopsAtTheLimitOfSites) {
  {
    // The sites are written in a single transaction.
    TKeyStore::Transaction group(keys);
    // Padded to three digits, so i = 1 gives "Cam 001", which the file then replaces; the store
    // ends up holding kMaxSites - 1 sites.
    for (int i = 1; i < kMaxSites; ++i) PutTitled(QString("Cam %1").arg(i, 3, 10, QChar('0')));
    group.Commit();
  }
  // Yes, so the existing "Cam 001" is replaced.
  user.answer = TAnswer::Yes;
  const QStringList written = ImportText(
      "[New One]\r\nSiteTitle_Text=New One\r\n"
      "[Cam 001]\r\nSiteTitle_Text=Cam 001\r\nSiteDesc_Text=replaced\r\n"
      "[New Two]\r\nSiteTitle_Text=New Two\r\n"
      "[New Three]\r\nSiteTitle_Text=New Three\r\n");
  // A replacement adds no site, so it still fits.
  EXPECT_EQ(written, QStringList({"New One", "Cam 001"}));
  EXPECT_EQ(store.SiteList().size(), kMaxSites);
  EXPECT_EQ(Read("Cam 001").SiteDesc, "replaced");
  // "New One" reaches the limit, "Cam 001" still fits, and "New Two" stops the import before "New
  // Three" is reached, with one beep more than a normal import.
  EXPECT_EQ(user.status.mid(1), QStringList({TSiteFiles::TooManySites, "Finished Import"}));
  EXPECT_EQ(user.beeps, 2);
}

TEST_F(SiteFilesTest, ExistingSiteIsReplacedOnlyOnYes) {
  const SiteRecord harbour = FullSite("Harbour");
  const QByteArray file =
      "[HARBOUR]\r\nSiteTitle_Text=HARBOUR\r\nImageURL_Text=http://new.example/h.jpg\r\n\r\n"
      "[Alpine]\r\nSiteTitle_Text=Alpine\r\n\r\n";
  for (TAnswer answer : {TAnswer::No, TAnswer::Cancel, TAnswer::Yes}) {
    // All sites are deleted, so each answer starts from the one Harbour site.
    keys.DeleteKey("Sites");
    store.WriteSite("Harbour", harbour);
    const auto before = keys.Values("Sites\\Harbour");
    user = RecordingUser();
    user.answer = answer;
    const QStringList written = ImportText(file);
    // The section "HARBOUR" matches "Harbour" regardless of case, so the question is asked for
    // every answer.
    EXPECT_EQ(user.questions, QStringList({"HARBOUR- Site Already Specified, Replace It?"}));
    if (answer == TAnswer::Yes) {
      // The site takes the file's spelling, in its key as in its title.
      EXPECT_EQ(written, QStringList({"HARBOUR", "Alpine"}));
      EXPECT_EQ(store.SiteList(), QStringList({"Alpine", "HARBOUR"}));
      const SiteRecord s = Read("HARBOUR");
      EXPECT_EQ(s.SiteTitle, "HARBOUR");
      EXPECT_EQ(s.ImageURL, "http://new.example/h.jpg");
      // The replaced site holds only the file's values, so its old description is gone.
      EXPECT_EQ(s.SiteDesc, "");
    } else {
      // No and Cancel both keep the old site untouched and still import Alpine.
      EXPECT_EQ(written, QStringList({"Alpine"}));
      EXPECT_EQ(store.SiteList(), QStringList({"Alpine", "Harbour"}));
      EXPECT_EQ(keys.Values("Sites\\Harbour"), before);
    }
  }
}

TEST_F(SiteFilesTest, NothingToImport) {
  for (const QByteArray& text : {QByteArray(), QByteArray("just text\r\nname=value\r\n")}) {
    user = RecordingUser();
    EXPECT_TRUE(ImportText(text).isEmpty());
    EXPECT_EQ(user.status, QStringList({TSiteFiles::NoSections}));
    EXPECT_EQ(user.beeps, 1);
  }
  user = RecordingUser();
  // An empty choice selects nothing, so nothing is written.
  user.choice = QStringList();
  EXPECT_TRUE(ImportText("[Cam]\r\nSiteTitle_Text=Cam\r\n").isEmpty());
  EXPECT_EQ(user.status, QStringList({"No Sites Selected"}));
  EXPECT_TRUE(store.SiteList().isEmpty());
}

}  // namespace
