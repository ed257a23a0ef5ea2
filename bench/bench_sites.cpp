// The site table against a store of 100 sites: loading the collection state
// of every site (each start command's first step) and writing one site's
// state back (after every completed request).
#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include "common/datetime.h"
#include "common/enginereport.h"
#include "engine/sitetable.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "sites/sitestore.h"

namespace {

// A store of 100 sites with every value set, and a table over it.
struct HundredSites {
  QTemporaryDir dir;
  TKeyStore keys{dir.filePath("store.sqlite")};
  TPreferences prefs{&keys};
  TSiteStore store{prefs, &keys};
  SiteTable table{store, prefs, TEngineReport::Silent()};

  HundredSites() {
    for (int n = 1; n <= kMaxSites; ++n) {
      SiteRecord s;
      s.SiteTitle = QString("Web cam site %1").arg(n, 3, 10, QChar('0'));
      s.ImageURL = "http://cam" + QString::number(n) + ".example/image.jpg";
      s.ImageAPass = "secret";
      s.ImageAuto = n % 2;
      s.FileImageLast = "/srv/cams/" + s.SiteTitle + "/20240301-091500.jpg";
      s.FileImageSize = 40000 + n;
      s.FileImageTime = EncodeDate(2024, 3, 1) + EncodeTime(9, 15, n % 60);
      s.ImageTimeLast = s.FileImageTime;
      s.ImageTimeNext = s.FileImageTime + 1.0 / 24;
      s.FileSeqNum = n;
      s.FileContrast = 1.2;
      s.FileGamma = 0.9;
      store.WriteSite(s.SiteTitle, s);
    }
    table.SetSitesList(store.SiteList());
  }
};

void BM_LoadCollectionState(benchmark::State& state) {
  HundredSites sites;
  for (auto _ : state) {
    sites.table.SetSitesList(sites.table.SitesList());  // forces a new load
    sites.table.GetDetails(0);
  }
}
BENCHMARK(BM_LoadCollectionState)->Unit(benchmark::kMillisecond);

void BM_SaveSite(benchmark::State& state) {
  HundredSites sites;
  sites.table.GetDetails(50);
  SiteRecord& site = sites.table.Site(50);
  site.LoadState = SiteLoad::Collected;
  for (auto _ : state) {
    ++site.FileSeqNum;
    site.ImageTimeLast += 1.0 / kSecsPerDay;
    sites.table.SaveSite(50);
  }
}
BENCHMARK(BM_SaveSite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
