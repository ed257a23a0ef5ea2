// The site table: what is loaded when, what is written back, the directory
// rule and the messages.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "engine/sitetable.h"
#include "sites/sitetestutil.h"
#include "support/recordingreport.h"

using namespace rvtest;

namespace {

// Each test gets a fresh store and preferences from SiteStoreFixture, and a report that records
// status lines and beeps, so every expected log starts out empty.
class SiteTableTest : public ::testing::Test, public SiteStoreFixture {
 protected:
  RecordingReport report;
  SiteTable table{store, prefs, report};

  // Sites "Site1".."Site<count>", each with its own values.
  void DefineSites(int count) {
    for (int n = 1; n <= count; ++n) {
      const QString title = QString("Site%1").arg(n);
      store.WriteSite(title, FullSite(title, n));
    }
    // Writing to the store does not reach the table; only SetSitesList gives it the titles,
    // numbered from 1 in the store's order.
    table.SetSitesList(store.SiteList());
  }
  QString RawState(int site, const QString& name) const {
    // An absent key reads as "<missing>", so an expected empty string cannot pass on a key that
    // was never written.
    return Raw(table.Title(site), name).value_or("<missing>");
  }
};

TEST_F(SiteTableTest, NoSitesAsksForOne) {
  table.GetDetails(0);
  EXPECT_EQ(report.logStatus, QStringList{"Must Define a Web Cam Site First"});
  EXPECT_EQ(report.beeps, 1);
  EXPECT_FALSE(table.TableLoaded());
}

TEST_F(SiteTableTest, StateOfAllSitesFirstThenOneDefinitionAtATime) {
  DefineSites(4);
  // Index 0 names no single site, so only the state of all four is read; the loading line is
  // followed by an empty one that clears it.
  table.GetDetails(0);
  EXPECT_TRUE(table.TableLoaded());
  EXPECT_EQ(report.logStatus, (QStringList{"Loading Web Cam Site Details", ""}));
  for (int n = 1; n <= 4; ++n) {
    EXPECT_EQ(table.Site(n).LoadState, SiteLoad::StateOnly);
    // FullSite gives site n the number 4711 + n, so Site3 carries 4714.
    EXPECT_EQ(table.Site(n).FileSeqNum, 4711 + n);
    EXPECT_EQ(table.Site(n).ImageURL, "");  // no definition yet
  }

  table.GetDetails(3);
  EXPECT_EQ(table.Site(3).LoadState, SiteLoad::Defined);
  EXPECT_EQ(table.Site(3).ImageURL, "http://cam.example/3.jpg");
  EXPECT_EQ(table.Site(3).ImageAPass, "secret 3");
  EXPECT_EQ(table.Site(2).LoadState, SiteLoad::StateOnly);

  // Loaded parts are not read again.
  PutRaw("Site3", "ImageURL_Text", "http://elsewhere/");
  // Both parts change in the store behind the table's back; the old values kept below show that
  // neither part is read twice, though each call still clears the status line.
  PutRaw("Site3", "FileSeqNum_Value", "5");
  report.logStatus.clear();
  table.GetDetails(3);
  table.GetDetails(0);
  EXPECT_EQ(table.Site(3).ImageURL, "http://cam.example/3.jpg");
  EXPECT_EQ(table.Site(3).FileSeqNum, 4714);
  EXPECT_EQ(report.logStatus, (QStringList{"", ""}));

  // Until the editor changes the site.
  table.SiteChanged(3);
  // SiteChanged unloads the table but marks only site 3, so GetDetails(3) rereads both of its
  // parts while Site1 stays StateOnly.
  EXPECT_FALSE(table.TableLoaded());
  EXPECT_EQ(table.Site(3).LoadState, SiteLoad::Changed);
  table.GetDetails(3);
  EXPECT_EQ(table.Site(3).ImageURL, "http://elsewhere/");
  EXPECT_EQ(table.Site(3).FileSeqNum, 5);
  EXPECT_EQ(table.Site(1).LoadState, SiteLoad::StateOnly);
}

TEST_F(SiteTableTest, SiteNumbersOutsideTheListLoadNoDefinition) {
  DefineSites(2);
  // With two sites, -1, 0 and numbers past 2 name no definition; the state is still loaded, and
  // each call ends with the clearing line.
  for (int site : {-1, 0, 3, 100}) {
    report.logStatus.clear();
    table.GetDetails(site);
    EXPECT_EQ(report.logStatus.last(), "") << site;
  }
  EXPECT_EQ(table.Site(1).LoadState, SiteLoad::StateOnly);
  EXPECT_EQ(table.Site(3).LoadState, SiteLoad::Changed);
}

TEST_F(SiteTableTest, NewListLoadsAgain) {
  DefineSites(2);
  table.GetDetails(1);
  // Site0 comes before the existing sites in the store's list, so index 1 now names it and the
  // definition read for the old Site1 is dropped.
  store.WriteSite("Site0", FullSite("Site0", 9));
  table.SetSitesList(store.SiteList());
  EXPECT_FALSE(table.TableLoaded());
  table.GetDetails(0);
  // Site 1 is now another site: its definition must be read again.
  EXPECT_EQ(table.Site(1).LoadState, SiteLoad::StateOnly);
  EXPECT_EQ(table.Site(1).FileSeqNum, 4720);
  EXPECT_EQ(table.Title(1), "Site0");
}

TEST_F(SiteTableTest, UnreadableStateLoadsAsZero) {
  DefineSites(1);
  // Each of these texts loads as the default: 0 for the times and the size, 1.0 for contrast and
  // gamma, where a stored 0 is replaced as well.
  PutRaw("Site1", "FileImageTime_Text", "");
  PutRaw("Site1", "ImageTimeLast_Text", "1/2/24");
  PutRaw("Site1", "FileContrast_Text", "0");
  PutRaw("Site1", "FileGamma_Text", "?");
  PutRaw("Site1", "FileImageSize_Text", "12 kB");
  table.GetDetails(0);
  const SiteRecord& s = table.Site(1);
  EXPECT_EQ(s.FileImageTime, 0);
  EXPECT_EQ(s.ImageTimeLast, 0);
  EXPECT_EQ(s.FileContrast, 1.0);
  EXPECT_EQ(s.FileGamma, 1.0);
  EXPECT_EQ(s.FileImageSize, 0);

  // Saving then writes the defaults back: contrast and gamma as "1", and a zero time as empty
  // text.
  table.Site(1).LoadState = SiteLoad::Collected;
  table.SaveSite(1);
  EXPECT_EQ(RawState(1, "FileContrast_Text"), "1");
  EXPECT_EQ(RawState(1, "FileGamma_Text"), "1");
  EXPECT_EQ(RawState(1, "FileImageTime_Text"), "");
}

TEST_F(SiteTableTest, OnlyCollectedSitesAreWrittenBack) {
  DefineSites(3);
  table.SaveDetails();  // before any load: nothing
  EXPECT_TRUE(report.logStatus.isEmpty());
  table.GetDetails(0);
  // All three numbers change in memory, but only sites marked Collected are written, so Site1
  // keeps its stored 4712.
  for (int n = 1; n <= 3; ++n) table.Site(n).FileSeqNum = 100 + n;
  table.GetDetails(2);
  table.Site(2).LoadState = SiteLoad::Collected;
  table.Site(3).LoadState = SiteLoad::Collected;
  table.Site(3).ImageTimeLast = EncodeDate(2025, 6, 7) + EncodeTime(14, 5, 6);
  table.Site(3).FileContrast = 1.5;
  table.Site(3).FileImageSize = 2000000000;
  // Saving writes state only, so a changed definition field leaves the stored URL as it was.
  table.Site(3).ImageURL = "http://not-written/";
  report.logStatus.clear();
  table.SaveDetails();
  EXPECT_EQ(report.logStatus, (QStringList{"Saving WebCam Site Details", ""}));
  EXPECT_EQ(RawState(1, "FileSeqNum_Value"), "4712");
  EXPECT_EQ(RawState(2, "FileSeqNum_Value"), "102");
  EXPECT_EQ(RawState(3, "FileSeqNum_Value"), "103");
  // Times are stored as month/day/year on a 12-hour clock: 14:05:06 on 7 June 2025 becomes
  // "6/7/2025 2:05:06 PM".
  EXPECT_EQ(RawState(3, "ImageTimeLast_Text"), "6/7/2025 2:05:06 PM");
  EXPECT_EQ(RawState(3, "FileContrast_Text"), "1.5");
  EXPECT_EQ(RawState(3, "FileImageSize_Text"), "2000000000");
  EXPECT_EQ(RawState(3, "ImageURL_Text"), "http://cam.example/3.jpg");
  EXPECT_EQ(table.Site(3).LoadState, SiteLoad::Collected);
}

TEST_F(SiteTableTest, FailingSiteDoesNotKeepOthersFromBeingSaved) {
  DefineSites(1);
  PutRaw("Old/Cam", "FileSeqNum_Value", "7");  // a title the store no longer writes
  table.SetSitesList(store.SiteList());
  table.GetDetails(0);
  for (int n = 1; n <= 2; ++n) {
    table.Site(n).LoadState = SiteLoad::Collected;
    table.Site(n).FileSeqNum = 50;
  }
  // The exception leaves SaveDetails only after the other site has been written and the clearing
  // status line posted.
  EXPECT_THROW(table.SaveDetails(), ESiteStore);
  EXPECT_EQ(RawState(2, "FileSeqNum_Value"), "50");
  EXPECT_EQ(report.logStatus.last(), "");
}

struct DirCase {
  int autoDir;
  const char* siteDir;
  const char* defaultDir;
  const char* expected;
};

// As the cases show, adIgnoreSiteDir joins the default directory and the title without doubling a
// trailing slash, and with an empty default it falls back to the Pictures folder under
// Reruvudod/<title>; adSiteDirIfSet prefers a non-empty site directory; adUseSiteDir takes the
// site's directory even when it is empty.
TEST_F(SiteTableTest, DefaultDirectoryRule) {
  const QString pictures =
      QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Reruvudod/Harbour";
  const DirCase cases[] = {
      {adIgnoreSiteDir, "/srv/own", "/cams", "/cams/Harbour"},
      {adIgnoreSiteDir, "", "/cams/", "/cams/Harbour"},
      {adSiteDirIfSet, "/srv/own", "/cams", "/srv/own"},
      {adSiteDirIfSet, "", "/cams", "/cams/Harbour"},
      {adUseSiteDir, "", "/cams", ""},
      {adUseSiteDir, "/srv/own", "/cams", "/srv/own"},
      {adIgnoreSiteDir, "/srv/own", "", nullptr},
  };
  SiteRecord site = FullSite("Harbour");
  for (const DirCase& c : cases) {
    site.FileSaveDir = c.siteDir;
    store.WriteSite("Harbour", site);
    table.SetSitesList({"Harbour"});
    prefs.AutoDir = c.autoDir;
    prefs.DirImageDefault = c.defaultDir;
    // Without SiteChanged, GetDetails would keep the definition read for the previous case and
    // never apply the new directory or preferences.
    table.SiteChanged(1);
    table.GetDetails(1);
    EXPECT_EQ(table.Site(1).FileSaveDir, c.expected ? QString(c.expected) : pictures)
        << c.autoDir << " " << c.siteDir << " " << c.defaultDir;
  }
}

TEST_F(SiteTableTest, ClearSlotsFreesEverySlot) {
  DefineSites(2);
  table.Site(2).DisplaySlot = 1;
  table.Slot(1).SlotSite = 2;
  table.NextDisplaySlot = 2;
  // Both ends of the site-to-slot link are reset, and slot numbering restarts at 1.
  table.ClearSlots();
  EXPECT_EQ(table.Site(2).DisplaySlot, 0);
  EXPECT_EQ(table.Slot(1).SlotSite, 0);
  EXPECT_EQ(table.NextDisplaySlot, 1);
}

}  // namespace
