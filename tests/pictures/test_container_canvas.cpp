// Drawing on pictures through their canvas, and QImage exchange.
#include <gtest/gtest.h>

#include <QImage>
#include <climits>

#include "pictures/pgcanvas.h"
#include "pictures/pixelgraphic.h"

namespace {

// The background every test fills first; changesAgainst counts the pixels that no longer hold it.
const TColor kWhite = PGRGB(255, 255, 255);

// A fixed pixel size makes TextWidth and TextHeight come out in pixels. The last test also checks
// that this size of 20 is kept after SetSize.
QFont captionFont() {
  QFont font("DejaVu Sans");
  font.setPixelSize(20);
  return font;
}

// Pixels whose colour differs from `background`, and whether all lie in `box`.
struct TChanges {
  // A picture passes the "only inside its box" checks exactly when outside stays 0 and inside is
  // above the wanted minimum.
  int inside = 0, outside = 0;
};

// Scans every pixel row by row. A null QRect() contains no point, so passing it counts every
// differing pixel as outside. The clipping test relies on that.
TChanges changesAgainst(const TPixelGraphic& p, TColor background, const QRect& box) {
  TChanges changes;
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x)
      if (p.PixelColor(x, y) != background)
        ++(box.contains(x, y) ? changes.inside : changes.outside);
  return changes;
}

}  // namespace

// The pixel reads right after drawing also show that drawing is flushed first.
TEST(Canvas, TextChangesPixelsOnlyInsideItsBox) {
  // Runs the same text check for true colour and both palette formats, so each format's drawing
  // path is covered.
  for (TPixelFormat format : {pf24Bit, pf8Bit, pf4Bit}) {
    TPixelGraphic p;
    p.SetSize(200, 60, format);
    // Indexed formats get a grey palette so that black glyphs and the white fill both have
    // matching entries. pf24Bit needs no palette.
    if (format != pf24Bit) p.SetPaletteKind(format == pf8Bit ? pkGray256 : pkGray16);
    p.Fill(kWhite);
    TPGCanvas& canvas = p.Canvas();
    canvas.Font = captionFont();
    canvas.FontColor = 0;
    // A clear brush leaves the box background white, so only glyph pixels count as changes and
    // inside measures the text itself.
    canvas.BrushStyle = TPGBrushStyle::Clear;
    const QString text = "Hello 12:34";
    canvas.TextOut(10, 15, text);
    // Right after TextOut a drawing session is still open. Reading pixels in changesAgainst must
    // close it, which is checked below.
    EXPECT_TRUE(canvas.Active());
    // The box starts at the TextOut origin and has the measured size, so any glyph pixel beyond
    // the measurement shows up as outside.
    const QRect box(10, 15, canvas.TextWidth(text), canvas.TextHeight(text));
    const TChanges changes = changesAgainst(p, kWhite, box);
    EXPECT_FALSE(canvas.Active());
    // Streaming the format names the failing iteration of the loop.
    EXPECT_GT(changes.inside, 40) << int(format);
    EXPECT_EQ(changes.outside, 0) << int(format);
  }
}

// BrushStyle keeps its default here. The test expects that default to paint BrushColor over the
// whole measured box behind the yellow glyphs.
TEST(Canvas, SolidBrushFillsTheTextBox) {
  TPixelGraphic p;
  p.SetSize(120, 40, pf24Bit);
  p.Fill(kWhite);
  TPGCanvas& canvas = p.Canvas();
  canvas.Font = captionFont();
  canvas.BrushColor = PGRGB(0, 0, 200);
  canvas.FontColor = PGRGB(255, 255, 0);
  canvas.TextOut(5, 5, "ab");
  // These are the last covered pixels, with edges inclusive. A width w covers columns 5 to 5+w-1,
  // so right+1 and bottom+1 must stay white.
  const int right = 5 + canvas.TextWidth("ab") - 1, bottom = 5 + canvas.TextHeight("ab") - 1;
  EXPECT_EQ(p.PixelColor(5, 5), PGRGB(0, 0, 200));
  EXPECT_EQ(p.PixelColor(right, bottom), PGRGB(0, 0, 200));
  EXPECT_EQ(p.PixelColor(right + 1, bottom), kWhite);
  EXPECT_EQ(p.PixelColor(5, bottom + 1), kWhite);
}

TEST(Canvas, UnchangedPalettePixelsKeepTheirIndices) {
  // Entries 0 and 1 are both white: a write-back of untouched pixels through
  // NearestPaletteIndex would turn index 1 into 0.
  TPixelGraphic p;
  p.SetSize(30, 10, pf8Bit);
  // Entries 0 and 1 are equal, so only the stored index tells them apart. Entry 2 is the nearest
  // match for the fill colour (250, 10, 10).
  const TColor palette[] = {kWhite, kWhite, PGRGB(255, 0, 0)};
  p.SetPalette(palette, 3);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x) p.SetPixel(x, y, 1);
  p.Canvas().BrushColor = PGRGB(250, 10, 10);
  // The right and bottom edges are exclusive. (2, 2, 5, 4) covers x 2..4 and y 2..3, which matches
  // the condition in the check below.
  p.Canvas().FillRect(2, 2, 5, 4);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 30; ++x)
      ASSERT_EQ(p.Pixel(x, y), (x >= 2 && x < 5 && y >= 2 && y < 4) ? 2u : 1u) << x << "," << y;
}

TEST(Canvas, ShapesCoverTheirDocumentedPixels) {
  TPixelGraphic p;
  p.SetSize(10, 10, pf24Bit);
  p.Fill(kWhite);
  TPGCanvas& canvas = p.Canvas();
  canvas.PenColor = PGRGB(1, 2, 3);
  canvas.BrushColor = PGRGB(9, 9, 9);
  canvas.Rectangle(2, 2, 6, 5);  // outline x 2..5, y 2..4, inside 3..4 x 3
  EXPECT_EQ(p.PixelColor(2, 2), PGRGB(1, 2, 3));
  EXPECT_EQ(p.PixelColor(5, 4), PGRGB(1, 2, 3));
  EXPECT_EQ(p.PixelColor(4, 3), PGRGB(9, 9, 9));
  EXPECT_EQ(p.PixelColor(6, 4), kWhite);
  EXPECT_EQ(p.PixelColor(5, 5), kWhite);

  // LineTo includes its end point (9, 8), because the loop expects all ten pixels of row 8.
  canvas.MoveTo(0, 8);
  canvas.LineTo(9, 8);
  for (int x = 0; x < 10; ++x) ASSERT_EQ(p.PixelColor(x, 8), PGRGB(1, 2, 3)) << x;
  EXPECT_EQ(p.PixelColor(0, 9), kWhite);
  EXPECT_EQ(p.PixelColor(0, 7), kWhite);

  // With a clear brush, FillRect must not touch any pixel.
  canvas.BrushStyle = TPGBrushStyle::Clear;
  canvas.FillRect(0, 0, 10, 10);
  EXPECT_EQ(p.PixelColor(0, 0), kWhite);
}

TEST(Canvas, ExtremeCoordinatesAreClipped) {
  TPixelGraphic p;
  p.SetSize(6, 4, pf24Bit);
  p.Fill(kWhite);
  TPGCanvas& canvas = p.Canvas();
  canvas.Font = captionFont();
  // The text calls at both extremes must neither draw nor overflow. Only the line below may leave
  // marks.
  canvas.TextOut(INT_MAX, INT_MAX, "far away");
  canvas.TextOut(INT_MIN, INT_MIN, "far away");
  canvas.MoveTo(INT_MIN, INT_MAX);  // the diagonal y = -x, through (0, 0) only
  canvas.LineTo(INT_MAX, INT_MIN);
  // The 1x1 box at the origin is the only place the diagonal may touch.
  const TChanges line = changesAgainst(p, kWhite, QRect(0, 0, 1, 1));
  EXPECT_EQ(line.inside, 1);
  EXPECT_EQ(line.outside, 0);
  canvas.BrushColor = PGRGB(3, 3, 3);
  // The fill spans the whole integer range, so it covers the 6x4 picture. Against QRect(), a pixel
  // that is not (3, 3, 3) would count as outside.
  canvas.FillRect(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_EQ(changesAgainst(p, PGRGB(3, 3, 3), QRect()).outside, 0);
}

TEST(Canvas, DirectWritesBetweenSessionsSurvive) {
  TPixelGraphic p;
  p.SetSize(8, 8, pf24Bit);
  p.Fill(kWhite);
  TPGCanvas& canvas = p.Canvas();
  canvas.BrushColor = 0;
  canvas.FillRect(0, 0, 2, 2);
  p.SetPixelColor(7, 7, PGRGB(5, 5, 5));  // flushes the first session
  canvas.FillRect(4, 4, 6, 6);            // a new session starts from the rows
  // Bits() is called while the second session is still open. The reads show that both fills and
  // the direct write between them are kept.
  p.Bits();
  EXPECT_EQ(p.PixelColor(7, 7), PGRGB(5, 5, 5));
  EXPECT_EQ(p.PixelColor(1, 1), 0u);
  EXPECT_EQ(p.PixelColor(5, 5), 0u);
}

TEST(Canvas, ReleaseCanvasHandlesEndsEverySession) {
  TPixelGraphic a, b;
  // Each picture is left with an open session from its FillRect.
  for (TPixelGraphic* p : {&a, &b}) {
    p->SetSize(4, 4, pf24Bit);
    p->Canvas().BrushColor = PGRGB(7, 7, 7);
    p->Canvas().FillRect(0, 0, 1, 1);
  }
  int changes = 0;
  // The handler is attached only to a, and after its drawing, so it counts just the notification
  // sent when a's session is released.
  a.OnChange = [&](TPixelGraphic*) { ++changes; };
  // One static call closes the sessions of both pictures. The pixel read on b then shows its fill
  // was written back.
  TPixelGraphic::ReleaseCanvasHandles();
  EXPECT_FALSE(a.Canvas().Active());
  EXPECT_FALSE(b.Canvas().Active());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(b.PixelColor(0, 0), PGRGB(7, 7, 7));
}

// The engine measures the caption with its font before sizing the picture.
TEST(Canvas, SettingsSurviveSetSizeAndDrawingOnEmptyIsHarmless) {
  TPixelGraphic p;
  p.Canvas().Font = captionFont();
  // Measuring works even though the picture has no size yet.
  const int height = p.Canvas().TextHeight("yyyy");
  // Drawing on an empty picture does nothing and opens no session.
  p.Canvas().TextOut(0, 0, "nothing to draw on");
  EXPECT_FALSE(p.Canvas().Active());
  // SetSize must keep the canvas font, so the measurement taken before sizing stays valid
  // afterwards.
  p.SetSize(50, height + 8, pf24Bit);
  EXPECT_EQ(p.Canvas().Font.pixelSize(), 20);
  EXPECT_EQ(p.Canvas().TextHeight("yyyy"), height);
}

TEST(Canvas, QImageExchange) {
  TPixelGraphic p;
  p.SetSize(3, 2, pf4Bit);
  p.SetPaletteKind(pkSystem16);
  p.SetPixel(2, 1, 9);  // red
  const QImage image = p.ToQImage();
  ASSERT_EQ(image.size(), QSize(3, 2));
  EXPECT_EQ(image.pixel(2, 1), qRgb(255, 0, 0));
  // An unset pixel holds index 0, which the system palette must map to black.
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));

  QImage other(2, 2, QImage::Format_ARGB32);
  other.fill(qRgb(10, 20, 30));
  other.setPixel(1, 0, qRgb(200, 100, 50));
  // An ARGB32 image is loaded as true colour, pixel for pixel.
  p.FromQImage(other);
  EXPECT_EQ(p.PixelFormat(), pf24Bit);
  EXPECT_EQ(p.PixelColor(1, 0), PGRGB(200, 100, 50));
  EXPECT_EQ(p.PixelColor(0, 1), PGRGB(10, 20, 30));
  // Loading a null image empties the picture.
  p.FromQImage(QImage());
  EXPECT_TRUE(p.Empty());
}
