// The property store: encodings, restore and clear rules, string lists,
// placement values, the save-after-restore rule and the INI file mode.
#include <gtest/gtest.h>

#include <QLocale>
#include <stdexcept>

#include "store/formstorage.h"
#include "store/inifile.h"
#include "store/keystore.h"
#include "support/testutil.h"

namespace {

// A stand-in for a window's controls, one property of every kind.
struct TControls {
  QString url;
  int seqLen = 4;
  int colour = 0;
  bool border = false;
  int pitch = 0;  // TFontPitch as int
  unsigned style = 0;
  double gamma = 1;
  TStoredFont font;
  QStringList history;

  // Each property is bound by pointer or by lambdas capturing this, so the bag must not outlive
  // this TControls. The fixture builds it from its own member. FileSeqLen carries the spin range 3
  // to 8.
  TPropertyBag Bag() {
    TPropertyBag bag;
    bag.addText("SiteURL", "Text", &url);
    bag.addInteger("FileSeqLen", "Value", &seqLen, 3, 8);
    bag.addInteger("ColorDialog", "Color", &colour);
    bag.addTruth("FileBorder", "Checked", &border);
    bag.addEnumeration("Font", "Pitch", {"fpDefault", "fpVariable", "fpFixed"},
                       [this] { return pitch; }, [this](const int& v) { pitch = v; });
    bag.addSet("Font", "Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &style);
    bag.addFloat("Gamma", "Value", &gamma);
    bag.addFont("FontDialog", "Font", &font);
    bag.addStringList("SaveExport", "HistoryList", &history);
    return bag;
  }
};

// The list includes names with blanks around both parts, an unknown component, an unknown
// property, a name with no dot and an empty component. The blanks are trimmed, since
// FileSeqLen_Value is written, and the malformed or unknown entries write nothing, as the count of
// 13 values below shows.
const QStringList kAllProps{"SiteURL.Text",    " FileSeqLen . Value ", "ColorDialog.Color",
                            "FileBorder.Checked", "Font.Pitch",      "Font.Style",
                            "Gamma.Value",      "FontDialog.Font",  "SaveExport.HistoryList",
                            "NoSuch.Text",      "SiteURL.NoSuch",   "NoDot",
                            ".Text"};

class FormStorageTest : public ::testing::Test {
 protected:
  rvtest::TempDir dir;
  // Members start in declaration order, so the temporary directory exists before the store opens
  // its file, and controls exists before bag binds to it.
  TKeyStore store{QString::fromStdString(dir.file("store.sqlite"))};
  TControls controls;
  TPropertyBag bag = controls.Bag();

  // The returned storage holds raw pointers to the fixture's bag and store, so it is only valid
  // inside the test.
  TFormStorage Storage(const QString& section = "SitesForm") {
    TFormStorage s;
    s.IniSection = section;
    s.StoredProps = kAllProps;
    s.Components = &bag;
    s.Store = &store;
    return s;
  }
  // "<missing>" lets an absent value be told apart from a stored empty text.
  QString Stored(const QString& name, const QString& key = "SitesForm") {
    return store.Read(key, name).value_or("<missing>");
  }
};

// German writes decimals with a comma, yet the float is stored as "2.25". The colour 0x00FF8040 is
// stored as 16744512 and the font colour 0x123456 as 1193046. Pitch 2 is stored as "fpFixed", the
// third name in the list. A set is written as its names in list order inside brackets. A font
// splits into six values named with a Font suffix. The text is trimmed on save.
TEST_F(FormStorageTest, EveryEncodingRoundTrips) {
  QLocale::setDefault(QLocale(QLocale::German));  // floats keep "." regardless
  controls = {"  http://cam/  ", 7, 0x00FF8040, true, 2, fsBold | fsStrikeOut, 2.25,
              {0x123456, -13, "DejaVu Sans", TFontPitch::fpVariable, 10, fsItalic},
              {" first ", "second"}};
  const TControls saved = controls;
  Storage().Save();
  QLocale::setDefault(QLocale::c());

  const struct {
    const char* name;
    const char* text;
  } expected[] = {
      {"SiteURL_Text", "http://cam/"},
      {"FileSeqLen_Value", "7"},
      {"ColorDialog_Color", "16744512"},
      {"FileBorder_Checked", "True"},
      {"Font_Pitch", "fpFixed"},
      {"Font_Style", "[fsBold,fsStrikeOut]"},
      {"Gamma_Value", "2.25"},
      {"FontDialog_FontColor", "1193046"},
      {"FontDialog_FontHeight", "-13"},
      {"FontDialog_FontName", "DejaVu Sans"},
      {"FontDialog_FontPitch", "fpVariable"},
      {"FontDialog_FontSize", "10"},
      {"FontDialog_FontStyle", "[fsItalic]"},
  };
  for (const auto& e : expected) EXPECT_EQ(Stored(e.name), e.text) << e.name;
  // Exactly 13 values: the string list lives elsewhere, and the bad entries of kAllProps add
  // nothing.
  EXPECT_EQ(store.ValueNames("SitesForm").size(), std::size(expected));

  controls = {};
  Storage().Restore();
  EXPECT_EQ(controls.url, "http://cam/");
  EXPECT_EQ(controls.seqLen, saved.seqLen);
  EXPECT_EQ(controls.colour, saved.colour);
  EXPECT_EQ(controls.border, saved.border);
  EXPECT_EQ(controls.pitch, saved.pitch);
  EXPECT_EQ(controls.style, saved.style);
  EXPECT_EQ(controls.gamma, saved.gamma);
  EXPECT_EQ(controls.font, saved.font);
  EXPECT_EQ(controls.history, saved.history);
}

// Rules traced from the stored texts: a text is trimmed; 99 is clamped to the spin maximum 8;
// "red" gives 0; a truth value changes only for a true or false name; "FPFIXED" matches ignoring
// case; unknown set names are dropped and blanks skipped; "1,5" leaves the float unchanged; an
// empty font name keeps the face; and "bogus" gives an empty style.
TEST_F(FormStorageTest, RestoreRulesPerKind) {
  const struct {
    const char* name;
    const char* text;  // nullptr: value missing
  } stored[] = {
      {"SiteURL_Text", "  padded  "},
      {"FileSeqLen_Value", "99"},          // clamped into the spin range
      {"ColorDialog_Color", "red"},        // unreadable integer gives 0
      {"FileBorder_Checked", "yes"},       // neither name: unchanged
      {"Font_Pitch", "FPFIXED"},
      {"Font_Style", "[fsItalic,fsHeavy, fsUnderline]"},
      {"Gamma_Value", "1,5"},              // unreadable float: unchanged
      {"FontDialog_FontName", ""},         // a font keeps its face
      {"FontDialog_FontStyle", "bogus"},
  };
  for (const auto& s : stored) store.Write("SitesForm", s.name, s.text);
  controls.border = true;
  controls.colour = 5;
  controls.gamma = 1.75;
  controls.font = {7, 8, "Serif", TFontPitch::fpFixed, 9, fsBold};
  controls.history = {"kept"};

  Storage().Restore();
  EXPECT_EQ(controls.url, "padded");
  EXPECT_EQ(controls.seqLen, 8);
  EXPECT_EQ(controls.colour, 0);
  EXPECT_TRUE(controls.border);
  EXPECT_EQ(controls.pitch, 2);
  EXPECT_EQ(controls.style, fsItalic | fsUnderline);
  EXPECT_EQ(controls.gamma, 1.75);
  // Missing font values keep the current ones.
  EXPECT_EQ(controls.font, (TStoredFont{7, 8, "Serif", TFontPitch::fpFixed, 9, 0}));
  EXPECT_EQ(controls.history, QStringList{"kept"});

  // A truth name in mixed case is accepted, so "fAlSe" sets false.
  store.Write("SitesForm", "FileBorder_Checked", "fAlSe");
  Storage().Restore();
  EXPECT_FALSE(controls.border);
}

// The property whose setter throws is skipped. Later properties still restore, and the storage
// still counts as restored.
TEST_F(FormStorageTest, FailingPropertySkipsOnlyItself) {
  bag.addText("Broken", "Text", [] { return QString("x"); },
              [](const QString&) { throw std::runtime_error("control refuses"); });
  TFormStorage s = Storage();
  s.StoredProps = QStringList{"SiteURL.Text", "Broken.Text", "FileBorder.Checked"};
  store.Write("SitesForm", "SiteURL_Text", "u");
  store.Write("SitesForm", "FileBorder_Checked", "True");
  s.Restore();
  EXPECT_EQ(controls.url, "u");
  EXPECT_TRUE(controls.border);
  EXPECT_TRUE(s.Restored());
}

// Clear assigns each property as if it were read from empty text. The text becomes empty, 0 is
// raised to the minimum 3, the colour becomes 0, the set and list are emptied, and font colour,
// height, size and style become 0. The truth value, float, face and pitch are unchanged, since
// empty text is not readable for them. Nothing is written to the store.
TEST_F(FormStorageTest, ClearAssignsFromEmptyText) {
  controls = {"text", 6, 99, true, 1, fsBold, 3.5,
              {0x123456, -13, "DejaVu Sans", TFontPitch::fpFixed, 10, fsItalic}, {"a"}};
  Storage().Clear();
  EXPECT_EQ(controls.url, "");
  EXPECT_EQ(controls.seqLen, 3);  // 0 raised to the spin minimum
  EXPECT_EQ(controls.colour, 0);
  EXPECT_TRUE(controls.border);
  EXPECT_EQ(controls.pitch, 1);
  EXPECT_EQ(controls.style, 0u);
  EXPECT_EQ(controls.gamma, 3.5);
  EXPECT_EQ(controls.font, (TStoredFont{0, 0, "DejaVu Sans", TFontPitch::fpFixed, 0, 0}));
  EXPECT_TRUE(controls.history.isEmpty());
  EXPECT_TRUE(store.SubKeys("").isEmpty());
}

// The list is stored under the key "<section>.<component>_<property>" as Count and Item0, Item1
// and so on. Items keep their blanks, and an empty item is stored as empty. Saving a shorter list
// removes the extra items.
TEST_F(FormStorageTest, StringListLivesInASiblingKey) {
  controls.history = {" C:\\a.ini ", "b.ini", ""};
  Storage().Save();
  const QString key = "SitesForm.SaveExport_HistoryList";
  EXPECT_EQ(store.SubKeys(""), (QStringList{"SitesForm", key}));
  EXPECT_EQ(Stored("Count", key), "3");
  EXPECT_EQ(Stored("Item0", key), " C:\\a.ini ");
  EXPECT_EQ(Stored("Item2", key), "");
  EXPECT_EQ(Stored("SaveExport_HistoryList"), "<missing>");

  controls.history = {"only"};
  Storage().Save();
  EXPECT_EQ(store.ValueNames(key), (QStringList{"Count", "Item0"}));

  // An empty list deletes the key; absurd counts are bounded.
  controls.history.clear();
  Storage().Save();
  EXPECT_FALSE(store.KeyExists(key));
  // A count of 2000000000 restores only 65536 items. Items with no stored value read as empty,
  // while stored ones such as Item1 are kept.
  store.Write(key, "Count", "2000000000");
  store.Write(key, "Item1", "second");
  Storage().Restore();
  EXPECT_EQ(controls.history.size(), 65536);
  EXPECT_EQ(controls.history[1], "second");
}

// Each rectangle is saved twice, once under a name with the screen size and once under the plain
// name, followed by Visible. Visible is 0 because the window was never shown.
TEST_F(FormStorageTest, PlacementValuesAndTheirRestore) {
  TStoredWindow window;
  window.Screen = {1920, 1080};
  window.Placement = {0, 3, {-1, -1}, {-8, -8}, 10, 20, 410, 320};
  TFormStorage s = Storage("MainForm");
  s.StoredProps.clear();
  s.Window = &window;
  s.Save();
  EXPECT_EQ(store.Values("MainForm"),
            (QList<QPair<QString, QString>>{{"Flags", "0"},
                                            {"ShowCmd", "3"},
                                            {"MinMaxPos(1920x1080)", "-1,-1,-8,-8"},
                                            {"MinMaxPos", "-1,-1,-8,-8"},
                                            {"NormPos(1920x1080)", "10,20,410,320"},
                                            {"NormPos", "10,20,410,320"},
                                            {"Visible", "0"}}));

  // Another screen: the plain names; a missing part keeps the current edge.
  store.Write("MainForm", "NormPos", "50,60,,");
  store.Write("MainForm", "ShowCmd", "6");
  window.Screen = {800, 600};
  window.Placement = {0, 1, {}, {}, 0, 0, 300, 200};
  s.Restore();
  EXPECT_TRUE(window.PositionRestored);
  EXPECT_EQ(window.Placement, (TFormPlacement{0, 6, {-1, -1}, {-8, -8}, 50, 60, 300, 200}));
  EXPECT_EQ(window.State, TWindowState::wsMinimized);

  // A fixed-size window only moves; a rectangle with left >= right is not applied.
  window.Sizeable = false;
  // A window that is not sizeable keeps its size of 250 by 140 (from 50..300 and 60..200) and only
  // moves its top left corner to 100,100.
  store.Write("MainForm", "NormPos(800x600)", "100,100,900,900");
  s.Restore();
  EXPECT_EQ(window.Placement.Right, 100 + 250);
  EXPECT_EQ(window.Placement.Bottom, 100 + 140);
  store.Write("MainForm", "NormPos(800x600)", "500,0,400,10");
  window.Sizeable = true;
  s.Restore();
  EXPECT_FALSE(window.PositionRestored);
  EXPECT_EQ(window.Placement.Left, 100);

  // No stored state: normal, or maximised for the main window of the program.
  store.DeleteValue("MainForm", "ShowCmd");
  s.Restore();
  EXPECT_EQ(window.State, TWindowState::wsNormal);
  window.MdiMainWindow = true;
  s.Restore();
  EXPECT_EQ(window.State, TWindowState::wsMaximized);
}

// An active storage saves nothing when it is closed or destroyed before WindowShown has restored
// it. After a restore it saves once, at the close or at the destroy, whichever comes first.
// Visible records whether the window was still shown when it saved.
TEST_F(FormStorageTest, ActiveStoreSavesOnlyAfterItWasRestored) {
  TStoredWindow window;
  TFormStorage s = Storage();
  s.Active = true;
  s.Window = &window;
  controls.url = "never restored";
  s.WindowClosed();
  s.WindowDestroyed();
  EXPECT_FALSE(store.KeyExists("SitesForm"));

  s.WindowShown();
  controls.url = "after restore";
  s.WindowDestroyed();
  EXPECT_EQ(Stored("SiteURL_Text"), "after restore");
  EXPECT_EQ(Stored("Visible"), "1");

  s.WindowShown();
  s.WindowClosed();
  controls.url = "changed after the close";
  s.WindowDestroyed();  // saved since the restore: nothing more
  EXPECT_EQ(Stored("SiteURL_Text"), "after restore");
  EXPECT_EQ(Stored("Visible"), "0");

  // Explicit saves of any store write whenever asked.
  TFormStorage site = Storage("Sites\\Cam");
  site.Save();
  EXPECT_EQ(Stored("SiteURL_Text", "Sites\\Cam"), "changed after the close");
}

// In registry mode the IniFileName "Sites" puts the section under the key "Sites\\Camera One". In
// INI mode the same value names and texts go to a file section, and the list goes to its own
// section named like the sibling key.
TEST_F(FormStorageTest, IniModeWritesTheSameNames) {
  controls = {"http://cam/", 5, 1, true, 0, fsBold, 0.5,
              {1, 2, "Mono", TFontPitch::fpFixed, 3, 0}, {"h1"}};
  const QString file = QString::fromStdString(dir.file("sites.ini"));
  TFormStorage registry = Storage("Camera One");
  registry.IniFileName = "Sites";
  registry.Save();
  TFormStorage ini = Storage("Camera One");
  ini.UseRegistry = false;
  ini.IniFileName = file;
  ini.Save();

  TIniFile read(file);
  EXPECT_EQ(read.ReadSections(), (QStringList{"Camera One", "Camera One.SaveExport_HistoryList"}));
  const auto values = store.Values("Sites\\Camera One");
  EXPECT_EQ(read.ReadSection("Camera One").size(), values.size());
  for (const auto& [name, text] : values)
    EXPECT_EQ(read.ReadString("Camera One", name, "<missing>"), text) << name.toStdString();
  EXPECT_EQ(read.ReadString("Camera One.SaveExport_HistoryList", "Item0"), "h1");

  const TControls saved = controls;
  controls = {};
  ini.Restore();
  EXPECT_EQ(controls.url, saved.url);
  EXPECT_EQ(controls.font, saved.font);
  EXPECT_EQ(controls.history, saved.history);
}

}  // namespace
