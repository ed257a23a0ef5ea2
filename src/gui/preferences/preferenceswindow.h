// The preferences window: communications, browser and picture defaults over
// the preferences model, with Apply, Help and Close.  Its controls are a
// working copy: Apply checks them, writes them into the model, stores them and
// rebuilds the session status list; Close drops what was not applied.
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
#include <QGroupBox>
#include <functional>

#include "gui/common/placement.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TPreferences;
class TRAS;
class TSessionList;

// A group of exclusive choices read and set by their index, -1 none.
class TRadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  TRadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent = nullptr);
  int ItemIndex() const;
  void SetItemIndex(int index);
  QRadioButton* Item(int index) const { return items_.value(index); }

 signals:
  void Changed();

 private:
  QList<QRadioButton*> items_;
};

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
  QWidget* BuildCommunications();
  QWidget* BuildBrowser();
  QWidget* BuildImages();
  QWidget* FileField(QLineEdit*& edit, const QString& name, bool directory, const QString& filter = {});
  void WatchChanges();
  void LoadControls();
  void SaveControls();
  void Modified();
  void SetStatus(const QString& text);
  void Fail(const QString& text);
  void EnableDialUp();
  void ReadDialParams();
  void WriteDialParams();
  void MainStatus(const QString& text);

  TPreferences& prefs_;
  TRAS& ras_;
  TSessionList& sessions_;
  TWindowPlacement placement_;
  bool loading_ = false;
  int revealStep_ = 0;

  QTabWidget* pages_;
  // Communications.
  QCheckBox* RequireDUN;
  QComboBox* DUNConnection;
  QLineEdit *DUNLogon, *DUNPassword, *ProxyServer, *ProxyPort;
  QPushButton *doProperities, *doCreate;
  QSpinBox *AutoDisMins, *MaxSessions;
  // Browser.
  TRadioGroup* SelBrowser;
  QLineEdit *FileNetscape, *FileBrowser;
  // Images.
  QLineEdit *DirImageDefault, *FileNewSound;
  TRadioGroup *AutoDir, *TimeoutOpts;
  QSpinBox *JPGQuality, *TimeoutSecs;
  QCheckBox* IgnoreSize;
  QPushButton* doTest;
  // Buttons and status.
  QPushButton *doApply, *doHelp, *doClose;
  QLabel* status_;
};
