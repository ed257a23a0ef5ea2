// The multiple-site selection of Multiple Continuous: entry i - 1 of
// `MultiSite` stands for site i.  The selection stays from one use to the
// next until the set of sites changes; the collection timer reads it at
// every tick through Selected().  The site editor asks through the same
// dialog which sections of a site file to import.
#pragma once

#include <QDialog>
#include <QStringList>
#include <array>
#include <memory>

class QListWidget;
class QPushButton;
class TKeyStore;
class TWindowPlacement;

class TSelSiteForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSelSiteForm(TKeyStore* store, QWidget* parent = nullptr);
  ~TSelSiteForm() override;
  // Refills the list with the titles in site-number order; drops the selection.
  void SetSites(const QStringList& titles);
  // Site numbers 1..100 picked in the list.
  std::array<bool, 101> Selected() const;
  // The picked titles in list order, however many the list holds.
  QStringList SelectedTitles() const;
  bool AnySelected() const;
  QListWidget* MultiSite() const { return multiSite_; }

 signals:
  void SelectionChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void done(int result) override;

 private:
  QListWidget* multiSite_;
  QPushButton* doOK_;
  QPushButton* doCancel_;
  std::unique_ptr<TWindowPlacement> placement_;
  bool restored_ = false;
};
