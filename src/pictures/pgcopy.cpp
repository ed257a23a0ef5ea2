// STUB: to be replaced by copying, conversion, filtering and palette building.
#include "pgfilter.h"
#include "pixelgraphic.h"

void TPixelGraphic::CopyRect(int, int, const TPixelGraphic&, int, int, int, int) {}
void TPixelGraphic::ConvertFrom(const TPixelGraphic&) {}
void TPixelGraphic::ApplyFilter(TPGFilter&, TPixelGraphic&) {}
void TPixelGraphic::BuildOptimalPalette(const TPixelGraphic&, int, bool) {}
