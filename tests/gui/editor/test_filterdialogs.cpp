// The filter dialogs: what their controls do to the filter they hand out,
// Cancel, the clamps of their properties, and the live preview.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <functional>
#include <memory>

#include "pictures/filterparams.h"
#include "gui/editor/filterdialogs.h"
#include "gui/editor/filterpreview.h"
#include "support/testutil.h"

namespace {

// A 24-bit picture with every kind of colour the filters treat differently.
void FillPattern(TPixelGraphic& picture, int width, int height) {
  // `Pattern` with seed 7 gives three bytes per pixel, row by row. The `size_t` cast makes the
  // index arithmetic in `size_t` rather than `int`.
  const rvtest::RGBImage rgb = rvtest::Pattern(width, height, 7);
  picture.SetSize(width, height, pf24Bit);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgb.rgb[(size_t(y) * width + x) * 3];
      picture.SetPixelColor(x, y, PGRGB(p[0], p[1], p[2]));
    }
}

// `source` is only read. The output goes to a fresh picture and is turned into an `RGBImage`, so
// pictures can be compared with `==` and `DescribeDifference`.
rvtest::RGBImage Filtered(TPGFilter& filter, TPixelGraphic& source) {
  TPixelGraphic result;
  result.ApplyFilter(filter, source);
  return rvtest::PictureRGB(result);
}

// Preview images go through `TPixelGraphic` so they compare in the same form as library output.
rvtest::RGBImage FromQImage(const QImage& image) {
  TPixelGraphic picture;
  picture.FromQImage(image);
  return rvtest::PictureRGB(picture);
}

// This polls for up to 10 seconds, handling events in 20 ms slices. On timeout it returns
// silently, and the caller's next expectations report the failure.
void WaitFor(const std::function<bool()>& done) {
  QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs every Execute with a script instead of a modal loop.
class TRunner {
 public:
  // Installs `script` as the global runner that every `Execute` uses in place of a modal loop. The
  // destructor clears it, so later tests run without a script. A runner built while another is
  // alive replaces the script, and either destructor clears it for both.
  explicit TRunner(std::function<bool(QDialog&)> script) {
    SetFilterDialogRunner(std::move(script));
  }
  ~TRunner() { SetFilterDialogRunner(nullptr); }
};

// Rows are counted from 1 (`TrackBar1`, ...). A missing slider gives null, and callers dereference
// it without a check.
QSlider* Slider(QDialog& window, int row) {
  return window.findChild<QSlider*>("TrackBar" + QString::number(row));
}

// A missing label gives a text that fails any expected-text check and names the label in the
// failure message.
QString Label(QDialog& window, const QString& name) {
  QLabel* label = window.findChild<QLabel*>(name);
  return label ? label->text() : "<missing " + name + ">";
}

// `values` holds slider positions for rows 1 to 3; only as many are used as the dialog has rows.
// `library` builds the expected filter straight from the library.
struct TPointCase {
  const char* name;
  std::function<std::unique_ptr<TFilterDialog>()> make;
  int values[3];
  bool option;  // check box on / second radio button
  std::function<std::unique_ptr<TPGFilter>()> library;  // the same filter built by hand
};

}  // namespace

// For each dialog, the script sets the sliders and the option and accepts. The dialog's `Filter()`
// must then change the pattern exactly as the hand-built filter does.
TEST(FilterDialog, ControlsGiveTheLibrarysFilter) {
  const TPointCase cases[] = {
      {"RGB", [] { return std::make_unique<TRGBFilterDialog>(); }, {30, -45, 100}, false,
       [] { auto f = std::make_unique<TRGBFilter>(); SetOffsetTables(*f, 30, -45, 100); return f; }},
      {"CMY", [] { return std::make_unique<TCMYFilterDialog>(); }, {-20, 0, 55}, false,
       [] { auto f = std::make_unique<TCMYFilter>(); SetOffsetTables(*f, -20, 0, 55); return f; }},
      {"YCbCr", [] { return std::make_unique<TYCbCrFilterDialog>(); }, {10, -30, 25}, false,
       [] { auto f = std::make_unique<TYCbCrFilter>(); SetOffsetTables(*f, 10, -30, 25); return f; }},
      {"HLS", [] { return std::make_unique<THLSFilterDialog>(); }, {120, -10, 40}, false,
       [] { auto f = std::make_unique<THLSFilter>(); SetHueTables(*f, 120, -10, 40); return f; }},
      {"HSV", [] { return std::make_unique<THSVFilterDialog>(); }, {-75, 35, -5}, false,
       [] { auto f = std::make_unique<THSVFilter>(); SetHueTables(*f, -75, 35, -5); return f; }},
      {"BCG on Y", [] { return std::make_unique<TBCGFilterDialog>(); }, {15, 40, -30}, true,
       [] { auto f = std::make_unique<TBCGFilter>(); SetBCGSliders(*f, 15, 40, -30, true); return f; }},
      {"Grayscale unweighted", [] { return std::make_unique<TGrayScaleFilterDialog>(); }, {}, false,
       [] { auto f = std::make_unique<TGrayScaleFilter>(); f->RGBWeighting = false; return f; }},
      {"Negative", [] { return std::make_unique<TNegativeFilterDialog>(); }, {}, false,
       [] { return std::make_unique<TNegativeFilter>(); }},
  };
  TPixelGraphic picture;
  FillPattern(picture, 37, 23);
  for (const TPointCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TFilterDialog> dialog = c.make();
    TRunner runner([&](QDialog& window) {
      // `dialog` is captured by reference. The loop bound is `Rows().size()`, so dialogs with no
      // rows (Grayscale, Negative) set no slider, and their empty `values` read as zeros.
      for (size_t row = 0; row < dialog->Rows().size(); ++row)
        Slider(window, int(row) + 1)->setValue(c.values[row]);
      // Only some dialogs have a check box; it is set when present.
      if (auto* box = window.findChild<QCheckBox*>("CheckBox")) box->setChecked(c.option);
      // Only cases with `option` true look for `RadioButton2`, and the result is dereferenced.
      // Such a case must have that button, as BCG does.
      if (c.option) window.findChild<QRadioButton*>("RadioButton2")->setChecked(true);
      return true;
    });
    ASSERT_TRUE(dialog->Execute(&picture));
    EXPECT_EQ(dialog->OptionChecked(), c.option);
    const rvtest::RGBImage want = Filtered(*c.library(), picture);
    EXPECT_EQ(rvtest::DescribeDifference(Filtered(dialog->Filter(), picture), want), "");
    // This guards against a pass where both filters leave the picture unchanged.
    EXPECT_NE(want, rvtest::PictureRGB(picture)) << "the case changes nothing";
  }
}

// Values are set before `Execute`. The script then moves two sliders and the radio button and
// returns false, and every value must come back as it was.
TEST(FilterDialog, CancelPutsValuesAndFilterBack) {
  TBCGFilterDialog dialog;
  dialog.SetBrightness(20);
  dialog.SetGamma(2.0L);
  TPixelGraphic picture;
  FillPattern(picture, 16, 16);
  const rvtest::RGBImage before = Filtered(dialog.Filter(), picture);
  TRunner runner([](QDialog& window) {
    Slider(window, 1)->setValue(-70);
    Slider(window, 2)->setValue(100);
    window.findChild<QRadioButton*>("RadioButton2")->setChecked(true);
    return false;
  });
  EXPECT_FALSE(dialog.Execute(&picture));
  EXPECT_EQ(dialog.Brightness(), 20);
  // Contrast was never set before `Execute`, so 1.0 is its default. The script's move of slider 2
  // to 100 must not survive the cancel.
  EXPECT_DOUBLE_EQ(double(dialog.Contrast()), 1.0);
  EXPECT_FALSE(dialog.UseY());
  // The filter itself is put back too: it gives the same pixels as before `Execute`.
  EXPECT_EQ(Filtered(dialog.Filter(), picture), before);
}

TEST(FilterDialog, WindowShowsCaptionRangesAndValueTexts) {
  THLSFilterDialog hls;
  // 200 is out of the -180..+180 range, so 360 is taken off.
  hls.SetH(200);  // wraps round to -160
  EXPECT_EQ(hls.H(), -160);
  TBCGFilterDialog bcg;
  // Out-of-range values are clamped: contrast 10 to 5.0 and gamma 0.1 to 0.2.
  bcg.SetContrast(10);
  bcg.SetGamma(0.1L);
  EXPECT_DOUBLE_EQ(double(bcg.Contrast()), 5.0);
  EXPECT_DOUBLE_EQ(double(bcg.Gamma()), 0.2);
  {
    TRunner runner([](QDialog& window) {
      EXPECT_EQ(window.windowTitle(), "HLS Filter");
      EXPECT_EQ(Label(window, "CaptionLabel1"), "H");
      EXPECT_EQ(Label(window, "ValueLabel1"), QStringLiteral("-160\u00B0"));
      EXPECT_EQ(Label(window, "MaxLabel1"), QStringLiteral("+180\u00B0"));
      EXPECT_EQ(Slider(window, 1)->minimum(), -180);
      EXPECT_EQ(Slider(window, 1)->tickInterval(), 15);
      Slider(window, 2)->setValue(0);
      EXPECT_EQ(Label(window, "ValueLabel2"), QStringLiteral("\u00B10%"));
      Slider(window, 3)->setValue(7);
      EXPECT_EQ(Label(window, "ValueLabel3"), "+7%");
      EXPECT_NE(window.findChild<QWidget*>("Preview"), nullptr);
      return true;
    });
    // `Execute` with no picture still opens the window, and the HLS window has a `Preview` widget.
    EXPECT_TRUE(hls.Execute());
  }
  TRunner runner([](QDialog& window) {
    EXPECT_EQ(window.windowTitle(), "Brightness, Contrast, Gamma Filter");
    EXPECT_EQ(Label(window, "ValueLabel2"), "5.00");
    EXPECT_EQ(Label(window, "MinLabel3"), "0.20");
    Slider(window, 3)->setValue(0);
    EXPECT_EQ(Label(window, "ValueLabel3"), "1.00");
    EXPECT_EQ(Label(window, "OptionLabel"), "Apply on");
    EXPECT_TRUE(window.findChild<QRadioButton*>("RadioButton1")->isChecked());
    return true;
  });
  EXPECT_TRUE(bcg.Execute());
  EXPECT_DOUBLE_EQ(double(bcg.Gamma()), 1.0);
}

// `first` is in hundredths and `percent` in percent. The kernel must match what `BuildConvFilter`
// makes from the dialog's `Kind()` and the positions the script set.
TEST(ConvFilterDialog, DefaultsClampsAndTheKernelTheyBuild) {
  struct Case {
    std::function<std::unique_ptr<TConvFilterDialog>()> make;
    const char* caption;
    int first, percent;       // defaults, hundredths and percent
    int setFirst, setPercent; // slider positions the script sets
    bool black;
  } cases[] = {
      {[] { return std::make_unique<TSharpenFilterDialog>(); }, "Sharpen", 75, 50, 100, 30, false},
      {[] { return std::make_unique<TDetailFilterDialog>(); }, "Detail", 75, 75, 40, 75, false},
      {[] { return std::make_unique<TSmoothFilterDialog>(); }, "Smooth", 130, 100, 90, 60, false},
      {[] { return std::make_unique<TBlurFilterDialog>(); }, "Blur", 250, 100, 500, 10, false},
      {[] { return std::make_unique<TContourFilterDialog>(); }, "Contour", 100, 100, 120, 400, true},
  };
  TPixelGraphic picture;
  FillPattern(picture, 29, 21);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    std::unique_ptr<TConvFilterDialog> dialog = c.make();
    EXPECT_EQ(dialog->Value(0), c.first);
    EXPECT_EQ(dialog->Percent(), c.percent);
    TRunner runner([&](QDialog& window) {
      EXPECT_EQ(window.windowTitle(), c.caption);
      // Convolution dialogs have no preview widget.
      EXPECT_EQ(window.findChild<QWidget*>("Preview"), nullptr);
      Slider(window, 1)->setValue(c.setFirst);
      Slider(window, 2)->setValue(c.setPercent);
      // The expected label texts come from `HundredthsText` and `StrengthText` with the positions
      // just set.
      EXPECT_EQ(Label(window, "ValueLabel1"), HundredthsText(c.setFirst));
      EXPECT_EQ(Label(window, "ValueLabel2"), StrengthText(c.setPercent));
      if (c.black) window.findChild<QRadioButton*>("RadioButton2")->setChecked(true);
      return true;
    });
    ASSERT_TRUE(dialog->Execute(&picture));
    TConvFilter want;
    // `want` is built from `setFirst` and `setPercent`, not from the defaults, so this checks that
    // the slider moves reached the filter.
    BuildConvFilter(want, dialog->Kind(), c.setFirst, c.setPercent, c.black);
    EXPECT_EQ(Filtered(dialog->Filter(), picture), Filtered(want, picture));
  }
  TSharpenFilterDialog sharpen;
  // These lines check the property clamps. A standard deviation of 2.0 reads back as 130
  // hundredths, not 200; percent 0 rises to 10; radius 0.1 reads as 50; contour percent 5000 drops
  // to 1000.
  sharpen.SetStdDeviation(2.0L);
  EXPECT_EQ(sharpen.Value(0), 130);
  sharpen.SetPercent(0);
  EXPECT_EQ(sharpen.Percent(), 10);
  TBlurFilterDialog blur;
  blur.SetRadius(0.1L);
  EXPECT_EQ(blur.Value(0), 50);
  TContourFilterDialog contour;
  contour.SetPercent(5000);
  EXPECT_EQ(contour.Percent(), 1000);
}

// The scale is set by the longer side. For 1920x1080, 1080*140/1920 = 78.75 gives 78. A picture
// that already fits (100x60) keeps its size. 5000x3 gives 140x1, never zero rows. A zero side
// gives an invalid size.
TEST(FilterPreview, FitsTheBoxKeepingTheAspectNeverEnlarging) {
  const QSize box(140, 140);
  EXPECT_EQ(TFilterPreview::FitSize(1920, 1080, box), QSize(140, 78));
  EXPECT_EQ(TFilterPreview::FitSize(1080, 1920, box), QSize(78, 140));
  EXPECT_EQ(TFilterPreview::FitSize(100, 60, box), QSize(100, 60));
  EXPECT_EQ(TFilterPreview::FitSize(5000, 3, box), QSize(140, 1));
  EXPECT_FALSE(TFilterPreview::FitSize(0, 10, box).isValid());
}

// A filter without settings shows its preview in the middle of its window.
TEST(FilterPreview, NegativePreviewIsCentred) {
  // The left margin is the box's x in window coordinates, and the right margin is what is left of
  // the window's width. The two may differ by one pixel.
  TPixelGraphic picture;
  FillPattern(picture, 64, 48);
  TNegativeFilterDialog dialog;
  TRunner runner([&](QDialog& window) {
    auto* box = window.findChild<TFilterPreviewBox*>("Preview");
    EXPECT_NE(box, nullptr);
    // With no box, the script returns false, which cancels instead of dereferencing null.
    if (!box) return false;
    const int left = box->mapTo(&window, QPoint(0, 0)).x();
    const int right = window.width() - (left + box->width());
    EXPECT_LE(std::abs(left - right), 1) << left << " " << right;
    return true;
  });
  EXPECT_TRUE(dialog.Execute(&picture));
}

TEST(FilterPreview, DialogPreviewIsTheFilterOnTheSmallCopy) {
  TPixelGraphic picture;
  // 640x360 has the 16:9 shape of 1920x1080, so it fits to the same 140x78.
  FillPattern(picture, 640, 360);
  TRGBFilterDialog dialog;
  TRunner runner([&](QDialog& window) {
    auto* box = window.findChild<TFilterPreviewBox*>("Preview");
    EXPECT_NE(box, nullptr);
    Slider(window, 1)->setValue(60);
    Slider(window, 3)->setValue(-40);
    // The preview is computed off the event loop, so the test waits until the box is idle and
    // holds an image.
    WaitFor([&] { return !box->Busy() && !box->Image().isNull(); });
    EXPECT_EQ(box->Image().size(), QSize(140, 78));
    // The newest setting is what the box ends on.
    TRGBFilter want;
    // Slider 2 was left at 0, so the green offset is 0.
    SetOffsetTables(want, 60, 0, -40);
    TPixelGraphic small;
    // `Copy()` is the small source the previewer filters. The expected image applies the filter to
    // that copy, not to a shrunk filtered full picture.
    small.FromQImage(window.findChild<TFilterPreview*>("Previewer")->Copy());
    EXPECT_EQ(rvtest::DescribeDifference(FromQImage(box->Image()), Filtered(want, small)), "");
    return true;
  });
  EXPECT_TRUE(dialog.Execute(&picture));
}

// Fifteen requests (brightness -100 to 40 in steps of 10) are made back to back before any event
// is handled. `Ready` must fire once, for the last one only.
TEST(FilterPreview, OnlyTheNewestOfManySettingsIsShown) {
  TPixelGraphic picture;
  FillPattern(picture, 300, 200);
  TFilterPreview preview(QSize(140, 140));
  std::vector<QImage> shown;
  QObject::connect(&preview, &TFilterPreview::Ready, [&](const QImage& image) { shown.push_back(image); });
  preview.SetSource(picture);
  for (int v = -100; v <= 40; v += 10) {
    auto f = std::make_unique<TBCGFilter>();
    SetBCGSliders(*f, v, 0, 0, false);
    preview.Request(std::move(f));
  }
  // Right after the requests, and before any event runs, the preview reports busy.
  EXPECT_TRUE(preview.Busy());
  WaitFor([&] { return !preview.Busy(); });
  ASSERT_EQ(shown.size(), 1u);
  TPixelGraphic small;
  small.FromQImage(preview.Copy());
  EXPECT_EQ(small.Width(), 140);
  // 300x200 fits the 140 box as 140 by 200*140/300 = 93.3, so 93 rows.
  EXPECT_EQ(small.Height(), 93);
  TBCGFilter last;
  SetBCGSliders(last, 40, 0, 0, false);
  EXPECT_EQ(rvtest::DescribeDifference(FromQImage(shown[0]), Filtered(last, small)), "");
}
