// Targa reading and writing, checked pixel for pixel against ImageMagick.
#include <gtest/gtest.h>

#include <QBuffer>

#include "pictures/fileformat.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Loads bytes the way a downloaded picture is loaded, chosen by the extension.
void LoadBytes(TPixelGraphic& picture, const QByteArray& bytes, const QString& extension = "tga") {
  // QBuffer needs a non-const QByteArray pointer, so the const argument is copied first and the
  // buffer reads that copy, which lives until LoadFromStream returns.
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  // The extension alone picks the reader: TgaRegistry shows ".TGA" accepted while "bin" or an
  // empty extension throws EPGUnknownFileFormat for the same bytes.
  picture.LoadFromStream(buffer, extension);
}

// Returns the message of the Targa reader's exception, after checking that the failed load left
// the picture empty, or "no error" when the bytes load; any other exception type is not caught
// here and fails the calling test.
std::string LoadError(const QByteArray& bytes) {
  TPixelGraphic picture;
  try {
    LoadBytes(picture, bytes);
  } catch (const EPGTGAFileFormatReader& e) {
    EXPECT_TRUE(picture.Empty());
    return e.what();
  }
  return "no error";
}

// An 18-byte header followed by the given body.
QByteArray Tga(uint8_t type, int width, int height, int pixelBits, uint8_t descriptor = 0,
               const QByteArray& body = {}, int mapFirst = 0, int mapLength = 0, int mapBits = 0,
               const QByteArray& map = {}, const QByteArray& id = {}) {
  // Fills the standard 18-byte Targa header, little-endian: byte 0 the id length, 1 the colour map
  // type, 2 the image type, 3 and 4 the first map index, 5 and 6 the map length, 7 the map entry
  // bits, 8 to 11 the origin (left zero), 12 and 13 width, 14 and 15 height, 16 pixel bits, 17 the
  // descriptor. Each char() keeps only the low byte, so width 300 puts 44 at byte 12 and 1 at byte
  // 13.
  QByteArray h(18, '\0');
  h[0] = char(id.size());
  // A map is flagged only when mapLength is nonzero, which is how the "colour-mapped without map"
  // error case gets a type 1 file with map type 0.
  h[1] = char(mapLength ? 1 : 0);
  h[2] = char(type);
  h[3] = char(mapFirst);
  h[4] = char(mapFirst >> 8);
  h[5] = char(mapLength);
  h[6] = char(mapLength >> 8);
  h[7] = char(mapBits);
  h[12] = char(width);
  h[13] = char(width >> 8);
  h[14] = char(height);
  h[15] = char(height >> 8);
  h[16] = char(pixelBits);
  h[17] = char(descriptor);
  // The id, the map entries and the pixel data follow the header in that order, so an id shifts
  // where the map and pixels start.
  return h + id + map + body;
}

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

// ImageMagick keeps a Targa file's rows in stored order and only notes the
// origin; -auto-orient applies it (netpbm's tgatoppm agrees with the result).
RGBImage TgaOracle(const std::string& path) { return OracleDecode(path, "-auto-orient"); }

// Our decode of a file must equal the oracle's.
void ExpectSameAsOracle(const std::string& path, TPixelFormat expectedFormat) {
  TPixelGraphic picture;
  picture.LoadFromFile(QString::fromStdString(path));
  EXPECT_EQ(picture.PixelFormat(), expectedFormat) << path;
  const RGBImage oracle = TgaOracle(path);
  // ASSERT_GT returns only from this helper, so when the oracle cannot read one file the caller's
  // loop still goes on to the next variant.
  ASSERT_GT(oracle.width, 0) << "oracle could not read " << path;
  EXPECT_EQ(DescribeDifference(PictureRGB(picture), oracle), "") << path;
}

class TgaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp skips the test body too, so a machine without convert reports these
    // tests as skipped rather than failed.
    if (!Have("convert")) GTEST_SKIP() << "ImageMagick missing";
  }
  TempDir dir;
};

TEST_F(TgaTest, ImageMagickVariantsDecodeLikeTheOracle) {
  struct Variant {
    const char* args;
    TPixelFormat format;
  };
  const Variant variants[] = {
      {"", pf24Bit},
      {"-compress RLE", pf24Bit},
      {"-orient TopLeft", pf24Bit},
      {"-orient TopLeft -compress RLE", pf24Bit},
      {"-orient BottomRight -type Palette", pf8Bit},
      {"-orient TopRight -compress RLE", pf24Bit},
      {"-alpha set -channel A -fx 'i/w' +channel", pf24Bit},  // 32 bits, alpha ignored
      {"-type Palette", pf8Bit},
      {"-type Palette -compress RLE", pf8Bit},
      {"-colors 16 -type Palette", pf8Bit},
      {"-colors 2 -type Palette", pf8Bit},
      {"-type Grayscale", pf8Bit},
      {"-type Grayscale -compress RLE", pf8Bit},
      {"-type Bilevel", pf8Bit},
  };
  // 300 x 2 is wider than the 128 pixels one Targa run-length packet can cover, so each of its
  // rows needs at least three packets (128 + 128 + 44).
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 5}, {33, 17}, {300, 2}};
  for (auto [w, h] : sizes) {
    const std::string source = dir.file("source.ppm");
    WritePpm(source, Pattern(w, h, unsigned(w)));
    int n = 0;
    for (const Variant& v : variants) {
      // n restarts at each size, so the v files are overwritten size after size; only the file
      // just written is read.
      const std::string path = dir.file("v" + std::to_string(n++) + ".tga");
      RunOk("convert " + source + " " + v.args + " " + path);
      SCOPED_TRACE(std::string(v.args) + " " + std::to_string(w) + "x" + std::to_string(h));
      ExpectSameAsOracle(path, v.format);
    }
  }
}

TEST_F(TgaTest, GreyLoadsAsGray256) {
  const std::string path = dir.file("grey.tga");
  WritePpm(dir.file("s.ppm"), Pattern(5, 4));
  RunOk("convert " + dir.file("s.ppm") + " -type Grayscale " + path);
  TPixelGraphic picture;
  picture.LoadFromFile(QString::fromStdString(path));
  EXPECT_EQ(picture.PixelFormat(), pf8Bit);
  EXPECT_EQ(picture.PaletteKind(), pkGray256);

  // 16 bits are a grey and an alpha byte; the alpha is not shown.  (ImageMagick
  // reads these as 15-bit colour, so it is no oracle here.)
  struct GreyAlpha {
    const char* name;
    // Type 3 (plain grey) or 11 (run-length grey) at 16 bits per pixel, stored as grey then alpha
    // pairs, with descriptor 0x20 so rows run top to bottom.
    QByteArray file;
    std::vector<unsigned> greys;  // rows top to bottom
  } const greyAlpha[] = {
      {"plain", Tga(3, 3, 2, 16, 0x20, Bytes({7, 0, 250, 128, 0, 255, 90, 1, 255, 0, 128, 200})), {7, 250, 0, 90, 255, 128}},
      {"run-length", Tga(11, 3, 2, 16, 0x20, Bytes({0x02, 7, 0, 250, 128, 0, 255, 0x81, 90, 1, 0x00, 128, 200})),
       {7, 250, 0, 90, 90, 128}},
  };
  // In the run-length file 0x02 is a raw packet of three pairs, 0x81 a run repeating the pair (90,
  // 1) twice and 0x00 a raw packet of one pair, which gives the second row 90, 90, 128.
  for (const GreyAlpha& c : greyAlpha) {
    LoadBytes(picture, c.file);
    EXPECT_EQ(picture.PaletteKind(), pkGray256) << c.name;
    std::vector<unsigned> greys;
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) greys.push_back(PGRed(picture.PixelColor(x, y)));
    EXPECT_EQ(greys, c.greys) << c.name;
  }
}

// Variants ImageMagick does not write, built by hand and still decoded like the oracle.
TEST_F(TgaTest, HandMadeVariantsDecodeLikeTheOracle) {
  struct Case {
    const char* name;
    QByteArray file;
    TPixelFormat format;
  };
  // 16-bit pixels x RRRRR GGGGG BBBBB: pure red, green, blue, a mix and white.
  const QByteArray pixels16 = Bytes({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00, 0x4A, 0x29, 0xFF, 0x7F, 0x21, 0x04});
  // A map of 3 entries starting at index 2, in 15-bit, 24-bit and 32-bit entry sizes.
  const QByteArray map16 = Bytes({0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00});
  // Targa stores map entries blue, green, red, so the first 24-bit entry is red 30, green 20, blue
  // 10; the 32-bit map adds a zero fourth byte to each entry.
  const QByteArray map24 = Bytes({10, 20, 30, 40, 50, 60, 70, 80, 90});
  const QByteArray map32 = Bytes({10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0});
  // Indices 2 to 4 select map entries 0 to 2 because the map starts at index 2.
  const QByteArray indices = Bytes({2, 3, 4, 4, 3, 2});
  // In the 16-bit run-length case 0x82 repeats the red pixel three times and 0x02 is a raw packet
  // of green, blue and white, six pixels in all. The raw packet across rows holds five pixels,
  // three for the top row and two for the next, before 0x00 gives the sixth.
  const Case cases[] = {
      {"16-bit", Tga(2, 3, 2, 16, 0, pixels16), pf24Bit},
      {"15-bit top-down", Tga(2, 3, 2, 15, 0x20, pixels16), pf24Bit},
      {"16-bit run-length", Tga(10, 3, 2, 16, 0, Bytes({0x82, 0x00, 0x7C, 0x02, 0xE0, 0x03, 0x1F, 0x00, 0xFF, 0x7F})), pf24Bit},
      {"15-bit map", Tga(1, 3, 2, 8, 0, indices, 2, 3, 15, map16), pf8Bit},
      {"24-bit map", Tga(1, 3, 2, 8, 0, indices, 2, 3, 24, map24), pf8Bit},
      {"32-bit map", Tga(1, 3, 2, 8, 0, indices, 2, 3, 32, map32), pf8Bit},
      {"image id skipped", Tga(3, 2, 2, 8, 0, Bytes({1, 2, 3, 4}), 0, 0, 0, {}, "camera 7"), pf8Bit},
      // One run packet covering both rows and reaching past the end: the excess is dropped.
      {"run across rows", Tga(11, 3, 2, 8, 0, Bytes({0xFF, 77})), pf8Bit},
      {"raw packet across rows", Tga(11, 3, 2, 8, 0x20, Bytes({0x04, 1, 2, 3, 4, 5, 0x00, 6})), pf8Bit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("hand.tga");
    WriteFile(path, c.file);
    ExpectSameAsOracle(path, c.format);
  }
}

// Each 5-bit component is scaled so that 31 reaches 255; the expected values fit copying the top
// three bits into the low three: 1 = 00001 gives 00001000 = 8, and 15 = 01111 gives 01111011 =
// 123.
TEST_F(TgaTest, FiveBitComponentsSpreadOverTheFullRange) {
  TPixelGraphic picture;
  // 0x7FFF white, 0x0421 = 1,1,1, 0x3DEF = 15,15,15.
  LoadBytes(picture, Tga(2, 3, 1, 16, 0, Bytes({0xFF, 0x7F, 0x21, 0x04, 0xEF, 0x3D})));
  EXPECT_EQ(picture.PixelColor(0, 0), PGRGB(255, 255, 255));
  EXPECT_EQ(picture.PixelColor(1, 0), PGRGB(8, 8, 8));
  EXPECT_EQ(picture.PixelColor(2, 0), PGRGB(123, 123, 123));
}

// Descriptor bit 0x20 puts the first stored row at the top and bit 0x10 the first stored column at
// the right; with neither, the first pixel lands at the bottom left, (0, 1) in a 2 x 2 picture.
TEST(TgaOrigin, EveryOriginPutsTheFirstPixelInItsCorner) {
  struct Case {
    uint8_t descriptor;
    int x, y;
  };
  // 2 x 2 grey picture whose first stored pixel is 9.
  const Case cases[] = {{0x00, 0, 1}, {0x20, 0, 0}, {0x10, 1, 1}, {0x30, 1, 0}};
  for (const Case& c : cases) {
    TPixelGraphic picture;
    // The other three pixels are 1, so only the corner receiving the first stored pixel holds 9;
    // Pixel returns the stored grey value, not a colour.
    LoadBytes(picture, Tga(3, 2, 2, 8, c.descriptor, Bytes({9, 1, 1, 1})));
    EXPECT_EQ(picture.Pixel(c.x, c.y), 9u) << int(c.descriptor);
  }
}

TEST(TgaErrors, BrokenFilesGiveTheReadersErrors) {
  struct Case {
    const char* name;
    QByteArray file;
    const char* error;
  };
  // A valid 4 x 4 grey file with exactly the 16 pixel bytes it needs, so dropping its last byte
  // truncates the pixels.
  const QByteArray grey = Tga(3, 4, 4, 8, 0, QByteArray(16, 'x'));
  // The map cut short needs 2 entries of 3 bytes with only 2 bytes present; 0x83 covers 4 of 16
  // pixels before the data ends; 0x7F promises 128 pixels with 6 bytes left. The 8000 x 8000 files
  // pass the size check and still fail for lack of data.
  const Case cases[] = {
      {"short header", grey.left(10), "TGA: Unexpected end of file"},
      {"pixels cut short", grey.left(grey.size() - 1), "TGA: Unexpected end of file"},
      {"map cut short", Tga(1, 1, 1, 8, 0, Bytes({0, 0}), 0, 2, 24), "TGA: Unexpected end of file"},
      {"run-length cut short", Tga(11, 4, 4, 8, 0, Bytes({0x83, 1})), "TGA: Unexpected end of file"},
      {"raw packet cut short", Tga(11, 300, 1, 8, 0, Bytes({0x7F, 1, 2, 3, 0x7F, 0x7F, 0x7F})), "TGA: Unexpected end of file"},
      {"no image", Tga(0, 4, 4, 8), "TGA: Unknown subformat"},
      {"unknown type", Tga(5, 4, 4, 8, 0, QByteArray(16, 'x')), "TGA: Unknown subformat"},
      {"Huffman type", Tga(32, 4, 4, 8, 0, QByteArray(16, 'x')), "TGA: Unsupported Compression"},
      {"12-bit true colour", Tga(2, 4, 4, 12, 0, QByteArray(32, 'x')), "TGA: Not supported subformat"},
      {"16-bit indices", Tga(1, 4, 4, 16, 0, QByteArray(32, 'x'), 0, 2, 24), "TGA: Not supported subformat"},
      {"colour-mapped without map", Tga(1, 4, 4, 8, 0, QByteArray(16, 'x')), "TGA: Not supported subformat"},
      {"zero width", Tga(3, 0, 4, 8), "TGA: Width = 0 or Height = 0"},
      {"zero height", Tga(2, 4, 0, 24), "TGA: Width = 0 or Height = 0"},
      // Sizes a tiny file cannot hold are refused before any memory is taken.
      {"too large", Tga(2, 65535, 65535, 24), "TGA: Picture too large (65535 x 65535)"},
      {"data absent", Tga(2, 8000, 8000, 24, 0, QByteArray(100, 'x')), "TGA: Unexpected end of file"},
      {"runs absent", Tga(10, 8000, 8000, 24, 0, QByteArray(100, 'x')), "TGA: Unexpected end of file"},
  };
  for (const Case& c : cases) EXPECT_EQ(LoadError(c.file), c.error) << c.name;
}

// The Targa reader does not detect content, so valid bytes with a wrong or empty extension are
// refused; ".TGA" shows a leading dot and upper case are accepted.
TEST(TgaRegistry, ChosenByExtensionOnly) {
  const QByteArray file = Tga(3, 1, 1, 8, 0, Bytes({200}));
  TPixelGraphic picture;
  LoadBytes(picture, file, ".TGA");
  EXPECT_EQ(picture.Pixel(0, 0), 200u);
  EXPECT_THROW(LoadBytes(picture, file, "bin"), EPGUnknownFileFormat);
  EXPECT_THROW(LoadBytes(picture, file, ""), EPGUnknownFileFormat);

  TFileFormatReader* reader = nullptr;
  for (const auto& r : FileFormatReaders())
    if (r->Extension == "tga") reader = r.get();
  ASSERT_NE(reader, nullptr);
  EXPECT_FALSE(reader->DetectsContent);
  EXPECT_EQ(reader->Description, "Truevision Targa");
  TFileFormatWriter* writer = FindWriter("tga");
  ASSERT_NE(writer, nullptr);
  // CanWriteResolutions is a bit mask indexed by the cr constants: only 256 colours and true
  // colour are offered.
  EXPECT_EQ(writer->CanWriteResolutions, (1 << cr256Colors) | (1 << crTrueColor));
  EXPECT_STREQ(writer->ClassName(), "TTGAFileFormatWriter");
  EXPECT_TRUE(writer->ListInDialog);
}

TEST(TgaInfo, NamesTheVariant) {
  // Info reads only the header: this file has no pixel data, yet width, height, bits and the
  // description of type 10 (run-length true colour) come back.
  QByteArray file = Tga(10, 640, 480, 24);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  for (const auto& r : FileFormatReaders())
    if (r->Extension == "tga") {
      const TPGFileInfo info = r->Info(buffer);
      EXPECT_EQ(info.Width, 640);
      EXPECT_EQ(info.Height, 480);
      EXPECT_EQ(info.BitsPerPixel, 24);
      EXPECT_EQ(info.Details, "Run-length encoded, true color");
    }
}

// What we write, ImageMagick reads back with the same pixels, and so do we.
TEST_F(TgaTest, WrittenFilesReadBackByTheOracle) {
  TPixelGraphic trueColor;
  const RGBImage pattern = Pattern(37, 11);
  trueColor.SetSize(pattern.width, pattern.height, pf24Bit);
  for (int y = 0; y < pattern.height; ++y)
    for (int x = 0; x < pattern.width; ++x) {
      // Pattern's rgb holds three bytes per pixel row by row; size_t makes the offset arithmetic
      // wider than int.
      const uint8_t* p = &pattern.rgb[(size_t(y) * pattern.width + x) * 3];
      trueColor.SetPixel(x, y, PGRGB(p[0], p[1], p[2]));
    }
  TPixelGraphic palette;
  palette.SetSize(13, 3, pf8Bit);
  std::vector<TColor> colors;
  // Indices (x * 3 + y * 7) % 40 stay within 0 to 39, so every pixel names one of the 40 palette
  // entries.
  for (int i = 0; i < 40; ++i) colors.push_back(PGRGB(i * 6, 255 - i * 5, (i * 37) & 255));
  palette.SetPalette(colors.data(), int(colors.size()));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 13; ++x) palette.SetPixel(x, y, uint32_t((x * 3 + y * 7) % 40));
  TPixelGraphic* pictures[] = {&trueColor, &palette};

  // Both pictures go to the same out.tga; the oracle must read the original's colours, and our own
  // reload must keep the pixel format as well.
  for (TPixelGraphic* original : pictures) {
    const std::string path = dir.file("out.tga");
    original->SaveToFile(QString::fromStdString(path));
    const RGBImage expected = PictureRGB(*original);
    EXPECT_EQ(DescribeDifference(TgaOracle(path), expected), "");
    TPixelGraphic back;
    back.LoadFromFile(QString::fromStdString(path));
    EXPECT_EQ(back.PixelFormat(), original->PixelFormat());
    EXPECT_EQ(DescribeDifference(PictureRGB(back), expected), "");
  }
}

// The writer widens 1- and 4-bit pictures handed to it directly.
TEST_F(TgaTest, NarrowPalettePicturesAreWidened) {
  for (TPixelFormat format : {pf1Bit, pf4Bit}) {
    TPixelGraphic picture;
    picture.SetSize(11, 4, format);
    picture.SetPaletteKind(format == pf1Bit ? pkBlackWhite : pkSystem16);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 11; ++x) picture.SetPixel(x, y, uint32_t(x + y) % (format == pf1Bit ? 2 : 16));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    FindWriter("tga")->Write(buffer, picture);
    const std::string path = dir.file("narrow.tga");
    // The buffer owns the written bytes, so they are copied to a file for the oracle to read.
    WriteFile(path, buffer.data());
    EXPECT_EQ(DescribeDifference(TgaOracle(path), PictureRGB(picture)), "") << int(format);
  }
}

TEST(TgaWriter, RefusesWhatTargaCannotHold) {
  TPixelGraphic picture;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  try {
    FindWriter("tga")->Write(buffer, picture);
    FAIL();
  } catch (const EPixelGraphic& e) {
    EXPECT_STREQ(e.what(), "TGA: Width = 0 or Height = 0");
  }
  // 70000 exceeds the 16-bit width field of the header, which holds at most 65535.
  picture.SetSize(70000, 1, pf8Bit);
  try {
    FindWriter("tga")->Write(buffer, picture);
    // FAIL is reached only when Write returns normally; both refusals are caught as the base
    // EPixelGraphic.
    FAIL();
  } catch (const EPixelGraphic& e) {
    EXPECT_STREQ(e.what(), "TGA: Invalid value for Width");
  }
}

}  // namespace
