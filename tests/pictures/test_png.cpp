// PNG reading and writing, checked against ImageMagick on files it makes at
// test time, and against hand-built files for what it cannot be asked to make.
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QColorSpace>
#include <cmath>

#include "pictures/fileformat.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Excluded so the oracle's pixels are the stored ones (and no background
// colour chunk that a reader might prefer).
const std::string kPlain = " -strip -define png:exclude-chunks=gAMA,cHRM,sRGB,bKGD ";

// Writes v as four bytes, most significant first, the order PNG uses for lengths, sizes and CRCs;
// 45455 becomes 00 00 B1 8F.
QByteArray be32(uint32_t v) {
  const char b[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  return QByteArray(b, 4);
}

// Frames data as one PNG chunk: the length of the data alone, the four-letter type, the data, then
// a zlib CRC-32 over type and data but not the length.
QByteArray chunk(const char* type, const QByteArray& data) {
  const QByteArray body = QByteArray(type, 4) + data;
  return be32(uint32_t(data.size())) + body +
         be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
}

// A non-interlaced PNG from raw rows (filter bytes added); extra chunks go
// before the image data.
QByteArray makePng(uint32_t width, uint32_t height, int depth, int colorType, const QByteArray& rows,
                   const QByteArray& extra = {}) {
  // IHDR holds width, height, bit depth and colour type, then compression, filter and interlace
  // methods, all three 0 here, so these files are never interlaced; 13 bytes in all.
  QByteArray ihdr = be32(width) + be32(height);
  ihdr += char(depth);
  ihdr += char(colorType);
  ihdr += QByteArray(3, '\0');
  QByteArray filtered;
  // rows must hold height equal-sized rows with no filter bytes, and its size divided by height
  // gives each row's length; the 4-pixel 2-bit grey row below is one byte. A zero height skips the
  // division, and bytes past height * rowBytes are dropped.
  const int rowBytes = height ? int(rows.size() / height) : 0;
  // Every row gets filter type 0 (None), so the compressed stream is the raw samples. With empty
  // rows only the filter bytes remain, which is how the hostile cases get image data that is too
  // short.
  for (uint32_t y = 0; y < height; ++y) filtered += '\0' + rows.mid(qsizetype(y) * rowBytes, rowBytes);
  // compressBound gives zlib's worst-case output size; compress writes the real size back into
  // packedSize, and the resize trims the buffer to it.
  QByteArray packed(int(compressBound(uLong(filtered.size()))), '\0');
  uLongf packedSize = uLongf(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(filtered.constData()), uLong(filtered.size()));
  packed.resize(qsizetype(packedSize));
  return QByteArray("\x89PNG\r\n\x1A\n", 8) + chunk("IHDR", ihdr) + extra + chunk("IDAT", packed) +
         chunk("IEND", {});
}

// Each int is truncated to one char, so values 0..255 give exactly those bytes.
QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out += char(v);
  return out;
}

// Loads data from memory with the given warning action and returns the PNG reader's exception
// message, or an empty string if loading succeeded; exceptions of other types leave the test.
std::string pngError(TPixelGraphic& picture, const QByteArray& data, TPGWarningAction action) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  picture.ReadWarningAction = action;
  try {
    picture.LoadFromStream(buffer, "png");
  } catch (const EPGPNGFileFormatReaderWriter& e) {
    return e.what();
  }
  return "";
}

// Composites colour f with the given alpha over background b and rounds to nearest; f = 0, alpha =
// 128, b = 220 gives 220 * 127 / 255 = 109.57, so 110.
uint8_t blend(int f, int alpha, int b) { return uint8_t(std::lround((f * alpha + b * (255 - alpha)) / 255.0)); }

class PngTest : public ::testing::Test {
 protected:
  // Without ImageMagick's convert, dir_ stays null and SetUp skips every fixture test. The 37x23
  // pattern and the 1x1 dot are written once as PPM sources shared by the whole suite.
  static void SetUpTestSuite() {
    if (!Have("convert")) return;
    dir_ = new TempDir;
    WritePpm(dir_->file("src.ppm"), Pattern(37, 23));
    WritePpm(dir_->file("dot.ppm"), Pattern(1, 1, 5));
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!dir_) GTEST_SKIP() << "ImageMagick missing";
  }
  // Restores the default prompt and settings so a test that changes GammaCorrection or installs a
  // prompt does not leak into the next one.
  void TearDown() override {
    SetPGPrompt({});
    PGSettings() = TPGSettings();
  }

  static std::string file(const std::string& name) { return dir_->file(name); }

  // Runs convert with args, writing to name in the temporary directory and failing the test if the
  // command fails; returns the full path of the output.
  static std::string convert(const std::string& args, const std::string& name) {
    RunOk("convert " + args + " " + file(name));
    return file(name);
  }

  // pgwaRaise turns any reader warning into an exception, so every file ImageMagick makes must
  // load without a warning to pass.
  static void load(TPixelGraphic& picture, const std::string& path) {
    picture.ReadWarningAction = pgwaRaise;
    picture.LoadFromFile(QString::fromStdString(path));
  }

  // ImageMagick truncates 16-bit samples to 8 bits; netpbm rounds them, as
  // the reader does.
  static RGBImage decode(const std::string& path, int depth) {
    if (depth != 16) return OracleDecode(path);
    return ReadBinaryPnm(QByteArray::fromStdString(RunOk("pngtopnm " + path + " | pamdepth 255")));
  }

  // Created in SetUpTestSuite and deleted in TearDownTestSuite; null means ImageMagick is missing.
  static inline TempDir* dir_ = nullptr;
};

TEST_F(PngTest, DecodesLikeTheOracle) {
  struct Case {
    const char* args;
    int depth, colorType, interlace;  // what ImageMagick is expected to have written
    TPixelFormat format;
  };
  // Each row names the ImageMagick options, the IHDR they must produce and the pixel format the
  // reader must choose: 2-bit samples widen to pf4Bit, 16-bit grey narrows to pf8Bit and 16-bit
  // RGB stays pf24Bit. Interlaced and 1x1 files are included.
  const Case cases[] = {
      {"src.ppm -colorspace Gray -depth 1 -define png:bit-depth=1 -define png:color-type=0", 1, 0, 0, pf1Bit},
      {"src.ppm -colorspace Gray -depth 2 -define png:bit-depth=2 -define png:color-type=0", 2, 0, 0, pf4Bit},
      {"src.ppm -colorspace Gray -depth 4 -define png:bit-depth=4 -define png:color-type=0", 4, 0, 0, pf4Bit},
      {"src.ppm -colorspace Gray -define png:bit-depth=8 -define png:color-type=0", 8, 0, 0, pf8Bit},
      {"src.ppm -colorspace Gray -depth 16 -define png:bit-depth=16 -define png:color-type=0", 16, 0, 0, pf8Bit},
      {"src.ppm -colors 2 -define png:color-type=3", 1, 3, 0, pf1Bit},
      {"src.ppm -colors 4 -define png:color-type=3", 2, 3, 0, pf4Bit},
      {"src.ppm -colors 16 -define png:color-type=3", 4, 3, 0, pf4Bit},
      {"src.ppm -colors 256 -define png:color-type=3", 8, 3, 0, pf8Bit},
      {"src.ppm -define png:color-type=2", 8, 2, 0, pf24Bit},
      {"src.ppm -depth 16 -define png:bit-depth=16 -define png:color-type=2", 16, 2, 0, pf24Bit},
      {"src.ppm -interlace PNG -define png:color-type=2", 8, 2, 1, pf24Bit},
      {"src.ppm -colors 4 -interlace PNG -define png:color-type=3", 2, 3, 1, pf4Bit},
      {"src.ppm -colorspace Gray -depth 2 -interlace PNG -define png:bit-depth=2 -define png:color-type=0", 2, 0,
       1, pf4Bit},
      {"dot.ppm -define png:color-type=2", 8, 2, 0, pf24Bit},
      {"dot.ppm -colors 2 -define png:color-type=3", 1, 3, 0, pf1Bit},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // file("") is the directory prefix, so args, which start with a source name, name a full path;
    // each case writes its own numbered file.
    const std::string path = convert(file("") + c.args + kPlain, "case" + std::to_string(n++) + ".png");
    const QByteArray data = ReadFile(path);
    // IHDR's data begins at byte 16, after the 8-byte signature and the chunk's length and type;
    // byte 24 is the bit depth, 25 the colour type and 28 the interlace method. The size check
    // keeps those reads in range, and the asserts make sure ImageMagick wrote what the case is
    // about before the reader is judged.
    ASSERT_GT(data.size(), 28);
    ASSERT_EQ(int(data[24]), c.depth);
    ASSERT_EQ(int(data[25]), c.colorType);
    ASSERT_EQ(int(data[28]), c.interlace);
    TPixelGraphic picture;
    load(picture, path);
    EXPECT_EQ(picture.PixelFormat(), c.format);
    // The oracle's decode of the same file is the expected image; an empty description means every
    // pixel matched.
    EXPECT_EQ(DescribeDifference(PictureRGB(picture), decode(path, c.depth)), "");
  }
}

TEST_F(PngTest, GreyBecomesTheMatchingGreyPalette) {
  const struct {
    int depth;
    TPaletteKind kind;
  } cases[] = {{1, pkBlackWhite}, {4, pkGray16}, {8, pkGray256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    const std::string path = convert(file("src.ppm") + " -colorspace Gray -depth " + std::to_string(c.depth) +
                                         " -define png:bit-depth=" + std::to_string(c.depth) +
                                         " -define png:color-type=0" + kPlain,
                                     "grey.png");
    TPixelGraphic picture;
    load(picture, path);
    EXPECT_EQ(picture.PaletteKind(), c.kind);
  }
}

TEST_F(PngTest, AlphaIsBlendedOntoTheBackground) {
  // Alpha varies over the picture, including fully opaque and clear pixels.
  RGBImage colours = Pattern(37, 23, 9);
  QByteArray rgba;
  for (int i = 0; i < 37 * 23; ++i) {
    rgba += QByteArray(reinterpret_cast<const char*>(&colours.rgb[size_t(i) * 3]), 3);
    // Column 0 is fully clear, column 1 fully opaque, and the rest take (i * 11) % 256, giving
    // many partial alphas.
    rgba += char(i % 37 == 0 ? 0 : i % 37 == 1 ? 255 : (i * 11) % 256);
  }
  WriteFile(file("src.rgba"), rgba);
  // Raw RGBA carries no header, so the size and depth tell ImageMagick how to read it.
  const std::string raw = "-size 37x23 -depth 8 rgba:" + file("src.rgba");
  struct Case {
    std::string args;
    int depth, colorType;
    int tolerance;
  };
  // Tolerance is 0 except for the 16-bit file, which allows one step because the oracle's 8-bit
  // view truncates the stored samples while the reader rounds them.
  const Case cases[] = {
      {raw + " -define png:color-type=6", 8, 6, 0},
      {raw + " -interlace PNG -define png:color-type=6", 8, 6, 0},
      {raw + " -colorspace Gray -define png:color-type=4", 8, 4, 0},
      {raw + " -depth 16 -define png:bit-depth=16 -define png:color-type=6", 16, 6, 1},
  };
  const TColor background = PGRGB(200, 30, 90);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string path = convert(c.args + kPlain, "alpha.png");
    const QByteArray data = ReadFile(path);
    ASSERT_EQ(int(data[24]), c.depth);
    ASSERT_EQ(int(data[25]), c.colorType);
    // The stored colours and alpha as the oracle sees them.
    std::string stored;
    // The expected colours come from the written file, not the source RGBA, because the grey and
    // 16-bit cases change what is stored; the dump holds 4 bytes per pixel in row order.
    ASSERT_EQ(rvtest::Run("convert " + path + " -depth 8 rgba:-", &stored), 0);
    ASSERT_EQ(stored.size(), size_t(37 * 23 * 4));

    TPixelGraphic picture;
    picture.BackGroundColor = background;
    load(picture, path);
    // Alpha files load as pf24Bit with the alpha already composited onto BackGroundColor, which is
    // why it is set before loading.
    ASSERT_EQ(picture.PixelFormat(), pf24Bit);
    int worst = 0;
    // Pixel i lies at column i % 37, row i / 37; worst keeps the largest channel difference over
    // the picture.
    for (int i = 0; i < 37 * 23; ++i) {
      const auto* p = reinterpret_cast<const uint8_t*>(stored.data()) + i * 4;
      const TColor got = picture.PixelColor(i % 37, i / 37);
      const int want[] = {blend(p[0], p[3], PGRed(background)), blend(p[1], p[3], PGGreen(background)),
                          blend(p[2], p[3], PGBlue(background))};
      const int have[] = {int(PGRed(got)), int(PGGreen(got)), int(PGBlue(got))};
      for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(want[k] - have[k]));
    }
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST_F(PngTest, TransparentKeyColoursTakeTheBackground) {
  const TColor background = PGRGB(10, 220, 30);
  // A grey tRNS chunk holds one 16-bit sample; the bytes 0, 2 make grey value 2 transparent.
  const QByteArray trnsGrey = chunk("tRNS", bytes({0, 2}));
  struct Case {
    const char* name;
    QByteArray png;
    TPixelFormat format;
    std::vector<TColor> expected;  // the four pixels, left to right
  };
  // In the 2-bit row the byte 0b00101110 splits into samples 0, 2, 3, 2, so 3 is white and both 2s
  // match the key. The 16-bit samples are 0x0002, the key, and 0x8080, shown as 128. The RGB key
  // 4, 5, 6 hides the second pixel. In the palette, entry 0 is clear, entry 1 has alpha 128 and
  // entry 2, with no tRNS byte, is opaque; blue at 128 over (10, 220, 30) rounds to (5, 110, 143).
  const Case cases[] = {
      {"grey 8 + tRNS", makePng(4, 1, 8, 0, bytes({0, 2, 255, 2}), trnsGrey), pf8Bit,
       {PGRGB(0, 0, 0), background, PGRGB(255, 255, 255), background}},
      {"grey 2 + tRNS", makePng(4, 1, 2, 0, bytes({0b00101110}), trnsGrey), pf4Bit,
       {PGRGB(0, 0, 0), background, PGRGB(255, 255, 255), background}},
      {"grey 16 + tRNS", makePng(2, 1, 16, 0, bytes({0, 2, 0x80, 0x80}), trnsGrey), pf24Bit,
       {background, PGRGB(128, 128, 128)}},
      {"rgb + tRNS", makePng(2, 1, 8, 2, bytes({1, 2, 3, 4, 5, 6}), chunk("tRNS", bytes({0, 4, 0, 5, 0, 6}))),
       pf24Bit, {PGRGB(1, 2, 3), background}},
      {"palette + tRNS",
       makePng(3, 1, 8, 3, bytes({0, 1, 2}),
               chunk("PLTE", bytes({255, 0, 0, 0, 0, 255, 100, 100, 100})) + chunk("tRNS", bytes({0, 128}))),
       pf8Bit, {background, PGRGB(5, 110, 143), PGRGB(100, 100, 100)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    picture.BackGroundColor = background;
    // With pgwaRaise any warning would come back as a non-empty error.
    ASSERT_EQ(pngError(picture, c.png, pgwaRaise), "");
    EXPECT_EQ(picture.PixelFormat(), c.format);
    for (size_t x = 0; x < c.expected.size(); ++x) EXPECT_EQ(picture.PixelColor(int(x), 0), c.expected[x]) << x;
  }
}

TEST_F(PngTest, FileGammaSetsPictureGammaAndLoadingCorrectsIt) {
  // ImageMagick marks its files with gAMA 0.45455 unless told otherwise.
  const std::string path = convert(file("src.ppm") + " -define png:color-type=2", "gamma.png");
  // The rest of the test relies on the oracle still writing a gAMA chunk.
  ASSERT_TRUE(ReadFile(path).contains("gAMA"));
  const RGBImage stored = OracleDecode(path);
  TPixelGraphic picture;
  // With correction off the picture keeps the file's gamma, 1 / 0.45455, about 2.2, and the stored
  // pixels unchanged.
  PGSettings().GammaCorrection = false;
  load(picture, path);
  EXPECT_NEAR(double(picture.Gamma), 2.2, 0.001);
  EXPECT_EQ(DescribeDifference(PictureRGB(picture), stored), "");

  PGSettings().GammaCorrection = true;
  load(picture, path);
  // After correction the picture reports 1.8, the gamma loading corrects towards.
  EXPECT_EQ(double(picture.Gamma), 1.8);
  RGBImage corrected = stored;
  // Each channel is raised to the power of file gamma over 1.8, about 2.2 / 1.8 = 1.22; 0 and 255
  // stay fixed and middle values darken.
  for (uint8_t& v : corrected.rgb) v = uint8_t(PGRound(255 * std::pow(v / 255.0L, (100000.0L / 45455) / 1.8L)));
  EXPECT_EQ(DescribeDifference(PictureRGB(picture), corrected), "");
}

// libpng reports a gamma for sRGB files and sRGB profiles too; only a gAMA
// chunk makes the picture's Gamma that of the file, and so corrects it.
TEST(PngGamma, OnlyAGammaChunkAsksForCorrection) {
  // Qt's built-in sRGB ICC profile, zlib-compressed as the iCCP chunk requires.
  const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
  QByteArray packed(int(compressBound(uLong(profile.size()))), '\0');
  uLongf packedSize = uLongf(packed.size());
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(profile.constData()),
           uLong(profile.size()));
  packed.resize(qsizetype(packedSize));
  // iCCP data is the profile name, a zero terminator, compression method 0, then the zlib stream.
  const QByteArray iccp = chunk("iCCP", QByteArray("sRGB\0\0", 6) + packed);
  const QByteArray srgb = chunk("sRGB", bytes({0}));
  // gAMA stores the gamma times 100000, so 45455 means 0.45455 and 100000 means 1.0.
  const QByteArray gama = chunk("gAMA", be32(45455));
  // Any file without gAMA keeps 1.8; gAMA 0.45455 gives 2.2 and gAMA 1.0 gives 1.0, even next to
  // an sRGB chunk.
  struct Case {
    const char* name;
    QByteArray chunks;
    double gamma;
  } const cases[] = {
      {"none", {}, 1.8},
      {"sRGB", srgb, 1.8},
      {"ICC profile", iccp, 1.8},
      {"gAMA", gama, 2.2},
      {"sRGB and gAMA", srgb + gama, 2.2},
      {"gAMA of 1", chunk("gAMA", be32(100000)), 1.0},
  };
  // Two RGB pixels, (10, 100, 200) and (50, 128, 255), each with channels that move under a gamma
  // change.
  const QByteArray rows = bytes({10, 100, 200, 50, 128, 255});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray png = makePng(2, 1, 8, 2, rows, c.chunks);
    // Correction is off for the first load so Gamma shows the value taken from the file.
    PGSettings().GammaCorrection = false;
    TPixelGraphic picture;
    ASSERT_EQ(pngError(picture, png, pgwaRaise), "");
    EXPECT_NEAR(double(picture.Gamma), c.gamma, 0.001);

    PGSettings().GammaCorrection = true;
    ASSERT_EQ(pngError(picture, png, pgwaRaise), "");
    // Pixels must change only where the file's gamma is more than 0.05 away from 1.8, that is the
    // gAMA cases at 2.2 and 1.0.
    const bool corrected = std::abs(c.gamma - 1.8) > 0.05;
    EXPECT_EQ(picture.PixelColor(0, 0) != PGRGB(10, 100, 200), corrected);
    EXPECT_EQ(picture.PixelColor(1, 0) != PGRGB(50, 128, 255), corrected);
  }
  // This plain TEST has no fixture TearDown, so it resets the settings itself.
  PGSettings() = TPGSettings();
}

TEST_F(PngTest, EveryResolutionIsWrittenAndReadBackByTheOracle) {
  struct Case {
    const char* name;
    TPixelFormat format;
    TPaletteKind kind;  // pkCustom: the palette below
    std::vector<TColor> palette;
    int values;  // pixel values used, 0..values-1
    int colorType;
  };
  const std::vector<TColor> two = {PGRGB(200, 10, 10), PGRGB(10, 10, 200)};
  std::vector<TColor> many;
  // 256 distinct colours; the first 5 also serve as the short palette.
  for (int i = 0; i < 256; ++i) many.push_back(PGRGB(i, 255 - i, (i * 7) % 256));
  // colorType is the one the written IHDR must carry: 0 for the grey palette kinds, 3 for custom
  // and system palettes, 2 for true colour.
  const Case cases[] = {
      {"black and white", pf1Bit, pkBlackWhite, {}, 2, 0},
      {"2 colours", pf1Bit, pkCustom, two, 2, 3},
      {"16 greys", pf4Bit, pkGray16, {}, 16, 0},
      {"16 system colours", pf4Bit, pkSystem16, {}, 16, 3},
      {"5 colours, pixels beyond them", pf4Bit, pkCustom, std::vector<TColor>(many.begin(), many.begin() + 5), 8, 3},
      {"256 greys", pf8Bit, pkGray256, {}, 256, 0},
      {"256 colours", pf8Bit, pkCustom, many, 256, 3},
      {"true colour", pf24Bit, pkIdentity, {}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    picture.SetSize(37, 23, c.format);
    // Custom cases get their own palette, other palettized formats a named kind, and pf24Bit none.
    if (c.kind == pkCustom)
      picture.SetPalette(c.palette.data(), int(c.palette.size()));
    else if (c.format != pf24Bit)
      picture.SetPaletteKind(c.kind);
    for (int y = 0; y < 23; ++y)
      for (int x = 0; x < 37; ++x)
        picture.SetPixel(x, y, c.values ? uint32_t(x * 7 + y * 3) % c.values : PGRGB(x * 6, y * 11, (x * y) % 256));
    const std::string path = file("written.png");
    picture.SaveToFile(QString::fromStdString(path));
    const QByteArray data = ReadFile(path);
    ASSERT_GT(data.size(), 28);
    EXPECT_EQ(int(data[25]), c.colorType);
    // The oracle must see the picture's colours in the written file; then the reader must bring it
    // back with the same format and colours.
    EXPECT_EQ(DescribeDifference(OracleDecode(path), PictureRGB(picture)), "");

    TPixelGraphic back;
    load(back, path);
    EXPECT_EQ(back.PixelFormat(), c.format);
    EXPECT_EQ(DescribeDifference(PictureRGB(back), PictureRGB(picture)), "");
  }
}

TEST(PngHostile, BrokenFilesAreRefusedWithTheReaderError) {
  // A valid 4x2 8-bit grey file, the base for the damaged copies below.
  const QByteArray good = makePng(4, 2, 8, 0, QByteArray(8, 'x'));
  // Four bytes before the type is the IDAT chunk's length field, so idat + 8 is its first data
  // byte.
  const qsizetype idat = good.indexOf("IDAT") - 4;
  QByteArray badCrc = good;
  badCrc[29] = char(badCrc[29] ^ 1);  // inside IHDR's CRC
  QByteArray garbage = good;
  garbage[idat + 8] = char(0xFF);  // the zlib header
  struct Case {
    const char* name;
    QByteArray data;
    const char* expected;  // empty: any "PNG: " error
  };
  // Empty expectations accept any message starting with "PNG: ". 8000x8000 passes the size limit,
  // but with no rows its image data holds only filter bytes. The cut keeps IDAT's length, type and
  // 4 data bytes. Depth 3 is not one PNG allows.
  const Case cases[] = {
      {"beyond the pixel limit", makePng(100000, 100000, 8, 0, {}), "PNG: Picture too large (100000 x 100000)"},
      {"beyond the width limit", makePng(0x7FFFFFFF, 1, 8, 0, {}), ""},
      {"zero width", makePng(0, 1, 8, 0, {}), ""},
      {"pixels that cannot be in the file", makePng(8000, 8000, 8, 0, {}), "PNG: Unexpected end of file"},
      {"cut in the image data", good.left(idat + 12), "PNG: Unexpected end of file"},
      {"IHDR CRC", badCrc, "PNG: IHDR: CRC error"},
      {"broken zlib stream", garbage, ""},
      {"palette file without palette", makePng(2, 1, 8, 3, bytes({0, 1})), ""},
      {"bad depth", makePng(2, 1, 3, 0, bytes({0})), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    // pgwaIgnore lets warnings pass, so only errors end the load.
    const std::string error = pngError(picture, c.data, pgwaIgnore);
    if (*c.expected)
      EXPECT_EQ(error, c.expected);
    else
      EXPECT_EQ(error.substr(0, 5), "PNG: ") << error;
    // Every refused file must leave the picture empty.
    EXPECT_TRUE(picture.Empty());
  }
}

TEST(PngWarnings, DamagedAncillaryChunkFollowsWarningAction) {
  // tEXt data is the keyword Comment, a zero separator, then the text: 13 bytes.
  QByteArray text = chunk("tEXt", QByteArray("Comment\0hello", 13));
  // Flips a bit in the last CRC byte, damaging only this ancillary chunk.
  text[text.size() - 1] = char(text[text.size() - 1] ^ 1);
  const QByteArray png = makePng(2, 1, 8, 0, bytes({7, 9}), text);
  struct Case {
    TPGWarningAction action;
    bool answer;
    const char* error;
  };
  // The OK box goes on whatever the answer; OK/Cancel aborts on false; pgwaRaise fails without
  // asking; pgwaIgnore neither asks nor fails.
  const Case cases[] = {
      {pgwaIgnore, true, ""},
      {pgwaOKBox, false, ""},
      {pgwaOKCancelBox, true, ""},
      {pgwaOKCancelBox, false, "PNG: Operation aborted on user request"},
      {pgwaRaise, true, "PNG: tEXt: CRC error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.action));
    std::vector<std::string> asked;
    // The stub records each title and text and returns the case's answer.
    SetPGPrompt([&](const std::string& title, const std::string& text, TPGPromptButtons) {
      asked.push_back(title + "|" + text);
      return c.answer;
    });
    TPixelGraphic picture;
    EXPECT_EQ(pngError(picture, png, c.action), c.error);
    // The picture is empty exactly when loading failed.
    EXPECT_EQ(picture.Empty(), *c.error != 0);
    if (c.action == pgwaOKBox || c.action == pgwaOKCancelBox)
      EXPECT_EQ(asked, std::vector<std::string>{"PNG Warning|tEXt: CRC error"});
    else
      EXPECT_TRUE(asked.empty());
  }
  // A plain TEST, so the prompt is restored here.
  SetPGPrompt({});
}

TEST(PngRegistry, ReaderAndWriterEntries) {
  TFileFormatWriter* writer = FindWriter("PNG");
  ASSERT_NE(writer, nullptr);
  EXPECT_STREQ(writer->ClassName(), "TPNGFileFormatWriter");
  EXPECT_EQ(writer->Description, "Portable Network Graphics");
  // CanWriteResolutions is a bit mask; 0xFF sets all eight bits, where each PNM writer sets one.
  EXPECT_EQ(writer->CanWriteResolutions, 0xFF);
  EXPECT_TRUE(writer->ListInDialog);
  QBuffer buffer;
  buffer.setData(makePng(1, 1, 8, 0, bytes({0})));
  buffer.open(QIODevice::ReadOnly);
  // With an empty name only the content can pick the PNG reader.
  TFileFormatReader* reader = FindReader(buffer, "");
  ASSERT_NE(reader, nullptr);
  EXPECT_STREQ(reader->ClassName(), "TPNGFileFormatReader");
  EXPECT_TRUE(reader->DetectsContent);
  const TPGFileInfo info = reader->Info(buffer);
  EXPECT_EQ(info.Width, 1);
  // 8 bits per pixel matches the 1x1 8-bit grey file built above.
  EXPECT_EQ(info.BitsPerPixel, 8);
}

}  // namespace
