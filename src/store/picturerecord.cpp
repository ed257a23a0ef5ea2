/*
 * Records each site's saved pictures and its health state in two tables of the key store's SQLite
 * database. As a friend of TKeyStore, it uses the store's statement cache, transactions and error
 * reporting. Each query wraps a cached statement in a Step that binds the arguments, steps it and
 * resets it afterwards. Most writes open a TKeyStore::Transaction, which joins any group the
 * caller already has open. Sites are addressed by case-folded title, so every lookup folds the
 * title it is given.
 */
#include "store/picturerecord.h"

#include <sqlite3.h>

#include <cmath>
#include <variant>

#include "store/keystore.h"

namespace {

// Sites are keyed by their case-folded title, as the key store matches them.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS pictures(id INTEGER PRIMARY KEY, site TEXT NOT NULL,"
    " file TEXT NOT NULL, saved REAL NOT NULL, bytes INTEGER NOT NULL, mtime INTEGER NOT NULL,"
    " width INTEGER NOT NULL, height INTEGER NOT NULL, hash INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS pictures_site_saved ON pictures(site, saved);"
    "CREATE UNIQUE INDEX IF NOT EXISTS pictures_site_file ON pictures(site, file);"
    "CREATE TABLE IF NOT EXISTS site_health(site TEXT PRIMARY KEY, state INTEGER NOT NULL,"
    " failed INTEGER NOT NULL, unfresh INTEGER NOT NULL, hash INTEGER NOT NULL) WITHOUT ROWID;";

const char* const kColumns = "id, site, file, saved, bytes, mtime, width, height, hash";

// Folding makes "Camera One" and "CAMERA ONE" the same site in both tables.
QString SiteKey(const QString& title) { return title.toCaseFolded(); }

using TArg = std::variant<QString, qint64, double>;

// One execution of a cached statement; reset when it goes.
class Step {
 public:
  // Arguments bind to ?1, ?2, … in order, by the type each variant holds. SQLITE_TRANSIENT makes
  // SQLite copy the text, because the UTF-8 buffer dies at the end of each iteration.
  Step(sqlite3_stmt* stmt, std::initializer_list<TArg> args) : stmt_(stmt) {
    int i = 1;
    for (const TArg& a : args) {
      if (const auto* text = std::get_if<QString>(&a)) {
        const QByteArray utf8 = text->toUtf8();
        sqlite3_bind_text(stmt_, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
      } else if (const auto* number = std::get_if<qint64>(&a)) {
        sqlite3_bind_int64(stmt_, i, *number);
      } else {
        sqlite3_bind_double(stmt_, i, std::get<double>(a));
      }
      ++i;
    }
  }
  // Also runs while Fail's exception unwinds, so the cached statement is reset and unbound before
  // any later Step reuses it.
  ~Step() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  int Next() { return sqlite3_step(stmt_); }
  qint64 Int(int c) const { return sqlite3_column_int64(stmt_, c); }
  double Real(int c) const { return sqlite3_column_double(stmt_, c); }
  QString Text(int c) const {
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                             sqlite3_column_bytes(stmt_, c));
  }
  // Column order follows the SELECT lists below. Site is the stored folded key, not the title as
  // first written. The hash travels as a signed 64-bit integer, and the casts both ways keep its
  // bits: a hash above 2^63 − 1 is stored negative and read back unchanged.
  TPictureEntry Entry() const {
    TPictureEntry e;
    e.Id = Int(0);
    e.Site = Text(1);
    e.File = Text(2);
    e.Saved = Real(3);
    e.Bytes = Int(4);
    e.MTimeNs = Int(5);
    e.Width = int(Int(6));
    e.Height = int(Int(7));
    e.Hash = quint64(Int(8));
    return e;
  }

 private:
  sqlite3_stmt* stmt_;
};

// An open end of a time range.
constexpr double kNoEnd = 1e9;

}  // namespace

// Creates the tables and indexes when missing; Exec throws EKeyStore if the database refuses them.
TPictureRecord::TPictureRecord(TKeyStore& store) : store_(store) { store_.Exec(kSchema); }

// e.Id is not bound, so SQLite assigns the row's id. Through the unique (site, file) index, OR
// REPLACE first deletes an existing row for the same file, and the id returned belongs to the new
// row.
qint64 TPictureRecord::Add(TPictureEntry e) {
  TKeyStore::Transaction t(store_);
  // A file saved again under a name the record knows (the user removed it,
  // the numbering came round) replaces the stale row.
  Step q(store_.Prepare("INSERT OR REPLACE INTO pictures(site, file, saved, bytes, mtime, width,"
                        " height, hash) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)"),
         {SiteKey(e.Site), e.File, e.Saved, e.Bytes, e.MTimeNs, qint64(e.Width), qint64(e.Height),
          qint64(e.Hash)});
  // Fail appends the store's file name and SQLite's message, which completes the text ending in
  // "of".
  if (q.Next() != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot write the picture record of"));
  // Read before Commit, while this insert is still the last one made on the connection.
  const qint64 id = sqlite3_last_insert_rowid(store_.db_);
  t.Commit();
  return id;
}

// One group covers the whole list: a failure leaves every row in place, and ids not in the table
// are passed over without error.
void TPictureRecord::Remove(const QList<qint64>& ids) {
  TKeyStore::Transaction t(store_);
  for (const qint64 id : ids) {
    Step q(store_.Prepare("DELETE FROM pictures WHERE id = ?1"), {id});
    if (q.Next() != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot write the picture record of"));
  }
  t.Commit();
}

void TPictureRecord::RenameSite(const QString& oldTitle, const QString& title) {
  // A change of letter case only keeps the same folded key, so no row needs to move.
  if (SiteKey(oldTitle) == SiteKey(title)) return;
  TKeyStore::Transaction t(store_);
  // Rows already under the new title go first, since site_health's primary key and the unique
  // (site, file) index would otherwise reject the update. This runs as a nested group and is
  // undone with the rename if that fails.
  RemoveSite(title);
  Step pictures(store_.Prepare("UPDATE pictures SET site = ?2 WHERE site = ?1"),
                {SiteKey(oldTitle), SiteKey(title)});
  Step health(store_.Prepare("UPDATE site_health SET site = ?2 WHERE site = ?1"),
              {SiteKey(oldTitle), SiteKey(title)});
  // The pictures update runs first; if it fails, Fail throws before the health update is stepped.
  if (pictures.Next() != SQLITE_DONE || health.Next() != SQLITE_DONE)
    store_.Fail(QStringLiteral("Cannot write the picture record of"));
  t.Commit();
}

void TPictureRecord::RemoveSite(const QString& title) {
  TKeyStore::Transaction t(store_);
  Step pictures(store_.Prepare("DELETE FROM pictures WHERE site = ?1"), {SiteKey(title)});
  Step health(store_.Prepare("DELETE FROM site_health WHERE site = ?1"), {SiteKey(title)});
  if (pictures.Next() != SQLITE_DONE || health.Next() != SQLITE_DONE)
    store_.Fail(QStringLiteral("Cannot write the picture record of"));
  t.Commit();
}

// Both bounds are inclusive, and a bound of 0 opens that end through ±kNoEnd. A limit of 0 or less
// becomes -1, which SQLite treats as no limit, and a negative offset becomes 0. Ties in saved time
// are ordered by id, so limit 10 with offset 20 gives the third page of ten in a fixed order.
QList<TPictureEntry> TPictureRecord::Pictures(const QString& site, TDateTime from, TDateTime to,
                                              TPictureOrder order, int limit, int offset) const {
  // Two statements rather than one built at run time: the cache keys on the text.
  const char* sql = order == TPictureOrder::NewestFirst
                        ? "SELECT id, site, file, saved, bytes, mtime, width, height, hash"
                          " FROM pictures WHERE site = ?1 AND saved >= ?2 AND saved <= ?3"
                          " ORDER BY saved DESC, id DESC LIMIT ?4 OFFSET ?5"
                        : "SELECT id, site, file, saved, bytes, mtime, width, height, hash"
                          " FROM pictures WHERE site = ?1 AND saved >= ?2 AND saved <= ?3"
                          " ORDER BY saved, id LIMIT ?4 OFFSET ?5";
  (void)kColumns;
  Step q(store_.Prepare(sql), {SiteKey(site), from == 0 ? -kNoEnd : from, to == 0 ? kNoEnd : to,
                               qint64(limit > 0 ? limit : -1), qint64(offset > 0 ? offset : 0)});
  QList<TPictureEntry> entries;
  int rc;
  while ((rc = q.Next()) == SQLITE_ROW) entries << q.Entry();
  if (rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return entries;
}

std::optional<TPictureEntry> TPictureRecord::Newest(const QString& site) const {
  const QList<TPictureEntry> newest = Pictures(site, 0, 0, TPictureOrder::NewestFirst, 1);
  if (newest.isEmpty()) return std::nullopt;
  return newest.first();
}

std::optional<TPictureEntry> TPictureRecord::Picture(qint64 id) const {
  Step q(store_.Prepare("SELECT id, site, file, saved, bytes, mtime, width, height, hash"
                        " FROM pictures WHERE id = ?1"),
         {id});
  const int rc = q.Next();
  if (rc == SQLITE_ROW) return q.Entry();
  if (rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return std::nullopt;
}

// Steps one place in the (saved, id) order that Pictures uses. For two pictures saved at 5.0 with
// ids 3 and 7, the one newer than id 3 is id 7, and the one older than id 7 is id 3.
std::optional<TPictureEntry> TPictureRecord::Adjacent(const TPictureEntry& entry, bool newer) const {
  const char* sql = newer ? "SELECT id, site, file, saved, bytes, mtime, width, height, hash"
                            " FROM pictures WHERE site = ?1 AND (saved > ?2 OR (saved = ?2 AND id > ?3))"
                            " ORDER BY saved, id LIMIT 1"
                          : "SELECT id, site, file, saved, bytes, mtime, width, height, hash"
                            " FROM pictures WHERE site = ?1 AND (saved < ?2 OR (saved = ?2 AND id < ?3))"
                            " ORDER BY saved DESC, id DESC LIMIT 1";
  Step q(store_.Prepare(sql), {SiteKey(entry.Site), entry.Saved, entry.Id});
  const int rc = q.Next();
  if (rc == SQLITE_ROW) return q.Entry();
  if (rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return std::nullopt;
}

bool TPictureRecord::Contains(const QString& site, const QString& file) const {
  // The site is folded but the file name is compared exactly, letter case included.
  Step q(store_.Prepare("SELECT 1 FROM pictures WHERE site = ?1 AND file = ?2"),
         {SiteKey(site), file});
  const int rc = q.Next();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return rc == SQLITE_ROW;
}

qint64 TPictureRecord::TotalBytes(const QString& site) const {
  // An aggregate always yields one row, and COALESCE turns the NULL sum of a site without pictures
  // into 0.
  Step q(store_.Prepare("SELECT COALESCE(SUM(bytes), 0) FROM pictures WHERE site = ?1"),
         {SiteKey(site)});
  if (q.Next() != SQLITE_ROW) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return q.Int(0);
}

QList<QPair<QDate, int>> TPictureRecord::DailyCounts(const QString& site, TDateTime from,
                                                     TDateTime to) const {
  // floor groups by the whole part of the saved time, so 100.25 and 100.9 count together as day
  // 100. Days without pictures are absent from the result.
  Step q(store_.Prepare("SELECT CAST(floor(saved) AS INTEGER) AS day, COUNT(*) FROM pictures"
                        " WHERE site = ?1 AND saved >= ?2 AND saved <= ?3 GROUP BY day ORDER BY day"),
         {SiteKey(site), from == 0 ? -kNoEnd : from, to == 0 ? kNoEnd : to});
  QList<QPair<QDate, int>> counts;
  int rc;
  while ((rc = q.Next()) == SQLITE_ROW) counts.append({ToQDateTime(double(q.Int(0))).date(), int(q.Int(1))});
  if (rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return counts;
}

TSiteHealth TPictureRecord::Health(const QString& site) const {
  Step q(store_.Prepare("SELECT state, failed, unfresh, hash FROM site_health WHERE site = ?1"),
         {SiteKey(site)});
  // Without a row the result keeps TSiteHealth's defaults.
  TSiteHealth h;
  const int rc = q.Next();
  if (rc == SQLITE_ROW) {
    h.State = int(q.Int(0));
    h.FailedInRow = int(q.Int(1));
    h.UnfreshInRow = int(q.Int(2));
    h.LastHash = quint64(q.Int(3));
  } else if (rc != SQLITE_DONE) {
    store_.Fail(QStringLiteral("Cannot read the picture record of"));
  }
  return h;
}

// The keys are folded site keys, not titles as written; sites in state 0 are left out.
QHash<QString, int> TPictureRecord::UnwellSites() const {
  Step q(store_.Prepare("SELECT site, state FROM site_health WHERE state <> 0"), {});
  QHash<QString, int> states;
  int rc;
  while ((rc = q.Next()) == SQLITE_ROW) states.insert(q.Text(0), int(q.Int(1)));
  if (rc != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot read the picture record of"));
  return states;
}

// Deleting the row makes Health return TSiteHealth's defaults. As a single statement, it is atomic
// without a group of its own.
void TPictureRecord::ResetHealth(const QString& site) {
  Step q(store_.Prepare("DELETE FROM site_health WHERE site = ?1"), {SiteKey(site)});
  if (q.Next() != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot write the picture record of"));
}

// Replaces the whole row, creating it for a site seen for the first time.
void TPictureRecord::SetHealth(const QString& site, const TSiteHealth& h) {
  TKeyStore::Transaction t(store_);
  Step q(store_.Prepare("INSERT OR REPLACE INTO site_health(site, state, failed, unfresh, hash)"
                        " VALUES(?1, ?2, ?3, ?4, ?5)"),
         {SiteKey(site), qint64(h.State), qint64(h.FailedInRow), qint64(h.UnfreshInRow),
          qint64(h.LastHash)});
  if (q.Next() != SQLITE_DONE) store_.Fail(QStringLiteral("Cannot write the picture record of"));
  t.Commit();
}
