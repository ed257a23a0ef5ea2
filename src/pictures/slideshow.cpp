/*
 * Lists a picture's directory filtered to its extension and steps through that listing by
 * case-insensitive name. TSlideShow copies the listing and directory at Start; each Step hands out
 * one path and restarts the pause that Due and RemainingMs report, so the caller alternates Step
 * with waiting until Due.
 */
#include "slideshow.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

QStringList PGDirectoryFiles(const QString& currentFile) {
  if (currentFile.isEmpty()) return {};
  const QFileInfo current(currentFile);
  const QString suffix = current.suffix();
  const QString pattern = suffix.isEmpty() ? QStringLiteral("*") : "*." + suffix;
  QStringList names = QDir(current.path())
                          .entryList({pattern}, QDir::AllEntries | QDir::Hidden | QDir::System |
                                                    QDir::NoDotAndDotDot);
  // Only names that end in the current extension (a name without one
  // matches "*" and would list the whole directory).
  if (suffix.isEmpty())
    names.removeIf([](const QString& n) { return !QFileInfo(n).suffix().isEmpty(); });
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) < 0;
  });
  return names;
}

int PGIndexOfName(const QStringList& names, const QString& name) {
  for (int i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QString PGNeighbourFile(const QStringList& names, const QString& currentFile, int step) {
  if (names.isEmpty()) return {};
  const QFileInfo current(currentFile);
  const int at = PGIndexOfName(names, current.fileName());
  // A name missing from the listing gives at = -1, so stepping back from it, or from the first,
  // gives nothing, while stepping forward lands on 0. With names a, b, c and current b, step 1
  // gives c.
  if (step < 0 && at <= 0) return {};
  const int next = at + step;
  if (next < 0 || next >= names.size()) return {};
  return current.path() + "/" + names[next];
}

void TSlideShow::Start(const QStringList& names, const QString& currentFile) {
  running_ = !names.isEmpty();
  const QFileInfo current(currentFile);
  directory_ = current.path();
  names_ = names;
  // An unlisted file gives -1 + 1 = 0, the first name.
  next_ = PGIndexOfName(names, current.fileName()) + 1;
  // The deadline has already passed, so Due is true at once and the first step needs no wait.
  pause_ = QDeadlineTimer(0);
}

QString TSlideShow::Step() {
  if (!running_ || next_ >= names_.size()) {
    running_ = false;
    return {};
  }
  // QDeadlineTimer treats a negative time as never expiring; the clamp makes a negative delay step
  // on without a pause.
  pause_ = QDeadlineTimer(std::max(DelayMs, 0));
  return directory_ + "/" + names_[next_++];
}
