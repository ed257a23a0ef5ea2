#include "pgcaption.h"

#include <algorithm>
#include <string>

#include "pgcanvas.h"

namespace {

constexpr int kBorder = 4;
// A caption band takes the place of the bottom border and, with or without a
// border above the picture, adds the text height plus this many rows.
constexpr int kBandMargin = 8;
constexpr int kCaptionX = 2;

// Ends every drawing session when the step is over, also when it failed, so no
// picture is left with drawing that was never written back.
struct TCanvasRelease {
  ~TCanvasRelease() { TPixelGraphic::ReleaseCanvasHandles(); }
};

// A blank picture that keeps the source's format, palette and settings: a
// palette picture must not lose its colours to the identity palette of a new
// picture.
void prepareLike(TPixelGraphic& tmp, const TPixelGraphic& picture) {
  tmp.ReadWarningAction = picture.ReadWarningAction;
  tmp.SaveColorResWarningAction = picture.SaveColorResWarningAction;
  tmp.BackGroundColor = picture.BackGroundColor;
  tmp.Dither = picture.Dither;
  tmp.RGBWeighting = picture.RGBWeighting;
  tmp.Gamma = picture.Gamma;
}

void copyPalette(TPixelGraphic& tmp, const TPixelGraphic& picture) {
  if (picture.PixelFormat() == pf24Bit) return;
  if (picture.PaletteKind() == pkCustom)
    tmp.SetPalette(picture.Palette().data(), picture.PaletteCount());
  else
    tmp.SetPaletteKind(picture.PaletteKind());
}

}  // namespace

void PGAddBorderAndCaption(TPixelGraphic& picture, bool border, const TPGCaption* caption,
                           TColor fillColor) {
  if (!border && !caption) return;
  TCanvasRelease release;
  TPixelGraphic tmp;
  prepareLike(tmp, picture);

  int textHeight = 0;
  if (caption) {
    tmp.Canvas().Font = caption->Font;
    textHeight = tmp.Canvas().TextHeight(caption->MeasuredText);
  }
  const int w = picture.Width();
  const int h = picture.Height();
  const int offset = border ? kBorder : 0;
  const int64_t newWidth = int64_t(w) + 2 * offset;
  const int64_t newHeight = int64_t(h) + (caption ? std::max(textHeight, 0) + kBandMargin : 2 * kBorder);
  if (newWidth * newHeight > kPGMaxPixels)
    throw EPGInvalidSize(TPGMsg::PictureTooLarge,
                         std::to_string(newWidth) + " x " + std::to_string(newHeight));

  tmp.SetSize(int(newWidth), int(newHeight), picture.PixelFormat());
  copyPalette(tmp, picture);
  tmp.Fill(fillColor);
  tmp.CopyRect(offset, offset, picture, 0, 0, h, w);
  if (caption) {
    TPGCanvas& canvas = tmp.Canvas();
    canvas.FontColor = caption->FontColor;
    canvas.BrushStyle = TPGBrushStyle::Clear;
    canvas.TextOut(kCaptionX, border ? h + 4 : h + 2, caption->Text);
    canvas.BrushStyle = TPGBrushStyle::Solid;
  }
  picture.Assign(&tmp);
}

TColor PGContrastingTextColor(TColor fillColor) {
  const unsigned luma = 299 * PGRed(fillColor) + 587 * PGGreen(fillColor) + 114 * PGBlue(fillColor);
  return luma < 128 * 1000 ? PGRGB(255, 255, 255) : PGRGB(0, 0, 0);
}
