// Kernels of the picture library: the collector's brightness/contrast/gamma
// correction, the editor's colour and convolution filters, GIF decoding and a
// JPEG load and save.  The colour filters run twice, through their row fast
// path and pixel by pixel, and a closing table sets both against the 100 ms a
// filter dialog's preview of a 1080p picture may take.  Sample pictures come from ImageMagick (photo-like plasma),
// made once per run in a temporary directory.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>

#include "pictures/convfilter.h"
#include "pictures/fileformat.h"
#include "pictures/filterparams.h"
#include "pictures/pgfilters.h"
#include "pictures/pgfilter.h"

namespace {

// A picture file made by ImageMagick, or an empty array when that failed.
QByteArray makeSample(const QString& name, const QString& convertArgs) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  if (!QFile::exists(path)) {
    const QString command = "convert " + convertArgs + " '" + path + "' 2>/dev/null";
    if (std::system(command.toLocal8Bit().constData()) != 0) return {};
  }
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray plasma(int width, int height, const QString& name, const QString& extra) {
  return makeSample(name, QString("-size %1x%2 -seed 42 plasma:fractal -blur 0x1 %3").arg(width).arg(height).arg(extra));
}

void load(TPixelGraphic& picture, QByteArray& data) {
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  picture.LoadFromStream(buffer, QString());
}

// Loads a sample into a picture, or marks the benchmark skipped.
bool loadSample(benchmark::State& state, TPixelGraphic& picture, QByteArray data) {
  PGInitialize();
  if (data.isEmpty()) {
    state.SkipWithError("ImageMagick could not make the sample picture");
    return false;
  }
  load(picture, data);
  return true;
}

void setPixelCounters(benchmark::State& state, const TPixelGraphic& picture) {
  const int64_t pixels = int64_t(picture.Width()) * picture.Height();
  state.SetItemsProcessed(state.iterations() * pixels);
  state.counters["Mpx"] = double(pixels) / 1e6;
}

void BM_BCGFilter1080p(benchmark::State& state) {
  TPixelGraphic picture;
  if (!loadSample(state, picture, plasma(1920, 1080, "photo1080.ppm", ""))) return;
  TBCGFilter filter;
  filter.Brightness = 10;
  filter.Contrast = 1.2L;
  filter.Gamma = 0.9L;
  for (auto _ : state) {
    picture.ApplyFilter(filter, picture);
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, picture);
}
BENCHMARK(BM_BCGFilter1080p)->Unit(benchmark::kMillisecond);

// Every colour filter, with settings a user might pick in its dialog.
struct TColourFilterCase {
  const char* name;
  std::function<std::unique_ptr<TPGFilter>()> make;
};

template <class Filter, class Setup>
std::unique_ptr<TPGFilter> made(Setup setup) {
  auto filter = std::make_unique<Filter>();
  setup(*filter);
  return filter;
}

const std::vector<TColourFilterCase>& ColourFilterCases() {
  static const std::vector<TColourFilterCase> cases = {
      {"Grayscale", [] { return made<TGrayScaleFilter>([](auto&) {}); }},
      {"Grayscale unweighted",
       [] { return made<TGrayScaleFilter>([](auto& f) { f.RGBWeighting = false; }); }},
      {"Negative", [] { return made<TNegativeFilter>([](auto&) {}); }},
      {"RGB", [] { return made<TRGBFilter>([](auto& f) { SetOffsetTables(f, 20, -10, 5); }); }},
      {"CMY", [] { return made<TCMYFilter>([](auto& f) { SetOffsetTables(f, 20, -10, 5); }); }},
      {"YCbCr", [] { return made<TYCbCrFilter>([](auto& f) { SetOffsetTables(f, 10, -10, 15); }); }},
      {"HLS", [] { return made<THLSFilter>([](auto& f) { SetHueTables(f, 30, 10, 20); }); }},
      {"HSV", [] { return made<THSVFilter>([](auto& f) { SetHueTables(f, 30, 20, -10); }); }},
      {"BCG RGB", [] { return made<TBCGFilter>([](auto& f) { SetBCGSliders(f, 10, 12, -7, false); }); }},
      {"BCG Y", [] { return made<TBCGFilter>([](auto& f) { SetBCGSliders(f, 10, 12, -7, true); }); }},
  };
  return cases;
}

// A 24-bit 1080p picture into a new one, as a preview does; range(1) = 1
// goes pixel by pixel instead of through the filter's row fast path.
void BM_ColourFilter1080p(benchmark::State& state) {
  const TColourFilterCase& testCase = ColourFilterCases()[size_t(state.range(0))];
  const bool pixelwise = state.range(1) != 0;
  state.SetLabel(std::string(testCase.name) + (pixelwise ? " / pixelwise" : " / row"));
  TPixelGraphic source;
  if (!loadSample(state, source, plasma(1920, 1080, "photo1080.ppm", ""))) return;
  std::unique_ptr<TPGFilter> filter = testCase.make();
  TPGPixelwiseFilter reference(*filter);
  TPGFilter& applied = pixelwise ? reference : *filter;
  TPixelGraphic result;
  for (auto _ : state) {
    result.ApplyFilter(applied, source);
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, source);
}
BENCHMARK(BM_ColourFilter1080p)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

// At the dialog's default values, 640 x 480.
void BM_ConvFilter(benchmark::State& state) {
  const auto kind = TConvFilterKind(state.range(0));
  const TConvDialogInfo& dialog = ConvDialogInfo(kind);
  state.SetLabel(dialog.caption);
  TPixelGraphic source;
  if (!loadSample(state, source, plasma(640, 480, "photo480.ppm", ""))) return;
  TConvFilter filter;
  BuildConvFilter(filter, kind, dialog.defaultFirst, dialog.defaultPercent, false);
  TPixelGraphic result;
  for (auto _ : state) {
    result.ApplyFilter(filter, source);
    benchmark::ClobberMemory();
  }
  setPixelCounters(state, source);
}
BENCHMARK(BM_ConvFilter)
    ->DenseRange(int(TConvFilterKind::Sharpen), int(TConvFilterKind::Contour))
    ->Unit(benchmark::kMillisecond);

void BM_GIFDecode256Colours(benchmark::State& state) {
  TPixelGraphic picture;
  QByteArray gif = plasma(640, 480, "photo480.gif", "-colors 256");
  if (!loadSample(state, picture, gif)) return;
  for (auto _ : state) load(picture, gif);
  setPixelCounters(state, picture);
  state.SetBytesProcessed(state.iterations() * gif.size());
}
BENCHMARK(BM_GIFDecode256Colours)->Unit(benchmark::kMillisecond);

void BM_JPEGLoadSave1080p(benchmark::State& state) {
  TPixelGraphic picture;
  QByteArray jpeg = plasma(1920, 1080, "photo1080.jpg", "-quality 85");
  if (!loadSample(state, picture, jpeg)) return;
  PGSettings().JPEGQuality = 80;
  QByteArray encoded;
  for (auto _ : state) {
    load(picture, jpeg);
    encoded.clear();
    QBuffer out(&encoded);
    out.open(QIODevice::WriteOnly);
    picture.SaveToStream(out, "jpg");
  }
  setPixelCounters(state, picture);
  state.counters["out_KB"] = double(encoded.size()) / 1024;
}
BENCHMARK(BM_JPEGLoadSave1080p)->Unit(benchmark::kMillisecond);

// The usual console output, then the colour filters as one table.  On a
// shared machine CPU time is steadier than wall time, and the least of
// several repetitions (--benchmark_repetitions) steadier than any one.
class TColourFilterTable : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_name.function_name != "BM_ColourFilter1080p" || run.error_occurred ||
          run.run_type == Run::RT_Aggregate)
        continue;
      const std::string label = run.report_label;
      const size_t slash = label.find(" / ");
      const double ms = run.GetAdjustedCPUTime();  // in the benchmark's unit, ms
      Row& row = rows_[label.substr(0, slash)];
      double& least = label.substr(slash + 3) == "row" ? row.fast : row.pixelwise;
      if (least == 0 || ms < least) least = ms;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (rows_.empty()) return;
    std::printf("\nColour filters, 1920x1080 24-bit, CPU ms, goal 100 ms\n");
    std::printf("%-22s %12s %12s %9s %10s\n", "filter", "pixelwise ms", "row ms", "speed-up",
                "of goal");
    for (const TColourFilterCase& testCase : ColourFilterCases()) {
      const auto it = rows_.find(testCase.name);
      if (it == rows_.end()) continue;
      const Row& row = it->second;
      std::printf("%-22s %12.1f %12.1f %8.1fx %9.0f%%\n", testCase.name, row.pixelwise, row.fast,
                  row.fast > 0 ? row.pixelwise / row.fast : 0.0, row.fast);
    }
  }

 private:
  struct Row {
    double pixelwise = 0, fast = 0;
  };
  std::map<std::string, Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TColourFilterTable reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
