#include "gui/common/placement.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

TWindowPlacement::TWindowPlacement(QWidget* window, const QString& section, TKeyStore* store,
                                   TFormStorage* storage)
    : widget_(window), storage_(storage ? storage : &own_) {
  if (!storage) {
    own_.IniSection = section;
    own_.Store = store;
    own_.Active = true;
  }
  storage_->Window = &window_;
}

void TWindowPlacement::Capture() {
  if (const QScreen* screen = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen())
    window_.Screen = screen->size();
  // A minimised or maximised window keeps its normal rectangle for the next run.
  const QRect r = widget_->isWindow() ? widget_->normalGeometry() : widget_->geometry();
  const QRect normal = r.isValid() ? r : widget_->geometry();
  TFormPlacement& p = window_.Placement;
  p.Left = normal.left();
  p.Top = normal.top();
  p.Right = normal.left() + normal.width();
  p.Bottom = normal.top() + normal.height();
  p.ShowCmd = widget_->isMinimized() ? 2 : widget_->isMaximized() ? 3 : 1;
}

void TWindowPlacement::Apply() {
  if (window_.PositionRestored) {
    const TFormPlacement& p = window_.Placement;
    const QRect r(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top);
    // The rectangle was taken inside the frame: put it back the same way,
    // or a fixed-size window creeps down by its title bar every run.
    if (window_.Sizeable && r.width() > 0 && r.height() > 0)
      widget_->setGeometry(r);
    else
      widget_->setGeometry(QRect(r.topLeft(), widget_->size()));
  }
  // A window never saved keeps its own first-run size and state.
  if (!window_.StateRestored || !window_.PositionRestored) return;
  switch (window_.State) {
    case TWindowState::wsMinimized: widget_->showMinimized(); break;
    case TWindowState::wsMaximized: widget_->showMaximized(); break;
    case TWindowState::wsNormal: break;
  }
}

bool TWindowPlacement::Restore() {
  Capture();
  storage_->Restore();
  Apply();
  return window_.PositionRestored;
}

void TWindowPlacement::Save() {
  Capture();
  storage_->Save();
}
