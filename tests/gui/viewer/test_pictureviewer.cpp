// The picture viewer: the size it shows a picture at, what it paints, the
// background paint preparation, loading and saving, and the mouse on the
// selection.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QMouseEvent>
#include <QScrollBar>

#include "gui/viewer/pictureviewer.h"
#include "support/netservers.h"
#include "support/pixelfixtures.h"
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

TEST(PGImage, PaintsTheSamePixelsAsBeforeAtEveryZoom) {
  // Digests of the prepared paint box at zooms 0.5, 1, 1.75 and 3.3.
  struct Case {
    TPixelFormat format;
    TStretchMode mode;
    const char* digest;
  };
  const Case cases[] = {
      {pf8Bit, smFast, "f95783aa8692b5cf"},
      {pf8Bit, smPrecise, "10ac819a6edb9298"},
      {pf24Bit, smFast, "aeb4f37e2bd60271"},
      {pf24Bit, smPrecise, "65a60708bbac8c97"},
  };
  for (const Case& c : cases) {
    TPGImage viewer;
    viewer.resize(300, 200);
    viewer.show();
    viewer.SetStretch(sZoomKAR);
    viewer.SetStretchMode(c.mode);
    viewer.AdoptPixelGraphic(rvtest::FormatPattern(c.format));
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (double zoom : {0.5, 1.0, 1.75, 3.3}) {
      viewer.SetZoomFactor(zoom);
      viewer.WaitPrepared();
      rvtest::AddToDigest(hash, viewer.PicBox()->grab().toImage());
    }
    EXPECT_EQ(rvtest::ShortDigest(hash), c.digest) << "format " << int(c.format) << " mode " << c.mode;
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
