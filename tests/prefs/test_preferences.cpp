// The preferences model: its stored names and defaults, persistence in the
// PrefForm key, and values kept within their ranges; the main window's view
// options in the MainForm key.
#include <gtest/gtest.h>

#include <QStandardPaths>

#include "engine/viewoptions.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Each test gets its own key store in a fresh temporary SQLite file, so nothing stored in one test
// is read by another.
class PreferencesTest : public ::testing::Test {
 protected:
  TempDir dir;
  TKeyStore keys{QString::fromStdString(dir.file("store.sqlite"))};

  // The stored properties of a key, without the window placement.
  QList<QPair<QString, QString>> StoredProperties(const QString& key) const {
    // Drops the window-placement values (names containing "Pos", Flags, ShowCmd, Visible) and
    // keeps the rest in the order Values returns them, which the tests compare against.
    QList<QPair<QString, QString>> stored;
    for (const auto& value : keys.Values(key))
      if (!value.first.contains("Pos") && value.first != "Flags" && value.first != "ShowCmd" &&
          value.first != "Visible")
        stored << value;
    return stored;
  }
};

// With nothing stored, Restore leaves every default in place. Save writes each preference as
// field_Property (ItemIndex, Value, Text or Checked), booleans as "True"/"False", and the QList
// comparison also checks their order.
TEST_F(PreferencesTest, SavesTheSeventeenPreferencesWithTheirDefaults) {
  TPreferences prefs(&keys);
  prefs.Restore();  // nothing stored: the defaults stay
  prefs.Save();
  const QList<QPair<QString, QString>> expected = {
      {"AutoDir_ItemIndex", "2"},       {"AutoDisMins_Value", "0"},
      {"DirImageDefault_Text", ""},     {"DUNConnection_Text", ""},
      {"FileBrowser_Text", ""},         {"FileNetscape_Text", ""},
      {"JPGQuality_Value", "80"},       {"MaxSessions_Value", "4"},
      {"ProxyPort_Text", ""},           {"ProxyServer_Text", ""},
      {"RequireDUN_Checked", "True"},   {"SavedSite_Text", "SavedSite (for menu)"},
      {"SelBrowser_ItemIndex", "3"},    {"FileNewSound_Text", "camera.wav"},
      {"IgnoreSize_Checked", "False"},  {"TimeoutOpts_ItemIndex", "0"},
      {"TimeoutSecs_Value", "120"},
  };
  EXPECT_EQ(StoredProperties("PrefForm"), expected);
}

// Every field gets a value other than its default, FileNewSound emptied from "camera.wav" among
// them. The inner scope ends the first object before a second one restores from the same store.
TEST_F(PreferencesTest, RestoresWhatWasSaved) {
  {
    TPreferences prefs(&keys);
    prefs.AutoDir = adSiteDirIfSet;
    prefs.AutoDisMins = 15;
    prefs.DirImageDefault = "/srv/cams";
    prefs.DUNConnection = "ISP";
    prefs.FileBrowser = "/usr/bin/firefox";
    prefs.FileNetscape = "/opt/netscape";
    prefs.JPGQuality = 55;
    prefs.MaxSessions = 8;
    prefs.ProxyPort = "3128";
    prefs.ProxyServer = "proxy.local";
    prefs.RequireDUN = false;
    prefs.SavedSite = "Harbour";
    prefs.SelBrowser = sbSpecific;
    prefs.FileNewSound = "";
    prefs.IgnoreSize = true;
    prefs.TimeoutOpts = toInterval;
    prefs.TimeoutSecs = 300;
    prefs.Save();
  }
  TPreferences prefs(&keys);
  prefs.Restore();
  EXPECT_EQ(prefs.AutoDir, adSiteDirIfSet);
  EXPECT_EQ(prefs.AutoDisMins, 15);
  EXPECT_EQ(prefs.DirImageDefault, "/srv/cams");
  EXPECT_EQ(prefs.DUNConnection, "ISP");
  EXPECT_EQ(prefs.FileBrowser, "/usr/bin/firefox");
  EXPECT_EQ(prefs.FileNetscape, "/opt/netscape");
  EXPECT_EQ(prefs.JPGQuality, 55);
  EXPECT_EQ(prefs.MaxSessions, 8);
  EXPECT_EQ(prefs.ProxyPort, "3128");
  EXPECT_EQ(prefs.ProxyServer, "proxy.local");
  EXPECT_FALSE(prefs.RequireDUN);
  EXPECT_EQ(prefs.SavedSite, "Harbour");
  EXPECT_EQ(prefs.SelBrowser, sbSpecific);
  EXPECT_EQ(prefs.FileNewSound, "");
  EXPECT_TRUE(prefs.IgnoreSize);
  EXPECT_EQ(prefs.TimeoutOpts, toInterval);
  EXPECT_EQ(prefs.TimeoutSecs, 300);
}

TEST_F(PreferencesTest, StoredValuesOutsideTheirRangesAreBounded) {
  const struct {
    const char* name;
    const char* text;
    int TPreferences::*field;
    int expected;
  } cases[] = {
      {"AutoDir_ItemIndex", "7", &TPreferences::AutoDir, adIgnoreSiteDir},
      {"AutoDir_ItemIndex", "-1", &TPreferences::AutoDir, adUseSiteDir},
      {"SelBrowser_ItemIndex", "9", &TPreferences::SelBrowser, sbDefault},
      {"TimeoutOpts_ItemIndex", "3", &TPreferences::TimeoutOpts, toInterval},
      {"MaxSessions_Value", "0", &TPreferences::MaxSessions, 1},
      {"MaxSessions_Value", "20", &TPreferences::MaxSessions, 8},
      {"JPGQuality_Value", "0", &TPreferences::JPGQuality, 30},
      {"TimeoutSecs_Value", "5", &TPreferences::TimeoutSecs, 10},
      {"TimeoutSecs_Value", "301", &TPreferences::TimeoutSecs, 300},
      {"AutoDisMins_Value", "-5", &TPreferences::AutoDisMins, -5},
  };
  for (const auto& c : cases) {
    keys.DeleteKey("PrefForm");
    keys.Write("PrefForm", c.name, c.text);
    TPreferences prefs(&keys);
    prefs.Restore();
    // The streamed name and text tell which case failed.
    EXPECT_EQ(prefs.*c.field, c.expected) << c.name << "=" << c.text;
  }
}

// An empty DirImageDefault gives the user's Pictures location plus "/Reruvudod"; any other value
// is returned as it stands.
TEST_F(PreferencesTest, EmptyImageDirectoryMeansThePicturesDirectory) {
  TPreferences prefs(&keys);
  EXPECT_EQ(prefs.ImageDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Reruvudod");
  prefs.DirImageDefault = "/srv/cams";
  EXPECT_EQ(prefs.ImageDirectory(), "/srv/cams");
}

// Every view option starts checked except FirstTime. IgnoreDuplicates is set but is not among the
// stored MainForm properties, so after Restore it is false again.
TEST_F(PreferencesTest, ViewOptionsStartCheckedAndPersist) {
  {
    TViewOptions view(&keys);
    view.Restore();
    EXPECT_TRUE(view.OnlyFresh && view.ResizeImages && view.ShowMostRecent && view.WinDebug &&
                view.WinImages && view.WinSiteLog && view.NewBeep && view.SessStat);
    EXPECT_FALSE(view.FirstTime);
    view.NewBeep = false;
    view.FirstTime = true;
    view.IgnoreDuplicates = true;
    view.Save();
  }
  const QList<QPair<QString, QString>> expected = {
      {"OnlyFresh_Checked", "True"}, {"ResizeImages_Checked", "True"},
      {"ShowMostRecent_Checked", "True"}, {"WinDebug_Checked", "True"},
      {"WinImages_Checked", "True"}, {"WinSiteLog_Checked", "True"},
      {"NewBeep_Checked", "False"}, {"SessStat_Checked", "True"},
      {"FirstTime_Checked", "True"},
  };
  EXPECT_EQ(StoredProperties("MainForm"), expected);
  TViewOptions view(&keys);
  view.Restore();
  EXPECT_FALSE(view.NewBeep);
  EXPECT_TRUE(view.FirstTime);
  EXPECT_FALSE(view.IgnoreDuplicates);
}

}  // namespace
