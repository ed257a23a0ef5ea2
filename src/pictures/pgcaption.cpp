#include "pgcaption.h"

#include <optional>

#include "pgcanvas.h"
#include "pgedit.h"

namespace {

constexpr int kCaptionX = 2;

// Ends every drawing session when the step is over, also when it failed, so no
// picture is left with drawing that was never written back.
struct TCanvasRelease {
  ~TCanvasRelease() { TPixelGraphic::ReleaseCanvasHandles(); }
};

}  // namespace

void PGAddBorderAndCaption(TPixelGraphic& picture, bool border, const TPGCaption* caption,
                           TColor fillColor) {
  if (!border && !caption) return;
  TCanvasRelease release;
  TPixelGraphic tmp;
  PGCopySettings(tmp, picture);

  std::optional<int> textHeight;
  if (caption) {
    tmp.Canvas().Font = caption->Font;
    textHeight = tmp.Canvas().TextHeight(caption->MeasuredText);
  }
  const int h = picture.Height();
  PGFrameInto(tmp, picture, PGFrame(picture.Width(), h, border, textHeight), fillColor);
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
