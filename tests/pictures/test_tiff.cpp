// TIFF reading and writing, checked pixel for pixel against ImageMagick, with
// files made by ImageMagick and libtiff's tiffcp, and hostile files made by hand.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "pictures/fileformat.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Returns the first registered reader with extension tif, or throws std::runtime_error, which
// fails the calling test.
TFileFormatReader& TiffReader() {
  for (const auto& r : FileFormatReaders())
    if (r->Extension == "tif") return *r;
  throw std::runtime_error("no tif reader");
}

void LoadBytes(TPixelGraphic& picture, const QByteArray& bytes) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  // Goes through the registry by extension, unlike ReadError, which calls the reader directly and
  // can pick an image index.
  picture.LoadFromStream(buffer, "tif");
}

// Reads image number index straight through the reader; returns the error text or "".
std::string ReadError(const QByteArray& bytes, int index = 0) {
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TPixelGraphic picture;
  try {
    TiffReader().Read(buffer, picture, index);
  } catch (const EPGTIFFileFormatReader& e) {
    return e.what();
  }
  return "";
}

// A hand-made little-endian TIFF: header, the data at offset 8, then one
// directory whose entries are given in tag order.  Values of more than four
// bytes follow the directory.
struct Entry {
  uint16_t tag;
  uint16_t type;  // 3 short, 4 long
  // Each value is written as 16 bits for type 3 and 32 bits for any other type, so type 2 in the
  // width-as-text case still gets a 4-byte value.
  std::vector<uint32_t> values;
};

// Lays out header, data, directory, then the extra values, so a strip offset of 8 points at the
// data.
QByteArray Tiff(const std::vector<Entry>& entries, const QByteArray& data, uint32_t nextDirectory = 0) {
  auto put16 = [](QByteArray& out, uint32_t v) { out.append(char(v)).append(char(v >> 8)); };
  auto put32 = [&](QByteArray& out, uint32_t v) { put16(out, v & 0xFFFF); put16(out, v >> 16); };
  // The data size is rounded up to even because TIFF directories start on a word boundary: 4 pixel
  // bytes put the directory at 12, 5 would put it at 14 after a pad byte.
  const uint32_t directory = 8 + uint32_t(data.size() + data.size() % 2);
  // "II" marks little-endian byte order and '*' is 42, the TIFF magic number.
  QByteArray file("II*\0", 4);
  put32(file, directory);
  file += data;
  if (data.size() % 2) file.append('\0');
  QByteArray extra;
  // Long values go after the directory's 2-byte count, 12 bytes per entry and 4-byte next offset;
  // Grey's nine entries after 4 data bytes give 12 + 2 + 108 + 4 = 126.
  uint32_t extraAt = directory + 2 + uint32_t(entries.size()) * 12 + 4;
  put16(file, uint32_t(entries.size()));
  for (const Entry& e : entries) {
    put16(file, e.tag);
    put16(file, e.type);
    put32(file, uint32_t(e.values.size()));
    QByteArray values;
    for (uint32_t v : e.values) e.type == 3 ? put16(values, v) : put32(values, v);
    // Values that fit in 4 bytes sit in the entry itself, zero-padded; longer ones get an offset
    // into the extra area, which advances by each block's size.
    if (values.size() <= 4) {
      file += values.leftJustified(4, '\0');
    } else {
      put32(file, extraAt + uint32_t(extra.size()));
      extra += values;
    }
  }
  // Zero ends the chain of directories; any other value is written as given, even one pointing
  // back at this directory.
  put32(file, nextDirectory);
  return file + extra;
}

// The usual entries of a one-strip 8-bit grey picture whose data is at offset 8.
std::vector<Entry> Grey(uint32_t width, uint32_t height, uint32_t compression = 1, uint32_t byteCount = 0) {
  // Tags ascend: 256 width, 257 height, 258 bits per sample, 259 compression, 262 photometric 1
  // (black is zero), 273 strip offset 8, 277 samples per pixel, 278 rows per strip equal to the
  // height, so one strip, and 279 its byte count, width * height unless byteCount is nonzero.
  return {{256, 4, {width}},
          {257, 4, {height}},
          {258, 3, {8}},
          {259, 3, {compression}},
          {262, 3, {1}},
          {273, 4, {8}},
          {277, 3, {1}},
          {278, 4, {height}},
          {279, 4, {byteCount ? byteCount : width * height}}};
}

// Replaces the first entry with the same tag, else adds it and re-sorts, since TIFF directories
// list tags in ascending order.
std::vector<Entry> With(std::vector<Entry> entries, const Entry& changed) {
  for (Entry& e : entries)
    if (e.tag == changed.tag) {
      e = changed;
      return entries;
    }
  entries.push_back(changed);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
  return entries;
}

std::vector<Entry> Without(std::vector<Entry> entries, uint16_t tag) {
  // Removes every entry with the tag; an absent tag leaves the list unchanged.
  std::erase_if(entries, [tag](const Entry& e) { return e.tag == tag; });
  return entries;
}

QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (int v : values) out.append(char(v));
  return out;
}

std::vector<uint8_t> Pixels(const TPixelGraphic& picture) {
  std::vector<uint8_t> out;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) out.push_back(uint8_t(picture.Pixel(x, y)));
  return out;
}

TPixelGraphic& Loaded(TPixelGraphic& picture, const std::string& path) {
  picture.LoadFromFile(QString::fromStdString(path));
  return picture;
}

class TiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("convert") || !Have("tiffcp")) GTEST_SKIP() << "ImageMagick or libtiff tools missing";
  }

  // libtiff's own tiff2rgba is the oracle where ImageMagick's reader is wrong:
  // it does not invert 4-bit WhiteIsZero samples (its writer matches that).
  void ExpectSameAsOracle(const std::string& path, int expectedFormat, bool libtiffOracle = false) {
    TPixelGraphic picture;
    Loaded(picture, path);
    if (expectedFormat >= 0) {
      EXPECT_EQ(picture.PixelFormat(), expectedFormat);
    }
    // tiff2rgba writes an RGBA copy beside the file, and ImageMagick then decodes that copy in
    // place of the original; 2>&1 routes its messages into the captured output.
    if (libtiffOracle) RunOk("tiff2rgba " + path + " " + path + ".rgba.tif 2>&1");
    const RGBImage oracle = OracleDecode(libtiffOracle ? path + ".rgba.tif" : path);
    ASSERT_GT(oracle.width, 0) << "oracle could not read " << path;
    EXPECT_EQ(DescribeDifference(PictureRGB(picture), oracle), "");
  }

  TempDir dir;
};

// tiffcp options: -c picks compression, -r rows per strip, -t with -w and -l tiles of that width
// and length, -p separate planes, -B big-endian, -f lsb2msb reversed bit order within bytes.
TEST_F(TiffTest, ImageMagickAndTiffcpVariantsDecodeLikeTheOracle) {
  struct Variant {
    const char* convert;  // ImageMagick options
    const char* tiffcp;   // then rewritten by tiffcp with these options, if any
    int format;           // expected pixel format, checked where the palette is full
    bool libtiffOracle = false;
  };
  const char* white = "-define quantum:polarity=min-is-white";
  // The joined options live in named strings declared before the table, so the c_str pointers
  // stored in it stay valid for the whole loop.
  const std::string bilevelWhite = std::string("-type Bilevel -depth 1 ") + white;
  const std::string grey4White = std::string("-type Grayscale -depth 4 ") + white;
  const std::string greyWhite = std::string("-type Grayscale ") + white;
  const Variant variants[] = {
      {"-compress None", nullptr, pf24Bit},
      {"-compress RLE", nullptr, pf24Bit},
      {"-endian MSB -compress RLE", nullptr, pf24Bit},
      {"-interlace Plane", nullptr, pf24Bit},
      {"-interlace Plane -compress RLE -endian MSB", nullptr, pf24Bit},
      {"-depth 16", nullptr, pf24Bit},
      {"-depth 16 -endian MSB", nullptr, pf24Bit},
      {"-alpha set -channel A -fx 'i/w' +channel", nullptr, pf24Bit},
      {"-type Grayscale", nullptr, pf8Bit},
      {greyWhite.c_str(), nullptr, pf8Bit},
      {"-type Grayscale -depth 16 -endian MSB", nullptr, pf8Bit},
      {"-type GrayscaleAlpha", nullptr, pf8Bit},
      {"-type Grayscale -depth 4", nullptr, pf4Bit},
      {grey4White.c_str(), nullptr, pf4Bit, true},
      {"-type Bilevel -depth 1", nullptr, pf1Bit},
      {bilevelWhite.c_str(), nullptr, pf1Bit},
      {bilevelWhite.c_str(), "-f lsb2msb", pf1Bit},
      {"-type Palette", nullptr, pf8Bit},
      {"-colors 16 -type Palette", nullptr, pf4Bit},
      {"-colors 2 -type Palette", nullptr, pf1Bit},
      {"-compress None", "-c packbits -r 3", pf24Bit},
      {"-compress None", "-c none -t -w 16 -l 16", pf24Bit},
      {"-compress None", "-c packbits -t -w 32 -l 16 -B", pf24Bit},
      {"-compress None", "-c none -p separate -r 2", pf24Bit},
      {"-type Grayscale", "-c packbits -t -w 16 -l 16", pf8Bit},
      {"-type Bilevel -depth 1", "-c packbits -t -w 16 -l 32", pf1Bit},
      {"-colors 16 -type Palette", "-c packbits -r 1 -B", pf4Bit},
  };
  const std::pair<int, int> sizes[] = {{1, 1}, {7, 5}, {33, 17}};
  for (auto [w, h] : sizes) {
    WritePpm(dir.file("source.ppm"), Pattern(w, h, unsigned(h)));
    int n = 0;
    for (const Variant& v : variants) {
      const std::string path = dir.file("v" + std::to_string(n++) + ".tif");
      RunOk("convert " + dir.file("source.ppm") + " " + v.convert + " " + path);
      if (v.tiffcp) {
        // tiffcp writes to a second name and mv puts the result back under path, the name the
        // oracle reads.
        RunOk("tiffcp " + std::string(v.tiffcp) + " " + path + " " + path + ".tif 2>&1");
        RunOk("mv " + path + ".tif " + path);
      }
      SCOPED_TRACE(std::string(v.convert) + " | " + (v.tiffcp ? v.tiffcp : "") + " " + std::to_string(w) +
                   "x" + std::to_string(h));
      // Small pictures make small palettes, and so fewer bits.
      ExpectSameAsOracle(path, w * h > 256 ? v.format : -1, v.libtiffOracle);
    }
  }
}

// Every 16-bit grey value, in both polarities: reduced to 8 bits like the oracle.
TEST_F(TiffTest, SixteenBitSamplesReduceLikeTheOracle) {
  // A binary PGM with maximum 65535 stores each sample as two bytes, high byte first; 256 x 256
  // samples hold each value from 0 to 65535 exactly once.
  QByteArray ramp("P5\n256 256\n65535\n");
  for (int v = 0; v < 65536; ++v) ramp.append(char(v >> 8)).append(char(v));
  WriteFile(dir.file("ramp.pgm"), ramp);
  for (const char* args : {"", "-define quantum:polarity=min-is-white", "-endian MSB -compress RLE"}) {
    SCOPED_TRACE(args);
    const std::string path = dir.file("ramp.tif");
    RunOk("convert " + dir.file("ramp.pgm") + " " + args + " " + path);
    ExpectSameAsOracle(path, pf8Bit);
  }
}

// ImageMagick and we both turn CMYK into RGB as (255 - C) * (255 - K) / 255, rounded.
TEST_F(TiffTest, CmykUsesTheComplementProduct) {
  WritePpm(dir.file("source.ppm"), Pattern(33, 17));
  for (const char* args : {"-colorspace CMYK", "-colorspace CMYK -compress RLE -interlace Plane"}) {
    const std::string path = dir.file("cmyk.tif");
    RunOk("convert " + dir.file("source.ppm") + " " + args + " " + path);
    ExpectSameAsOracle(path, pf24Bit);
  }
  // Four CMYK pixels: no ink, full ink, (100, 50, 0, 20) and (10, 20, 30, 128); the last gives 245
  // * 127 / 255 = 122.0 for red, 235 * 127 / 255 = 117.04 for green and 225 * 127 / 255 = 112.06
  // for blue.
  QByteArray data = Bytes({0, 0, 0, 0, 255, 255, 255, 255, 100, 50, 0, 20, 10, 20, 30, 128});
  // Grey's directory turned into CMYK: byte count 16 for four 4-byte pixels, four 8-bit samples,
  // photometric 5 (separated) and 4 samples per pixel.
  std::vector<Entry> cmyk = With(With(With(Grey(4, 1, 1, 16), {258, 3, {8, 8, 8, 8}}), {262, 3, {5}}), {277, 3, {4}});
  TPixelGraphic picture;
  LoadBytes(picture, Tiff(cmyk, data));
  EXPECT_EQ(picture.PixelColor(0, 0), PGRGB(255, 255, 255));
  EXPECT_EQ(picture.PixelColor(1, 0), PGRGB(0, 0, 0));
  EXPECT_EQ(picture.PixelColor(2, 0), PGRGB(143, 189, 235));  // 155 * 235 / 255 = 142.8
  EXPECT_EQ(picture.PixelColor(3, 0), PGRGB(122, 117, 112));
}

TEST_F(TiffTest, GreyLoadsAsGray256AndBilevelAsBlackWhite) {
  WritePpm(dir.file("source.ppm"), Pattern(9, 4));
  struct Case {
    const char* args;
    TPixelFormat format;
    TPaletteKind kind;
  };
  // Min-is-white grey still loads as Gray256, 4-bit grey as Gray16 and min-is-white bilevel as
  // BlackWhite.
  const Case cases[] = {{"-type Grayscale", pf8Bit, pkGray256},
                        {"-type Grayscale -define quantum:polarity=min-is-white", pf8Bit, pkGray256},
                        {"-type Grayscale -depth 4", pf4Bit, pkGray16},
                        {"-type Bilevel -depth 1 -define quantum:polarity=min-is-white", pf1Bit, pkBlackWhite}};
  for (const Case& c : cases) {
    const std::string path = dir.file("g.tif");
    RunOk("convert " + dir.file("source.ppm") + " " + c.args + " " + path);
    TPixelGraphic picture;
    Loaded(picture, path);
    EXPECT_EQ(picture.PixelFormat(), c.format) << c.args;
    EXPECT_EQ(picture.PaletteKind(), c.kind) << c.args;
  }
}

TEST_F(TiffTest, OtherCompressionsAreRefusedByName) {
  WritePpm(dir.file("source.ppm"), Pattern(16, 8));
  struct Case {
    const char* convert;
    const char* tiffcp;
    const char* error;
  };
  // Deflate (zip) gets the bare message with no name, unlike the others.
  const Case cases[] = {
      {"-compress None", "-c lzw", "TIFF: Unsupported compression LZW"},
      {"-compress None", "-c jpeg", "TIFF: Unsupported compression JPEG"},
      {"-compress None", "-c zip", "TIFF: Unsupported compression"},
      {"-type Bilevel -depth 1", "-c g3", "TIFF: Unsupported compression Group 3 Fax"},
      {"-type Bilevel -depth 1", "-c g4", "TIFF: Unsupported compression Group 4 Fax"},
  };
  for (const Case& c : cases) {
    const std::string plain = dir.file("plain.tif"), packed = dir.file("packed.tif");
    RunOk("convert " + dir.file("source.ppm") + " " + c.convert + " " + plain);
    // convert writes an uncompressed file and tiffcp recompresses it; ReadError reads the bytes
    // straight through the reader.
    RunOk("tiffcp " + std::string(c.tiffcp) + " " + plain + " " + packed + " 2>&1");
    EXPECT_EQ(ReadError(ReadFile(packed)), c.error) << c.tiffcp;
  }
  // Codes tiffcp does not write: CCITT 1D, new-style JPEG and an unknown one.
  const std::pair<uint32_t, const char*> codes[] = {{2, "TIFF: Unsupported compression CCITT 1D"},
                                                    {7, "TIFF: Unsupported compression JPEG"},
                                                    {34712, "TIFF: Unsupported compression"}};
  // Grey's directory with only the compression code changed and 4 bytes of data.
  for (auto [code, error] : codes) EXPECT_EQ(ReadError(Tiff(Grey(2, 2, code), QByteArray(4, 'x'))), error);
}

TEST(TiffPackBits, RunsCrossRowsAndNeverLeaveTheStrip) {
  struct Case {
    const char* name;
    QByteArray strip;
    std::vector<uint8_t> pixels;  // 4 x 2 grey
  };
  // A PackBits byte n from 0 to 127 copies the next n + 1 bytes, -1 to -127 repeats the next byte
  // 1 - n times, -128 does nothing. 0xF9 is -7, eight 7s over both rows; 0xFF gives two 9s; 0xFD
  // gives four copies; 0x81 is -127, 128 copies where only 8 fit.
  const Case cases[] = {
      {"one run over both rows", Bytes({0xF9, 7}), {7, 7, 7, 7, 7, 7, 7, 7}},
      {"literal across rows", Bytes({0x05, 1, 2, 3, 4, 5, 6, 0xFF, 9}), {1, 2, 3, 4, 5, 6, 9, 9}},
      {"no-op bytes skipped", Bytes({0x80, 0xFD, 1, 0x80, 0xFD, 2}), {1, 1, 1, 1, 2, 2, 2, 2}},
      // A run of 128 where 8 bytes remain: the rest is dropped, nothing written beyond.
      {"run past the end", Bytes({0x81, 5}), {5, 5, 5, 5, 5, 5, 5, 5}},
  };
  for (const Case& c : cases) {
    TPixelGraphic picture;
    // The strip byte count equals the strip's own size, so the decoder is given no input beyond
    // the case's bytes.
    LoadBytes(picture, Tiff(Grey(4, 2, 32773, uint32_t(c.strip.size())), c.strip));
    EXPECT_EQ(Pixels(picture), c.pixels) << c.name;
  }
}

TEST(TiffErrors, HostileDirectoriesGiveTheReadersErrors) {
  const QByteArray pixels(4, 'x');
  const std::vector<Entry> grey = Grey(2, 2);
  // A header pointing at a directory at 8 whose entry count is 0xFFFF, with no entries after it.
  QByteArray entryCountOnly("II*\0\x08\0\0\0\xFF\xFF", 10);
  // The directory follows the 4 pixel bytes at 12; the third entry's value
  // field holds where its 8 bytes of values are.
  const int bitsPerSampleField = 12 + 2 + 2 * 12 + 8;
  // Tags added by With: 320 colour map, 317 predictor, 339 sample format (3 floating point), 322
  // and 323 tile width and length; photometric 3 is palette and 6 YCbCr.
  struct Case {
    const char* name;
    QByteArray file;
    const char* error;
  };
  // Not a TIFF has 43 in place of 42; too few strips sets one row per strip for two rows, needing
  // two offsets where one is given; the 2000 x 2000 and 8000 x 8000 files pass the size check but
  // lack data; the short map gives 700 values where an 8-bit palette takes 3 * 256 = 768.
  const Case cases[] = {
      {"header only", QByteArray("II*\0", 4), "TIFF: Unexpected end of file"},
      {"not a TIFF", QByteArray("II+\0\x08\0\0\0", 8), "TIFF: Not a TIFF file"},
      {"directory beyond the file", QByteArray("II*\0\xFF\0\0\0", 8), "TIFF: Unexpected end of file"},
      {"65535 entries announced", entryCountOnly, "TIFF: Unexpected end of file"},
      {"strip beyond the file", Tiff(With(grey, {273, 4, {5000}}), pixels), "TIFF: Unexpected end of file"},
      {"strip cut short", Tiff(With(grey, {279, 4, {3}}), pixels), "TIFF: Unexpected end of file"},
      {"no strip offsets", Tiff(Without(grey, 273), pixels), "TIFF: Unexpected end of file"},
      {"too few strips", Tiff(With(grey, {278, 4, {1}}), pixels), "TIFF: Unexpected end of file"},
      {"values beyond the file", Tiff(With(grey, {258, 4, {8, 0}}), pixels).replace(bitsPerSampleField, 4, QByteArray("\xF0\xFF\0\0", 4)),
       "TIFF: Unexpected end of file"},
      {"PackBits data absent", Tiff(Grey(2000, 2000, 32773, 10), QByteArray(10, 0)), "TIFF: Unexpected end of file"},
      {"no pixels", Tiff(Grey(0, 2), pixels), "TIFF: Width = 0 or Height = 0"},
      {"too large", Tiff(Grey(100000, 100000), pixels), "TIFF: Picture too large (100000 x 100000)"},
      {"raw data absent", Tiff(Grey(8000, 8000), pixels), "TIFF: Unexpected end of file"},
      {"YCbCr", Tiff(With(grey, {262, 3, {6}}), pixels), "TIFF: Not supported subformat"},
      {"2 bits", Tiff(With(grey, {258, 3, {2}}), pixels), "TIFF: Not supported subformat"},
      {"no samples", Tiff(With(grey, {277, 3, {0}}), pixels), "TIFF: Not supported subformat"},
      {"mixed sample sizes", Tiff(With(With(grey, {258, 3, {8, 16}}), {277, 3, {2}}), pixels), "TIFF: Not supported subformat"},
      {"floating point", Tiff(With(grey, {339, 3, {3}}), pixels), "TIFF: Not supported subformat"},
      {"predictor", Tiff(With(grey, {317, 3, {2}}), pixels), "TIFF: Not supported subformat"},
      {"palette without map", Tiff(With(grey, {262, 3, {3}}), pixels), "TIFF: Invalid value for ColorMap"},
      {"short map", Tiff(With(With(grey, {262, 3, {3}}), {320, 3, std::vector<uint32_t>(700)}), pixels),
       "TIFF: Invalid value for ColorMap"},
      {"width as text", Tiff(With(grey, {256, 2, {2}}), pixels), "TIFF: Invalid value for ImageWidth"},
      {"huge tiles", Tiff(With(With(Without(Without(grey, 273), 279), {322, 4, {0xFFFFFFFF}}), {323, 4, {0xFFFFFFFF}}), pixels),
       "TIFF: Picture too large (tiles)"},
      {"zero tile width", Tiff(With(With(grey, {322, 4, {0}}), {323, 4, {16}}), pixels), "TIFF: Invalid value for TileWidth"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadError(c.file), c.error) << c.name;
    TPixelGraphic picture;  // through the registry the picture stays empty
    // The same file through the registry must throw some EPixelGraphic, whatever the reader's own
    // message.
    EXPECT_THROW(LoadBytes(picture, c.file), EPixelGraphic) << c.name;
    EXPECT_TRUE(picture.Empty());
  }
}

TEST(TiffDirectories, ImagesAreFoundAlongTheChainWhichMayNotLoop) {
  const QByteArray pixels = Bytes({1, 2, 3, 4});
  // The directory starts at 8 + 4 = 12; pointing the chain at itself makes a loop.
  const QByteArray looped = Tiff(Grey(2, 2), pixels, 12);
  EXPECT_EQ(ReadError(looped, 0), "");
  EXPECT_EQ(ReadError(looped, 1), "TIFF: Index out of bounds");
  // A negative index is refused like one past the end.
  EXPECT_EQ(ReadError(looped, -1), "TIFF: Index out of bounds");
  QByteArray copy = looped;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  EXPECT_EQ(TiffReader().Info(buffer).ImageCount, 1);
  // A chain pointing outside the file ends it without harming the first image.
  EXPECT_EQ(ReadError(Tiff(Grey(2, 2), pixels, 0x7FFFFFF0), 0), "");
}

TEST_F(TiffTest, LaterImagesAndInfo) {
  WritePpm(dir.file("a.ppm"), Pattern(5, 3, 1));
  WritePpm(dir.file("b.ppm"), Pattern(6, 4, 2));
  const std::string path = dir.file("two.tif");
  // Two inputs give two directories; Info reports the count of both but the width and bits of the
  // first, the 5 x 3 picture.
  RunOk("convert " + dir.file("a.ppm") + " " + dir.file("b.ppm") + " -compress RLE " + path);
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const TPGFileInfo info = TiffReader().Info(file);
  EXPECT_EQ(info.ImageCount, 2);
  EXPECT_EQ(info.Width, 5);
  EXPECT_EQ(info.BitsPerPixel, 24);
  EXPECT_EQ(info.Details, "PackBits, RGB");
  // Rewinds so Read starts from the header, whatever position Info left the file at.
  file.seek(0);
  TPixelGraphic second;
  // Index 1 selects the second directory, which must match its own pattern.
  TiffReader().Read(file, second, 1);
  EXPECT_EQ(DescribeDifference(PictureRGB(second), Pattern(6, 4, 2)), "");
}

TEST(TiffRegistry, ReadersAndWritersAsListed) {
  std::vector<QString> readers;
  for (const auto& r : FileFormatReaders())
    if (r->Extension.startsWith("tif")) {
      readers.push_back(r->Extension);
      EXPECT_TRUE(r->DetectsContent);
      EXPECT_EQ(r->Description, "Tagged Image File Format");
      // "MM" with 42 stored high byte first is the big-endian header; the little-endian byte order
      // under the MM marker is refused.
      EXPECT_TRUE(r->IsFormat(reinterpret_cast<const uint8_t*>("MM\0*"), 4));
      EXPECT_FALSE(r->IsFormat(reinterpret_cast<const uint8_t*>("MM*\0"), 4));
    }
  // Both extensions are registered, tif before tiff.
  EXPECT_EQ(readers, (std::vector<QString>{"tif", "tiff"}));
  for (const char* ext : {"tif", "tiff"}) {
    TFileFormatWriter* w = FindWriter(ext);
    ASSERT_NE(w, nullptr);
    // Every resolution bit from 0 to 7 except cr2Colors; both extensions share one writer class
    // but only tif is listed in the save dialog.
    EXPECT_EQ(w->CanWriteResolutions, 0xFF & ~(1 << cr2Colors));
    EXPECT_STREQ(w->ClassName(), "TTIFFileFormatWriter");
    EXPECT_EQ(w->ListInDialog, QString(ext) == "tif");
  }
}

// Every kind of picture we write is read back by the oracle and by us unchanged,
// and passes through libtiff without complaint.
TEST_F(TiffTest, WrittenFilesReadBackByTheOracle) {
  // Fills from Pattern except the top third of rows, which are flat grey; with h = 1 that third is
  // empty.
  auto fromPattern = [](TPixelGraphic& p, int w, int h, TPixelFormat format) {
    const RGBImage pattern = Pattern(w, h);
    p.SetSize(w, h, format);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* c = &pattern.rgb[(size_t(y) * w + x) * 3];
        // Flat rows at the top give PackBits long runs, the pattern literals.
        p.SetPixelColor(x, y, y < h / 3 ? PGRGB(90, 90, 90) : PGRGB(c[0], c[1], c[2]));
      }
  };
  struct Case {
    TPixelFormat format;
    TPaletteKind kind;  // pkCustom: a palette of 40 colours
    const char* photometric;
    int bits;
  };
  // photometric and bits are the words tiffinfo must print: grey and black-and-white pictures as
  // min-is-black, palettes as palette, true colour as RGB with 8 bits per sample.
  const Case cases[] = {
      {pf1Bit, pkBlackWhite, "min-is-black", 1}, {pf4Bit, pkGray16, "min-is-black", 4},
      {pf4Bit, pkSystem16, "palette", 4},        {pf8Bit, pkGray256, "min-is-black", 8},
      {pf8Bit, pkCustom, "palette", 8},          {pf24Bit, pkIdentity, "RGB", 8},
  };
  std::vector<TColor> colors;
  for (int i = 0; i < 40; ++i) colors.push_back(PGRGB(i * 6, 255 - i * 5, (i * 37) & 255));
  for (const Case& c : cases)
    for (auto [w, h] : {std::pair{1, 1}, {37, 11}, {301, 90}}) {
      SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.kind) + " " + std::to_string(w) + "x" +
                   std::to_string(h));
      TPixelGraphic original;
      original.SetSize(w, h, c.format);
      // pkIdentity, used for true colour, sets no palette.
      if (c.kind == pkCustom) original.SetPalette(colors.data(), int(colors.size()));
      else if (c.kind != pkIdentity) original.SetPaletteKind(c.kind);
      fromPattern(original, w, h, c.format);
      const std::string path = dir.file("out.tif");
      original.SaveToFile(QString::fromStdString(path));

      const RGBImage expected = PictureRGB(original);
      EXPECT_EQ(DescribeDifference(OracleDecode(path), expected), "");
      const std::string info = RunOk("tiffinfo " + path + " 2>&1");
      EXPECT_NE(info.find("Photometric Interpretation: " + std::string(c.photometric)), std::string::npos) << info;
      EXPECT_NE(info.find("Bits/Sample: " + std::to_string(c.bits)), std::string::npos) << info;
      // Every written file must report PackBits compression.
      EXPECT_NE(info.find("PackBits"), std::string::npos) << info;
      // With stderr merged into the output, an empty result means tiffcp copied the file without a
      // single warning.
      EXPECT_EQ(RunOk("tiffcp " + path + " " + path + ".copy 2>&1"), "");
      TPixelGraphic back;
      Loaded(back, path);
      // The reload must keep the pixel format it was written in, not only the colours.
      EXPECT_EQ(back.PixelFormat(), c.format);
      EXPECT_EQ(DescribeDifference(PictureRGB(back), expected), "");
    }
}

TEST(TiffWriter, EmptyPictureIsRefused) {
  TPixelGraphic picture;
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  try {
    FindWriter("tif")->Write(buffer, picture);
    FAIL();
  } catch (const EPGTIFFileFormatWriter& e) {
    EXPECT_STREQ(e.what(), "TIFF: Width = 0 or Height = 0");
  }
}

}  // namespace
