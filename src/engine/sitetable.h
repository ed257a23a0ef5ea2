// The engine's in-memory copy of every site: the collection state of all
// sites is loaded at once, the definition of a site the first time it is
// collected, and the collection state of collected sites is written back.
#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "sites/siterecord.h"
#include "pictures/pixelgraphic.h"

class TEngineReport;
class TPreferences;
class TSiteStore;

inline constexpr int kDisplaySlots = 50;

// One page of the pictures window.
struct TDisplaySlot {
  int SlotSite = 0;  // the site number it shows, 0 none
  TPixelGraphic SlotPicture;
  // What its page shows: the tab with the site's title, and the picture
  // once it has been laid out.
  QString Caption;
  bool TabVisible = false;
  bool ImageVisible = false;
};

class SiteTable {
 public:
  SiteTable(TSiteStore& store, const TPreferences& prefs, TEngineReport& report);
  SiteTable(const SiteTable&) = delete;
  SiteTable& operator=(const SiteTable&) = delete;

  // The site titles as the store lists them (ascending ignoring case); site
  // n is entry n - 1.  Set by the site editor and import; since site numbers
  // may have moved, the table loads again at its next use.
  void SetSitesList(const QStringList& titles);
  const QStringList& SitesList() const { return sitesList_; }
  int SiteCount() const { return int(sitesList_.size()); }
  TSiteStore& Store() { return store_; }
  // Title of site n, empty outside 1..SiteCount.
  QString Title(int site) const;

  // The editor changed site n: its definition and every collection state are
  // read again at the next use.
  void SiteChanged(int site);
  bool TableLoaded() const { return tableLoaded_; }

  // Site n, 1..kMaxSites.
  SiteRecord& Site(int site) { return sites_.at(site - 1); }
  const SiteRecord& Site(int site) const { return sites_.at(site - 1); }

  // Loads the collection state of all sites unless loaded, then the
  // definition of `site` (1..SiteCount) unless loaded; 0 loads only the
  // collection state.  A changed directory rule (the default directory or
  // AutoDir) reaches the save directory of every loaded definition here.
  void GetDetails(int site);
  // Writes site n's collection state back if it was collected since the load.
  void SaveSite(int site);
  // SaveSite for every site; a failing site does not keep the others from
  // being written (the first failure is raised afterwards).
  void SaveDetails();

  // ---- display slots (1..kDisplaySlots) ----
  TDisplaySlot& Slot(int slot) { return slots_.at(slot - 1); }
  // The slot the next newly shown site gets; above kDisplaySlots none is left.
  int NextDisplaySlot = 1;
  // Every site loses its slot; the slot pictures stay for reuse.
  void ClearSlots();

 private:
  void LoadCollectionState();
  void LoadDefinition(int site);
  QString DefaultSiteDirectory(int site) const;
  // Site n's FileSaveDir as the directory rule makes it of the site's own.
  QString RuleDirectory(int site) const;
  void FollowDirectoryRule();

  TSiteStore& store_;
  const TPreferences& prefs_;
  TEngineReport& report_;
  QStringList sitesList_;
  bool tableLoaded_ = false;
  std::array<SiteRecord, kMaxSites> sites_;
  // Each loaded site's own FileSaveDir as stored, which the rule may replace
  // in its record; and the rule the records follow now.
  std::array<QString, kMaxSites> ownSaveDirs_;
  int ruleAutoDir_ = -1;
  QString ruleImageDir_;
  std::array<TDisplaySlot, kDisplaySlots> slots_;
};
