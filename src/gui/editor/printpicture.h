// Printing one picture on one page, as large as fits.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QPrinter;
class TPixelGraphic;

// The rectangle (in device pixels) a width x height picture takes on a page
// of `page` device pixels whose pixels are dpiX x dpiY: as large as fits with
// square picture pixels on paper, centred.
QRect PGPrintRect(QSize picture, QSize page, int dpiX, int dpiY);

// The print job's title: "<title> Graphic <w>x<h>x<colours>".
QString PGPrintTitle(const QString& applicationTitle, const TPixelGraphic& picture);

// Prints the picture on one page of the printer: landscape for a picture
// wider than high, portrait for one higher than wide, the printer's own
// orientation put back afterwards.  False when the printer could not start.
bool PGPrint(QPrinter& printer, const TPixelGraphic& picture, const QString& applicationTitle);
