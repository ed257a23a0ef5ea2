// The per-user key-value store: the program's tree of keys and string values
// (the registry tree of the Windows program), kept in one SQLite database.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// Raised when the database cannot be opened, read or written (the text
// carries SQLite's own message).  A failed write leaves nothing half-written.
class EKeyStore : public std::runtime_error {
 public:
  explicit EKeyStore(const QString& message);
};

// Keys are paths below the program key, separated by backslashes and written
// relative to it: "MainForm", "Sites\Camera One", "" for the program key
// itself.  Key and value names compare without regard to letter case but keep
// the spelling they were first written with.  Every write is atomic; group
// writes share one Transaction so a killed process leaves the group either as
// before or as after.
class TKeyStore {
 public:
  // The program key of the registry tree; full paths starting with it are
  // accepted wherever a key is expected.
  static const QString ProgramKey;  // "Software\Vizuvoz-Ozuzazi\Reruvudod"

  // Opens (creating when missing) the database file and its parent directory.
  // The files are private to the user (0600, a directory made here 0700);
  // an existing store readable by others is tightened, with one line on
  // standard error.
  explicit TKeyStore(const QString& fileName);
  ~TKeyStore();
  TKeyStore(const TKeyStore&) = delete;
  TKeyStore& operator=(const TKeyStore&) = delete;

  // The store of the current user, opened on first use at DefaultFileName().
  static TKeyStore& User();
  // $RERUVUDOD_STORE if set, else $XDG_CONFIG_HOME (default ~/.config)
  // + "/Reruvudod/store.sqlite".
  static QString DefaultFileName();
  // $XDG_CONFIG_HOME (default ~/.config) + "/Reruvudod": the program's own
  // directory, kept private even when it already existed.
  static QString ProgramDirectory();

  const QString& FileName() const { return fileName_; }

  // Missing key or value: nullopt.
  std::optional<QString> Read(const QString& key, const QString& name) const;
  // All values of a key as (name, value), in the order first written.
  QList<QPair<QString, QString>> Values(const QString& key) const;
  QStringList ValueNames(const QString& key) const;
  // Names of the direct subkeys, sorted ascending ignoring case.
  QStringList SubKeys(const QString& key) const;
  bool KeyExists(const QString& key) const;

  // Creates the key and its missing parents as needed.
  void Write(const QString& key, const QString& name, const QString& value);
  void CreateKey(const QString& key);
  // Returns whether the value existed.
  bool DeleteValue(const QString& key, const QString& name);
  // Deletes the key with all its values and subkeys; returns whether it existed.
  // The program key itself cannot be deleted, only emptied.
  bool DeleteKey(const QString& key);

  // One group write.  Without Commit() the destructor rolls the group back
  // (so an exception undoes everything written inside it).  A transaction
  // opened while another is open on the same store joins it as a nested
  // group: its rollback undoes only its own writes, and nothing is durable
  // before the outermost one commits.
  class Transaction {
   public:
    explicit Transaction(TKeyStore& store);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

   private:
    TKeyStore& store_;
    int level_;
    bool done_ = false;
  };

 private:
  // The record of saved pictures keeps its tables in the same database, so
  // that a site's state and its new pictures commit together.
  friend class TPictureRecord;
  struct Statements;
  void Exec(const char* sql) const;
  [[noreturn]] void Fail(const QString& what) const;
  sqlite3_stmt* Prepare(const char* sql) const;
  void EnsureKey(const QString& key);
  // Before opening (before = true): makes the directory and the file private;
  // after: the -wal and -shm files too.
  void PrepareFiles(bool before);

  QString fileName_;
  sqlite3* db_ = nullptr;
  Statements* st_ = nullptr;
  int depth_ = 0;
  bool reported_ = false;
};
