// Edits that make a new picture out of an old one: cutting a rectangle out
// and framing it.  The collector's caption band is built from the same frame,
// so a picture bordered in the editor and one bordered by the collector look
// alike.  A new picture keeps the old one's pixel format, palette and settings:
// a palette picture must not lose its colours to the identity palette of a
// fresh picture.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>
#include <optional>

#include "pixelgraphic.h"

// Width of the border on each side.
inline constexpr int kPGBorder = 4;

// Where a picture lands inside its frame, and the frame's size.
struct TPGFrame {
  int64_t Width = 0, Height = 0;
  int Left = 0, Top = 0;
};

// The frame of a width x height picture with a border and/or a caption band
// whose text is bandTextHeight high.  The band takes the place of the bottom
// border.  Throws EPGInvalidSize when the frame would exceed kPGMaxPixels,
// since no reader would take the saved picture back.
TPGFrame PGFrame(int width, int height, bool border, std::optional<int> bandTextHeight);

// dest takes source's settings (warning actions, background, dithering, gamma).
void PGCopySettings(TPixelGraphic& dest, const TPixelGraphic& source);
// dest, already sized in source's format, takes source's palette (or palette kind).
void PGCopyPalette(TPixelGraphic& dest, const TPixelGraphic& source);

// dest becomes the frame filled with fillColor (the nearest entry for palette
// pictures) with picture copied in.  dest keeps its own settings.
void PGFrameInto(TPixelGraphic& dest, const TPixelGraphic& picture, const TPGFrame& frame,
                 TColor fillColor);

// The picture with a kPGBorder-wide border in fillColor around it.
std::unique_ptr<TPixelGraphic> PGBordered(const TPixelGraphic& picture, TColor fillColor);

// The rectangle rect of the picture, raw pixel for raw pixel.  Pixels of rect
// outside the picture take its BackGroundColor, or raise EPGXYIndexOutOfRange
// when it has RangeCheck set.
std::unique_ptr<TPixelGraphic> PGCropped(const TPixelGraphic& picture, const QRect& rect);
