// Cropping and framing pictures: formats and palettes survive, raw values are
// copied as they are, and the editor's border is the collector's border.
#include <gtest/gtest.h>

#include <QFont>

#include "pictures/pgcanvas.h"
#include "pictures/pgcaption.h"
#include "pictures/pgedit.h"

namespace {

// Checks PGCropped, PGBordered and PGFrame on pictures that Make builds in each format and palette
// kind listed in kSources. A crop must keep the format, palette kind, palette, background and raw
// pixel values, and must read the background outside the picture unless RangeCheck is set.
// PGBordered must match PGAddBorderAndCaption with a border and no caption. PGFrame's sizes must
// equal those of the picture that PGAddBorderAndCaption captions with a measured font.
struct Source {
  const char* what;
  TPixelFormat format;
  TPaletteKind kind;  // pkCustom: a palette of made-up colours
};

const Source kSources[] = {
    {"1-bit black and white", pf1Bit, pkBlackWhite},
    {"4-bit custom palette", pf4Bit, pkCustom},
    {"8-bit custom palette", pf8Bit, pkCustom},
    {"8-bit greys", pf8Bit, pkGray256},
    {"24-bit", pf24Bit, pkIdentity},
};

// Palette formats store indices (x * 3 + y * 5) % colours, so (4, 3) of a 4-bit picture holds 27 %
// 16 = 11; the 24-bit picture stores colours made from x and y.
std::unique_ptr<TPixelGraphic> Make(const Source& s, int w = 23, int h = 17) {
  auto pic = std::make_unique<TPixelGraphic>();
  pic->SetSize(w, h, s.format);
  const int colours = s.format == pf1Bit ? 2 : s.format == pf4Bit ? 16 : 256;
  if (s.kind == pkCustom) {
    std::vector<TColor> palette;
    for (int i = 0; i < colours; ++i) palette.push_back(PGRGB(i * 13 + 7, 200 - i, i * 29));
    pic->SetPalette(palette.data(), colours);
  } else if (s.kind != pkIdentity) {
    pic->SetPaletteKind(s.kind);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      pic->SetPixel(x, y, s.format == pf24Bit ? PGRGB(x * 11, y * 15, x ^ y) : (x * 3 + y * 5) % colours);
  // No pixel of the 24-bit pattern can have red 1, since x * 11 is never 1, so reads outside the
  // picture are recognisable there.
  pic->BackGroundColor = PGRGB(1, 2, 3);
  return pic;
}

// Sizes are asserted first so the loop never reads outside b; pixels are compared as raw values,
// which are indices in palette formats.
void ExpectSamePicture(const TPixelGraphic& a, const TPixelGraphic& b) {
  ASSERT_EQ(a.Width(), b.Width());
  ASSERT_EQ(a.Height(), b.Height());
  EXPECT_EQ(a.PixelFormat(), b.PixelFormat());
  EXPECT_EQ(a.PaletteKind(), b.PaletteKind());
  EXPECT_EQ(a.Palette(), b.Palette());
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y)) << "at " << x << "," << y;
}

}  // namespace

TEST(PGCropped, KeepsFormatPaletteAndRawValues) {
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.what);
    const auto pic = Make(s);
    // (5, 3) with a size of 11 x 9 lies wholly inside 23 x 17, ending at (15, 11).
    const auto crop = PGCropped(*pic, QRect(5, 3, 11, 9));
    ASSERT_EQ(crop->Width(), 11);
    ASSERT_EQ(crop->Height(), 9);
    EXPECT_EQ(crop->PixelFormat(), s.format);
    EXPECT_EQ(crop->PaletteKind(), pic->PaletteKind());
    EXPECT_EQ(crop->Palette(), pic->Palette());
    EXPECT_EQ(crop->BackGroundColor, pic->BackGroundColor);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 11; ++x) ASSERT_EQ(crop->Pixel(x, y), pic->Pixel(5 + x, 3 + y)) << x << "," << y;
  }
}

TEST(PGCropped, BeyondThePictureReadsTheBackgroundOrRaises) {
  const auto pic = Make(kSources[4], 6, 4);
  // The crop starts two columns left of the picture, so crop (0, 0) is picture (-2, 1), which is
  // outside, and crop (2, 0) is picture (0, 1).
  const auto crop = PGCropped(*pic, QRect(-2, 1, 4, 4));
  EXPECT_EQ(crop->Pixel(0, 0), PGRGB(1, 2, 3));
  EXPECT_EQ(crop->Pixel(2, 0), pic->Pixel(0, 1));
  EXPECT_EQ(crop->Pixel(3, 3), PGRGB(1, 2, 3));  // below the last row

  TPixelGraphic empty;
  empty.BackGroundColor = PGRGB(9, 9, 9);
  // Even a picture with no pixels gives a crop, filled with its background.
  EXPECT_EQ(PGCropped(empty, QRect(0, 0, 1, 1))->Pixel(0, 0), PGRGB(9, 9, 9));

  pic->RangeCheck = true;
  // With RangeCheck set, columns 3 to 6 overrun the width of 6 and raise an error instead of
  // reading the background.
  EXPECT_THROW(PGCropped(*pic, QRect(3, 2, 4, 2)), EPGXYIndexOutOfRange);
  EXPECT_THROW(PGCropped(*pic, QRect(0, 0, -1, 2)), EPGInvalidSize);
}

TEST(PGBordered, IsTheCollectorsBorder) {
  for (const Source& s : kSources) {
    SCOPED_TRACE(s.what);
    const auto pic = Make(s);
    const TColor fill = PGRGB(250, 10, 90);
    const auto framed = PGBordered(*pic, fill);
    TPixelGraphic collected;
    collected.Assign(pic.get());
    PGAddBorderAndCaption(collected, true, nullptr, fill);
    ExpectSamePicture(*framed, collected);
    // 4 pixels on each side, with the original at offset (4, 4).
    ASSERT_EQ(framed->Width(), 23 + 8);
    ASSERT_EQ(framed->Height(), 17 + 8);
    EXPECT_EQ(framed->Pixel(4, 4), pic->Pixel(0, 0));
    EXPECT_EQ(framed->Pixel(26, 20), pic->Pixel(22, 16));
    // Palette formats hold the fill as its nearest palette index and 24-bit as the colour itself;
    // the points lie in the corners and the left and bottom strips.
    const uint32_t border = s.format == pf24Bit ? fill : pic->NearestPaletteIndex(fill);
    for (QPoint p : {QPoint(0, 0), QPoint(3, 10), QPoint(30, 24), QPoint(12, 21)})
      EXPECT_EQ(framed->Pixel(p.x(), p.y()), border) << p.x() << "," << p.y();
  }
}

TEST(PGFrame, SizesOfBorderAndCaptionBand) {
  struct Case {
    bool border;
    std::optional<int> text;
    int64_t width, height;
    int offset;
  };
  const Case cases[] = {
      {true, std::nullopt, 108, 88, 4},
      {true, 12, 108, 100, 4},
      {false, 12, 100, 100, 0},
      {true, -3, 108, 88, 4},  // a band is never thinner than its margin
  };
  for (const Case& c : cases) {
    // For 100 x 80, a border adds 4 on each side, giving 108 x 88; a 12-pixel caption makes the
    // height 100 with or without the border.
    const TPGFrame f = PGFrame(100, 80, c.border, c.text);
    EXPECT_EQ(f.Width, c.width);
    EXPECT_EQ(f.Height, c.height);
    EXPECT_EQ(f.Left, c.offset);
    EXPECT_EQ(f.Top, c.offset);
  }
  EXPECT_THROW(PGFrame(8192, 8192, true, std::nullopt), EPGInvalidSize);

  // The collector's captioned picture has the frame's size for its font.
  TPGCaption caption;
  caption.Text = caption.MeasuredText = "yyyy-mm-dd hh:nn";
  caption.Font = QFont("DejaVu Sans", 14);
  TPixelGraphic measure;
  measure.Canvas().Font = caption.Font;
  // The caption height is measured with the caption's font on a separate canvas and passed to
  // PGFrame as the text height.
  const int textHeight = measure.Canvas().TextHeight(caption.MeasuredText);
  for (bool border : {false, true}) {
    TPixelGraphic pic;
    pic.SetSize(100, 80, pf24Bit);
    PGAddBorderAndCaption(pic, border, &caption, PGRGB(0, 0, 0));
    const TPGFrame f = PGFrame(100, 80, border, textHeight);
    EXPECT_EQ(pic.Width(), f.Width);
    EXPECT_EQ(pic.Height(), f.Height);
  }
  TPixelGraphic::ReleaseCanvasHandles();
}
