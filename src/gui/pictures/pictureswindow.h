// TMImagesForm: the tabbed pictures window.  One page per display slot of the
// engine (50), each showing the newest picture of the site the engine gave
// that slot, straight from the slot's picture (no second decode); a status
// bar with the picture's size, its age and the site's clock.
//
// How the main window uses it (the window is a QMdiSubWindow itself):
//   auto* images = new TMImagesForm(collector, viewOptions, store);
//   mdiArea->addSubWindow(images);
//   images->OnSelectSite = [..](int site) { select item site - 1 of SitesList };
//   images->OnEditPicture = [..](int site, const QString& file) {
//     if (editor->OpenImage(file)) { set the open dialog's folder; show the editor } };
//   images->FormCreate();            // placement, normal or minimised, Clear Images
// and from its TEngineReport and timer:
//   SlotShown(slot)        -> images->SlotShown(slot)
//   SlotsCleared()         -> images->SlotsCleared()
//   PicturesStatus(p, t)   -> images->PicturesStatus(p, t)
//   SiteHealth(site, s)    -> images->SiteHealth(site, s)
//   each collection tick   -> images->DispTime()
//   ResizeImages toggled   -> images->FormResize() (twice, as the menu item does)
//   at exit                -> images->SavePlacement()
// Closing the window only minimises it: it lives until the program ends.
#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMdiSubWindow>
#include <QScrollArea>
#include <array>
#include <functional>
#include <memory>

class QLabel;
class QStatusBar;
class QTabWidget;
class TCollector;
class TKeyStore;
class TPixelGraphic;
class TViewOptions;
class TWindowPlacement;
class TMImagesForm;

// "Image<n>": shows a slot's picture at the size DispImage gave it.
class TSlotImage : public QWidget {
 public:
  TSlotImage(TMImagesForm& form, int slot);
  // The picture at `size` (stretched or at its own size); kept as a bitmap
  // when small enough, else painted from the slot's picture as it scrolls.
  void Show(const TPixelGraphic& picture, QSize size, bool stretched);
  void Empty();
  bool Stretched() const { return stretched_; }
  const QImage& Bitmap() const { return bitmap_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TMImagesForm& form_;
  const TPixelGraphic* picture_ = nullptr;
  QImage bitmap_;
  bool stretched_ = false;
};

// "ScrollBox<n>": tells the window when the page's room changes.
class TSlotScrollBox : public QScrollArea {
 public:
  TSlotScrollBox(TMImagesForm& form, int slot);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  TMImagesForm& form_;
  int slot_;
};

class TMImagesForm : public QMdiSubWindow {
  Q_DECLARE_TR_FUNCTIONS(TMImagesForm)

 public:
  // store: nullptr for the user's store.
  TMImagesForm(TCollector& collector, TViewOptions& view, TKeyStore* store = nullptr,
               QWidget* parent = nullptr);
  ~TMImagesForm() override;

  // ---- what the main window calls ----
  // Once, after adding it to the document area: placement from the store,
  // normal when WinImages is checked, minimised otherwise; then Clear Images.
  void FormCreate();
  void SavePlacement();
  void SlotShown(int slot);
  void SlotsCleared();
  void PicturesStatus(int panel, const QString& text);
  void DispTime();
  void FormResize();
  // A site's camera health (THealthState) shows as an icon on its tab.
  // SetHealth replaces them all (the site list changed).
  void SiteHealth(int site, int state);
  void SetHealth(const QHash<int, int>& unwell);
  // On an empty store the window tells how to begin instead of staying blank.
  void ShowNoSitesHint(bool show);
  QWidget* NoSitesHint() const { return noSites_; }

  // Item site - 1 of the main window's site list is to be selected.
  std::function<void(int site)> OnSelectSite;
  // The picture editor is to open the site's last saved picture.
  std::function<void(int site, const QString& fileName)> OnEditPicture;
  // The button of the empty-store line: the site editor is to open.
  std::function<void()> OnDefineSites;
  // The default beep; the system's by default.
  std::function<void()> OnBeep;

  // ---- handlers (public for the main window and tests) ----
  void GetSheet();
  void PageControlChange();
  void PageControlMouseDown();
  void ImageDblClick();
  // Draws slot's picture into its page, fitted or at its own size.
  void DispImage(int slot);

  int CurrentSlot() const { return slot_; }
  int CurrentSite() const { return site_; }
  QString StatusText(int panel) const;
  QTabWidget* PageControl() const { return pageControl_; }
  QWidget* Sheet(int slot) const { return pages_.at(slot - 1).sheet; }
  TSlotImage* Image(int slot) const { return pages_.at(slot - 1).image; }
  TSlotScrollBox* ScrollBox(int slot) const { return pages_.at(slot - 1).box; }
  // The tab of a slot is shown.
  bool TabVisible(int slot) const;
  int TabHealth(int slot) const { return pages_.at(slot - 1).health; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TSlotScrollBox;
  struct TPage {
    QWidget* sheet = nullptr;
    TSlotScrollBox* box = nullptr;
    TSlotImage* image = nullptr;
    bool stale = true;  // the slot's picture changed since it was drawn
    int health = 0;     // what its tab shows
  };
  void BuildPages();
  void Beep();
  int IndexOf(int slot) const;
  void SetPanel(int panel, const QString& text);
  void ShowTabHealth(int slot);
  int UsualStatusWidth() const;

  TCollector& collector_;
  TViewOptions& view_;
  std::unique_ptr<TWindowPlacement> placement_;
  QTabWidget* pageControl_;
  QStatusBar* status_;
  QWidget* noSites_ = nullptr;
  std::array<QLabel*, 3> panels_{};
  std::array<TPage, 50> pages_;
  int slot_ = 0;
  int site_ = 0;
  QHash<int, int> health_;  // site -> state, ok sites left out
};
