/*
 * Shows a TPixelGraphic inside a scroll area at a display size that PGStretchSize derives from the
 * stretch, the zoom and the client size. TPicBox is the scrolled child: it hands its paints and
 * mouse events back to TPGImage. The picture at display size is prepared whole into cache_, on a
 * std::thread unless UseThread is off, and arrives as a posted event tagged with a generation
 * number. Until it arrives, PaintBox draws the old cache or scales just the exposed part. Any
 * change of picture or display size stops the worker, drops the cache and schedules a new
 * preparation from the event loop, held back while the picture reports progress. A selection kept
 * in picture pixels is drawn as a two-coloured marching frame, and the mouse pans, moves, resizes
 * or creates it according to the action mode.
 */
#include "gui/viewer/pictureviewer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "gui/common/qtglue.h"
#include "pictures/pgerrors.h"

// ---- the paint box ----

TPicBox::TPicBox(TPGImage& viewer) : QWidget(&viewer), viewer_(viewer) {
  setObjectName(QStringLiteral("PicBox"));
  // Every pixel is painted: lets scrolling move what is already on screen.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

void TPicBox::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  // Each rectangle of the exposed region is drawn on its own, so scaling on the spot covers only
  // what was exposed; the selection frame is drawn last, on top.
  for (const QRect& r : event->region()) viewer_.PaintBox(painter, r);
  viewer_.PaintSelection(painter);
}

void TPicBox::mousePressEvent(QMouseEvent* event) { viewer_.MousePress(event); }
void TPicBox::mouseMoveEvent(QMouseEvent* event) { viewer_.MouseMove(event); }
void TPicBox::mouseReleaseEvent(QMouseEvent* event) { viewer_.MouseRelease(event); }

void TPicBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && viewer_.PicBoxOnDblClick) viewer_.PicBoxOnDblClick();
}

// ---- the viewer ----

namespace {

// A type registered once at startup, so prepared results cannot clash with other custom events.
const QEvent::Type kPreparedEvent = QEvent::Type(QEvent::registerEventType());

// The background preparation's result, posted to the viewer.
class TPreparedEvent : public QEvent {
 public:
  // Generation is compared with generation_ when the event arrives, so results of superseded runs
  // are thrown away.
  TPreparedEvent(unsigned generation, QImage image)
      : QEvent(kPreparedEvent), Generation(generation), Image(std::move(image)) {}
  unsigned Generation;
  QImage Image;
};


constexpr int kHandle = 5;     // edge of a selection handle
constexpr int kGrip = 4;       // how near an edge a press grabs it
// Bit flags, so that a corner is the combination of two edges, such as kEdgeLeft | kEdgeTop.
constexpr int kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8;

}  // namespace

TPGImage::TPGImage(QWidget* parent)
    : QScrollArea(parent), picture_(std::make_unique<TPixelGraphic>()) {
  setObjectName(QStringLiteral("PGImage"));
  picBox_ = new TPicBox(*this);
  setWidget(picBox_);
  // Relayout sizes the box to the display size, so scroll bars appear whenever the picture is
  // larger than the viewport.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setBackgroundRole(QPalette::Dark);
  picBox_->resize(0, 0);
  HookPicture();
  // Every 50 ms the phase flips, which swaps the two frame colours; passing an empty old rectangle
  // repaints only the current frame.
  marchTimer_.setInterval(50);
  connect(&marchTimer_, &QTimer::timeout, this, [this] {
    marchPhase_ = !marchPhase_;
    UpdateSelectionArea(QRect());
  });
}

// The worker captures this, so it must be joined before any member goes away.
TPGImage::~TPGImage() { StopPreparing(); }

// ---- the picture ----

void TPGImage::HookPicture() {
  TPixelGraphic* pic = picture_.get();
  pic->OnChange = [this](TPixelGraphic* sender) {
    // Changes reported by any graphic other than the one now held are ignored.
    if (sender == picture_.get()) PixelGraphicChanged();
  };
  pic->OnProgressStart = [this](TPixelGraphic* sender) {
    // progressDepth_ counts nested progress reports. Preparation waits while it is above 0, and
    // the last end starts any run requested in the meantime; the max guards against an end without
    // a start.
    ++progressDepth_;
    if (OnPixelGraphicProgressStart) OnPixelGraphicProgressStart(sender);
  };
  pic->OnProgress = [this](TPixelGraphic* sender, int step, int max, bool& abort) {
    if (OnPixelGraphicProgress) OnPixelGraphicProgress(sender, step, max, abort);
  };
  pic->OnProgressEnd = [this](TPixelGraphic* sender) {
    progressDepth_ = std::max(0, progressDepth_ - 1);
    if (OnPixelGraphicProgressEnd) OnPixelGraphicProgressEnd(sender);
    if (progressDepth_ == 0 && restartPending_) SchedulePreparing();
  };
}

TPixelGraphic& TPGImage::PixelGraphic() {
  // A running preparation is replaced by one scheduled from the event loop.
  if (Preparing()) {
    StopPreparing();
    SchedulePreparing();
  }
  // Whatever Preparing reports, no joinable worker remains after this, so the caller can change
  // the picture while no worker reads it.
  StopPreparing();
  return *picture_;
}

void TPGImage::SetPicture(std::unique_ptr<TPixelGraphic> picture) {
  StopPreparing();
  picture_ = std::move(picture);
  HookPicture();
  // Progress begun by the old picture can never end on this one, so the count restarts at 0.
  progressDepth_ = 0;
  PixelGraphicChanged();
}

void TPGImage::AssignPixelGraphic(const TPixelGraphic* picture) {
  auto copy = std::make_unique<TPixelGraphic>();
  // A null source leaves the viewer with an empty picture.
  if (picture) {
    StopPreparing();
    copy->Assign(picture);
  }
  SetPicture(std::move(copy));
}

void TPGImage::AdoptPixelGraphic(std::unique_ptr<TPixelGraphic> picture) {
  SetPicture(picture ? std::move(picture) : std::make_unique<TPixelGraphic>());
}

std::unique_ptr<TPixelGraphic> TPGImage::CopyOfPixelGraphic() {
  auto copy = std::make_unique<TPixelGraphic>();
  // Going through PixelGraphic() stops preparation while the copy reads the picture.
  copy->Assign(&PixelGraphic());
  return copy;
}

void TPGImage::SetFileName(const QString& name) {
  // Because it is a scoped object, the wait cursor is restored on every way out, including an
  // exception from loading.
  struct THourGlass {
    bool on;
    explicit THourGlass(bool show) : on(show) {
      if (on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~THourGlass() {
      if (on) QGuiApplication::restoreOverrideCursor();
    }
  } hourGlass(ShowHourGlass);
  // The old picture and name are dropped first; if loading leaves by an exception, the viewer
  // stays empty with no name.
  StopPreparing();
  fileName_.clear();
  SetPicture(std::make_unique<TPixelGraphic>());
  // A name with no file part, such as an empty string or one ending in a separator, only clears
  // the viewer.
  if (!QFileInfo(name).fileName().isEmpty()) {
    auto pic = std::make_unique<TPixelGraphic>();
    pic->ReadWarningAction = ReadWarningAction;
    pic->SaveColorResWarningAction = SaveColorResWarningAction;
    pic->BackGroundColor = backGroundColor_;
    pic->Dither = Dither;
    pic->DitherErrorLimit = DitherErrorLimit;
    pic->RGBWeighting = RGBWeighting;
    // Reading reports its progress like any other work on the shown picture.
    pic->OnProgressStart = picture_->OnProgressStart;
    pic->OnProgress = picture_->OnProgress;
    pic->OnProgressEnd = picture_->OnProgressEnd;
    pic->LoadFromFile(name);
    SetPicture(std::move(pic));
  }
  fileName_ = name;
}

void TPGImage::SaveToFile(const QString& name) {
  TPixelGraphic& pic = PixelGraphic();
  // An empty picture is refused before anything is written.
  if (pic.Empty()) throw EPGEmpty(TPGMsg::IsEmpty, "PixelGraphic");
  pic.SaveColorResWarningAction = SaveColorResWarningAction;
  pic.SaveToFile(name);
}

void TPGImage::PixelGraphicChanged() {
  StopPreparing();
  // The old scaled picture is kept for painting only when KeepOldPaintPixelGraphic is set;
  // otherwise it is dropped.
  if (KeepOldPaintPixelGraphic && !cache_.isNull()) oldCache_ = cache_;
  if (!KeepOldPaintPixelGraphic) oldCache_ = QImage();
  cache_ = QImage();
  // Fits the selection to the new size. For example, a 100x100 selection at (50,50) on a 120x80
  // picture becomes 100x80 at (20,0).
  SetSelectionQuiet(sel_);
  Relayout();
  picBox_->update();
  SchedulePreparing();
  UpdateMarching();
}

// ---- preparation ----

void TPGImage::StopPreparing() {
  if (!worker_.joinable()) return;
  // PGRenderRect watches abort_. It is cleared after the join so the next run does not start out
  // aborted.
  abort_ = true;
  worker_.join();
  abort_ = false;
}

void TPGImage::SchedulePreparing() {
  // The flag stays set during progress, so OnProgressEnd can start the run later.
  restartPending_ = true;
  if (progressDepth_ > 0) return;
  // From the event loop, never inside a change: whoever holds PixelGraphic()
  // may go on changing the picture until it returns there.
  QTimer::singleShot(0, this, [this] {
    // Checked again when the timer fires, because progress may have begun or another start may
    // have run since.
    if (restartPending_ && progressDepth_ == 0) StartPreparing();
  });
}

void TPGImage::StartPreparing() {
  restartPending_ = false;
  StopPreparing();
  if (picture_->Empty() || display_.isEmpty() || Prepared()) return;
  // Above this size nothing is cached; PaintBox renders each exposed part on demand instead.
  if (qint64(display_.width()) * display_.height() > kPGPaintCacheMaxPixels) return;
  TPGPixelSource source = TPGPixelSource::Of(*picture_);
  const QRect all(QPoint(0, 0), display_);
  // Without a thread, rendering happens here and shows at once.
  if (!UseThread) {
    PGRenderRect(source, display_, all, stretchMode_, cache_);
    oldCache_ = QImage();
    picBox_->update();
    return;
  }
  // Each start gets a new number; only an event carrying the latest number is used.
  const unsigned generation = ++generation_;
  // The mode and size are copied for the thread, so later changes on the GUI thread do not reach
  // it.
  const TStretchMode mode = stretchMode_;
  const QSize size = display_;
  workerDone_ = false;
  worker_ = std::thread([this, source = std::move(source), size, all, mode, generation] {
    QImage image;
    // Only a render that returned true is posted; otherwise the run ends with no result.
    if (PGRenderRect(source, size, all, mode, image, &abort_))
      QCoreApplication::postEvent(this, new TPreparedEvent(generation, std::move(image)));
    // Tells event() it can join without blocking; each new start sets it back to false first.
    workerDone_ = true;
  });
}

void TPGImage::WaitPrepared() {
  // Starts a pending run at once rather than waiting for the timer, then blocks and delivers its
  // result directly.
  if (restartPending_ && progressDepth_ == 0) StartPreparing();
  if (worker_.joinable()) worker_.join();
  QCoreApplication::sendPostedEvents(this, kPreparedEvent);
}

bool TPGImage::event(QEvent* event) {
  if (event->type() != kPreparedEvent) return QScrollArea::event(event);
  auto* prepared = static_cast<TPreparedEvent*>(event);
  if (worker_.joinable() && workerDone_) worker_.join();
  // A result whose size no longer matches display_ is dropped even when its generation is current.
  if (prepared->Generation == generation_ && prepared->Image.size() == display_) {
    cache_ = std::move(prepared->Image);
    oldCache_ = QImage();
    picBox_->update();
  }
  return true;
}

// ---- layout ----

QSize TPGImage::ClientSize() const {
  // The viewer without scroll bars: what a fitted picture may fill.
  return contentsRect().size();
}

void TPGImage::Relayout() {
  const QSize picture(picture_->Width(), picture_->Height());
  // An empty picture gives an invalid size, and the box shrinks to 0x0.
  const QSize d = picture_->Empty() ? QSize() : PGStretchSize(stretch_, picture, ClientSize(), zoom_);
  if (d != display_) {
    StopPreparing();
    if (KeepOldPaintPixelGraphic && !cache_.isNull()) oldCache_ = cache_;
    cache_ = QImage();
    display_ = d;
    SchedulePreparing();
  }
  picBox_->resize(d.isValid() ? d : QSize(0, 0));
}

void TPGImage::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  Relayout();
}

void TPGImage::SetStretch(TStretch stretch) {
  stretch_ = stretch;
  Relayout();
}

void TPGImage::SetZoomFactor(double zoom) {
  QScrollBar* h = horizontalScrollBar();
  QScrollBar* v = verticalScrollBar();
  const QSize view = viewport()->size();
  const QSize old = display_;
  // The fraction of the picture at the viewport centre is kept across the zoom. For example,
  // display 1000 wide, viewport 400 and scroll 300 give fx 0.5; at a new width of 2000 the scroll
  // becomes 2000 * 0.5 - 200 = 800.
  const double fx = old.width() > 0 ? (h->value() + view.width() / 2.0) / old.width() : 0.5;
  const double fy = old.height() > 0 ? (v->value() + view.height() / 2.0) / old.height() : 0.5;
  zoom_ = zoom;
  Relayout();
  h->setValue(int(fx * display_.width() - view.width() / 2.0));
  v->setValue(int(fy * display_.height() - view.height() / 2.0));
}

void TPGImage::SetStretchMode(TStretchMode mode) {
  // The same mode again changes nothing and keeps the prepared picture.
  if (mode == stretchMode_) return;
  stretchMode_ = mode;
  StopPreparing();
  cache_ = QImage();
  picBox_->update();
  SchedulePreparing();
}

void TPGImage::SetCenter(bool center) {
  center_ = center;
  setAlignment(center ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignTop);
}

// Only pictures read later through SetFileName get this colour.
void TPGImage::SetBackGroundColor(TColor color) { backGroundColor_ = color; }

// ---- painting ----

void TPGImage::PaintBox(QPainter& painter, const QRect& rect) {
  const QRect r = rect & QRect(QPoint(0, 0), display_);
  // Parts outside the picture, or any part when there is no picture, are filled with the
  // background shade.
  if (r.isEmpty() || picture_->Empty()) {
    painter.fillRect(rect, palette().color(QPalette::Dark));
    return;
  }
  if (Prepared()) {
    painter.drawImage(r.topLeft(), cache_, r);
    return;
  }
  if (KeepOldPaintPixelGraphic && !oldCache_.isNull()) {
    painter.save();
    painter.setClipRect(r);
    // The old cache is stretched to the current display size and clipped to the part being
    // painted.
    painter.drawImage(QRect(QPoint(0, 0), display_), oldCache_);
    painter.restore();
    return;
  }
  // Scaled on the spot: quickly while the prepared picture is on its way,
  // properly when the size is too large to prepare whole.
  const bool cacheable = qint64(display_.width()) * display_.height() <= kPGPaintCacheMaxPixels;
  QImage part;
  // A picture that can be cached is scaled quickly, since the proper one is coming; one too large
  // is scaled in the chosen mode every time.
  PGRenderRect(TPGPixelSource::Of(*picture_), display_, r, cacheable ? smFast : stretchMode_, part);
  painter.drawImage(r.topLeft(), part);
}

QRect TPGImage::SelectionOnScreen() const {
  const int w = picture_->Width(), h = picture_->Height();
  if (w <= 0 || h <= 0 || display_.isEmpty()) return {};
  // Picture pixels map to screen pixels. For example, with a picture 400 wide shown 200 wide, a
  // selection at left 10 and width 1 gives x0 5 and sx(11) 5, so x1 is raised to 6 and the frame
  // is still one pixel wide.
  auto sx = [&](qint64 x) { return int(x * display_.width() / w); };
  auto sy = [&](qint64 y) { return int(y * display_.height() / h); };
  const int x0 = sx(sel_.left()), y0 = sy(sel_.top());
  const int x1 = std::max(x0 + 1, sx(qint64(sel_.left()) + sel_.width()));
  const int y1 = std::max(y0 + 1, sy(qint64(sel_.top()) + sel_.height()));
  return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

void TPGImage::PaintSelection(QPainter& painter) {
  if (!selection_ || picture_->Empty()) return;
  const QRect r = SelectionOnScreen();
  const QColor c1 = ToQColor(marchPhase_ ? selColor2_ : selColor1_);
  const QColor c2 = ToQColor(marchPhase_ ? selColor1_ : selColor2_);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setBrush(Qt::NoBrush);
  // A 1-pixel outline of a QRect covers one column and row beyond it.
  const QRect frame = r.adjusted(0, 0, -1, -1);
  // A solid line in one colour under a dashed line in the other gives two-colour dashes; swapping
  // the colours makes them march.
  painter.setPen(QPen(c1, 1));
  painter.drawRect(frame);
  QPen dash(c2, 1);
  dash.setDashPattern({4, 4});
  painter.setPen(dash);
  painter.drawRect(frame);
  if (actionMode_ == amMoveResizeCreateSelection) {
    painter.setPen(QPen(c2, 1));
    painter.setBrush(c1);
    // Handles sit at the four corners and the four edge midpoints; the centre is skipped.
    const int xs[3] = {r.left(), r.center().x(), r.right()};
    const int ys[3] = {r.top(), r.center().y(), r.bottom()};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i)
        if (i != 1 || j != 1)
          painter.drawRect(xs[i] - kHandle / 2, ys[j] - kHandle / 2, kHandle - 1, kHandle - 1);
  }
  painter.restore();
}

void TPGImage::UpdateMarching() {
  if (selection_ && !picture_->Empty())
    marchTimer_.start();
  else
    marchTimer_.stop();
}

// Repaints the frame (and where it was): only the edges, not the inside.
void TPGImage::UpdateSelectionArea(const QRect& oldOnScreen) {
  const int m = kHandle;
  for (const QRect& r : {oldOnScreen, selection_ ? SelectionOnScreen() : QRect()}) {
    if (r.isEmpty()) continue;
    // A band of kHandle pixels around each edge covers the handles; the inside is left out only
    // when the frame is wide and tall enough to have one.
    QRegion frame(r.adjusted(-m, -m, m, m));
    if (r.width() > 2 * m && r.height() > 2 * m) frame -= QRegion(r.adjusted(m, m, -m, -m));
    picBox_->update(frame);
  }
}

// ---- the selection ----

QRect TPGImage::ClampSelection(QRect r) const {
  // Each side is at least 1 and at most the picture's side, and the rectangle is moved inside. For
  // example, on a 100x100 picture, 30x30 at (90,-5) becomes 30x30 at (70,0).
  r = r.normalized();
  r.setWidth(std::max(1, r.width()));
  r.setHeight(std::max(1, r.height()));
  const int w = picture_->Width(), h = picture_->Height();
  if (w <= 0 || h <= 0) return r;
  r.setWidth(std::min(r.width(), w));
  r.setHeight(std::min(r.height(), h));
  r.moveLeft(std::clamp(r.left(), 0, w - r.width()));
  r.moveTop(std::clamp(r.top(), 0, h - r.height()));
  return r;
}

void TPGImage::SetSelectionQuiet(const QRect& rect) {
  // Taken before sel_ changes, so the old frame's place is repainted too.
  const QRect before = selection_ ? SelectionOnScreen() : QRect();
  sel_ = ClampSelection(rect);
  UpdateSelectionArea(before);
}

void TPGImage::SetSelectionRect(const QRect& rect) {
  SetSelectionQuiet(rect);
  if (OnSelectionChange) OnSelectionChange();
}

void TPGImage::SetSelection(bool on) {
  const QRect before = selection_ ? SelectionOnScreen() : QRect();
  selection_ = on;
  UpdateMarching();
  UpdateSelectionArea(before);
  if (OnSelectionChange) OnSelectionChange();
}

void TPGImage::SetSelectionColors(TColor color1, TColor color2) {
  selColor1_ = color1;
  selColor2_ = color2;
  UpdateSelectionArea(QRect());
}

void TPGImage::SetActionMode(TActionMode mode) {
  actionMode_ = mode;
  drag_ = TDrag::None;
  UpdateSelectionArea(QRect());
}

void TPGImage::SetPicBoxCursor(const QCursor& cursor) {
  picBoxCursor_ = cursor;
  picBox_->setCursor(cursor);
}

// ---- the mouse ----

QPoint TPGImage::ToPicture(QPoint p) const {
  const int w = picture_->Width(), h = picture_->Height();
  if (display_.isEmpty() || w <= 0 || h <= 0) return {};
  // Scales and clamps to a valid pixel. For example, on a picture 400 wide shown 200 wide, screen
  // x 150 gives 300, and the far edge 200 gives 399.
  const int x = int(qint64(p.x()) * w / display_.width());
  const int y = int(qint64(p.y()) * h / display_.height());
  return {std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1)};
}

int TPGImage::HitEdges(QPoint p) const {
  if (!selection_) return 0;
  const QRect r = SelectionOnScreen();
  if (!r.adjusted(-kGrip, -kGrip, kGrip, kGrip).contains(p)) return 0;
  int edges = 0;
  // On a frame narrow enough that both sides fall within the grip, the left edge wins, and the top
  // likewise wins over the bottom.
  if (std::abs(p.x() - r.left()) <= kGrip) edges |= kEdgeLeft;
  else if (std::abs(p.x() - r.right()) <= kGrip) edges |= kEdgeRight;
  if (std::abs(p.y() - r.top()) <= kGrip) edges |= kEdgeTop;
  else if (std::abs(p.y() - r.bottom()) <= kGrip) edges |= kEdgeBottom;
  return edges;
}

void TPGImage::MousePress(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || actionMode_ == amNone || picture_->Empty()) return;
  const QPoint p = event->position().toPoint();
  const bool inside = selection_ && SelectionOnScreen().contains(p);
  // Moves and resizes work from this snapshot and the press point, so the offset is not added up
  // over each move.
  dragSel_ = sel_;
  dragStart_ = p;
  drag_ = TDrag::None;
  switch (actionMode_) {
    case amMoveImage: drag_ = TDrag::Pan; break;
    case amMoveSelection:
      if (selection_) drag_ = TDrag::Move;
      break;
    case amMoveSelectionMoveImage: drag_ = inside ? TDrag::Move : TDrag::Pan; break;
    case amMoveResizeCreateSelection:
      // Edges are tested before the inside, so a press near an edge resizes rather than moves.
      if ((dragEdges_ = HitEdges(p)) != 0) {
        drag_ = TDrag::Resize;
      } else if (inside) {
        drag_ = TDrag::Move;
      } else {
        // Starts a new one-pixel selection at the pressed picture pixel, replacing any earlier
        // one.
        drag_ = TDrag::Create;
        const QRect before = selection_ ? SelectionOnScreen() : QRect();
        selection_ = true;
        sel_ = ClampSelection(QRect(ToPicture(p), QSize(1, 1)));
        dragSel_ = sel_;
        marchTimer_.start();
        UpdateSelectionArea(before);
        if (OnSelectionChange) OnSelectionChange();
      }
      break;
    case amNone: break;
  }
  if (drag_ == TDrag::Pan) {
    // Panning uses global positions, because the box itself moves as it scrolls.
    dragStart_ = event->globalPosition().toPoint();
    dragScroll_ = {horizontalScrollBar()->value(), verticalScrollBar()->value()};
  }
}

void TPGImage::MouseMove(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  if (PicBoxOnMouseMove) PicBoxOnMouseMove(event->buttons(), event->modifiers(), p.x(), p.y());
  // A drag also ends when the left button is no longer down, for example when its release was
  // never seen.
  if (drag_ == TDrag::None || !(event->buttons() & Qt::LeftButton)) {
    drag_ = TDrag::None;
    // Hover: show what a press would grab.
    QCursor cursor = picBoxCursor_;
    if (actionMode_ == amMoveResizeCreateSelection || actionMode_ == amMoveSelection ||
        actionMode_ == amMoveSelectionMoveImage) {
      const int e = actionMode_ == amMoveResizeCreateSelection ? HitEdges(p) : 0;
      if ((e & (kEdgeLeft | kEdgeTop)) == (kEdgeLeft | kEdgeTop) ||
          (e & (kEdgeRight | kEdgeBottom)) == (kEdgeRight | kEdgeBottom))
        cursor = Qt::SizeFDiagCursor;
      else if ((e & (kEdgeRight | kEdgeTop)) == (kEdgeRight | kEdgeTop) ||
               (e & (kEdgeLeft | kEdgeBottom)) == (kEdgeLeft | kEdgeBottom))
        cursor = Qt::SizeBDiagCursor;
      else if (e & (kEdgeLeft | kEdgeRight))
        cursor = Qt::SizeHorCursor;
      else if (e & (kEdgeTop | kEdgeBottom))
        cursor = Qt::SizeVerCursor;
      else if (selection_ && SelectionOnScreen().contains(p))
        cursor = Qt::SizeAllCursor;
    }
    // The cursor is set only when its shape changes.
    if (picBox_->cursor().shape() != cursor.shape()) picBox_->setCursor(cursor);
    return;
  }
  if (drag_ == TDrag::Pan) {
    const QPoint d = event->globalPosition().toPoint() - dragStart_;
    // Dragging to the right scrolls left, so the picture follows the pointer.
    horizontalScrollBar()->setValue(dragScroll_.x() - d.x());
    verticalScrollBar()->setValue(dragScroll_.y() - d.y());
    return;
  }
  const int w = picture_->Width(), h = picture_->Height();
  const QPoint q = ToPicture(p);
  QRect r = dragSel_;
  if (drag_ == TDrag::Move) {
    // The screen offset is rounded to whole picture pixels; SetSelectionRect then clamps the moved
    // rectangle to the picture.
    const int dx = int(PGRound((long double)(p.x() - dragStart_.x()) * w / display_.width()));
    const int dy = int(PGRound((long double)(p.y() - dragStart_.y()) * h / display_.height()));
    r.translate(dx, dy);
  } else if (drag_ == TDrag::Create) {
    const QPoint a = dragSel_.topLeft();
    // The pressed pixel stays the anchor, and the rectangle spans from it to the pixel under the
    // pointer, both included.
    r = QRect(QPoint(std::min(a.x(), q.x()), std::min(a.y(), q.y())),
              QPoint(std::max(a.x(), q.x()), std::max(a.y(), q.y())));
  } else {
    // Right and bottom are exclusive here, and each dragged edge stops one pixel short of the
    // opposite one, so the selection never falls below 1x1.
    int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
    if (dragEdges_ & kEdgeLeft) l = std::min(q.x(), rt - 1);
    if (dragEdges_ & kEdgeRight) rt = std::max(q.x() + 1, l + 1);
    if (dragEdges_ & kEdgeTop) t = std::min(q.y(), b - 1);
    if (dragEdges_ & kEdgeBottom) b = std::max(q.y() + 1, t + 1);
    r = QRect(l, t, rt - l, b - t);
  }
  if (r != sel_) SetSelectionRect(r);
  // Scrolls the viewport so the point under the pointer stays visible during a drag.
  ensureVisible(p.x(), p.y(), 0, 0);
}

void TPGImage::MouseRelease(QMouseEvent* event) {
  // Only the left button ends a drag; other buttons are ignored.
  if (event->button() == Qt::LeftButton) drag_ = TDrag::None;
}
