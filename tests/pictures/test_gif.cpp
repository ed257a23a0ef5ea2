// The GIF reader against ImageMagick's and giflib's view of real and crafted files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <functional>

#include "pictures/fileformat.h"
#include "pictures/formats/gif.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// The GIF reader is found by its dynamic type in the process-wide registry, so tests can call its
// indexed Read and its LastFile. The lookup throws if no reader has that type.
tGifFileFormatReader& GifReader() {
  for (const auto& reader : FileFormatReaders())
    if (auto* gif = dynamic_cast<tGifFileFormatReader*>(reader.get())) return *gif;
  throw std::runtime_error("no GIF reader registered");
}

// Loads through the registry, as the engine loads a downloaded picture.
void Load(TPixelGraphic& picture, const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  // The extension is empty, so only content detection can pick the reader, as it must for data
  // without a file name.
  picture.LoadFromStream(buffer, "");
}

// This bypasses the registry and format detection and calls the GIF reader directly with an image
// index. Non-GIF bytes therefore reach the GIF parser itself; the tests expect "Index out of
// bounds" for them.
void ReadImage(TPixelGraphic& picture, const QByteArray& data, int imageIndex) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  GifReader().Read(buffer, picture, imageIndex);
}

TPGFileInfo Info(const QByteArray& data) {
  QBuffer buffer;
  buffer.setData(data);
  buffer.open(QIODevice::ReadOnly);
  return GifReader().Info(buffer);
}

// Only EPixelGraphic is turned into its message; any other exception propagates and fails the
// test. A result of "no error" means the action returned normally.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const EPixelGraphic& e) {
    return e.what();
  }
  return "no error";
}

// Writes a test pattern as a GIF through ImageMagick with the given options.
std::string MakeGif(const TempDir& dir, const std::string& name, int width, int height,
                    const std::string& options) {
  const std::string ppm = dir.file(name + ".ppm");
  const std::string gif = dir.file(name + ".gif");
  WritePpm(ppm, Pattern(width, height, unsigned(width + height)));
  // The options are spliced in unquoted, so one string can carry several ImageMagick flags.
  RunOk("convert '" + ppm + "' " + options + " '" + gif + "' 2>&1");
  return gif;
}

void ExpectOracleMatch(const TPixelGraphic& picture, const std::string& path) {
  const RGBImage oracle = OracleDecode(path);
  // An oracle that cannot decode the file yields width 0. Asserting here stops a comparison
  // against an empty image from passing or failing for the wrong reason.
  ASSERT_GT(oracle.width, 0) << "oracle could not decode " << path;
  EXPECT_EQ(DescribeDifference(PictureRGB(picture), oracle), "") << path;
}

// ---- crafting files byte by byte ----

void Put16(QByteArray& out, int value) {
  // Values are written little-endian as GIF requires, e.g. 300 becomes 0x2C, 0x01.
  out.append(char(value & 0xFF));
  out.append(char((value >> 8) & 0xFF));
}

// Entry i of a crafted colour table: a distinct colour for every index.
TColor CraftedColor(int i) { return PGRGB(unsigned(i), unsigned(255 - i), unsigned(i * 7)); }

// A table of bits bits has 1 << bits entries of three bytes (red, green, blue). For example, bits
// 2 gives 4 entries and 12 bytes.
QByteArray ColorTable(int bits) {
  QByteArray out;
  for (int i = 0; i < (1 << bits); ++i) {
    const TColor c = CraftedColor(i);
    out.append(char(PGRed(c)));
    out.append(char(PGGreen(c)));
    out.append(char(PGBlue(c)));
  }
  return out;
}

// Signature and logical screen; globalBits 0 leaves out the global colour table.
QByteArray Screen(int width, int height, int globalBits, const char* version = "89a") {
  QByteArray out = QByteArray("GIF") + version;
  Put16(out, width);
  Put16(out, height);
  // The high bit flags a global table and the low three bits hold bits - 1, so the reader sees
  // 2^bits entries. For example, globalBits 8 gives 0x87.
  out.append(char(globalBits ? 0x80 | (globalBits - 1) : 0));
  // The background colour index and the pixel aspect byte, both zero.
  out.append(2, '\0');
  if (globalBits) out.append(ColorTable(globalBits));
  return out;
}

// An image separator ',', left and top at 0, the size, then a flags byte. In the flags, 0x40 marks
// interlacing and 0x80 plus (bits - 1) marks a local table that follows the descriptor.
QByteArray Descriptor(int width, int height, bool interlaced = false, int localBits = 0) {
  QByteArray out(",");
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, width);
  Put16(out, height);
  out.append(char((interlaced ? 0x40 : 0) | (localBits ? 0x80 | (localBits - 1) : 0)));
  if (localBits) out.append(ColorTable(localBits));
  return out;
}

struct Code {
  int value;
  int width;
};

// Codes are packed least significant bit first, each placed above the bits still pending; every
// full byte is flushed and any remainder is padded with zero bits. For example, {4,3},{1,3},{5,3}
// gives acc = 4 | 8 | 320 = 332 over 9 bits, which yields bytes 0x4C and 0x01. At most 7 pending
// bits plus one code of up to 12 bits fit in 32 bits.
QByteArray PackCodes(const std::vector<Code>& codes) {
  QByteArray out;
  uint32_t acc = 0;
  int bits = 0;
  for (const Code& c : codes) {
    acc |= uint32_t(c.value) << bits;
    bits += c.width;
    while (bits >= 8) {
      out.append(char(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.append(char(acc & 0xFF));
  return out;
}

// Every pixel as its own code, with a clear code before the table would make
// the codes wider, so all codes keep minCodeSize + 1 bits.
std::vector<Code> LiteralCodes(const std::vector<int>& pixels, int minCodeSize) {
  // Take minCodeSize 4: clear is 16 and free entries start at 18. After each clear, the first
  // pixel adds no entry and each later one adds one, so a group of clear - 2 = 14 pixels adds 13
  // entries. Free then reaches 31, still below 32, where codes would widen to 5 bits.
  const int clear = 1 << minCodeSize;
  const int width = minCodeSize + 1;
  std::vector<Code> codes;
  for (size_t i = 0; i < pixels.size(); ++i) {
    if (i % size_t(clear - 2) == 0) codes.push_back({clear, width});
    codes.push_back({pixels[i], width});
  }
  // The end code is clear + 1.
  codes.push_back({clear + 1, width});
  return codes;
}

// Minimum code size and the packed codes in sub-blocks of subBlockSize bytes.
QByteArray ImageData(int minCodeSize, const QByteArray& packed, int subBlockSize = 255) {
  // The first byte is the minimum code size. The packed bytes follow as length-prefixed sub-blocks
  // of at most subBlockSize bytes, the last one possibly shorter, and a zero-length block ends the
  // data. Empty input yields only the size byte and the terminator.
  QByteArray out(1, char(minCodeSize));
  for (qsizetype i = 0; i < packed.size(); i += subBlockSize) {
    const QByteArray part = packed.mid(i, subBlockSize);
    out.append(char(part.size()));
    out.append(part);
  }
  out.append('\0');
  return out;
}

// The same file with its image data cut into sub-blocks of subBlockSize bytes.
QByteArray Reblock(const QByteArray& gif, int subBlockSize) {
  auto byte = [&](qsizetype i) { return uint8_t(gif[i]); };
  // The table size comes from a packed byte's low three bits when bit 0x80 is set: 3 * (2 << n),
  // e.g. n = 7 gives 768 bytes.
  auto tableSize = [&](uint8_t packed) { return (packed & 0x80) ? 3 * (2 << (packed & 7)) : 0; };
  // 13 bytes of signature and logical screen, plus the global table described by the packed byte
  // at offset 10.
  qsizetype pos = 13 + tableSize(byte(10));
  QByteArray out = gif.left(pos);
  // Concatenates the payloads of the sub-blocks starting at pos and leaves pos just past the
  // zero-length terminator.
  auto subBlocks = [&] {
    QByteArray payload;
    while (byte(pos) != 0) {
      payload.append(gif.mid(pos + 1, byte(pos)));
      pos += 1 + byte(pos);
    }
    ++pos;
    return payload;
  };
  // The walk assumes a well-formed file that ends in ';'. Extension blocks ('!' plus a label byte)
  // are copied unchanged; only image data is re-split.
  while (gif[pos] != ';') {
    if (gif[pos] == '!') {
      const qsizetype start = pos;
      pos += 2;
      subBlocks();
      out.append(gif.mid(start, pos - start));
    } else {
      // A descriptor is 10 bytes with its flags at offset 9, followed by any local table. The
      // minimum code size byte comes after that and is written again by ImageData.
      const qsizetype descriptor = 10 + tableSize(byte(pos + 9));
      const int minCodeSize = byte(pos + descriptor);
      out.append(gif.mid(pos, descriptor));
      pos += descriptor + 1;
      out.append(ImageData(minCodeSize, subBlocks(), subBlockSize));
    }
  }
  return out + ";";
}

// A single image at the origin with only a global table and no extensions. The codes must fit the
// colour table's index range for the oracle to agree.
QByteArray CraftedGif(int width, int height, const std::vector<Code>& codes, int minCodeSize,
                      int colorBits, bool interlaced = false) {
  return Screen(width, height, colorBits) + Descriptor(width, height, interlaced) +
         ImageData(minCodeSize, PackCodes(codes)) + ";";
}

// Raw indices rather than colours, so rows can be checked even when the palette is all black.
std::vector<int> RawRow(const TPixelGraphic& picture, int y) {
  std::vector<int> row;
  for (int x = 0; x < picture.Width(); ++x) row.push_back(int(picture.Pixel(x, y)));
  return row;
}

bool RowIsZero(const TPixelGraphic& picture, int y) {
  for (int x = 0; x < picture.Width(); ++x)
    if (picture.Pixel(x, y) != 0) return false;
  return true;
}

}  // namespace

TEST(Gif, IsRegisteredAsContentDetectingReaderWithoutWriter) {
  tGifFileFormatReader& gif = GifReader();
  EXPECT_EQ(gif.Extension, "gif");
  EXPECT_EQ(gif.Description, "GIF");
  EXPECT_TRUE(gif.DetectsContent);
  EXPECT_TRUE(gif.ListInDialog);
  EXPECT_EQ(FindWriter("gif"), nullptr);
  // The signature check is case-sensitive and needs more than the three letters "GIF"; two bytes
  // are not enough.
  EXPECT_TRUE(gif.IsFormat(reinterpret_cast<const uint8_t*>("GIF87a"), 6));
  EXPECT_FALSE(gif.IsFormat(reinterpret_cast<const uint8_t*>("GIF"), 2));
  EXPECT_FALSE(gif.IsFormat(reinterpret_cast<const uint8_t*>("gif89a"), 6));
}

TEST(Gif, DecodesLikeImageMagick) {
  struct Case {
    const char* name;
    int width, height;
    const char* options;
    TPixelFormat format;
    int paletteCount;
  };
  // The expected format follows the colour count: 2 colours give 1 bit, 3 to 16 give 4 bits, and
  // more give 8 bits. The palette holds exactly as many entries as ImageMagick wrote.
  const Case cases[] = {
      {"two", 37, 23, "-colors 2", pf1Bit, 2},
      {"four_odd", 13, 9, "-colors 4", pf4Bit, 4},
      {"sixteen", 31, 17, "-colors 16", pf4Bit, 16},
      {"full", 203, 101, "-colors 256", pf8Bit, 256},
      {"single", 1, 1, "-colors 2", pf1Bit, 2},
      {"interlaced", 45, 77, "-colors 64 -interlace GIF", pf8Bit, 64},
      {"interlaced_short", 7, 3, "-colors 8 -interlace GIF", pf4Bit, 8},
      {"transparent", 40, 30, "-colors 16 -fuzz 30% -transparent 'rgb(0,0,200)'", pf4Bit, 16},
      // Hundreds of sub-blocks, full tables and clear codes in the middle.
      {"large", 1023, 769, "-colors 256", pf8Bit, 256},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = MakeGif(dir, c.name, c.width, c.height, c.options);
    TPixelGraphic picture;
    picture.LoadFromFile(QString::fromStdString(path));
    EXPECT_EQ(picture.Width(), c.width);
    EXPECT_EQ(picture.Height(), c.height);
    EXPECT_EQ(picture.PixelFormat(), c.format);
    EXPECT_EQ(picture.PaletteCount(), c.paletteCount);
    ExpectOracleMatch(picture, path);
  }
}

TEST(Gif, AnimatedFileYieldsTheRequestedFrameAndCountsAll) {
  TempDir dir;
  const std::string frames[] = {MakeGif(dir, "f1", 24, 16, "-colors 16"),
                                MakeGif(dir, "f2", 24, 16, "-negate -colors 16"),
                                MakeGif(dir, "f3", 24, 16, "-flip -colors 16")};
  const std::string animated = dir.file("anim.gif");
  // ImageMagick's -delay counts hundredths of a second, so 20 becomes the 200 ms expected below.
  RunOk("convert -delay 20 -loop 3 '" + frames[0] + "' '" + frames[1] + "' '" + frames[2] +
        "' -interlace GIF '" + animated + "' 2>&1");
  const QByteArray data = ReadFile(animated);

  TPixelGraphic picture;
  Load(picture, data);
  ExpectOracleMatch(picture, frames[0]);
  EXPECT_EQ(GifReader().LastFile().ImageCount, 3);  // the walk goes on past the decoded image

  ReadImage(picture, data, 2);
  ExpectOracleMatch(picture, frames[2]);
  EXPECT_EQ(GifReader().LastFile().ImageCount, 3);
  EXPECT_EQ(GifReader().LastFile().LoopCount, 2);  // ImageMagick stores the repeats after the first play
  EXPECT_EQ(GifReader().LastFile().DelayMs, 200);

  const TPGFileInfo info = Info(data);
  EXPECT_EQ(info.ImageCount, 3);
  EXPECT_EQ(info.Width, 24);
  EXPECT_EQ(info.Height, 16);
  EXPECT_EQ(info.BitsPerPixel, 4);
  EXPECT_EQ(info.Details, "Version 89a, Interlaced");

  // With three frames, valid indices are 0 to 2; both one past the end and a negative index are
  // refused.
  for (int index : {3, -1})
    EXPECT_EQ(ErrorOf([&] { ReadImage(picture, data, index); }), "Index out of bounds") << index;
}

TEST(Gif, InfoNamesVersionAndRefusesOtherData) {
  TempDir dir;
  const std::string gif = MakeGif(dir, "new", 9, 5, "-colors 4");
  // The GIF87: prefix makes ImageMagick write a version 87a file.
  RunOk("convert '" + gif + "' 'GIF87:" + dir.file("old.gif") + "' 2>&1");
  const TPGFileInfo info = Info(ReadFile(dir.file("old.gif")));
  EXPECT_EQ(info.Details, "Version 87a, Non-interlaced");
  EXPECT_EQ(info.ImageCount, 1);
  EXPECT_EQ(info.BitsPerPixel, 2);

  // Info refuses a PNG signature with its own message, while Read on non-GIF bytes below reports
  // "Index out of bounds".
  EXPECT_EQ(ErrorOf([] { Info("\x89PNG\r\n\x1a\n"); }), "Not a proper GIF file");
  TPixelGraphic picture;
  EXPECT_EQ(ErrorOf([&] { ReadImage(picture, "BM not a gif", 0); }), "Index out of bounds");
}

// giflib's own builder writes every extension block the reader keeps.
TEST(Gif, ExtensionsFromGifbuildAreKept) {
  TempDir dir;
  // In the image bits, x is local index 0 and y is index 1. The plaintext block must be passed
  // over without stopping the decode. Delay 25 is in hundredths of a second, so 250 ms.
  WriteFile(dir.file("spec.txt"),
            "screen width 5\nscreen height 3\nscreen colors 4\nscreen background 0\n"
            "pixel aspect byte 0\nnetscape loop 7\n"
            "screen map\n rgb 000 000 000 is a\n rgb 255 000 000 is b\n"
            " rgb 000 255 000 is c\n rgb 000 000 255 is d\nend\n"
            "comment\nfirst part\nsecond\nend\n"
            "plaintext\nignored text\nend\n"
            "graphics control\n disposal mode 1\n user input flag off\n delay 25\n"
            " transparent index 1\nend\n"
            "image\nimage left 0\nimage top 0\nimage interlaced\n"
            "image map\n rgb 010 020 030 is x\n rgb 040 050 060 is y\nend\n"
            "image bits 5 by 3\nxyxyx\nyyyyy\nxxxxx\n");
  const std::string gif = dir.file("ext.gif");
  RunOk("gifbuild '" + dir.file("spec.txt") + "' > '" + gif + "'");

  TPixelGraphic picture;
  Load(picture, ReadFile(gif));
  ExpectOracleMatch(picture, gif);
  EXPECT_EQ(RawRow(picture, 0), (std::vector<int>{0, 1, 0, 1, 0}));
  EXPECT_EQ(RawRow(picture, 1), (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(picture.PaletteEntry(1), PGRGB(40, 50, 60));  // the local table wins

  const TGifFile& file = GifReader().LastFile();
  EXPECT_EQ(file.Version, "89a");
  EXPECT_EQ(file.LoopCount, 7);
  // Comment sub-blocks are joined with no separator between them.
  EXPECT_EQ(file.Comment, "first partsecond");
  EXPECT_EQ(file.Disposal, 1);
  EXPECT_EQ(file.DelayMs, 250);
  EXPECT_TRUE(file.Transparent);
  EXPECT_EQ(file.TransparentIndex, 1);
  EXPECT_TRUE(file.AnyTransparent);
  EXPECT_TRUE(file.AnyInterlaced);
  EXPECT_EQ(file.GlobalColors[1], PGRGB(255, 0, 0));
}

TEST(Gif, UndefinedDisposalMethodsReadAsRestoreToBackground) {
  // Disposal values 4 to 7 are undefined and are expected to read as 2.
  const int expected[8] = {0, 1, 2, 3, 2, 2, 2, 2};
  for (int method = 0; method < 8; ++method) {
    // A graphic control extension: introducer, label 0xF9 and block size 4. The packed byte
    // carries the method in bits 2 to 4, and the delay, transparent index and terminator bytes
    // follow as zeros.
    QByteArray control("!\xF9\x04");
    control.append(char(method << 2));
    control.append(QByteArray("\0\0\0\0", 4));
    // The file has no image; Info still walks the extension and fills LastFile.
    Info(Screen(1, 1, 1) + control + ";");
    EXPECT_EQ(GifReader().LastFile().Disposal, expected[method]) << method;
  }
}

// Codes 1, 2, 6 (="1 2"), then 8, the first free code: the previous chain "1 2"
// followed by its own first character.  The 4th code also widens codes to 4 bits.
TEST(Gif, CodeEqualToFirstFreeCodeRepeatsPreviousChain) {
  // Minimum code size 2 gives clear 4 and end 5, with 3-bit codes. Code 2 adds entry 6 = "1 2",
  // and code 6 adds entry 7. Free then reaches 8 = 1 << 3, so code 8 and end code 5 are 4 bits
  // wide. Code 8 decodes to "1 2 1", giving 7 pixels in all.
  const QByteArray data = CraftedGif(7, 1, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {8, 4}, {5, 4}}, 2, 2);
  TPixelGraphic picture;
  Load(picture, data);
  EXPECT_EQ(RawRow(picture, 0), (std::vector<int>{1, 2, 1, 2, 1, 2, 1}));
  TempDir dir;
  WriteFile(dir.file("kwkwk.gif"), data);
  ExpectOracleMatch(picture, dir.file("kwkwk.gif"));
}

TEST(Gif, CodesSpanningSubBlocksDecodeAsOneStream) {
  TempDir dir;
  // Big enough for the table to fill, so 12-bit codes straddle two carried bytes.
  const std::string path = MakeGif(dir, "blocks", 160, 120, "-colors 256");
  TPixelGraphic reference;
  reference.LoadFromFile(QString::fromStdString(path));
  ExpectOracleMatch(reference, path);
  // Re-splitting only regroups the same bit stream. Blocks of 1 to 3 bytes force codes across
  // block boundaries, and every split must decode to the reference picture.
  for (int subBlock : {1, 2, 3, 254}) {
    SCOPED_TRACE(subBlock);
    TPixelGraphic picture;
    Load(picture, Reblock(ReadFile(path), subBlock));
    EXPECT_EQ(DescribeDifference(PictureRGB(picture), PictureRGB(reference)), "");
  }
}

TEST(Gif, InterlacedRowsArriveInFourPasses) {
  // Passes for 10 rows: every 8th row from 0 (0, 8), every 8th from 4 (4), every 4th from 2 (2,
  // 6), then every 2nd from 1 (1, 3, 5, 7, 9).
  const int order[10] = {0, 8, 4, 2, 6, 1, 3, 5, 7, 9};
  std::vector<int> pixels;  // row y holds y + 1, in the file's row order
  // Each row holds y + 1, so even row 0 is non-zero and becomes visible once written. Values up to
  // 10 need minimum code size 4.
  for (int y : order) pixels.insert(pixels.end(), 3, y + 1);
  const QByteArray data = CraftedGif(3, 10, LiteralCodes(pixels, 4), 4, 4, true);

  TPixelGraphic picture;
  std::vector<int> filled, steps;
  // After each reported step, the callback records any row that has newly become non-zero, so
  // filled shows the order in which rows land. The test expects max to be 9 and the steps to run 1
  // to 10.
  picture.OnProgress = [&](TPixelGraphic* p, int step, int max, bool&) {
    EXPECT_EQ(max, 9);
    steps.push_back(step);
    for (int y = 0; y < 10; ++y)
      if (!RowIsZero(*p, y) && std::find(filled.begin(), filled.end(), y) == filled.end())
        filled.push_back(y);
  };
  Load(picture, data);
  EXPECT_EQ(filled, std::vector<int>(order, order + 10));
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (int y = 0; y < 10; ++y) EXPECT_EQ(picture.Pixel(2, y), uint32_t(y + 1));
  TempDir dir;
  WriteFile(dir.file("interlaced10.gif"), data);
  ExpectOracleMatch(picture, dir.file("interlaced10.gif"));
}

TEST(Gif, NoColorTableGivesBlackPalette) {
  std::vector<int> pixels = {0, 1, 2, 3, 3, 2};
  // Screen with 0 bits writes no global table, and the descriptor has no local one.
  const QByteArray data = Screen(3, 2, 0) + Descriptor(3, 2) + ImageData(2, PackCodes(LiteralCodes(pixels, 2))) + ";";
  TPixelGraphic picture;
  Load(picture, data);
  EXPECT_EQ(picture.PixelFormat(), pf8Bit);
  EXPECT_EQ(picture.Palette(), std::vector<TColor>(256, 0));
  EXPECT_EQ(RawRow(picture, 1), (std::vector<int>{3, 3, 2}));  // indices survive, colours are black
  TempDir dir;
  WriteFile(dir.file("nomap.gif"), data);
  ExpectOracleMatch(picture, dir.file("nomap.gif"));
}

TEST(Gif, TruncatedDataKeepsDecodedRowsAndLeavesTheRestAlone) {
  TempDir dir;
  const QByteArray full = ReadFile(MakeGif(dir, "cut", 64, 48, "-colors 256"));
  TPixelGraphic whole, cut;
  Load(whole, full);
  int rowsReported = 0;
  cut.OnProgress = [&](TPixelGraphic*, int step, int, bool&) { rowsReported = step; };
  // The data is cut to 60 % of its bytes, so decoding stops partway through the picture.
  Load(cut, full.left(full.size() * 6 / 10));
  ASSERT_EQ(cut.Width(), 64);
  ASSERT_GT(rowsReported, 0);
  ASSERT_LT(rowsReported, 48);
  // Rows before the last reported step must match the full decode. The row at rowsReported is
  // skipped because it may be partly decoded; every row after it must still be zero.
  for (int y = 0; y < rowsReported; ++y) EXPECT_EQ(RawRow(cut, y), RawRow(whole, y)) << y;
  for (int y = rowsReported + 1; y < 48; ++y) EXPECT_TRUE(RowIsZero(cut, y)) << y;
}

TEST(Gif, EarlyEndCodeSkipsTheRestOfTheImageData) {
  const QByteArray junk("\x02\xAB\xCD", 3);  // a sub-block after the end code
  QByteArray data = Screen(4, 4, 2) + Descriptor(4, 4);
  // chopped(1) drops ImageData's terminator, so the junk sub-block sits between the end code and
  // the zero-length block and must be skipped. The codes clear, 1, end leave only pixel (0,0) set.
  data += ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})).chopped(1) + junk + '\0';
  // A comment extension holding "after", then a second 1x1 image. Both count only if the walk
  // resumed correctly after the junk.
  data += QByteArray("!\xFE\x05" "after\0", 9) + Descriptor(1, 1) + ImageData(2, PackCodes({{4, 3}, {2, 3}, {5, 3}})) + ";";
  TPixelGraphic picture;
  Load(picture, data);
  EXPECT_EQ(RawRow(picture, 0), (std::vector<int>{1, 0, 0, 0}));
  EXPECT_TRUE(RowIsZero(picture, 3));
  EXPECT_EQ(GifReader().LastFile().ImageCount, 2);
  EXPECT_EQ(GifReader().LastFile().Comment, "after");
}

TEST(Gif, AbortStopsAfterTheRowAndProgressAlwaysEnds) {
  // Minimum code size 3 with every pixel 5. Setting abort at step 2 should leave rows 0 and 1
  // decoded and row 2 untouched.
  std::vector<int> pixels(4 * 6, 5);
  const QByteArray data = CraftedGif(4, 6, LiteralCodes(pixels, 3), 3, 3);
  TPixelGraphic picture;
  int starts = 0, ends = 0;
  picture.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
  picture.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
  picture.OnProgress = [](TPixelGraphic*, int step, int, bool& abort) { abort = step == 2; };
  Load(picture, data);
  EXPECT_FALSE(RowIsZero(picture, 1));
  EXPECT_TRUE(RowIsZero(picture, 2));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);

  // A file with no image fails, yet the start and end callbacks still come in pairs.
  EXPECT_EQ(ErrorOf([&] { ReadImage(picture, Screen(4, 6, 3) + ";", 0); }), "Index out of bounds");
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(ends, 2);
}

TEST(Gif, HostileFilesFailCleanlyOrDecodeWhatIsThere) {
  // Image data for a single pixel: clear, 1, end.
  const QByteArray tiny = ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}));
  struct Case {
    const char* name;
    QByteArray data;
    const char* error;  // nullptr: loads
  };
  const Case cases[] = {
      {"huge image", Screen(1, 1, 1) + Descriptor(65535, 65535) + tiny + ";", "Picture too large (65535 x 65535)"},
      {"just over the limit", Screen(1, 1, 1) + Descriptor(8193, 8192) + tiny + ";", "Picture too large (8193 x 8192)"},
      {"more pixels than the data could hold", Screen(1, 1, 1) + Descriptor(4000, 4000) + tiny + ";",
       "Unexpected end of file"},
      {"zero width", Screen(1, 1, 1) + Descriptor(0, 5) + tiny + ";", "Width = 0 or Height = 0"},
      {"header only", "GIF89a", "Unexpected end of file"},
      {"cut global table", Screen(1, 1, 8).left(100), "Unexpected end of file"},
      {"cut local table", Screen(1, 1, 0) + Descriptor(2, 2, false, 8).left(200), "Index out of bounds"},
      {"unknown extension before image", Screen(1, 1, 1) + "!\x42" + Descriptor(1, 1) + tiny + ";",
       "Index out of bounds"},
      {"stray byte before image", Screen(1, 1, 1) + "x" + Descriptor(1, 1) + tiny + ";", "Index out of bounds"},
      {"no trailer", Screen(2, 1, 1) + Descriptor(2, 1) + tiny, nullptr},
      {"no image data", Screen(2, 1, 1) + Descriptor(2, 1), nullptr},
      {"minimum code size 12", Screen(2, 1, 1) + Descriptor(2, 1) + ImageData(12, "\xff\xff\xff") + ";", nullptr},
      {"sub-block longer than the file", Screen(9, 9, 1) + Descriptor(9, 9) + "\x02\xff\x01", nullptr},
      // A code read after a fresh start that is beyond the table, then undefined
      // codes that make entries 6 and 7 each other's prefix, then a code that
      // walks that loop.
      {"looping table", CraftedGif(100, 1, {{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}, {6, 4}}, 2, 2), nullptr},
      {"only clear codes", CraftedGif(5, 5, std::vector<Code>(5000, {4, 3}), 2, 2), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    const std::string error = ErrorOf([&] { Load(picture, c.data); });
    EXPECT_EQ(error, c.error ? c.error : "no error");
    // Every failing case must also leave the picture empty.
    if (c.error) {
      EXPECT_TRUE(picture.Empty());
    }
  }
}
