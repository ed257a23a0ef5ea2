// The colour filters: each result pixel depends on the source pixel's colour
// alone, so all of them are point filters.
#pragma once

#include <cstdint>

#include "pgfilter.h"

// Clamp(Round(v)) into a byte; halves round to even.
uint8_t PGClampRound(long double v);

// x^y as the brightness/contrast/gamma arithmetic defines it: 1 when y = 0,
// 0 when x = 0, else 2^(y log2 x).
long double PGPower(long double x, long double y);

// Hue value that stands for "no hue" (grey colours).
constexpr long double kHueUndefined = 1e10L;

// Colour model conversions.  Components are 0..1, hues in degrees 0 <= H < 360
// or kHueUndefined.  The conversions back raise EPGSaturationHue when a zero
// saturation comes with a defined hue.
void RGBToHSV(long double r, long double g, long double b, long double& h, long double& s,
              long double& v);
void HSVToRGB(long double h, long double s, long double v, long double& r, long double& g,
              long double& b);
void RGBToHLS(long double r, long double g, long double b, long double& h, long double& l,
              long double& s);
void HLSToRGB(long double h, long double l, long double s, long double& r, long double& g,
              long double& b);

class TGrayScaleFilter : public TPGFilter {
 public:
  bool RGBWeighting = true;

  bool IsPointFilter() const override { return true; }
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

class TNegativeFilter : public TPGFilter {
 public:
  bool IsPointFilter() const override { return true; }
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

// Filters driven by three channel tables; what a channel is depends on the
// subclass (red/green/blue, cyan/magenta/yellow, Y/Cb/Cr, H/L/S, H/S/V).
class TXXXFilter : public TPGFilter {
 public:
  TXXXFilter();
  uint8_t Tables[3][256];

  bool IsPointFilter() const override { return true; }
};

class TRGBFilter : public TXXXFilter {
 public:
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

class TCMYFilter : public TXXXFilter {
 public:
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

class TYCbCrFilter : public TXXXFilter {
 public:
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

// Tables: hue, lightness, saturation.
class THLSFilter : public TXXXFilter {
 public:
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

// Tables: hue, saturation, value.
class THSVFilter : public TXXXFilter {
 public:
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;
};

// Brightness, contrast and gamma through one 256-entry table, applied to the
// three channels or (UseY) to the luminance only.
class TBCGFilter : public TPGFilter {
 public:
  TBCGFilter();

  bool UseY = false;
  int Brightness = 0;  // percent of 255
  long double Contrast = 1.0L;
  long double Gamma = 1.0L;
  uint8_t Table[256];

  void BuildTable();

  void Prepare(const TPixelGraphic& source) override;
  bool IsPointFilter() const override { return true; }
  TColor FilterColor(TColor color) override;
  void FilterRow24(const uint8_t* src, uint8_t* dst, int width) override;

 private:
  // Palette pictures are filtered through FilterColor without Prepare, so the
  // table follows parameter changes on its own.
  void ensureTable();

  int builtBrightness_ = 0;
  long double builtContrast_ = 1.0L;
  long double builtGamma_ = 1.0L;
};
