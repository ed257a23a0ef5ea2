// Copying rectangles, converting and filtering pictures.
#include <gtest/gtest.h>

#include <climits>

#include "pictures/pgfilter.h"
#include "pictures/pixelgraphic.h"

namespace {

// A colour that differs for each coordinate used here, so any misplaced pixel is caught. For
// example (2, 1) gives (40, 30, 2). Channels stay below 256 because widths are at most 10 and
// heights at most 6.
TColor colorAt(int x, int y) { return PGRGB(unsigned(x * 20), unsigned(y * 30), unsigned(x * y)); }

void makeGradient24(TPixelGraphic& p, int width, int height) {
  p.SetSize(width, height, pf24Bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.SetPixelColor(x, y, colorAt(x, y));
}

// 8-bit picture whose pixel (x, y) holds index x + 10 y of a palette in which
// entry i is a distinct colour.
void makeIndexed8(TPixelGraphic& p, int width, int height) {
  p.SetSize(width, height, pf8Bit);
  std::vector<TColor> palette;
  // Entry i has red i, so all 256 entries differ. Indices x + 10y reach at most 57 for 8x6, or 99
  // for 10x10.
  for (unsigned i = 0; i < 256; ++i) palette.push_back(PGRGB(i, 255 - i, (i * 7) & 255));
  p.SetPalette(palette.data(), 256);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.SetPixel(x, y, uint32_t(x + 10 * y));
}

// Records progress callbacks. The step that reaches abortAfter sets abort, and the default INT_MAX
// never does.
struct TProgressLog {
  int starts = 0, ends = 0;
  std::vector<std::pair<int, int>> steps;
  int abortAfter = INT_MAX;

  void Attach(TPixelGraphic& p) {
    p.OnProgressStart = [this](TPixelGraphic*) { ++starts; };
    p.OnProgressEnd = [this](TPixelGraphic*) { ++ends; };
    p.OnProgress = [this](TPixelGraphic*, int step, int max, bool& abort) {
      steps.emplace_back(step, max);
      abort = step >= abortAfter;
    };
  }
};

}  // namespace

// Every dest pixel is either the source pixel the clipped rectangle maps onto
// it, or unchanged.
TEST(CopyRect, ClipsToBothPictures) {
  // rows comes before columns, matching the order of CopyRect's arguments.
  struct Case {
    int destX, destY, srcX, srcY, rows, columns;
  };
  // The cases cover an inner copy, negative dest and source origins, overflow past the dest, a
  // source-edge copy, zero or negative rows, a dest fully off the right edge, and INT_MIN/INT_MAX
  // values that could overflow naive clipping.
  const Case cases[] = {
      {1, 2, 0, 0, 6, 8},       {-3, -1, 2, 1, 4, 4},      {2, 2, -2, -1, 9, 9},
      {7, 7, 0, 0, 100, 100},   {0, 0, 7, 5, 3, 3},        {0, 0, 0, 0, 0, 5},
      {0, 0, 0, 0, -4, 5},      {10, 0, 0, 0, 5, 5},       {INT_MIN, 0, 0, 0, 5, INT_MAX},
      {0, 0, INT_MAX, 0, 5, 5}, {-2, 0, INT_MIN, 0, 5, 5}, {0, 0, 0, 0, INT_MAX, INT_MAX},
  };
  TPixelGraphic source24, source8;
  makeGradient24(source24, 8, 6);
  makeIndexed8(source8, 8, 6);
  struct Path {
    const char* name;
    const TPixelGraphic& source;
    TPixelFormat destFormat;
  };
  // Each path pairs a source with a dest format: copy as-is, expand indices to colours, keep
  // indices, or map colours to palette entries.
  const Path paths[] = {{"24 to 24", source24, pf24Bit},
                        {"8 to 24", source8, pf24Bit},
                        {"8 to same palette", source8, pf8Bit},
                        {"24 to 8", source24, pf8Bit}};
  for (const Path& path : paths)
    for (const Case& c : cases) {
      TPixelGraphic dest;
      if (path.destFormat == pf8Bit) {
        // The dest starts with source8's palette and its own index pattern, so copied and
        // untouched pixels can be told apart.
        makeIndexed8(dest, 10, 10);  // the palette of source8
        // With dithering off, 24-to-8 maps each colour to NearestPaletteIndex, which the expected
        // value below mirrors.
        dest.Dither = false;
      } else {
        dest.SetSize(10, 10, pf24Bit);
        dest.Fill(PGRGB(1, 1, 1));
      }
      // A snapshot taken before the copy gives the expected colour for pixels the copy must not
      // touch.
      TPixelGraphic before;
      before.Assign(&dest);
      dest.CopyRect(c.destX, c.destY, path.source, c.srcX, c.srcY, c.rows, c.columns);
      for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
          // 64-bit math keeps the expected mapping exact for INT_MIN/INT_MAX. For example, case
          // {1, 2, 0, 0, 6, 8} maps dest (3, 4) to source (2, 2), which is inside the 8x6 source,
          // so it counts as copied.
          const int64_t sx = int64_t(x) - c.destX + c.srcX, sy = int64_t(y) - c.destY + c.srcY;
          const bool copied = int64_t(x) >= c.destX && int64_t(x) - c.destX < c.columns &&
                              int64_t(y) >= c.destY && int64_t(y) - c.destY < c.rows && sx >= 0 &&
                              sx < 8 && sy >= 0 && sy < 6;
          TColor expected = before.PixelColor(x, y);
          if (copied) {
            expected = path.source.PixelColor(int(sx), int(sy));
            // A palette dest can only hold the nearest palette colour, not the exact source
            // colour.
            if (dest.PixelFormat() != pf24Bit)
              expected = dest.Palette()[dest.NearestPaletteIndex(expected)];
          }
          ASSERT_EQ(dest.PixelColor(x, y), expected)
              << path.name << " case " << (&c - cases) << " at " << x << "," << y;
        }
    }
}

// Entries 1 and 2 share a colour, so looking up colours would give index 1. Copying between equal
// palettes must keep index 2.
TEST(CopyRect, SamePaletteCopiesIndicesEvenForDuplicateEntries) {
  TPixelGraphic source, dest;
  for (TPixelGraphic* p : {&source, &dest}) {
    p->SetSize(4, 1, pf4Bit);
    p->SetPaletteCount(3);
    p->SetPaletteEntry(1, PGRGB(9, 9, 9));
    p->SetPaletteEntry(2, PGRGB(9, 9, 9));
  }
  source.SetPixel(3, 0, 2);
  dest.CopyRect(0, 0, source, 0, 0, 1, 4);
  EXPECT_EQ(dest.Pixel(3, 0), 2u);
}

TEST(CopyRect, OverlappingCopyWithinOnePicture) {
  TPixelGraphic p, original;
  makeGradient24(p, 6, 4);
  original.Assign(&p);
  // The areas overlap. Six columns and four rows clip to five and three. Each pixel must equal the
  // original one up and to the left, so no source pixel may be read after it has been overwritten.
  p.CopyRect(1, 1, p, 0, 0, 4, 6);
  for (int y = 1; y < 4; ++y)
    for (int x = 1; x < 6; ++x) ASSERT_EQ(p.PixelColor(x, y), original.PixelColor(x - 1, y - 1));
}

TEST(CopyRect, ProgressPerCopiedRowAndAbort) {
  TPixelGraphic source, dest;
  makeGradient24(source, 5, 5);
  dest.SetSize(5, 5, pf24Bit);
  TProgressLog log;
  log.abortAfter = 1;
  log.Attach(dest);
  // Four rows fit, so steps run 0..3. Abort is set at step 1 with that row already copied, so dest
  // rows 1 and 2 hold data and row 3 keeps the zero of a fresh picture.
  dest.CopyRect(0, 1, source, 0, 0, 5, 5);  // 4 rows fit
  EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(log.ends, 1);
  EXPECT_EQ(dest.PixelColor(2, 2), colorAt(2, 1));
  EXPECT_EQ(dest.PixelColor(2, 3), 0u);  // after the abort
}

TEST(ConvertFrom, ScalesToTheDestinationSize) {
  TPixelGraphic source;
  makeGradient24(source, 4, 2);
  TPixelGraphic up;
  up.SetSize(8, 4, pf24Bit);
  // Scaling up 2x repeats each pixel: dest (5, 3) reads source (2, 1).
  up.ConvertFrom(source);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(up.PixelColor(x, y), colorAt(x / 2, y / 2));

  TPixelGraphic down;  // the source pixel under each destination pixel's centre
  down.SetSize(2, 1, pf24Bit);
  down.ConvertFrom(up);
  // From 8x4 to 2x1 the scale is 4. The centre 0.5 maps to up (2, 2), which is colorAt(1, 1). The
  // centre 1.5 maps to up x 6, which is colorAt(3, 1).
  EXPECT_EQ(down.PixelColor(0, 0), colorAt(1, 1));
  EXPECT_EQ(down.PixelColor(1, 0), colorAt(3, 1));
}

TEST(ConvertFrom, IntoAPaletteWithoutDitherTakesTheNearestEntries) {
  TPixelGraphic source, dest;
  makeIndexed8(source, 10, 3);
  dest.SetSize(10, 3, pf4Bit);
  dest.SetPaletteKind(pkGray16);
  dest.Dither = false;
  dest.ConvertFrom(source);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(dest.Pixel(x, y), dest.NearestPaletteIndex(source.PixelColor(x, y)));
}

// Abort at the first step makes ConvertFrom throw EPixelGraphic rather than return. OnProgressEnd
// still runs once.
TEST(ConvertFrom, AbortFailsInsteadOfLeavingHalfAPicture) {
  TPixelGraphic source, dest;
  makeGradient24(source, 4, 4);
  dest.SetSize(4, 4, pf8Bit);
  TProgressLog log;
  log.abortAfter = 0;
  log.Attach(dest);
  try {
    dest.ConvertFrom(source);
    FAIL();
  } catch (const EPixelGraphic& e) {
    EXPECT_STREQ(e.what(), "Operation aborted on user request");
  }
  EXPECT_EQ(log.ends, 1);
}

// ---------------------------------------------------------------------------

namespace {

// Negative, counting the calls of each path.
class TNegative : public TPGFilter {
 public:
  // As a point filter, ApplyFilter can filter palette entries or whole rows instead of calling a
  // method per pixel.
  bool IsPointFilter() const override { return true; }
  TColor FilterColor(TColor c) override {
    ++colors;
    // Inverts the 24 colour bits. The mask drops the bits above them that ~ sets.
    return ~c & 0xFFFFFF;
  }
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override {
    ++rows;
    // Counts the row, then leaves the work to the base routine.
    TPGFilter::FilterRow24(src, dst, width);
  }
  void Finish() override {
    ++finishes;
    TPGFilter::Finish();
  }
  int colors = 0, rows = 0, finishes = 0;
};

// Takes the pixel to the right (a neighbourhood filter), recording the order of calls.
class TShiftLeft : public TPGFilter {
 public:
  TColor FilterPixel(int x, int y) override {
    order.emplace_back(x, y);
    // Reads the neighbour on the right, clamped at the last column. With width 3, x = 2 reads
    // itself.
    return source_->PixelColor(std::min(x + 1, source_->Width() - 1), y);
  }
  std::vector<std::pair<int, int>> order;
};

}  // namespace

TEST(ApplyFilter, PointFilterOnAPaletteChangesOnlyThePalette) {
  TPixelGraphic p, original;
  makeIndexed8(p, 10, 4);
  original.Assign(&p);
  TNegative negative;
  p.ApplyFilter(negative, p);
  // One call per palette entry of makeIndexed8, whatever the pixel count.
  EXPECT_EQ(negative.colors, 256);  // once per entry, not per pixel
  EXPECT_EQ(negative.finishes, 1);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 10; ++x) {
      ASSERT_EQ(p.Pixel(x, y), original.Pixel(x, y));
      ASSERT_EQ(p.PixelColor(x, y), ~original.PixelColor(x, y) & 0xFFFFFF);
    }
}

TEST(ApplyFilter, PaletteSourceIntoALargerPaletteFormatKeepsItsIndices) {
  TPixelGraphic source, dest;
  source.SetSize(5, 2, pf4Bit);
  source.SetPaletteKind(pkSystem16);
  for (int x = 0; x < 5; ++x) source.SetPixel(x, 1, uint32_t(x + 9));
  dest.SetSize(1, 1, pf8Bit);
  TNegative negative;
  // The 1x1 8-bit dest takes the source's 5x2 size and its 16-entry palette, so indices 9..13 stay
  // unchanged and only the colours are inverted.
  dest.ApplyFilter(negative, source);
  EXPECT_EQ(dest.PixelFormat(), pf8Bit);
  EXPECT_EQ(dest.Width(), 5);
  EXPECT_EQ(dest.PaletteCount(), 16);
  EXPECT_EQ(negative.colors, 16);
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(dest.Pixel(x, 1), uint32_t(x + 9));
    EXPECT_EQ(dest.PixelColor(x, 1), ~source.PixelColor(x, 1) & 0xFFFFFF);
  }
}

TEST(ApplyFilter, TrueColourPointFilterRunsWholeRows) {
  TPixelGraphic source, dest;
  makeGradient24(source, 7, 3);
  TNegative negative;
  dest.ApplyFilter(negative, source);
  // One FilterRow24 call per row of the 7x3 source.
  EXPECT_EQ(negative.rows, 3);
  // A point filter may use its own target as the source.
  source.ApplyFilter(negative, source);  // in place
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 7; ++x) {
      ASSERT_EQ(dest.PixelColor(x, y), ~colorAt(x, y) & 0xFFFFFF);
      ASSERT_EQ(source.PixelColor(x, y), dest.PixelColor(x, y));
    }
}

TEST(ApplyFilter, PaletteSourceIntoTrueColourGoesThroughThePalette) {
  TPixelGraphic source, dest;
  makeIndexed8(source, 10, 3);
  TNegative negative;
  // An unsized dest ends up true colour, with each pixel's palette colour inverted.
  dest.ApplyFilter(negative, source);
  EXPECT_EQ(dest.PixelFormat(), pf24Bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 10; ++x)
      ASSERT_EQ(dest.PixelColor(x, y), ~source.PixelColor(x, y) & 0xFFFFFF);
}

TEST(ApplyFilter, NeighbourhoodFilterRefusesItsOwnSourceAndRunsSerpentine) {
  TPixelGraphic source, dest;
  makeGradient24(source, 3, 2);
  TShiftLeft shift;
  try {
    source.ApplyFilter(shift, source);
    FAIL();
  } catch (const EPGFilter& e) {
    EXPECT_STREQ(e.what(), "Cannot apply this filter to a source that is identical to the target");
  }
  dest.ApplyFilter(shift, source);
  // The order is serpentine: row 0 left to right, row 1 right to left.
  EXPECT_EQ(shift.order,
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}));
  EXPECT_EQ(dest.PixelColor(0, 1), colorAt(1, 1));
  EXPECT_EQ(dest.PixelColor(2, 1), colorAt(2, 1));
}

TEST(ApplyFilter, AbortStopsAfterTheRowAndStillFinishes) {
  TPixelGraphic source, dest;
  makeGradient24(source, 4, 6);
  TProgressLog log;
  log.abortAfter = 2;
  log.Attach(dest);
  TNegative negative;
  dest.ApplyFilter(negative, source);
  // Height 6 gives steps 0..5. Abort at step 2 comes after row 2 is written, so row 3 stays zero,
  // and Finish still runs once.
  EXPECT_EQ(log.steps, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}}));
  EXPECT_EQ(log.starts, 1);
  EXPECT_EQ(log.ends, 1);
  EXPECT_EQ(negative.finishes, 1);
  EXPECT_EQ(dest.PixelColor(1, 2), ~colorAt(1, 2) & 0xFFFFFF);
  EXPECT_EQ(dest.PixelColor(1, 3), 0u);
}

TEST(ApplyFilter, EmptySourceEmptiesTheDestination) {
  TPixelGraphic source, dest;
  dest.SetSize(3, 3, pf24Bit);
  TNegative negative;
  // An empty source empties the dest and never calls the filter.
  dest.ApplyFilter(negative, source);
  EXPECT_TRUE(dest.Empty());
  EXPECT_EQ(negative.colors + negative.rows, 0);
}
