// A site's caption font as the font dialog stored it, made a QFont: the
// engine draws captions with it and the site editor's mask test shows them
// the same way.  Header only: the sites layer itself needs no QtGui.
#pragma once

#include <QFont>
#include <cstdlib>

#include "store/storedprops.h"

// A negative height is in pixels, a positive one includes the internal
// leading, and a size is points.
inline QFont CaptionQFont(const TStoredFont& stored) {
  QFont font(stored.Name.isEmpty() ? QStringLiteral("DejaVu Sans") : stored.Name);
  if (stored.Height != 0)
    font.setPixelSize(std::abs(stored.Height));
  else if (stored.Size > 0)
    font.setPointSize(stored.Size);
  else
    font.setPixelSize(13);
  font.setBold(stored.Style & fsBold);
  font.setItalic(stored.Style & fsItalic);
  font.setUnderline(stored.Style & fsUnderline);
  font.setStrikeOut(stored.Style & fsStrikeOut);
  if (stored.Pitch == TFontPitch::fpFixed) font.setFixedPitch(true);
  return font;
}
