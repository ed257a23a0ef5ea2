/*
 * Prints one picture on one page: the page is turned to match the picture's shape, the picture is
 * scaled to fit the printable area with its aspect ratio kept under the printer's horizontal and
 * vertical resolutions, then centred, and the print job is named after the picture's size and
 * colour count.
 */
#include "gui/editor/printpicture.h"

#include <QCoreApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <algorithm>

#include "pictures/pixelgraphic.h"

QRect PGPrintRect(QSize picture, QSize page, int dpiX, int dpiY) {
  if (picture.isEmpty() || page.isEmpty() || dpiX <= 0 || dpiY <= 0) return {};
  // The picture's height in the page's horizontal pixel units.
  const double width = picture.width();
  // Example: a 200x100 picture at 600x300 dpi counts as 200x50; on a 1000x800 page the scale is
  // min(5, 16) = 5, giving 1000x250 placed at (0, 275).
  const double height = picture.height() * double(dpiY) / dpiX;
  const double scale = std::min(page.width() / width, page.height() / height);
  const QSize size(std::max(1, int(width * scale)), std::max(1, int(height * scale)));
  return QRect(QPoint((page.width() - size.width()) / 2, (page.height() - size.height()) / 2), size);
}

QString PGPrintTitle(const QString& applicationTitle, const TPixelGraphic& picture) {
  // The colour count is 2 to the power of the bits per pixel: 24 bits gives 16777216.
  const qint64 colours = qint64(1) << PGBitsPerPixel(picture.PixelFormat());
  return QCoreApplication::translate("PGPrint", "%1 Graphic %2x%3x%4")
      .arg(applicationTitle)
      .arg(picture.Width())
      .arg(picture.Height())
      .arg(colours);
}

bool PGPrint(QPrinter& printer, const TPixelGraphic& picture, const QString& applicationTitle) {
  if (picture.Empty()) return false;
  // The orientation is restored at the end, so the shared printer keeps the user's choice; square
  // pictures do not change it.
  const QPageLayout::Orientation before = printer.pageLayout().orientation();
  if (picture.Width() > picture.Height())
    printer.setPageOrientation(QPageLayout::Landscape);
  else if (picture.Height() > picture.Width())
    printer.setPageOrientation(QPageLayout::Portrait);
  printer.setDocName(PGPrintTitle(applicationTitle, picture));
  bool ok;
  {
    QPainter painter;
    ok = painter.begin(&printer);
    if (ok) {
      const QRect page = painter.viewport();
      const QRect target =
          PGPrintRect(QSize(picture.Width(), picture.Height()), page.size(),
                      printer.logicalDpiX(), printer.logicalDpiY());
      // The target is computed in viewport size and moved by the viewport's top-left corner.
      painter.drawImage(target.translated(page.topLeft()), picture.ToQImage());
      ok = painter.end();
    }
  }
  printer.setPageOrientation(before);
  return ok;
}
