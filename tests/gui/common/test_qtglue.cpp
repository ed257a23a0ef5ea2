// The Qt glue: colours keep red in the lowest byte, a stored font draws at one
// height on any paint device and through every path that draws captions, and
// a font chosen in a dialog keeps its size when stored.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPainter>
#include <QPushButton>

#include "gui/common/qtglue.h"
#include "sites/captionfont.h"
#include "store/storedprops.h"

namespace {

TEST(QtGlue, ColourKeepsRedInTheLowestByte) {
  const struct {
    uint32_t stored;
    QColor colour;
  } cases[] = {
      {0x000000FF, QColor(255, 0, 0)},
      {0x0000FF00, QColor(0, 255, 0)},
      {0x00FF0000, QColor(0, 0, 255)},
      {0x00123456, QColor(0x56, 0x34, 0x12)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToQColor(c.stored), c.colour) << std::hex << c.stored;
    EXPECT_EQ(FromQColor(c.colour), c.stored) << std::hex << c.stored;
  }
  // The top byte of a stored colour carries no colour.
  EXPECT_EQ(ToQColor(0xFF0000FF), QColor(255, 0, 0));
}

// Rows that hold ink, from the first to the last.
int InkHeight(const QImage& image) {
  int top = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qGray(image.pixel(x, y)) < 128) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  return top < 0 ? 0 : bottom - top + 1;
}

int DrawnHeight(const QFont& font, int dpi) {
  QImage image(400, 200, QImage::Format_RGB32);
  image.fill(Qt::white);
  const int dotsPerMeter = int(dpi / 0.0254 + 0.5);
  image.setDotsPerMeterX(dotsPerMeter);
  image.setDotsPerMeterY(dotsPerMeter);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(10, 150, QStringLiteral("Hg|"));
  painter.end();
  return InkHeight(image);
}

// The engine draws a site's caption with CaptionQFont, the site editor's mask
// test with the glue's ToQFont, and the picture editor with whatever its font
// dialog chose, stored and read back.  A screen of another dpi than the
// pictures' must not change any of them.
TEST(QtGlue, CaptionFontDrawsAtOneHeightThroughEveryPath) {
  const struct {
    const char* desc;
    TStoredFont stored;
  } cases[] = {
      {"pixel height from a site file", {.Height = -16, .Name = "DejaVu Sans", .Size = 12}},
      {"points only", {.Name = "DejaVu Sans", .Size = 12}},
      {"positive height", {.Height = 20, .Name = "DejaVu Sans"}},
      {"nothing stored", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.desc);
    const QFont engine = CaptionQFont(c.stored);
    const QFont siteEditor = ToQFont(c.stored);
    // The picture editor's font dialog hands back a font in points.
    QFont dialog = ToQFont(c.stored);
    dialog.setPointSizeF(dialog.pixelSize() * 72.0 / 96.0);
    const QFont pictureEditor = ToQFont(FromQFont(dialog, 0));
    const int height = DrawnHeight(engine, 96);
    EXPECT_GT(height, 0);
    for (int dpi : {96, 144}) {
      SCOPED_TRACE(dpi);
      EXPECT_EQ(DrawnHeight(engine, dpi), height);
      EXPECT_EQ(DrawnHeight(siteEditor, dpi), height);
      EXPECT_EQ(DrawnHeight(pictureEditor, dpi), height);
    }
  }
}

TEST(QtGlue, FontKeepsItsSizeAndStyleWhenStored) {
  QFont pixels(QStringLiteral("DejaVu Sans"));
  pixels.setPixelSize(16);
  pixels.setBold(true);
  pixels.setItalic(true);
  const TStoredFont fromPixels = FromQFont(pixels, 0x00123456);
  EXPECT_EQ(fromPixels.Height, -16);
  EXPECT_EQ(fromPixels.Size, 12);
  EXPECT_EQ(fromPixels.Color, 0x00123456);
  EXPECT_EQ(fromPixels.Style, unsigned(fsBold | fsItalic));
  EXPECT_EQ(ToQFont(fromPixels), CaptionQFont(fromPixels));
  EXPECT_EQ(ToQFont(fromPixels).pixelSize(), 16);

  QFont points(QStringLiteral("DejaVu Sans"));
  points.setPointSize(9);
  const TStoredFont fromPoints = FromQFont(points, 0);
  EXPECT_EQ(fromPoints.Size, 9);
  EXPECT_EQ(fromPoints.Height, -12);
}

TEST(QtGlue, OkCancelRowAcceptsAndRejects) {
  for (bool ok : {true, false}) {
    QDialog dialog;
    QDialogButtonBox* row = OkCancelButtons(&dialog);
    QPushButton* button = dialog.findChild<QPushButton*>(ok ? "OKButton" : "CancelButton");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), ok ? "OK" : "Cancel");
    EXPECT_EQ(row->buttons().size(), 2);
    int result = -1;
    QObject::connect(&dialog, &QDialog::finished, [&](int r) { result = r; });
    button->click();
    EXPECT_EQ(result, ok ? QDialog::Accepted : QDialog::Rejected);
  }
}

}  // namespace
