// A collection engine with everything around it in a temporary directory:
// the site store, preferences, view options, the dial-up component (with the
// Linux backend unless a test brings a simulated one), a recording report and
// a fake clock.  Sites are defined through the store as the editor would.
#pragma once

#include <QDir>
#include <QFileInfo>
#include <memory>

#include "engine/collector.h"
#include "engine/sitetable.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "sites/sitetestutil.h"
#include "support/netservers.h"
#include "support/recordingreport.h"

namespace rvtest {

// 12 December 2026, 10:00:00 local time.
inline TDateTime TestNoon() { return EncodeDate(2026, 12, 12) + EncodeTime(10, 0, 0); }

struct CollectorFixture : SiteStoreFixture {
  explicit CollectorFixture(std::unique_ptr<TRasBackend> backend = MakeDefaultRasBackend())
      : ras(std::move(backend)) {
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    prefs.AutoDir = adSiteDirIfSet;
    prefs.RequireDUN = false;
    view.WinDebug = false;
    engine = std::make_unique<TCollector>(table, prefs, view, ras, report);
  }

  TFakeClock clock{TestNoon(), 1'000'000};
  TScopedClock useClock{clock};
  RecordingReport report;
  SiteTable table{store, prefs, report};
  TViewOptions view{&keys};
  TRAS ras;
  std::unique_ptr<TCollector> engine;

  // A plain site: picture at url, saved under pictures/<title>, interval
  // 1 min, sequential names "pic001.jpg"...  `edit` changes the rest.
  SiteRecord PlainSite(const QString& title, const std::string& url) const {
    SiteRecord s;
    s.SiteTitle = title;
    s.ImageURL = QString::fromStdString(url);
    s.ImageIntMins = 1;
    s.ImageIntSecs = 0;
    s.FileNaming = fnSequential;
    s.FileSeqPrefix = "pic";
    s.FileSeqLen = 3;
    s.FileSaveDir = SiteDir(title);
    return s;
  }
  QString SiteDir(const QString& title) const { return prefs.DirImageDefault + "/" + title; }

  // Writes the sites to the store and hands the list to the table.
  void Define(const QList<SiteRecord>& sites) {
    for (const SiteRecord& s : sites) store.WriteSite(s.SiteTitle, s);
    table.SetSitesList(store.SiteList());
  }
  int SiteNumber(const QString& title) const { return int(table.SitesList().indexOf(title)) + 1; }
  SiteRecord& Site(const QString& title) { return table.Site(SiteNumber(title)); }

  // Runs the event loop until every session is idle again.
  bool WaitIdle(int timeoutMs = 10000) {
    return PumpUntil([this] { return engine->ActiveSessions == 0; }, timeoutMs);
  }
  // Starts one site and waits for its completion.
  void Collect(const QString& title) {
    engine->GetData2(SiteNumber(title));
    WaitIdle();
  }
  QStringList Files(const QString& title) const {
    return QDir(SiteDir(title)).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
  // The visit-log lines that end with text.
  int LogCount(const QString& text) const {
    int n = 0;
    for (const QString& line : report.visitLog) n += line.endsWith(text);
    return n;
  }
};

}  // namespace rvtest
