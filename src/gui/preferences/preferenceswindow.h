// The preferences window: communications, browser and picture defaults, and
// the settings for long runs, over the preferences model, with Apply, Help and Close.  Its controls are a
// working copy: Apply checks them, writes them into the model, stores them and
// rebuilds the session status list; Close drops what was not applied.  The
// controls live on the pages (preferencespages.h).
//
// The main window makes it once at start-up and shows it modally from
// "&Program Preferences":
//   auto* prefForm = new TPrefForm(prefs, ras, engine.SessionList, mainWindow);
//   prefForm->PlaySound = [](const QString& f) { XPlaySound(f); };
//   prefForm->Beep = [] { MessageBeep(); };
//   prefForm->ShowMainStatus = [&](const QString& t) { /* main status panel 0 */ };
//   prefForm->OnApplied = [&] { /* minimise the session window if SessStat is off */ };
//   prefForm->exec();
#pragma once

#include <QDialog>
#include <QList>
#include <functional>

#include "gui/common/placement.h"

class QLabel;
class QPushButton;
class QTabWidget;
class TBrowserPage;
class TCollectingPage;
class TCommunicationsPage;
class TImagesPage;
class TPreferences;
class TPrefsPage;
class TRAS;
class TSessionList;

class TPrefForm : public QDialog {
  Q_OBJECT
 public:
  // sessions: the session status list rebuilt by Apply.
  TPrefForm(TPreferences& prefs, TRAS& ras, TSessionList& sessions, QWidget* parent = nullptr);
  ~TPrefForm() override;

  std::function<void(const QString& fileName)> PlaySound;  // Test beside the sound file
  std::function<void()> Beep;                              // the default beep; none: QApplication::beep
  std::function<void(const QString& text)> ShowMainStatus; // dial-up errors, main status bar
  std::function<void()> OnApplied;                         // after the session list was rebuilt

  // The opening steps, run each time the window is shown.
  void FormActivate();
  // True when everything was applied and Apply is disabled again.
  bool doApplyClick();
  void doCloseClick();
  void doHelpClick();
  void doTestClick();
  void doProperitiesClick();
  void doCreateClick();
  void RequireDUNClick();
  void DUNConnectionChange();

  bool ApplyEnabled() const;
  QString StatusLine() const;
  bool PasswordRevealed() const;
  // F11 and F12 in turn, four times over, show the password in clear for as
  // long as this window lives.
  void RevealKey(int key);

  void reject() override;  // closing the window is Close

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void AddPage(TPrefsPage* page, const QString& caption);
  void LoadControls();
  void Modified();
  void SetStatus(const QString& text);
  void Fail(const QString& text);
  void MainStatus(const QString& text);

  TPreferences& prefs_;
  TSessionList& sessions_;
  TWindowPlacement placement_;

  QTabWidget* pages_;
  QList<TPrefsPage*> pageList_;
  TCommunicationsPage* communications_;
  TBrowserPage* browser_;
  TImagesPage* images_;
  TCollectingPage* collecting_;
  QPushButton *doApply, *doHelp, *doClose;
  QLabel* status_;
};
