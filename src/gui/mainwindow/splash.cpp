/*
 * Paints the start-up picture with QPainter: a vertical sky gradient, the camera from DrawCamera,
 * and two centred lines of text. TSplashForm puts a TToolPanel over its whole fixed-size window,
 * and the panel holds the picture label and a release label. AppIcon reuses DrawCamera, so the
 * icon and the splash show the same camera.
 */
#include "gui/mainwindow/splash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include "gui/common/qtglue.h"
#include "gui/mainwindow/toolpanel.h"

namespace {
// The client area is 492x372; the picture label is inset 2 px on every side and leaves
// kLabelHeight at the bottom, so it is 488x344, and the release label sits at y = 372 - 2 - 24 =
// 346.
constexpr int kClientWidth = 492, kClientHeight = 372;
constexpr int kLabelHeight = 24;
}  // namespace

// A web camera on its stand, seen from the front, filling `size`.
static void DrawCamera(QPainter& p, const QSizeF& size) {
  // Positions and sizes are fractions of `size`, but pen widths, corner radii and the red dot's
  // offset are fixed pixels. At 488x344 the body is about 176x117 and the lens radius about 42.
  const double w = size.width(), h = size.height();
  const QRectF body(w * 0.32, h * 0.22, w * 0.36, h * 0.34);
  p.setPen(QPen(QColor(30, 30, 36), 3));
  p.setBrush(QColor(235, 235, 240));
  p.drawRoundedRect(body, 18, 18);
  const QPointF centre = body.center();
  const double r = body.height() * 0.36;
  p.setBrush(QColor(40, 44, 56));
  p.drawEllipse(centre, r, r);
  p.setBrush(QColor(70, 120, 200));
  p.drawEllipse(centre, r * 0.6, r * 0.6);
  p.setBrush(QColor(255, 255, 255, 200));
  p.setPen(Qt::NoPen);
  p.drawEllipse(centre + QPointF(-r * 0.22, -r * 0.22), r * 0.16, r * 0.16);
  p.setBrush(QColor(220, 40, 40));
  p.drawEllipse(QPointF(body.right() - 18, body.top() + 16), 5, 5);
  p.setPen(QPen(QColor(30, 30, 36), 3));
  p.setBrush(QColor(90, 90, 100));
  p.drawRect(QRectF(centre.x() - 8, body.bottom(), 16, h * 0.12));
  p.drawRoundedRect(QRectF(centre.x() - w * 0.12, body.bottom() + h * 0.12, w * 0.24, 12), 6, 6);

}

// The pixmap starts uninitialised; the gradient fill covers every pixel before anything else is
// drawn, so no transparent fill is needed.
QPixmap SplashPicture(const QSize& size) {
  QPixmap pixmap(size);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(28, 64, 120));
  sky.setColorAt(0.7, QColor(120, 170, 220));
  sky.setColorAt(1, QColor(236, 200, 140));
  p.fillRect(pixmap.rect(), sky);

  DrawCamera(p, QSizeF(size));
  const double w = size.width(), h = size.height();

  QFont title = p.font();
  title.setPixelSize(int(h * 0.12));
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  // The title band spans 72–88% of the height and the subtitle band 86–94%; both take the full
  // width.
  p.drawText(QRectF(0, h * 0.72, w, h * 0.16), Qt::AlignCenter, QCoreApplication::translate("TSplashForm", "Reruvudod"));
  QFont sub = p.font();
  sub.setPixelSize(int(h * 0.045));
  sub.setBold(false);
  p.setFont(sub);
  p.drawText(QRectF(0, h * 0.86, w, h * 0.08), Qt::AlignCenter, QCoreApplication::translate("TSplashForm", "Web Cam Picture Collection"));
  return pixmap;
}

// panel_ is parented to the form, so Qt deletes it with the form; its geometry is set after
// setFixedSize so that rect() is already the final size.
TSplashForm::TSplashForm() : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint), panel_(new TToolPanel(this)) {
  setObjectName(QStringLiteral("SplashForm"));
  setFixedSize(kClientWidth, kClientHeight);
  panel_->setGeometry(rect());
  auto* picture = new QLabel(panel_);
  picture->setObjectName(QStringLiteral("SplashImage"));
  picture->setGeometry(2, 2, kClientWidth - 4, kClientHeight - 4 - kLabelHeight);
  // The label is sized before the picture is drawn, so the pixmap matches the label exactly.
  picture->setPixmap(SplashPicture(picture->size()));
  auto* release = new QLabel(tr("Release %1").arg(QStringLiteral(RV_VERSION)), panel_);
  release->setObjectName(QStringLiteral("ReleaseLabel"));
  release->setAlignment(Qt::AlignCenter);
  release->setGeometry(2, kClientHeight - 2 - kLabelHeight, kClientWidth - 4, kLabelHeight);
}

// Meant to run before the event loop starts: repaint() paints at once, and processEvents handles
// pending show and paint events but holds back clicks and keys until start-up is done.
void TSplashForm::ShowNow() {
  CentreOnScreen(this);
  show();
  repaint();
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Without a themed icon, the camera is drawn at 16, 32 and 64 px. Scaling by 1.5 and shifting left
// by a quarter of the side moves the body from 32–68% of the width to 23–77%, so the camera fills
// more of the icon.
QIcon AppIcon() {
  QIcon icon = QIcon::fromTheme(QStringLiteral("reruvudod"));
  if (!icon.isNull()) return icon;
  for (int side : {16, 32, 64}) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-side * 0.25, -side * 0.05);
    p.scale(1.5, 1.5);
    DrawCamera(p, QSizeF(side, side));
    icon.addPixmap(pixmap);
  }
  return icon;
}
