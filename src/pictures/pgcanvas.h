// Drawing surface of a TPixelGraphic: text, brush and rectangles through
// QPainter.  Drawing goes to a 32-bit copy of the picture that is written back
// into the picture's rows before any direct pixel access (or on
// ReleaseCanvasHandles).
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <memory>

#include "pixelgraphic.h"

class QPainter;

enum class TPGBrushStyle { Solid, Clear };

class TPGCanvas {
 public:
  explicit TPGCanvas(TPixelGraphic& owner);
  ~TPGCanvas();

  // Font of text output; Font.pixelSize() (or pointSize) as the caller chose.
  QFont Font;
  TColor FontColor = 0;
  TPGBrushStyle BrushStyle = TPGBrushStyle::Solid;
  TColor BrushColor = PGRGB(255, 255, 255);
  TColor PenColor = 0;

  int TextHeight(const QString& text);
  int TextWidth(const QString& text);
  // Text with its top-left corner at (x, y); a solid brush fills the text box.
  void TextOut(int x, int y, const QString& text);
  // Fills [x1, x2) x [y1, y2) with the brush colour.
  void FillRect(int x1, int y1, int x2, int y2);
  // Outline in the pen colour, inside filled with the brush unless clear.
  void Rectangle(int x1, int y1, int x2, int y2);
  void MoveTo(int x, int y);
  void LineTo(int x, int y);

  // Writes pending drawing back into the owner's rows and ends the session.
  void Flush();
  bool Active() const { return active_; }

 private:
  QPainter& begin();

  TPixelGraphic& owner_;
  QImage surface_;
  std::unique_ptr<QPainter> painter_;
  bool active_ = false;
  int penX_ = 0;
  int penY_ = 0;
};
