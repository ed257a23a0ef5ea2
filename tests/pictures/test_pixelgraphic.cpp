/*
 * Checks TPixelGraphic directly: its defaults, size and coordinate errors, the bottom-up padded
 * row layout of each format, palette kinds and their classification, OnChange under nested
 * BeginUpdate, and message texts. Most tests build a small picture, change one thing and read it
 * back through the public accessors.
 */
#include <gtest/gtest.h>

#include "pictures/pixelgraphic.h"

TEST(PixelGraphic, NewPictureIsEmpty24Bit) {
  TPixelGraphic p;
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.PixelFormat(), pf24Bit);
  EXPECT_EQ(p.PaletteKind(), pkIdentity);
  EXPECT_EQ(double(p.Gamma), 1.8);
}

TEST(PixelGraphic, NegativeSizesAreRefused) {
  TPixelGraphic p;
  // EXPECT_THROW wraps a try that checks the text and rethrows, so both the type and the message
  // are tested.
  EXPECT_THROW(
      {
        try {
          p.SetSize(-1, 5, pf8Bit);
        } catch (const EPGInvalidSize& e) {
          EXPECT_STREQ(e.what(), "Negative width");
          throw;
        }
      },
      EPGInvalidSize);
  try {
    p.SetSize(5, -1, pf8Bit);
    FAIL();
  } catch (const EPGInvalidSize& e) {
    EXPECT_STREQ(e.what(), "Negative height");
  }
}

TEST(PixelGraphic, ZeroHeightHasNoBitsAndReadsBackground) {
  TPixelGraphic p;
  p.BackGroundColor = PGRGB(1, 2, 3);
  p.SetSize(0, 5, pf24Bit);
  // Width 0 leaves no pixels, so Empty is true and a read at (0, 0) falls outside and returns the
  // background.
  EXPECT_TRUE(p.Empty());
  EXPECT_EQ(p.Pixel(0, 0), PGRGB(1, 2, 3));
}

TEST(PixelGraphic, OutsideReadsGiveBackgroundOrRaiseWithRangeCheck) {
  TPixelGraphic p;
  p.BackGroundColor = 7;
  p.SetSize(4, 3, pf8Bit);
  // x = 4 is one past the width; without RangeCheck the read gives the background and the write at
  // x = -1 is dropped.
  EXPECT_EQ(p.Pixel(4, 0), 7u);
  p.SetPixel(-1, 0, 3);  // ignored
  p.RangeCheck = true;
  try {
    p.Pixel(4, 0);
    FAIL();
  } catch (const EPGXYIndexOutOfRange& e) {
    EXPECT_STREQ(e.what(), "X, Y index out of range");
  }
  EXPECT_THROW(p.SetPixel(0, 3, 1), EPGXYIndexOutOfRange);
}

TEST(PixelGraphic, BottomUpLayoutForEveryFormat) {
  struct Case {
    TPixelFormat format;
    int stride;
    uint32_t value;
    size_t byte;
    uint8_t expected;
  };
  // 9 x 2 picture, pixel (8, 0) written: row 0 is the second row in memory.
  const Case cases[] = {
      {pf1Bit, 4, 1, 4 + 1, 0x80},
      {pf4Bit, 8, 0xA, 8 + 4, 0xA0},
      {pf8Bit, 12, 0x55, 12 + 8, 0x55},
      {pf24Bit, 28, PGRGB(1, 2, 3), 28 + 24, 3},  // blue first: red lands at +2
  };
  // Rows are padded to 4 bytes: 9 pixels take 2, 5, 9 and 27 bytes, giving strides of 4, 8, 12 and
  // 28. Pixel 8 is the top bit of byte 1 at 1 bit, the high nibble of byte 4 at 4 bits, byte 8 at
  // 8 bits, and bytes 24 to 26 at 24 bits.
  for (const Case& c : cases) {
    TPixelGraphic p;
    p.SetSize(9, 2, c.format);
    if (c.format != pf24Bit) p.SetPaletteCount(c.format == pf1Bit ? 2 : 16);
    EXPECT_EQ(p.Stride(), c.stride);
    p.SetPixel(8, 0, c.value);
    EXPECT_EQ(p.Bits()[c.byte], c.expected) << int(c.format);
    EXPECT_EQ(p.Pixel(8, 0), c.value);
  }
}

TEST(PixelGraphic, PaletteErrors) {
  TPixelGraphic p;
  // A new 24-bit picture has the identity palette, where each entry is its own index and nothing
  // can be set.
  EXPECT_EQ(p.PaletteEntry(77), 77u);  // identity
  EXPECT_THROW(p.SetPaletteEntry(0, 0), EPGNoPalette);
  p.SetSize(2, 2, pf8Bit);
  p.SetPaletteCount(3);
  EXPECT_EQ(p.PaletteKind(), pkCustom);
  // Valid indices run from 0 to the count minus 1, so 3 is out of range for 3 entries.
  EXPECT_THROW(p.PaletteEntry(3), EPGInvalidPaletteIndex);
  try {
    p.SetPaletteEntry(-1, 0);
    FAIL();
  } catch (const EPGInvalidPaletteIndex& e) {
    EXPECT_STREQ(e.what(), "Invalid palette index");
  }
  p.SetPaletteCount(0);
  EXPECT_EQ(p.PaletteKind(), pkNone);
}

TEST(PixelGraphic, ClassificationFindsKnownPalettes) {
  TPixelGraphic p;
  p.SetSize(2, 2, pf8Bit);
  p.SetPaletteKind(pkGray256);
  std::vector<TColor> greys = p.Palette();
  // Setting even the grey ramp by hand marks the palette custom; only ClassifyPalette recognises
  // it as a known kind.
  p.SetPalette(greys.data(), 256);
  EXPECT_EQ(p.PaletteKind(), pkCustom);
  p.ClassifyPalette();
  EXPECT_EQ(p.PaletteKind(), pkGray256);
  EXPECT_EQ(p.ColorResolution(), cr256Grays);
  EXPECT_TRUE(p.PaletteAllGray());

  p.SetSize(2, 2, pf4Bit);
  p.SetPaletteKind(pkSystem16);
  std::vector<TColor> sys = p.Palette();
  p.SetPalette(sys.data(), 16);
  p.ClassifyPalette();
  EXPECT_EQ(p.ColorResolution(), cr16SysColors);
  EXPECT_EQ(ColorResolutionName(p.ColorResolution()), "16 system colors");
}

TEST(PixelGraphic, KindPalettesHaveTheirDocumentedEntries) {
  // Grey steps are 255 / 3 = 85 and 255 / 15 = 17. The cubes index r * 25 + g * 5 + b and r * 36 +
  // g * 6 + b with level steps of 64 and 51, so 5, 1 and 4 give 255, 51 and 204.
  EXPECT_EQ(PGKindPalette(pkGray4)[1], PGRGB(85, 85, 85));
  EXPECT_EQ(PGKindPalette(pkGray16)[1], PGRGB(17, 17, 17));
  EXPECT_EQ(PGKindPalette(pkCube125)[1 * 25 + 2 * 5 + 3], PGRGB(64, 128, 192));
  EXPECT_EQ(PGKindPalette(pkCube216)[5 * 36 + 1 * 6 + 4], PGRGB(255, 51, 204));
  EXPECT_EQ(PGKindPalette(pkGray236).size(), 236u);
  EXPECT_EQ(PGKindPalette(pkFixed252).size(), 252u);
  EXPECT_EQ(PGKindPalette(pkSystem16)[3], PGRGB(128, 128, 0));
}

TEST(PixelGraphic, UpdateNestingFiresOnceAtTheEnd) {
  TPixelGraphic p;
  int changes = 0;
  p.OnChange = [&](TPixelGraphic*) { ++changes; };
  p.BeginUpdate();
  // The inner EndUpdate must not fire; only the outermost one does, once.
  p.BeginUpdate();
  p.SetSize(3, 3, pf24Bit);
  p.EndUpdate();
  EXPECT_EQ(changes, 0);
  p.EndUpdate();
  EXPECT_EQ(changes, 1);
}

TEST(PixelGraphic, MessagesFillTheirArguments) {
  EXPECT_EQ(PGMessage(TPGMsg::IsEmpty, "FileFormatWriters"), "FileFormatWriters is empty");
  EXPECT_EQ(PGMessage(TPGMsg::UnknownFileExtension, "gif"), "Unknown file extension \"gif\"");
  // The inserted argument is not scanned again for placeholders, and the extra argument "x" does
  // not appear.
  EXPECT_EQ(PGMessage(TPGMsg::Failed, "%S2", "x"), "%S2 failed");
}

TEST(PixelGraphic, SetSizeToTheSameSizeOnlyClears) {
  TPixelGraphic p;
  p.SetSize(3, 2, pf8Bit);
  p.SetPixel(1, 1, 9);
  p.BackGroundColor = 4;
  int changes = 0;
  p.OnChange = [&](TPixelGraphic*) { ++changes; };
  // Even with size and format unchanged, SetSize fires OnChange and fills every pixel with the
  // background, overwriting the 9.
  p.SetSize(3, 2, pf8Bit);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(p.Pixel(1, 1), 4u);
  EXPECT_EQ(p.Pixel(0, 0), 4u);
}

TEST(PixelGraphic, SetSizeFitsThePaletteToTheFormat) {
  TPixelGraphic p;
  p.SetSize(2, 2, pf8Bit);
  p.SetPaletteKind(pkGray256);
  // Going from 8 to 4 bits keeps 16 entries and makes the kind custom; SetWidth keeps the height
  // and format; going to 24 bits drops the palette.
  p.SetSize(2, 2, pf4Bit);
  EXPECT_EQ(p.PaletteCount(), 16);
  EXPECT_EQ(p.PaletteKind(), pkCustom);
  p.SetWidth(5);
  EXPECT_EQ(p.Height(), 2);
  EXPECT_EQ(p.PixelFormat(), pf4Bit);
  p.SetSize(2, 2, pf24Bit);
  EXPECT_EQ(p.PaletteKind(), pkIdentity);
  EXPECT_EQ(p.PaletteCount(), 0);
}

// A palette picture made from a 24-bit one gets a palette, so colours written
// into it read back as colours rather than as indices.
TEST(PixelGraphic, PaletteFormatsFromTrueColourGetADefaultPalette) {
  const std::pair<TPixelFormat, TPaletteKind> cases[] = {
      {pf1Bit, pkBlackWhite}, {pf4Bit, pkSystem16}, {pf8Bit, pkFixed252}};
  for (auto [format, kind] : cases) {
    TPixelGraphic p;
    p.SetSize(2, 2, format);
    EXPECT_EQ(p.PaletteKind(), kind);
    p.SetPixelColor(0, 0, PGRGB(255, 255, 255));
    EXPECT_EQ(p.PixelColor(0, 0), PGRGB(255, 255, 255)) << int(format);
  }
}

TEST(PixelGraphic, ImpossibleSizeFailsLikeTheBitmapAllocation) {
  TPixelGraphic p;
  try {
    // 100000 x 100000 pixels at 3 bytes each is 3 x 10^10 bytes; the failure surfaces as
    // EPixelGraphic carrying the allocation's message.
    p.SetSize(100000, 100000, pf24Bit);
    FAIL();
  } catch (const EPixelGraphic& e) {
    EXPECT_STREQ(e.what(), "CreateDIBSection failed");
  }
}
