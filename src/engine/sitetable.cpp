/*
 * SiteTable holds up to kMaxSites site records next to the titles list, and loads them from the
 * store in two stages: GetDetails reads every listed site's collection state once, then a site's
 * full definition the first time it is asked for. Between reads, pending messages are processed,
 * so each loop and each call checks the site count again afterwards. The save directory of a
 * loaded definition comes from the directory rule in the preferences, recomputed from the site's
 * own stored directory. SaveDetails writes back only the sites marked Collected.
 */
#include "engine/sitetable.h"

#include <QCoreApplication>
#include <exception>

#include "common/enginereport.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"

namespace {

// Loading up to 100 sites may take a while; the windows stay responsive.
void ProcessMessages() {
  if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

}  // namespace

SiteTable::SiteTable(TSiteStore& store, const TPreferences& prefs, TEngineReport& report)
    : store_(store), prefs_(prefs), report_(report) {}

void SiteTable::SetSitesList(const QStringList& titles) {
  // Titles past kMaxSites are cut off, so every site number stays inside sites_; clearing
  // tableLoaded_ makes the next GetDetails read every collection state again.
  sitesList_ = titles.mid(0, kMaxSites);
  tableLoaded_ = false;
}

QString SiteTable::Title(int site) const {
  return site >= 1 && site <= SiteCount() ? sitesList_.at(site - 1) : QString();
}

void SiteTable::SiteChanged(int site) {
  // The bound is kMaxSites rather than SiteCount because Site() indexes the fixed array.
  if (site >= 1 && site <= kMaxSites) Site(site).LoadState = SiteLoad::Changed;
  tableLoaded_ = false;
}

void SiteTable::GetDetails(int site) {
  // With no sites it only beeps and reports; nothing is loaded and tableLoaded_ stays as it was.
  if (SiteCount() == 0) {
    report_.LogStatus("Must Define a Web Cam Site First");
    report_.Beep();
    return;
  }
  // Order matters: collection states first, then the rule is applied to definitions already
  // loaded, and a definition loaded now gets the rule in LoadDefinition itself.
  if (!tableLoaded_) LoadCollectionState();
  FollowDirectoryRule();
  if (site >= 1 && site <= SiteCount() && !Site(site).DefinitionLoaded()) LoadDefinition(site);
  report_.LogStatus(QString());
}

void SiteTable::LoadCollectionState() {
  report_.LogStatus("Loading Web Cam Site Details");
  // The count is read again each time round: messages processed meanwhile
  // may have changed the list.
  for (int site = 1; site <= SiteCount(); ++site) {
    ProcessMessages();
    if (site > SiteCount()) break;
    SiteRecord& record = Site(site);
    // StateOnly is set only after the read returns; a read that throws leaves the record's state
    // unchanged.
    store_.AccSiteUpdt('R', Title(site), record);
    record.LoadState = SiteLoad::StateOnly;
  }
  tableLoaded_ = true;
}

void SiteTable::LoadDefinition(int site) {
  ProcessMessages();
  if (site > SiteCount()) return;
  SiteRecord& record = Site(site);
  store_.AccSiteFull('R', Title(site), record);
  // Only a read that succeeded counts as loaded.
  record.LoadState = SiteLoad::Defined;
  // The stored directory is kept before the rule overwrites FileSaveDir, so a later rule change
  // can be worked out from the site's own value rather than from the last replacement.
  ownSaveDirs_.at(site - 1) = record.FileSaveDir;
  record.FileSaveDir = RuleDirectory(site);
}

QString SiteTable::RuleDirectory(int site) const {
  const QString& own = ownSaveDirs_.at(site - 1);
  // For example, with adSiteDirIfSet and no own directory, or with adIgnoreSiteDir in any case,
  // the result is the default directory; otherwise it is the site's own, even when that is empty.
  if ((prefs_.AutoDir == adSiteDirIfSet && own.isEmpty()) || prefs_.AutoDir == adIgnoreSiteDir)
    return DefaultSiteDirectory(site);
  return own;
}

// The preferences window applies a new directory while definitions stay
// loaded: without this, pictures kept going to the old directory until the
// site was edited or the program restarted.
void SiteTable::FollowDirectoryRule() {
  const QString imageDir = prefs_.ImageDirectory();
  // The last applied rule is cached; ruleAutoDir_ starts at -1, so the first call updates every
  // loaded definition.
  if (prefs_.AutoDir == ruleAutoDir_ && imageDir == ruleImageDir_) return;
  ruleAutoDir_ = prefs_.AutoDir;
  ruleImageDir_ = imageDir;
  for (int site = 1; site <= SiteCount(); ++site)
    if (Site(site).DefinitionLoaded()) Site(site).FileSaveDir = RuleDirectory(site);
}

QString SiteTable::DefaultSiteDirectory(int site) const {
  QString dir = prefs_.ImageDirectory();
  // For example "/pics" and the title "Harbour" give "/pics/Harbour"; a trailing slash is not
  // doubled.
  if (!dir.endsWith(u'/')) dir += u'/';
  return dir + Title(site);
}

void SiteTable::SaveSite(int site) {
  if (!tableLoaded_ || site < 1 || site > SiteCount()) return;
  // Sites only read (StateOnly or Defined) are not written.
  if (Site(site).LoadState != SiteLoad::Collected) return;
  ProcessMessages();
  // Messages processed just before may have shortened the list.
  if (site > SiteCount()) return;
  store_.AccSiteUpdt('W', Title(site), Site(site));
}

void SiteTable::SaveDetails() {
  if (!tableLoaded_) return;
  report_.LogStatus("Saving WebCam Site Details");
  std::exception_ptr firstFailure;
  for (int site = 1; site <= SiteCount(); ++site) {
    try {
      // Each site is tried even after one throws; only the first exception is kept and rethrown
      // once the status line is cleared.
      SaveSite(site);
    } catch (const std::exception&) {
      if (!firstFailure) firstFailure = std::current_exception();
    }
  }
  report_.LogStatus(QString());
  if (firstFailure) std::rethrow_exception(firstFailure);
}

void SiteTable::ClearSlots() {
  for (SiteRecord& record : sites_) record.DisplaySlot = 0;
  for (TDisplaySlot& slot : slots_) {
    slot.SlotSite = 0;
    slot.Caption.clear();
    slot.TabVisible = slot.ImageVisible = false;
  }
  NextDisplaySlot = 1;
}
