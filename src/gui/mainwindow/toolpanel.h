// A panel that lays out its child controls in a row, a column or rows of
// three, and docks itself to an edge of its parent when the user drags it
// there.  The start-up splash window is made of one.
#pragma once

#include <QFrame>

class TToolPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TToolPanel(QWidget* parent = nullptr);

  enum class TDock { None, Top, Bottom, Left, Right };
  void RowLayout();
  void ColumnLayout();
  void FloatingLayout();
  void DockTop();
  void DockBottom();
  void DockLeft();
  void DockRight();
  TDock Dock() const { return dock_; }
  // Where a panel dragged to `r` in a parent of `parentSize` docks.
  static TDock DockAfterDrag(const QRect& r, const QSize& parentSize);
  // Docks (or floats) the panel after a drag ended at its current place.
  void DragEnded();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QList<QWidget*> Children() const;
  void Align();
  TDock dock_ = TDock::None;
  QPoint dragOffset_;
  bool dragging_ = false;
};
