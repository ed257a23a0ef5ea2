/*
 * Checks the colour filters one level at a time: single colours through FilterColor, the tables
 * that BuildTable and the dialog helpers produce, and the HSV and HLS conversions with their round
 * trips. The 24-bit row path FilterRow24 and ApplyFilter into new, in-place and 8-bit pictures
 * must give byte for byte what per-pixel filtering gives, with TPGPixelwiseFilter as the per-pixel
 * reference and a 64-bit FNV-1a hash pinning its output. Filters come from factories, so each use,
 * including each of two worker threads sharing one source picture, gets a fresh object.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "pictures/filterparams.h"
#include "pictures/pgfilter.h"
#include "pictures/pgfilters.h"
#include "support/testutil.h"

namespace {

struct RGB {
  unsigned r, g, b;
};

TColor C(const RGB& c) { return PGRGB(c.r, c.g, c.b); }

std::string Text(TColor c) {
  return "(" + std::to_string(PGRed(c)) + ", " + std::to_string(PGGreen(c)) + ", " +
         std::to_string(PGBlue(c)) + ")";
}

// Both sides become "(r, g, b)" strings so a mismatch prints readable triples; the expected side
// is a braced RGB, wrapped in parentheses at call sites because of its commas.
#define EXPECT_COLOR(actual, expected) EXPECT_EQ(Text(actual), Text(C(expected)))

// Every 17th level of each channel plus colours whose hue sits at the ends of
// the hue table (179.5 and 359.5 degrees).
std::vector<TColor> ColourGrid() {
  // The two hue-end colours come first, then levels 0, 17, ..., 255 in every channel, 16 per
  // channel, for 4098 colours in all.
  std::vector<TColor> colours{PGRGB(0, 255, 253), PGRGB(255, 0, 2)};
  for (unsigned r = 0; r < 256; r += 17)
    for (unsigned g = 0; g < 256; g += 17)
      for (unsigned b = 0; b < 256; b += 17) colours.push_back(PGRGB(r, g, b));
  return colours;
}

// ---------------------------------------------------------------------------
// Grey scale, negative, channel tables

TEST(GrayScaleFilter, WeightedAndPlainGrey) {
  // Weighted grey gives 76, 149 and 29 for pure red, green and blue; plain grey is the truncated
  // mean, so 10, 20, 31 sum to 61 and give 20, and pure red gives 85.
  struct Case {
    RGB in;
    bool weighting;
    unsigned grey;
  } const cases[] = {
      {{255, 0, 0}, true, 76},   {{255, 0, 0}, false, 85},    {{0, 255, 0}, true, 149},
      {{0, 0, 255}, true, 29},   {{255, 255, 255}, true, 255}, {{255, 255, 255}, false, 255},
      {{10, 20, 31}, false, 20}, {{0, 0, 0}, true, 0},
  };
  for (const Case& c : cases) {
    TGrayScaleFilter f;
    f.RGBWeighting = c.weighting;
    EXPECT_COLOR(f.FilterColor(C(c.in)), (RGB{c.grey, c.grey, c.grey}))
        << Text(C(c.in)) << " weighting " << c.weighting;
  }
}

TEST(ColorFilters, NegativeRGBAndCMY) {
  TNegativeFilter negative;
  EXPECT_COLOR(negative.FilterColor(PGRGB(0, 100, 255)), (RGB{255, 155, 0}));

  TRGBFilter rgb;
  SetOffsetTables(rgb, 20, 0, -20);  // 20 % of 255 is 51
  EXPECT_COLOR(rgb.FilterColor(PGRGB(100, 100, 100)), (RGB{151, 100, 49}));
  EXPECT_COLOR(rgb.FilterColor(PGRGB(250, 0, 30)), (RGB{255, 0, 0}));

  // More cyan is less red.
  TCMYFilter cmy;
  // Yellow -100 % pushes blue up by 255 and clamps it at 255, while cyan +20 % takes 51 off red,
  // 100 down to 49.
  SetOffsetTables(cmy, 20, 0, -100);
  EXPECT_COLOR(cmy.FilterColor(PGRGB(100, 50, 30)), (RGB{49, 50, 255}));
}

TEST(YCbCrFilter, IdentityTablesKeepColoursAndChannelsAreNotSwapped) {
  TYCbCrFilter identity;
  for (TColor c : ColourGrid()) {
    const TColor out = identity.FilterColor(c);
    // The conversion constants are rounded, so the round trip may move a step.
    EXPECT_NEAR(PGRed(out), PGRed(c), 1) << Text(c);
    EXPECT_NEAR(PGGreen(out), PGGreen(c), 1) << Text(c);
    EXPECT_NEAR(PGBlue(out), PGBlue(c), 1) << Text(c);
  }
  // A luma offset alone moves all three channels of a grey by the same 51, while a chrominance
  // offset moves them apart.
  TYCbCrFilter f;
  SetOffsetTables(f, 0, 100, 0);  // full blue chrominance
  EXPECT_COLOR(f.FilterColor(PGRGB(128, 128, 128)), (RGB{128, 84, 255}));
  SetOffsetTables(f, 20, 0, 0);
  EXPECT_COLOR(f.FilterColor(PGRGB(100, 100, 100)), (RGB{151, 151, 151}));
}

// ---------------------------------------------------------------------------
// Brightness, contrast, gamma

TEST(BCGFilter, Tables) {
  struct Case {
    int brightness;
    long double contrast, gamma;
    int first, last;
    int expected;  // -1: every entry equals its index
  } const cases[] = {
      {0, 1, 1, 0, 255, -1},      {100, 1, 1, 0, 255, 255},  {-100, 1, 1, 0, 255, 0},
      {0, 5, 1, 0, 102, 0},       {0, 5, 1, 103, 103, 5},    {0, 5, 1, 127, 127, 125},
      {0, 5, 1, 128, 128, 130},   {0, 5, 1, 153, 255, 255},  {0, 1, 2, 128, 128, 64},
      {0, 1, 0, 0, 255, 255},     // x^0 = 1, even for x = 0
      {0, 0.2L, 1, 0, 0, 102},    // (0 - 127.5) * 0.2 + 127.5
      {INT_MAX, 1, 1, 0, 255, 255}, {INT_MIN, 1, 1, 0, 255, 0},
  };
  // Contrast 5 spreads around 127.5: entry 103 gives (103 - 127.5) * 5 + 127.5 = 5, 127 gives 125
  // and 128 gives 130, with 0 to 102 and 153 to 255 clamped. Gamma 2 maps 128 to 64, as (128 /
  // 255)^2 * 255 is 64.25. The extreme brightness values saturate without overflow.
  for (const Case& c : cases) {
    TBCGFilter f;
    f.Brightness = c.brightness;
    f.Contrast = c.contrast;
    f.Gamma = c.gamma;
    f.BuildTable();
    for (int i = c.first; i <= c.last; ++i)
      EXPECT_EQ(f.Table[i], c.expected < 0 ? i : c.expected)
          << "B " << c.brightness << " C " << double(c.contrast) << " G " << double(c.gamma)
          << " entry " << i;
  }
}

TEST(BCGFilter, FollowsParameterChangesWithoutPrepare) {
  // Palette pictures are filtered through FilterColor alone.
  TBCGFilter f;
  EXPECT_COLOR(f.FilterColor(PGRGB(10, 128, 200)), (RGB{10, 128, 200}));
  // No BuildTable call sits between changing Gamma and filtering, so FilterColor has to work from
  // the current fields. With gamma 2, 10 drops to 0, 128 to 64, and 255 stays.
  f.Gamma = 2;
  EXPECT_COLOR(f.FilterColor(PGRGB(10, 128, 255)), (RGB{0, 64, 255}));
}

TEST(BCGFilter, LuminanceOnly) {
  TBCGFilter f;
  // With UseY a grey takes the same table entry on every channel; brightness 20 % then adds 51 to
  // each channel, 200 to 251 and 50 to 101, within a step of rounding.
  f.UseY = true;
  f.Gamma = 2;
  f.BuildTable();
  for (unsigned g = 0; g < 256; ++g)
    EXPECT_COLOR(f.FilterColor(PGRGB(g, g, g)), (RGB{f.Table[g], f.Table[g], f.Table[g]}));

  // Brightness on Y lifts every channel alike and keeps the chrominance.
  f.Gamma = 1;
  f.Brightness = 20;
  const TColor out = f.FilterColor(PGRGB(200, 50, 50));
  EXPECT_NEAR(PGRed(out), 251, 1);
  EXPECT_NEAR(PGGreen(out), 101, 1);
  EXPECT_NEAR(PGBlue(out), 101, 1);
}

// ---------------------------------------------------------------------------
// Colour models

TEST(ColorModels, KnownColours) {
  struct Case {
    long double r, g, b;
    long double h, s, v;      // HSV
    long double hl, l, sl;    // HLS
  };
  const long double u = kHueUndefined;
  // Worked row for 0.5, 0.25, 0.25: V is the maximum, 0.5; HSV saturation is (0.5 - 0.25) / 0.5 =
  // 0.5; L is the mean of maximum and minimum, 0.375; HLS saturation is 0.25 / 0.75 = 1/3.
  const Case cases[] = {
      {1, 0, 0, 0, 1, 1, 0, 0.5L, 1},
      {1, 1, 0, 60, 1, 1, 60, 0.5L, 1},
      {0, 1, 0, 120, 1, 1, 120, 0.5L, 1},
      {0, 1, 1, 180, 1, 1, 180, 0.5L, 1},
      {0, 0, 1, 240, 1, 1, 240, 0.5L, 1},
      {1, 0, 1, 300, 1, 1, 300, 0.5L, 1},
      {0.5L, 0.25L, 0.25L, 0, 0.5L, 0.5L, 0, 0.375L, 1 / 3.0L},
      {1, 0.5L, 0.5L, 0, 0.5L, 1, 0, 0.75L, 1},
      {0.5L, 0.5L, 0.5L, u, 0, 0.5L, u, 0.5L, 0},
      {0, 0, 0, u, 0, 0, u, 0, 0},
  };
  for (const Case& c : cases) {
    long double h, s, v;
    RGBToHSV(c.r, c.g, c.b, h, s, v);
    EXPECT_NEAR(double(h), double(c.h), 1e-12);
    EXPECT_NEAR(double(s), double(c.s), 1e-12);
    EXPECT_NEAR(double(v), double(c.v), 1e-12);
    // The argument order is hue, lightness, saturation, so v receives L and s the HLS saturation.
    RGBToHLS(c.r, c.g, c.b, h, v, s);
    EXPECT_NEAR(double(h), double(c.hl), 1e-12);
    EXPECT_NEAR(double(v), double(c.l), 1e-12);
    EXPECT_NEAR(double(s), double(c.sl), 1e-12);
  }
}

TEST(ColorModels, RoundTrips) {
  for (TColor c : ColourGrid()) {
    const long double r = PGRed(c) / 255.0L, g = PGGreen(c) / 255.0L, b = PGBlue(c) / 255.0L;
    long double h, s, x, r2, g2, b2;
    // Channels are scaled to 0..1; the hue must be undefined or in [0, 360), and both models must
    // give back the input within 1e-15.
    RGBToHSV(r, g, b, h, s, x);
    EXPECT_TRUE(h == kHueUndefined || (h >= 0 && h < 360)) << Text(c);
    HSVToRGB(h, s, x, r2, g2, b2);
    EXPECT_NEAR(double(r2), double(r), 1e-15);
    EXPECT_NEAR(double(g2), double(g), 1e-15);
    EXPECT_NEAR(double(b2), double(b), 1e-15);
    RGBToHLS(r, g, b, h, x, s);
    HLSToRGB(h, x, s, r2, g2, b2);
    EXPECT_NEAR(double(r2), double(r), 1e-15) << Text(c);
    EXPECT_NEAR(double(g2), double(g), 1e-15) << Text(c);
    EXPECT_NEAR(double(b2), double(b), 1e-15) << Text(c);
  }
}

TEST(ColorModels, GreyWithAHueIsRefused) {
  // Both conversions take the grey level and a zero saturation.
  const auto hsv = [](long double h, long double grey, long double& r, long double& g,
                      long double& b) { HSVToRGB(h, 0, grey, r, g, b); };
  const auto hls = [](long double h, long double grey, long double& r, long double& g,
                      long double& b) { HLSToRGB(h, grey, 0, r, g, b); };
  long double r, g, b;
  for (const auto& convert : {std::function<void(long double, long double, long double&,
                                                 long double&, long double&)>(hsv),
                              std::function<void(long double, long double, long double&,
                                                 long double&, long double&)>(hls)}) {
    try {
      convert(120, 0.5L, r, g, b);
      ADD_FAILURE() << "no error";
    } catch (const EPGSaturationHue& e) {
      EXPECT_STREQ(e.what(), "Saturation=0 and Hue defined");
    }
    convert(kHueUndefined, 0.25L, r, g, b);
    EXPECT_EQ(r, 0.25L);
    EXPECT_EQ(g, 0.25L);
    EXPECT_EQ(b, 0.25L);
  }
  // A hue far outside the circle still lands on it.
  HSVToRGB(720 + 120, 1, 1, r, g, b);
  EXPECT_NEAR(double(g), 1, 1e-15);
  EXPECT_NEAR(double(r), 0, 1e-15);
}

// ---------------------------------------------------------------------------
// Hue filters

std::unique_ptr<TXXXFilter> MakeHueFilter(bool hls) {
  // Both filters share the TXXXFilter base, so the tests set their tables through SetHueTables and
  // call FilterColor the same way.
  if (hls) return std::make_unique<THLSFilter>();
  return std::make_unique<THSVFilter>();
}

TEST(HueFilters, IdentityTablesKeepEveryColour) {
  for (bool hls : {true, false}) {
    const auto f = MakeHueFilter(hls);
    for (TColor c : ColourGrid()) EXPECT_EQ(Text(f->FilterColor(c)), Text(c)) << "hls " << hls;
  }
}

TEST(HueFilters, HalfTurnGivesTheOppositeHue) {
  for (bool hls : {true, false}) {
    const auto f = MakeHueFilter(hls);
    SetHueTables(*f, 180, 0, 0);
    EXPECT_COLOR(f->FilterColor(PGRGB(255, 0, 0)), (RGB{0, 255, 255})) << "hls " << hls;
    // 359.5 degrees crosses the wrap of the shifted table.
    EXPECT_COLOR(f->FilterColor(PGRGB(255, 0, 2)), (RGB{0, 255, 253})) << "hls " << hls;
  }
}

TEST(HueFilters, GreyStaysGrey) {
  // The second and third values are L then S for HLS, and S then V for HSV, as the cases show.
  // Zero saturation keeps V in HSV, so 200, 50, 50 becomes 200, and keeps L in HLS, the mean of
  // 200 and 50, which is 125.
  struct Case {
    bool hls;
    int hue, second, third;
    RGB in, out;
  } const cases[] = {
      {true, 90, 0, 50, {100, 100, 100}, {100, 100, 100}},   // S up: no hue to show
      {true, -45, 20, 0, {100, 100, 100}, {151, 151, 151}},  // L up
      {false, 90, 50, 0, {100, 100, 100}, {100, 100, 100}},
      {false, 30, 0, 20, {100, 100, 100}, {151, 151, 151}},  // V up
      {false, 0, -100, 0, {200, 50, 50}, {200, 200, 200}},   // S to zero drops the hue
      {true, 0, 0, -100, {200, 50, 50}, {125, 125, 125}},
  };
  for (const Case& c : cases) {
    const auto f = MakeHueFilter(c.hls);
    SetHueTables(*f, c.hue, c.second, c.third);
    EXPECT_COLOR(f->FilterColor(C(c.in)), c.out) << "hls " << c.hls << " hue " << c.hue;
  }
}

// ---------------------------------------------------------------------------
// The 24-bit row fast path

// Every colour filter with settings away from the identity.
using TFilterFactory = std::function<std::unique_ptr<TPGFilter>()>;
// Factories rather than filter objects, so every caller and each worker thread builds its own
// filter; the bcg pair differs only in UseY.
std::vector<std::pair<std::string, TFilterFactory>> AllColourFilters() {
  std::vector<std::pair<std::string, TFilterFactory>> filters;
  const auto add = [&](std::string name, TFilterFactory make) { filters.emplace_back(name, make); };
  add("grey", [] { return std::make_unique<TGrayScaleFilter>(); });
  add("plain grey", [] {
    auto f = std::make_unique<TGrayScaleFilter>();
    f->RGBWeighting = false;
    return f;
  });
  add("negative", [] { return std::make_unique<TNegativeFilter>(); });
  add("rgb", [] {
    auto f = std::make_unique<TRGBFilter>();
    SetOffsetTables(*f, 30, -10, 60);
    return f;
  });
  add("cmy", [] {
    auto f = std::make_unique<TCMYFilter>();
    SetOffsetTables(*f, -40, 10, 25);
    return f;
  });
  add("ycbcr", [] {
    auto f = std::make_unique<TYCbCrFilter>();
    SetOffsetTables(*f, 10, -20, 30);
    return f;
  });
  add("hls", [] {
    auto f = std::make_unique<THLSFilter>();
    SetHueTables(*f, 100, -20, 30);
    return f;
  });
  add("hsv", [] {
    auto f = std::make_unique<THSVFilter>();
    SetHueTables(*f, -170, 15, -5);
    return f;
  });
  for (bool useY : {false, true}) {
    add(useY ? "bcg y" : "bcg", [useY] {
      auto f = std::make_unique<TBCGFilter>();
      SetBCGSliders(*f, 15, 40, -30, useY);
      return f;
    });
  }

  return filters;
}

TEST(ColorFilters, RowFastPathEqualsFilterColor) {
  const auto filters = AllColourFilters();
  const int width = 997;
  std::vector<uint8_t> row(size_t(width) * 3);
  uint32_t seed = 12345;
  // A fixed linear congruential generator; bits 23 to 30 of each state give a byte, so the row is
  // the same on every run.
  for (uint8_t& byte : row) byte = uint8_t((seed = seed * 1103515245 + 12345) >> 23);
  // Runs of equal pixels, which the colour-model rows take from the pixel before.
  for (int x = 3; x < width; x += 4) std::memcpy(&row[size_t(x) * 3], &row[size_t(x - 1) * 3], 3);

  for (const auto& [name, make] : filters) {
    const auto f = make();
    EXPECT_TRUE(f->IsPointFilter()) << name;
    std::vector<uint8_t> expected(row.size()), fast(row.size()), inPlace = row;
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &row[size_t(x) * 3];
      // Rows are blue, green, red, so p[2] is red; the expected row is written back in the same
      // order.
      const TColor c = f->FilterColor(PGRGB(p[2], p[1], p[0]));
      expected[size_t(x) * 3] = uint8_t(PGBlue(c));
      expected[size_t(x) * 3 + 1] = uint8_t(PGGreen(c));
      expected[size_t(x) * 3 + 2] = uint8_t(PGRed(c));
    }
    f->FilterRow24(row.data(), fast.data(), width);
    f->FilterRow24(inPlace.data(), inPlace.data(), width);
    EXPECT_EQ(fast, expected) << name;
    EXPECT_EQ(inPlace, expected) << name;
  }
}

// Colours that stress the colour models: every grey, the grid, ties between
// the largest or smallest components, and pseudo-random colours.
void MakeStressPicture(TPixelGraphic& picture) {
  // 4098 grid colours, 256 greys and 3072 colours with two equal components come to 7426; random
  // colours fill the rest up to 128 * 96, so the picture is 128 by 96.
  std::vector<TColor> colours = ColourGrid();
  for (unsigned g = 0; g < 256; ++g) colours.push_back(PGRGB(g, g, g));
  uint32_t seed = 2024;
  const auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 24; };
  for (int i = 0; i < 1024; ++i) {
    const unsigned a = next(), b = next();
    colours.insert(colours.end(), {PGRGB(a, a, b), PGRGB(a, b, a), PGRGB(b, a, a)});
  }
  while (colours.size() < 128 * 96) colours.push_back(PGRGB(next(), next(), next()));
  picture.SetSize(128, int(colours.size() / 128), pf24Bit);
  for (size_t i = 0; i < size_t(picture.Width()) * picture.Height(); ++i)
    picture.SetPixelColor(int(i % 128), int(i / 128), colours[i]);
}

uint64_t Fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
  return hash;
}

// The three ways ApplyFilter is called: into a new picture, onto a copy of the source itself, and
// into a picture set to 8 bits beforehand.
enum TDestination { NewTrueColour, InPlace, Dithered8Bit };

// The rows of the filtered picture, followed by its palette.
std::vector<uint8_t> Filtered(TPGFilter& filter, TPixelGraphic& source, TDestination destination) {
  // In place copies the source with Assign and filters that copy onto itself; the 8-bit case sizes
  // the destination as 8-bit before the call, the only thing that sets it apart from the new
  // true-colour case.
  TPixelGraphic result;
  if (destination == InPlace) {
    result.Assign(&source);
    result.ApplyFilter(filter, result);
  } else {
    if (destination == Dithered8Bit) result.SetSize(1, 1, pf8Bit);
    result.ApplyFilter(filter, source);
  }
  // Bits through ImageSize is the raw pixel storage, padding included, and the palette follows, so
  // a difference in either fails the comparison.
  std::vector<uint8_t> bytes(result.Bits(), result.Bits() + result.ImageSize());
  for (TColor c : result.Palette())
    bytes.insert(bytes.end(), {uint8_t(PGRed(c)), uint8_t(PGGreen(c)), uint8_t(PGBlue(c))});
  return bytes;
}

// The filters whose row fast path redoes the colour-model arithmetic, over a
// range of dialog settings.  Each result must equal the pixel-by-pixel path,
// and the hash pins that path to what the filters have always produced.
TEST(ColorFilters, ModelFastPathsMatchPixelwiseOverSettings) {
  enum Kind { YCbCr, HLS, HSV, BCGY };
  // All-zero settings share one hash because they leave the picture as it is; HLS with L +100 and
  // HSV with S -100 and V +100 share another, since both turn every pixel white.
  struct Case {
    Kind kind;
    int first, second, third;
    uint64_t hash;
  } const cases[] = {
      {YCbCr, 0, 0, 0, 1670530494660721273ull},
      {YCbCr, 10, -10, 15, 291808406447489270ull},
      {YCbCr, -100, 100, -50, 2489137917866109418ull},
      {YCbCr, 100, -100, 100, 2517713432758919973ull},
      {YCbCr, -35, 55, -5, 5546195825629447860ull},
      {HLS, 0, 0, 0, 1670530494660721273ull},
      {HLS, 30, 10, 20, 11256845272840180693ull},
      {HLS, 180, -50, 100, 16926179083860528761ull},
      {HLS, -180, 100, -100, 14147787658030904101ull},
      {HLS, -95, -30, 45, 18169799334019280802ull},
      {HSV, 0, 0, 0, 1670530494660721273ull},
      {HSV, 30, 20, -10, 6714875602413967179ull},
      {HSV, 180, 100, -50, 17999617742529596274ull},
      {HSV, -180, -100, 100, 14147787658030904101ull},
      {HSV, 95, 45, -30, 8978657878062324924ull},
      {BCGY, 0, 0, 0, 1670530494660721273ull},
      {BCGY, 10, 12, -7, 16913457846743927431ull},
      {BCGY, 100, 100, 100, 13574024819415617167ull},
      {BCGY, -100, -100, -100, 9550720327454518371ull},
      {BCGY, -40, 60, 35, 4835363212863891460ull},
      {BCGY, 0, -100, 100, 7454555085700250035ull},
  };
  TPixelGraphic source;
  MakeStressPicture(source);
  for (const Case& c : cases) {
    std::unique_ptr<TPGFilter> filter;
    // Luminance-only BCG is set through SetBCGSliders with UseY true; YCbCr takes offset tables,
    // HLS and HSV hue tables.
    if (c.kind == BCGY) {
      auto f = std::make_unique<TBCGFilter>();
      SetBCGSliders(*f, c.first, c.second, c.third, true);
      filter = std::move(f);
    } else {
      std::unique_ptr<TXXXFilter> f;
      if (c.kind == YCbCr) f = std::make_unique<TYCbCrFilter>();
      if (c.kind == HLS) f = std::make_unique<THLSFilter>();
      if (c.kind == HSV) f = std::make_unique<THSVFilter>();
      if (c.kind == YCbCr)
        SetOffsetTables(*f, c.first, c.second, c.third);
      else
        SetHueTables(*f, c.first, c.second, c.third);
      filter = std::move(f);
    }
    // Wrapping the same filter object gives the per-pixel reference that the fast result must
    // equal byte for byte.
    TPGPixelwiseFilter pixelwise(*filter);
    const std::string name = std::to_string(c.kind) + " " + std::to_string(c.first) + " " +
                             std::to_string(c.second) + " " + std::to_string(c.third);
    // Into a new 24-bit picture (a preview), in place (the collector), and
    // into a dithered 8-bit picture.
    for (const TDestination destination : {NewTrueColour, InPlace, Dithered8Bit}) {
      const std::vector<uint8_t> fast = Filtered(*filter, source, destination);
      const std::vector<uint8_t> expected = Filtered(pixelwise, source, destination);
      EXPECT_TRUE(fast == expected) << name << " destination " << destination;
      if (destination == NewTrueColour) {
        EXPECT_EQ(Fnv1a(expected), c.hash) << name;
      }
    }
  }
}

// Filter dialogs compute previews on worker threads while other threads read
// the same picture: two threads filter one shared source at once, each with
// its own filters, and get what one thread alone gets.
TEST(ColorFilters, WorkerThreadsShareASource) {
  TPixelGraphic trueColour, palette;
  MakeStressPicture(trueColour);
  palette.SetSize(trueColour.Width(), trueColour.Height(), pf8Bit);
  palette.ConvertFrom(trueColour);
  const auto filters = AllColourFilters();
  for (TPixelGraphic* source : {&trueColour, &palette}) {
    std::vector<std::vector<uint8_t>> expected;
    for (const auto& [name, make] : filters) expected.push_back(Filtered(*make(), *source, NewTrueColour));
    std::vector<std::vector<uint8_t>> results[2];
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
      threads.emplace_back([&, t] {
        for (size_t i = 0; i < filters.size(); ++i) {
          // Thread t starts three filters further along the list, so the two threads run different
          // filters at the same moment; each thread appends only to its own results vector, and
          // the check below recomputes the same index.
          const auto& make = filters[(i + size_t(t) * 3) % filters.size()].second;
          results[t].push_back(Filtered(*make(), *source, NewTrueColour));
        }
      });
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 2; ++t)
      for (size_t i = 0; i < filters.size(); ++i) {
        const size_t k = (i + size_t(t) * 3) % filters.size();
        EXPECT_TRUE(results[t][i] == expected[k])
            << filters[k].first << " thread " << t << " palette source " << (source == &palette);
      }
  }
}

// ---------------------------------------------------------------------------
// Dialog values

TEST(FilterParams, OffsetAndHueTables) {
  uint8_t t[256];
  BuildOffsetTable(t, 15);  // 15 * 255 div 100 = 38
  EXPECT_EQ(t[0], 38);
  // Clamping: 217 + 38 is exactly 255, and 218 would be 256, so both read 255.
  EXPECT_EQ(t[217], 255);
  EXPECT_EQ(t[218], 255);
  BuildOffsetTable(t, -1);  // -255 div 100 truncates to -2
  EXPECT_EQ(t[0], 0);
  // With an offset of -2, entries 0 to 2 clamp to 0 and entry 3 gives 1.
  EXPECT_EQ(t[2], 0);
  EXPECT_EQ(t[3], 1);
  BuildOffsetTable(t, INT_MAX);
  EXPECT_EQ(t[0], 255);

  // 256 entries cover 360 degrees, so 180 degrees shifts by 128 with wrap: entry 127 becomes 255
  // and 128 becomes 0; -180 also shifts by 128, taking 200 to 72.
  BuildHueTable(t, 180);
  EXPECT_EQ(t[0], 128);
  EXPECT_EQ(t[127], 255);
  EXPECT_EQ(t[128], 0);
  BuildHueTable(t, -180);
  EXPECT_EQ(t[0], 128);
  EXPECT_EQ(t[200], 72);
  BuildHueTable(t, 1);  // 256 div 360 = 0
  EXPECT_EQ(t[7], 7);
  // 15 * 256 / 360 is 10.67, truncated to 10, so 250 wraps to 4.
  BuildHueTable(t, 15);  // 10 steps
  EXPECT_EQ(t[250], 4);
}

TEST(FilterParams, HueWrap) {
  // Offsets fold into -180..180 with both ends kept as given: -541 + 720 = 179, and INT_MAX leaves
  // 127 after removing 5965232 turns of 360.
  const std::pair<int, int> cases[] = {{200, -160}, {180, 180},    {-180, -180}, {-200, 160},
                                       {360, 0},    {540, 180},    {-541, 179},  {0, 0},
                                       {INT_MAX, 127}};
  for (auto [in, out] : cases) EXPECT_EQ(WrapHueOffset(in), out) << in;
}

TEST(FilterParams, BCGSliderScale) {
  // Positions follow powers of 5, clamped to -100..100: log 2 / log 5 is 0.43, so 2 sits at 43 and
  // 0.5 at -43, while 10, 0.1 and -3 clamp.
  const std::pair<long double, int> positions[] = {
      {1, 0}, {5, 100}, {10, 100}, {0.2L, -100}, {0.1L, -100}, {2, 43}, {0.5L, -43}, {-3, -100}};
  for (auto [value, position] : positions)
    EXPECT_EQ(BCGSliderPosition(value), position) << double(value);

  // Going back, position 50 gives 5^0.5 = 2.236 and -1 gives 0.984, both rounded to two decimals,
  // which the 1e-12 tolerance requires exactly.
  const std::pair<int, long double> values[] = {
      {0, 1.00L}, {100, 5.00L}, {-100, 0.20L}, {43, 2.00L}, {50, 2.24L}, {-1, 0.98L}};
  for (auto [position, value] : values)
    EXPECT_NEAR(double(BCGSliderValue(position)), double(value), 1e-12) << position;

  // A stored 10 survives the dialog as 5.0, a stored 0.1 as 0.2.
  EXPECT_EQ(DecimalText(BCGSliderValue(BCGSliderPosition(10))), "5.00");
  EXPECT_EQ(DecimalText(BCGSliderValue(BCGSliderPosition(0.1L))), "0.20");

  TBCGFilter f;
  SetBCGSliders(f, -30, 100, -100, true);
  EXPECT_EQ(f.Brightness, -30);
  EXPECT_NEAR(double(f.Contrast), 5, 1e-15);
  EXPECT_NEAR(double(f.Gamma), 0.2, 1e-15);
  EXPECT_TRUE(f.UseY);
}

TEST(FilterParams, ValueLabels) {
  EXPECT_EQ(PercentText(0), QString::fromUtf8("\u00B10%"));
  EXPECT_EQ(PercentText(15), "+15%");
  EXPECT_EQ(PercentText(-100), "-100%");
  EXPECT_EQ(HueText(0), QString::fromUtf8("\u00B10\u00B0"));
  EXPECT_EQ(HueText(180), QString::fromUtf8("+180\u00B0"));
  EXPECT_EQ(HueText(-15), QString::fromUtf8("-15\u00B0"));
  EXPECT_EQ(DecimalText(BCGSliderValue(0)), "1.00");
  EXPECT_EQ(DecimalText(BCGSliderValue(-100)), "0.20");
}

// ---------------------------------------------------------------------------
// Through ApplyFilter

TEST(ColorFilters, ApplyFilterInPlaceOnTrueColour) {
  TPixelGraphic p;
  p.SetSize(5, 3, pf24Bit);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) p.SetPixelColor(x, y, PGRGB(x * 50, y * 100, 128));
  TBCGFilter f;
  // ApplyFilter runs with Gamma set but no BuildTable call; the table is built only afterwards,
  // for the expected values, and blue 128 becomes 64.
  f.Gamma = 2;
  p.ApplyFilter(f, p);
  f.BuildTable();
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x)
      EXPECT_COLOR(p.PixelColor(x, y), (RGB{f.Table[x * 50], f.Table[y * 100], 64}));
}

TEST(ColorFilters, ApplyFilterOnPaletteChangesOnlyThePalette) {
  TPixelGraphic p;
  p.SetSize(4, 2, pf8Bit);
  const TColor palette[] = {PGRGB(255, 0, 0), PGRGB(0, 0, 255), PGRGB(9, 9, 9)};
  p.SetPalette(palette, 3);
  for (int x = 0; x < 4; ++x) p.SetPixel(x, 0, uint32_t(x % 3));
  TGrayScaleFilter grey;
  // Filtering turns the three palette entries grey, 76 for red and 29 for blue as weighted grey
  // gives, while every pixel index stays put.
  p.ApplyFilter(grey, p);
  EXPECT_EQ(p.PixelFormat(), pf8Bit);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(p.Pixel(x, 0), uint32_t(x % 3));
  EXPECT_COLOR(p.PaletteEntry(0), (RGB{76, 76, 76}));
  EXPECT_COLOR(p.PaletteEntry(1), (RGB{29, 29, 29}));
  EXPECT_COLOR(p.PaletteEntry(2), (RGB{9, 9, 9}));
}

}  // namespace
