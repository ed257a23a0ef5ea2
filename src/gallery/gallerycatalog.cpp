/*
 * TGalleryCatalog answers the gallery from its own key store and picture record: the site list is
 * read from the store's preferences and site definitions and reused for a second, while day
 * counts, pages of pictures, single pictures and neighbours come from the record. Every access to
 * the cached list and the record is serialised by one mutex. ServableFile confines any file handed
 * out to the canonical directory of its site.
 */
#include "gallery/gallerycatalog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include "common/datetime.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "timelapse/timelapse.h"

namespace {

// The site list is read again at most once per this many milliseconds.
constexpr qint64 kFreshForMs = 1000;

// A steady clock, so changes to the wall clock neither stall nor force reloads.
qint64 SteadyMs() { return QDeadlineTimer::current().deadline(); }

// Pictures of one local day: [midnight, next midnight).
QPair<TDateTime, TDateTime> DayRange(QDate day) {
  const TDateTime from = EncodeDate(day.year(), day.month(), day.day());
  // TDateTime counts days, so from + 1 is the next midnight; the end stops a tenth of a
  // millisecond short of it, so a picture taken exactly at midnight falls in the next day only.
  return {from, from + 1 - 1.0 / double(kMSecsPerDay) / 10};
}

}  // namespace

TGalleryCatalog::TGalleryCatalog(const QString& storeFile)
    : keys_(std::make_unique<TKeyStore>(storeFile)), record_(std::make_unique<TPictureRecord>(*keys_)) {}

TGalleryCatalog::~TGalleryCatalog() = default;

QList<TGallerySite> TGalleryCatalog::Load() {
  // Preferences and site definitions are read afresh at each load, so changes made in the store
  // are picked up.
  TPreferences prefs(keys_.get());
  prefs.Restore();
  TSiteStore store(prefs, keys_.get());
  QList<TGallerySite> sites;
  for (const QString& title : store.SiteList()) {
    SiteRecord r;
    store.AccSiteFull('R', title, r);
    TGallerySite s;
    s.Title = title;
    s.Dir = SitePictureDir(prefs.AutoDir, r.FileSaveDir, prefs.ImageDirectory(), title);
    s.Health = record_->Health(title).State;
    s.Newest = record_->Newest(title);
    sites << s;
  }
  return sites;
}

QList<TGallerySite> TGalleryCatalog::Sites() {
  std::lock_guard lock(mutex_);
  const qint64 now = SteadyMs();
  // loadedAt_ of 0 means never loaded or invalidated.
  if (!loadedAt_ || now - loadedAt_ >= kFreshForMs) {
    sites_ = Load();
    loadedAt_ = now;
  }
  return sites_;
}

std::optional<TGallerySite> TGalleryCatalog::Site(const QString& title) {
  // Sites() takes the lock and returns a copy; the search runs on that copy, outside the lock,
  // matching titles ignoring case.
  for (const TGallerySite& s : Sites())
    if (s.Title.compare(title, Qt::CaseInsensitive) == 0) return s;
  return std::nullopt;
}

void TGalleryCatalog::Invalidate() {
  std::lock_guard lock(mutex_);
  loadedAt_ = 0;
}

QList<QPair<QDate, int>> TGalleryCatalog::Days(const TGallerySite& site) {
  std::lock_guard lock(mutex_);
  return record_->DailyCounts(site.Title);
}

QList<TPictureEntry> TGalleryCatalog::DayPictures(const TGallerySite& site, QDate day, int offset, int limit) {
  std::lock_guard lock(mutex_);
  const auto [from, to] = DayRange(day);
  return record_->Pictures(site.Title, from, to, TPictureOrder::NewestFirst, limit, offset);
}

int TGalleryCatalog::DayCount(const TGallerySite& site, QDate day) {
  std::lock_guard lock(mutex_);
  const auto [from, to] = DayRange(day);
  const auto counts = record_->DailyCounts(site.Title, from, to);
  // A day without pictures gives an empty list, hence 0.
  return counts.isEmpty() ? 0 : counts.first().second;
}

std::optional<TPictureEntry> TGalleryCatalog::Picture(const TGallerySite& site, qint64 id) {
  std::lock_guard lock(mutex_);
  auto entry = record_->Picture(id);
  // A picture of another site is not returned, even with a valid id.
  if (!entry || entry->Site.compare(site.Title, Qt::CaseInsensitive) != 0) return std::nullopt;
  return entry;
}

std::optional<TPictureEntry> TGalleryCatalog::Adjacent(const TPictureEntry& entry, bool newer) {
  std::lock_guard lock(mutex_);
  return record_->Adjacent(entry, newer);
}

QString TGalleryCatalog::VideoDir(const TGallerySite& site) { return site.Dir + QStringLiteral("/timelapse"); }

QStringList TGalleryCatalog::Videos(const TGallerySite& site) {
  // Reversed name order puts the newest YYYY-MM-DD video first.
  QStringList names = QDir(VideoDir(site)).entryList({QStringLiteral("*.mp4")}, QDir::Files, QDir::Name | QDir::Reversed);
  names.removeIf([&](const QString& name) { return ServableFile(site, VideoDir(site) + u'/' + name).isEmpty(); });
  return names;
}

QString TGalleryCatalog::ServableFile(const TGallerySite& site, const QString& file) {
  // canonicalFilePath resolves symlinks and is empty for a missing path; checking for the
  // directory plus '/' keeps "/pics/Harbour2" from passing as inside "/pics/Harbour".
  const QString dir = QFileInfo(site.Dir).canonicalFilePath();
  const QFileInfo info(file);
  const QString real = info.canonicalFilePath();
  if (dir.isEmpty() || real.isEmpty() || !QFileInfo(real).isFile()) return {};
  if (!real.startsWith(dir + u'/')) return {};
  return real;
}
