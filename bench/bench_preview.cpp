// The filter dialogs' live preview on a 1920 x 1080 picture, against the goal
// of a preview that follows a slider within 100 ms.  Each colour filter's
// dialog is opened on the picture (OpenToFirstPreview: the small copy is
// made, then the first preview computed) and then a slider is moved and the
// time until the box shows the new setting is measured (SliderToPreview).
// Everything runs through the dialog window as a user drives it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QSlider>
#include <functional>
#include <memory>

#include "pictures/fileformat.h"
#include "gui/editor/filterdialogs.h"
#include "gui/editor/filterpreview.h"

namespace {

// Gradients with some texture, so that every filter has work on every pixel.
const TPixelGraphic& Picture1080p() {
  static TPixelGraphic picture;
  if (picture.Empty()) {
    picture.SetSize(1920, 1080, pf24Bit);
    uint32_t noise = 12345;
    for (int y = 0; y < 1080; ++y) {
      uint8_t* p = picture.ScanLine(y);
      for (int x = 0; x < 1920; ++x, p += 3) {
        noise = noise * 1103515245u + 12345u;
        const int n = int(noise >> 27);
        p[0] = uint8_t((x * 255 / 1919 + n) & 0xFF);
        p[1] = uint8_t((y * 255 / 1079 + n) & 0xFF);
        p[2] = uint8_t(((x + y) * 255 / 2998) ^ n);
      }
    }
  }
  return picture;
}

void WaitUntil(const std::function<bool()>& done) {
  QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Opens the dialog once per iteration and times until the first preview is shown.
void OpenToFirstPreview(benchmark::State& state, std::function<std::unique_ptr<TFilterDialog>()> make) {
  std::unique_ptr<TFilterDialog> dialog = make();
  for (auto _ : state) {
    QElapsedTimer clock;
    SetFilterDialogRunner([&](QDialog& window) {
      auto* box = window.findChild<TFilterPreviewBox*>("Preview");
      WaitUntil([&] { return !box->Busy() && !box->Image().isNull(); });
      state.SetIterationTime(clock.nsecsElapsed() / 1e9);
      return false;
    });
    clock.start();
    dialog->Execute(&Picture1080p());
  }
  SetFilterDialogRunner(nullptr);
}

// Moves the dialog's first slider (the grey scale's check box) and times
// until the box shows the result.
void SliderToPreview(benchmark::State& state, std::function<std::unique_ptr<TFilterDialog>()> make) {
  std::unique_ptr<TFilterDialog> dialog = make();
  SetFilterDialogRunner([&](QDialog& window) {
    auto* box = window.findChild<TFilterPreviewBox*>("Preview");
    auto* slider = window.findChild<QSlider*>("TrackBar1");
    auto* check = window.findChild<QCheckBox*>("CheckBox");
    WaitUntil([&] { return !box->Busy() && !box->Image().isNull(); });
    int step = 0;
    double worst = 0;
    for (auto _ : state) {
      QElapsedTimer clock;
      clock.start();
      if (slider)
        slider->setValue(++step % 2 ? 37 : -23);
      else
        check->setChecked(!check->isChecked());
      WaitUntil([&] { return !box->Busy(); });
      const double seconds = clock.nsecsElapsed() / 1e9;
      worst = std::max(worst, seconds);
      state.SetIterationTime(seconds);
    }
    state.counters["worst_ms"] = worst * 1000;
    state.counters["goal_ms"] = 100;
    return false;
  });
  dialog->Execute(&Picture1080p());
  SetFilterDialogRunner(nullptr);
}

template <class T>
std::unique_ptr<TFilterDialog> Make() {
  return std::make_unique<T>();
}

#define PREVIEW_BENCH(T)                                                                        \
  BENCHMARK_CAPTURE(OpenToFirstPreview, T, Make<T>)->UseManualTime()->Unit(benchmark::kMillisecond); \
  BENCHMARK_CAPTURE(SliderToPreview, T, Make<T>)->UseManualTime()->Unit(benchmark::kMillisecond);

PREVIEW_BENCH(TBCGFilterDialog)
PREVIEW_BENCH(TRGBFilterDialog)
PREVIEW_BENCH(TCMYFilterDialog)
PREVIEW_BENCH(TYCbCrFilterDialog)
PREVIEW_BENCH(THLSFilterDialog)
PREVIEW_BENCH(THSVFilterDialog)
PREVIEW_BENCH(TGrayScaleFilterDialog)
// The negative has no control to move.
BENCHMARK_CAPTURE(OpenToFirstPreview, TNegativeFilterDialog, Make<TNegativeFilterDialog>)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PGInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
