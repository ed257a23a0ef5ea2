/*
 * Tests the convolution filter: its kernel builders, cell and size access with their range errors,
 * then filtering of grey pictures, the dialog helpers and ApplyFilter. The helpers turn a kernel
 * into a row-major cell list and build kernels from explicit cells and an origin. Others fill
 * pictures with greys and collect the red channel of every filtered pixel. Filtering takes Prepare
 * on a source, then FilterPixel calls, then Finish, and Filtered keeps that order. Expected values
 * are exact integers, so rounding, edge renormalisation and saturation are all pinned down.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <vector>

#include "pictures/convfilter.h"
#include "pictures/filterparams.h"

namespace {

// Row-major with columns inner, matching the row-by-row layout of the expected tables.
std::vector<int> Cells(const TConvFilter& f) {
  std::vector<int> cells;
  for (int row = 0; row < f.Height(); ++row)
    for (int col = 0; col < f.Width(); ++col) cells.push_back(f.Value(col, row));
  return cells;
}

int Sum(const TConvFilter& f) {
  int total = 0;
  for (int w : Cells(f)) total += w;
  return total;
}

// For odd sizes this is the middle cell, for example (2, 2) in a 5×5 kernel.
int Centre(const TConvFilter& f) { return f.Value(f.Width() / 2, f.Height() / 2); }

// Every cell but the centre is the Gaussian's, negated.
void ExpectNegatedAround(const TConvFilter& f, const TConvFilter& gaussian) {
  // The width check runs first so the loops cannot index past the Gaussian. Rows also run to
  // Width, so this helper suits only square kernels.
  ASSERT_EQ(f.Width(), gaussian.Width());
  for (int row = 0; row < f.Width(); ++row) {
    for (int col = 0; col < f.Width(); ++col) {
      if (col != f.Width() / 2 || row != f.Width() / 2) {
        EXPECT_EQ(f.Value(col, row), -gaussian.Value(col, row)) << col << "," << row;
      }
    }
  }
}

// Lets a builder call be used as one expression in initializer lists.
TConvFilter Built(const std::function<void(TConvFilter&)>& make) {
  TConvFilter f;
  make(f);
  return f;
}

TConvFilter Gaussian(long double sigma) {
  return Built([sigma](TConvFilter& f) { f.MakeGaussian(TGaussShape::Gaussian, true, sigma); });
}

// Cell i lands at column i % width and row i / width, so cells needs width × height values.
// Example: width 3, i = 4 → (1, 1). The default origin 0, 0 puts the top-left cell on the pixel,
// unlike the builders' −(size/2).
TConvFilter Kernel(int width, int height, std::vector<int> cells, int originX = 0,
                   int originY = 0) {
  TConvFilter f;
  f.SetWidth(width);
  f.SetHeight(height);
  for (int i = 0; i < width * height; ++i) f.SetValue(i % width, i / width, cells[size_t(i)]);
  f.OriginX = originX;
  f.OriginY = originY;
  return f;
}

// A picture of greys given row by row.
void FillGrey(TPixelGraphic& p, int width, const std::vector<int>& greys,
              TPixelFormat format = pf24Bit) {
  // Integer division drops any trailing greys that do not fill a whole row.
  const int height = int(greys.size()) / width;
  p.SetSize(width, height, format);
  // For palette formats the gray-256 palette is chosen, so a pixel index stands for its grey. The
  // palette-versus-true-colour test depends on that.
  if (format != pf24Bit) p.SetPaletteKind(pkGray256);
  for (int i = 0; i < int(greys.size()); ++i)
    if (format == pf24Bit)
      p.SetPixelColor(i % width, i / width, PGRGB(greys[i], greys[i], greys[i]));
    else
      p.SetPixel(i % width, i / width, uint32_t(greys[size_t(i)]));
}

// The red channel of every result pixel, row by row.
std::vector<int> Filtered(TConvFilter& f, const TPixelGraphic& source) {
  // Reads only red, since every test picture is grey or checks colour separately.
  f.Prepare(source);
  std::vector<int> out;
  for (int y = 0; y < source.Height(); ++y)
    for (int x = 0; x < source.Width(); ++x) out.push_back(int(PGRed(f.FilterPixel(x, y))));
  f.Finish();
  return out;
}

// ADD_FAILURE records the missing error without leaving. An exception of another type is not
// caught and fails the test as an error.
template <class E>
void ExpectError(const std::function<void()>& action, const char* message) {
  try {
    action();
    ADD_FAILURE() << "no error, expected " << message;
  } catch (const E& e) {
    EXPECT_STREQ(e.what(), message);
  }
}

// ---------------------------------------------------------------------------
// Kernels

TEST(ConvKernels, ShapesAndSizes) {
  // Bias 7 and Factor 3 are set beforehand, so the checks show that MakeGaussian resets them to 0
  // and 1. Size grows with sigma: 0.01 → 1, 0.75 → 3, 1.0 → 5 and 1.30 → 7. Each table has centre
  // 16.
  struct Case {
    TGaussShape shape;
    bool radial;
    long double sigma;
    int size;
    std::vector<int> cells;
  };
  const auto G = TGaussShape::Gaussian, T = TGaussShape::Triangle, B = TGaussShape::Box;
  // Rows of the kernels, top to bottom.
  const std::vector<int> gauss1 = {0, 1, 2,  1,  0,  //
                                   1, 6, 10, 6,  1,  //
                                   2, 10, 16, 10, 2,  //
                                   1, 6, 10, 6,  1,  //
                                   0, 1, 2,  1,  0};
  const std::vector<int> triangleRadial = {0, 1, 3,  1, 0,  //
                                           1, 7, 9,  7, 1,  //
                                           3, 9, 16, 9, 3,  //
                                           1, 7, 9,  7, 1,  //
                                           0, 1, 3,  1, 0};
  const std::vector<int> triangleProduct = {1, 2, 3,  2, 1,  //
                                            2, 6, 9,  6, 2,  //
                                            3, 9, 16, 9, 3,  //
                                            2, 6, 9,  6, 2,  //
                                            1, 2, 3,  2, 1};
  const Case cases[] = {
      {G, true, 0.75L, 3, {3, 7, 3, 7, 16, 7, 3, 7, 3}},
      {G, true, 1.00L, 5, gauss1},
      {G, false, 1.00L, 5, gauss1},  // the Gaussian is separable
      {T, true, 1.00L, 5, triangleRadial},
      {T, false, 1.00L, 5, triangleProduct},
      {B, true, 0.75L, 3, {0, 1, 0, 1, 1, 1, 0, 1, 0}},
      {B, false, 0.75L, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {G, true, 0.01L, 1, {16}},
  };
  for (const Case& c : cases) {
    TConvFilter f;
    f.Bias = 7;
    f.Factor = 3;
    f.MakeGaussian(c.shape, c.radial, c.sigma);
    SCOPED_TRACE(::testing::Message() << int(c.shape) << " radial " << c.radial << " sigma "
                                      << double(c.sigma));
    EXPECT_EQ(f.Width(), c.size);
    EXPECT_EQ(f.Height(), c.size);
    EXPECT_EQ(f.OriginX, -(c.size / 2));
    EXPECT_EQ(f.OriginY, -(c.size / 2));
    EXPECT_EQ(f.Bias, 0);
    EXPECT_EQ(f.Factor, 1);
    EXPECT_EQ(Cells(f), c.cells);
  }
  // The 7-wide Gaussian at sigma 1.30 has centre 16 and weights summing to 172.
  const TConvFilter widest = Gaussian(1.30L);
  EXPECT_EQ(widest.Width(), 7);
  EXPECT_EQ(Centre(widest), 16);
  EXPECT_EQ(Sum(widest), 172);
}

// Outer cells are the Gaussian's, negated. The 0.75 Gaussian's outer cells sum to 4×3 + 4×7 = 40,
// so sharpen's total is 112 − 40 = 72 and detail's is 55 − 40 = 15. The 1.0 Gaussian totals 96,
// leaving 80 outside, so contour's total is 81 − 80 = 1. Contour with a white background sets bias
// and factor to the percent. Otherwise bias is 0 and the factor is the negated percent.
TEST(ConvKernels, DialogBuilders) {
  const TConvFilter g075 = Gaussian(0.75L);
  TConvFilter f;
  f.MakeSharpen(50, 0.75L);
  ExpectNegatedAround(f, g075);
  EXPECT_EQ(Centre(f), 112);
  EXPECT_EQ(Sum(f), 72);

  f.MakeDetail(75, 0.75L);
  ExpectNegatedAround(f, g075);
  EXPECT_EQ(Centre(f), 55);
  EXPECT_EQ(Sum(f), 15);

  f.MakeSmooth(100, 0.75L);
  EXPECT_EQ(Cells(f), Cells(g075));
  f.MakeSmooth(50, 0.75L);
  EXPECT_EQ(Centre(f), 16 + 56);

  const TConvFilter g1 = Gaussian(1.0L);
  f.MakeContour(true, 100, 1.0L);
  ExpectNegatedAround(f, g1);
  EXPECT_EQ(Centre(f), 81);
  EXPECT_EQ(Sum(f), 1);
  EXPECT_EQ(f.Bias, 100);
  EXPECT_EQ(f.Factor, 100);
  f.MakeContour(false, 300, 1.0L);
  EXPECT_EQ(f.Bias, 0);
  EXPECT_EQ(f.Factor, -300);
  EXPECT_EQ(f.OriginX, -2);
}

// Off-centre weights always total 360, and the centre grows as the percent falls. The cases fit
// 360 × (100 − p)/p: 100 → 0, 50 → 360 and 10 → 3240. A radius of 0.4 collapses to one cell, which
// receives all 360.
TEST(ConvKernels, BlurRing) {
  struct Case {
    long double radius;
    int percent, size, centre;
  } const cases[] = {
      {2.5L, 100, 5, 0}, {2.5L, 50, 5, 360}, {5.0L, 100, 11, 0}, {1.0L, 10, 3, 3240},
      {0.4L, 100, 1, 360},  // every hit lands on the centre
  };
  for (const Case& c : cases) {
    TConvFilter f;
    f.MakeBlurRing(c.percent, c.radius);
    SCOPED_TRACE(double(c.radius));
    ASSERT_EQ(f.Width(), c.size);
    EXPECT_EQ(f.Height(), c.size);
    EXPECT_EQ(f.OriginX, -(c.size / 2));
    EXPECT_EQ(f.Bias, 0);
    EXPECT_EQ(f.Factor, 1);
    EXPECT_EQ(Centre(f), c.centre);
    EXPECT_EQ(Sum(f) - Centre(f), c.size == 1 ? 0 : 360);
    const int k = c.size / 2;
    for (int row = 0; row < c.size; ++row) {
      for (int col = 0; col < c.size; ++col) {
        if (f.Value(col, row) != 0 && (col != k || row != k)) {
          // Every non-zero ring cell lies within 0.75 of the requested radius.
          EXPECT_NEAR(std::hypot(col - k, row - k), double(c.radius), 0.75) << col << "," << row;
        }
      }
    }
  }
  // Symmetric under a half turn: the ring is complete.
  TConvFilter f;
  f.MakeBlurRing(100, 2.5L);
  for (int row = 0; row < 5; ++row)
    for (int col = 0; col < 5; ++col) EXPECT_EQ(f.Value(col, row), f.Value(4 - col, 4 - row));
}

TEST(ConvKernels, SizeAndCellAccess) {
  TConvFilter f;
  // A fresh kernel is 1×1 with weight 1.
  EXPECT_EQ(Cells(f), std::vector<int>{1});
  f.SetWidth(3);
  EXPECT_EQ(Cells(f), (std::vector<int>{0, 0, 0}));
  f.SetValue(2, 0, -5);
  // Setting an unchanged width or height keeps the cells. A real change, like height 1 → 2, clears
  // all of them to zero.
  f.SetWidth(3);  // unchanged size keeps the cells
  f.SetHeight(1);
  EXPECT_EQ(f.Value(2, 0), -5);
  f.SetHeight(2);
  EXPECT_EQ(Cells(f), (std::vector<int>(6, 0)));
}

TEST(ConvKernels, Errors) {
  TConvFilter f;
  f.SetWidth(3);
  const char* xy = "X, Y index out of range";
  // Each refused call throws EPGConvFilter with the exact message shown.
  ExpectError<EPGConvFilter>([&] { f.Value(3, 0); }, xy);
  ExpectError<EPGConvFilter>([&] { f.Value(0, 1); }, xy);
  ExpectError<EPGConvFilter>([&] { f.SetValue(-1, 0, 1); }, xy);
  const char* width = "TConvFilter.Width out of range";
  const char* height = "TConvFilter.Height out of range";
  ExpectError<EPGConvFilter>([&] { f.SetWidth(0); }, width);
  ExpectError<EPGConvFilter>([&] { f.SetWidth(100); }, width);
  ExpectError<EPGConvFilter>([&] { f.SetHeight(100); }, height);
  ExpectError<EPGConvFilter>([&] { f.SetHeight(-7); }, height);
  EXPECT_EQ(f.Width(), 3);
  // Width 99 is accepted while 0 and 100 are refused, so the valid range tops out at 99.
  f.SetWidth(99);

  const char* sigma = "Invalid value for sigma";
  for (long double bad : {0.0L, -1.0L, (long double)NAN, (long double)INFINITY})
    ExpectError<EPGConvFilter>([&] { f.MakeGaussian(TGaussShape::Gaussian, true, bad); }, sigma);
  // Sigma 40 would need a kernel over 99 wide, so it is refused with the width message. Bad blur
  // radii, including NaN, are refused the same way.
  ExpectError<EPGConvFilter>([&] { f.MakeSharpen(50, 40); }, width);  // would be 100+ wide
  for (long double bad : {50.0L, -2.0L, (long double)NAN})
    ExpectError<EPGConvFilter>([&] { f.MakeBlurRing(100, bad); }, width);
  ExpectError<EPGConvFilter>([&] { f.MakeSmooth(0, 1); }, "Percent out of range");
  ExpectError<EPGConvFilter>([&] { f.MakeBlurRing(-5, 2); }, "Percent out of range");
  // Every refused builder left the 99-wide kernel untouched.
  EXPECT_EQ(f.Width(), 99);  // a refused builder leaves the kernel alone
}

// ---------------------------------------------------------------------------
// Filtering

TEST(ConvFilter, FreshFilterCopiesThePicture) {
  TPixelGraphic p;
  FillGrey(p, 4, {0, 9, 200, 255, 17, 18, 19, 20});
  TConvFilter f;
  EXPECT_FALSE(f.IsPointFilter());
  // The default 1×1 kernel of weight 1 copies each pixel. Colour channels pass through
  // independently.
  EXPECT_EQ(Filtered(f, p), (std::vector<int>{0, 9, 200, 255, 17, 18, 19, 20}));

  TPixelGraphic colour;
  colour.SetSize(2, 1, pf24Bit);
  colour.SetPixelColor(0, 0, PGRGB(1, 2, 3));
  colour.SetPixelColor(1, 0, PGRGB(250, 128, 0));
  f.Prepare(colour);
  EXPECT_EQ(f.FilterPixel(0, 0), PGRGB(1, 2, 3));
  EXPECT_EQ(f.FilterPixel(1, 0), PGRGB(250, 128, 0));
  f.Finish();
}

TEST(ConvFilter, EdgesAreRenormalised) {
  TPixelGraphic p;
  FillGrey(p, 3, {0, 10, 20, 30, 40, 50, 60, 70, 80});
  TConvFilter box = Kernel(3, 3, std::vector<int>(9, 1), -1, -1);
  // Corners average 4 pixels, edges 6, the centre all 9.
  EXPECT_EQ(Filtered(box, p), (std::vector<int>{20, 25, 30, 35, 40, 45, 50, 55, 60}));

  TPixelGraphic flat;
  flat.SetSize(9, 7, pf24Bit);
  flat.Fill(PGRGB(77, 150, 201));
  TConvFilter blur = Gaussian(1.30L);
  blur.Prepare(flat);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 9; ++x) EXPECT_EQ(blur.FilterPixel(x, y), PGRGB(77, 150, 201));
  blur.Finish();
}

TEST(ConvFilter, NormalisationArithmetic) {
  TPixelGraphic p;
  FillGrey(p, 4, {1, 2, 3, 4});
  TConvFilter pair = Kernel(2, 1, {1, 1});
  // Pixel x pairs with x+1. (1+2)/2 = 1.5 → 2, 2.5 → 2 and 3.5 → 4, so halves round to even. The
  // last pixel has only itself, giving 4.
  EXPECT_EQ(Filtered(pair, p), (std::vector<int>{2, 2, 4, 4}));  // halves to even

  FillGrey(p, 3, {100, 40, 250});
  TConvFilter difference = Kernel(2, 1, {1, -1});  // weight sum 0: no division
  // 100 − 40 = 60, while 40 − 250 is negative and clamps to 0. The last pixel keeps only its
  // weight-1 cell, giving 250.
  EXPECT_EQ(Filtered(difference, p), (std::vector<int>{60, 0, 250}));

  TConvFilter scaled;
  scaled.Factor = 0.5L;
  scaled.Bias = 20;  // 51 of 255
  // 100 × 0.5 + 51 = 101, 40 × 0.5 + 51 = 71, and 250 × 0.5 + 51 = 176.
  EXPECT_EQ(Filtered(scaled, p), (std::vector<int>{101, 71, 176}));
}

TEST(ConvFilter, OriginShiftsTheKernel) {
  TPixelGraphic p;
  FillGrey(p, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  TConvFilter right = Kernel(3, 1, {0, 0, 1});
  // With origin 0 the third cell samples x+2, so (0, 0) gets 3. Positions where only zero weights
  // fall inside give 0.
  EXPECT_EQ(Filtered(right, p), (std::vector<int>{3, 0, 0, 6, 0, 0, 9, 0, 0}));
  TConvFilter up = Kernel(1, 1, {1}, 0, -1);
  // Origin y −1 samples the pixel above, so row 0 has nothing and gives 0.
  EXPECT_EQ(Filtered(up, p), (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
  TConvFilter far = Kernel(1, 1, {1}, INT_MAX, 0);
  EXPECT_EQ(Filtered(far, p), std::vector<int>(9, 0));
  far.Bias = 100;
  // An INT_MAX origin must not overflow. With nothing inside, the output is just the bias, and 100
  // saturates to 255.
  EXPECT_EQ(Filtered(far, p), std::vector<int>(9, 255));
}

TEST(ConvFilter, ContourOfAFlatArea) {
  for (int grey : {0, 1, 90, 255}) {
    TPixelGraphic p;
    FillGrey(p, 6, std::vector<int>(30, grey));
    TConvFilter white, black;
    white.MakeContour(true, 100, 1.0L);
    black.MakeContour(false, 100, 1.0L);
    // For any flat grey the white-background contour saturates to 255 and the black-background one
    // to 0.
    EXPECT_EQ(Filtered(white, p), std::vector<int>(30, 255)) << grey;
    EXPECT_EQ(Filtered(black, p), std::vector<int>(30, 0)) << grey;
  }
}

TEST(ConvFilter, ExtremeWeightsDoNotOverflow) {
  TPixelGraphic p;
  FillGrey(p, 3, {255, 255, 0});
  TConvFilter f = Kernel(3, 1, {INT_MAX, INT_MAX, INT_MIN});
  // Sums such as 255 × INT_MAX exceed 32 bits. x = 1 sees 255 and 0 under equal INT_MAX weights,
  // so 127.5 → 128. x = 2 sees only 0.
  EXPECT_EQ(Filtered(f, p), (std::vector<int>{255, 128, 0}));
}

// The direct 24-bit path against the palette path on the same picture.
TEST(ConvFilter, TrueColourAndPaletteSourcesAgree) {
  std::vector<int> greys(23 * 17);
  uint32_t seed = 99;
  // A linear congruential step with the top 8 bits kept gives reproducible greys 0..255.
  for (int& g : greys) g = int((seed = seed * 1103515245 + 12345) >> 24);
  TPixelGraphic direct, palette;
  FillGrey(direct, 23, greys);
  FillGrey(palette, 23, greys, pf8Bit);

  std::vector<std::pair<const char*, TConvFilter>> filters = {
      {"sharpen", Built([](TConvFilter& f) { f.MakeSharpen(75, 1.0L); })},
      {"ring", Built([](TConvFilter& f) { f.MakeBlurRing(100, 3.0L); })},
      {"contour", Built([](TConvFilter& f) { f.MakeContour(false, 400, 0.75L); })},
      {"skewed", Kernel(4, 2, {1, -2, 3, 0, 5, 0, 7, 8}, -3, 1)},
  };
  for (auto& [name, filter] : filters)
    EXPECT_EQ(Filtered(filter, direct), Filtered(filter, palette)) << name;
}

// Large pictures take a faster route away from the edges; a pixel must still
// come out as it does in a small crop that holds its whole neighbourhood.
TEST(ConvFilter, ResultDependsOnlyOnTheNeighbourhood) {
  TPixelGraphic big;
  big.SetSize(160, 120, pf24Bit);
  uint32_t seed = 7;
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x) big.SetPixelColor(x, y, (seed = seed * 1103515245 + 12345) >> 8);

  // Every kernel here uses sigma 0.75, which is 3×3, so a 3×3 crop centred on the pixel holds its
  // whole neighbourhood.
  std::vector<std::pair<const char*, TConvFilter>> filters = {
      {"sharpen", Built([](TConvFilter& f) { f.MakeSharpen(50, 0.75L); })},
      {"detail", Built([](TConvFilter& f) { f.MakeDetail(75, 0.75L); })},
      {"contour", Built([](TConvFilter& f) { f.MakeContour(true, 100, 0.75L); })},
      {"scaled smooth", Built([](TConvFilter& f) {
         f.MakeSmooth(100, 0.75L);
         f.Factor = 0.8L;
         f.Bias = -7;
       })},
  };

  for (auto& [name, filter] : filters) {
    // x0 and y0 stay one pixel from the border so each crop fits inside the big picture.
    for (int y0 : {1, 60, 118}) {
      filter.Prepare(big);
      std::vector<TColor> whole;
      for (int x0 = 1; x0 < 159; ++x0) whole.push_back(filter.FilterPixel(x0, y0));
      filter.Finish();
      for (int x0 = 1; x0 < 159; ++x0) {
        TPixelGraphic crop;
        crop.SetSize(3, 3, pf24Bit);
        for (int y = 0; y < 3; ++y)
          for (int x = 0; x < 3; ++x)
            crop.SetPixelColor(x, y, big.PixelColor(x0 - 1 + x, y0 - 1 + y));
        // The same filter is prepared again for every crop, so it must be reusable after Finish.
        filter.Prepare(crop);
        EXPECT_EQ(filter.FilterPixel(1, 1), whole[size_t(x0 - 1)])
            << name << " at " << x0 << "," << y0;
        filter.Finish();
      }
    }
  }
}

TEST(ConvFilter, OneBitSourceGoesThroughItsPalette) {
  TPixelGraphic p;
  p.SetSize(3, 1, pf1Bit);
  p.SetPaletteKind(pkBlackWhite);
  p.SetPixel(0, 0, 0);
  p.SetPixel(1, 0, 1);
  p.SetPixel(2, 0, 1);
  TConvFilter box = Kernel(3, 1, {1, 1, 1}, -1, 0);
  // Black and white read as 0 and 255 through the palette. (0+255)/2 = 127.5 → 128, (0+255+255)/3
  // = 170, and (255+255)/2 = 255.
  EXPECT_EQ(Filtered(box, p), (std::vector<int>{128, 170, 255}));
}

// ---------------------------------------------------------------------------
// Dialog values

TEST(ConvFilterParams, ClampsAndLabels) {
  const std::pair<long double, int> deviations[] = {
      {0.75L, 75}, {0.1L, 40}, {2, 130}, {1.3L, 130}, {0.404L, 40}, {(long double)NAN, 40}};
  for (auto [value, position] : deviations) EXPECT_EQ(ClampStdDeviation(value), position);
  const std::pair<long double, int> radii[] = {{2.5L, 250}, {0, 50}, {9, 500}, {1, 100}};
  for (auto [value, position] : radii) EXPECT_EQ(ClampRadius(value), position);
  EXPECT_EQ(ClampPercent(5, 10, 100), 10);
  EXPECT_EQ(ClampPercent(1001, 100, 1000), 1000);
  EXPECT_EQ(ClampPercent(55, 10, 100), 55);
  // Positions are shown as hundredths with two decimals.
  EXPECT_EQ(HundredthsText(75), "0.75");
  EXPECT_EQ(HundredthsText(500), "5.00");
  EXPECT_EQ(StrengthText(50), "50%");
}

TEST(ConvFilterParams, DialogDefaultsBuildTheDocumentedKernels) {
  const auto built = [](TConvFilterKind kind, bool blackBackground = false) {
    const TConvDialogInfo& info = ConvDialogInfo(kind);
    TConvFilter f;
    BuildConvFilter(f, kind, info.defaultFirst, info.defaultPercent, blackBackground);
    return f;
  };
  // The defaults reproduce values seen above: sharpen centre 112, detail 55, and contour centre 81
  // with bias 100. Smooth matches the 1.30 Gaussian and blur is 5 wide.
  EXPECT_EQ(Centre(built(TConvFilterKind::Sharpen)), 112);
  EXPECT_EQ(Centre(built(TConvFilterKind::Detail)), 55);
  EXPECT_EQ(Cells(built(TConvFilterKind::Smooth)), Cells(Gaussian(1.30L)));
  EXPECT_EQ(built(TConvFilterKind::Blur).Width(), 5);
  EXPECT_EQ(Centre(built(TConvFilterKind::Contour)), 81);
  EXPECT_EQ(built(TConvFilterKind::Contour).Bias, 100);
  EXPECT_EQ(built(TConvFilterKind::Contour, true).Factor, -100);
  EXPECT_STREQ(ConvDialogInfo(TConvFilterKind::Blur).firstLabel, "Radius");
  EXPECT_EQ(ConvDialogInfo(TConvFilterKind::Contour).percentMax, 1000);
}

// ---------------------------------------------------------------------------
// Through ApplyFilter

TEST(ConvFilter, ApplyFilterNeedsASeparateTarget) {
  TPixelGraphic p;
  FillGrey(p, 3, {0, 30, 60, 90, 120, 150});
  TConvFilter f = Gaussian(0.75L);
  // Passing the same picture as source and target throws EPGFilter.
  ExpectError<EPGFilter>([&] { p.ApplyFilter(f, p); },
                         "Cannot apply this filter to a source that is identical to the target");

  TPixelGraphic out;
  out.ApplyFilter(f, p);
  ASSERT_EQ(out.Width(), 3);
  ASSERT_EQ(out.Height(), 2);
  // The source is unchanged by ApplyFilter, so filtering it directly gives the expected greys for
  // every pixel of the separate target.
  const std::vector<int> expected = Filtered(f, p);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      const int g = expected[size_t(y * 3 + x)];
      EXPECT_EQ(out.PixelColor(x, y), PGRGB(g, g, g)) << x << "," << y;
    }
}

}  // namespace
