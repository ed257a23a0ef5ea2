// The picture editor: its edits against the library's own calls, undo,
// stepping through a directory, saving, exiting with changes and printing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QPrinter>
#include <QSlider>
#include <QToolButton>
#include <memory>

#include "gui/common/asker.h"
#include "pictures/pgcanvas.h"
#include "gui/editor/pictureeditor.h"
#include "gui/editor/printpicture.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "support/testutil.h"

namespace {

using rvtest::PictureRGB;
using rvtest::RGBImage;

// `seed` lets files in one test differ from each other.
void FillPattern(TPixelGraphic& picture, int width, int height, unsigned seed = 3) {
  const RGBImage rgb = rvtest::Pattern(width, height, seed);
  picture.SetSize(width, height, pf24Bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * width + x) * 3];
      picture.SetPixelColor(x, y, PGRGB(p[0], p[1], p[2]));
    }
}

// This reads a file through the library alone, as the reference for what the editor shows.
RGBImage Load(const QString& file) {
  TPixelGraphic picture;
  picture.LoadFromFile(file);
  return PictureRGB(picture);
}

// Members are built in declaration order. `dir_` comes before `store_`, which needs a path in it,
// and `store_` comes before `preferences_` and `form_`. `asker_` is built after `form_` and
// destroyed before it.
class EditForm : public testing::Test {
 protected:
  EditForm()
      : store_(QString::fromStdString(dir_.file("store.sqlite"))),
        preferences_(&store_),
        form_(std::make_unique<TEditForm>(preferences_, &store_)) {
    // Every filter dialog returns the current `filterAnswer_` without showing a window or touching
    // its controls. The lambda reads the member at each call, so a test can change the answer
    // halfway.
    SetFilterDialogRunner([this](QDialog&) { return filterAnswer_; });
  }
  ~EditForm() override { SetFilterDialogRunner(nullptr); }

  // A picture file in the test's directory.
  QString Write(const std::string& name, int width = 64, int height = 48, unsigned seed = 3,
                TPixelFormat format = pf24Bit) {
    TPixelGraphic picture;
    FillPattern(picture, width, height, seed);
    // Other formats are reduced without dithering, so the palette picture comes out the same each
    // run; `Assign` copies it back into `picture`.
    if (format != pf24Bit) {
      TPixelGraphic reduced;
      reduced.Dither = false;
      reduced.SetSize(width, height, format);
      reduced.ConvertFrom(picture);
      picture.Assign(&reduced);
    }
    const QString file = QString::fromStdString(dir_.file(name));
    picture.SaveToFile(file);
    return file;
  }
  // The editor's current picture as RGB.
  RGBImage Shown() { return PictureRGB(form_->PGImage()->PixelGraphic()); }

  rvtest::TempDir dir_;
  TKeyStore store_;
  TPreferences preferences_;
  std::unique_ptr<TEditForm> form_;
  TScriptedAsker asker_;
  bool filterAnswer_ = true;
};

}  // namespace

TEST_F(EditForm, OpenShowsTheFileOrTheReadersError) {
  const QString file = Write("one.bmp");
  // The title with nothing open is "View/Edit Image". Once a file is open, the title is its path,
  // and Save stays disabled until an edit.
  EXPECT_EQ(form_->windowTitle(), "View/Edit Image");
  ASSERT_TRUE(form_->OpenImage(file));
  EXPECT_EQ(form_->windowTitle(), file);
  EXPECT_EQ(Shown(), Load(file));
  EXPECT_FALSE(form_->findChild<QToolButton*>("btSave")->isEnabled());

  const QString junk = QString::fromStdString(dir_.file("junk.bmp"));
  // The file is named .bmp but holds text. Opening it fails, the reader's error goes to the status
  // text, and the picture is left empty.
  rvtest::WriteFile(junk.toStdString(), "not a picture at all");
  EXPECT_FALSE(form_->OpenImage(junk));
  EXPECT_EQ(form_->StatusText(), "Unknown file format");
  EXPECT_TRUE(form_->PGImage()->PixelGraphic().Empty());
}

TEST_F(EditForm, CropTakesTheSelectionInTheSameFormat) {
  for (TPixelFormat format : {pf24Bit, pf8Bit}) {
    SCOPED_TRACE(int(format));
    // The crop must keep the 8-bit palette format as well as 24-bit.
    const QString file = Write(format == pf24Bit ? "crop.bmp" : "crop8.bmp", 64, 48, 5, format);
    ASSERT_TRUE(form_->OpenImage(file));
    TPixelGraphic original;
    original.LoadFromFile(file);
    form_->PGImage()->SetSelectionRect(QRect(10, 7, 30, 20));
    form_->PGImage()->SetSelection(true);
    form_->doCropClick();
    const TPixelGraphic& crop = form_->PGImage()->PixelGraphic();
    ASSERT_EQ(crop.Width(), 30);
    ASSERT_EQ(crop.Height(), 20);
    EXPECT_EQ(crop.PixelFormat(), format);
    TPixelGraphic want;
    want.SetSize(30, 20, pf24Bit);
    want.CopyRect(0, 0, original, 10, 7, 20, 30);
    EXPECT_EQ(rvtest::DescribeDifference(PictureRGB(crop), PictureRGB(want)), "");
    // Cropping clears the selection, marks the picture modified and enables Save.
    EXPECT_FALSE(form_->PGImage()->Selection());
    EXPECT_TRUE(form_->Modified());
    EXPECT_TRUE(form_->findChild<QToolButton*>("btSave")->isEnabled());
  }
}

TEST_F(EditForm, BorderFramesThePictureInTheBorderColour) {
  ASSERT_TRUE(form_->OpenImage(Write("border.bmp", 100, 80)));
  const RGBImage before = Shown();
  form_->SetBorderColor(PGRGB(10, 200, 30));
  // The border adds 4 pixels on each side, so 100x80 becomes 108x88. Each sampled point lies in a
  // 4-pixel band: (3,40) on the left, (50,84) on the bottom, and the two corners.
  form_->doAddBorderClick();
  const TPixelGraphic& framed = form_->PGImage()->PixelGraphic();
  ASSERT_EQ(framed.Width(), 108);
  ASSERT_EQ(framed.Height(), 88);
  for (QPoint p : {QPoint(0, 0), QPoint(3, 40), QPoint(107, 87), QPoint(50, 84)})
    EXPECT_EQ(framed.PixelColor(p.x(), p.y()), PGRGB(10, 200, 30)) << p.x() << "," << p.y();
  TPixelGraphic inner;
  inner.SetSize(100, 80, pf24Bit);
  inner.CopyRect(0, 0, framed, 4, 4, 80, 100);
  EXPECT_EQ(PictureRGB(inner), before);
}

TEST_F(EditForm, TextGoesWhereTheMouseWasAtTheZoom) {
  ASSERT_TRUE(form_->OpenImage(Write("text.bmp", 120, 80)));
  form_->doZoomInClick();  // text placement divides by the zoom, whatever it is
  const double zoom = form_->Zoom();
  TPixelGraphic want;
  want.Assign(&form_->PGImage()->PixelGraphic());
  // `DialogRunner` stands in for the form's own modal dialogs. The expected title "Text " has a
  // trailing space.
  form_->DialogRunner = [](QDialog& dialog) {
    auto& input = dynamic_cast<QInputDialog&>(dialog);
    EXPECT_EQ(input.windowTitle(), "Text ");
    EXPECT_EQ(input.labelText(), "Text to Add");
    input.setTextValue("Hi!");
    return true;
  };
  form_->doAddTextClick();
  // While text is being placed, the picture box's action mode is `amNone`, so the mouse makes no
  // selection. The move sets the place and the double-click draws, which restores the selection
  // mode.
  EXPECT_TRUE(form_->PlacingText());
  EXPECT_EQ(form_->PGImage()->ActionMode(), amNone);
  form_->PGImagePicBoxOnMouseMove(45, 30);
  form_->PGImagePicBoxOnDblClick();
  EXPECT_FALSE(form_->PlacingText());
  EXPECT_EQ(form_->PGImage()->ActionMode(), amMoveResizeCreateSelection);

  TPGCanvas& canvas = want.Canvas();
  canvas.Font = form_->TextFont();
  canvas.BrushStyle = TPGBrushStyle::Clear;
  canvas.TextOut(int(45 / zoom), int(30 / zoom), "Hi!");
  want.FlushCanvas();
  EXPECT_EQ(rvtest::DescribeDifference(Shown(), PictureRGB(want)), "");
  // The result must differ from the file on disk, or nothing was drawn.
  EXPECT_NE(Shown(), Load(form_->FileName())) << "no text was drawn";

  // A second double-click writes nothing more.
  const RGBImage once = Shown();
  // Placing mode has ended, so this double-click draws nothing.
  form_->PGImagePicBoxOnDblClick();
  EXPECT_EQ(Shown(), once);
}

TEST_F(EditForm, FiltersChangeThePictureAsTheLibraryDoes) {
  ASSERT_TRUE(form_->OpenImage(Write("filters.bmp", 50, 40)));
  TPixelGraphic original;
  original.LoadFromFile(form_->FileName());

  // The form's dialog members are set directly. The fixture's runner accepts without touching the
  // controls, so `RGBClick` applies exactly these values.
  form_->RGBFilterDialog.SetRed(40);
  form_->RGBFilterDialog.SetBlue(-25);
  form_->RGBClick();
  TRGBFilter rgb;
  SetOffsetTables(rgb, 40, 0, -25);
  TPixelGraphic want;
  want.ApplyFilter(rgb, original);
  EXPECT_EQ(rvtest::DescribeDifference(Shown(), PictureRGB(want)), "");

  form_->SharpenFilterDialog.SetStdDeviation(1.0L);
  form_->SharpenClick();
  TConvFilter sharpen;
  sharpen.MakeSharpen(50, 1.0L);
  TPixelGraphic sharpened;
  sharpened.ApplyFilter(sharpen, want);
  EXPECT_EQ(rvtest::DescribeDifference(Shown(), PictureRGB(sharpened)), "");
  // Each applied filter pushes one undo step.
  EXPECT_EQ(form_->UndoTop(), 2);

  // Cancel in a dialog changes nothing and saves no step.
  filterAnswer_ = false;
  form_->NegativeClick();
  form_->BlurClick();
  EXPECT_EQ(Shown(), PictureRGB(sharpened));
  EXPECT_EQ(form_->UndoTop(), 2);
}

// A point filter on an 8-bit picture changes the palette entries but leaves the pixel indices
// alone. A convolution leaves the picture in 24 bit.
TEST_F(EditForm, PalettePictureKeepsItsPixelsUnderPointFiltersAndLeavesConvolutionIn24Bit) {
  ASSERT_TRUE(form_->OpenImage(Write("palette.bmp", 40, 30, 9, pf8Bit)));
  TPixelGraphic original;
  original.LoadFromFile(form_->FileName());
  form_->NegativeClick();
  const TPixelGraphic& negative = form_->PGImage()->PixelGraphic();
  EXPECT_EQ(negative.PixelFormat(), pf8Bit);
  for (int i = 0; i < original.PaletteCount(); ++i) {
    const TColor c = original.PaletteEntry(i);
    ASSERT_EQ(negative.PaletteEntry(i), PGRGB(255 - PGRed(c), 255 - PGGreen(c), 255 - PGBlue(c)));
  }
  EXPECT_EQ(negative.Pixel(7, 5), original.Pixel(7, 5));
  form_->SmoothClick();
  EXPECT_EQ(form_->PGImage()->PixelGraphic().PixelFormat(), pf24Bit);
}

// Ten edits leave `UndoTop` at 9, so the stack keeps nine steps. One undo plus the loop's eight
// bring it to 0.
TEST_F(EditForm, NineUndoStepsAndTheTenthRefused) {
  ASSERT_TRUE(form_->OpenImage(Write("undo.bmp", 20, 16)));
  std::vector<RGBImage> before;  // before[k]: the picture before edit k + 1
  for (int edit = 0; edit < 10; ++edit) {
    before.push_back(Shown());
    form_->doAddBorderClick();
  }
  EXPECT_EQ(form_->UndoTop(), 9);
  form_->Undo1Click();  // before edit 10
  EXPECT_EQ(Shown(), before[9]);
  for (int k = 7; k >= 0; --k) {  // before edits 8 .. 1; the state before edit 9 is gone
    form_->Undo1Click();
    EXPECT_EQ(Shown(), before[size_t(k)]) << "undo to before edit " << k + 1;
  }
  EXPECT_EQ(form_->UndoTop(), 0);
  // With the stack empty, another undo changes nothing. The picture still counts as modified,
  // since it differs from the saved file.
  form_->Undo1Click();
  EXPECT_EQ(Shown(), before[0]);
  EXPECT_TRUE(form_->Modified());
}

// Only files with the opened file's extension, in any case, are stepped through; .png and .tga are
// skipped. B.BMP sorts between a and d.
TEST_F(EditForm, PreviousAndNextStayWithTheExtensionIgnoringCase) {
  const QString a = Write("a.bmp", 8, 8, 1);
  Write("B.BMP", 8, 8, 2);
  Write("c.png", 8, 8, 3);
  const QString d = Write("d.bmp", 8, 8, 4);
  Write("e.tga", 8, 8, 5);
  ASSERT_TRUE(form_->OpenImage(a));
  form_->doNextImgClick();
  EXPECT_TRUE(form_->FileName().endsWith("/B.BMP"));
  form_->doNextImgClick();
  EXPECT_EQ(form_->FileName(), d);
  EXPECT_EQ(Shown(), Load(d));
  EXPECT_EQ(form_->DirectoryFiles(), QStringList({"a.bmp", "B.BMP", "d.bmp"}));
  form_->doNextImgClick();  // the last: a beep, nothing else
  EXPECT_EQ(form_->FileName(), d);
  form_->doPrevImgClick();
  form_->doPrevImgClick();
  EXPECT_EQ(form_->FileName(), a);
  form_->doPrevImgClick();  // the first
  EXPECT_EQ(form_->FileName(), a);

  // A file no longer in the listing: Next starts from the first.
  ASSERT_TRUE(form_->OpenImage(d));
  // Once d.bmp is renamed, the open file is no longer in the listing.
  ASSERT_TRUE(QFile::rename(d, QString::fromStdString(dir_.file("z.png"))));
  form_->doNextImgClick();
  EXPECT_EQ(form_->FileName(), a);

  // The slide show runs to the last picture.
  form_->SlideShowDelayMs = 1;
  form_->doAutoNextClick();
  EXPECT_TRUE(form_->FileName().endsWith("/B.BMP"));
  EXPECT_FALSE(form_->SlideShowRunning());
}

// Each format is saved through the form's Save As, with a scripted file dialog. The bytes must
// equal the library's own save of the same bordered picture.
TEST_F(EditForm, SaveAsEveryWritableFormatReadsBack) {
  const QString source = Write("source.bmp", 33, 21, 8);
  TPixelGraphic picture;
  picture.LoadFromFile(source);
  preferences_.JPGQuality = 55;
  for (const char* ext : {"bmp", "jpg", "pbm", "pgm", "png", "ppm", "tga", "tif"}) {
    SCOPED_TRACE(ext);
    ASSERT_TRUE(form_->OpenImage(source));
    form_->doAddBorderClick();
    const QString target = QString::fromStdString(dir_.file(std::string("saved.") + ext));
    form_->DialogRunner = [&](QDialog& dialog) {
      auto& save = dynamic_cast<QFileDialog&>(dialog);
      EXPECT_EQ(save.acceptMode(), QFileDialog::AcceptSave);
      save.selectFile(target);
      return true;
    };
    form_->doSaveAsClick();
    EXPECT_FALSE(form_->Modified());
    EXPECT_FALSE(form_->findChild<QToolButton*>("btSave")->isEnabled());
    EXPECT_EQ(form_->FileName(), target);
    EXPECT_EQ(form_->windowTitle(), target);
    // The library's own save of the same picture, with the preferences' quality.
    TPixelGraphic framed;
    framed.Assign(&form_->PGImage()->PixelGraphic());
    // The library's global JPEG quality is set to the preferences' 55, so the reference .jpg is
    // made with the same quality as the form's save.
    PGSettings().JPEGQuality = 55;
    const QString reference = QString::fromStdString(dir_.file(std::string("reference.") + ext));
    framed.SaveToFile(reference);
    EXPECT_EQ(rvtest::ReadFile(target.toStdString()), rvtest::ReadFile(reference.toStdString()));
    // 33 plus 4 border pixels on each side gives 41.
    EXPECT_EQ(Load(target).width, 41);
  }
  // A name typed without an extension takes the chosen type's.
  form_->DialogRunner = [&](QDialog& dialog) {
    auto& save = dynamic_cast<QFileDialog&>(dialog);
    save.selectNameFilter(save.nameFilters().at(4));  // PNG
    // The name has no extension, so the saved file gains .png from the chosen filter.
    save.selectFile(QString::fromStdString(dir_.file("plain")));
    return true;
  };
  form_->doSaveAsClick();
  EXPECT_TRUE(QFile::exists(QString::fromStdString(dir_.file("plain.png"))));
}

// Save As offers the picture's own type first, whatever was picked before.
TEST_F(EditForm, SaveAsStartsOnThePicturesOwnType) {
  const struct {
    const char* name;
    const char* filter;
  } cases[] = {
      {"cam.jpg", "JPG - JPEG (JFIF compliant) (*.jpg)"},
      {"CAM.JPEG", "JPG - JPEG (JFIF compliant) (*.jpg)"},
      {"cam.png", "PNG - Portable Network Graphics (*.png)"},
      {"cam.tiff", "TIF - Tagged Image File Format (*.tif)"},
      {"cam.bmp", "BMP - Bitmap (*.bmp)"},
  };
  const QString source = Write("source.bmp", 20, 10);
  TPixelGraphic picture;
  picture.LoadFromFile(source);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = QString::fromStdString(dir_.file(c.name));
    picture.SaveToFile(file);
    ASSERT_TRUE(form_->OpenImage(file));
    QString offered;
    form_->DialogRunner = [&](QDialog& dialog) {
      offered = dynamic_cast<QFileDialog&>(dialog).selectedNameFilter();
      // Returning false cancels, so nothing is saved and only the offered filter is read.
      return false;
    };
    form_->doSaveAsClick();
    EXPECT_EQ(offered, c.filter);
  }
}

// The question is whether to ignore changes. Cancel keeps the form shown and the file as it was.
// Yes drops the edit and hides the form without saving. No saves and then hides. `Write` rewrites
// exit.bmp each round, so `before` is fresh each time.
TEST_F(EditForm, ExitWithChangesAsks) {
  struct Case {
    QMessageBox::StandardButton answer;
    bool hidden, saved;
  } cases[] = {
      {QMessageBox::Cancel, false, false},
      {QMessageBox::Yes, true, false},
      {QMessageBox::No, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.answer));
    const QString file = Write("exit.bmp", 30, 20);
    const QByteArray before = rvtest::ReadFile(file.toStdString());
    ASSERT_TRUE(form_->OpenImage(file));
    form_->show();
    form_->doAddBorderClick();
    asker_.Texts.clear();
    asker_.Answers = {c.answer};
    form_->doExitClick();
    // Exactly one question is asked.
    EXPECT_EQ(asker_.Texts, QStringList({"Image was Modified, Ignore Changes?"}));
    EXPECT_EQ(form_->isHidden(), c.hidden);
    EXPECT_EQ(rvtest::ReadFile(file.toStdString()) != before, c.saved);
    if (c.hidden) {
      // Once hidden, the title becomes "View/Edit Images" and the picture is cleared.
      EXPECT_EQ(form_->windowTitle(), "View/Edit Images");
      EXPECT_TRUE(form_->PGImage()->PixelGraphic().Empty());
    }
  }
  // Unchanged: no question.
  ASSERT_TRUE(form_->OpenImage(Write("quiet.bmp")));
  asker_.Texts.clear();
  form_->doExitClick();
  EXPECT_TRUE(asker_.Texts.isEmpty());
}

// Each step multiplies the zoom by 1.125, so two steps give 1.265625 = 1.125². Thirty more steps
// reach the upper limit, which is only bounded here to at least 4 and below 4.5. Sixty steps out
// reach the lower limit, above 0.2 and at most 0.25. The picture box's zoom must follow the
// form's.
TEST_F(EditForm, ZoomStepsAndLimits) {
  ASSERT_TRUE(form_->OpenImage(Write("zoom.bmp")));
  form_->doZoomInClick();
  EXPECT_DOUBLE_EQ(form_->Zoom(), 1.125);
  form_->doZoomInClick();
  EXPECT_DOUBLE_EQ(form_->Zoom(), 1.265625);
  for (int i = 0; i < 30; ++i) form_->doZoomInClick();
  EXPECT_GE(form_->Zoom(), 4.0);
  EXPECT_LT(form_->Zoom(), 4.5);
  for (int i = 0; i < 60; ++i) form_->doZoomOutClick();
  EXPECT_LE(form_->Zoom(), 0.25);
  EXPECT_GT(form_->Zoom(), 0.2);
  EXPECT_DOUBLE_EQ(form_->PGImage()->ZoomFactor(), form_->Zoom());
}

// The arguments are picture, page and the x and y dpi. 200x100 on 1000x800 scales by 5 to
// 1000x500, centred at y = (800-500)/2 = 150. 100x200 scales by 4 to 400x800 at x = 300.
TEST(PrintPicture, FitsThePageKeepingTheAspect) {
  EXPECT_EQ(PGPrintRect(QSize(200, 100), QSize(1000, 800), 300, 300), QRect(0, 150, 1000, 500));
  EXPECT_EQ(PGPrintRect(QSize(100, 200), QSize(1000, 800), 300, 300), QRect(300, 0, 400, 800));
  // Rows twice as dense as columns: a square picture takes twice as many rows.
  EXPECT_EQ(PGPrintRect(QSize(100, 100), QSize(1000, 1000), 300, 600), QRect(250, 0, 500, 1000));
}

TEST_F(EditForm, PrintsThePictureOnAPdfPage) {
  // The page is checked by rendering the PDF with pdftoppm, so the test is skipped without it.
  if (!rvtest::Have("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  // Left half red, right half blue: orientation and placement show in the page.
  TPixelGraphic picture;
  picture.SetSize(300, 150, pf24Bit);
  for (int y = 0; y < 150; ++y)
    for (int x = 0; x < 300; ++x) picture.SetPixelColor(x, y, x < 150 ? PGRGB(255, 0, 0) : PGRGB(0, 0, 255));
  const QString file = QString::fromStdString(dir_.file("print.bmp"));
  picture.SaveToFile(file);
  ASSERT_TRUE(form_->OpenImage(file));
  const QString pdf = QString::fromStdString(dir_.file("page.pdf"));
  QPrinter& printer = form_->Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  printer.setPageOrientation(QPageLayout::Portrait);
  printer.setFullPage(false);
  form_->DialogRunner = [](QDialog&) { return true; };
  form_->doPrintClick();
  EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Portrait);  // put back
  // The document name ends with width, height and colour count: 300x150 and 2^24 = 16777216 for
  // 24-bit.
  EXPECT_TRUE(printer.docName().endsWith(" Graphic 300x150x16777216"));

  // The page is rendered at 20 dpi into a single page.ppm.
  rvtest::RunOk("pdftoppm -r 20 -singlefile '" + pdf.toStdString() + "' '" + dir_.file("page") + "'");
  const RGBImage page = rvtest::ReadBinaryPnm(rvtest::ReadFile(dir_.file("page.ppm")));
  ASSERT_GT(page.width, page.height) << "landscape page for a wide picture";
  // The bounding box of the printed (non-white) pixels.
  int left = page.width, right = -1, top = page.height, bottom = -1;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* p = &page.rgb[(size_t(y) * page.width + x) * 3];
      // Pixels with every channel above 200 count as white paper.
      if (p[0] > 200 && p[1] > 200 && p[2] > 200) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  ASSERT_GE(right, 0) << "nothing printed";
  const int width = right - left + 1, height = bottom - top + 1;
  // The printed box must keep the picture's 2:1 shape, fill over 80% of the page width, and sit
  // centred within 3 pixels.
  EXPECT_NEAR(double(width) / height, 2.0, 0.1);
  EXPECT_GT(width, page.width * 8 / 10) << "the picture fills the page's width";
  EXPECT_NEAR((left + right) / 2.0, page.width / 2.0, 3);
  EXPECT_NEAR((top + bottom) / 2.0, page.height / 2.0, 3);
  auto at = [&](int x, int y) { return &page.rgb[(size_t(y) * page.width + x) * 3]; };
  const int mid = (top + bottom) / 2;
  // Red at a quarter and blue at three quarters of the width show the picture is not mirrored or
  // turned.
  EXPECT_GT(at(left + width / 4, mid)[0], 200);
  EXPECT_LT(at(left + width / 4, mid)[2], 60);
  EXPECT_GT(at(left + 3 * width / 4, mid)[2], 200);
  EXPECT_LT(at(left + 3 * width / 4, mid)[0], 60);
}

// Shows the editor with a selection, then a filter dialog with its preview,
// for a look under a real display:
//   RV_DEMO_PICTURE=photo.jpg QT_QPA_PLATFORM=xcb test_editform \
//     --gtest_also_run_disabled_tests --gtest_filter='*DISABLED_Demo*'
TEST_F(EditForm, DISABLED_Demo) {
  // `RV_DEMO_PICTURE` chooses the picture; without it, a written 400x300 pattern is used.
  const QString file = qEnvironmentVariable("RV_DEMO_PICTURE", Write("demo.bmp", 400, 300));
  auto pause = [](int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  };
  ASSERT_TRUE(form_->OpenImage(file));
  form_->show();
  form_->PGImage()->SetSelectionRect(QRect(60, 40, 180, 120));
  form_->PGImage()->SetSelection(true);
  pause(4000);
  // This replaces the fixture's runner. Each dialog is shown with two sliders moved for four
  // seconds and then cancelled, so the picture is left as it was. The fixture's destructor clears
  // the runner.
  SetFilterDialogRunner([&](QDialog& window) {
    window.show();
    window.findChild<QSlider*>("TrackBar1")->setValue(35);
    window.findChild<QSlider*>("TrackBar3")->setValue(-20);
    pause(4000);
    return false;
  });
  form_->BCGClick();
  form_->HLSClick();
}

TEST_F(EditForm, FontColourAndOpenFolderComeBackFromTheStore) {
  const QString file = Write("kept.bmp");
  // Opening through the dialog also sets the folder that the next form should start in.
  form_->DialogRunner = [&](QDialog& dialog) {
    dynamic_cast<QFileDialog&>(dialog).selectFile(file);
    return true;
  };
  form_->doOpenClick();
  ASSERT_EQ(form_->FileName(), file);
  QFont font("DejaVu Serif", 14);
  font.setBold(true);
  form_->SetTextFont(font);
  form_->SetBorderColor(PGRGB(1, 2, 3));
  form_->show();
  // `close` only hides the form. A second form built on the same store must read back the font,
  // colour and folder.
  form_->close();
  EXPECT_TRUE(form_->isHidden());

  TEditForm again(preferences_, &store_);
  EXPECT_EQ(again.TextFont().family(), "DejaVu Serif");
  // 14 points at 96 dpi: the editor draws in pixels, as captions are drawn.
  EXPECT_EQ(again.TextFont().pixelSize(), 19);
  EXPECT_TRUE(again.TextFont().bold());
  EXPECT_EQ(again.BorderColor(), PGRGB(1, 2, 3));
  // The open dialog starts in the folder of the file last opened, the test's directory.
  EXPECT_EQ(again.PGOpenDialog()->directory().absolutePath(), QDir(QString::fromStdString(dir_.path())).absolutePath());
}
