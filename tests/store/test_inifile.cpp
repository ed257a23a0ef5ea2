// The INI reader/writer: matching rules, limits, layout of written files.
#include <gtest/gtest.h>

#include "store/inifile.h"
#include "support/testutil.h"

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  rvtest::TempDir dir;
  QString file = QString::fromStdString(dir.file("sites.ini"));
  // Writes the raw bytes, so the tests control line ends and 8-bit text exactly.
  void Write(const QByteArray& text) { rvtest::WriteFile(file.toStdString(), text); }
  QByteArray Contents() const { return rvtest::ReadFile(file.toStdString()); }
};

// Section and key names match ignoring case. A repeated section is merged into the first, so Extra
// is found. For a repeated key the first value wins and its spelling is kept. A line with no
// equals sign is skipped, and CRLF and LF line ends both work. ReadSection lists key names in file
// order.
TEST_F(IniFileTest, ReadsTheWindowsLayoutIgnoringCase) {
  Write("; exported sites\r\n"
        "[Camera One]\r\n"
        "SiteTitle_Text=Camera One\r\n"
        "  FileCaptMask_Text =  \"Camera One - \"dd mmm yyyy hh:nn:ss\" \"  \r\n"
        "siteurl_text=http://first/\r\n"
        "SiteURL_Text=http://second/\r\n"
        "line without equals sign\r\n"
        "\r\n"
        "[Empty]\n"
        "[camera one]\n"
        "Extra=1\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadSections(), (QStringList{"Camera One", "Empty"}));
  EXPECT_EQ(ini.ReadString("CAMERA ONE", "sitetitle_text"), "Camera One");
  // Quotes are part of the value; only the blanks around it go.
  EXPECT_EQ(ini.ReadString("Camera One", "FileCaptMask_Text"),
            "\"Camera One - \"dd mmm yyyy hh:nn:ss\" \"");
  EXPECT_EQ(ini.ReadString("Camera One", "SiteURL_Text"), "http://first/");
  EXPECT_EQ(ini.ReadString("Camera One", "Extra"), "1");
  EXPECT_EQ(ini.ReadString("Camera One", "Missing", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadString("Nowhere", "SiteTitle_Text", "dflt"), "dflt");
  EXPECT_EQ(ini.ReadSection("camera one"),
            (QStringList{"SiteTitle_Text", "FileCaptMask_Text", "siteurl_text", "Extra"}));
  EXPECT_TRUE(ini.SectionExists("EMPTY"));
  EXPECT_TRUE(ini.ReadSection("Empty").isEmpty());
}

// Values are cut to MaxValueLength. The section list is bounded in bytes: "S" takes 2, each
// 100-character name takes 101 and the list end takes 1, so 81 names make 2 + 8181 + 1 = 8184
// bytes and an 82nd would make 8285.
TEST_F(IniFileTest, LimitsOfValuesAndTheSectionList) {
  const QByteArray longValue(2000, 'v');
  QByteArray text = "[S]\r\nLong=" + longValue + "\r\n";
  // 100-byte names: 81 fit with their terminators and the list's end, the 82nd not.
  for (int i = 0; i < 90; ++i)
    text += "[" + QByteArray::number(i).rightJustified(100, '0') + "]\r\n";
  Write(text);
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "Long").size(), TIniFile::MaxValueLength);
  const QStringList sections = ini.ReadSections();
  ASSERT_EQ(sections.size(), 1 + 81);  // "S" takes 2 bytes, each other 101, the end 1
  EXPECT_EQ(sections.last(), QByteArray::number(80).rightJustified(100, '0'));
}

// Changes are held until UpdateFile; the block ends the first object before the file is read.
// Sections keep the order they were made in. A key written in a different case replaces the value
// under its first spelling. CR and LF in a value become blanks, so a value cannot start a new
// line. Each section with keys ends in a blank line.
TEST_F(IniFileTest, WritesCrlfLayoutAtomically) {
  {
    TIniFile ini(file);
    ini.WriteString("Beta", "SiteTitle_Text", "Beta");
    ini.AddSection("Bare");
    ini.WriteString("Alpha", "A", "  trimmed  ");
    ini.WriteString("alpha", "a", "second\r\nInjected=1");
    ini.WriteString("Alpha", "B", "");
    ini.UpdateFile();
  }
  EXPECT_EQ(Contents(),
            "[Beta]\r\nSiteTitle_Text=Beta\r\n\r\n"
            "[Bare]\r\n"
            "[Alpha]\r\nA=second  Injected=1\r\nB=\r\n\r\n");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadSection("Alpha"), (QStringList{"A", "B"}));
  // Deleting a key and erasing a section both match names ignoring case.
  ini.DeleteKey("ALPHA", "a");
  ini.EraseSection("beta");
  ini.UpdateFile();
  EXPECT_EQ(Contents(), "[Bare]\r\n[Alpha]\r\nB=\r\n\r\n");
  // A key containing '=' or a section containing ']' could not be read back as written, so both
  // throw EIniFile.
  EXPECT_THROW(ini.WriteString("Alpha", "x=y", "1"), EIniFile);
  EXPECT_THROW(ini.WriteString("A]b", "x", "1"), EIniFile);
}

// The bytes E9 and FC are read as é and ü, and "CAFÉ" matches the section ignoring case even
// beyond ASCII.
TEST_F(IniFileTest, EightBitFilesAndErrors) {
  Write("[Caf\xE9]\r\nName=M\xFCnchen\r\n");
  TIniFile latin(file);
  EXPECT_EQ(latin.ReadString("CAFÉ", "Name"), "München");

  // A missing file reads as empty. Writing to a directory that does not exist fails only at
  // UpdateFile.
  EXPECT_TRUE(TIniFile(QString::fromStdString(dir.file("missing.ini"))).ReadSections().isEmpty());
  TIniFile unwritable(QString::fromStdString(dir.file("no/such/dir/x.ini")));
  unwritable.WriteString("S", "N", "V");
  EXPECT_THROW(unwritable.UpdateFile(), EIniFile);
}

}  // namespace
