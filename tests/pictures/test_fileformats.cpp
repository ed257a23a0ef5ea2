// Loading and saving through the registries, with stand-in formats so the
// rules are seen apart from any real file format.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include "pictures/fileformat.h"
#include "support/testutil.h"

namespace {

// Reads "ZZ" + width + height + format byte + raw palette indices / colours.
class TZzzReader : public TFileFormatReader {
 public:
  explicit TZzzReader(const char* ext, bool detects) {
    Extension = ext;
    Description = "Test";
    DetectsContent = detects;
  }
  const char* ClassName() const override { return "TZzzReader"; }
  bool IsFormat(const uint8_t* head, int size) const override {
    return size >= 2 && head[0] == 'Z' && head[1] == 'Z';
  }
  void Read(QIODevice& stream, TPixelGraphic& picture, int) override {
    const QByteArray d = stream.readAll();
    if (d.size() < 5) throw EPixelGraphic(TPGMsg::UnexpectedEOF);
    picture.SetSize(uchar(d[2]), uchar(d[3]), TPixelFormat(d[4]));
    if (picture.PixelFormat() == pf8Bit) picture.SetPaletteKind(pkGray256);
    for (int i = 5; i < d.size(); ++i)
      picture.SetPixel((i - 5) % picture.Width(), (i - 5) / picture.Width(), uchar(d[i]));
    picture.Gamma = gammaToReport;
    if (failAfterSize) throw EPixelGraphic(TPGMsg::UnexpectedEOF);
  }
  TPGFileInfo Info(QIODevice&) override { return {}; }
  long double gammaToReport = 1.8L;
  bool failAfterSize = false;
};

// Writes nothing but a marker; remembers the picture it was given.
class TZzzWriter : public TFileFormatWriter {
 public:
  TZzzWriter(const char* ext, uint8_t resolutions, bool fail = false) : fail_(fail) {
    Extension = ext;
    Description = "Zed Format";
    CanWriteResolutions = resolutions;
  }
  const char* ClassName() const override { return "TZzzWriter"; }
  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    PGWriteMarker(stream);
    written = picture.ColorResolution();
    writtenFormat = picture.PixelFormat();
    if (fail_) throw EPixelGraphic(TPGMsg::Failed, "Write");
  }
  static void PGWriteMarker(QIODevice& stream) { stream.write("ZZ"); }
  int written = -1;
  int writtenFormat = -1;

 private:
  bool fail_;
};

TZzzReader* zzzReader;
TZzzReader* tgaLikeReader;
TZzzWriter* grayOnly;
TZzzWriter* trueOnly;
TZzzWriter* nothing;
TZzzWriter* failing;

class FileFormats : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (zzzReader) return;
    auto& readers = FileFormatReaders();
    readers.push_back(std::make_unique<TZzzReader>("zzz", true));
    zzzReader = static_cast<TZzzReader*>(readers.back().get());
    readers.push_back(std::make_unique<TZzzReader>("yyy", false));
    tgaLikeReader = static_cast<TZzzReader*>(readers.back().get());
    auto& writers = FileFormatWriters();
    writers.push_back(std::make_unique<TZzzWriter>("zg", 1 << cr256Grays));
    grayOnly = static_cast<TZzzWriter*>(writers.back().get());
    writers.push_back(std::make_unique<TZzzWriter>("zt", 1 << crTrueColor));
    trueOnly = static_cast<TZzzWriter*>(writers.back().get());
    writers.push_back(std::make_unique<TZzzWriter>("zn", 0));
    nothing = static_cast<TZzzWriter*>(writers.back().get());
    writers.push_back(std::make_unique<TZzzWriter>("zf", 0xFF, true));
    failing = static_cast<TZzzWriter*>(writers.back().get());
  }
  void SetUp() override {
    zzzReader->gammaToReport = 1.8L;
    zzzReader->failAfterSize = false;
    SetPGPrompt({});
  }
  void TearDown() override { SetPGPrompt({}); }

  static void load(TPixelGraphic& p, const QByteArray& data, const QString& ext) {
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    p.LoadFromStream(buffer, ext);
  }
  static QByteArray save(TPixelGraphic& p, const QString& ext) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    p.SaveToStream(buffer, ext);
    return buffer.data();
  }
};

// Each load resets the picture, so the Width check sees only the first load. A reader that detects
// content is chosen by its signature alone: the bytes start with ZZ, so the "zzz" reader takes
// them even under the extension "whatever".
TEST_F(FileFormats, ContentDecidesThenExtensionForNonDetectingReaders) {
  TPixelGraphic p;
  load(p, QByteArray("ZZ\x02\x01\x03", 5), "whatever");
  EXPECT_EQ(p.Width(), 2);
  // The same bytes behind an unknown signature are found only by extension.
  EXPECT_THROW(load(p, QByteArray("QQ\x02\x01\x03", 5), "zzz"), EPGUnknownFileFormat);
  try {
    load(p, QByteArray("QQ", 2), "");
    FAIL();
  } catch (const EPGUnknownFileFormat& e) {
    EXPECT_STREQ(e.what(), "Unknown file format");
  }
  // A leading dot and upper case still select the non-detecting "yyy" reader by extension, even
  // though the empty buffer has no bytes to look at.
  EXPECT_EQ(FindReader(*std::make_unique<QBuffer>(), ".YYY"), tgaLikeReader);
}

// The picture starts as 5x5 at 8 bits. The reader then sizes it to 2x2 and fills it before
// throwing. The test expects neither size to survive: the picture must come back empty and at 24
// bits.
TEST_F(FileFormats, FailedLoadLeavesAnEmptyPicture) {
  TPixelGraphic p;
  p.SetSize(5, 5, pf8Bit);
  zzzReader->failAfterSize = true;
  EXPECT_THROW(load(p, QByteArray("ZZ\x02\x02\x03", 5), ""), EPixelGraphic);
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.PixelFormat(), pf24Bit);
}

// Data "ZZ 01 01 02 80" is a 1x1 picture whose one pixel byte is 0x80 = 128. With a reported gamma
// of 2.2, the expected value is 255 * (128/255)^(2.2/1.8) = 255 * 0.4307 ≈ 109.8, which rounds to
// 110. After correction the picture reports gamma 1.8.
TEST_F(FileFormats, GammaCorrectionOnLoad) {
  TPixelGraphic p;
  zzzReader->gammaToReport = 2.2L;  // corrected by (i/255)^(2.2/1.8)
  load(p, QByteArray("ZZ\x01\x01\x02\x80", 6), "");
  EXPECT_EQ(p.PixelColor(0, 0), PGRGB(110, 110, 110));
  EXPECT_EQ(double(p.Gamma), 1.8);
  // 1.85 / 1.8 ≈ 1.028, which is under the 5 % band, so the pixel keeps its raw 128 and no
  // correction runs.
  zzzReader->gammaToReport = 1.85L;  // within 5 %: left alone
  load(p, QByteArray("ZZ\x01\x01\x02\x80", 6), "");
  EXPECT_EQ(p.PixelColor(0, 0), PGRGB(128, 128, 128));
}

// "ZT" in upper case still reaches the "zt" writer. That writer only accepts true colour, and a
// 24-bit picture already is true colour, so it receives the picture at crTrueColor.
TEST_F(FileFormats, SaveChoosesWriterByExtensionIgnoringCase) {
  TPixelGraphic p;
  p.SetSize(2, 2, pf24Bit);
  EXPECT_EQ(save(p, "ZT"), QByteArray("ZZ"));
  EXPECT_EQ(trueOnly->written, crTrueColor);
  try {
    save(p, "GIF");
    FAIL();
  } catch (const EPGUnknownExtension& e) {
    // The registry has no GIF writer, so "GIF" is unknown. The message is expected to show the
    // extension in lower case.
    EXPECT_STREQ(e.what(), "Unknown file extension \"gif\"");
  }
  try {
    // "zn" was registered with a resolution mask of 0, so the save fails before anything is
    // written, and the error names the writer's class.
    save(p, "zn");
    FAIL();
  } catch (const EPGCanWriteResolutionsEmpty& e) {
    EXPECT_STREQ(e.what(), "TZzzWriter.CanWriteResolutions is empty");
  }
}

// The picture is 24-bit and "zg" only accepts 256 grays, so every save here needs a conversion.
// SaveColorResWarningAction decides whether that conversion is silent, asks the user or fails.
TEST_F(FileFormats, ColourResolutionConversionFollowsTheWarningAction) {
  TPixelGraphic p;
  p.SetSize(3, 2, pf24Bit);
  p.SaveColorResWarningAction = pgwaIgnore;
  save(p, "zg");
  EXPECT_EQ(grayOnly->written, cr256Grays);
  EXPECT_EQ(p.PixelFormat(), pf24Bit);  // the picture itself is untouched

  std::string asked;
  // The prompt says yes to the OK-only box and no to the OK/Cancel box. This lets one callback
  // drive both the proceed path and the cancel path.
  SetPGPrompt([&](const std::string&, const std::string& text, TPGPromptButtons buttons) {
    asked = text;
    return buttons == TPGPromptButtons::OK;  // OK box answered, OK/Cancel cancelled
  });
  p.SaveColorResWarningAction = pgwaOKBox;
  save(p, "zg");
  EXPECT_EQ(asked,
            "The graphic cannot be saved to a Zed Format file with the current color resolution "
            "(16.7 million colors).\r\rThe graphic will be saved with a different color resolution "
            "(256 shades of gray).");
  // The OK/Cancel box gets false from the prompt. A cancelled conversion is expected to throw
  // EPGCannotWriteColorRes rather than save.
  p.SaveColorResWarningAction = pgwaOKCancelBox;
  try {
    save(p, "zg");
    FAIL();
  } catch (const EPGCannotWriteColorRes& e) {
    EXPECT_STREQ(e.what(),
                 "The graphic cannot be saved with to a Zed Format file with the current color "
                 "resolution (16.7 million colors)");
  }
  // The prompt text is cleared first, so the emptiness check below can show that pgwaRaise throws
  // without calling the prompt.
  asked.clear();
  p.SaveColorResWarningAction = pgwaRaise;
  EXPECT_THROW(save(p, "zg"), EPGCannotWriteColorRes);
  EXPECT_TRUE(asked.empty());
}

// The "zf" writer writes its marker and then throws. For a new path the test expects no file
// afterwards. For an existing path it expects the old bytes intact and no extra file left in the
// directory.
TEST_F(FileFormats, FailedSaveLeavesNoFileAndKeepsAnOldOne) {
  rvtest::TempDir dir;
  TPixelGraphic p;
  p.SetSize(2, 2, pf24Bit);
  const QString fresh = QString::fromStdString(dir.file("a.zf"));
  EXPECT_THROW(p.SaveToFile(fresh), EPixelGraphic);
  EXPECT_FALSE(QFile::exists(fresh));

  const QString old = QString::fromStdString(dir.file("b.zf"));
  rvtest::WriteFile(old.toStdString(), "precious");
  EXPECT_THROW(p.SaveToFile(old), EPixelGraphic);
  EXPECT_EQ(rvtest::ReadFile(old.toStdString()), QByteArray("precious"));
  // Only b.zf may remain; any other file here would be a leftover from the failed save.
  EXPECT_EQ(QDir(QString::fromStdString(dir.path())).entryList(QDir::Files).size(), 1);
}

TEST(FileFormatRegistry, LibraryOrderAndDescriptions) {
  // Extension, description, detects content, listed, writer resolutions (-1: no writer).
  struct Row {
    const char* ext;
    const char* description;
    bool detects;
    int resolutions;
    bool writerListed;
  };
  // Aliases share a description. Every reader is listed in the dialog, but among the writers only
  // the first alias of a format is listed. A resolutions value of -1 marks a reader-only format.
  const Row rows[] = {
      {"bmp", "Bitmap", true, 0xFF, true},
      {"dib", "Bitmap", true, 0xFF, false},
      {"rle", "Bitmap", true, -1, false},
      {"jpg", "JPEG (JFIF compliant)", true, 0xA0, true},
      {"jpeg", "JPEG (JFIF compliant)", true, 0xA0, false},
      {"jif", "JPEG (JFIF compliant)", true, 0xA0, false},
      {"png", "Portable Network Graphics", true, 0xFF, true},
      {"pcx", "Paintbrush", true, -1, false},
      {"pbm", "Portable Bitmap", true, 0x01, true},
      {"pgm", "Portable Graymap", true, 0x20, true},
      {"ppm", "Portable Pixelmap", true, 0x80, true},
      {"tga", "Truevision Targa", false, 0xC0, true},
      {"tif", "Tagged Image File Format", true, 0xFD, true},
      {"tiff", "Tagged Image File Format", true, 0xFD, false},
      {"gif", "GIF", true, -1, false},
  };
  std::vector<TFileFormatReader*> readers;
  for (auto& r : FileFormatReaders())
    if (r->Extension.size() <= 4 && r->Description != "Test") readers.push_back(r.get());
  ASSERT_EQ(readers.size(), std::size(rows));
  size_t w = 0;
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].ext);
    EXPECT_EQ(readers[i]->Extension, rows[i].ext);
    EXPECT_EQ(readers[i]->Description, rows[i].description);
    EXPECT_EQ(readers[i]->DetectsContent, rows[i].detects);
    EXPECT_TRUE(readers[i]->ListInDialog);
    if (rows[i].resolutions < 0) continue;
    TFileFormatWriter* writer = FileFormatWriters()[w++].get();
    EXPECT_EQ(writer->Extension, rows[i].ext);
    EXPECT_EQ(writer->Description, rows[i].description);
    EXPECT_EQ(writer->CanWriteResolutions, rows[i].resolutions);
    EXPECT_EQ(writer->ListInDialog, rows[i].writerListed);
  }
}

}  // namespace
