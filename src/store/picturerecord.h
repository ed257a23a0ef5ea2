// The record of saved pictures: one row per file the collector saved (or a
// user adopted), with what retention, camera health, time-lapse videos and
// the gallery need to know without walking directories.  It lives in the
// settings database, so a row and the site's collection state are written in
// one transaction (TKeyStore::Transaction) and a crash keeps both or neither.
#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

#include "common/datetime.h"

class TKeyStore;

struct TPictureEntry {
  qint64 Id = 0;         // set by the record
  QString Site;          // the site's title (matched ignoring case)
  QString File;          // full path of the file
  TDateTime Saved = 0;   // local time it was saved
  qint64 Bytes = 0;      // size on disk
  qint64 MTimeNs = 0;    // the file's modification time when recorded
  int Width = 0;
  int Height = 0;
  quint64 Hash = 0;      // difference hash of the picture as it came
  bool operator==(const TPictureEntry&) const = default;
};

// A site's camera health as the engine last left it.
struct TSiteHealth {
  int State = 0;         // THealthState of the engine; 0 ok
  int FailedInRow = 0;
  int UnfreshInRow = 0;
  quint64 LastHash = 0;  // of the last saved picture, 0 none
  bool operator==(const TSiteHealth&) const = default;
};

enum class TPictureOrder { OldestFirst, NewestFirst };

class TPictureRecord {
 public:
  explicit TPictureRecord(TKeyStore& store);

  // Each write joins the transaction open on the store, if any.
  qint64 Add(TPictureEntry entry);
  void Remove(const QList<qint64>& ids);
  // Renamed sites keep their pictures; a deleted site's rows go with it.
  void RenameSite(const QString& oldTitle, const QString& title);
  void RemoveSite(const QString& title);

  // Pictures saved in [from, to] (0: open end), at most limit (0: all),
  // after skipping the first `offset` of them (a listing's later pages).
  QList<TPictureEntry> Pictures(const QString& site, TDateTime from = 0, TDateTime to = 0,
                                TPictureOrder order = TPictureOrder::NewestFirst,
                                int limit = 0, int offset = 0) const;
  std::optional<TPictureEntry> Newest(const QString& site) const;
  std::optional<TPictureEntry> Picture(qint64 id) const;
  // The site's picture saved just after (newer) or just before `entry`;
  // pictures saved in the same instant keep the order of their ids.
  std::optional<TPictureEntry> Adjacent(const TPictureEntry& entry, bool newer) const;
  bool Contains(const QString& site, const QString& file) const;
  qint64 TotalBytes(const QString& site) const;
  // Pictures per local day in [from, to], oldest day first.
  QList<QPair<QDate, int>> DailyCounts(const QString& site, TDateTime from = 0,
                                       TDateTime to = 0) const;

  TSiteHealth Health(const QString& site) const;
  // The state of every site that is not ok, by case-folded title: one read
  // for a window that shows them all.
  QHash<QString, int> UnwellSites() const;
  void SetHealth(const QString& site, const TSiteHealth& health);
  // A site defined anew starts its health afresh.
  void ResetHealth(const QString& site);

 private:
  TKeyStore& store_;
};
