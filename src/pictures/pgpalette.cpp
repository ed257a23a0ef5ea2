// STUB: to be replaced by the real nearest-entry search.
#include "pgpalette.h"

TPGPaletteCache::TPGPaletteCache(const std::vector<TColor>&) {}
uint32_t TPGPaletteCache::Nearest(TColor) { return 0; }

uint32_t TPixelGraphic::NearestPaletteIndex(TColor color) const {
  if (paletteKind_ == pkNone) throw EPGNoPalette(TPGMsg::NoPalette);
  if (paletteKind_ == pkIdentity) return color;
  return 0;
}
