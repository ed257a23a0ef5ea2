// The cost of long runs per saved picture: the difference hash and the
// record's row (with the file's stat) against the picture pipeline alone
// (decoding the downloaded JPEG and saving it under a new name), and one
// retention batch deleting 10,000 recorded pictures.  Goals: the record and
// hash under 5 % of the pipeline; the batch under 2 s.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "engine/filenaming.h"
#include "engine/longrun.h"
#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"
#include "store/keystore.h"
#include "store/picturerecord.h"

namespace {

// A 640x480 camera picture: a smooth gradient with detail, as JPEG.
QByteArray CameraJpeg() {
  TPixelGraphic pic;
  pic.SetSize(640, 480, pf24Bit);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      pic.SetPixelColor(x, y, PGRGB(x * 255 / 640, y * 255 / 480, (x * y / 7 + x ^ y) & 0xFF));
  PGSettings().JPEGQuality = 80;
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  pic.SaveToStream(out, ".jpg");
  return out.data();
}

void Decode(const QByteArray& jpeg, TPixelGraphic& pic) {
  QBuffer in;
  in.setData(jpeg);
  in.open(QIODevice::ReadOnly);
  pic.LoadFromStream(in, QString());
}

struct Fixture {
  QTemporaryDir dir;
  QByteArray jpeg = CameraJpeg();
  TKeyStore keys{dir.filePath("store.sqlite")};
  TPictureRecord record{keys};
  int n = 0;
  QString NextPath() { return dir.filePath(QStringLiteral("pic%1.jpg").arg(++n, 6, 10, QChar('0'))); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

// What every fresh picture costs without long runs: decode, save anew.
void BM_PicturePipeline(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    TPixelGraphic pic;
    Decode(f.jpeg, pic);
    const QString path = f.NextPath();
    SaveNewFile(path, [&](QIODevice& dev) { dev.write(f.jpeg); });
    state.PauseTiming();
    ::unlink(QFile::encodeName(path).constData());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PicturePipeline)->Unit(benchmark::kMillisecond);

// What long runs add to it: the hash of the decoded picture, the file's
// stat and its row, committed with the site's state.
void BM_RecordAndHash(benchmark::State& state) {
  Fixture& f = Shared();
  TPixelGraphic pic;
  Decode(f.jpeg, pic);
  const QString path = f.NextPath();
  SaveNewFile(path, [&](QIODevice& dev) { dev.write(f.jpeg); });
  for (auto _ : state) {
    TPictureEntry e;
    e.Site = "Harbour";
    e.File = f.NextPath();  // a new row each time, as after each save
    e.Hash = DifferenceHash(pic);
    RecordedFileState(path, e.Bytes, e.MTimeNs);
    TKeyStore::Transaction group(f.keys);
    f.record.Add(e);
    group.Commit();
  }
}
BENCHMARK(BM_RecordAndHash)->Unit(benchmark::kMillisecond);

// One batch deleting 10,000 recorded pictures (files and rows).
void BM_RetentionBatch10000(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    QTemporaryDir dir;
    TKeyStore keys(dir.filePath("store.sqlite"));
    TPictureRecord record(keys);
    {
      TKeyStore::Transaction group(keys);
      for (int i = 0; i < 10000; ++i) {
        TPictureEntry e;
        e.Site = "Harbour";
        e.File = dir.filePath(QStringLiteral("pic%1.jpg").arg(i, 5, 10, QChar('0')));
        QFile file(e.File);
        file.open(QIODevice::WriteOnly);
        file.write("jpeg");
        file.close();
        e.Saved = 1000 + i / 1000.0;
        RecordedFileState(e.File, e.Bytes, e.MTimeNs);
        record.Add(e);
      }
      group.Commit();
    }
    state.ResumeTiming();
    const TRetentionResult result = RunRetention(record, "Harbour", 1, 0, 2000);
    if (result.Deleted != 10000) state.SkipWithError("not every picture was deleted");
  }
}
BENCHMARK(BM_RetentionBatch10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  PGInitialize();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
