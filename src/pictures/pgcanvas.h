// Drawing surface of a TPixelGraphic: text, brush and rectangles through
// QPainter.  Drawing goes to a 32-bit copy of the picture that is written back
// into the picture's rows before any direct pixel access (or on
// ReleaseCanvasHandles).  Only the parts that drawing touches are copied in
// and written back (a caption on a large picture costs a strip, not the
// picture), and palette pictures only get new indices where the colour changed.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>
#include <memory>

#include "pixelgraphic.h"

class QPainter;
class TPGRowReader;

enum class TPGBrushStyle { Solid, Clear };

class TPGCanvas {
 public:
  explicit TPGCanvas(TPixelGraphic& owner);
  ~TPGCanvas();
  TPGCanvas(const TPGCanvas&) = delete;
  TPGCanvas& operator=(const TPGCanvas&) = delete;

  // Font of text output; Font.pixelSize() (or pointSize) as the caller chose.
  QFont Font;
  TColor FontColor = 0;
  TPGBrushStyle BrushStyle = TPGBrushStyle::Solid;
  TColor BrushColor = PGRGB(255, 255, 255);
  TColor PenColor = 0;

  int TextHeight(const QString& text) const;
  int TextWidth(const QString& text) const;
  // Text with its top-left corner at (x, y); a solid brush fills the text box
  // (TextWidth x TextHeight) first.
  void TextOut(int x, int y, const QString& text);
  // Fills [x1, x2) x [y1, y2) with the brush colour (nothing for a clear brush).
  void FillRect(int x1, int y1, int x2, int y2);
  // Outline of [x1, x2) x [y1, y2) in the pen colour, the inside filled with
  // the brush unless it is clear.
  void Rectangle(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  // A line in the pen colour from the current position to (x, y), both ends
  // drawn; (x, y) becomes the current position.
  void LineTo(int x, int y);

  // Writes pending drawing back into the owner's rows and ends the session.
  void Flush();
  bool Active() const { return painter_ != nullptr; }

  // Ends the drawing session of every picture.
  static void FlushAll();

 private:
  // The painter for drawing inside `rect`, with that part of the picture in
  // the surface; the session starts on demand.  nullptr for an empty
  // picture, on which drawing does nothing.
  QPainter* begin(const QRect& rect);
  void writeBack();

  TPixelGraphic& owner_;
  QImage surface_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<TPGRowReader> rows_;  // the owner's rows as the session found them
  QRegion loaded_;                      // parts of the surface copied from the rows
  QRect dirty_;
  int penX_ = 0;
  int penY_ = 0;
};
