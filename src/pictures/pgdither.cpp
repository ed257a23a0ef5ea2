/*
 * Floyd-Steinberg dithering that picks palette indices for one span of columns while carrying each
 * pixel's colour error forward. The constructor caches the destination palette and builds a table
 * that limits each per-channel error. NextRow moves the buffered errors for the coming row into
 * place between rows. Index adds the error that reached a column to the wanted colour, takes the
 * nearest palette entry, and spreads the new error to four neighbours with weights 7, 3, 5 and 1
 * out of 16.
 */
#include "pgdither.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The largest per-channel difference between a colour and the entry it is
// matched to, over a 9 x 9 x 9 sample of the colour cube.
int largestMatchError(const TPixelGraphic& dest, const std::vector<TColor>& colors) {
  int largest = 0;
  // Steps of 32 up to 256 give nine values per channel; the min with 255 makes the last step
  // sample the cube's far edge.
  for (int r = 0; r <= 256; r += 32)
    for (int g = 0; g <= 256; g += 32)
      for (int b = 0; b <= 256; b += 32) {
        const TColor c = PGRGB(unsigned(std::min(r, 255)), unsigned(std::min(g, 255)),
                               unsigned(std::min(b, 255)));
        const uint32_t index = dest.NearestPaletteIndex(c);
        // An index beyond the cached palette counts as black, as it does in Index.
        const TColor e = index < colors.size() ? colors[index] : 0;
        largest = std::max({largest, std::abs(int(PGRed(c)) - int(PGRed(e))),
                            std::abs(int(PGGreen(c)) - int(PGGreen(e))),
                            std::abs(int(PGBlue(c)) - int(PGBlue(e)))});
      }
  return largest;
}

// Rounds half away from zero: 8 gives 1, 7 gives 0, -8 gives -1, 24 gives 2.
int roundedSixteenths(int value) { return (value >= 0 ? value + 8 : value - 8) / 16; }

}  // namespace

TPGDitherer::TPGDitherer(const TPixelGraphic& dest, int width)
    : dest_(dest),
      colors_(dest.Palette()),
      limited_(511),
      current_((size_t(width) + 2) * 3),
      next_((size_t(width) + 2) * 3) {
  int limit = dest.DitherErrorLimit;
  if (dest.DitherErrorLimitAuto) limit = std::max(limit, largestMatchError(dest, colors_));
  // With limit 20, an error of 40 keeps 30 under the soft rule (20 + 20 / 2) and 20 under the hard
  // one; -40 keeps -30 or -20.
  for (int error = -255; error <= 255; ++error) {
    const int size = std::abs(error);
    const int kept = size <= limit               ? size
                     : dest.DitherErrorLimitSoft ? limit + (size - limit) / 2
                                                 : limit;
    limited_[size_t(error + 255)] = error < 0 ? -kept : kept;
  }
}

void TPGDitherer::NextRow(bool reverse) {
  current_.swap(next_);
  std::fill(next_.begin(), next_.end(), 0);
  reverse_ = reverse;
}

uint32_t TPGDitherer::Index(int i, TColor color) {
  // The offset of one column skips the guard column, so ahead and behind stay inside the buffer at
  // both ends of the span.
  const size_t at = (size_t(i) + 1) * 3;
  int wanted[3] = {int(PGRed(color)), int(PGGreen(color)), int(PGBlue(color))};
  for (int k = 0; k < 3; ++k)
    wanted[k] = std::clamp(wanted[k] + roundedSixteenths(current_[at + k]), 0, 255);
  const uint32_t index = dest_.NearestPaletteIndex(
      PGRGB(unsigned(wanted[0]), unsigned(wanted[1]), unsigned(wanted[2])));
  const TColor got = index < colors_.size() ? colors_[index] : 0;
  const int gotChannels[3] = {int(PGRed(got)), int(PGGreen(got)), int(PGBlue(got))};
  // Ahead in the row's direction, and the three neighbours below.
  const size_t ahead = reverse_ ? at - 3 : at + 3;
  const size_t behind = reverse_ ? at + 3 : at - 3;
  for (int k = 0; k < 3; ++k) {
    // wanted and the entry's channel both lie in 0..255, so the difference plus 255 always indexes
    // the 511-entry table.
    const int error = limited_[size_t(wanted[k] - gotChannels[k] + 255)];
    // The weights add up to 16, which is why the buffers hold sixteenths and the read-back divides
    // by 16.
    current_[ahead + k] += 7 * error;
    next_[behind + k] += 3 * error;
    next_[at + k] += 5 * error;
    next_[ahead + k] += error;
  }
  return index;
}
