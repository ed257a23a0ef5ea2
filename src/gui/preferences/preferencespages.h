// The pages of the preferences window.  Each page shows its part of the
// preferences and writes it back; its layout lives in the .ui file of the
// same name.  Adding a preference touches only its page: the .ui file,
// ShowPrefs, Check and ApplyPrefs.  Every edit of an editable control is
// reported as Edited, so the window's Apply button needs no list of controls.
#pragma once

#include <QWidget>
#include <memory>

class QLineEdit;
class QPushButton;
class TPreferences;
class TRAS;

namespace Ui {
class TCommunicationsPage;
class TBrowserPage;
class TImagesPage;
class TCollectingPage;
}  // namespace Ui

class TPrefsPage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Fills the controls; Edited is not reported while it runs.
  void Show(const TPreferences& prefs);
  // What keeps the page from being applied, for the status line; empty when
  // it can be.
  virtual QString Check() { return {}; }
  virtual void ApplyPrefs(TPreferences& prefs) const = 0;

 signals:
  // The user changed a control.
  void Edited();

 protected:
  virtual void ShowPrefs(const TPreferences& prefs) = 0;
  // Reports edits of every editable line, spin box, check box, combo box and
  // radio button on the page.  Called once the controls exist.
  void WatchEdits();
  // A file or directory field's browse button asks for one.
  void BrowseFor(QPushButton* button, QLineEdit* edit, bool directory, const QString& filter = {});

 private:
  void ReportEdit() {
    if (!filling_) emit Edited();
  }
  bool filling_ = false;
};

// Dial-up networking, the proxy and the number of downloads at a time.
class TCommunicationsPage : public TPrefsPage {
  Q_OBJECT
 public:
  explicit TCommunicationsPage(TRAS& ras, QWidget* parent = nullptr);
  ~TCommunicationsPage() override;
  QString Check() override;
  void ApplyPrefs(TPreferences& prefs) const override;

  // Lists the dial-up service's entries again (the chosen one stays chosen)
  // and reads its logon; without a service, dial-up is off and cannot be
  // turned on.
  void ReadEntries();
  // Hands the logon to the dial-up service while dial-up is on.
  void WriteDialParams();
  // F11 and F12 in turn, four times over, show the password in clear for as
  // long as the page lives.
  void RevealKey(int key);
  bool PasswordRevealed() const;

  void RequireDUNClick();
  void DUNConnectionChange();
  void doProperitiesClick();
  void doCreateClick();

 signals:
  // The dial-up service failed; the text is for the main window's status bar.
  void ServiceFailed(const QString& text);
  // A dial-up step began: what the status line said is no longer current.
  void StepStarted();
  // The chosen entry or the list of entries changed: worth applying.
  void EntriesChanged();

 protected:
  void ShowPrefs(const TPreferences& prefs) override;

 private:
  void EnableDialUp();
  void ReadDialParams();

  TRAS& ras_;
  std::unique_ptr<Ui::TCommunicationsPage> ui_;
  int revealStep_ = 0;
};

// The program that shows a site's home page.
class TBrowserPage : public TPrefsPage {
  Q_OBJECT
 public:
  explicit TBrowserPage(QWidget* parent = nullptr);
  ~TBrowserPage() override;
  void ApplyPrefs(TPreferences& prefs) const override;

 protected:
  void ShowPrefs(const TPreferences& prefs) override;

 private:
  std::unique_ptr<Ui::TBrowserPage> ui_;
};

// Where and how pictures are saved, the sound for a new one, time-outs.
class TImagesPage : public TPrefsPage {
  Q_OBJECT
 public:
  explicit TImagesPage(QWidget* parent = nullptr);
  ~TImagesPage() override;
  // Makes the picture directory (with its parents) when it is missing.
  QString Check() override;
  void ApplyPrefs(TPreferences& prefs) const override;
  QString SoundFile() const;

 signals:
  void TestClicked();

 protected:
  void ShowPrefs(const TPreferences& prefs) override;

 private:
  std::unique_ptr<Ui::TImagesPage> ui_;
  // The directory pictures go to while none is chosen, as shown; empty once
  // one is.
  QString ruleDirectory_;
};

// What a collector left alone for months needs, the disk guard and camera
// alerts, and the place that daily periods following the sun are worked out
// for.  None of them is stored until it is set.
class TCollectingPage : public TPrefsPage {
  Q_OBJECT
 public:
  explicit TCollectingPage(QWidget* parent = nullptr);
  ~TCollectingPage() override;
  // Refuses a latitude or longitude that is not decimal degrees on the earth.
  QString Check() override;
  void ApplyPrefs(TPreferences& prefs) const override;

 protected:
  void ShowPrefs(const TPreferences& prefs) override;

 private:
  std::unique_ptr<Ui::TCollectingPage> ui_;
};
