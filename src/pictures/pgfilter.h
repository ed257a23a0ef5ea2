// Base class of the colour and convolution filters driven by
// TPixelGraphic::ApplyFilter.
#pragma once

#include <cstdint>

#include "pixelgraphic.h"

class TPGFilter {
 public:
  virtual ~TPGFilter() = default;

  // Remembers the source; filters that precompute tables do it here.
  virtual void Prepare(const TPixelGraphic& source) { source_ = &source; }
  // The result for the source pixel at (x, y).  Point filters apply
  // FilterColor to the source pixel's colour.
  virtual TColor FilterPixel(int x, int y) { return FilterColor(source_->PixelColor(x, y)); }
  virtual void Finish() { source_ = nullptr; }
  virtual bool IsPointFilter() const { return false; }
  virtual TColor FilterColor(TColor color) { return color; }

  // Fast path for point filters between 24-bit rows (blue, green, red bytes).
  // The default goes through FilterColor; table filters override it.  Results
  // must equal FilterColor's.
  virtual void FilterRow24(const uint8_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x, src += 3, dst += 3) {
      const TColor c = FilterColor(PGRGB(src[2], src[1], src[0]));
      dst[0] = uint8_t(PGBlue(c));
      dst[1] = uint8_t(PGGreen(c));
      dst[2] = uint8_t(PGRed(c));
    }
  }

 protected:
  const TPixelGraphic* source_ = nullptr;
};

// Applies another point filter pixel by pixel through its FilterColor, never
// through its row fast path: the reference the fast paths are measured and
// checked against.
class TPGPixelwiseFilter : public TPGFilter {
 public:
  explicit TPGPixelwiseFilter(TPGFilter& filter) : filter_(filter) {}
  void Prepare(const TPixelGraphic& source) override {
    TPGFilter::Prepare(source);
    filter_.Prepare(source);
  }
  void Finish() override {
    filter_.Finish();
    TPGFilter::Finish();
  }
  bool IsPointFilter() const override { return filter_.IsPointFilter(); }
  TColor FilterColor(TColor color) override { return filter_.FilterColor(color); }

 private:
  TPGFilter& filter_;
};
