// What makes months of unattended collecting safe and watched: the record of
// saved pictures, each site's camera health and its alerts, retention, and
// the disk guard.
#include <QFileInfo>

#include "common/enginereport.h"
#include "engine/collector.h"
#include "engine/dailyvideos.h"
#include "engine/filenaming.h"
#include "engine/sitetable.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "timelapse/timelapse.h"

namespace {

// Free-space preferences are in MB and free space is in bytes, so the disk guard multiplies by
// this.
constexpr qint64 kMiB = 1024 * 1024;
// Retention deletes in batches, at most one a minute per site.
constexpr TDateTime kRetentionPause = 1.0 / kMinsPerDay;

QString DiskGuardText(int minFreeMB) {
  return QStringLiteral("Not saved: less than %1 MB free").arg(minFreeMB);
}

}  // namespace

// The record is opened on the sites' key store at the first call and kept after that, so every use
// of the record goes through this method and opens it.
TPictureRecord& TCollector::PictureRecord() {
  if (!record_) record_ = std::make_unique<TPictureRecord>(sites_.Store().Keys());
  return *record_;
}

// Runs are found by case-folded title, not by site number, so titles that differ only in case
// share one entry. The first lookup makes a default entry: nothing pending, no retention yet, not
// stopped.
TCollector::TSiteRun& TCollector::Run(int site) { return runs_[sites_.Title(site).toCaseFolded()]; }

// Read from the record each time: the editor or an import may have defined
// the site anew, which starts its health afresh.
int TCollector::HealthState(int site) {
  // A site number outside 1..SiteCount answers hsOk and does not read the record.
  return site >= 1 && site <= sites_.SiteCount() ? PictureRecord().Health(sites_.Title(site)).State : hsOk;
}

// The record keys states by case-folded title, so they are mapped back to numbers by walking every
// site. Titles with no site now defined are dropped, and an empty answer skips the walk.
QHash<int, int> TCollector::UnwellSites() {
  QHash<int, int> unwell;
  const QHash<QString, int> states = PictureRecord().UnwellSites();
  if (states.isEmpty()) return unwell;
  for (int site = 1; site <= sites_.SiteCount(); ++site)
    if (const auto it = states.constFind(sites_.Title(site).toCaseFolded()); it != states.cend())
      unwell.insert(site, *it);
  return unwell;
}

void TCollector::RecordSaved(int site, const QString& path, const TPixelGraphic* picture) {
  TPictureEntry e;
  e.Site = sites_.Title(site);
  e.File = path;
  e.Saved = Now();
  // When the saved file's size and time cannot be read, no entry is kept and the visit is not
  // marked Fresh.
  if (!RecordedFileState(path, e.Bytes, e.MTimeNs)) return;
  // A re-encoded picture gives its own size; a body saved as downloaded uses the size ViewImage
  // read from its decoded copy.
  e.Width = picture ? picture->Width() : freshWidth_;
  e.Height = picture ? picture->Height() : freshHeight_;
  e.Hash = freshHash_;
  TSiteRun& run = Run(site);
  // Pending entries reach the record only through RecordVisit, inside FinishRequest's transaction
  // with the health and the site.
  run.Pending << e;
  outcome_ = TVisitOutcome::Fresh;
  savedHash_ = freshHash_;
  if (run.DiskStopped) {
    run.DiskStopped = false;
    DiskTickCounter = 0;  // the free-space panel loses its warning at the next tick
  }
}

// Steps the stored health once per finished visit with the outcome this completion gathered,
// writes it back only when it changed, then clears outcome_ and savedHash_ for the next
// completion. For example, a saved picture whose hash equals LastHash counts as Unfresh, although
// a new file was written.
void TCollector::FollowVisit(int site, const QString& msg) {
  const QString title = sites_.Title(site);
  const TSiteHealth stored = PictureRecord().Health(title);
  TSiteHealth health = stored;
  if (savedHash_ != 0) {
    // A frozen camera re-encodes the same scene: a new byte count, the same hash.
    if (savedHash_ == health.LastHash) outcome_ = TVisitOutcome::Unfresh;
    health.LastHash = savedHash_;
  }
  // A non-empty answer is the state to alert about; the detail line adds the request's message.
  const QString alert = HealthStep(health, outcome_, prefs_.AlertAfter);
  outcome_ = TVisitOutcome::Neutral;
  savedHash_ = 0;
  if (health != stored) PictureRecord().SetHealth(title, health);
  if (!alert.isEmpty()) {
    RaiseAlert(site, alert, HealthDetail(alert, prefs_.AlertAfter, msg));
    report_.SiteHealth(site, health.State);
  }
}

void TCollector::RecordVisit(int site) {
  TSiteRun& run = Run(site);
  for (const TPictureEntry& e : run.Pending) PictureRecord().Add(e);
  run.Pending.clear();
}

// Nothing happens unless the site's definition is loaded and it keeps pictures by days or by MB.
// LastRetention 0 lets the first visit run; after that a site visited every 20 s runs it about
// every third visit.
void TCollector::RetainPictures(int site, TDateTime now) {
  const SiteRecord& r = sites_.Site(site);
  if (!r.DefinitionLoaded() || (r.FileKeepDays <= 0 && r.FileKeepMB <= 0)) return;
  TSiteRun& run = Run(site);
  if (run.LastRetention != 0 && now - run.LastRetention < kRetentionPause) return;
  run.LastRetention = now;
  const TRetentionResult result =
      RunRetention(PictureRecord(), sites_.Title(site), r.FileKeepDays, r.FileKeepMB, now);
  if (result.Deleted > 0) Log(RetentionLine(sites_.Title(site), result));
  const QString dir = SitePictureDir(prefs_.AutoDir, r.FileSaveDir, prefs_.ImageDirectory(), sites_.Title(site));
  // Videos are kept by days only, in the folder of the site's first daily video path.
  const TRetentionResult videos = RunVideoRetention(QFileInfo(TDailyVideos::VideoPath(dir, 0)).path(), r.FileKeepDays, now);
  if (videos.Deleted > 0) Log(VideoRetentionLine(sites_.Title(site), videos));
  if (result.Dropped > 0 && DebugLinesOn)
    AddDebugLine(QStringLiteral("%1: %2 changed or missing pictures left out of the record")
                     .arg(sites_.Title(site))
                     .arg(result.Dropped));
}

void TCollector::RaiseAlert(int site, const QString& state, const QString& detail) {
  const QString title = sites_.Title(site);
  Log(title + QStringLiteral(": ") + detail);
  if (OnAlert) OnAlert(title, state, detail);
}

// True means the picture is not saved, and msg becomes the guard text. With DiskMinFreeMB 500, the
// limit is 500 × 1,048,576 = 524,288,000 bytes. The product is taken in 64 bits, because an int
// would overflow above 2047 MB.
bool TCollector::DiskGuardStops(int site, const QString& path, QString& msg) {
  const int minFree = prefs_.DiskMinFreeMB;
  if (minFree <= 0 || FreeSpace(QFileInfo(path).path()) >= qint64(minFree) * kMiB) {
    // Room that has come back ends the site's stop only while the guard is on. Zeroing the tick
    // counter refreshes the free-space panel.
    if (minFree > 0 && Run(site).DiskStopped) {
      Run(site).DiskStopped = false;
      DiskTickCounter = 0;
    }
    return false;
  }
  msg = DiskGuardText(minFree);
  DiskFull(site, msg);
  return true;
}

// The panel is refreshed on every refusal, but the "disk" alert goes out only on the change into
// stopped, so repeated refusals alert once.
void TCollector::DiskFull(int site, const QString& detail) {
  TSiteRun& run = Run(site);
  SetMainStatus(mpFreeSpace, FreeSpacePanel());
  if (run.DiskStopped) return;
  run.DiskStopped = true;
  SetMainStatus(mpFreeSpace, FreeSpacePanel());
  if (OnAlert) OnAlert(sites_.Title(site), QStringLiteral("disk"), detail);
}

// One warning is added when any site is stopped. It names the guard limit when the guard is on,
// else "disk full", as a failed write sets.
QString TCollector::FreeSpacePanel() {
  QString text = FreeSpaceText(prefs_.ImageDirectory());
  for (const TSiteRun& run : runs_)
    if (run.DiskStopped) {
      text += QStringLiteral(" - ") +
              (prefs_.DiskMinFreeMB > 0 ? DiskGuardText(prefs_.DiskMinFreeMB)
                                        : QStringLiteral("Not saved: disk full"));
      break;
    }
  return text;
}
