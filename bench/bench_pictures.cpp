// Kernels of the picture library: the collector's brightness/contrast/gamma
// correction, the editor's convolution filters, GIF decoding and a JPEG
// load and save.  Sample pictures come from ImageMagick (photo-like plasma),
// made once per run in a temporary directory.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "pictures/convfilter.h"
#include "pictures/fileformat.h"
#include "pictures/filterparams.h"
#include "pictures/pgfilters.h"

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

}  // namespace

BENCHMARK_MAIN();
