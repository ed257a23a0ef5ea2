#include "pgcanvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <mutex>
#include <set>
#include <vector>

#include "pgrows.h"

namespace {

// Canvases with a drawing session, for FlushAll.  Pictures may be drawn on
// from preview threads, hence the lock.
std::mutex& registryLock() {
  static std::mutex lock;
  return lock;
}

std::set<TPGCanvas*>& activeCanvases() {
  static std::set<TPGCanvas*> canvases;
  return canvases;
}

// Coordinates far outside any picture are brought into a range in which
// QRect's width and height arithmetic cannot overflow.
int bounded(int v) { return std::clamp(v, -(1 << 29), 1 << 29); }

// The pixels [x1, x2) x [y1, y2).
QRect spanRect(int x1, int y1, int x2, int y2) {
  return QRect(QPoint(bounded(x1), bounded(y1)), QPoint(bounded(x2) - 1, bounded(y2) - 1))
      .normalized();
}

QColor qColor(TColor c) { return QColor(int(PGRed(c)), int(PGGreen(c)), int(PGBlue(c))); }

// Columns x0 .. x0 + n - 1 of the reader's row.
void toQRgb(const TPGRowReader& rows, int x0, int n, QRgb* out) {
  if (rows.TrueColor()) {
    const uint8_t* p = rows.Row() + size_t(x0) * 3;
    for (int i = 0; i < n; ++i, p += 3) out[i] = qRgb(p[2], p[1], p[0]);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const TColor c = rows.At(x0 + i);
    out[i] = qRgb(int(PGRed(c)), int(PGGreen(c)), int(PGBlue(c)));
  }
}

TColor fromQRgb(QRgb c) {
  return PGRGB(unsigned(qRed(c)), unsigned(qGreen(c)), unsigned(qBlue(c)));
}

// Font metrics for the resolution of the drawing surface (a QImage), so that
// measuring before drawing gives what drawing will use.
QFontMetrics metrics(const QFont& font) {
  static const QImage device(1, 1, QImage::Format_RGB32);
  return QFontMetrics(font, &device);
}

}  // namespace

TPGCanvas::TPGCanvas(TPixelGraphic& owner) : owner_(owner) {}

TPGCanvas::~TPGCanvas() {
  if (!painter_) return;
  painter_->end();
  std::lock_guard guard(registryLock());
  activeCanvases().erase(this);
}

QPainter* TPGCanvas::begin(const QRect& rect) {
  if (!painter_) {
    if (owner_.Empty()) return nullptr;
    // Left uninitialised: only loaded parts are ever drawn on or read.
    surface_ = QImage(owner_.Width(), owner_.Height(), QImage::Format_RGB32);
    if (surface_.isNull()) return nullptr;  // too large for QImage: drawing is skipped
    rows_ = std::make_unique<TPGRowReader>(owner_);
    painter_ = std::make_unique<QPainter>(&surface_);
    loaded_ = QRegion();
    dirty_ = QRect();
    owner_.pendingDrawing_ = true;
    std::lock_guard guard(registryLock());
    activeCanvases().insert(this);
  }
  const QRect area = rect & surface_.rect();
  for (const QRect& part : QRegion(area) - loaded_)
    for (int y = part.top(); y <= part.bottom(); ++y) {
      rows_->SetRow(y);
      toQRgb(*rows_, part.x(), part.width(),
             reinterpret_cast<QRgb*>(surface_.scanLine(y)) + part.x());
    }
  loaded_ |= area;
  dirty_ |= area;
  painter_->setClipRect(area);
  return painter_.get();
}

int TPGCanvas::TextHeight(const QString&) const { return metrics(Font).height(); }

int TPGCanvas::TextWidth(const QString& text) const {
  return metrics(Font).horizontalAdvance(text);
}

void TPGCanvas::TextOut(int x, int y, const QString& text) {
  x = bounded(x);
  y = bounded(y);
  const QFontMetrics fm = metrics(Font);
  const QRect box(x, y, fm.horizontalAdvance(text), fm.height());
  // Glyphs may reach beyond their advance (italics, smoothing).
  QPainter* painter =
      begin(box | fm.boundingRect(text).translated(x, y + fm.ascent()).adjusted(-2, -2, 2, 2));
  if (!painter) return;
  if (BrushStyle == TPGBrushStyle::Solid) painter->fillRect(box, qColor(BrushColor));
  painter->setFont(Font);
  painter->setPen(qColor(FontColor));
  painter->drawText(x, y + fm.ascent(), text);
}

void TPGCanvas::FillRect(int x1, int y1, int x2, int y2) {
  if (BrushStyle == TPGBrushStyle::Clear) return;
  const QRect rect = spanRect(x1, y1, x2, y2);
  if (QPainter* painter = begin(rect)) painter->fillRect(rect, qColor(BrushColor));
}

void TPGCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  const QRect rect = spanRect(x1, y1, x2, y2);
  QPainter* painter = begin(rect);
  if (!painter) return;
  if (BrushStyle == TPGBrushStyle::Solid) painter->fillRect(rect, qColor(BrushColor));
  painter->setPen(qColor(PenColor));
  painter->setBrush(Qt::NoBrush);
  // A 1-pixel outline of QRect(x, y, w, h) covers w + 1 columns.
  painter->drawRect(rect.adjusted(0, 0, -1, -1));
}

void TPGCanvas::MoveTo(int x, int y) {
  penX_ = bounded(x);
  penY_ = bounded(y);
}

void TPGCanvas::LineTo(int x, int y) {
  x = bounded(x);
  y = bounded(y);
  if (QPainter* painter = begin(QRect(QPoint(penX_, penY_), QPoint(x, y)).normalized())) {
    painter->setPen(qColor(PenColor));
    painter->drawLine(penX_, penY_, x, y);
  }
  MoveTo(x, y);
}

void TPGCanvas::Flush() {
  if (!painter_) return;
  painter_->end();
  painter_.reset();
  rows_.reset();
  {
    std::lock_guard guard(registryLock());
    activeCanvases().erase(this);
  }
  // Cleared first: writing back goes through the owner's row access, which
  // would otherwise flush again.
  owner_.pendingDrawing_ = false;
  writeBack();
  surface_ = QImage();
  loaded_ = QRegion();
  owner_.Changed();
}

void TPGCanvas::writeBack() {
  const QRect rect = dirty_ & surface_.rect();
  dirty_ = QRect();
  if (rect.isEmpty()) return;
  TPGRowReader current(owner_);
  TPGRowWriter writer(owner_, rect.x(), rect.width(), false);
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const QRgb* drawn = reinterpret_cast<const QRgb*>(surface_.constScanLine(y)) + rect.x();
    current.SetRow(y);
    writer.SetRow(y, false);
    for (int i = 0; i < rect.width(); ++i) {
      const TColor color = fromQRgb(drawn[i]);
      if (color != current.At(rect.x() + i)) writer.Put(i, color);
    }
  }
}

void TPGCanvas::FlushAll() {
  std::vector<TPGCanvas*> canvases;
  {
    std::lock_guard guard(registryLock());
    canvases.assign(activeCanvases().begin(), activeCanvases().end());
  }
  for (TPGCanvas* canvas : canvases) canvas->owner_.FlushCanvas();
}

// ---------------------------------------------------------------------------

TPGCanvas& TPixelGraphic::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TPGCanvas>(*this);
  return *canvas_;
}

void TPixelGraphic::ReleaseCanvasHandles() { TPGCanvas::FlushAll(); }

void TPixelGraphic::FlushCanvas() const {
  // Nothing is written unless drawing is pending, so that threads which only
  // read a picture (previews, paint preparation) may do so side by side.
  if (!pendingDrawing_) return;
  if (canvas_) canvas_->Flush();
  pendingDrawing_ = false;
}

QImage TPixelGraphic::ToQImage() const {
  if (Empty()) return {};
  QImage image(width_, height_, QImage::Format_RGB32);
  TPGRowReader reader(*this);
  for (int y = 0; y < height_; ++y) {
    reader.SetRow(y);
    toQRgb(reader, 0, width_, reinterpret_cast<QRgb*>(image.scanLine(y)));
  }
  return image;
}

void TPixelGraphic::FromQImage(const QImage& image) {
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  BeginUpdate();
  try {
    SetSize(rgb.width(), rgb.height(), pf24Bit);
  } catch (...) {
    EndUpdate();
    throw;
  }
  for (int y = 0; y < height_; ++y) {
    const QRgb* in = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uint8_t* p = ScanLine(y);
    for (int x = 0; x < width_; ++x, p += 3) {
      p[0] = uint8_t(qBlue(in[x]));
      p[1] = uint8_t(qGreen(in[x]));
      p[2] = uint8_t(qRed(in[x]));
    }
  }
  EndUpdate();
}
