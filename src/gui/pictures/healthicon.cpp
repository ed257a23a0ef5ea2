#include "gui/pictures/healthicon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

#include "engine/longrun.h"

namespace {

// Drawn once at a size that scales down cleanly to a list row; a themed or
// style icon would cost a theme lookup for two small marks.
constexpr int kIconSide = 32;

QIcon Draw(QColor disc, bool cross) {
  QPixmap pixmap(kIconSide, kIconSide);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(disc.darker(140), 2));
  p.setBrush(disc);
  p.drawEllipse(QRectF(2, 2, kIconSide - 4, kIconSide - 4));
  p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
  const qreal a = kIconSide * 0.32, b = kIconSide * 0.68, c = kIconSide / 2.0;
  if (cross) {
    p.drawLine(QPointF(a, a), QPointF(b, b));
    p.drawLine(QPointF(a, b), QPointF(b, a));
  } else {
    // A clock: the picture has not moved on for a while.
    p.drawLine(QPointF(c, c), QPointF(c, a));
    p.drawLine(QPointF(c, c), QPointF(b, c));
  }
  return QIcon(pixmap);
}

}  // namespace

QIcon HealthIcon(int state) {
  switch (state) {
    case hsOffline: {
      static const QIcon offline = Draw(QColor(200, 40, 40), true);
      return offline;
    }
    case hsStale: {
      static const QIcon stale = Draw(QColor(220, 150, 20), false);
      return stale;
    }
    default: return QIcon();
  }
}

// The visit log says how many visits and why; the tooltip only names the state.
QString HealthToolTip(int state) {
  switch (state) {
    case hsOffline:
      return QCoreApplication::translate("THealth", "Camera offline: its last visits failed");
    case hsStale:
      return QCoreApplication::translate("THealth", "Camera stale: its last visits brought no fresh picture");
    default: return QString();
  }
}
