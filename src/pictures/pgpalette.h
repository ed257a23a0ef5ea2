// Nearest-palette-entry search and its cache for custom palettes.
#pragma once

#include <cstdint>
#include <vector>

#include "pixelgraphic.h"

class TPGPaletteCache {
 public:
  explicit TPGPaletteCache(const std::vector<TColor>& palette);
  uint32_t Nearest(TColor color);
};
