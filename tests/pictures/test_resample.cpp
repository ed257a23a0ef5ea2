// Display scaling without any window: the shown size of every stretch mode,
// the scaled pixels of each scaling mode, and those pixels pinned to digests
// recorded before the scaler left the viewer.
#include <gtest/gtest.h>

#include <QCryptographicHash>

#include "pictures/resample.h"
#include "support/pixelfixtures.h"

// Readable sizes in failure messages.
inline void PrintTo(const QSize& s, std::ostream* os) { *os << s.width() << "x" << s.height(); }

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

TEST(PGRender, SamePixelsAsBeforeAtEveryZoomModeAndFormat) {
  // Digests of the whole picture at each zoom and squeezed into 64 x 90.
  struct Case {
    TPixelFormat format;
    TStretchMode mode;
    const char* digest;
  };
  const Case cases[] = {
      {pf1Bit, smFast, "d604609f9e7171ce"},  {pf1Bit, smMedium, "33ecda7920df12b9"},
      {pf1Bit, smPrecise, "d7af86fcb0c1828c"}, {pf4Bit, smFast, "31734679a38d5a25"},
      {pf4Bit, smMedium, "892c796c3fd7c903"},  {pf4Bit, smPrecise, "bef2270b3ce5ad2e"},
      {pf8Bit, smFast, "aac79f5c3e7d0cd1"},  {pf8Bit, smMedium, "356b951818ce3fb6"},
      {pf8Bit, smPrecise, "45ef95d662dd18a9"}, {pf24Bit, smFast, "c6562573baec5ad7"},
      {pf24Bit, smMedium, "be083b41b24a884e"}, {pf24Bit, smPrecise, "92346dc14e9191e9"},
  };
  for (const Case& c : cases) {
    const auto pic = rvtest::FormatPattern(c.format);
    const QSize size(pic->Width(), pic->Height());
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (double zoom : {0.3, 0.5, 1.0, 1.125, 1.75, 2.0, 3.3})
      rvtest::AddToDigest(hash, RenderAll(*pic, PGStretchSize(sZoomKAR, size, {}, zoom), c.mode));
    rvtest::AddToDigest(hash, RenderAll(*pic, {64, 90}, c.mode));
    EXPECT_EQ(rvtest::ShortDigest(hash), c.digest) << "format " << int(c.format) << " mode " << c.mode;
  }
}

TEST(PGRender, EmptyTargetsAndSources) {
  QImage out(5, 5, QImage::Format_RGB32);
  EXPECT_TRUE(PGRenderRect(TPGPixelSource::Of(*Ramp(4, 4)), {8, 8}, QRect(2, 2, 0, 3), smPrecise, out));
  EXPECT_TRUE(out.isNull());
  // Nothing to scale: black rather than whatever the buffer held.
  TPixelGraphic empty;
  EXPECT_TRUE(TPGPixelSource::Of(empty).Empty());
  EXPECT_TRUE(PGRenderRect(TPGPixelSource::Of(empty), {3, 2}, QRect(0, 0, 3, 2), smMedium, out));
  EXPECT_EQ(out.size(), QSize(3, 2));
  EXPECT_EQ(out.pixel(2, 1), qRgb(0, 0, 0));
  // An abort raised before the work starts stops it.
  const std::atomic<bool> abort{true};
  EXPECT_FALSE(PGRenderRect(TPGPixelSource::Of(*Ramp(40, 40)), {20, 20}, QRect(0, 0, 20, 20), smPrecise, out, &abort));
}
