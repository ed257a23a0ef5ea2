// The site store: every site is the key Sites\<title> holding two groups of
// values, the definition (written by the site editor and import) and the
// collection state (written by the engine after each visit).  Each group is
// read into and written from a SiteRecord through a property store.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

#include "sites/siterecord.h"

class TKeyStore;
class TPreferences;

// A site that cannot be stored as asked; the text says why.
class ESiteStore : public std::runtime_error {
 public:
  explicit ESiteStore(const QString& message);
};

class TSiteStore {
 public:
  // The scrambled form's two-digit length field holds at most this many
  // password bytes plus two.
  static constexpr int MaxPasswordBytes = 97;

  // prefs supplies the JPEG quality of sites that keep none of their own.
  // store: nullptr for the user's store.
  explicit TSiteStore(const TPreferences& prefs, TKeyStore* store = nullptr);

  // Mode 'C' clears the group's fields of `site` to a new site's values,
  // 'R' reads the site `title` into them, 'W' writes them into the site
  // `title` (one transaction).  After 'C' and 'R' the group's defaults are
  // applied.  Values missing from the store read as cleared, except truth
  // values, which keep what `site` held.  Date-times, numbers and times of
  // day that cannot be read load as 0 (contrast and gamma as 1).
  void AccSiteFull(char mode, const QString& title, SiteRecord& site);
  void AccSiteUpdt(char mode, const QString& title, SiteRecord& site);
  // Both groups in one transaction: the editor's apply and import.
  void WriteSite(const QString& title, SiteRecord site);
  // Deleting a site that does not exist does nothing.
  void KillSection(const QString& title);
  // A site stored under a new title (or a new spelling of it) in one
  // transaction: the old key goes only together with the new one's write.
  void ReplaceSite(const QString& oldTitle, const QString& title, const SiteRecord& site);
  // The titles of all sites, ascending ignoring case; site n is entry n - 1.
  QStringList SiteList() const;
  // The store the sites live in, for what is kept beside them.
  TKeyStore& Keys() const { return store_; }
  // Values stored only once set (retention); a listing shows them as 0 until then.
  static QStringList OptionalValueNames();

  // Refuses (ESiteStore) a title that is empty or would split the key path,
  // and for a write (forWrite) also one that would split the picture
  // directory.  Sites stored under such titles by other means stay readable
  // and deletable.
  static void CheckTitle(const QString& title, bool forWrite);

  // The stored form of a password; empty for an empty one.  A password of
  // more than MaxPasswordBytes bytes (UTF-8) is refused with ESiteStore.
  static QString ScramblePassword(const QString& password);
  static QString ScramblePassword(const QString& password, quint16 salt);
  // The clear password; empty when the text is not a scrambled password.
  static QString UnscramblePassword(const QString& text);

 private:
  void Access(char mode, const QString& title, SiteRecord& site, bool definition);
  TKeyStore& store_;
  const TPreferences& prefs_;
};
