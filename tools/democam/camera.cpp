/*
 * Renders and encodes one demo camera's pictures. FrameAt rounds the time down to the start of its
 * slot and builds a new frame only when that slot changes, so every request within one slot gets
 * the same bytes. render paints a moving three-colour gradient with the camera number and the
 * frame's UTC time. encode turns the picture into the configured format, using EncodeGif for GIF
 * and the picture library's writer for the others.
 */
#include "camera.h"

#include <QBuffer>
#include <QDateTime>
#include <QLinearGradient>
#include <QPainter>

#include "gifwriter.h"
#include "pictures/pixelgraphic.h"

TDemoCamera::TDemoCamera(int number, const TDemoOptions& options)
    : number_(number), options_(options) {}

const TDemoCamera::TFrame& TDemoCamera::FrameAt(qint64 nowSeconds) {
  // Rounds down to a multiple of EverySeconds: with 5 seconds, 1003 becomes 1000.
  const qint64 frameTime = nowSeconds - nowSeconds % options_.EverySeconds;
  // frame_ starts with Time -1, so the first call always renders.
  if (frameTime != frame_.Time) frame_ = {frameTime, encode(render(frameTime))};
  return frame_;
}

namespace {

// Writes text in white with a dark outline so it reads on every colour.
void drawLabel(QPainter& painter, const QRect& area, int flags, const QString& text) {
  painter.setPen(QColor(0, 0, 0, 160));
  for (const QPoint offset : {QPoint(-1, 0), QPoint(1, 0), QPoint(0, -1), QPoint(0, 1)})
    painter.drawText(area.translated(offset), flags, text);
  painter.setPen(Qt::white);
  painter.drawText(area, flags, text);
}

}  // namespace

QImage TDemoCamera::render(qint64 frameTime) const {
  const QSize size = options_.Size;
  QImage image(size, QImage::Format_RGB32);
  QPainter painter(&image);

  // Each camera has its own hues; each frame moves the bands by an eighth.
  const int hue = (number_ * 67) % 360;
  const qint64 frameNumber = frameTime / options_.EverySeconds;
  // The bands move one eighth of the width per frame and repeat after eight frames: frame 9 on a
  // 320-pixel picture shifts by 40.
  const double shift = double(frameNumber % 8) * size.width() / 8.0;
  QLinearGradient gradient(shift, 0, shift + size.width(), size.height());
  gradient.setSpread(QGradient::RepeatSpread);
  // Stop 3 uses the same colour as stop 0 because of stop % 3, so the repeated gradient has no
  // seam.
  for (int stop = 0; stop <= 3; ++stop)
    gradient.setColorAt(stop / 3.0, QColor::fromHsv((hue + stop % 3 * 120) % 360, 180, 230));
  painter.fillRect(image.rect(), gradient);

  QFont font = painter.font();
  // A tenth of the height with at least 6 pixels: 24 pixels at 240 rows, 6 at 40.
  font.setPixelSize(qMax(6, size.height() / 10));
  painter.setFont(font);
  const QRect area = image.rect().adjusted(4, 2, -4, -2);
  drawLabel(painter, area, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Camera %1").arg(number_));
  const QString time = QDateTime::fromSecsSinceEpoch(frameTime, Qt::UTC)
                           .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss 'UTC'"));
  drawLabel(painter, area, Qt::AlignRight | Qt::AlignBottom, time);
  return image;
}

QByteArray TDemoCamera::encode(const QImage& image) const {
  if (qstrcmp(options_.Format->Extension, "gif") == 0) return EncodeGif(image);
  TPixelGraphic picture;
  picture.FromQImage(image);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  picture.SaveToStream(buffer, options_.Format->Extension);
  return buffer.data();
}
