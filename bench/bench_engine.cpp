// One tick of the collection timer while Multiple Auto runs over 100 sites
// and none is due: the cost the engine pays twice a second, all day, for
// doing nothing.  The tick walks every site to find none due; every 121st
// tick also asks the file system for the free space.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <stdexcept>

#include "engine/collector.h"
#include "common/datetime.h"
#include "common/enginereport.h"
#include "engine/sitetable.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "sites/sitestore.h"

namespace {

// 100 automatic sites, each next due a day from now, and an engine in
// Multiple Auto over them.
struct IdleEngine {
  QTemporaryDir dir;
  TKeyStore keys{dir.filePath("store.sqlite")};
  TPreferences prefs{&keys};
  TSiteStore store{prefs, &keys};
  SiteTable table{store, prefs, TEngineReport::Silent()};
  TViewOptions view{&keys};
  TRAS ras;
  TCollector engine{table, prefs, view, ras, TEngineReport::Silent()};

  IdleEngine() {
    prefs.DirImageDefault = dir.filePath("pictures");
    prefs.AutoDir = adSiteDirIfSet;
    prefs.RequireDUN = false;
    prefs.MaxSessions = kMaxSessionsLimit;
    const TDateTime tomorrow = Now() + 1;
    for (int n = 1; n <= kMaxSites; ++n) {
      SiteRecord s;
      s.SiteTitle = QString("Site%1").arg(n, 3, 10, QChar('0'));
      s.ImageURL = "http://127.0.0.1:9/cam" + QString::number(n) + ".jpg";
      s.ImageAuto = true;
      s.ImageIntSecs = 5;
      s.FileSaveDir = dir.filePath("pictures/" + s.SiteTitle);
      s.ImageTimeLast = tomorrow - 1.0 / 24;
      s.ImageTimeNext = tomorrow;
      store.WriteSite(s.SiteTitle, s);
    }
    table.SetSitesList(store.SiteList());
    engine.doMultipleAutoClick();
    if (engine.CollectMode != cmMultipleAuto) throw std::runtime_error("Multiple Auto did not start");
  }
};

// Fails the benchmark when a tick started a collection: then it measured
// something else.
void CheckIdle(benchmark::State& state, const IdleEngine& e) {
  if (e.engine.ActiveSessions != 0) state.SkipWithError("a site was due");
}

// The tick as it runs 120 times out of 121: no free-space check.
void BM_IdleTick(benchmark::State& state) {
  IdleEngine e;
  e.engine.TimerTimer();  // the first tick checks the free space
  for (auto _ : state) {
    e.engine.DiskTickCounter = 100;
    e.engine.TimerTimer();
  }
  CheckIdle(state, e);
}
BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);

// Ticks as the timer runs them: the average includes the free-space check
// of every 121st tick.
void BM_IdleTickWithMinuteCheck(benchmark::State& state) {
  IdleEngine e;
  for (auto _ : state) e.engine.TimerTimer();
  CheckIdle(state, e);
}
BENCHMARK(BM_IdleTickWithMinuteCheck)->Unit(benchmark::kMicrosecond);

// The tick that does the free-space check, alone.
void BM_MinuteCheckTick(benchmark::State& state) {
  IdleEngine e;
  for (auto _ : state) {
    e.engine.DiskTickCounter = 0;
    e.engine.TimerTimer();
  }
  CheckIdle(state, e);
}
BENCHMARK(BM_MinuteCheckTick)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The site table processes events while it loads; that needs an application.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
