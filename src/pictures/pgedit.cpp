/*
 * Builds new pictures from old ones. PGFrame computes a frame's size and the picture's offset in
 * it. PGFrameInto sizes the destination in the picture's format, copies its palette, fills it and
 * copies the picture in. PGBordered and PGCropped first give the new picture the old one's
 * settings through PGCopySettings, then size it before PGCopyPalette, which needs the destination
 * already sized.
 */
#include "pgedit.h"

#include <algorithm>
#include <string>

namespace {

// A caption band adds the text height plus this many rows, with or without a
// border above the picture.
constexpr int kBandMargin = 8;

}  // namespace

TPGFrame PGFrame(int width, int height, bool border, std::optional<int> bandTextHeight) {
  TPGFrame f;
  const int offset = border ? kPGBorder : 0;
  f.Left = f.Top = offset;
  // A 100 x 50 picture with a border and no band becomes 108 x 58 with the picture at (4, 4); with
  // a border and a 13-pixel text band it becomes 108 x 71 (50 + 13 + 8). The 64-bit sums keep the
  // product from overflowing before the size check.
  f.Width = int64_t(width) + 2 * offset;
  f.Height = int64_t(height) +
             (bandTextHeight ? std::max(*bandTextHeight, 0) + kBandMargin : 2 * kPGBorder);
  if (f.Width * f.Height > kPGMaxPixels)
    throw EPGInvalidSize(TPGMsg::PictureTooLarge,
                         std::to_string(f.Width) + " x " + std::to_string(f.Height));
  return f;
}

void PGCopySettings(TPixelGraphic& dest, const TPixelGraphic& source) {
  dest.ReadWarningAction = source.ReadWarningAction;
  dest.SaveColorResWarningAction = source.SaveColorResWarningAction;
  dest.BackGroundColor = source.BackGroundColor;
  dest.Dither = source.Dither;
  dest.RGBWeighting = source.RGBWeighting;
  dest.Gamma = source.Gamma;
}

void PGCopyPalette(TPixelGraphic& dest, const TPixelGraphic& source) {
  // A 24-bit source has no palette to pass on.
  if (source.PixelFormat() == pf24Bit) return;
  // Only a custom palette is copied entry by entry; any other kind is recreated from the kind
  // alone.
  if (source.PaletteKind() == pkCustom)
    dest.SetPalette(source.Palette().data(), source.PaletteCount());
  else
    dest.SetPaletteKind(source.PaletteKind());
}

void PGFrameInto(TPixelGraphic& dest, const TPixelGraphic& picture, const TPGFrame& frame,
                 TColor fillColor) {
  dest.SetSize(int(frame.Width), int(frame.Height), picture.PixelFormat());
  PGCopyPalette(dest, picture);
  // The fill comes before the copy, so only the frame around the picture keeps fillColor.
  dest.Fill(fillColor);
  dest.CopyRect(frame.Left, frame.Top, picture, 0, 0, picture.Height(), picture.Width());
}

std::unique_ptr<TPixelGraphic> PGBordered(const TPixelGraphic& picture, TColor fillColor) {
  auto framed = std::make_unique<TPixelGraphic>();
  PGCopySettings(*framed, picture);
  PGFrameInto(*framed, picture, PGFrame(picture.Width(), picture.Height(), true, std::nullopt),
              fillColor);
  return framed;
}

std::unique_ptr<TPixelGraphic> PGCropped(const TPixelGraphic& picture, const QRect& rect) {
  auto crop = std::make_unique<TPixelGraphic>();
  PGCopySettings(*crop, picture);
  const int left = rect.left(), top = rect.top(), width = rect.width(), height = rect.height();
  crop->SetSize(width, height, picture.PixelFormat());
  PGCopyPalette(*crop, picture);
  // An empty crop still has the source's format and palette.
  if (crop->Empty()) return crop;
  const QRect inside = QRect(0, 0, picture.Width(), picture.Height());
  // The fast path copies whole row bytes, so it needs 24-bit pixels and a rectangle that lies
  // entirely inside the picture.
  if (picture.PixelFormat() == pf24Bit && inside.contains(rect)) {
    for (int i = 0; i < height; ++i)
      std::copy_n(picture.ScanLine(top + i) + size_t(left) * 3, size_t(width) * 3, crop->ScanLine(i));
  } else {
    // Raw values: palette indices stay indices, and a point outside the
    // picture gives what reading it gives (or raises).
    for (int i = 0; i < height; ++i)
      for (int j = 0; j < width; ++j) crop->SetPixel(j, i, picture.Pixel(left + j, top + i));
  }
  return crop;
}
