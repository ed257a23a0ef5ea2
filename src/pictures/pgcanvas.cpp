// STUB: to be replaced by the QPainter canvas.
#include "pgcanvas.h"

#include <QPainter>

TPGCanvas::TPGCanvas(TPixelGraphic& owner) : owner_(owner) {}
TPGCanvas::~TPGCanvas() = default;
void TPGCanvas::Flush() { active_ = false; }

TPGCanvas& TPixelGraphic::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TPGCanvas>(*this);
  return *canvas_;
}
void TPixelGraphic::ReleaseCanvasHandles() {}
void TPixelGraphic::FlushCanvas() const {
  if (pendingDrawing_ && canvas_) canvas_->Flush();
  pendingDrawing_ = false;
}
QImage TPixelGraphic::ToQImage() const { return {}; }
void TPixelGraphic::FromQImage(const QImage&) {}
