/*
 * Sets up the row reader and the row writer. The reader copies the picture's bits pointer, height,
 * stride and format, and fills a 256-entry colour table once, so At() needs no palette lookup per
 * pixel. The writer creates a ditherer only for dithered palette output.
 */
#include "pgrows.h"

TPGRowReader::TPGRowReader(const TPixelGraphic& picture)
    : bits_(picture.Bits()),
      height_(picture.Height()),
      stride_(picture.Stride()),
      format_(picture.PixelFormat()) {
  if (format_ == pf24Bit) return;
  const std::vector<TColor>& palette = picture.Palette();
  const bool identity = picture.PaletteKind() == pkIdentity;
  for (size_t i = 0; i < colors_.size(); ++i)
    colors_[i] = identity ? TColor(i) : i < palette.size() ? palette[i] : 0;
}

TPGRowWriter::TPGRowWriter(TPixelGraphic& picture, int x0, int width, bool dither)
    : picture_(picture),
      bits_(picture.Bits()),
      x0_(x0),
      width_(width),
      format_(picture.PixelFormat()) {
  if (dither && format_ != pf24Bit) ditherer_ = std::make_unique<TPGDitherer>(picture, width);
}

TPGRowWriter::~TPGRowWriter() = default;

void TPGRowWriter::SetRow(int y, bool reverse) {
  row_ = bits_ + size_t(picture_.Height() - 1 - y) * size_t(picture_.Stride());
  if (ditherer_) ditherer_->NextRow(reverse);
}
