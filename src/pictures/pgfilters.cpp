#include "pgfilters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

// The colour-model filters (YCbCr, HLS, HSV, brightness/contrast/gamma on Y)
// are defined in 80-bit arithmetic, which runs on the x87 unit at a few
// million pixels a second.  Their 24-bit rows compute in double instead and
// keep that result wherever it rounds to the same bytes for certain: each
// channel's value before rounding is at most about 1e-9 off the 80-bit one
// (every step is continuous and no divisor is below 1/255), so a value
// farther than kUncertain from a rounding boundary rounds alike.  The few
// pixels closer than that go through the 80-bit rule itself.

namespace {

// The helpers of the per-pixel rules are called several times per pixel; the
// compiler would otherwise keep them out of line.
#define PG_INLINE [[gnu::always_inline]] inline

constexpr double kUncertain = 1e-6;  // in steps of the 0..255 scale

// Floor of the small values met here; for long double the C library's, which
// the pixel-by-pixel path has always used.
int FloorOf(long double v) { return int(floorl(v)); }
PG_INLINE int FloorOf(double v) {
  const int i = int(v);
  return i - (v < i);
}

// x / divisor.  The double rules multiply by the reciprocal instead, which
// is a rounding step less exact and several times quicker.
PG_INLINE long double Over(long double x, int divisor) { return x / divisor; }
PG_INLINE double Over(double x, int divisor) { return x * (1.0 / divisor); }

template <class Real>
struct TUnit {
  Real r, g, b;
};

TUnit<long double> ToUnit(TColor c) {
  return {PGRed(c) / 255.0L, PGGreen(c) / 255.0L, PGBlue(c) / 255.0L};
}

TColor ToBytes(const TUnit<long double>& c) {
  return PGRGB(PGClampRound(c.r * 255), PGClampRound(c.g * 255), PGClampRound(c.b * 255));
}

// The byte a double channel value rounds to, or -1 when it lies too close to
// a rounding boundary to tell.  Only the halves between 0 and 255 are
// boundaries: beyond them the clamp gives the same byte on both sides.
PG_INLINE int CertainByte(double unit) {
  const double v = unit * 255;
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  const int floor = FloorOf(v);
  const double above = v - floor - 0.5;
  if (std::fabs(above) < kUncertain) return -1;
  return above > 0 ? floor + 1 : floor;
}

// Table lookup of a 0..1 value with linear interpolation between entries;
// the result is 0..1 again.  Values a rounding step outside 0..1 are pulled
// in, so the index never leaves the table.
template <class Real>
PG_INLINE Real InterpolatedLookup(const uint8_t table[256], Real v) {
  Real e = v * 255;
  if (!(e >= 0)) e = 0;
  if (e > 255) e = 255;
  const int p = FloorOf(e);
  if (p > 254) return Over(Real(table[p]), 255);
  const Real f = e - p;
  return Over((1 - f) * table[p] + f * table[p + 1], 255);
}

template <class Real>
struct TYCbCr {
  Real y, cb, cr;
};

TYCbCr<long double> ToYCbCr(TColor c) {
  const TUnit<long double> u = ToUnit(c);
  return {0.299L * u.r + 0.587L * u.g + 0.114L * u.b,
          -0.169L * u.r - 0.331L * u.g + 0.5L * u.b,
          0.5L * u.r - 0.419L * u.g - 0.081L * u.b};
}

// The same sums in double from products of each weight with each byte value.
class TYCbCrProducts {
 public:
  TYCbCrProducts() {
    static constexpr double kWeights[3][3] = {
        {0.299, 0.587, 0.114}, {-0.169, -0.331, 0.5}, {0.5, -0.419, -0.081}};
    for (int row = 0; row < 3; ++row)
      for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < 256; ++i) products_[row][channel][i] = kWeights[row][channel] * i / 255;
  }
  // From a 24-bit pixel (blue, green, red).
  TYCbCr<double> operator()(const uint8_t* bgr) const {
    return {sum(0, bgr), sum(1, bgr), sum(2, bgr)};
  }

 private:
  double sum(int row, const uint8_t* bgr) const {
    const auto& p = products_[row];
    return p[0][bgr[2]] + p[1][bgr[1]] + p[2][bgr[0]];
  }
  double products_[3][3][256];
};

const TYCbCrProducts& YCbCrProducts() {
  static const TYCbCrProducts products;
  return products;
}

TUnit<double> UnitOfPixel(const uint8_t* bgr) {
  static const std::array<double, 256> unit = [] {
    std::array<double, 256> values{};
    for (int i = 0; i < 256; ++i) values[size_t(i)] = i / 255.0;
    return values;
  }();
  return {unit[bgr[2]], unit[bgr[1]], unit[bgr[0]]};
}

template <class Real>
TUnit<Real> FromYCbCr(const TYCbCr<Real>& c) {
  return {c.y + Real(1.403L) * c.cr, c.y - Real(0.344L) * c.cb - Real(0.714L) * c.cr,
          c.y + Real(1.773L) * c.cb};
}

// The hue filters work on a table of 256 hue steps centred on 180 degrees;
// neighbouring entries are interpolated the short way round the circle.
template <class Real>
PG_INLINE Real ShiftHue(const uint8_t table[256], Real hue) {
  Real h = Over((hue + 180) * 256, 360);
  if (h >= 256) h -= 256;
  const int p = std::clamp(FloorOf(h), 0, 255);
  const int a = table[p];
  int b = p > 254 ? table[0] : table[p + 1];
  if (a - b >= 129) b += 256;
  if (a - b + 128 < 0) b -= 256;
  const Real f = h - p;
  Real shifted = Over(((1 - f) * a + f * b) * 360, 256) - 180;
  while (shifted >= 360) shifted -= 360;
  while (shifted < 0) shifted += 360;
  return shifted;
}

template <class Real>
constexpr Real kNoHue = Real(kHueUndefined);

// The hue of the HSV and HLS models from the largest component and the spread.
template <class Real>
PG_INLINE Real HueOf(Real r, Real g, Real b, Real max, Real d) {
  Real h;
  if (r == max)
    h = (g - b) / d;
  else if (g == max)
    h = 2 + (b - r) / d;
  else
    h = 4 + (r - g) / d;
  h *= 60;
  if (h < 0) h += 360;
  return h;
}

template <class Real>
void CheckGreyHasNoHue(Real h) {
  if (h != kNoHue<Real>) throw EPGSaturationHue(TPGMsg::SaturationHue);
}

template <class Real>
void RGBToHSVOf(Real r, Real g, Real b, Real& h, Real& s, Real& v) {
  v = std::max({r, g, b});
  const Real m = std::min({r, g, b});
  s = v == 0 ? 0 : (v - m) / v;
  h = s == 0 ? kNoHue<Real> : HueOf(r, g, b, v, v - m);
}

template <class Real>
void HSVToRGBOf(Real h, Real s, Real v, Real& r, Real& g, Real& b) {
  if (s == 0) {
    CheckGreyHasNoHue(h);
    r = g = b = v;
    return;
  }
  if (h >= 360 || h < 0) {  // fmod instead of a subtraction loop: h may be huge
    h = std::fmod(h, Real(360));
    if (h < 0) h += 360;
  }
  h = Over(h, 60);
  const int i = h >= 0 && h < 6 ? FloorOf(h) : 0;  // NaN included
  const Real f = h - i;
  const Real p = v * (1 - s);
  const Real q = v * (1 - s * f);
  const Real t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

template <class Real>
void RGBToHLSOf(Real r, Real g, Real b, Real& h, Real& l, Real& s) {
  const Real max = std::max({r, g, b});
  const Real min = std::min({r, g, b});
  l = (max + min) / 2;
  if (max == min) {
    s = 0;
    h = kNoHue<Real>;
    return;
  }
  const Real d = max - min;
  s = l > Real(0.5L) ? d / (2 - max - min) : d / (max + min);
  h = HueOf(r, g, b, max, d);
}

template <class Real>
void HLSToRGBOf(Real h, Real l, Real s, Real& r, Real& g, Real& b) {
  const Real m2 = l > Real(0.5L) ? l + s - l * s : l * (1 + s);
  if (s == 0) {
    CheckGreyHasNoHue(h);
    r = g = b = l;
    return;
  }
  const Real m1 = 2 * l - m2;
  const auto value = [m1, m2](Real hue) {
    if (hue > 360) hue -= 360;
    if (hue < 0) hue += 360;
    if (hue < 60) return m1 + Over((m2 - m1) * hue, 60);
    if (hue < 180) return m2;
    if (hue < 240) return m1 + Over((m2 - m1) * (240 - hue), 60);
    return m1;
  };
  r = value(h + 120);
  g = value(h);
  b = value(h - 120);
}

// The rules of the colour-model filters, from and to unit components.
template <class Real>
TUnit<Real> YCbCrRule(const uint8_t (&tables)[3][256], const TYCbCr<Real>& c) {
  // Chrominance is -0.5..0.5; the tables index it from its lowest value.
  const Real half = Real(0.5L);
  return FromYCbCr<Real>({InterpolatedLookup(tables[0], c.y),
                          InterpolatedLookup(tables[1], c.cb + half) - half,
                          InterpolatedLookup(tables[2], c.cr + half) - half});
}

template <class Real>
TUnit<Real> LuminanceRule(const uint8_t (&table)[256], TYCbCr<Real> c) {
  c.y = InterpolatedLookup(table, c.y);
  return FromYCbCr(c);
}

template <class Real>
TUnit<Real> HLSRule(const uint8_t (&tables)[3][256], const TUnit<Real>& u) {
  Real h, l, s;
  RGBToHLSOf(u.r, u.g, u.b, h, l, s);
  if (h != kNoHue<Real>) h = ShiftHue(tables[0], h);
  l = InterpolatedLookup(tables[1], l);
  s = InterpolatedLookup(tables[2], s);
  if (s == 0 || h == kNoHue<Real>) {
    s = 0;
    h = kNoHue<Real>;
  }
  TUnit<Real> out;
  HLSToRGBOf(h, l, s, out.r, out.g, out.b);
  return out;
}

template <class Real>
TUnit<Real> HSVRule(const uint8_t (&tables)[3][256], const TUnit<Real>& u) {
  Real h, s, v;
  RGBToHSVOf(u.r, u.g, u.b, h, s, v);
  if (h != kNoHue<Real>) h = ShiftHue(tables[0], h);
  s = InterpolatedLookup(tables[1], s);
  if (s == 0 || h == kNoHue<Real>) {
    s = 0;
    h = kNoHue<Real>;
  }
  v = InterpolatedLookup(tables[2], v);
  TUnit<Real> out;
  HSVToRGBOf(h, s, v, out.r, out.g, out.b);
  return out;
}

// A per-pixel function over a 24-bit row without a virtual call per pixel.
// Each pixel is read completely before it is written, so src may equal dst.
template <class Fn>
void MapRow24(const uint8_t* src, uint8_t* dst, int width, Fn fn) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) {
    const TColor c = fn(src);
    dst[0] = uint8_t(PGBlue(c));
    dst[1] = uint8_t(PGGreen(c));
    dst[2] = uint8_t(PGRed(c));
  }
}

// A colour-model rule over a 24-bit row: the double result where its bytes
// are certain, else exact(colour), the filter's 80-bit rule.  A pixel equal
// to the one before it takes its result: flat areas are common and the
// colour models cost far more than the comparison.
template <class Rule, class Exact>
void MapModelRow24(const uint8_t* src, uint8_t* dst, int width, Rule rule, Exact exact) {
  uint32_t previous = 0xFFFFFFFF;  // no pixel
  TColor result = 0;
  MapRow24(src, dst, width, [&](const uint8_t* p) {
    const uint32_t pixel = PGRGB(p[2], p[1], p[0]);
    if (pixel == previous) return result;
    previous = pixel;
    const TUnit<double> c = rule(p);
    const int r = CertainByte(c.r), g = CertainByte(c.g), b = CertainByte(c.b);
    result = (r | g | b) < 0 ? exact(pixel) : PGRGB(unsigned(r), unsigned(g), unsigned(b));
    return result;
  });
}

size_t RowBytes(int width) { return width > 0 ? size_t(width) * 3 : 0; }

}  // namespace

uint8_t PGClampRound(long double v) {
  if (!(v > -1)) return 0;  // NaN included
  if (v >= 256) return 255;
  return uint8_t(std::clamp<long long>(PGRound(v), 0, 255));
}

long double PGPower(long double x, long double y) {
  if (y == 0) return 1;
  if (x == 0) return 0;
  return exp2l(y * log2l(x));
}

// ---------------------------------------------------------------------------
// Colour models

void RGBToHSV(long double r, long double g, long double b, long double& h, long double& s,
              long double& v) {
  RGBToHSVOf(r, g, b, h, s, v);
}

void HSVToRGB(long double h, long double s, long double v, long double& r, long double& g,
              long double& b) {
  HSVToRGBOf(h, s, v, r, g, b);
}

void RGBToHLS(long double r, long double g, long double b, long double& h, long double& l,
              long double& s) {
  RGBToHLSOf(r, g, b, h, l, s);
}

void HLSToRGB(long double h, long double l, long double s, long double& r, long double& g,
              long double& b) {
  HLSToRGBOf(h, l, s, r, g, b);
}

// ---------------------------------------------------------------------------
// Grey scale and negative

TColor TGrayScaleFilter::FilterColor(TColor color) {
  const unsigned r = PGRed(color), g = PGGreen(color), b = PGBlue(color);
  const unsigned grey =
      RGBWeighting ? ((299 * r + 587 * g + 114 * b) * 3 / 1000) / 3 : (r + g + b) / 3;
  return PGRGB(grey, grey, grey);
}

void TGrayScaleFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  MapRow24(src, dst, width, [this](const uint8_t* p) {
    return TGrayScaleFilter::FilterColor(PGRGB(p[2], p[1], p[0]));
  });
}

TColor TNegativeFilter::FilterColor(TColor color) { return ~color & 0xFFFFFF; }

void TNegativeFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  for (size_t i = 0, n = RowBytes(width); i < n; ++i) dst[i] = uint8_t(255 - src[i]);
}

// ---------------------------------------------------------------------------
// Table filters

TXXXFilter::TXXXFilter() {
  for (auto& table : Tables)
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(i);
}

TColor TRGBFilter::FilterColor(TColor color) {
  return PGRGB(Tables[0][PGRed(color)], Tables[1][PGGreen(color)], Tables[2][PGBlue(color)]);
}

void TRGBFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) {
    dst[0] = Tables[2][src[0]];
    dst[1] = Tables[1][src[1]];
    dst[2] = Tables[0][src[2]];
  }
}

// The tables work on the subtractive primaries, the complements of R, G, B.
TColor TCMYFilter::FilterColor(TColor color) {
  return PGRGB(255 - Tables[0][255 - PGRed(color)], 255 - Tables[1][255 - PGGreen(color)],
               255 - Tables[2][255 - PGBlue(color)]);
}

void TCMYFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) {
    dst[0] = uint8_t(255 - Tables[2][255 - src[0]]);
    dst[1] = uint8_t(255 - Tables[1][255 - src[1]]);
    dst[2] = uint8_t(255 - Tables[0][255 - src[2]]);
  }
}

TColor TYCbCrFilter::FilterColor(TColor color) {
  return ToBytes(YCbCrRule(Tables, ToYCbCr(color)));
}

void TYCbCrFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  const TYCbCrProducts& ycbcr = YCbCrProducts();
  MapModelRow24(
      src, dst, width, [&](const uint8_t* p) { return YCbCrRule(Tables, ycbcr(p)); },
      [this](TColor c) { return TYCbCrFilter::FilterColor(c); });
}

TColor THLSFilter::FilterColor(TColor color) { return ToBytes(HLSRule(Tables, ToUnit(color))); }

void THLSFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  MapModelRow24(
      src, dst, width, [this](const uint8_t* p) { return HLSRule(Tables, UnitOfPixel(p)); },
      [this](TColor c) { return THLSFilter::FilterColor(c); });
}

TColor THSVFilter::FilterColor(TColor color) { return ToBytes(HSVRule(Tables, ToUnit(color))); }

void THSVFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  MapModelRow24(
      src, dst, width, [this](const uint8_t* p) { return HSVRule(Tables, UnitOfPixel(p)); },
      [this](TColor c) { return THSVFilter::FilterColor(c); });
}

// ---------------------------------------------------------------------------
// Brightness, contrast, gamma

TBCGFilter::TBCGFilter() { BuildTable(); }

void TBCGFilter::BuildTable() {
  // An integer product first, as the stored brightness is whole percents.
  const long double brightness = (int64_t(Brightness) * 255) * 0.01L;
  for (int i = 0; i < 256; ++i) {
    Table[i] =
        PGClampRound((PGPower(i / 255.0L, Gamma) * 255 - 127.5L) * Contrast + 127.5L + brightness);
  }
  builtBrightness_ = Brightness;
  builtContrast_ = Contrast;
  builtGamma_ = Gamma;
}

void TBCGFilter::ensureTable() {
  if (Brightness != builtBrightness_ || Contrast != builtContrast_ || Gamma != builtGamma_)
    BuildTable();
}

void TBCGFilter::Prepare(const TPixelGraphic& source) {
  TPGFilter::Prepare(source);
  BuildTable();
}

TColor TBCGFilter::FilterColor(TColor color) {
  ensureTable();
  if (UseY) return ToBytes(LuminanceRule(Table, ToYCbCr(color)));
  return PGRGB(Table[PGRed(color)], Table[PGGreen(color)], Table[PGBlue(color)]);
}

void TBCGFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  ensureTable();
  if (UseY) {
    const TYCbCrProducts& ycbcr = YCbCrProducts();
    MapModelRow24(
        src, dst, width, [&](const uint8_t* p) { return LuminanceRule(Table, ycbcr(p)); },
        [this](TColor c) { return TBCGFilter::FilterColor(c); });
    return;
  }
  // One table for all three channels: the row is a plain byte map.
  for (size_t i = 0, n = RowBytes(width); i < n; ++i) dst[i] = Table[src[i]];
}
