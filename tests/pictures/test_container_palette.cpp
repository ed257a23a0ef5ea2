// Palette matching, dithering and optimal palettes of the picture container.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <set>

#include "pictures/pixelgraphic.h"
#include "support/testutil.h"

namespace {

// The reference the cache must agree with: smallest squared distance, lowest index on ties.
uint32_t bruteNearest(const std::vector<TColor>& palette, TColor c) {
  // Scans every entry and keeps the smallest squared RGB distance. The largest possible distance,
  // 3 × 255² = 195075, fits easily in an int. An empty palette leaves best at 0.
  uint32_t best = 0;
  int bestDistance = INT_MAX;
  for (size_t i = 0; i < palette.size(); ++i) {
    const int dr = int(PGRed(c)) - int(PGRed(palette[i]));
    const int dg = int(PGGreen(c)) - int(PGGreen(palette[i]));
    const int db = int(PGBlue(c)) - int(PGBlue(palette[i]));
    const int d = dr * dr + dg * dg + db * db;
    // Strict less-than keeps the first of several equally near entries. This is the lowest-index
    // rule that the duplicate-heavy palette below relies on.
    if (d < bestDistance) {
      bestDistance = d;
      best = uint32_t(i);
    }
  }
  return best;
}

// Sets size and pixel format first, then the palette kind, the order every test here follows. The
// 4 by 4 default is enough for tests that only query the palette.
void makePalettePicture(TPixelGraphic& p, TPixelFormat format, TPaletteKind kind, int width = 4,
                        int height = 4) {
  p.SetSize(width, height, format);
  p.SetPaletteKind(kind);
}

}  // namespace

// Each kind is probed on both sides of a switch point. Example: unweighted black and white gives
// 128+127+127 = 382 → black but 128+128+127 = 383 → white. pkGray256 gives sum 1 → 0 but sum 2 →
// 1. Cube indexes put red highest: r×25+g×5+b for 125 and r×36+g×6+b for 216. Example: (26, 27,
// 255) gives (26+24)/51 = 0, (27+24)/51 = 1 and (255+24)/51 = 5, so index 11. pkFixed252 uses
// r×42+g×6+b, topping out at 5×42+6×6+5 = 251.
TEST(NearestPaletteIndex, FormulaKindsAtTheirBoundaries) {
  struct Case {
    TPaletteKind kind;
    bool weighting;
    TColor color;
    uint32_t index;
  };
  const Case cases[] = {
      // Grey sums without weighting are R + G + B.
      {pkBlackWhite, false, PGRGB(128, 127, 127), 0},  // w 382
      {pkBlackWhite, false, PGRGB(128, 128, 127), 1},  // w 383
      {pkSystem4, false, PGRGB(64, 64, 64), 0},        // w 192
      {pkSystem4, false, PGRGB(65, 64, 64), 1},
      {pkSystem4, false, PGRGB(160, 160, 160), 1},  // w 480
      {pkSystem4, false, PGRGB(161, 160, 160), 2},
      {pkSystem4, false, PGRGB(224, 223, 223), 2},  // w 670
      {pkSystem4, false, PGRGB(224, 224, 223), 3},
      {pkGray4, false, PGRGB(43, 42, 42), 0},  // w 127
      {pkGray4, false, PGRGB(43, 43, 42), 1},
      {pkGray16, false, PGRGB(9, 8, 8), 0},  // w 25
      {pkGray16, false, PGRGB(9, 9, 8), 1},
      {pkGray16, false, PGRGB(255, 255, 255), 15},
      {pkGray256, false, PGRGB(1, 0, 0), 0},
      {pkGray256, false, PGRGB(1, 1, 0), 1},
      {pkGray256, false, PGRGB(255, 255, 255), 255},
      // Weighted: pure red has the grey sum 228.
      {pkGray256, true, PGRGB(255, 0, 0), 76},
      {pkGray16, true, PGRGB(255, 0, 0), 4},
      {pkBlackWhite, true, PGRGB(0, 255, 0), 1},  // w 448
      {pkBlackWhite, true, PGRGB(0, 0, 255), 0},  // w 87
      // Cubes per component: 224 counts as 225, 26/27 straddle (c + 24) div 51.
      {pkCube125, true, PGRGB(224, 32, 33), 4 * 25 + 0 * 5 + 1},
      {pkCube125, true, PGRGB(223, 255, 96), 3 * 25 + 4 * 5 + 1},
      {pkCube216, true, PGRGB(26, 27, 255), 0 * 36 + 1 * 6 + 5},
      // Exact nearest for the system colours, black winning its tie with grey.
      {pkSystem16, true, PGRGB(130, 0, 0), 1},
      {pkSystem16, true, PGRGB(200, 200, 200), 7},
      {pkSystem16, true, PGRGB(100, 100, 100), 8},
      {pkSystem16, true, PGRGB(64, 64, 64), 0},
      {pkSystem16, true, PGRGB(250, 5, 250), 13},
      // 6 x 7 x 6: red levels 0, 51, ..; green levels 0, 43, 85, ..
      {pkFixed252, true, PGRGB(25, 21, 0), 0},
      {pkFixed252, true, PGRGB(26, 22, 255), 1 * 42 + 1 * 6 + 5},
      {pkFixed252, true, PGRGB(255, 255, 255), 251},
  };
  for (const Case& c : cases) {
    TPixelGraphic p;
    makePalettePicture(p, pf8Bit, c.kind);
    // Weighting is set per case, so the same palette kind is checked both with and without it.
    p.RGBWeighting = c.weighting;
    EXPECT_EQ(p.NearestPaletteIndex(c.color), c.index)
        << "kind " << int(c.kind) << " colour " << std::hex << c.color;
  }
}

TEST(NearestPaletteIndex, FixedTablesGiveTheNearestEntry) {
  // pkGray236 by the grey sum; pkFixed252 by squared distance.
  TPixelGraphic grey;
  makePalettePicture(grey, pf8Bit, pkGray236);
  grey.RGBWeighting = false;
  // Each w builds a colour whose R+G+B equals w by filling red, then green, then blue. Example: w
  // = 600 gives (255, 255, 90). The chosen entry must be at least as close to w as every other
  // entry. Entries are compared through 3 × red, which treats each table entry as a grey.
  for (int w = 0; w <= 765; ++w) {
    const TColor c = PGRGB(unsigned(std::min(w, 255)), unsigned(std::clamp(w - 255, 0, 255)),
                           unsigned(std::max(w - 510, 0)));
    const int got = int(PGRed(grey.Palette()[grey.NearestPaletteIndex(c)]));
    for (TColor e : grey.Palette())
      ASSERT_LE(std::abs(3 * got - w), std::abs(3 * int(PGRed(e)) - w)) << w;
  }
  TPixelGraphic cube;
  makePalettePicture(cube, pf8Bit, pkFixed252);
  // A fixed seed makes any mismatch reproducible. Masking to 0xFFFFFF keeps only the three colour
  // bytes.
  std::mt19937 rng(5);
  for (int i = 0; i < 5000; ++i) {
    const TColor c = rng() & 0xFFFFFF;
    ASSERT_EQ(cube.NearestPaletteIndex(c), bruteNearest(cube.Palette(), c)) << std::hex << c;
  }
}

TEST(NearestPaletteIndex, IdentityAndNoPalette) {
  TPixelGraphic p;
  // Without a palette format the call returns the colour itself unchanged.
  EXPECT_EQ(p.NearestPaletteIndex(PGRGB(1, 2, 3)), PGRGB(1, 2, 3));
  p.SetSize(2, 2, pf8Bit);
  // An 8-bit picture with zero entries must throw EPGNoPalette. FAIL() is reached only if nothing
  // was thrown.
  p.SetPaletteCount(0);
  try {
    p.NearestPaletteIndex(0);
    FAIL();
  } catch (const EPGNoPalette& e) {
    EXPECT_STREQ(e.what(), "No palette");
  }
}

// Random colours first fill the cache cell by cell; then every colour of the
// cells around some entries is checked, which is where cells are split.
TEST(NearestPaletteIndex, CustomCacheNeverChangesTheAnswer) {
  std::mt19937 rng(11);
  // Picks one random base colour, then scatters each entry within ±spread per component, clamped
  // to 0..255. Example: base 250 with spread 12 gives 238..262, clamped to 238..255. Spread 255
  // covers the whole cube, while spread 4 packs entries into a 9×9×9 box.
  auto randomPalette = [&](int count, unsigned spread) {
    std::vector<TColor> palette;
    const int base[3] = {int(rng() % 256), int(rng() % 256), int(rng() % 256)};
    for (int i = 0; i < count; ++i) {
      auto near = [&](int b) {
        return unsigned(std::clamp(b + int(rng() % (2 * spread + 1)) - int(spread), 0, 255));
      };
      palette.push_back(PGRGB(near(base[0]), near(base[1]), near(base[2])));
    }
    return palette;
  };
  std::vector<std::vector<TColor>> palettes = {
      randomPalette(1, 255),   randomPalette(2, 255), randomPalette(16, 255),
      randomPalette(256, 255), randomPalette(64, 12),  // entries crowded into a few cells
      randomPalette(200, 4),                           // many duplicates: lowest index must win
  };
  for (const auto& palette : palettes) {
    TPixelGraphic p;
    p.SetSize(1, 1, pf8Bit);
    p.SetPalette(palette.data(), int(palette.size()));
    for (int i = 0; i < 20000; ++i) {
      const TColor c = rng() & 0xFFFFFF;
      ASSERT_EQ(p.NearestPaletteIndex(c), bruteNearest(palette, c)) << std::hex << c;
    }
    // Stepping by 1 + size/8 visits about eight entries. A 256-entry palette visits 0, 33, …, 231,
    // and a one-entry palette visits only entry 0.
    for (size_t e = 0; e < palette.size(); e += 1 + palette.size() / 8) {
      // Rounds red and blue down to multiples of 8 and green to a multiple of 4. The loops then
      // run from one block below to one block above, 24×12×24 colours, clipped to 0..255. Example:
      // red 100 → r0 96 → r from 88 to 111.
      const int r0 = int(PGRed(palette[e])) & ~7, g0 = int(PGGreen(palette[e])) & ~3,
                b0 = int(PGBlue(palette[e])) & ~7;
      for (int r = std::max(r0 - 8, 0); r < std::min(r0 + 16, 256); ++r)
        for (int g = std::max(g0 - 4, 0); g < std::min(g0 + 8, 256); ++g)
          for (int b = std::max(b0 - 8, 0); b < std::min(b0 + 16, 256); ++b) {
            const TColor c = PGRGB(unsigned(r), unsigned(g), unsigned(b));
            ASSERT_EQ(p.NearestPaletteIndex(c), bruteNearest(palette, c)) << std::hex << c;
          }
    }
  }
}

// Every expectation would fail if an answer cached for the old palette survived. After entry 1
// moves to blue, (190, 0, 0) is 190² from black but 190²+200² from blue. After the count grows,
// the new exact entry 2 must win.
TEST(NearestPaletteIndex, CacheIsDiscardedWhenThePaletteChanges) {
  TPixelGraphic p;
  p.SetSize(1, 1, pf8Bit);
  const TColor palette[] = {PGRGB(0, 0, 0), PGRGB(200, 0, 0)};
  p.SetPalette(palette, 2);
  EXPECT_EQ(p.NearestPaletteIndex(PGRGB(190, 0, 0)), 1u);
  p.SetPaletteEntry(1, PGRGB(0, 0, 200));
  EXPECT_EQ(p.NearestPaletteIndex(PGRGB(190, 0, 0)), 0u);
  p.SetPaletteCount(3);
  p.SetPaletteEntry(2, PGRGB(190, 0, 0));
  EXPECT_EQ(p.NearestPaletteIndex(PGRGB(190, 0, 0)), 2u);
}

// ---------------------------------------------------------------------------

namespace {

void makeFlat24(TPixelGraphic& p, int width, int height, TColor color) {
  p.SetSize(width, height, pf24Bit);
  p.Fill(color);
}

// Averages each channel over every pixel through PixelColor, so palette pictures are measured by
// the colours their indices show.
std::array<double, 3> averageColor(const TPixelGraphic& p) {
  std::array<double, 3> sum{};
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const TColor c = p.PixelColor(x, y);
      sum[0] += PGRed(c);
      sum[1] += PGGreen(c);
      sum[2] += PGBlue(c);
    }
  for (double& s : sum) s /= double(p.Width()) * p.Height();
  return sum;
}

}  // namespace

// Each 64×64 dithered result must keep every channel's mean within 3 of the flat source. Example:
// grey 200 in black and white needs roughly 200/255 ≈ 78% white pixels.
TEST(Dithering, FlatAreasKeepTheirAverageColour) {
  struct Case {
    TPixelFormat format;
    TPaletteKind kind;
    TColor color;
  };
  const Case cases[] = {
      {pf1Bit, pkBlackWhite, PGRGB(200, 200, 200)}, {pf1Bit, pkBlackWhite, PGRGB(30, 30, 30)},
      {pf4Bit, pkGray16, PGRGB(100, 100, 100)},     {pf4Bit, pkSystem16, PGRGB(90, 160, 40)},
      {pf8Bit, pkCube125, PGRGB(100, 150, 30)},     {pf8Bit, pkFixed252, PGRGB(7, 250, 120)},
  };
  for (const Case& c : cases) {
    TPixelGraphic source;
    makeFlat24(source, 64, 64, c.color);
    TPixelGraphic dithered;
    makePalettePicture(dithered, c.format, c.kind, 64, 64);
    // Dither is left at its default here. The next test switches it off explicitly.
    dithered.ConvertFrom(source);
    const auto avg = averageColor(dithered);
    const unsigned want[3] = {PGRed(c.color), PGGreen(c.color), PGBlue(c.color)};
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(avg[size_t(k)], want[k], 3.0) << "kind " << int(c.kind) << " channel " << k;
  }
}

// Without dithering every pixel takes the nearest entry. Grey 200 sums to 600, above the 382/383
// switch point, so the whole picture is white and the mean is exactly 255.
TEST(Dithering, OffGivesTheNearestEntryEverywhere) {
  TPixelGraphic source;
  makeFlat24(source, 16, 16, PGRGB(200, 200, 200));
  TPixelGraphic p;
  makePalettePicture(p, pf1Bit, pkBlackWhite, 16, 16);
  p.Dither = false;
  p.ConvertFrom(source);
  const auto avg = averageColor(p);
  EXPECT_EQ(avg[0], 255.0);
}

// Both pictures turn the automatic limit off. The soft picture leaves DitherErrorLimitSoft at its
// default, so the differing results depend on that default giving the soft behaviour.
TEST(Dithering, ErrorLimitWithoutAutoHoldsCoarsePalettesBack) {
  // Black and white cannot reach grey 200 while the carried error stays
  // within 32; a soft limit lets part of the excess through.
  TPixelGraphic source;
  makeFlat24(source, 32, 32, PGRGB(200, 200, 200));
  TPixelGraphic hard;
  makePalettePicture(hard, pf1Bit, pkBlackWhite, 32, 32);
  hard.DitherErrorLimitAuto = false;
  hard.DitherErrorLimitSoft = false;
  hard.ConvertFrom(source);
  TPixelGraphic soft;
  makePalettePicture(soft, pf1Bit, pkBlackWhite, 32, 32);
  soft.DitherErrorLimitAuto = false;
  soft.ConvertFrom(source);
  EXPECT_EQ(averageColor(hard)[0], 255.0);
  EXPECT_GT(averageColor(soft)[0], 210.0);
  EXPECT_LT(averageColor(soft)[0], 250.0);
}

// ---------------------------------------------------------------------------

namespace {

// Compares palettes ignoring order; duplicate entries collapse. Tests check PaletteCount
// separately where the number of entries matters.
std::set<TColor> paletteSet(const TPixelGraphic& p) {
  return {p.Palette().begin(), p.Palette().end()};
}

}  // namespace

TEST(OptimalPalette, FewColoursOfA24BitPictureComeBackExactly) {
  // Distinct 5-6-5 cells, one colour close to its neighbour.
  const TColor colors[] = {PGRGB(10, 20, 30), PGRGB(250, 3, 77), PGRGB(18, 24, 30),
                           PGRGB(128, 128, 128), PGRGB(0, 255, 1)};
  TPixelGraphic source;
  source.SetSize(50, 40, pf24Bit);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x) source.SetPixelColor(x, y, colors[(x / 7 + y) % 5]);
  TPixelGraphic p;
  p.SetSize(50, 40, pf8Bit);
  p.BuildOptimalPalette(source, 16, false);
  EXPECT_EQ(paletteSet(p), std::set<TColor>(std::begin(colors), std::end(colors)));
  EXPECT_EQ(p.PaletteCount(), 5);
  p.ConvertFrom(source);
  // DescribeDifference returns an empty string when the RGB pixels match, so conversion must
  // reproduce every pixel exactly.
  EXPECT_EQ(rvtest::DescribeDifference(rvtest::PictureRGB(p), rvtest::PictureRGB(source)), "");
}

TEST(OptimalPalette, SaturatedCountersKeepTheAverageExact) {
  // 76800 pixels of one colour overflow a 16-bit counter.
  TPixelGraphic source;
  // 256 × 300 = 76800 pixels, of which 76799 keep the main colour after one is overwritten. The
  // palette must still be exactly that colour.
  makeFlat24(source, 256, 300, PGRGB(201, 102, 53));
  source.SetPixelColor(0, 0, PGRGB(0, 0, 255));
  TPixelGraphic p;
  p.SetSize(1, 1, pf1Bit);
  p.BuildOptimalPalette(source, 2, false);
  EXPECT_EQ(paletteSet(p), (std::set<TColor>{PGRGB(201, 102, 53), PGRGB(0, 0, 255)}));
}

TEST(OptimalPalette, SystemColoursAreReservedAndNotRepeated) {
  TPixelGraphic source;
  source.SetSize(3, 1, pf24Bit);
  source.SetPixelColor(0, 0, PGRGB(255, 255, 255));  // already a system colour
  source.SetPixelColor(1, 0, PGRGB(17, 99, 180));
  source.SetPixelColor(2, 0, PGRGB(240, 200, 10));
  TPixelGraphic p;
  p.SetSize(3, 1, pf8Bit);
  // White is already a system colour, so only the two other colours are added. The count is 16 + 2
  // = 18, not 19, with the system colours first and in order.
  p.BuildOptimalPalette(source, 252, true);
  const std::vector<TColor>& system = PGKindPalette(pkSystem16);
  ASSERT_EQ(p.PaletteCount(), 18);
  EXPECT_TRUE(std::equal(system.begin(), system.end(), p.Palette().begin()));
  EXPECT_EQ(std::set<TColor>(p.Palette().begin() + 16, p.Palette().end()),
            (std::set<TColor>{PGRGB(17, 99, 180), PGRGB(240, 200, 10)}));
}

TEST(OptimalPalette, PaletteSourcesUseOnlyTheColoursTheyShow) {
  TPixelGraphic source;
  makePalettePicture(source, pf8Bit, pkCube216, 40, 40);
  std::set<TColor> shown;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) {
      // x/8 runs 0..4 and y/10 runs 0..3, giving 20 indices. The largest is 4×37 + 3×3 = 157,
      // within the 216-entry cube.
      const uint32_t index = uint32_t((x / 8) * 37 + (y / 10) * 3);  // 20 distinct entries
      source.SetPixel(x, y, index);
      shown.insert(source.Palette()[index]);
    }
  TPixelGraphic exact;
  exact.SetSize(40, 40, pf8Bit);
  // With room to spare, the result holds exactly the colours the pixels use, not the whole cube
  // palette.
  exact.BuildOptimalPalette(source, 64, false);
  EXPECT_EQ(paletteSet(exact), shown);

  TPixelGraphic reduced;
  reduced.SetSize(40, 40, pf4Bit);
  reduced.BuildOptimalPalette(source, 16, false);
  EXPECT_LE(reduced.PaletteCount(), 16);
  EXPECT_GE(reduced.PaletteCount(), 8);
  reduced.Dither = false;
  reduced.ConvertFrom(source);
  // Sixteen entries cannot hold twenty colours. The test therefore bounds the count to 8..16 and
  // demands a PSNR above 18 dB without dithering.
  EXPECT_GT(rvtest::Psnr(rvtest::PictureRGB(reduced), rvtest::PictureRGB(source)), 18.0);
}

TEST(OptimalPalette, ManyColoursReduceToAGoodPalette) {
  const rvtest::RGBImage pattern = rvtest::Pattern(96, 64);
  TPixelGraphic source;
  source.SetSize(96, 64, pf24Bit);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 96; ++x) {
      // The pattern buffer is row-major with three bytes per pixel, so (x, y) starts at (y×96 +
      // x)×3.
      const uint8_t* px = &pattern.rgb[(size_t(y) * 96 + x) * 3];
      source.SetPixelColor(x, y, PGRGB(px[0], px[1], px[2]));
    }
  TPixelGraphic p;
  p.SetSize(96, 64, pf8Bit);
  p.BuildOptimalPalette(source, 236, false);
  // All 236 requested entries are used, so the pattern has at least that many distinct colours.
  // The PSNR must exceed 30 dB.
  EXPECT_EQ(p.PaletteCount(), 236);
  p.Dither = false;
  p.ConvertFrom(source);
  EXPECT_GT(rvtest::Psnr(rvtest::PictureRGB(p), pattern), 30.0);
}

TEST(OptimalPalette, NothingToWorkWithGivesTheSystemColours) {
  TPixelGraphic source;
  makeFlat24(source, 4, 4, PGRGB(1, 2, 3));
  TPixelGraphic p;
  p.SetSize(4, 4, pf8Bit);
  // A request for zero colours falls back to the 16 system colours, as does a 0×0 source.
  p.BuildOptimalPalette(source, 0, false);
  EXPECT_EQ(p.Palette(), PGKindPalette(pkSystem16));
  TPixelGraphic empty;
  p.BuildOptimalPalette(empty, 100, false);
  EXPECT_EQ(p.Palette(), PGKindPalette(pkSystem16));
}

TEST(OptimalPalette, ProgressPerRowAndAbortKeepsTheRowsSeen) {
  TPixelGraphic source;
  makeFlat24(source, 8, 5, PGRGB(0, 0, 200));
  for (int x = 0; x < 8; ++x) source.SetPixelColor(x, 0, PGRGB(200, 0, 0));
  TPixelGraphic p;
  p.SetSize(8, 5, pf8Bit);
  std::vector<std::pair<int, int>> steps;
  int starts = 0, ends = 0;
  p.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
  p.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
  p.OnProgress = [&](TPixelGraphic*, int step, int max, bool&) { steps.emplace_back(step, max); };
  p.BuildOptimalPalette(source, 16, false);
  // Progress is reported once per row, steps 0 to 4 for five rows, with max equal to height − 1.
  // Start and end fire once each.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);

  // Aborting at the first report still leaves red. The expectation therefore requires row 0 to be
  // counted before step 0 is reported, and only the rows seen are kept.
  p.OnProgress = [&](TPixelGraphic*, int, int, bool& abort) { abort = true; };
  p.BuildOptimalPalette(source, 16, false);
  EXPECT_EQ(p.Palette(), std::vector<TColor>{PGRGB(200, 0, 0)});
}
