#include "pgfilters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Components of a colour as 0..1 values.
struct TUnitRGB {
  long double r, g, b;
};

TUnitRGB ToUnit(TColor c) {
  return {PGRed(c) / 255.0L, PGGreen(c) / 255.0L, PGBlue(c) / 255.0L};
}

TColor ToBytes(long double r, long double g, long double b) {
  return PGRGB(PGClampRound(r * 255), PGClampRound(g * 255), PGClampRound(b * 255));
}

// Table lookup of a 0..1 value with linear interpolation between entries;
// the result is 0..1 again.  Values a rounding step outside 0..1 are pulled
// in, so the index never leaves the table.
long double InterpolatedLookup(const uint8_t table[256], long double v) {
  long double e = v * 255;
  if (!(e >= 0)) e = 0;
  if (e > 255) e = 255;
  const int p = int(floorl(e));
  if (p > 254) return table[p] / 255.0L;
  const long double f = e - p;
  return ((1 - f) * table[p] + f * table[p + 1]) / 255;
}

struct TYCbCr {
  long double y, cb, cr;
};

TYCbCr ToYCbCr(TColor c) {
  const TUnitRGB u = ToUnit(c);
  return {0.299L * u.r + 0.587L * u.g + 0.114L * u.b,
          -0.169L * u.r - 0.331L * u.g + 0.5L * u.b,
          0.5L * u.r - 0.419L * u.g - 0.081L * u.b};
}

TColor FromYCbCr(const TYCbCr& c) {
  return ToBytes(c.y + 1.403L * c.cr, c.y - 0.344L * c.cb - 0.714L * c.cr, c.y + 1.773L * c.cb);
}

// The hue filters work on a table of 256 hue steps centred on 180 degrees;
// neighbouring entries are interpolated the short way round the circle.
long double ShiftHue(const uint8_t table[256], long double hue) {
  long double h = (hue + 180) * 256 / 360;
  if (h >= 256) h -= 256;
  const int p = std::clamp(int(floorl(h)), 0, 255);
  const int a = table[p];
  int b = p > 254 ? table[0] : table[p + 1];
  if (a - b >= 129) b += 256;
  if (a - b + 128 < 0) b -= 256;
  const long double f = h - p;
  long double shifted = ((1 - f) * a + f * b) * 360 / 256 - 180;
  while (shifted >= 360) shifted -= 360;
  while (shifted < 0) shifted += 360;
  return shifted;
}

// The hue of the HSV and HLS models from the largest component and the spread.
long double HueOf(long double r, long double g, long double b, long double max, long double d) {
  long double h;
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

void CheckGreyHasNoHue(long double h) {
  if (h != kHueUndefined) throw EPGSaturationHue(TPGMsg::SaturationHue);
}

// A per-pixel function over a 24-bit row without a virtual call per pixel.
// Each pixel is read completely before it is written, so src may equal dst.
template <class Fn>
void MapRow24(const uint8_t* src, uint8_t* dst, int width, Fn fn) {
  for (int x = 0; x < width; ++x, src += 3, dst += 3) {
    const TColor c = fn(PGRGB(src[2], src[1], src[0]));
    dst[0] = uint8_t(PGBlue(c));
    dst[1] = uint8_t(PGGreen(c));
    dst[2] = uint8_t(PGRed(c));
  }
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
  v = std::max({r, g, b});
  const long double m = std::min({r, g, b});
  s = v == 0 ? 0 : (v - m) / v;
  h = s == 0 ? kHueUndefined : HueOf(r, g, b, v, v - m);
}

void HSVToRGB(long double h, long double s, long double v, long double& r, long double& g,
              long double& b) {
  if (s == 0) {
    CheckGreyHasNoHue(h);
    r = g = b = v;
    return;
  }
  if (h >= 360 || h < 0) {  // fmodl instead of a subtraction loop: h may be huge
    h = fmodl(h, 360);
    if (h < 0) h += 360;
  }
  h /= 60;
  const long double sector = floorl(h);
  const int i = sector >= 0 && sector <= 5 ? int(sector) : 0;
  const long double f = h - i;
  const long double p = v * (1 - s);
  const long double q = v * (1 - s * f);
  const long double t = v * (1 - s * (1 - f));
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
}

void RGBToHLS(long double r, long double g, long double b, long double& h, long double& l,
              long double& s) {
  const long double max = std::max({r, g, b});
  const long double min = std::min({r, g, b});
  l = (max + min) / 2;
  if (max == min) {
    s = 0;
    h = kHueUndefined;
    return;
  }
  const long double d = max - min;
  s = l > 0.5L ? d / (2 - max - min) : d / (max + min);
  h = HueOf(r, g, b, max, d);
}

void HLSToRGB(long double h, long double l, long double s, long double& r, long double& g,
              long double& b) {
  const long double m2 = l > 0.5L ? l + s - l * s : l * (1 + s);
  if (s == 0) {
    CheckGreyHasNoHue(h);
    r = g = b = l;
    return;
  }
  const long double m1 = 2 * l - m2;
  const auto value = [m1, m2](long double hue) {
    if (hue > 360) hue -= 360;
    if (hue < 0) hue += 360;
    if (hue < 60) return m1 + (m2 - m1) * hue / 60;
    if (hue < 180) return m2;
    if (hue < 240) return m1 + (m2 - m1) * (240 - hue) / 60;
    return m1;
  };
  r = value(h + 120);
  g = value(h);
  b = value(h - 120);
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
  MapRow24(src, dst, width, [this](TColor c) { return TGrayScaleFilter::FilterColor(c); });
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
  const TYCbCr c = ToYCbCr(color);
  // Chrominance is -0.5..0.5; the tables index it from its lowest value.
  return FromYCbCr({InterpolatedLookup(Tables[0], c.y),
                    InterpolatedLookup(Tables[1], c.cb + 0.5L) - 0.5L,
                    InterpolatedLookup(Tables[2], c.cr + 0.5L) - 0.5L});
}

TColor THLSFilter::FilterColor(TColor color) {
  const TUnitRGB u = ToUnit(color);
  long double h, l, s;
  RGBToHLS(u.r, u.g, u.b, h, l, s);
  if (h != kHueUndefined) h = ShiftHue(Tables[0], h);
  l = InterpolatedLookup(Tables[1], l);
  s = InterpolatedLookup(Tables[2], s);
  if (s == 0 || h == kHueUndefined) {
    s = 0;
    h = kHueUndefined;
  }
  long double r, g, b;
  HLSToRGB(h, l, s, r, g, b);
  return ToBytes(r, g, b);
}

TColor THSVFilter::FilterColor(TColor color) {
  const TUnitRGB u = ToUnit(color);
  long double h, s, v;
  RGBToHSV(u.r, u.g, u.b, h, s, v);
  if (h != kHueUndefined) h = ShiftHue(Tables[0], h);
  s = InterpolatedLookup(Tables[1], s);
  if (s == 0 || h == kHueUndefined) {
    s = 0;
    h = kHueUndefined;
  }
  v = InterpolatedLookup(Tables[2], v);
  long double r, g, b;
  HSVToRGB(h, s, v, r, g, b);
  return ToBytes(r, g, b);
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

TColor TBCGFilter::filterLuminance(TColor color) const {
  TYCbCr c = ToYCbCr(color);
  c.y = InterpolatedLookup(Table, c.y);
  return FromYCbCr(c);
}

TColor TBCGFilter::FilterColor(TColor color) {
  ensureTable();
  if (UseY) return filterLuminance(color);
  return PGRGB(Table[PGRed(color)], Table[PGGreen(color)], Table[PGBlue(color)]);
}

void TBCGFilter::FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
  ensureTable();
  if (UseY) {
    MapRow24(src, dst, width, [this](TColor c) { return filterLuminance(c); });
    return;
  }
  // One table for all three channels: the row is a plain byte map.
  for (size_t i = 0, n = RowBytes(width); i < n; ++i) dst[i] = Table[src[i]];
}
