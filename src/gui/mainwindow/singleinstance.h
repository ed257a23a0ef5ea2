// One running program per program file: a second start from the same file
// is refused, a copy elsewhere runs on its own.  The guard is an advisory
// lock that the kernel drops with the process, so a crash never blocks the
// next start.
#pragma once

#include <QString>

// "APPLICATION-" and the program's path with every separator made an
// underscore, the whole upper-cased; too long a name is shortened with a
// digest of the rest so it still fits a file name.
QString InstanceLockName(const QString& programPath);
// $XDG_RUNTIME_DIR, else the user's cache directory.
QString InstanceLockDir();

class TInstanceGuard {
 public:
  // dir: where the lock file lives; empty for InstanceLockDir().
  explicit TInstanceGuard(const QString& programPath, const QString& dir = QString());
  ~TInstanceGuard();
  TInstanceGuard(const TInstanceGuard&) = delete;
  TInstanceGuard& operator=(const TInstanceGuard&) = delete;
  // False when another process of the same program file holds the lock.  A
  // lock that cannot be made at all (no writable directory) lets the
  // program start rather than keeping the user out.
  bool First() const { return first_; }

 private:
  int fd_ = -1;
  bool first_ = true;
};
