// The one narrow way the engine tells the outside world what it does.  The
// windows implement it in the GUI, the command-line collector writes to
// standard output, tests record the calls.  Every method does nothing by
// default, so an implementation overrides only what it shows.
#pragma once

#include <QString>

enum class TAnswer { Yes, No, Cancel };

class TEngineReport {
 public:
  virtual ~TEngineReport() = default;

  // One line of the visit log.
  virtual void VisitLogLine(const QString& line) { (void)line; }
  // The transient status line (the visit log's first status panel); empty clears it.
  virtual void LogStatus(const QString& text) { (void)text; }
  // The current text of download session n (1-based).
  virtual void SessionLine(int session, const QString& text) { (void)session, (void)text; }
  virtual void DebugLine(const QString& line) { (void)line; }
  // Panel n (0-based) of the main window's status bar.
  virtual void MainStatus(int panel, const QString& text) { (void)panel, (void)text; }
  // Display slot n (1..50) holds a new picture to show.
  virtual void SlotShown(int slot) { (void)slot; }
  // The default beep.
  virtual void Beep() {}
  // The hand-icon beep of the disconnection warning.
  virtual void WarningBeep() {}
  // Plays a sound file; an empty name means the plain beep.
  virtual void PlaySound(const QString& fileName) { (void)fileName; }
  // Every display slot was emptied.
  virtual void SlotsCleared() {}
  // The pictures window's status bar panel n (0..2).
  virtual void PicturesStatus(int panel, const QString& text) { (void)panel, (void)text; }
  // The disconnection warning opens (true) or closes.
  virtual void DisconnectWarning(bool show) { (void)show; }
  // Site n's camera health changed: 0 ok, 1 offline, 2 stale (THealthState).
  virtual void SiteHealth(int site, int state) { (void)site, (void)state; }
  // A failure that ends the program, shown before it ends.
  virtual void ErrorMessage(const QString& text) { (void)text; }
  // A Yes/No/Cancel question.  Without anyone to ask, the caller's answer
  // for an unattended run is taken.
  virtual TAnswer Ask(const QString& question, TAnswer unattended) {
    (void)question;
    return unattended;
  }

  // A report that shows nothing, for callers without a front end.
  static TEngineReport& Silent() {
    static TEngineReport silent;
    return silent;
  }
};
