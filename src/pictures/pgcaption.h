// The border and caption band the collector stamps on every fresh picture.
#pragma once

#include <QFont>
#include <QString>

#include "pixelgraphic.h"

struct TPGCaption {
  QString Text;  // drawn in the band
  // Its text height sets the band height.  The collector measures its caption
  // mask rather than the formatted caption, so that the band of one site keeps
  // its height whatever the date.
  QString MeasuredText;
  QFont Font;
  TColor FontColor = 0;
};

// Surrounds the picture with a 4-pixel border and/or puts a caption band under
// it, both in fillColor.  caption may be null (border only); with neither a
// border nor a caption the picture is left alone.  On failure the picture is
// unchanged and the drawing contexts are released all the same.
void PGAddBorderAndCaption(TPixelGraphic& picture, bool border, const TPGCaption* caption,
                           TColor fillColor);

// Black, or white on dark fill colours: a caption colour that stays readable.
TColor PGContrastingTextColor(TColor fillColor);
