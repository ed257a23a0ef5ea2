// The bitmap reader against ImageMagick's decode of files made by ImageMagick
// and netpbm, hand-built files for the variants no tool writes, hostile files,
// and the writer's files read back by both oracles.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <climits>
#include <cstring>

#include "pictures/fileformat.h"
#include "formattest.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Picks the reader by content alone, through the empty extension, and asks it for the header
// summary. The position check requires the query to leave the buffer where it found it, at zero,
// so that a later load still starts at the signature.
TPGFileInfo Info(const QByteArray& bytes) {
  QBuffer buffer;
  const TPGFileInfo info = FindReader(OpenBuffer(buffer, bytes), "")->Info(buffer);
  EXPECT_EQ(buffer.pos(), 0) << "the information query leaves the stream alone";
  return info;
}

// A bitmap file assembled field by field, for variants and damage that no
// tool produces.
struct BmpSpec {
  // 40 is the plain info header, 12 selects the core layout with 16-bit dimensions, and 108 or
  // more carries the masks inside the header; other sizes get the 40-byte field layout padded with
  // zeros.
  uint32_t headerSize = 40;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t bitCount = 8;
  uint32_t compression = 0;
  uint32_t colorsUsed = 0;
  std::vector<TColor> palette;
  std::vector<uint32_t> masks;
  QByteArray pixels;
};

// Lays the pieces out in file order: info header, masks when they are not inside it, colour table,
// then the pixels. The 14-byte file header is built last because its total size and pixel offset
// need the lengths of everything after it; for a 40-byte header and a 16-entry table the pixel
// offset is 14 + 40 + 64 = 118.
QByteArray BuildBmp(const BmpSpec& s) {
  QByteArray header(int(s.headerSize), '\0');
  auto* h = reinterpret_cast<uchar*>(header.data());
  qToLittleEndian<uint32_t>(s.headerSize, h);
  // The core header holds width and height in 16 bits, so the casts truncate, and it has no
  // compression or colour count fields.
  if (s.headerSize == 12) {
    qToLittleEndian<uint16_t>(uint16_t(s.width), h + 4);
    qToLittleEndian<uint16_t>(uint16_t(s.height), h + 6);
    qToLittleEndian<uint16_t>(1, h + 8);
    qToLittleEndian<uint16_t>(s.bitCount, h + 10);
  } else {
    qToLittleEndian<int32_t>(s.width, h + 4);
    qToLittleEndian<int32_t>(s.height, h + 8);
    qToLittleEndian<uint16_t>(1, h + 12);
    qToLittleEndian<uint16_t>(s.bitCount, h + 14);
    qToLittleEndian<uint32_t>(s.compression, h + 16);
    qToLittleEndian<uint32_t>(s.colorsUsed, h + 32);
  }
  // Version 4 and 5 headers carry the masks inside, at offset 40.
  for (size_t i = 0; i < s.masks.size(); ++i) {
    // Headers smaller than 108 bytes get the masks appended right after them, ahead of the colour
    // table; in a larger header the copy only overwrites zeros the constructor put there.
    uchar m[4];
    qToLittleEndian<uint32_t>(s.masks[i], m);
    if (s.headerSize >= 108)
      std::memcpy(h + 40 + 4 * i, m, 4);
    else
      header.append(reinterpret_cast<char*>(m), 4);
  }
  // Entries are stored blue, green, red; the core header uses 3-byte entries, the others add a
  // zero fourth byte.
  for (TColor c : s.palette) {
    header.append(char(PGBlue(c))).append(char(PGGreen(c))).append(char(PGRed(c)));
    if (s.headerSize != 12) header.append('\0');
  }
  QByteArray file(14, '\0');
  auto* f = reinterpret_cast<uchar*>(file.data());
  f[0] = 'B', f[1] = 'M';
  qToLittleEndian<uint32_t>(uint32_t(14 + header.size() + s.pixels.size()), f + 2);
  qToLittleEndian<uint32_t>(uint32_t(14 + header.size()), f + 10);
  return file + header + s.pixels;
}

// Red ramps up while blue ramps down and green stays at 40, so every entry differs and swapped
// channels show. With count 4, red runs 0, 85, 170, 255 and blue 255, 170, 85, 0. Count must be at
// least 2.
std::vector<TColor> GrayPalette(int count) {
  std::vector<TColor> palette;
  for (int i = 0; i < count; ++i) palette.push_back(PGRGB(i * 255 / (count - 1), 40, 255 - i * 255 / (count - 1)));
  return palette;
}

// Our decode of a file must equal ImageMagick's, pixel for pixel.
void ExpectSameAsOracle(const TempDir& dir, const QByteArray& bytes, TPixelGraphic& picture) {
  // The oracle reads from a path, so the bytes go to a file that each call overwrites; our side
  // loads the same bytes from memory with a bitmap hint.
  const std::string path = dir.file("case.bmp");
  WriteFile(path, bytes);
  LoadBytes(picture, bytes, "bmp");
  EXPECT_EQ(DescribeDifference(PictureRGB(picture), OracleDecode(path)), "");
}

struct OracleCase {
  const char* command;  // {in} is a PPM pattern, {out} the bitmap
  TPixelFormat format;
  // Checked only for palette formats; the cases asking for 200 colours still expect 256 entries.
  int paletteCount;
  const char* details;
};

}  // namespace

TEST(Bmp, DecodesWhatTheToolsWriteLikeTheOracle) {
  const OracleCase cases[] = {
      {"convert {in} BMP3:{out}", pf24Bit, 0, "Uncompressed"},
      {"convert {in} BMP2:{out}", pf24Bit, 0, "Uncompressed, core header"},
      {"convert {in} -colors 256 -type palette -compress none BMP3:{out}", pf8Bit, 256, "Uncompressed"},
      {"convert {in} -colors 16 BMP3:{out}", pf4Bit, 16, "Uncompressed"},
      {"convert {in} -colors 2 BMP3:{out}", pf1Bit, 2, "Uncompressed"},
      {"convert {in} -colors 200 -compress RLE BMP3:{out}", pf8Bit, 256, "RLE8"},
      {"convert {in} -alpha on -define bmp3:alpha=true BMP3:{out}", pf24Bit, 0, "Uncompressed"},
      {"ppmtobmp -os2 -bpp 24 {in} > {out}", pf24Bit, 0, "Uncompressed, core header"},
      {"pnmquant 16 {in} | ppmtobmp -os2 -bpp 4 > {out}", pf4Bit, 16, "Uncompressed, core header"},
      {"pnmquant 2 {in} | ppmtobmp -bpp 1 > {out}", pf1Bit, 2, "Uncompressed"},
      {"pnmquant 200 {in} | ppmtobmp -bpp 8 > {out}", pf8Bit, 256, "Uncompressed"},
      // ImageMagick's default bitmaps have version 5 headers.
      {"convert {in} BMP:{out}", pf24Bit, 0, "Uncompressed, V5 header"},
      {"convert {in} -colors 256 -type palette -compress none BMP:{out}", pf8Bit, 256, "Uncompressed, V5 header"},
      {"convert {in} -colors 200 -compress RLE BMP:{out}", pf8Bit, 256, "RLE8, V5 header"},
      {"convert {in} -alpha on BMP:{out}", pf24Bit, 0, "Bitfields, V5 header"},
      {"convert {in} -define bmp:subtype=RGB565 BMP:{out}", pf24Bit, 0, "Bitfields, V5 header"},
  };
  TempDir dir;
  // Widths 13 and 33 make 24-bit rows of 39 and 99 bytes, which need padding to four bytes; 1 x 1
  // is the smallest picture.
  for (auto [width, height] : {std::pair{13, 7}, std::pair{1, 1}, std::pair{33, 4}}) {
    const std::string in = dir.file("in.ppm");
    WritePpm(in, Pattern(width, height));
    for (const OracleCase& c : cases) {
      SCOPED_TRACE(c.command + (" at " + std::to_string(width) + "x" + std::to_string(height)));
      const std::string out = dir.file("out.bmp");
      // The parentheses make the redirect cover the whole pipeline, including the messages of
      // pnmquant.
      RunOk("(" + Expand(c.command, in, out) + ") 2>/dev/null");
      const QByteArray bytes = ReadFile(out);
      TPixelGraphic picture;
      LoadBytes(picture, bytes, "");
      if (width > 1) {  // the tools choose a smaller depth for a single colour
        EXPECT_EQ(int(picture.PixelFormat()), int(c.format));
        if (c.format != pf24Bit) {
          EXPECT_EQ(picture.PaletteCount(), c.paletteCount);
        }
      }
      EXPECT_EQ(DescribeDifference(PictureRGB(picture), OracleDecode(out)), "");

      const TPGFileInfo info = Info(bytes);
      EXPECT_EQ(info.Width, width);
      EXPECT_EQ(info.Height, height);
      EXPECT_EQ(info.Details.toStdString(), c.details);
    }
  }
}

TEST(Bmp, TopDownRowsAndExtraDepthsMatchTheOracle) {
  TempDir dir;
  const RGBImage pattern = Pattern(5, 3);
  // Rows are built by hand from the pattern, blue first in each pixel. rows24, rows16 and rows565
  // get zero bytes that pad each row to a multiple of four, while 5 pixels of 4 bytes already fill
  // 20.
  QByteArray rows24, rows32, rows16, rows565, rowsMasked32;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t r = pattern.r(x, y), g = pattern.rgb[(y * 5 + x) * 3 + 1], b = pattern.rgb[(y * 5 + x) * 3 + 2];
      rows24.append(char(b)).append(char(g)).append(char(r));
      rows32.append(char(b)).append(char(g)).append(char(r)).append(char(0x5A));
      const uint16_t p555 = uint16_t((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
      rows16.append(char(p555 & 0xFF)).append(char(p555 >> 8));
      // Example: r 200, g 100, b 50 give 25 << 11 | 25 << 5 | 6 = 0xCB26, stored low byte first as
      // 0x26, 0xCB.
      const uint16_t p565 = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
      rows565.append(char(p565 & 0xFF)).append(char(p565 >> 8));
      // The masks below put blue, green and red in bytes 1 to 3 of each little-endian word, so the
      // leading 0x11 lies outside every mask.
      rowsMasked32.append(char(0x11)).append(char(b)).append(char(g)).append(char(r));
    }
    rows24.append(QByteArray(1, '\0'));
    rows16.append(QByteArray(2, '\0'));
    rows565.append(QByteArray(2, '\0'));
  }
  struct Case {
    const char* name;
    BmpSpec spec;
    const char* details;
  };
  // The 4-bit rows hold three nibbles in two bytes plus two bytes of padding, so 0x01, 0x20 gives
  // indices 0, 1, 2. The 1-bit rows hold nine bits, 0xA5 and then the top bit of 0x80, padded to
  // four bytes. The short table declares 3 colours, so the pixels follow right after three
  // entries.
  const Case cases[] = {
      {"24-bit top-down", {.width = 5, .height = -3, .bitCount = 24, .pixels = rows24}, "Uncompressed, top-down"},
      {"32-bit without masks", {.width = 5, .height = 3, .bitCount = 32, .pixels = rows32}, "Uncompressed"},
      {"16-bit without masks", {.width = 5, .height = 3, .bitCount = 16, .pixels = rows16}, "Uncompressed"},
      {"16-bit 565 masks",
       {.width = 5, .height = 3, .bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}, .pixels = rows565}, "Bitfields"},
      {"32-bit masks",
       {.width = 5, .height = 3, .bitCount = 32, .compression = 3, .masks = {0xFF000000, 0xFF0000, 0xFF00},
        .pixels = rowsMasked32},
       "Bitfields"},
      {"16-bit 565 masks in a V4 header",
       {.headerSize = 108, .width = 5, .height = 3, .bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F},
        .pixels = rows565},
       "Bitfields, V4 header"},
      {"4-bit colour table after a V4 header",
       {.headerSize = 108, .width = 3, .height = 2, .bitCount = 4, .palette = GrayPalette(16),
        .pixels = Bytes({0x01, 0x20, 0, 0, 0x2F, 0xE0, 0, 0})},
       "Uncompressed, V4 header"},
      {"4-bit top-down, short colour table",
       {.width = 3, .height = -2, .bitCount = 4, .colorsUsed = 3, .palette = GrayPalette(3),
        .pixels = Bytes({0x01, 0x20, 0, 0, 0x21, 0x00, 0, 0})},
       "Uncompressed, top-down"},
      {"1-bit core header",
       {.headerSize = 12, .width = 9, .height = 2, .bitCount = 1, .palette = {PGRGB(9, 99, 199), PGRGB(250, 5, 0)},
        .pixels = Bytes({0xA5, 0x80, 0, 0, 0x0F, 0x00, 0, 0})},
       "Uncompressed, core header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    const QByteArray bytes = BuildBmp(c.spec);
    ExpectSameAsOracle(dir, bytes, picture);
    EXPECT_EQ(Info(bytes).Details.toStdString(), c.details);
  }
}

TEST(Bmp, RunLengthEscapesMatchTheOracle) {
  // Runs, literals with their padding, deltas, line ends and the bitmap end,
  // on pictures whose widths are odd.
  struct Case {
    const char* name;
    BmpSpec spec;
  };
  // In the RLE8 case the delta lands at column 2 of row 2, counting bottom-up, skipping row 1 and
  // the start of row 2, so the comparison also fixes what those skipped pixels hold. The third
  // case runs two nibbles of 14, moves 1 right and 2 down to column 3 of the top row, runs two
  // nibbles of 3 and ends the bitmap.
  const Case cases[] = {
      {"RLE8",
       {.width = 7, .height = 4, .bitCount = 8, .compression = 1, .colorsUsed = 6, .palette = GrayPalette(6),
        .pixels = Bytes({3, 1, 0, 3, 2, 3, 4, 0, 0, 0,      // run of 3, literal of 3 (+pad), end of line
                         0, 2, 2, 1, 2, 5, 0, 0,            // delta (2, 1), run, end of line
                         7, 4, 0, 1})}},                    // a full row, end of bitmap
      {"RLE4",
       {.width = 5, .height = 3, .bitCount = 4, .compression = 2, .palette = GrayPalette(16),
        .pixels = Bytes({5, 0x1F, 0, 0,                     // alternating run of 5
                         0, 3, 0x23, 0x40, 0, 0,            // literal of 3 nibbles (2 bytes, no pad)
                         0, 5, 0x56, 0x78, 0x90, 0, 0, 1})}},  // literal of 5 nibbles (3 bytes + pad)
      {"RLE4 delta across rows keeps the column",
       {.width = 6, .height = 3, .bitCount = 4, .compression = 2, .palette = GrayPalette(16),
        .pixels = Bytes({2, 0xEE, 0, 2, 1, 2, 2, 0x33, 0, 1})}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    ExpectSameAsOracle(dir, BuildBmp(c.spec), picture);
  }
}

TEST(Bmp, HostileRunsStayInsideThePicture) {
  // Every escape aims beyond the picture; the decoder clips and stops, and
  // pixels inside keep their value.
  const BmpSpec base{.width = 3, .height = 2, .bitCount = 8, .compression = 1, .palette = GrayPalette(4)};
  struct Case {
    const char* name;
    QByteArray stream;
    // Runs fill bottom-up, so the first row of a stream is the second row here.
    uint32_t expected[2][3];  // picture rows top to bottom
  };
  // Traces: 255 of index 1 clips to the bottom row and 255 of index 2 to the top; the 5-byte
  // literal keeps 1, 2, 3 and its pad byte is consumed before the end code; after the delta of 255
  // by 255 nothing more is written; four line ends and a run of 9 beyond two rows write nothing;
  // two deltas of 200 and a run of 2 past the edge leave the row untouched, yet the line end still
  // moves to the top row, where index 1 lands at column 0.
  const Case cases[] = {
      {"run longer than the row", Bytes({255, 1, 0, 0, 255, 2, 0, 1}), {{2, 2, 2}, {1, 1, 1}}},
      {"literal longer than the row", Bytes({0, 5, 1, 2, 3, 1, 2, 0, 0, 1}), {{0, 0, 0}, {1, 2, 3}}},
      {"delta beyond the last row", Bytes({1, 3, 0, 2, 255, 255, 1, 2, 0, 1}), {{0, 0, 0}, {3, 0, 0}}},
      {"line ends beyond the last row", Bytes({0, 0, 0, 0, 0, 0, 0, 0, 9, 1}), {{0, 0, 0}, {0, 0, 0}}},
      {"deltas to the right", Bytes({0, 2, 200, 0, 0, 2, 200, 0, 2, 3, 0, 0, 1, 1, 0, 1}), {{1, 0, 0}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec spec = base;
    spec.pixels = c.stream;
    TPixelGraphic picture;
    LoadBytes(picture, BuildBmp(spec));
    ASSERT_EQ(picture.Width(), 3);
    ASSERT_EQ(picture.Height(), 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(picture.Pixel(x, y), c.expected[y][x]) << x << "," << y;
  }
}

TEST(Bmp, BrokenFilesRaiseTheReadersErrorAndLeaveAnEmptyPicture) {
  TempDir dir;
  WritePpm(dir.file("in.ppm"), Pattern(21, 9));
  RunOk("convert " + dir.file("in.ppm") + " BMP3:" + dir.file("24.bmp"));
  RunOk("convert " + dir.file("in.ppm") + " -colors 60 -compress RLE BMP3:" + dir.file("rle.bmp"));
  const QByteArray full24 = ReadFile(dir.file("24.bmp"));
  const QByteArray fullRle = ReadFile(dir.file("rle.bmp"));
  // Takes the bytes by value, so each case patches its own copy; values are written from the
  // offset upward.
  auto patched = [](QByteArray bytes, int offset, std::initializer_list<int> values) {
    for (int v : values) bytes[offset++] = char(v);
    return bytes;
  };
  const std::string eof = "BMP: Unexpected end of file";
  // Offsets in the info header that starts at 14: size at 14, width at 18, height at 22, bit count
  // at 28, compression at 30; offset 10 holds the pixel offset. 1078 is 14 + 40 + 256 * 4, the end
  // of a 256-entry table. 0x80000000 is the lowest int32 height, reported as 2147483648; 16384
  // squared is refused as too large, while 4096 squared passes that check and then runs out of
  // bytes.
  const std::pair<const char*, std::pair<QByteArray, std::string>> cases[] = {
      {"cut in the file header", {full24.left(9), eof}},
      {"cut in the info header", {full24.left(30), eof}},
      {"cut in the pixels", {full24.left(full24.size() - 70), eof}},
      {"cut in the colour table", {fullRle.left(300), eof}},
      {"cut in the runs", {fullRle.left(fullRle.size() - 20), eof}},
      {"no runs at all", {fullRle.left(1078), eof}},
      {"OS/2 version 2 header", {patched(full24, 14, {64}), "BMP: Invalid size of BitmapInfoHeader/BitmapCoreHeader"}},
      {"version 5 header cut", {patched(full24, 14, {124}).left(14 + 124 - 2), eof}},
      {"zero width", {patched(full24, 18, {0, 0, 0, 0}), "BMP: Width = 0 or Height = 0"}},
      {"negative width", {patched(full24, 18, {0xFF, 0xFF, 0xFF, 0xFF}), "BMP: Width = 0 or Height = 0"}},
      {"lowest height", {patched(full24, 22, {0, 0, 0, 0x80}), "BMP: Picture too large (21 x 2147483648)"}},
      {"7 bits per pixel", {patched(full24, 28, {7}), "BMP: Invalid color resolution"}},
      {"JPEG inside", {patched(full24, 30, {4}), "BMP: Unsupported Compression"}},
      {"RLE4 on 24 bits", {patched(full24, 30, {2}), "BMP: Unsupported Compression"}},
      {"huge size, few bytes", {patched(full24, 18, {0, 0x40, 0, 0, 0, 0x40, 0, 0}), "BMP: Picture too large (16384 x 16384)"}},
      {"large size, few bytes", {patched(full24, 18, {0, 0x10, 0, 0, 0, 0x10, 0, 0}), eof}},
      {"pixels beyond the file", {patched(full24, 10, {0xFF, 0xFF, 0, 0}), eof}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    TPixelGraphic picture;
    try {
      LoadBytes(picture, c.first);
      ADD_FAILURE() << "no error";
    } catch (const EPGBMPFileFormatReader& e) {
      EXPECT_EQ(e.what(), c.second);
    }
    EXPECT_TRUE(picture.Empty());
  }
}

TEST(Bmp, WrittenFilesReadBackTheSameInEveryResolution) {
  TempDir dir;
  const RGBImage pattern = Pattern(19, 6);
  TPixelGraphic source;
  // The QImage wraps the pattern's bytes with rows of exactly width * 3 bytes and no padding.
  source.FromQImage(QImage(pattern.rgb.data(), pattern.width, pattern.height, pattern.width * 3,
                           QImage::Format_RGB888));
  const std::pair<TColorResolution, TPixelFormat> resolutions[] = {
      {crBlackWhite, pf1Bit}, {cr2Colors, pf1Bit},    {cr16Grays, pf4Bit},  {cr16SysColors, pf4Bit},
      {cr16Colors, pf4Bit},   {cr256Grays, pf8Bit},   {cr256Colors, pf8Bit}, {crTrueColor, pf24Bit},
  };
  for (auto [resolution, format] : resolutions) {
    SCOPED_TRACE(ColorResolutionName(resolution));
    TPixelGraphic picture;
    picture.SetSize(pattern.width, pattern.height, format);
    // Grey, black-and-white and system resolutions get a fixed palette kind; the free-colour
    // resolutions get a palette built from the source with 2, 13 or 200 entries, below the 16 and
    // 256 a format holds; true colour needs none.
    switch (resolution) {
      case crBlackWhite: picture.SetPaletteKind(pkBlackWhite); break;
      case cr16Grays: picture.SetPaletteKind(pkGray16); break;
      case cr16SysColors: picture.SetPaletteKind(pkSystem16); break;
      case cr256Grays: picture.SetPaletteKind(pkGray256); break;
      case cr2Colors: case cr16Colors: case cr256Colors:
        picture.BuildOptimalPalette(source, format == pf1Bit ? 2 : format == pf4Bit ? 13 : 200, false);
        break;
      default: break;
    }
    picture.ConvertFrom(source);
    picture.ClassifyPalette();
    // The classifier must recognise the chosen palette as the intended resolution before the
    // writer sees it.
    ASSERT_EQ(picture.ColorResolution(), resolution);
    const RGBImage expected = PictureRGB(picture);

    // Both extensions go through the same writer; each file must decode identically in
    // ImageMagick, netpbm and our reader, and keep its format, palette and resolution.
    for (const char* extension : {"bmp", "dib"}) {
      const std::string path = dir.file(std::string("out.") + extension);
      picture.SaveToFile(QString::fromStdString(path));
      EXPECT_EQ(DescribeDifference(OracleDecode(path), expected), "") << "ImageMagick";
      EXPECT_EQ(DescribeDifference(ReadBinaryPnm(QByteArray::fromStdString(RunOk("bmptopnm " + path + " 2>/dev/null"))),
                                   expected), "") << "netpbm";
      TPixelGraphic back;
      back.LoadFromFile(QString::fromStdString(path));
      EXPECT_EQ(back.PixelFormat(), format);
      EXPECT_EQ(back.Palette(), picture.Palette());
      EXPECT_EQ(back.ColorResolution(), resolution);
      EXPECT_EQ(DescribeDifference(PictureRGB(back), expected), "");
    }
  }
}

TEST(Bmp, RegistersThreeReadersAndTwoWriters) {
  std::vector<std::string> readers, writers;
  for (const auto& r : FileFormatReaders())
    if (std::string(r->ClassName()) == "TBMPFileFormatReader") {
      readers.push_back(r->Extension.toStdString());
      EXPECT_EQ(r->Description, "Bitmap");
      EXPECT_TRUE(r->DetectsContent && r->ListInDialog);
    }
  for (const auto& w : FileFormatWriters())
    if (std::string(w->ClassName()) == "TBMPFileFormatWriter") {
      writers.push_back(w->Extension.toStdString());
      EXPECT_EQ(w->CanWriteResolutions, 0xFF);
      // Only the bmp writer is listed in dialogs; dib is written but not listed.
      EXPECT_EQ(w->ListInDialog, w->Extension == "bmp");
    }
  EXPECT_EQ(readers, (std::vector<std::string>{"bmp", "dib", "rle"}));
  EXPECT_EQ(writers, (std::vector<std::string>{"bmp", "dib"}));
}
