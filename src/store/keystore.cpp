#include "store/keystore.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

EKeyStore::EKeyStore(const QString& message) : std::runtime_error(message.toStdString()) {}

const QString TKeyStore::ProgramKey = QStringLiteral("Software\\Vizuvoz-Ozuzazi\\Reruvudod");

namespace {

// Keys are stored under their case-folded path (for matching and for subtree
// ranges) beside the spelling first written.  A subtree of key K is K itself
// plus every path between K + "\" and K + "]", "]" being the character after
// the backslash.
const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys(fold TEXT PRIMARY KEY, parent TEXT NOT NULL,"
    " name TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent);"
    "CREATE TABLE IF NOT EXISTS vals(key TEXT NOT NULL, fold TEXT NOT NULL,"
    " name TEXT NOT NULL, value TEXT NOT NULL, PRIMARY KEY(key, fold));";

// The key's segments as written, with the program key prefix removed and
// empty segments (doubled or outer backslashes) dropped.
QStringList Segments(const QString& key) {
  QString path = key;
  const QString prefix = TKeyStore::ProgramKey;
  if (path.startsWith(prefix, Qt::CaseInsensitive) &&
      (path.size() == prefix.size() || path.at(prefix.size()) == u'\\'))
    path = path.mid(prefix.size());
  return path.split(u'\\', Qt::SkipEmptyParts);
}

QString Fold(const QString& s) { return s.toCaseFolded(); }

QString FoldedPath(const QStringList& segments) {
  QStringList folded;
  folded.reserve(segments.size());
  for (const QString& s : segments) folded << Fold(s);
  return folded.join(u'\\');
}

QString FoldedPath(const QString& key) { return FoldedPath(Segments(key)); }

QString FromText(const unsigned char* text, int bytes) {
  return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

}  // namespace

// Prepared statements, kept for the life of the connection.
struct TKeyStore::Statements {
  std::unordered_map<const char*, sqlite3_stmt*> cache;
  ~Statements() {
    for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
  }
};

namespace {

// One execution of a cached statement: binds texts, steps, resets.
class Query {
 public:
  Query(sqlite3_stmt* stmt, std::initializer_list<QString> args) : stmt_(stmt) {
    int i = 1;
    for (const QString& a : args) {
      const QByteArray utf8 = a.toUtf8();
      sqlite3_bind_text(stmt_, i++, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
  }
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  // SQLITE_ROW or SQLITE_DONE; anything else is returned for the caller to raise.
  int Step() { return sqlite3_step(stmt_); }
  QString Text(int column) const {
    return FromText(sqlite3_column_text(stmt_, column), sqlite3_column_bytes(stmt_, column));
  }

 private:
  sqlite3_stmt* stmt_;
};

// Memory databases and SQLite's temporary ones have no file to protect.
bool OnDisk(const QString& fileName) {
  return !fileName.isEmpty() && fileName != QLatin1String(":memory:") &&
         !fileName.startsWith(QLatin1String("file:"));
}

// The store holds every camera's password, scrambled by a key anyone can
// read in the program: the files are the only protection, so they are the
// user's alone whatever the umask.
constexpr mode_t kPrivateFile = 0600, kPrivateDir = 0700;

// Takes group and other permissions away from an existing file or directory
// (0644 becomes 0600, 0755 0700).  Returns whether it had any; `error` keeps
// the errno of a failed attempt.
bool MakePrivate(const QByteArray& path, int* error) {
  struct stat st;
  if (::stat(path.constData(), &st) != 0 || (st.st_mode & 077) == 0) return false;
  if (::chmod(path.constData(), st.st_mode & 0700) != 0) *error = errno;
  return true;
}

QString CleanAbsolute(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

}  // namespace

void TKeyStore::PrepareFiles(bool before) {
  const QByteArray file = QFile::encodeName(fileName_);
  const QFileInfo info(fileName_);
  const QString dir = info.absolutePath();
  if (before && !QFileInfo::exists(dir)) {
    // Parents such as ~/.config are the user's and made as usual; only the
    // store's own directory is private.
    QDir().mkpath(QFileInfo(dir).absolutePath());
    const QByteArray d = QFile::encodeName(dir);
    if (::mkdir(d.constData(), kPrivateDir) == 0) ::chmod(d.constData(), kPrivateDir);
  }
  bool loose = false;
  int error = 0;
  // A directory the user chose for the store is left as it is; the
  // program's own one under the configuration directory is not.
  if (before && CleanAbsolute(dir) == CleanAbsolute(ProgramDirectory()))
    loose |= MakePrivate(QFile::encodeName(dir), &error);
  if (before && !info.exists()) {
    // SQLite would create the file 0644 whatever the umask; created here
    // first, it is private, and SQLite gives the -wal and -shm files the
    // main file's mode.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          kPrivateFile);
    if (fd >= 0) {
      ::fchmod(fd, kPrivateFile);
      ::close(fd);
    }
  }
  for (const char* suffix : {"", "-wal", "-shm"})
    loose |= MakePrivate(file + suffix, &error);
  if (!loose || reported_) return;
  reported_ = true;
  if (error)
    std::fprintf(stderr, "%s: store %s is readable by others and cannot be made private: %s\n",
                 program_invocation_short_name, file.constData(), std::strerror(error));
  else
    std::fprintf(stderr, "%s: store %s was readable by others; now private to you\n",
                 program_invocation_short_name, file.constData());
}

TKeyStore::TKeyStore(const QString& fileName) : fileName_(fileName), st_(new Statements) {
  if (OnDisk(fileName)) PrepareFiles(true);
  const int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db_,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  try {
    if (rc != SQLITE_OK) Fail(QStringLiteral("Cannot open the settings store"));
    sqlite3_extended_result_codes(db_, 1);
    // Another process (the collector beside the program) may hold the write lock.
    sqlite3_busy_timeout(db_, 10000);
    // In WAL mode a killed process never leaves a transaction half applied,
    // whatever the sync level; NORMAL skips the sync on every commit, which
    // only an operating-system crash could notice (the last writes are lost,
    // never torn).  The collector writes a site after every visit.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(kSchema);
    // -wal and -shm left by an older run keep their own modes.
    if (OnDisk(fileName)) PrepareFiles(false);
  } catch (...) {
    delete st_;
    sqlite3_close(db_);
    throw;
  }
}

TKeyStore::~TKeyStore() {
  delete st_;
  sqlite3_close(db_);
}

TKeyStore& TKeyStore::User() {
  static TKeyStore store(DefaultFileName());
  return store;
}

QString TKeyStore::DefaultFileName() {
  const QString explicitFile = qEnvironmentVariable("RERUVUDOD_STORE");
  if (!explicitFile.isEmpty()) return explicitFile;
  return ProgramDirectory() + QStringLiteral("/store.sqlite");
}

QString TKeyStore::ProgramDirectory() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty()) config = QDir::homePath() + QStringLiteral("/.config");
  return config + QStringLiteral("/Reruvudod");
}

void TKeyStore::Fail(const QString& what) const {
  const char* detail = db_ ? sqlite3_errmsg(db_) : "out of memory";
  throw EKeyStore(QStringLiteral("%1 %2: %3").arg(what, fileName_, QString::fromUtf8(detail)));
}

void TKeyStore::Exec(const char* sql) const {
  if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    Fail(QStringLiteral("Cannot use the settings store"));
}

sqlite3_stmt* TKeyStore::Prepare(const char* sql) const {
  auto it = st_->cache.find(sql);
  if (it != st_->cache.end()) return it->second;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK)
    Fail(QStringLiteral("Cannot use the settings store"));
  st_->cache.emplace(sql, stmt);
  return stmt;
}

std::optional<QString> TKeyStore::Read(const QString& key, const QString& name) const {
  Query q(Prepare("SELECT value FROM vals WHERE key = ?1 AND fold = ?2"),
          {FoldedPath(key), Fold(name)});
  const int rc = q.Step();
  if (rc == SQLITE_ROW) return q.Text(0);
  if (rc != SQLITE_DONE) Fail(QStringLiteral("Cannot read the settings store"));
  return std::nullopt;
}

QList<QPair<QString, QString>> TKeyStore::Values(const QString& key) const {
  Query q(Prepare("SELECT name, value FROM vals WHERE key = ?1 ORDER BY rowid"),
          {FoldedPath(key)});
  QList<QPair<QString, QString>> values;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) values.append({q.Text(0), q.Text(1)});
  if (rc != SQLITE_DONE) Fail(QStringLiteral("Cannot read the settings store"));
  return values;
}

QStringList TKeyStore::ValueNames(const QString& key) const {
  QStringList names;
  for (const auto& [name, value] : Values(key)) names << name;
  return names;
}

QStringList TKeyStore::SubKeys(const QString& key) const {
  Query q(Prepare("SELECT name FROM keys WHERE parent = ?1"), {FoldedPath(key)});
  QStringList names;
  int rc;
  while ((rc = q.Step()) == SQLITE_ROW) names << q.Text(0);
  if (rc != SQLITE_DONE) Fail(QStringLiteral("Cannot read the settings store"));
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
  });
  return names;
}

bool TKeyStore::KeyExists(const QString& key) const {
  const QString folded = FoldedPath(key);
  if (folded.isEmpty()) return true;
  Query q(Prepare("SELECT 1 FROM keys WHERE fold = ?1"), {folded});
  const int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) Fail(QStringLiteral("Cannot read the settings store"));
  return rc == SQLITE_ROW;
}

void TKeyStore::EnsureKey(const QString& key) {
  const QStringList segments = Segments(key);
  QString parent;
  for (const QString& segment : segments) {
    const QString folded = parent.isEmpty() ? Fold(segment) : parent + u'\\' + Fold(segment);
    Query q(Prepare("INSERT OR IGNORE INTO keys(fold, parent, name) VALUES(?1, ?2, ?3)"),
            {folded, parent, segment});
    if (q.Step() != SQLITE_DONE) Fail(QStringLiteral("Cannot write the settings store"));
    parent = folded;
  }
}

void TKeyStore::CreateKey(const QString& key) {
  Transaction t(*this);
  EnsureKey(key);
  t.Commit();
}

void TKeyStore::Write(const QString& key, const QString& name, const QString& value) {
  Transaction t(*this);
  EnsureKey(key);
  Query q(Prepare("INSERT INTO vals(key, fold, name, value) VALUES(?1, ?2, ?3, ?4)"
                  " ON CONFLICT(key, fold) DO UPDATE SET value = excluded.value"),
          {FoldedPath(key), Fold(name), name, value});
  if (q.Step() != SQLITE_DONE) Fail(QStringLiteral("Cannot write the settings store"));
  t.Commit();
}

bool TKeyStore::DeleteValue(const QString& key, const QString& name) {
  Transaction t(*this);
  Query q(Prepare("DELETE FROM vals WHERE key = ?1 AND fold = ?2"), {FoldedPath(key), Fold(name)});
  if (q.Step() != SQLITE_DONE) Fail(QStringLiteral("Cannot write the settings store"));
  const bool existed = sqlite3_changes(db_) > 0;
  t.Commit();
  return existed;
}

bool TKeyStore::DeleteKey(const QString& key) {
  const QString folded = FoldedPath(key);
  if (folded.isEmpty()) {
    Transaction t(*this);
    Exec("DELETE FROM vals; DELETE FROM keys;");
    t.Commit();
    return true;
  }
  Transaction t(*this);
  const bool existed = KeyExists(key);
  const QString low = folded + u'\\', high = folded + u']';
  Query values(Prepare("DELETE FROM vals WHERE key = ?1 OR (key >= ?2 AND key < ?3)"),
               {folded, low, high});
  if (values.Step() != SQLITE_DONE) Fail(QStringLiteral("Cannot write the settings store"));
  Query keys(Prepare("DELETE FROM keys WHERE fold = ?1 OR (fold >= ?2 AND fold < ?3)"),
             {folded, low, high});
  if (keys.Step() != SQLITE_DONE) Fail(QStringLiteral("Cannot write the settings store"));
  t.Commit();
  return existed;
}

TKeyStore::Transaction::Transaction(TKeyStore& store) : store_(store), level_(store.depth_) {
  if (level_ == 0)
    store_.Exec("BEGIN IMMEDIATE");
  else
    store_.Exec(QStringLiteral("SAVEPOINT s%1").arg(level_).toUtf8().constData());
  ++store_.depth_;
}

TKeyStore::Transaction::~Transaction() {
  if (done_) return;
  --store_.depth_;
  // Errors here cannot be raised from a destructor; a failed rollback of the
  // outermost group leaves SQLite to roll back itself.
  const QByteArray sql = level_ == 0 ? QByteArray("ROLLBACK")
                                     : QStringLiteral("ROLLBACK TO s%1; RELEASE s%1")
                                           .arg(level_)
                                           .toUtf8();
  sqlite3_exec(store_.db_, sql.constData(), nullptr, nullptr, nullptr);
}

void TKeyStore::Transaction::Commit() {
  if (done_) return;
  const QByteArray sql =
      level_ == 0 ? QByteArray("COMMIT") : QStringLiteral("RELEASE s%1").arg(level_).toUtf8();
  if (sqlite3_exec(store_.db_, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(store_.db_));
    // The destructor rolls back whatever the failed commit left open.
    throw EKeyStore(QStringLiteral("Cannot write the settings store %1: %2")
                        .arg(store_.fileName_, message));
  }
  done_ = true;
  --store_.depth_;
}
