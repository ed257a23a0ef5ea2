// Stepping through the pictures of one directory: the listing, the neighbours
// of the current file, and a slide show's progress.  No widgets; the picture
// editor drives it and waits between steps.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>

// Names of the entries of currentFile's directory that end in its extension,
// sorted alphabetically ignoring case.  Empty for an empty name.
QStringList PGDirectoryFiles(const QString& currentFile);

// Position of a name in a listing, ignoring case; -1 when it is not there.
int PGIndexOfName(const QStringList& names, const QString& name);

// The path of the name after (step 1) or before (step -1) currentFile's in
// names; empty past either end.  A name not in the listing counts as just
// before the first, so stepping forward from it gives the first.
QString PGNeighbourFile(const QStringList& names, const QString& currentFile, int step);

// A slide show: forward from the current file to the last of the listing,
// one picture per DelayMs, never wrapping round.
class TSlideShow {
 public:
  int DelayMs = 1000;

  bool Running() const { return running_; }
  // Starts after currentFile (at the first when it is not listed).  Runs only
  // when the listing is not empty; a show starting at the last file ends at
  // its first step.
  void Start(const QStringList& names, const QString& currentFile);
  // Ends the show; its next step finds nothing to show.
  void Stop() { running_ = false; }
  // The next file to show, or empty when the show is over (it then stops).
  // The pause before the following step starts now.
  QString Step();
  // The pause after the last step has passed (or the show has stopped).
  bool Due() const { return !running_ || pause_.hasExpired(); }
  // Milliseconds left of the pause; 0 when due.
  qint64 RemainingMs() const { return Due() ? 0 : pause_.remainingTime(); }

 private:
  bool running_ = false;
  QString directory_;
  QStringList names_;
  int next_ = 0;
  QDeadlineTimer pause_{0};
};
