// The site store: both value groups of a site, the defaults after a read or
// clear, password scrambling, titles and the site list.
#include <gtest/gtest.h>

#include <QByteArray>

#include "sites/sitetestutil.h"

using namespace rvtest;

namespace {

class SiteStoreTest : public ::testing::Test, public SiteStoreFixture {
 protected:
  // Runs the full group and then the update group in read mode into one fresh record, so the
  // result holds everything a stored site gives back, with defaults wherever a value is missing.
  SiteRecord Read(const QString& title) {
    SiteRecord s;
    store.AccSiteFull('R', title, s);
    store.AccSiteUpdt('R', title, s);
    return s;
  }
};

// The read-back is compared through StoredPart on both sides, so only what StoredPart keeps is
// checked. The raw texts then fix the stored formats: a float with a dot, a truth value as "True",
// a date and time as month/day/year with a 12-hour clock and AM/PM, a schedule time as hh:mm, and
// an enumeration as its index.
TEST_F(SiteStoreTest, WrittenSiteReadsBackWhole) {
  const SiteRecord site = FullSite("Harbour");
  store.WriteSite("Harbour", site);
  EXPECT_EQ(StoredPart(Read("Harbour")), StoredPart(site));
  // The clear password is never stored, and every text is a string value.
  for (const auto& [name, value] : keys.Values("Sites\\Harbour"))
    EXPECT_FALSE(value.contains("secret")) << name.toStdString();
  EXPECT_EQ(Raw("Harbour", "FileContrast_Text"), "1.25");
  EXPECT_EQ(Raw("Harbour", "ImageAuto_Checked"), "True");
  EXPECT_EQ(Raw("Harbour", "FileImageTime_Text"), "3/1/2024 8:00:05 AM");
  EXPECT_EQ(Raw("Harbour", "Sched2End_Text"), "18:45");
  EXPECT_EQ(Raw("Harbour", "FileNaming_ItemIndex"), "2");
}

// Writing only the update group leaves the full group's values, such as the image URL, absent.
// Once both groups are written, the key holds 12 + 39 value names, so adding a value to either
// group changes this count.
TEST_F(SiteStoreTest, GroupsAreWrittenSeparately) {
  SiteRecord site = FullSite("Harbour");
  store.AccSiteUpdt('W', "Harbour", site);
  EXPECT_FALSE(Raw("Harbour", "ImageURL_Text"));
  EXPECT_EQ(Raw("Harbour", "FileSeqNum_Value"), "4712");
  store.AccSiteFull('W', "Harbour", site);
  EXPECT_EQ(keys.ValueNames("Sites\\Harbour").size(), 12 + 39);
}

// A key that holds only the title reads as a new site. Each missing value takes its default, the
// JPEG quality comes from prefs, and the caption mask is built around the title, ending in a
// blank.
TEST_F(SiteStoreTest, KeyWithOnlyTitleReadsAsNewSite) {
  prefs.JPGQuality = 75;
  PutRaw("Harbour", "SiteTitle_Text", "Harbour");
  const SiteRecord s = Read("Harbour");
  EXPECT_EQ(s.SiteTitle, "Harbour");
  EXPECT_EQ(s.ImageIntMins, 20);
  EXPECT_EQ(s.ImageIntSecs, 0);
  EXPECT_EQ(s.SiteURL, "http://");
  EXPECT_EQ(s.ImageURL, "http://");
  EXPECT_EQ(s.SiteTimeDiff, "+00");
  EXPECT_EQ(s.FileSeqLen, 3);
  EXPECT_EQ(s.JPGQuality, 75);
  EXPECT_EQ(s.FileNaming, fnServerTime);
  EXPECT_EQ(s.FileNameMask, "yyyymmdd\"-\"hhnnss");
  EXPECT_EQ(s.FileCaptMask, "\" Harbour - \"dd mmm yyyy hh:nn:ss\" \" ");
  EXPECT_EQ(s.ImageAPass, "");
  EXPECT_EQ(s.FileSeqNum, 1);
  EXPECT_EQ(s.FileBright, 0);
  EXPECT_EQ(s.FileContrast, 1.0);
  EXPECT_EQ(s.FileGamma, 1.0);
  EXPECT_EQ(s.FileImageTime, 0);
}

// One stored text, and the field it gives after a read.
struct ReadCase {
  const char* name;
  const char* text;
  std::function<double(const SiteRecord&)> field;
  double expected;
};

TEST_F(SiteStoreTest, StoredTextsReadTolerantly) {
  prefs.JPGQuality = 85;
  auto quality = [](const SiteRecord& s) { return s.JPGQuality; };
  auto seqLen = [](const SiteRecord& s) { return s.FileSeqLen; };
  auto naming = [](const SiteRecord& s) { return s.FileNaming; };
  auto contrast = [](const SiteRecord& s) { return s.FileContrast; };
  auto gamma = [](const SiteRecord& s) { return s.FileGamma; };
  auto bright = [](const SiteRecord& s) { return s.FileBright; };
  auto size = [](const SiteRecord& s) { return s.FileImageSize; };
  auto seqNum = [](const SiteRecord& s) { return s.FileSeqNum; };
  auto imageTime = [](const SiteRecord& s) { return s.FileImageTime; };
  auto sched = [](const SiteRecord& s) { return s.Sched[0].Start; };
  auto mins = [](const SiteRecord& s) { return s.ImageIntMins; };
  // Digest 2, Basic 1, never challenged 0, anything else -1.
  auto scheme = [](const SiteRecord& s) {
    return s.ImageAuthScheme == "Digest" ? 2 : s.ImageAuthScheme == "Basic" ? 1 : s.ImageAuthScheme.isEmpty() ? 0 : -1;
  };
  // Tolerant reads, traced from the table. A quality of 30 or less falls back to prefs (85), 31 is
  // kept and 250 is cut to 100. A sequence length below 3 becomes 3 and one above 8 becomes 8. A
  // naming index of -1 gives fnLocalTime, 7 gives fnSequential and a non-number gives
  // fnServerTime. A contrast that is zero or unreadable gives 1. A date with a two-digit year or
  // an impossible day gives 0. A schedule time needs hh:mm with an hour below 24.
  const ReadCase cases[] = {
      {"JPGQuality_Value", "30", quality, 85},
      {"JPGQuality_Value", "0", quality, 85},
      {"JPGQuality_Value", "31", quality, 31},
      {"JPGQuality_Value", "250", quality, 100},
      {"FileSeqLen_Value", "0", seqLen, 3},
      {"FileSeqLen_Value", "2", seqLen, 3},
      {"FileSeqLen_Value", "12", seqLen, 8},
      {"FileNaming_ItemIndex", "-1", naming, fnLocalTime},
      {"FileNaming_ItemIndex", "7", naming, fnSequential},
      {"FileNaming_ItemIndex", "x", naming, fnServerTime},
      {"FileContrast_Text", "0", contrast, 1},
      {"FileContrast_Text", "0.0", contrast, 1},
      {"FileContrast_Text", "lots", contrast, 1},
      {"FileContrast_Text", "inf", contrast, 1},
      {"FileContrast_Text", "0.5", contrast, 0.5},
      {"FileGamma_Text", "", gamma, 1},
      {"FileGamma_Text", "2.2", gamma, 2.2},
      {"FileBright_Text", "", bright, 0},
      {"FileBright_Text", "-40", bright, -40},
      {"FileBright_Text", "4x", bright, 0},
      {"FileImageSize_Text", "99999999999", size, 0},
      {"FileImageSize_Text", "-99999", size, -32768},
      {"FileSeqNum_Value", "0", seqNum, 1},
      {"FileImageTime_Text", "", imageTime, 0},
      {"FileImageTime_Text", "1/2/24", imageTime, 0},
      {"FileImageTime_Text", "not a date", imageTime, 0},
      {"FileImageTime_Text", "2/30/2024 1:00:00 AM", imageTime, 0},
      {"FileImageTime_Text", "1/2/2024 10:30:00 AM", imageTime,
       EncodeDate(2024, 1, 2) + EncodeTime(10, 30, 0)},
      {"Sched1Start_Text", "  :  ", sched, 0},
      {"Sched1Start_Text", "8", sched, 0},
      {"Sched1Start_Text", "25:00", sched, 0},
      {"Sched1Start_Text", "08:30", sched, EncodeTime(8, 30, 0)},
      {"ImageIntMins_Value", "0", mins, 20},
      {"ImageIntMins_Value", "75", mins, 59},
      {"ImageAuthScheme_Text", "digest", scheme, 2},
      {"ImageAuthScheme_Text", " Basic ", scheme, 1},
      {"ImageAuthScheme_Text", "NTLM", scheme, 0},
  };
  // Deleting the key before each case stops one case's text from carrying into the next. The
  // failure message names the stored value and text.
  for (const ReadCase& c : cases) {
    keys.DeleteKey("Sites\\Cam");
    PutRaw("Cam", c.name, c.text);
    EXPECT_NEAR(c.field(Read("Cam")), c.expected, 1e-9) << c.name << "=\"" << c.text << '"';
  }
}

// The table shows that 0 minutes with no stored seconds reads as 20. Here 5 seconds are stored, so
// 0 minutes is kept.
TEST_F(SiteStoreTest, IntervalOfZeroOnlyWhenBothPartsAreZero) {
  PutRaw("Cam", "ImageIntMins_Value", "0");
  PutRaw("Cam", "ImageIntSecs_Value", "5");
  EXPECT_EQ(Read("Cam").ImageIntMins, 0);
}

// The record already holds FullSite values. A truth value that is missing or unreadable
// ("perhaps") keeps the record's earlier value, while texts and numbers are reset to their
// new-site defaults.
TEST_F(SiteStoreTest, MissingTruthValuesKeepThePreviousSite) {
  SiteRecord s = FullSite("Shown");
  PutRaw("Bare", "FileBorder_Checked", "perhaps");
  store.AccSiteFull('R', "Bare", s);
  store.AccSiteUpdt('R', "Bare", s);
  EXPECT_TRUE(s.FileBorder);
  EXPECT_TRUE(s.FileCaption);
  EXPECT_TRUE(s.ImageAuto);
  EXPECT_EQ(s.ImageURL, "http://");  // while texts are cleared
  EXPECT_EQ(s.FileSeqNum, 1);
}

// Clear mode resets the record to new-site values without touching the store. The title argument
// is not used and no key is created. The password is left as it was.
TEST_F(SiteStoreTest, ClearGivesNewSiteValues) {
  SiteRecord s = FullSite("Harbour");
  store.AccSiteFull('C', "ignored", s);
  store.AccSiteUpdt('C', "ignored", s);
  EXPECT_EQ(s.SiteTitle, "");
  EXPECT_EQ(s.FileCaptMask, "");  // no title to build it from
  EXPECT_EQ(s.ImageIntMins, 20);
  EXPECT_EQ(s.FileSeqLen, 3);
  EXPECT_EQ(s.JPGQuality, prefs.JPGQuality);
  EXPECT_EQ(s.ImageAPass, "secret 1");  // only a read replaces the password
  EXPECT_EQ(s.CaptionFont.Name, "DejaVu Sans");
  EXPECT_EQ(s.CaptionFont.Style, 0u);
  EXPECT_EQ(s.FileContrast, 1.0);
  EXPECT_EQ(s.FileImageSize, 0);
  EXPECT_TRUE(s.ImageAuto);
  EXPECT_FALSE(keys.KeyExists("Sites\\ignored"));
}

// The mask read for a new site ends in a blank, as in the new-site test above. Writing drops that
// final blank, so the stored text ends with the closing quote.
TEST_F(SiteStoreTest, CaptionMaskLosesItsClosingBlankWhenWritten) {
  PutRaw("Harbour", "SiteTitle_Text", "Harbour");
  SiteRecord s = Read("Harbour");
  store.AccSiteFull('W', "Harbour", s);
  EXPECT_EQ(Raw("Harbour", "FileCaptMask_Text"), "\" Harbour - \"dd mmm yyyy hh:nn:ss\" \"");
}

// Layout of the scrambled bytes, checked for each password and salt: two ASCII digits hold the
// UTF-8 length plus 2, the salt follows low byte first, then come the same number of scrambled
// bytes. For "secret" (6 bytes) the digits read 08 and the raw text is 10 bytes. The 97-character
// password gives 99, the largest two-digit prefix.
TEST_F(SiteStoreTest, PasswordsSurviveScrambling) {
  for (const QString& password :
       {QString("p"), QString("secret"), QString(97, 'x'), QString::fromUtf8("päss wörd ☃")}) {
    for (quint16 salt : {0, 1, 28411, 65534}) {
      const QString text = TSiteStore::ScramblePassword(password, salt);
      EXPECT_EQ(TSiteStore::UnscramblePassword(text), password) << salt;
      const QByteArray raw = QByteArray::fromBase64(text.toLatin1());
      const QByteArray utf8 = password.toUtf8();
      EXPECT_EQ(raw.left(2).toInt(), utf8.size() + 2);
      EXPECT_EQ(quint8(raw[2]) | quint8(raw[3]) << 8, salt);
      EXPECT_EQ(raw.size(), utf8.size() + 4);
      EXPECT_NE(raw.mid(4), utf8);
    }
  }
  // The one-argument call does not give the same text as an explicit salt of 0.
  EXPECT_EQ(TSiteStore::ScramblePassword(""), "");
  EXPECT_NE(TSiteStore::ScramblePassword("same"), TSiteStore::ScramblePassword("same", 0));
}

// Each malformed text unscrambles to an empty password rather than throwing. The cases are a null
// string, non-base64 text, a length prefix alone, a prefix with too few bytes, a non-digit prefix,
// a prefix one byte too large, one trailing byte too many, and a cut-off text.
TEST_F(SiteStoreTest, UnreadableScrambledPasswordsAreEmpty) {
  const QString good = TSiteStore::ScramblePassword("secret", 4242);
  auto b64 = [](const QByteArray& raw) { return QString::fromLatin1(raw.toBase64()); };
  const QByteArray raw = QByteArray::fromBase64(good.toLatin1());
  for (const QString& text : {QString(), QString("!!!!"), b64("08"), b64("00ab"), b64("01a"),
                              b64("x8" + raw.mid(2)), b64("09" + raw.mid(2)),
                              b64(raw + "z"), good.left(good.size() - 4)})
    EXPECT_EQ(TSiteStore::UnscramblePassword(text), "") << text.toStdString();
  // A password written by the Windows program in its single-byte code page.
  EXPECT_EQ(TSiteStore::UnscramblePassword(
                TSiteStore::ScramblePassword(QString::fromLatin1("caf\xe9"), 9)),
            QString::fromLatin1("caf\xe9"));
}

// 98 characters would need a three-digit prefix and are refused with ESiteStore. The changed URL
// in the same record is not written either, so the check runs before anything is stored.
TEST_F(SiteStoreTest, TooLongPasswordIsRefusedAndNothingWritten) {
  SiteRecord s = FullSite("Harbour");
  store.WriteSite("Harbour", s);
  s.ImageAPass = QString(98, 'x');
  s.ImageURL = "http://changed/";
  EXPECT_THROW(store.AccSiteFull('W', "Harbour", s), ESiteStore);
  EXPECT_THROW(store.WriteSite("Harbour", s), ESiteStore);
  EXPECT_EQ(Read("Harbour").ImageURL, FullSite("Harbour").ImageURL);
  EXPECT_EQ(Read("Harbour").ImageAPass, "secret 1");
}

// A title with a backslash or slash, an empty title or one of blanks only is refused for both
// groups before any key is made, not even "Sites".
TEST_F(SiteStoreTest, TitlesThatWouldSplitPathsAreRefused) {
  SiteRecord s = FullSite("x");
  for (const QString& title : {QString("a\\b"), QString("a/b"), QString(""), QString("  ")}) {
    EXPECT_THROW(store.AccSiteFull('W', title, s), ESiteStore) << title.toStdString();
    EXPECT_THROW(store.AccSiteUpdt('W', title, s), ESiteStore) << title.toStdString();
  }
  EXPECT_TRUE(keys.SubKeys("Sites").isEmpty());
  EXPECT_FALSE(keys.KeyExists("Sites"));
  // Deleting with an empty title would take every site with it.
  store.WriteSite("Keep", s);
  // A backslash in the title is refused for deletes too, so "Keep\\.." cannot reach outside the
  // site's own key.
  EXPECT_THROW(store.KillSection(""), ESiteStore);
  EXPECT_THROW(store.KillSection("Keep\\.."), ESiteStore);
  EXPECT_EQ(store.SiteList(), QStringList{"Keep"});
  // A site stored with a slash by other means can still be read and deleted.
  PutRaw("Old/Cam", "ImageURL_Text", "http://old/");
  EXPECT_EQ(Read("Old/Cam").ImageURL, "http://old/");
  store.KillSection("Old/Cam");
  EXPECT_EQ(store.SiteList(), QStringList{"Keep"});
}

// KillSection matches the title ignoring case, and a title with no key is no error.
TEST_F(SiteStoreTest, SiteListAscendingIgnoringCase) {
  for (const char* title : {"beta", "Alpha", "gamma", "Delta", "alpha2"}) {
    SiteRecord s = FullSite(title);
    store.WriteSite(title, s);
  }
  EXPECT_EQ(store.SiteList(), (QStringList{"Alpha", "alpha2", "beta", "Delta", "gamma"}));
  store.KillSection("BETA");
  store.KillSection("no such site");
  EXPECT_EQ(store.SiteList(), (QStringList{"Alpha", "alpha2", "Delta", "gamma"}));
}

// The second write goes to the same key. The list keeps the spelling of the first write, while the
// stored title and sequence number come from the last write.
TEST_F(SiteStoreTest, TitlesDifferingInCaseNameOneSite) {
  store.WriteSite("Harbour", FullSite("Harbour", 1));
  store.WriteSite("HARBOUR", FullSite("HARBOUR", 2));
  EXPECT_EQ(store.SiteList(), QStringList{"Harbour"});
  const SiteRecord s = Read("harbour");
  EXPECT_EQ(s.SiteTitle, "HARBOUR");
  EXPECT_EQ(s.FileSeqNum, FullSite("", 2).FileSeqNum);
}

// Any mode other than 'R', 'W' or 'C' throws std::invalid_argument, not ESiteStore.
TEST_F(SiteStoreTest, UnknownModeIsAProgrammingError) {
  SiteRecord s;
  EXPECT_THROW(store.AccSiteFull('X', "Harbour", s), std::invalid_argument);
}

}  // namespace
