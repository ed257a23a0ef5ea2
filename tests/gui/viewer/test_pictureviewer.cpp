// The picture viewer: sizes of the stretch modes, scaling, the background
// paint preparation, loading and saving, and the mouse on the selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>

#include "gui/viewer/pictureviewer.h"
#include "support/netservers.h"
#include "support/testutil.h"

// Readable sizes and rectangles in failure messages.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }
inline void PrintTo(const QRect& r, std::ostream* os) {
  *os << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ")";
}

namespace {

// A w x h 24-bit picture whose pixel (x, y) is (x, y, x + y) mod 256.
std::unique_ptr<TPixelGraphic> Ramp(int w, int h) {
  auto pic = std::make_unique<TPixelGraphic>();
  pic->SetSize(w, h, pf24Bit);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pic->SetPixelColor(x, y, PGRGB(x, y, x + y));
  return pic;
}

QRgb Expected(TColor c) { return qRgb(PGRed(c), PGGreen(c), PGBlue(c)); }

QImage RenderAll(const TPixelGraphic& pic, QSize display, TStretchMode mode) {
  QImage out;
  PGRenderRect(TPGPixelSource::Of(pic), display, QRect(QPoint(0, 0), display), mode, out);
  return out;
}

// Global positions as a real mouse gives them: fixed on the screen while
// the paint box scrolls under them.
void Mouse(QWidget* w, QEvent::Type type, QPoint p, QPoint origin) {
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(p), QPointF(origin + p), button, held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

void Drag(QWidget* w, QPoint from, QPoint to) {
  const QPoint origin = w->mapToGlobal(QPoint(0, 0));
  Mouse(w, QEvent::MouseButtonPress, from, origin);
  Mouse(w, QEvent::MouseMove, (from + to) / 2, origin);
  Mouse(w, QEvent::MouseMove, to, origin);
  Mouse(w, QEvent::MouseButtonRelease, to, origin);
}

}  // namespace

TEST(PGStretchSize, EveryModeInLandscapeAndPortraitViewers) {
  struct Case {
    TStretch stretch;
    QSize picture, client, shown;
    double zoom = 1.0;
  };
  const Case cases[] = {
      {sNeverKAR, {400, 300}, {200, 200}, {400, 300}},
      {sAlways, {400, 300}, {200, 100}, {200, 100}},
      {sAlwaysKAR, {400, 300}, {200, 200}, {200, 150}},
      {sAlwaysKAR, {40, 30}, {200, 200}, {200, 150}},
      {sShrink, {400, 50}, {200, 200}, {200, 50}},
      {sShrinkKAR, {400, 300}, {200, 200}, {200, 150}},
      {sShrinkKAR, {40, 30}, {200, 200}, {40, 30}},
      {sEnlarge, {400, 50}, {200, 200}, {400, 200}},
      {sEnlargeKAR, {40, 30}, {200, 200}, {200, 150}},
      {sEnlargeKAR, {400, 30}, {200, 200}, {400, 30}},
      // Longer edge: a portrait picture in a landscape viewer stands on the
      // viewer's width, not its height.
      {sAlwaysLongerEdgeKAR, {300, 600}, {400, 200}, {200, 400}},
      {sEnlargeShrinkLongerEdgeKAR, {300, 600}, {400, 200}, {200, 400}},
      {sShrinkLongerEdgeKAR, {300, 600}, {400, 200}, {200, 400}},
      {sShrinkLongerEdgeKAR, {100, 200}, {400, 200}, {100, 200}},
      {sEnlargeLongerEdgeKAR, {100, 200}, {400, 200}, {200, 400}},
      {sEnlargeLongerEdgeKAR, {300, 600}, {400, 200}, {300, 600}},
      {sZoomKAR, {400, 300}, {10, 10}, {200, 150}, 0.5},
      // Round halves to even: 2.5 -> 2, 1.5 -> 2.
      {sZoomKAR, {5, 3}, {10, 10}, {2, 2}, 0.5},
      {sZoomKAR, {400, 300}, {10, 10}, {400, 300}, 0.0},
      {sZoomKAR, {400, 300}, {10, 10}, {400, 300}, -2.0},
      {sAlwaysKAR, {0, 300}, {200, 200}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PGStretchSize(c.stretch, c.picture, c.client, c.zoom), c.shown)
        << "mode " << c.stretch << " picture " << c.picture.width() << "x" << c.picture.height()
        << " zoom " << c.zoom;
  }
}

TEST(PGImage, ShowsThePictureAtTheSizeItsModeGivesInsideTheViewer) {
  TPGImage viewer;
  viewer.setFrameShape(QFrame::NoFrame);
  viewer.resize(200, 200);
  viewer.show();
  viewer.AdoptPixelGraphic(Ramp(400, 300));
  EXPECT_EQ(viewer.DisplaySize(), QSize(400, 300));
  viewer.SetStretch(sShrinkKAR);
  EXPECT_EQ(viewer.DisplaySize(), QSize(200, 150));
  EXPECT_EQ(viewer.PicBox()->size(), QSize(200, 150));
  viewer.resize(100, 300);
  EXPECT_EQ(viewer.DisplaySize(), QSize(100, 75));
  viewer.SetStretch(sZoomKAR);
  viewer.SetZoomFactor(2.0);
  EXPECT_EQ(viewer.DisplaySize(), QSize(800, 600));
  viewer.AssignPixelGraphic(nullptr);
  EXPECT_TRUE(viewer.DisplaySize().isEmpty());
}

TEST(PGRender, EveryPixelFormatAtItsOwnSize) {
  for (TPixelFormat format : {pf1Bit, pf4Bit, pf8Bit, pf24Bit}) {
    TPixelGraphic pic;
    pic.SetSize(13, 5, format);
    if (format != pf24Bit) pic.SetPaletteKind(format == pf1Bit ? pkBlackWhite : pkSystem16);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x) pic.SetPixel(x, y, format == pf24Bit ? PGRGB(x * 9, y * 40, 7) : (x + y) % (format == pf1Bit ? 2 : 16));
    const QImage out = RenderAll(pic, {13, 5}, smPrecise);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 13; ++x)
        ASSERT_EQ(out.pixel(x, y), Expected(pic.PixelColor(x, y))) << "format " << int(format) << " at " << x << "," << y;
  }
}

TEST(PGRender, ScalingModesAndPartsMatchTheWhole) {
  // A 4 x 2 picture: two black, two white columns over a red and a blue row.
  TPixelGraphic pic;
  pic.SetSize(4, 2, pf24Bit);
  for (int x = 0; x < 4; ++x) {
    pic.SetPixelColor(x, 0, x < 2 ? PGRGB(0, 0, 0) : PGRGB(200, 200, 200));
    pic.SetPixelColor(x, 1, x < 2 ? PGRGB(100, 0, 0) : PGRGB(0, 0, 100));
  }
  // Halved: the fast mode picks one pixel, the averaging modes blend four.
  EXPECT_EQ(RenderAll(pic, {2, 1}, smFast).pixel(0, 0), qRgb(100, 0, 0));
  EXPECT_EQ(RenderAll(pic, {2, 1}, smMedium).pixel(0, 0), qRgb(50, 0, 0));
  EXPECT_EQ(RenderAll(pic, {2, 1}, smPrecise).pixel(1, 0), qRgb(100, 100, 150));
  // Three columns from four: the middle one covers half of columns 1 and 2.
  EXPECT_EQ(RenderAll(pic, {3, 1}, smPrecise).pixel(1, 0), qRgb(75, 50, 75));
  // Enlarged: corners keep their own colour, the fast mode copies pixels.
  const QImage big = RenderAll(pic, {8, 4}, smMedium);
  EXPECT_EQ(big.pixel(0, 0), qRgb(0, 0, 0));
  EXPECT_EQ(big.pixel(7, 3), qRgb(0, 0, 100));
  EXPECT_EQ(RenderAll(pic, {8, 4}, smFast).pixel(5, 1), qRgb(200, 200, 200));

  // Any part of the paint box is drawn exactly as in the whole.
  auto ramp = Ramp(97, 61);
  for (TStretchMode mode : {smFast, smMedium, smPrecise})
    for (QSize display : {QSize(40, 25), QSize(300, 170)}) {
      const QImage whole = RenderAll(*ramp, display, mode);
      const QRect part(7, 3, display.width() / 2, display.height() / 3);
      QImage out;
      PGRenderRect(TPGPixelSource::Of(*ramp), display, part, mode, out);
      EXPECT_EQ(out, whole.copy(part)) << "mode " << mode << " at " << display.width();
    }
}

TEST(PGImage, PreparesInTheBackgroundAndDropsOutdatedResults) {
  TPGImage viewer;
  viewer.resize(300, 300);
  viewer.SetStretch(sShrinkKAR);
  viewer.SetStretchMode(smPrecise);
  viewer.AdoptPixelGraphic(Ramp(1200, 900));
  EXPECT_FALSE(viewer.Prepared());
  viewer.WaitPrepared();
  ASSERT_TRUE(viewer.Prepared());
  const QImage expected = RenderAll(viewer.PixelGraphic(), viewer.DisplaySize(), smPrecise);
  EXPECT_EQ(viewer.PicBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), expected);

  // A change to the picture makes the prepared one stale at once; a
  // preparation stopped by PixelGraphic() starts again from the event loop.
  viewer.PixelGraphic().Fill(PGRGB(255, 255, 255));
  viewer.PixelGraphic().Changed();
  EXPECT_FALSE(viewer.Prepared());
  viewer.SetStretch(sNeverKAR);
  viewer.SetStretch(sShrinkKAR);
  (void)viewer.PixelGraphic();
  EXPECT_TRUE(rvtest::PumpUntil([&] { return viewer.Prepared(); }, 5000));

  // Without the thread the work is done at once.
  TPGImage direct;
  direct.UseThread = false;
  direct.resize(300, 300);
  direct.AdoptPixelGraphic(Ramp(50, 40));
  QCoreApplication::processEvents();
  EXPECT_TRUE(direct.Prepared());
  EXPECT_FALSE(direct.Preparing());
}

TEST(PGImage, LoadingSavingAndProgress) {
  rvtest::TempDir dir;
  const QString good = QString::fromStdString(dir.file("a.bmp"));
  const QString broken = QString::fromStdString(dir.file("b.bmp"));
  Ramp(20, 10)->SaveToFile(good);
  rvtest::WriteFile(broken.toStdString(), "BM not a bitmap");

  TPGImage viewer;
  viewer.ShowHourGlass = false;
  EXPECT_THROW(viewer.SaveToFile(QString::fromStdString(dir.file("none.bmp"))), EPGEmpty);
  try {
    viewer.SaveToFile(QString::fromStdString(dir.file("none.bmp")));
  } catch (const EPGEmpty& e) {
    EXPECT_STREQ(e.what(), "PixelGraphic is empty");
  }

  int starts = 0, ends = 0, steps = 0;
  viewer.OnPixelGraphicProgressStart = [&](TPixelGraphic*) { ++starts; };
  viewer.OnPixelGraphicProgress = [&](TPixelGraphic*, int, int, bool&) { ++steps; };
  viewer.OnPixelGraphicProgressEnd = [&](TPixelGraphic*) { ++ends; };
  viewer.SetFileName(good);
  EXPECT_EQ(viewer.FileName(), good);
  EXPECT_EQ(viewer.PixelGraphic().Width(), 20);
  EXPECT_GT(starts, 0);
  EXPECT_EQ(starts, ends);
  EXPECT_GT(steps, 0);

  // A copy is the caller's; saving writes the shown picture.
  auto copy = viewer.CopyOfPixelGraphic();
  copy->SetSize(1, 1, pf24Bit);
  EXPECT_EQ(viewer.PixelGraphic().Width(), 20);
  const QString saved = QString::fromStdString(dir.file("c.png"));
  viewer.SaveToFile(saved);
  TPixelGraphic back;
  back.LoadFromFile(saved);
  EXPECT_EQ(rvtest::PictureRGB(back), rvtest::PictureRGB(viewer.PixelGraphic()));

  EXPECT_THROW(viewer.SetFileName(broken), EPixelGraphic);
  EXPECT_TRUE(viewer.PixelGraphic().Empty());
  EXPECT_TRUE(viewer.FileName().isEmpty());
  viewer.SetFileName(good);
  viewer.SetFileName(QString());
  EXPECT_TRUE(viewer.PixelGraphic().Empty());
}

TEST(PGImage, MouseCreatesMovesAndResizesTheSelection) {
  // A 100 x 80 picture shown twice its size: two screen pixels per pixel.
  TPGImage viewer;
  viewer.resize(150, 120);
  viewer.show();
  viewer.SetStretch(sZoomKAR);
  viewer.SetZoomFactor(2.0);
  viewer.AdoptPixelGraphic(Ramp(100, 80));
  viewer.SetActionMode(amMoveResizeCreateSelection);
  QWidget* box = viewer.PicBox();
  int changes = 0;
  viewer.OnSelectionChange = [&] { ++changes; };

  struct Case {
    const char* what;
    QPoint from, to;
    QRect expected;
  };
  // Each drag starts from the selection the previous one left.
  const Case cases[] = {
      {"create", {20, 40}, {60, 100}, QRect(10, 20, 21, 31)},
      {"create backwards", {150, 130}, {110, 90}, QRect(55, 45, 21, 21)},
      {"move", {130, 110}, {140, 130}, QRect(60, 55, 21, 21)},
      {"move stops at the edge", {140, 130}, {-400, 130}, QRect(0, 55, 21, 21)},
      {"resize right edge", {41, 130}, {81, 130}, QRect(0, 55, 41, 21)},
      {"resize top left corner", {0, 110}, {20, 20}, QRect(10, 10, 31, 66)},
      {"resize cannot turn over", {20, 20}, {300, 300}, QRect(40, 75, 1, 1)},
      {"create beyond the picture", {150, 100}, {900, 900}, QRect(75, 50, 25, 30)},
  };

  for (const Case& c : cases) {
    Drag(box, c.from, c.to);
    EXPECT_TRUE(viewer.Selection()) << c.what;
    EXPECT_EQ(viewer.SelectionRect(), c.expected) << c.what;
  }
  EXPECT_GT(changes, 0);

  // With amNone the mouse does nothing; amMoveImage scrolls.
  viewer.SetActionMode(amNone);
  Drag(box, {10, 10}, {100, 100});
  EXPECT_EQ(viewer.SelectionRect(), QRect(75, 50, 25, 30));
  viewer.SetActionMode(amMoveImage);
  viewer.horizontalScrollBar()->setValue(0);
  Drag(box, {100, 100}, {60, 100});
  EXPECT_EQ(viewer.horizontalScrollBar()->value(), 40);
  EXPECT_EQ(viewer.SelectionRect(), QRect(75, 50, 25, 30));

  // Set from code: kept inside the picture, at least one pixel.
  viewer.SetSelectionRect(QRect(90, 70, 50, 0));
  EXPECT_EQ(viewer.SelectionRect(), QRect(50, 70, 50, 1));
}
