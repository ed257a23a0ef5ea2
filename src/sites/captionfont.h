// A stored font (a site's caption font, the picture editor's text font) made
// a QFont and back.  The engine draws captions with it, the site editor's mask
// test and the picture editor through the window glue that calls it, so a
// caption comes out the same height wherever it is drawn.  Header only: the
// sites layer itself needs no QtGui.
#pragma once

#include <QFont>
#include <cmath>
#include <cstdlib>

#include "store/storedprops.h"

// Stored sizes are meant for a 96-dpi screen.  Pictures have no screen, and a
// point size would follow whichever device draws, so every stored size becomes
// pixels at that one resolution.
inline constexpr int kStoredFontDpi = 96;
inline constexpr int kPointsPerInch = 72;
inline constexpr int kDefaultCaptionPixels = 13;

// A negative height is in pixels; a positive one includes the internal
// leading and is taken as pixels all the same; a size alone is points.
inline int StoredFontPixels(const TStoredFont& stored) {
  if (stored.Height != 0) return std::abs(stored.Height);
  if (stored.Size > 0) return (stored.Size * kStoredFontDpi + kPointsPerInch / 2) / kPointsPerInch;
  return kDefaultCaptionPixels;
}

inline QFont CaptionQFont(const TStoredFont& stored) {
  QFont font(stored.Name.isEmpty() ? QStringLiteral("DejaVu Sans") : stored.Name);
  font.setPixelSize(StoredFontPixels(stored));
  font.setBold(stored.Style & fsBold);
  font.setItalic(stored.Style & fsItalic);
  font.setUnderline(stored.Style & fsUnderline);
  font.setStrikeOut(stored.Style & fsStrikeOut);
  if (stored.Pitch == TFontPitch::fpFixed) font.setFixedPitch(true);
  return font;
}

// A font dialog's choice, in pixels or points, stored with both the pixel
// height and the point size; the colour is not part of a QFont.
inline TStoredFont StoredCaptionFont(const QFont& font, int colour) {
  const int pixels = font.pixelSize() > 0
                         ? font.pixelSize()
                         : int(std::lround(font.pointSizeF() * kStoredFontDpi / kPointsPerInch));
  TStoredFont stored;
  stored.Color = colour;
  stored.Name = font.family();
  stored.Height = -pixels;
  stored.Size = (pixels * kPointsPerInch + kStoredFontDpi / 2) / kStoredFontDpi;
  stored.Pitch = font.fixedPitch() ? TFontPitch::fpFixed : TFontPitch::fpDefault;
  stored.Style = (font.bold() ? unsigned(fsBold) : 0u) | (font.italic() ? unsigned(fsItalic) : 0u) |
                 (font.underline() ? unsigned(fsUnderline) : 0u) | (font.strikeOut() ? unsigned(fsStrikeOut) : 0u);
  return stored;
}
