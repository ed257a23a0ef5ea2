// JPEG reading and writing, checked against libjpeg-turbo's own tools and
// ImageMagick on files made at test time.
#include <gtest/gtest.h>

#include <QBuffer>
#include <algorithm>
#include <cstring>

#include "pictures/fileformat.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// The source pictures are written once per suite into a shared temporary directory, and every test
// is skipped when cjpeg, djpeg or ImageMagick's convert is absent.
class JpegTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning without creating dir_ is the signal SetUp uses to skip each test.
    if (!Have("cjpeg") || !Have("djpeg") || !Have("convert")) return;
    dir_ = new TempDir;
    WritePpm(dir_->file("wide.ppm"), Pattern(64, 48));
    WritePpm(dir_->file("odd.ppm"), Pattern(37, 23, 7));
    WritePpm(dir_->file("dot.ppm"), Pattern(1, 1, 3));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "cjpeg, djpeg or convert missing";
  }
  // PGSettings() is process-wide and the tests set quality, progressive mode and DCT method in it;
  // resetting it here keeps those values out of later tests.
  void TearDown() override {
    SetPGPrompt({});
    PGSettings() = TPGSettings();
  }

  static std::string file(const std::string& name) { return dir_->file(name); }

  // cjpeg of one of the source pictures into name.
  static std::string cjpeg(const std::string& source, const std::string& args, const std::string& name) {
    RunOk("cjpeg " + args + " -outfile " + file(name) + " " + file(source));
    return file(name);
  }

  static RGBImage djpeg(const std::string& path) {
    // The reference decode uses djpeg's integer DCT and writes PNM to standard output. The tests
    // demand exact equality with it.
    return ReadBinaryPnm(QByteArray::fromStdString(RunOk("djpeg -dct int -pnm " + path)));
  }

  static inline TempDir* dir_ = nullptr;
};

void load(TPixelGraphic& picture, const std::string& path, TPGWarningAction action = pgwaRaise) {
  // With the default pgwaRaise, any library warning becomes an error.
  picture.ReadWarningAction = action;
  picture.LoadFromFile(QString::fromStdString(path));
}

// A 24-bit picture holding image.
void fill(TPixelGraphic& picture, const RGBImage& image) {
  picture.SetSize(image.width, image.height, pf24Bit);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int x = 0; x < image.width; ++x)
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = image.rgb[(size_t(y) * image.width + x) * 3 + 2 - c];
  }
}

// Type and component count of the first frame header (SOFn) of a JPEG file.
struct Frame {
  int marker = 0;
  int components = 0;
};

// Walks the segments after SOI at offset 2; each one is FF, a marker byte and a big-endian length
// that counts its own two bytes. For SOF0 to SOF2 the component count sits at offset 9, after
// precision, height and width. Any byte other than FF, or running out of data, yields zeros.
Frame firstFrame(const QByteArray& data) {
  const auto* d = reinterpret_cast<const uint8_t*>(data.constData());
  for (qsizetype i = 2; i + 9 < data.size();) {
    if (d[i] != 0xFF) return {};
    const int marker = d[i + 1];
    if (marker >= 0xC0 && marker <= 0xC2) return {marker, d[i + 9]};
    i += 2 + (d[i + 2] << 8 | d[i + 3]);
  }
  return {};
}

// Only JPG errors are caught; any other exception fails the test. The fixed string marks a call
// that did not throw.
std::string message(const std::function<void()>& f) {
  try {
    f();
  } catch (const EPGJPGFileFormatReaderWriter& e) {
    return e.what();
  }
  return "(no JPG error)";
}

TEST_F(JpegTest, DecodesLikeDjpegPixelForPixel) {
  struct Case {
    const char* source;
    const char* args;
    bool grey;
  };
  // The cases cover 4:2:0, 4:4:4 and 4:2:2 sampling, progressive, grey, arithmetic coding and
  // restart intervals, with sizes that are not multiples of the block size and a 1x1 picture.
  const Case cases[] = {
      {"wide.ppm", "-quality 85 -sample 2x2", false},     // 4:2:0
      {"wide.ppm", "-quality 95 -sample 1x1", false},     // 4:4:4
      {"wide.ppm", "-quality 75 -sample 2x1", false},     // 4:2:2
      {"wide.ppm", "-quality 80 -progressive", false},
      {"wide.ppm", "-quality 90 -grayscale", true},
      {"odd.ppm", "-quality 85 -sample 2x2", false},
      {"odd.ppm", "-quality 85 -grayscale -progressive", true},
      {"odd.ppm", "-quality 60 -arithmetic", false},
      {"odd.ppm", "-quality 85 -restart 1", false},
      {"dot.ppm", "-quality 85", false},
      {"dot.ppm", "-grayscale", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.args);
    const std::string path = cjpeg(c.source, c.args, "case" + std::to_string(n++) + ".jpg");
    TPixelGraphic picture;
    load(picture, path);
    EXPECT_EQ(picture.PixelFormat(), c.grey ? pf8Bit : pf24Bit);
    if (c.grey) {
      EXPECT_EQ(picture.PaletteKind(), pkGray256);
    }
    EXPECT_EQ(DescribeDifference(PictureRGB(picture), djpeg(path)), "");
  }
}

TEST_F(JpegTest, CmykAndBadIndexAreRefused) {
  RunOk("convert " + file("wide.ppm") + " -colorspace CMYK " + file("cmyk.jpg"));
  TPixelGraphic picture;
  EXPECT_EQ(message([&] { load(picture, file("cmyk.jpg")); }), "JPG: Not supported subformat");
  EXPECT_TRUE(picture.Empty());

  QBuffer buffer;
  buffer.setData(ReadFile(cjpeg("wide.ppm", "", "plain.jpg")));
  buffer.open(QIODevice::ReadOnly);
  TFileFormatReader* reader = FindReader(buffer, "jpg");
  ASSERT_NE(reader, nullptr);
  EXPECT_STREQ(reader->ClassName(), "TJPGFileFormatReader");
  // Only index 0 exists in a JPEG, so index 1 is refused.
  EXPECT_EQ(message([&] { reader->Read(buffer, picture, 1); }), "JPG: Index invalid");
}

TEST_F(JpegTest, BrokenDataGivesLibraryErrorAndEmptyPicture) {
  const QByteArray whole = ReadFile(cjpeg("wide.ppm", "", "whole.jpg"));
  QByteArray badTable = whole;
  // The DHT segment is FF C4, a two-byte length and a class/id byte. Offset 5 is thus the count of
  // 1-bit codes, and 255 codes cannot fit.
  badTable[badTable.indexOf("\xFF\xC4") + 5] = char(0xFF);  // code counts that overflow the table
  // Everything before the first frame header, then EOI, so the tables are present but there is no
  // image.
  QByteArray noImage = whole.left(whole.indexOf("\xFF\xC0")) + QByteArray("\xFF\xD9", 2);
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"signature only", QByteArray("\xFF\xD8", 2), "JPG: Premature end of JPEG file"},
      {"tables only", noImage, "JPG: JPEG datastream contains no image"},
      {"bad table", badTable, "JPG: Bogus Huffman table definition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file("broken.jpg"), c.bytes);
    TPixelGraphic picture;
    EXPECT_EQ(message([&] { load(picture, file("broken.jpg")); }), c.expected);
    EXPECT_TRUE(picture.Empty());
  }
}

TEST_F(JpegTest, EndlessScansAreCutOff) {
  // The last scan repeated: libjpeg only warns about the bogus progression,
  // so without a limit a small file would keep the decoder busy for long.
  const QByteArray whole = ReadFile(cjpeg("wide.ppm", "-progressive", "scans.jpg"));
  // The last scan runs from its SOS marker up to the final EOI; repeating it 300 times and closing
  // with EOI makes the bogus progression.
  const qsizetype last = whole.lastIndexOf("\xFF\xDA");
  const QByteArray scan = whole.mid(last, whole.size() - 2 - last);
  WriteFile(file("endless.jpg"), whole.left(whole.size() - 2) + scan.repeated(300) + QByteArray("\xFF\xD9", 2));
  TPixelGraphic picture;
  EXPECT_EQ(message([&] { load(picture, file("endless.jpg"), pgwaIgnore); }),
            "JPG: Too many scans in a progressive file");
  // Three repeats stay under the limit and load, since warnings are ignored.
  WriteFile(file("endless.jpg"), whole.left(whole.size() - 2) + scan.repeated(3) + QByteArray("\xFF\xD9", 2));
  load(picture, file("endless.jpg"), pgwaIgnore);
  EXPECT_EQ(picture.Width(), 64);
}

TEST_F(JpegTest, TruncatedFileWarningFollowsWarningAction) {
  const QByteArray whole = ReadFile(cjpeg("wide.ppm", "-quality 90", "full.jpg"));
  WriteFile(file("cut.jpg"), whole.left(whole.size() / 2));
  struct Case {
    TPGWarningAction action;
    bool answer;
    const char* error;  // empty: the picture loads
    TPGPromptButtons buttons;
  };
  // Only an OK/Cancel box answered false aborts the load; pgwaRaise fails with libjpeg's own
  // warning text.
  const Case cases[] = {
      {pgwaIgnore, true, "", TPGPromptButtons::OK},
      {pgwaOKBox, true, "", TPGPromptButtons::OK},
      {pgwaOKCancelBox, true, "", TPGPromptButtons::OKCancel},
      {pgwaOKCancelBox, false, "JPG: Operation aborted on user request", TPGPromptButtons::OKCancel},
      {pgwaRaise, true, "JPG: Premature end of JPEG file", TPGPromptButtons::OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.action));
    std::vector<std::string> asked;
    TPGPromptButtons buttons{};
    SetPGPrompt([&](const std::string& title, const std::string& text, TPGPromptButtons b) {
      asked.push_back(title + "|" + text);
      buttons = b;
      return c.answer;
    });
    TPixelGraphic picture;
    const std::string error = message([&] { load(picture, file("cut.jpg"), c.action); });
    if (*c.error) {
      EXPECT_EQ(error, c.error);
      EXPECT_TRUE(picture.Empty());
    } else {
      EXPECT_EQ(picture.Width(), 64);
      EXPECT_EQ(picture.Height(), 48);
    }
    const bool boxed = c.action == pgwaOKBox || c.action == pgwaOKCancelBox;
    ASSERT_EQ(asked.size(), boxed ? 1u : 0u);  // one question per picture, however many warnings
    if (boxed) {
      EXPECT_EQ(asked[0], "JPG Warning|Premature end of JPEG file");
      EXPECT_EQ(buttons, c.buttons);
    }
  }
}

TEST_F(JpegTest, ReaderReportsEveryScanlineAndStopsOnAbort) {
  const std::string path = cjpeg("odd.ppm", "", "progress.jpg");
  // Steps start at 1, so abortAfter 0 never matches and the whole 37x23 picture is read.
  for (const int abortAfter : {0, 5}) {
    SCOPED_TRACE(abortAfter);
    std::vector<std::pair<int, int>> steps;
    int starts = 0, ends = 0;
    TPixelGraphic picture;
    picture.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
    picture.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    picture.OnProgress = [&](TPixelGraphic*, int step, int max, bool& abort) {
      steps.emplace_back(step, max);
      abort = step == abortAfter;
    };
    load(picture, path);
    const int expected = abortAfter ? abortAfter : 23;
    ASSERT_EQ(int(steps.size()), expected);
    EXPECT_EQ(steps.front(), std::make_pair(1, 23));
    EXPECT_EQ(steps.back(), std::make_pair(expected, 23));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(picture.Height(), 23);
    if (abortAfter) {
      // Rows read before the abort hold the picture, the rest stay cleared.
      const RGBImage got = PictureRGB(picture), want = djpeg(path);
      // Each row of 37 pixels takes 111 bytes of RGB, so this compares the first abortAfter rows
      // and then checks that the last row is still zero.
      EXPECT_EQ(std::vector<uint8_t>(got.rgb.begin(), got.rgb.begin() + 37 * 3 * abortAfter),
                std::vector<uint8_t>(want.rgb.begin(), want.rgb.begin() + 37 * 3 * abortAfter));
      EXPECT_TRUE(std::all_of(got.rgb.end() - 37 * 3, got.rgb.end(), [](uint8_t v) { return v == 0; }));
    }
  }
}

TEST_F(JpegTest, WrittenFilesMatchCjpegWithTheSameSettings) {
  struct Case {
    const char* source;
    int quality;
    bool progressive;
    TJPEGDCTMethod method;
    const char* cjpegArgs;
  };
  const Case cases[] = {
      {"wide.ppm", 80, false, jdmFloatingPoint, "-quality 80 -dct float"},
      {"wide.ppm", 95, true, jdmIntegerAccurate, "-quality 95 -dct int -progressive"},
      {"odd.ppm", 40, false, jdmIntegerFast, "-quality 40 -dct fast"},
      {"dot.ppm", 80, false, jdmFloatingPoint, "-quality 80 -dct float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.cjpegArgs);
    const RGBImage source = ReadBinaryPnm(ReadFile(file(c.source)));
    TPixelGraphic picture;
    fill(picture, source);
    PGSettings().JPEGQuality = c.quality;
    PGSettings().JPEGProgressive = c.progressive;
    PGSettings().JPEGDCTMethod = c.method;
    int rows = 0;
    picture.OnProgress = [&](TPixelGraphic*, int step, int max, bool&) {
      EXPECT_EQ(step, ++rows);
      EXPECT_EQ(max, source.height);
    };
    picture.SaveToFile(QString::fromStdString(file("out.jpg")));
    EXPECT_EQ(rows, source.height);

    const QByteArray written = ReadFile(file("out.jpg"));
    // 0xC2 is the progressive frame marker and 0xC0 the baseline one.
    EXPECT_EQ(firstFrame(written).marker, c.progressive ? 0xC2 : 0xC0);
    EXPECT_EQ(firstFrame(written).components, 3);
    const RGBImage decoded = djpeg(file("out.jpg"));
    // Our file and cjpeg's, both decoded by djpeg, must be identical. This ties the quality, DCT
    // and progressive settings to cjpeg's meaning. The PSNR check and the ImageMagick decode then
    // confirm the result against the source picture and a second decoder.
    EXPECT_EQ(DescribeDifference(decoded, djpeg(cjpeg(c.source, c.cjpegArgs, "ref.jpg"))), "");
    EXPECT_GT(Psnr(decoded, source), 20);
    EXPECT_EQ(DescribeDifference(OracleDecode(file("out.jpg")), decoded), "");
  }
}

TEST_F(JpegTest, QualitySettingChangesTheFile) {
  TPixelGraphic picture;
  fill(picture, Pattern(64, 48));
  QByteArray sizes[2];
  for (const int quality : {30, 95}) {
    PGSettings().JPEGQuality = quality;
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer, "jpg");
    // Index 0 holds the quality 30 output and index 1 the quality 95 output.
    sizes[quality == 95] = buffer.data();
  }
  EXPECT_LT(sizes[0].size() * 2, sizes[1].size());
}

TEST_F(JpegTest, GreyLoadsAsGreyAndSavesAsOneComponent) {
  TPixelGraphic picture;
  load(picture, cjpeg("wide.ppm", "-grayscale -quality 95", "grey.jpg"));
  ASSERT_EQ(picture.ColorResolution(), cr256Grays);
  // Upper-case and alias extensions reach the same writer, and grey must stay a single component
  // each time.
  for (const char* extension : {"jpg", "JPEG", "jif"}) {
    SCOPED_TRACE(extension);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.SaveToStream(buffer, extension);
    EXPECT_EQ(firstFrame(buffer.data()).components, 1);
    WriteFile(file("grey-out.jpg"), buffer.data());
    EXPECT_GT(Psnr(djpeg(file("grey-out.jpg")), PictureRGB(picture)), 38);
  }
}

TEST_F(JpegTest, WriterTakesOnly24BitOrGrey) {
  TPixelGraphic picture;
  picture.SetSize(8, 8, pf8Bit);
  picture.SetPaletteCount(200);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  // Called directly, the writer refuses an 8-bit palette picture. The save path instead converts
  // it first, with pgwaIgnore so no prompt is needed.
  EXPECT_EQ(message([&] { FindWriter("jpg")->Write(buffer, picture); }), "JPG: Invalid value for BitCount");
  EXPECT_STREQ(FindWriter("jpg")->ClassName(), "TJPGFileFormatWriter");

  // Through the save path a palette picture is converted to colour first.
  picture.SaveColorResWarningAction = pgwaIgnore;
  picture.SaveToStream(buffer, "jpg");
  EXPECT_EQ(firstFrame(buffer.data()).components, 3);
}

TEST_F(JpegTest, WriteFailureOfTheDeviceIsReported) {
  TPixelGraphic picture;
  fill(picture, Pattern(64, 48));
  QBuffer readOnly;
  readOnly.open(QIODevice::ReadOnly);
  // Writing to a QBuffer opened read-only fails, and the writer must report that rather than
  // return normally.
  EXPECT_EQ(message([&] { FindWriter("jpg")->Write(readOnly, picture); }), "JPG: Write failed");
}

TEST(JpegRegistry, ExtensionsAndDialogListing) {
  for (const char* extension : {"jpg", "jpeg", "jif"}) {
    SCOPED_TRACE(extension);
    TFileFormatWriter* writer = FindWriter(extension);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Description, "JPEG (JFIF compliant)");
    // Only the "jpg" alias is listed in the dialog.
    EXPECT_EQ(writer->ListInDialog, QString(extension) == "jpg");
    EXPECT_EQ(writer->CanWriteResolutions, 1 << cr256Grays | 1 << crTrueColor);
    const auto& readers = FileFormatReaders();
    const auto reader = std::find_if(readers.begin(), readers.end(),
                                     [&](const auto& r) { return r->Extension == extension; });
    ASSERT_NE(reader, readers.end());
    EXPECT_TRUE((*reader)->DetectsContent);
    EXPECT_TRUE((*reader)->ListInDialog);
    const uint8_t head[] = {0xFF, 0xD8, 0xFF};
    // FF D8 FF is accepted as a signature, but a single byte is too short to match.
    EXPECT_TRUE((*reader)->IsFormat(head, 3));
    EXPECT_FALSE((*reader)->IsFormat(head, 1));
  }
}

}  // namespace
