// The picture viewer and the pictures window, side by side with plain Qt
// doing the same job the usual way (the whole picture turned into one QImage
// that QPainter draws or QImage::scaled shrinks).
//
//   bench_viewer --benchmark_filter=Paint    one screen of a 64-megapixel picture
//   bench_viewer --benchmark_filter=Tab      a tab switch with 50 sites shown
//   bench_viewer --demo [seconds]            both windows on the screen, for a look
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QPainter>
#include <QTimer>
#include <QScrollBar>
#include <QTabWidget>
#include <memory>

#include "common/enginereport.h"
#include "engine/collector.h"
#include "engine/sitetable.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "pictures/fileformat.h"
#include "gui/pictures/pictureswindow.h"
#include "gui/viewer/pictureviewer.h"
#include "pictures/resample.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"

namespace {

constexpr int kEdge = 8192;  // 64 megapixels
const QSize kScreen(1280, 1024);

// A 64-megapixel picture with something on every row, made once.
const TPixelGraphic& BigPicture() {
  static TPixelGraphic* pic = [] {
    auto* p = new TPixelGraphic;
    p->SetSize(kEdge, kEdge, pf24Bit);
    for (int y = 0; y < kEdge; ++y) {
      uint8_t* row = p->ScanLine(y);
      for (int x = 0; x < kEdge; ++x) {
        row[x * 3] = uint8_t(x);
        row[x * 3 + 1] = uint8_t(y);
        row[x * 3 + 2] = uint8_t((x ^ y) >> 3);
      }
    }
    return p;
  }();
  return *pic;
}

const QImage& BigQImage() {
  static const QImage image = BigPicture().ToQImage();
  return image;
}

std::unique_ptr<TPGImage> Viewer(TStretch stretch, TStretchMode mode) {
  auto viewer = std::make_unique<TPGImage>();
  viewer->resize(kScreen);
  viewer->SetStretch(stretch);
  viewer->SetStretchMode(mode);
  viewer->AssignPixelGraphic(&BigPicture());
  viewer->show();
  return viewer;
}

// Paints what the viewer shows into a screen-sized image, scrolled a little
// further each time so nothing is served from a previous paint.
void PaintScreen(TPGImage& viewer, QImage& screen, int step) {
  QScrollBar* h = viewer.horizontalScrollBar();
  h->setValue((step * 97) % std::max(1, h->maximum() + 1));
  const QRect visible(-viewer.PicBox()->pos(), viewer.viewport()->size());
  viewer.PicBox()->render(&screen, QPoint(), QRegion(visible));
}

void BM_Paint100_Viewer(benchmark::State& state) {
  auto viewer = Viewer(sNeverKAR, smFast);
  QImage screen(kScreen, QImage::Format_RGB32);
  int step = 0;
  for (auto _ : state) PaintScreen(*viewer, screen, ++step);
}
BENCHMARK(BM_Paint100_Viewer)->Unit(benchmark::kMillisecond);

// Qt's way: the picture already converted whole, QPainter draws the part.
void BM_Paint100_QtQImage(benchmark::State& state) {
  const QImage& big = BigQImage();
  QImage screen(kScreen, QImage::Format_RGB32);
  int step = 0;
  for (auto _ : state) {
    QPainter painter(&screen);
    painter.drawImage(QPoint(), big, QRect(QPoint((++step * 97) % (kEdge - kScreen.width()), 0), kScreen));
  }
}
BENCHMARK(BM_Paint100_QtQImage)->Unit(benchmark::kMillisecond);

// Fitted, once the background preparation has finished: a copy of the
// prepared picture.
void BM_PaintFit_ViewerPrepared(benchmark::State& state) {
  auto viewer = Viewer(sAlwaysKAR, smMedium);
  viewer->WaitPrepared();
  QImage screen(kScreen, QImage::Format_RGB32);
  for (auto _ : state) viewer->PicBox()->render(&screen);
}
BENCHMARK(BM_PaintFit_ViewerPrepared)->Unit(benchmark::kMillisecond);

// Fitted, before the preparation arrives: scaled on the spot (nearest pixel).
void BM_PaintFit_ViewerOnTheSpot(benchmark::State& state) {
  auto viewer = Viewer(sAlwaysKAR, smMedium);
  viewer->UseThread = false;
  QImage screen(kScreen, QImage::Format_RGB32);
  for (auto _ : state) {
    viewer->PixelGraphicChanged();  // drops the prepared picture
    viewer->PicBox()->render(&screen);
  }
}
BENCHMARK(BM_PaintFit_ViewerOnTheSpot)->Unit(benchmark::kMillisecond);

// Qt drawing the whole QImage scaled into the screen.
void BM_PaintFit_QtDrawScaled(benchmark::State& state) {
  const QImage& big = BigQImage();
  QImage screen(kScreen, QImage::Format_RGB32);
  const QSize fit = PGStretchSize(sAlwaysKAR, big.size(), kScreen, 1);
  for (auto _ : state) {
    QPainter painter(&screen);
    painter.drawImage(QRect(QPoint(), fit), big);
  }
}
BENCHMARK(BM_PaintFit_QtDrawScaled)->Unit(benchmark::kMillisecond);

// The background work itself: the fitted picture prepared whole.
void BM_PrepareFit_Viewer(benchmark::State& state) {
  const TStretchMode mode = TStretchMode(state.range(0));
  const TPGPixelSource source = TPGPixelSource::Of(BigPicture());
  const QSize fit = PGStretchSize(sAlwaysKAR, {kEdge, kEdge}, kScreen, 1);
  QImage out;
  for (auto _ : state) PGRenderRect(source, fit, QRect(QPoint(), fit), mode, out);
}
BENCHMARK(BM_PrepareFit_Viewer)->Arg(smFast)->Arg(smMedium)->Arg(smPrecise)->Unit(benchmark::kMillisecond);

// Qt's smooth shrink of the converted picture.
void BM_PrepareFit_QtSmoothScaled(benchmark::State& state) {
  const QImage& big = BigQImage();
  const QSize fit = PGStretchSize(sAlwaysKAR, big.size(), kScreen, 1);
  for (auto _ : state) benchmark::DoNotOptimize(big.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
BENCHMARK(BM_PrepareFit_QtSmoothScaled)->Unit(benchmark::kMillisecond);

// ---- the pictures window ----

struct TEngineSetup {
  QString dir = QDir::tempPath() + "/bench_viewer_" + QString::number(QCoreApplication::applicationPid());
  TKeyStore keys{dir + "/store.sqlite"};
  TPreferences prefs{&keys};
  TSiteStore store{prefs, &keys};
  SiteTable table{store, prefs, TEngineReport::Silent()};
  TViewOptions view{&keys};
  TRAS ras{MakeDefaultRasBackend()};
  TCollector engine{table, prefs, view, ras, TEngineReport::Silent()};
  ~TEngineSetup() { QDir(dir).removeRecursively(); }
};

// 50 sites with a 640 x 480 picture each, every page shown once.
void BM_TabSwitch_50Sites(benchmark::State& state) {
  TEngineSetup setup;
  QStringList titles;
  for (int n = 1; n <= kDisplaySlots; ++n) titles << QStringLiteral("Camera %1").arg(n, 2, 10, QChar('0'));
  setup.table.SetSitesList(titles);
  TMImagesForm form(setup.engine, setup.view, &setup.keys);
  form.resize(900, 700);
  form.show();
  for (int n = 1; n <= kDisplaySlots; ++n) {
    TDisplaySlot& slot = setup.table.Slot(n);
    slot.SlotSite = n;
    slot.Caption = titles[n - 1];
    slot.TabVisible = true;
    slot.SlotPicture.SetSize(640, 480, pf24Bit);
    slot.SlotPicture.Fill(PGRGB(n * 5, 100, 200 - n));
    setup.table.Site(n).SizeText = "Image 640Wx480H";
    setup.engine.ActivePage = n;
    form.SlotShown(n);
  }
  QTabWidget* tabs = form.PageControl();
  int page = 0;
  for (auto _ : state) {
    page = (page + 7) % kDisplaySlots;
    tabs->setCurrentIndex(page);
    benchmark::DoNotOptimize(tabs->currentWidget()->grab());
  }
}
BENCHMARK(BM_TabSwitch_50Sites)->Unit(benchmark::kMillisecond);

// A picture of a scene: sky, ground, a sun and the site's name.
void PaintScene(TPixelGraphic& pic, int n, const QString& name) {
  QImage image(640, 480, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, 300);
  sky.setColorAt(0, QColor(40 + n * 20, 90, 200));
  sky.setColorAt(1, QColor(200, 220, 255));
  p.fillRect(0, 0, 640, 300, sky);
  p.fillRect(0, 300, 640, 180, QColor(60, 120 + n * 10, 50));
  p.setBrush(QColor(255, 220, 80));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPoint(120 + n * 80, 100), 40, 40);
  p.setPen(Qt::white);
  QFont font("DejaVu Sans", 28, QFont::Bold);
  p.setFont(font);
  p.drawText(QRect(0, 380, 640, 80), Qt::AlignCenter, name);
  p.end();
  pic.FromQImage(image);
}

// The pictures window with a few sites and the viewer on a large picture
// with a selection, side by side in a main-window-like document area.
int Demo(QApplication& app, int seconds) {
  TEngineSetup setup;
  const QStringList titles{"Harbour Cam", "Mountain & Lake", "City Square", "Beach", "Airport"};
  setup.table.SetSitesList(titles);
  QMdiArea area;
  area.resize(1200, 700);
  auto* form = new TMImagesForm(setup.engine, setup.view, &setup.keys);
  area.addSubWindow(form);
  form->FormCreate();
  for (int n = 1; n <= titles.size(); ++n) {
    TDisplaySlot& slot = setup.table.Slot(n);
    slot.SlotSite = n;
    slot.Caption = titles[n - 1];
    slot.TabVisible = true;
    PaintScene(slot.SlotPicture, n, titles[n - 1]);
    setup.table.Site(n).SizeText = "Image 640Wx480H";
    setup.table.Site(n).AgeText = QStringLiteral("Age %1 mins").arg(n * 3);
    setup.engine.ActivePage = n;
    form->SlotShown(n);
  }
  form->PageControl()->setCurrentIndex(1);
  form->setGeometry(4, 0, 600, 460);

  auto* viewer = new TPGImage;
  auto* frame = area.addSubWindow(viewer);
  frame->setWindowTitle("Viewer");
  frame->setGeometry(610, 0, 580, 460);
  viewer->SetStretch(sZoomKAR);
  viewer->SetZoomFactor(1.5);
  viewer->SetStretchMode(smPrecise);
  viewer->AssignPixelGraphic(&setup.table.Slot(2).SlotPicture);
  viewer->SetActionMode(amMoveResizeCreateSelection);
  viewer->SetSelectionRect(QRect(100, 60, 200, 150));
  viewer->SetSelection(true);
  frame->show();
  area.show();
  QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  const bool demo = argc > 1 && QByteArray(argv[1]) == "--demo";
  if (!demo && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  PGInitialize();
  if (demo) return Demo(app, argc > 2 ? atoi(argv[2]) : 30);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
