// The Paintbrush reader against netpbm's pcxtoppm on files made by netpbm and
// ImageMagick, hand-built files for the older versions, and broken files.
// ImageMagick is no oracle here: it shows 1-bit pictures inverted whatever
// their colour map says.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cstring>

#include "pictures/fileformat.h"
#include "formattest.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// Checks the Paintbrush reader, found by its "pcx" extension among the registered readers, against
// the RGB that pcxtoppm decodes from the same file. Files come from netpbm and ImageMagick
// commands run on a PPM pattern, from BuildPcx, which puts a 128-byte header before the given
// scanline bytes and trailer, and from byte patches of one good built file for the error cases.
// Pixels lists colours row by row, so small built pictures can be compared with a list. Info is
// checked for size, version text and leaving the stream position at 0.
TFileFormatReader* PcxReader() { return Registered(FileFormatReaders(), "pcx"); }

// pcxtoppm's PPM on stdout is the oracle; its stderr is discarded so warnings do not mix into the
// bytes that are parsed.
RGBImage NetpbmDecode(const std::string& path) {
  return ReadBinaryPnm(QByteArray::fromStdString(RunOk("pcxtoppm " + path + " 2>/dev/null")));
}

// A file assembled field by field, for what no tool writes.
struct PcxSpec {
  int version = 5;
  // 1 selects run-length coded scanlines, where a byte from 0xC0 up gives its low six bits as a
  // repeat count for the next byte; 0 selects raw bytes; 2 is refused as unsupported compression.
  int encoding = 1;
  int bitsPerPixel = 1;
  int planes = 1;
  int width = 0;
  int height = 0;
  // Bytes per scanline in each plane; the error cases show that 39 is refused for 40 pixels of 8
  // bits.
  int bytesPerLine = 0;
  std::vector<uint8_t> colormap;  // up to 48 bytes
  QByteArray data;
  QByteArray trailer;  // e.g. the 256-colour table with its marker
};

// Header offsets: 0 holds the marker 10, 1 the version, 2 the encoding, 3 the bits per pixel, 4 to
// 11 the inclusive window, 16 the 16-entry colour map, 65 the planes and 66 the bytes per line.
// Every other header byte stays zero, as do map entries that are not given.
QByteArray BuildPcx(const PcxSpec& s) {
  QByteArray header(128, '\0');
  auto* h = reinterpret_cast<uchar*>(header.data());
  h[0] = 10, h[1] = uchar(s.version), h[2] = uchar(s.encoding), h[3] = uchar(s.bitsPerPixel);
  qToLittleEndian<uint16_t>(3, h + 4);  // a picture need not start at 0, 0
  qToLittleEndian<uint16_t>(7, h + 6);
  // The window is inclusive, so a width of 13 gives a right edge of 15, and 15 - 3 + 1 = 13. A
  // width of 0 gives edge 2, which lies left of 3.
  qToLittleEndian<uint16_t>(uint16_t(3 + s.width - 1), h + 8);
  qToLittleEndian<uint16_t>(uint16_t(7 + s.height - 1), h + 10);
  std::copy(s.colormap.begin(), s.colormap.end(), h + 16);
  h[65] = uchar(s.planes);
  qToLittleEndian<uint16_t>(uint16_t(s.bytesPerLine), h + 66);
  return header + s.data + s.trailer;
}

// Uses PixelColor, so palette pictures yield colours rather than indices, top row first, in the
// order that Case::colors lists them.
std::vector<uint32_t> Pixels(const TPixelGraphic& picture) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) pixels.push_back(picture.PixelColor(x, y));
  return pixels;
}

}  // namespace

TEST(Pcx, DecodesWhatTheToolsWriteLikeNetpbm) {
  struct Case {
    const char* command;  // {in} is a PPM pattern, {out} the pcx file
    TPixelFormat format;
    int paletteCount;
  };
  const Case cases[] = {
      {"ppmtopcx -24bit {in} > {out}", pf24Bit, 0},
      {"pnmquant 256 {in} | ppmtopcx -8bit > {out}", pf8Bit, 256},
      {"pnmquant 16 {in} | ppmtopcx > {out}", pf4Bit, 16},
      {"pnmquant 16 {in} | ppmtopcx -packed > {out}", pf4Bit, 16},
      {"pnmquant 8 {in} | ppmtopcx > {out}", pf4Bit, 8},
      {"pnmquant 4 {in} | ppmtopcx > {out}", pf4Bit, 4},
      {"pnmquant 4 {in} | ppmtopcx -packed > {out}", pf4Bit, 4},
      {"ppmtopgm {in} | pgmtopbm | ppmtopcx > {out}", pf1Bit, 2},
      {"convert {in} PCX:{out}", pf24Bit, 0},
      {"convert {in} -colors 200 PCX:{out}", pf8Bit, 256},
  };
  TempDir dir;
  for (auto [width, height] : {std::pair{13, 7}, std::pair{1, 1}, std::pair{40, 3}}) {
    const std::string in = dir.file("in.ppm");
    WritePpm(in, Pattern(width, height));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command + (" at " + std::to_string(width) + "x" + std::to_string(height)));
      const std::string out = dir.file("out.pcx");
      // The parentheses let 2>/dev/null cover every command of a pipeline, not only the last one.
      RunOk("(" + Expand(c.command, in, out) + ") 2>/dev/null");
      const QByteArray bytes = ReadFile(out);
      TPixelGraphic picture;
      LoadBytes(picture, bytes);
      if (width > 1) {  // the tools choose a smaller depth for a single colour
        EXPECT_EQ(int(picture.PixelFormat()), int(c.format));
        if (c.format != pf24Bit) {
          EXPECT_EQ(picture.PaletteCount(), c.paletteCount);
        }
      }
      // A single colour makes ppmtopcx write 1 bit with that colour in the
      // map; Paintbrush, and so this reader, shows 1 bit in black and white,
      // netpbm in the map's colours.
      const RGBImage oracle = NetpbmDecode(out);
      // This is true when netpbm produced a channel other than 0 or 255, which for a 1-bit file
      // means it used the map's colours. The reader must then hold a plain black and white palette
      // instead of matching netpbm.
      const bool mapColours = std::any_of(oracle.rgb.begin(), oracle.rgb.end(), [](uint8_t v) { return v != 0 && v != 255; });
      if (picture.PixelFormat() == pf1Bit && mapColours) {
        EXPECT_EQ(picture.Palette(), (std::vector<TColor>{PGRGB(0, 0, 0), PGRGB(255, 255, 255)}));
      } else {
        EXPECT_EQ(DescribeDifference(PictureRGB(picture), oracle), "");
      }

      QBuffer buffer;
      const TPGFileInfo info = PcxReader()->Info(OpenBuffer(buffer, bytes));
      EXPECT_EQ(info.Width, width);
      EXPECT_EQ(info.Height, height);
      EXPECT_EQ(info.Details, "Version 3.0 (5)");
      // Info reads a fresh buffer over the same bytes and must leave its position where it
      // started.
      EXPECT_EQ(buffer.pos(), 0);
    }
  }
}

TEST(Pcx, RunsCarryOverScanlinesAndPlanesLikeNetpbm) {
  std::vector<uint8_t> colormap;
  // 48 distinct bytes fill all 16 colour entries, so every 4-bit index shows as its own colour in
  // both decoders.
  for (int i = 0; i < 48; ++i) colormap.push_back(uint8_t(i * 5));
  QByteArray endTable = Bytes({12});
  // Marker 12, then 256 triples (i, 255 - i, i / 2); entry 0x80 is (128, 127, 64).
  for (int i = 0; i < 256; ++i) endTable.append(char(i)).append(char(255 - i)).append(char(i / 2));
  struct Case {
    const char* name;
    PcxSpec spec;
  };
  // Traces: with 4 planes of 1 byte, a row is 4 bytes, and 0xC5 0xA8 writes 0xA8 five times,
  // covering row 0 and the first plane of row 1. At 24 bits a row is 3 x 4 = 12 bytes; the first
  // run of five 0x10 spills from the red plane into green, and 0xC2 0xC9 stores a literal 0xC9. In
  // the last case, 0xC8 0x80 covers both 4-byte rows, padding included, so every pixel is table
  // entry 0x80.
  const Case cases[] = {
      {"4 planes, one run over two scanlines",
       {.planes = 4, .width = 5, .height = 2, .bytesPerLine = 1, .colormap = colormap,
        .data = Bytes({0xC5, 0xA8, 0x17, 0x50, 0x0F})}},
      {"24 bits, runs across the colour planes",
       {.bitsPerPixel = 8, .planes = 3, .width = 3, .height = 2, .bytesPerLine = 4,
        .data = Bytes({0xC5, 0x10, 0x20, 0x30, 0xC2, 0xC9, 0x40, 0xC6, 0x77, 0xC5, 0x99, 0xC1, 0x05, 0xC2, 0x66})}},
      {"8 bits, odd width, colour table at the end",
       {.bitsPerPixel = 8, .width = 3, .height = 2, .bytesPerLine = 4,
        .data = Bytes({0xC8, 0x80}), .trailer = endTable}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = BuildPcx(c.spec);
    WriteFile(dir.file("case.pcx"), bytes);
    TPixelGraphic picture;
    LoadBytes(picture, bytes);
    EXPECT_EQ(DescribeDifference(PictureRGB(picture), NetpbmDecode(dir.file("case.pcx"))), "");
  }
}

TEST(Pcx, OlderVersionsAndMissingColourMaps) {
  const TColor black = PGRGB(0, 0, 0), white = PGRGB(255, 255, 255);
  const std::vector<uint8_t> redGreen = {200, 0, 0, 0, 200, 0};
  const std::vector<uint8_t> redGreenBlue = {200, 0, 0, 0, 200, 0, 0, 0, 200};
  struct Case {
    const char* name;
    PcxSpec spec;
    const char* details;
    std::vector<uint32_t> colors;  // rows top to bottom
  };
  // Traces: 0x40 is bits 0 1 0, so one plane gives indices 0, 1, 0. With two planes, 0x40 and 0x20
  // give 0+0, 1+0 and 0+2, which are indices 0, 1 and 2 of the map. In the EGA case the decoded
  // planes are 0x80, 0x40, 0xC0 and 0xC0, so the pixels are 1+4+8 = 13 and 2+4+8 = 14.
  // Uncompressed, 0xC1 is just two pixels, 12 and 1, and map entry 12 was never given, so it shows
  // black.
  const Case cases[] = {
      {"version 0 has no colour map",
       {.version = 0, .width = 3, .height = 1, .bytesPerLine = 2, .colormap = redGreen, .data = Bytes({0x40, 0})},
       "Version 2.5 (0)", {black, white, black}},
      {"version 2 brings its colour map",
       {.version = 2, .planes = 2, .width = 3, .height = 1, .bytesPerLine = 1, .colormap = redGreenBlue,
        .data = Bytes({0x40, 0x20})},
       "Version 2.8 (2) with Palette", {PGRGB(200, 0, 0), PGRGB(0, 200, 0), PGRGB(0, 0, 200)}},
      {"1 bit is black and white whatever the colour map (version 2)",
       {.version = 2, .width = 3, .height = 1, .bytesPerLine = 2, .colormap = redGreen, .data = Bytes({0x40, 0})},
       "Version 2.8 (2) with Palette", {black, white, black}},
      {"1 bit is black and white whatever the colour map (version 5)",
       {.width = 3, .height = 1, .bytesPerLine = 2, .colormap = {255, 255, 255, 9, 9, 9}, .data = Bytes({0x40, 0})},
       "Version 3.0 (5)", {black, white, black}},
      {"version 3 uses the EGA colours",
       {.version = 3, .planes = 4, .width = 2, .height = 1, .bytesPerLine = 1, .colormap = redGreen,
        .data = Bytes({0x80, 0x40, 0xC1, 0xC0, 0xC1, 0xC0})},  // bytes from 0xC0 up go as runs of 1
       "Version 2.8 (3) without Palette", {PGRGB(255, 85, 255), PGRGB(255, 255, 85)}},
      {"a black colour map counts as none",
       {.width = 2, .height = 1, .bytesPerLine = 2, .data = Bytes({0x40, 0})}, "Version 3.0 (5)", {black, white}},
      {"8 bits without the colour table are grey",
       {.bitsPerPixel = 8, .width = 2, .height = 1, .bytesPerLine = 2, .data = Bytes({0x07, 0xC1, 0xF0})},
       "Version 3.0 (5)", {PGRGB(7, 7, 7), PGRGB(240, 240, 240)}},
      {"uncompressed scanlines",
       {.encoding = 0, .bitsPerPixel = 4, .width = 3, .height = 2, .bytesPerLine = 2, .colormap = redGreen,
        .data = Bytes({0x01, 0x00, 0xC1, 0x10})},
       "Version 3.0 (5)",
       {PGRGB(200, 0, 0), PGRGB(0, 200, 0), PGRGB(200, 0, 0), black, PGRGB(0, 200, 0), PGRGB(0, 200, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = BuildPcx(c.spec);
    TPixelGraphic picture;
    LoadBytes(picture, bytes);
    EXPECT_EQ(Pixels(picture), c.colors);
    QBuffer buffer;
    EXPECT_EQ(PcxReader()->Info(OpenBuffer(buffer, bytes)).Details, c.details);
  }
}

TEST(Pcx, BrokenFilesRaiseTheReadersError) {
  QByteArray runs;  // 2400 bytes of scanlines in runs of 63, the longest
  // 0xFF is 0xC0 plus 63, so 38 such runs give 2394 bytes, and 0xC6 adds 6, exactly 40 bytes x 3
  // planes x 20 rows.
  for (int i = 0; i < 38; ++i) runs += Bytes({0xFF, 0x12});
  runs += Bytes({0xC6, 0x12});
  const PcxSpec good{.bitsPerPixel = 8, .planes = 3, .width = 40, .height = 20, .bytesPerLine = 40, .data = runs};
  const QByteArray file = BuildPcx(good);
  // Copies the good file and overwrites consecutive bytes from offset, so each case changes only
  // the fields it names.
  auto patched = [&](int offset, std::initializer_list<int> values) {
    QByteArray bytes = file;
    for (int v : values) bytes[offset++] = char(v);
    return bytes;
  };
  const std::string eof = "PCX: Unexpected end of file";
  // 60 bytes cut the header short, and dropping the last run leaves 6 scanline bytes missing. The
  // patched offsets are 0 for the marker, 1 to 3 for version, encoding and bits, 65 for planes, 8
  // and 10 for the right and bottom edges, and 66 for bytes per line. With left and top at 0 and
  // the edges at 0xFFFF, each side is 65536.
  const std::pair<QByteArray, std::string> cases[] = {
      {file.left(60), eof},
      {file.left(file.size() - 2), eof},
      {patched(0, {11}), "PCX: Not a PCX file"},
      {patched(1, {4}), "PCX: Unknown subformat"},
      {patched(1, {1}), "PCX: Unknown subformat"},
      {patched(2, {2}), "PCX: Unsupported Compression"},
      {patched(65, {2}), "PCX: Not supported subformat"},
      {patched(3, {3}), "PCX: Not supported subformat"},
      {patched(3, {4}), "PCX: Not supported subformat"},  // 4 bits in 3 planes
      {patched(8, {2, 0}), "PCX: Width = 0 or Height = 0"},  // right edge left of the left one
      {patched(10, {6, 0}), "PCX: Width = 0 or Height = 0"},
      {patched(66, {39, 0}), "PCX: Invalid value for BytesPerLine"},
      {patched(4, {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), "PCX: Picture too large (65536 x 65536)"},
      {patched(10, {0xFF, 0x0F}), eof},  // 40 x 4089 cannot come from 78 bytes
  };
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(message);
    TPixelGraphic picture;
    QBuffer buffer;
    try {
      // Only the reader's own error type is caught, so any other exception leaves the try and
      // fails the test, as does a read that returns normally.
      PcxReader()->Read(OpenBuffer(buffer, bytes), picture, 0);
      ADD_FAILURE() << "no error";
    } catch (const EPGPCXFileFormatReader& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(Pcx, RegistersOneReaderAndNoWriter) {
  const TFileFormatReader* reader = PcxReader();
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Description, "Paintbrush");
  EXPECT_STREQ(reader->ClassName(), "TPCXFileFormatReader");
  EXPECT_TRUE(reader->DetectsContent && reader->ListInDialog);
  for (auto& writer : FileFormatWriters()) EXPECT_NE(writer->Extension, "pcx");
}
