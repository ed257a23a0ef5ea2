// Error-diffusion dithering into a palette picture.
#pragma once

#include <cstdint>
#include <vector>

#include "pixelgraphic.h"

// Floyd-Steinberg error diffusion in serpentine order: the caller runs even
// rows left to right and odd rows right to left and tells NextRow which.
//
// The error a pixel passes on is limited per channel to the destination's
// DitherErrorLimit, so colours outside the palette's range cannot pile up an
// error that smears across the picture.
// - DitherErrorLimitAuto raises the limit to the largest per-channel error the
//   palette itself makes (sampled over the colour cube).  Without that, a
//   coarse palette (black and white, 4 greys) could never reach the colours
//   between its entries and flat areas would lose their average colour.
// - DitherErrorLimitSoft halves the part of an error beyond the limit instead
//   of cutting it off, which avoids the visible bands a hard cut leaves in
//   gradients.
class TPGDitherer {
 public:
  // Dithers into dest's palette, spans of `width` columns.
  TPGDitherer(const TPixelGraphic& dest, int width);
  // Starts the next row; reverse rows run from the last column to the first.
  void NextRow(bool reverse);
  // Palette index for `color` at column i of the span (columns in row order).
  uint32_t Index(int i, TColor color);

 private:
  const TPixelGraphic& dest_;
  std::vector<TColor> colors_;
  // The error passed on for each error -255..255 (at index error + 255).
  std::vector<int> limited_;
  bool reverse_ = false;
  // Errors in sixteenths, 3 channels per column with one guard column at each end.
  std::vector<int> current_, next_;
};
