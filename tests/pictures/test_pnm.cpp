// The pbm/pgm/ppm readers against netpbm's own decode, hand-written headers,
// broken files, and the writers' files read back by ImageMagick.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>

#include "pictures/fileformat.h"
#include "formattest.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

// netpbm defines these formats, so its decode is the reference; ImageMagick
// truncates where netpbm rounds when a maxval other than 255 is scaled.
RGBImage NetpbmDecode(const std::string& path) {
  // pamdepth rescales every sample to maxval 255 and pamtopnm turns its PAM output back into PNM
  // for ReadBinaryPnm; stderr is discarded.
  return ReadBinaryPnm(QByteArray::fromStdString(RunOk("pamdepth 255 " + path + " 2>/dev/null | pamtopnm")));
}

}  // namespace

TEST(Pnm, DecodesEveryKindLikeNetpbm) {
  struct Case {
    const char* command;  // {in} is a PPM pattern, {out} the file to read
    TPixelFormat format;
    TPaletteKind kind;
    const char* details;
  };
  // Each subformat appears in raw and plain form, with maxvals below 255, above it and up to
  // 65535, where scaling to 8 bits is not exact.
  const Case cases[] = {
      {"cp {in} {out}", pf24Bit, pkIdentity, "Binary"},
      {"pnmtoplainpnm {in} > {out}", pf24Bit, pkIdentity, "Text"},
      {"pnmdepth 15 {in} > {out}", pf24Bit, pkIdentity, "Binary"},
      {"pnmdepth 1000 {in} > {out}", pf24Bit, pkIdentity, "Binary"},
      {"pnmdepth 65535 {in} | pnmtoplainpnm > {out}", pf24Bit, pkIdentity, "Text"},
      {"ppmtopgm {in} > {out}", pf8Bit, pkGray256, "Binary"},
      {"ppmtopgm {in} | pnmtoplainpnm > {out}", pf8Bit, pkGray256, "Text"},
      {"ppmtopgm {in} | pnmdepth 7 > {out}", pf8Bit, pkGray256, "Binary"},
      {"ppmtopgm {in} | pnmdepth 300 > {out}", pf8Bit, pkGray256, "Binary"},
      {"ppmtopgm {in} | pnmdepth 10 | pnmtoplainpnm > {out}", pf8Bit, pkGray256, "Text"},
      {"ppmtopgm {in} | pgmtopbm > {out}", pf1Bit, pkBlackWhite, "Binary"},
      {"ppmtopgm {in} | pgmtopbm | pnmtoplainpnm > {out}", pf1Bit, pkBlackWhite, "Text"},
  };
  TempDir dir;
  // Widths 13 and 17 are not multiples of 8, so raw bitmap rows end in padding bits; 1x1 is the
  // smallest picture.
  for (auto [width, height] : {std::pair{13, 7}, std::pair{1, 1}, std::pair{17, 3}}) {
    const std::string in = dir.file("in.ppm");
    WritePpm(in, Pattern(width, height));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.command + (" at " + std::to_string(width) + "x" + std::to_string(height)));
      const std::string out = dir.file("out.pnm");
      // Expand fills in {in} and {out}; the subshell lets one redirect silence the whole pipe's
      // stderr.
      RunOk("(" + Expand(c.command, in, out) + ") 2>/dev/null");
      const QByteArray bytes = ReadFile(out);
      TPixelGraphic picture;
      LoadBytes(picture, bytes);
      EXPECT_EQ(int(picture.PixelFormat()), int(c.format));
      EXPECT_EQ(int(picture.PaletteKind()), int(c.kind));
      // netpbm's decode at maxval 255 is the expected image.
      EXPECT_EQ(DescribeDifference(PictureRGB(picture), NetpbmDecode(out)), "");

      QBuffer buffer;
      OpenBuffer(buffer, bytes);
      // Info reads the header from the same buffer, and it must leave the position at 0 so the
      // picture could still be read from it.
      const TPGFileInfo info = FindReader(buffer, "")->Info(buffer);
      EXPECT_EQ(info.Width, width);
      EXPECT_EQ(info.Height, height);
      // Raw files report "Binary" and plain ones "Text".
      EXPECT_EQ(info.Details.toStdString(), c.details);
      EXPECT_EQ(buffer.pos(), 0);
    }
  }
}

TEST(Pnm, HeadersWithCommentsAndLooseText) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::vector<uint32_t> pixels;  // raw values, rows top to bottom
  };
  // Pixels are raw stored values. Maxval 4 scales 0..4 to 0, 64, 128, 191, 255; 3 * 255 / 4 =
  // 191.25 gives 191. The bitmap digits 0 1 0 1 1 0 store 1 0 1 0 0 1. Maxval 3 makes both 3 and 9
  // into 255. After the single separator the grey samples are a newline, 10, then 7. 0x1234 = 4660
  // at maxval 65535 scales to 18.13, so 18.
  const Case cases[] = {
      {"comments between and inside the header fields",
       QByteArray("P2\n# made by hand\n3# width\n#\n2\r\n# maxval next\n4\n0 1 2\n3 4 # row end\n0\n"),
       {0, 64, 128, 191, 255, 0}},
      {"plain bitmap digits without separators, 1 is black", QByteArray("P1 3 2 010\n1\t1 0"), {1, 0, 1, 0, 0, 1}},
      {"samples above maxval count as maxval", QByteArray("P2 2 1 3 3 9"), {255, 255}},
      {"binary samples start after exactly one space", QByteArray("P5 2 1 255\n\n\x07", 13), {10, 7}},
      {"two-byte samples are big-endian", QByteArray("P5 2 1 65535 \x12\x34\xff\xff", 17), {18, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TPixelGraphic picture;
    LoadBytes(picture, c.bytes);
    std::vector<uint32_t> pixels;
    // Pixel gives the stored value, not the colour, read row by row.
    for (int y = 0; y < picture.Height(); ++y)
      for (int x = 0; x < picture.Width(); ++x) pixels.push_back(picture.Pixel(x, y));
    EXPECT_EQ(pixels, c.pixels);
  }
}

TEST(Pnm, BrokenFilesRaiseTheReadersError) {
  const std::string eof = "PNM: Unexpected end of file";
  // Each input is paired with its exact message; eof covers files that end before the header or
  // the pixels are complete, including 4000x4000 pictures given only 1000 bytes.
  const std::pair<QByteArray, std::string> cases[] = {
      {"Q6 1 1 255 x", "PNM: Not a PNM file"},
      {"P7\nWIDTH 1\n", "PNM: Not supported subformat"},
      {"P9 1 1", "PNM: Unknown subformat"},
      {"P6", eof},
      {"P6 # only a comment", eof},
      {"P6 3 2 255\n", eof},
      {"P6 3 2 255\n12345678901234567", eof},
      {"P5 3 2 1000\n12345678901", eof},
      {"P4 9 2\n\xff\xff\xff", eof},
      {"P3 2 2 255\n1 2 3 4 5 6 7 8 9 10 11", eof},
      {"P1 3 2 0 1 0 1 0", eof},
      {"P6 0 5 255\n", "PNM: Width = 0 or Height = 0"},
      {"P2 5 0 255\n", "PNM: Width = 0 or Height = 0"},
      {"P6 2147483648 1 255\n", "PNM: Invalid value for Width"},
      {"P6 1 99999999999999999999 255\n", "PNM: Invalid value for Height"},
      {"P6 1 1 0\n...", "PNM: Invalid value for MaxVal"},
      {"P6 1 1 65536\n...", "PNM: Invalid value for MaxVal"},
      {"P5 1 1 255x.", "PNM: Invalid value for MaxVal"},
      {"P6 -1 1 255\n", "PNM: Invalid value for Width"},
      {"P2 2 1 255\n1 x", "PNM: Invalid value for Pixel"},
      {"P2 1 1 255\n99999999999", "PNM: Invalid value for Pixel"},
      {"P1 2 1\n0 2", "PNM: Invalid value for Pixel"},
      {"P6 100000 100000 255\n", "PNM: Picture too large (100000 x 100000)"},
      {"P6 4000 4000 255\n" + QByteArray(1000, 'x'), eof},  // refused before allocating 48 MB
      {"P1 4000 4000\n" + QByteArray(1000, '0'), eof},
  };
  // The reader registered for ppm gets every case, whatever P-number it starts with.
  TFileFormatReader* reader = Registered(FileFormatReaders(), "ppm");
  for (const auto& [bytes, message] : cases) {
    SCOPED_TRACE(bytes.left(40).toStdString());
    TPixelGraphic picture;
    QBuffer buffer;
    try {
      reader->Read(OpenBuffer(buffer, bytes), picture, 0);
      // Reached only if Read returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const EPGPxMFileFormatReader& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(Pnm, WrittenFilesReadBackTheSame) {
  TempDir dir;
  const RGBImage pattern = Pattern(19, 6);
  TPixelGraphic source;
  // The QImage wraps the pattern's RGB bytes with a stride of 3 bytes per pixel, and FromQImage
  // copies them into source.
  source.FromQImage(QImage(pattern.rgb.data(), pattern.width, pattern.height, pattern.width * 3,
                           QImage::Format_RGB888));
  struct Case {
    const char* extension;
    TPixelFormat format;
    TPaletteKind kind;
    const char* header;
  };
  const Case cases[] = {
      {"pbm", pf1Bit, pkBlackWhite, "P4\n19 6\n"},
      {"pgm", pf8Bit, pkGray256, "P5\n19 6\n255\n"},
      {"ppm", pf24Bit, pkIdentity, "P6\n19 6\n255\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    TPixelGraphic picture;
    picture.SetSize(pattern.width, pattern.height, c.format);
    if (c.kind != pkIdentity) picture.SetPaletteKind(c.kind);
    // ConvertFrom reduces the source to each target format and palette; the expected image is
    // taken after conversion, so only writing and reading are compared.
    picture.ConvertFrom(source);
    const RGBImage expected = PictureRGB(picture);
    const std::string path = dir.file(std::string("out.") + c.extension);
    picture.SaveToFile(QString::fromStdString(path));
    // Each writer uses the raw variant, and the bitmap header carries no maxval.
    EXPECT_TRUE(ReadFile(path).startsWith(c.header));
    EXPECT_EQ(DescribeDifference(OracleDecode(path), expected), "");
    TPixelGraphic back;
    back.LoadFromFile(QString::fromStdString(path));
    EXPECT_EQ(int(back.PixelFormat()), int(c.format));
    EXPECT_EQ(DescribeDifference(PictureRGB(back), expected), "");
  }
}

TEST(Pnm, WritersRefuseOtherResolutionsAndEmptyPictures) {
  TPixelGraphic gray, empty;
  gray.SetSize(2, 2, pf8Bit);
  gray.SetPaletteKind(pkGray256);
  empty.SetSize(0, 0, pf8Bit);
  empty.SetPaletteKind(pkGray256);
  // Each writer accepts only its own resolution, so ppm and pbm refuse an 8-bit grey picture; pgm
  // accepts it but refuses a 0x0 one.
  const std::tuple<const char*, TPixelGraphic*, const char*> cases[] = {
      {"ppm", &gray, "PNM: Invalid color resolution"},
      {"pbm", &gray, "PNM: Invalid color resolution"},
      {"pgm", &empty, "PNM: Width = 0 or Height = 0"},
  };
  for (const auto& [extension, picture, message] : cases) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    try {
      // Write must throw EPGPxMFileFormatWriter; otherwise the failure below is recorded.
      Registered(FileFormatWriters(), extension)->Write(buffer, *picture);
      ADD_FAILURE() << extension << ": no error";
    } catch (const EPGPxMFileFormatWriter& e) {
      EXPECT_EQ(e.what(), std::string(message)) << extension;
    }
  }
}

TEST(Pnm, RegistersReadersAndWritersPerExtension) {
  // Each writer's resolutions are a one-bit mask, and reader and writer class names share a stem
  // with Reader or Writer appended.
  const std::tuple<const char*, const char*, const char*, uint8_t> expected[] = {
      {"pbm", "Portable Bitmap", "TPBMFileFormat", 1 << crBlackWhite},
      {"pgm", "Portable Graymap", "TPGMFileFormat", 1 << cr256Grays},
      {"ppm", "Portable Pixelmap", "TPPMFileFormat", 1 << crTrueColor},
  };
  for (const auto& [extension, description, className, resolutions] : expected) {
    const TFileFormatReader* reader = Registered(FileFormatReaders(), extension);
    const TFileFormatWriter* writer = Registered(FileFormatWriters(), extension);
    ASSERT_TRUE(reader && writer) << extension;
    EXPECT_EQ(reader->Description, description);
    EXPECT_EQ(writer->Description, description);
    EXPECT_EQ(reader->ClassName(), std::string(className) + "Reader");
    EXPECT_EQ(writer->ClassName(), std::string(className) + "Writer");
    EXPECT_TRUE(reader->DetectsContent && reader->ListInDialog && writer->ListInDialog);
    EXPECT_EQ(writer->CanWriteResolutions, resolutions);
  }
  const uint8_t p6[] = {'P', '6'};
  // IsFormat judges the bytes it is given: "P6" marks a ppm but not a pgm, and a single byte is
  // not enough.
  EXPECT_TRUE(Registered(FileFormatReaders(), "ppm")->IsFormat(p6, 2));
  EXPECT_FALSE(Registered(FileFormatReaders(), "pgm")->IsFormat(p6, 2));
  EXPECT_FALSE(Registered(FileFormatReaders(), "ppm")->IsFormat(p6, 1));
}
