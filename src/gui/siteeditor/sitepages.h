// The pages of the site editor.  Each page shows its part of a site record
// and writes it back; its layout lives in the .ui file of the same name.
// Adding a control to a page touches only that page: its .ui file, ShowSite
// and ApplySite.  Every edit of an editable control is reported as Edited,
// so the editor's change tracking needs no list of controls.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "gui/siteeditor/sitedialogs.h"
#include "sites/siterecord.h"

class QButtonGroup;
class QLabel;
class TPreferences;

namespace Ui {
class TSiteDetailsPage;
class TCamImagePage;
class TImageSavingPage;
class TImageProcPage;
class TSchedulesPage;
class TInfoPage;
}  // namespace Ui

// A value the site cannot be stored with, and the control that holds it.
struct TFieldProblem {
  QString Text;
  QWidget* Field = nullptr;
};

class TSitePage : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  // Fills the controls; Edited is not reported while it runs.
  void Show(const SiteRecord& site);
  virtual void ApplySite(SiteRecord& site) const = 0;
  // The first value ApplySite could not take as the user meant it.
  virtual std::optional<TFieldProblem> Problem() const { return std::nullopt; }

 signals:
  // The user changed a control.
  void Edited();
  // A step of the page failed; the text is for the status line.
  void Failed(const QString& text);

 protected:
  virtual void ShowSite(const SiteRecord& site) = 0;
  // Reports edits of every editable line, spin box, check box, combo box and
  // radio button on the page.  Called once the controls exist.
  void WatchEdits();
  bool Filling() const { return filling_; }
  void ReportEdit() {
    if (!filling_) emit Edited();
  }

 private:
  bool filling_ = false;
};

class TSiteDetailsPage : public TSitePage {
  Q_OBJECT
 public:
  explicit TSiteDetailsPage(QWidget* parent = nullptr);
  ~TSiteDetailsPage() override;
  void ApplySite(SiteRecord& site) const override;
  QString Title() const;
  void SetTitle(const QString& title);
  void FocusTitle();
  QString SiteAddress() const;
  QString Pin() const;
  void SetTrying(bool trying);
  void ClearPreview();
  void ShowPreview(const QImage& picture);

 signals:
  void TestAddressClicked();
  void TryNowClicked();

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  std::unique_ptr<Ui::TSiteDetailsPage> ui_;
};

class TCamImagePage : public TSitePage {
  Q_OBJECT
 public:
  explicit TCamImagePage(QWidget* parent = nullptr);
  ~TCamImagePage() override;
  void ApplySite(SiteRecord& site) const override;
  QString ImageAddress() const;
  QString User() const;
  QString Password() const;
  // A camera found on the network: its picture address and login.
  void FillCamera(const QString& url, const QString& user, const QString& password);

 signals:
  void TestImageClicked();
  void FindCamerasClicked();
  // The picture address was edited by the user.
  void AddressEdited();

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  std::unique_ptr<Ui::TCamImagePage> ui_;
};

class TImageSavingPage : public TSitePage {
  Q_OBJECT
 public:
  TImageSavingPage(const TPreferences& prefs, const TSitesFormDialogs& dialogs, QWidget* parent = nullptr);
  ~TImageSavingPage() override;
  void ApplySite(SiteRecord& site) const override;
  std::optional<TFieldProblem> Problem() const override;
  // Shows and returns the name the next picture would be saved under.
  QString TestFileName();
  QString SaveDirectory() const;

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  void BrowseDirectory();

  const TPreferences& prefs_;
  const TSitesFormDialogs& dialogs_;
  std::unique_ptr<Ui::TImageSavingPage> ui_;
  QButtonGroup* naming_;
};

class TImageProcPage : public TSitePage {
  Q_OBJECT
 public:
  TImageProcPage(const TSitesFormDialogs& dialogs, QWidget* parent = nullptr);
  ~TImageProcPage() override;
  void ApplySite(SiteRecord& site) const override;
  // Keeps the caption readable on its background and paints the sample.
  void TestCaption();
  void ChooseFont();
  void ChooseColour();
  void Corrections();

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  void PaintCaptionDemo();
  void ShowCorrections();

  const TSitesFormDialogs& dialogs_;
  std::unique_ptr<Ui::TImageProcPage> ui_;
  // What the page holds but no control edits directly.
  TStoredFont captionFont_;
  int captionColour_ = 0;
  int bright_ = 0;
  double contrast_ = 1;
  double gamma_ = 1;
  QString lastPicture_;
};

class TSchedulesPage : public TSitePage {
  Q_OBJECT
 public:
  explicit TSchedulesPage(const TPreferences& prefs, QWidget* parent = nullptr);
  ~TSchedulesPage() override;
  void ApplySite(SiteRecord& site) const override;
  std::optional<TFieldProblem> Problem() const override;

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  // Today's sunrise and sunset at the place of the preferences, or where to set it.
  void ShowSunNote();

  const TPreferences& prefs_;
  std::unique_ptr<Ui::TSchedulesPage> ui_;
};

class TInfoPage : public TSitePage {
  Q_OBJECT
 public:
  explicit TInfoPage(QWidget* parent = nullptr);
  ~TInfoPage() override;
  void ApplySite(SiteRecord& site) const override;
  // A new picture address has no last picture time to show.
  void ForgetServerTime();

 protected:
  void ShowSite(const SiteRecord& site) override;

 private:
  std::unique_ptr<Ui::TInfoPage> ui_;
};
