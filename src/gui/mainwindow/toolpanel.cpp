/*
 * Lays out a frame's direct child widgets and docks the frame to an edge of its parent. A drag
 * with the left button moves the panel inside the parent. On release, DockAfterDrag checks which
 * edge it crossed, and DragEnded calls the matching Dock method or FloatingLayout. Each Dock
 * method lays out the children, sets dock_, then Align stretches the panel along that edge. All
 * sizes come from the first child only, so the children are expected to share one size.
 */
#include "gui/mainwindow/toolpanel.h"

#include <QMouseEvent>

namespace {
// The raised frame around the buttons.
constexpr int kPanelMargin = 2;
// A floating panel: three buttons a row under its caption strip.
constexpr int kFloatingColumns = 3;
// The first floating row starts this far down, leaving a strip above the buttons.
constexpr int kFloatingCaptionHeight = 16;
// Extra width and height added to a floating panel's button grid.
constexpr QSize kFloatingFrame(10, 20);
}  // namespace

TToolPanel::TToolPanel(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ToolPanel"));
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Raised);
}

QList<QWidget*> TToolPanel::Children() const {
  return findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
}

// The panel is sized to the first child plus the margin on each side, and the children are placed
// left to right. With 24x24 buttons the panel is 28x28 and the buttons sit at x = 2, 26, 50.
void TToolPanel::RowLayout() {
  const QList<QWidget*> kids = Children();
  if (kids.isEmpty()) return;
  resize(kids.first()->width() + 2 * kPanelMargin, kids.first()->height() + 2 * kPanelMargin);
  int left = kPanelMargin;
  for (QWidget* w : kids) {
    w->move(left, kPanelMargin);
    left += w->width();
  }
}

void TToolPanel::ColumnLayout() {
  const QList<QWidget*> kids = Children();
  if (kids.isEmpty()) return;
  resize(kids.first()->width() + 2 * kPanelMargin, kids.first()->height() + 2 * kPanelMargin);
  int top = kPanelMargin;
  for (QWidget* w : kids) {
    w->move(kPanelMargin, top);
    top += w->height();
  }
}

// dock_ is reset even when there are no children. The row count uses integer division: six 24x24
// buttons give 24*3 + 10 = 82 by 2*24 + 20 = 68, with rows at y = 16 and 40.
void TToolPanel::FloatingLayout() {
  dock_ = TDock::None;
  const QList<QWidget*> kids = Children();
  if (kids.isEmpty()) return;
  const QSize first = kids.first()->size();
  resize(first.width() * kFloatingColumns + kFloatingFrame.width(),
         int(kids.size() / kFloatingColumns) * first.height() + kFloatingFrame.height());
  int left = kPanelMargin, top = kFloatingCaptionHeight, inRow = 0;
  for (QWidget* w : kids) {
    w->move(left, top);
    left += first.width();
    if (++inRow == kFloatingColumns) {
      inRow = 0;
      left = kPanelMargin;
      top += first.height();
    }
  }
}

// dock_ must be set before Align, which switches on it. The height becomes the button height plus
// 6 and Align supplies the full width; DockBottom, DockLeft and DockRight follow the same order.
void TToolPanel::DockTop() {
  RowLayout();
  dock_ = TDock::Top;
  if (const QList<QWidget*> kids = Children(); !kids.isEmpty()) resize(width(), kids.first()->height() + 6);
  Align();
}

void TToolPanel::DockBottom() {
  RowLayout();
  dock_ = TDock::Bottom;
  if (const QList<QWidget*> kids = Children(); !kids.isEmpty()) resize(width(), kids.first()->height() + 6);
  Align();
}

void TToolPanel::DockLeft() {
  ColumnLayout();
  dock_ = TDock::Left;
  if (const QList<QWidget*> kids = Children(); !kids.isEmpty()) resize(kids.first()->width() + 6, height());
  Align();
}

void TToolPanel::DockRight() {
  ColumnLayout();
  dock_ = TDock::Right;
  if (const QList<QWidget*> kids = Children(); !kids.isEmpty()) resize(kids.first()->width() + 6, height());
  Align();
}

// An aligned panel spans its edge of the parent.
void TToolPanel::Align() {
  // Without a parent nothing moves. Bottom and Right use the panel's current height or width, so
  // those must be set before the call.
  const QWidget* p = parentWidget();
  if (!p) return;
  const QSize s = p->size();
  switch (dock_) {
    case TDock::Top: setGeometry(0, 0, s.width(), height()); break;
    case TDock::Bottom: setGeometry(0, s.height() - height(), s.width(), height()); break;
    case TDock::Left: setGeometry(0, 0, width(), s.height()); break;
    case TDock::Right: setGeometry(s.width() - width(), 0, width(), s.height()); break;
    case TDock::None: break;
  }
}

// Tests run in the order Top, Bottom, Left, Right, so a panel pushed past the top and left corner
// docks at the top. In a 400x300 parent, a rect at (10, 280) of 50x30 ends at 310 > 300 and docks
// Bottom.
TToolPanel::TDock TToolPanel::DockAfterDrag(const QRect& r, const QSize& parentSize) {
  if (r.top() < 0) return TDock::Top;
  if (r.top() + r.height() > parentSize.height()) return TDock::Bottom;
  if (r.left() < 0) return TDock::Left;
  if (r.left() + r.width() > parentSize.width()) return TDock::Right;
  return TDock::None;
}

void TToolPanel::DragEnded() {
  const QSize parentSize = parentWidget() ? parentWidget()->size() : QSize();
  switch (DockAfterDrag(geometry(), parentSize)) {
    case TDock::Top: DockTop(); break;
    case TDock::Bottom: DockBottom(); break;
    case TDock::Left: DockLeft(); break;
    case TDock::Right: DockRight(); break;
    case TDock::None: FloatingLayout(); break;
  }
}

// Dragging moves the panel inside its parent as the caption drag of a window would.
void TToolPanel::mousePressEvent(QMouseEvent* event) {
  // A drag starts only for the left button on a child panel. dragOffset_ is the press point in the
  // panel's own coordinates.
  if (event->button() != Qt::LeftButton || !parentWidget() || isWindow()) return QFrame::mousePressEvent(event);
  dragging_ = true;
  dragOffset_ = event->position().toPoint();
}

void TToolPanel::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) return QFrame::mouseMoveEvent(event);
  // Subtracting the press offset keeps the spot the user grabbed under the cursor.
  move(mapToParent(event->position().toPoint()) - dragOffset_);
}

void TToolPanel::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_) return QFrame::mouseReleaseEvent(event);
  dragging_ = false;
  // dragging_ is cleared before docking, so the next move without a press goes back to QFrame.
  DragEnded();
}

