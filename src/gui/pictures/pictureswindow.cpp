/*
 * Shows each of 50 engine display slots as a tab whose page is a scroll area holding an image
 * widget, with three status panels below for the picture's size, its age and the site's clock.
 * Engine reports (SlotShown, SlotsCleared, SiteHealth, SetHealth) set tab captions, visibility and
 * health icons. Every handler first calls GetSheet, which turns the current page into slot_ and
 * site_. DispImage then sizes the slot's picture with TCollector::DisplaySize, and TSlotImage
 * draws it from a cached bitmap or by rendering the exposed part. Each page's stale and health
 * flags record what it last drew, so unchanged pictures and icons are not redone.
 */
#include "gui/pictures/pictureswindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/datemask.h"
#include "common/datetime.h"
#include "gui/common/placement.h"
#include "gui/common/enginetexts.h"
#include "engine/collector.h"
#include "engine/filenaming.h"
#include "engine/sitetable.h"
#include "engine/sound.h"
#include "engine/viewoptions.h"
#include "gui/pictures/healthicon.h"
#include "pictures/resample.h"

namespace {

// Pictures shown larger than this are painted from the slot's picture as
// they scroll instead of being copied whole.
constexpr qint64 kBitmapMaxPixels = qint64(4) * 1024 * 1024;

// Sizes are given at the usual desktop resolution and grow with a finer one.
constexpr int kDesignDpi = 96;
// Below 96 dpi nothing shrinks; at 144 dpi, for example, 435 becomes 435 * 144 / 96 = 652 (integer
// division).
int Scaled(const QWidget* w, int pixels) { return pixels * std::max(kDesignDpi, w->logicalDpiX()) / kDesignDpi; }

// A tab caption shows a site title as it is: "&" is no mnemonic there.
QString TabCaption(const QString& title) {
  QString caption = title;
  // For example "Cats & Dogs" becomes "Cats && Dogs", which the tab bar draws as a single "&".
  return caption.replace(u'&', QStringLiteral("&&"));
}

}  // namespace

// ---- Image<n> ----

TSlotImage::TSlotImage(TMImagesForm& form, int slot) : QWidget(nullptr), form_(form) {
  setObjectName(QStringLiteral("Image%1").arg(slot));
  // Each branch of paintEvent paints the whole rect it is given, so Qt need not erase the
  // background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(105, 105);
}

void TSlotImage::Show(const TPixelGraphic& picture, QSize size, bool stretched) {
  // Only a pointer is kept, so the picture (the slot's SlotPicture) must stay alive while this
  // widget may still paint.
  picture_ = &picture;
  stretched_ = stretched;
  resize(size);
  bitmap_ = QImage();
  // For example, 1920x1080 is 2,073,600 pixels, under the 4,194,304 limit, so it is rendered once
  // into bitmap_. At 2500x2000 = 5,000,000, bitmap_ stays null and paintEvent renders parts as
  // needed. A fitted picture uses the medium sampler, one at its own size the fast one.
  if (qint64(size.width()) * size.height() <= kBitmapMaxPixels)
    PGRenderRect(TPGPixelSource::Of(picture), size, QRect(QPoint(0, 0), size),
                 stretched ? smMedium : smFast, bitmap_);
  update();
}

void TSlotImage::Empty() {
  picture_ = nullptr;
  bitmap_ = QImage();
  stretched_ = false;
  update();
}

void TSlotImage::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect r = event->rect();
  // Filling first covers any part of the rect the bitmap does not reach.
  if (!bitmap_.isNull()) {
    painter.fillRect(r, palette().color(QPalette::Window));
    painter.drawImage(r.topLeft(), bitmap_, r);
  } else if (picture_ && !picture_->Empty()) {
    // Only the exposed rect, clipped to the widget, is rendered, and this is redone on every
    // paint.
    QImage part;
    PGRenderRect(TPGPixelSource::Of(*picture_), size(), r & rect(), smFast, part);
    painter.drawImage(r.topLeft(), part);
  } else {
    painter.fillRect(r, palette().color(QPalette::Window));
  }
}

void TSlotImage::mouseDoubleClickEvent(QMouseEvent* event) {
  // The form finds the page itself through GetSheet, so the slot given to this widget plays no
  // part here.
  if (event->button() == Qt::LeftButton) form_.ImageDblClick();
}

// ---- ScrollBox<n> ----

TSlotScrollBox::TSlotScrollBox(TMImagesForm& form, int slot)
    : QScrollArea(nullptr), form_(form), slot_(slot) {
  setObjectName(QStringLiteral("ScrollBox%1").arg(slot));
  setFrameShape(QFrame::NoFrame);
  // The image keeps the size DispImage gives it; a picture larger than the box scrolls instead of
  // being squeezed.
  setWidgetResizable(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TSlotScrollBox::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  // The window's resize handling, once the page has its new size.
  if (form_.pageControl_ && form_.pageControl_->currentIndex() == slot_ - 1) form_.FormResize();
}

// ---- the window ----

TMImagesForm::TMImagesForm(TCollector& collector, TViewOptions& view, TKeyStore* store,
                           QWidget* parent)
    : QMdiSubWindow(parent), collector_(collector), view_(view), pageControl_(nullptr) {
  setObjectName(QStringLiteral("MImagesForm"));
  setWindowTitle(tr("Web Cam Site Pictures"));
  setAccessibleName(windowTitle());
  auto* client = new QWidget;
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pageControl_ = new QTabWidget;
  pageControl_->setObjectName(QStringLiteral("PageControl"));
  pageControl_->setAccessibleName(tr("PageControl"));
  pageControl_->setDocumentMode(true);
  pageControl_->setUsesScrollButtons(true);
  pageControl_->setElideMode(Qt::ElideNone);
  // Tab presses are watched so that a click on the tab already current can still select its site
  // (see PageControlMouseDown).
  pageControl_->tabBar()->installEventFilter(this);
  layout->addWidget(pageControl_, 1);

  noSites_ = new QWidget;
  noSites_->setObjectName(QStringLiteral("NoSites"));
  auto* hint = new QVBoxLayout(noSites_);
  auto* line = new QLabel(tr("No web cam sites yet \u2014 Settings \u2192 Define Web Cam Sites, or import the demo sites"));
  line->setObjectName(QStringLiteral("NoSitesText"));
  line->setWordWrap(true);
  line->setAlignment(Qt::AlignCenter);
  auto* define = new QPushButton(tr("&Define Web Cam Sites..."));
  define->setObjectName(QStringLiteral("NoSitesDefine"));
  // Does nothing until the main window sets OnDefineSites.
  connect(define, &QPushButton::clicked, this, [this] {
    if (OnDefineSites) OnDefineSites();
  });
  hint->addStretch(1);
  hint->addWidget(line);
  hint->addWidget(define, 0, Qt::AlignHCenter);
  hint->addStretch(1);
  noSites_->hide();
  // Inserted above the tab widget in the same layout; ShowNoSitesHint shows one of the two at a
  // time.
  layout->insertWidget(0, noSites_, 1);

  status_ = new QStatusBar;
  status_->setObjectName(QStringLiteral("Status"));
  status_->setSizeGripEnabled(false);
  // The size and age panels take the width of their texts and the clock the
  // rest, so all three show whole in the window's default size; in a narrow
  // window they give way (never growing the window) and the tooltip keeps
  // the whole text.
  for (int i = 0; i < 3; ++i) {
    auto* panel = new QLabel;
    panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    panel->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    panel->setTextFormat(Qt::PlainText);
    panel->setMinimumWidth(1);
    status_->addWidget(panel, i == 2 ? 1 : 0);
    panels_[i] = panel;
  }
  layout->addWidget(status_);
  setWidget(client);

  // Pages are built before currentChanged is connected, so adding the first tab does not run
  // PageControlChange on an empty window.
  BuildPages();
  connect(pageControl_, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
  // The width is the larger of the scaled design width and the width the status texts need.
  resize(std::max(Scaled(this, 435), UsualStatusWidth()), Scaled(this, 331));
  placement_ = std::make_unique<TWindowPlacement>(this, QStringLiteral("MImageForm"), store);
}

TMImagesForm::~TMImagesForm() = default;

// The width at which the panels show their usual longest texts whole: the
// window's first size grows to it where the font needs more than 435 pixels.
int TMImagesForm::UsualStatusWidth() const {
  // TimeToStr formats the sample time, so the measured width follows the user's time format.
  const QString time = TimeToStr(EncodeTime(10, 25, 33));
  const QString usual[3] = {QStringLiteral("Image 1920Wx1080H"),
                            QStringLiteral("Image at ") + time + QStringLiteral(", age 59 min(s)"),
                            tr("Site: ") + time};
  int width = 0;
  for (int i = 0; i < 3; ++i)
    width += panels_[i]->fontMetrics().horizontalAdvance(usual[i]) + 2 * panels_[i]->frameWidth() +
             panels_[i]->margin() * 2 + style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing) + 8;
  // The sub-window's frame on both sides and the status bar's own margins.
  return width + 2 * style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth) + 16;
}

void TMImagesForm::BuildPages() {
  for (int n = 1; n <= int(pages_.size()); ++n) {
    TPage& page = pages_[n - 1];
    page.sheet = new QWidget;
    // GetSheet reads the slot back from this name, so it must stay "Sheet" followed by the number.
    page.sheet->setObjectName(QStringLiteral("Sheet%1").arg(n));
    auto* layout = new QVBoxLayout(page.sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    page.box = new TSlotScrollBox(*this, n);
    page.image = new TSlotImage(*this, n);
    page.box->setWidget(page.image);
    layout->addWidget(page.box);
    const QString caption = tr("Sheet%1").arg(n);
    pageControl_->addTab(page.sheet, caption);
    page.sheet->setAccessibleName(caption);
    // Only the first four tabs show until SlotShown reports a slot.
    pageControl_->setTabVisible(n - 1, n <= 4);
  }
}

void TMImagesForm::FormCreate() {
  // Restored before showing, so the window appears at its saved place.
  placement_->Restore();
  if (view_.WinImages)
    showNormal();
  else
    showMinimized();
  collector_.ClearImages1Click();
  SlotsCleared();
}

void TMImagesForm::SavePlacement() { placement_->Save(); }

void TMImagesForm::ShowNoSitesHint(bool show) {
  noSites_->setVisible(show);
  pageControl_->setVisible(!show);
}

void TMImagesForm::closeEvent(QCloseEvent* event) {
  // Lives until the program ends: closing only puts it aside.
  event->ignore();
  showMinimized();
}

bool TMImagesForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pageControl_->tabBar() && event->type() == QEvent::MouseButtonPress)
    // After the tab bar has changed the page.
    QTimer::singleShot(0, this, [this] { PageControlMouseDown(); });
  return QMdiSubWindow::eventFilter(watched, event);
}

// ---- status ----

QString TMImagesForm::StatusText(int panel) const {
  // A panel outside 0..2 reads as empty.
  return panel >= 0 && panel < 3 ? panels_[panel]->text() : QString();
}

void TMImagesForm::SetPanel(int panel, const QString& text) {
  if (panel < 0 || panel >= 3) return;
  panels_[panel]->setText(text);
  // The tooltip repeats the text so a panel cut short in a narrow window still shows it whole.
  panels_[panel]->setToolTip(text);
}

void TMImagesForm::PicturesStatus(int panel, const QString& text) { SetPanel(panel, ShownEngineText(text)); }

bool TMImagesForm::TabVisible(int slot) const { return pageControl_->isTabVisible(slot - 1); }

void TMImagesForm::Beep() {
  if (OnBeep)
    OnBeep();
  else
    MessageBeep();
}

// ---- what the engine reports ----

void TMImagesForm::SlotShown(int slot) {
  if (slot < 1 || slot > int(pages_.size())) return;
  TDisplaySlot& s = collector_.Sites().Slot(slot);
  TPage& page = pages_[slot - 1];
  // Marks the page so the next DispImage renders again even if the size has not changed.
  page.stale = true;
  pageControl_->setTabText(slot - 1, TabCaption(s.Caption));
  page.sheet->setAccessibleName(s.Caption);
  pageControl_->setTabVisible(slot - 1, s.TabVisible);
  ShowTabHealth(slot);
  // Kept out of sight until it has been drawn at its new size.
  if (!s.ImageVisible) page.image->hide();
  // The engine's active page is brought forward only when ShowMostRecent is on and its tab is
  // visible. The blocker keeps currentChanged from running PageControlChange as well, since the
  // call below already runs it once.
  if (collector_.ActivePage == slot && view_.ShowMostRecent && s.TabVisible) {
    const QSignalBlocker quiet(pageControl_);
    pageControl_->setCurrentIndex(slot - 1);
  }
  PageControlChange();
}

void TMImagesForm::SlotsCleared() {
  // Hidden while the 50 tabs are emptied and shown again at the end, unless the no-sites hint is
  // on.
  pageControl_->hide();
  for (int n = 1; n <= int(pages_.size()); ++n) {
    TPage& page = pages_[n - 1];
    pageControl_->setTabText(n - 1, QString());
    pageControl_->setTabVisible(n - 1, false);
    page.sheet->setAccessibleName(QString());
    page.image->Empty();
    page.stale = true;
    // health_ is left as it is, so a site's icon comes back when a slot shows it again.
    if (page.health != 0) {
      pageControl_->setTabIcon(n - 1, QIcon());
      pageControl_->setTabToolTip(n - 1, QString());
      page.health = 0;
    }
  }
  pageControl_->setVisible(noSites_->isHidden());
  for (int i = 0; i < 3; ++i) SetPanel(i, QString());
}

void TMImagesForm::SiteHealth(int site, int state) {
  // State 0 means ok, so health_ holds only unwell sites.
  if (state == 0)
    health_.remove(site);
  else
    health_.insert(site, state);
  for (int n = 1; n <= int(pages_.size()); ++n)
    if (collector_.Sites().Slot(n).SlotSite == site) ShowTabHealth(n);
}

void TMImagesForm::SetHealth(const QHash<int, int>& unwell) {
  health_ = unwell;
  for (int n = 1; n <= int(pages_.size()); ++n) ShowTabHealth(n);
}

void TMImagesForm::ShowTabHealth(int slot) {
  TPage& page = pages_[slot - 1];
  const int site = collector_.Sites().Slot(slot).SlotSite;
  // A slot without a site, or a site missing from health_ (value gives 0), shows no icon.
  const int state = site != 0 ? health_.value(site) : 0;
  // Icon and tooltip are reset only when the state has changed. Slot must be 1..50, as pages_ is
  // indexed without a check.
  if (state == page.health) return;
  page.health = state;
  pageControl_->setTabIcon(slot - 1, HealthIcon(state));
  pageControl_->setTabToolTip(slot - 1, HealthToolTip(state));
}

// ---- handlers ----

void TMImagesForm::GetSheet() {
  const QWidget* page = pageControl_->currentWidget();
  const QString name = page ? page->objectName() : QString();
  // "Sheet" is five characters, so up to two digits follow. "Sheet12" gives 12 and "Sheet7" gives
  // 7; a shorter or non-numeric name gives 0.
  slot_ = name.size() >= 6 ? name.mid(5, 2).toInt() : 0;
  if (slot_ < 1 || slot_ > int(pages_.size())) slot_ = 0;
  // site_ 0 means the current page has no site, and every handler then does nothing.
  site_ = slot_ != 0 ? collector_.Sites().Slot(slot_).SlotSite : 0;
}

void TMImagesForm::PageControlChange() {
  GetSheet();
  if (site_ == 0) return;
  // Any exception while selecting or drawing leaves a failure text in the size panel and a beep
  // instead of ending the program.
  try {
    if (OnSelectSite) OnSelectSite(site_);
    DispImage(slot_);
    const SiteRecord& r = collector_.Sites().Site(site_);
    SetPanel(0, ShownEngineText(r.SizeText));
    SetPanel(1, ShownEngineText(r.AgeText));
    // Run last, as DispTime needs the size panel this has just filled.
    DispTime();
  } catch (...) {
    SetPanel(0, tr("Failed to Display Image"));
    Beep();
  }
}

void TMImagesForm::DispTime() {
  GetSheet();
  // An empty size panel (after SlotsCleared, for example) means nothing is shown for the site, so
  // no clock either.
  if (site_ == 0 || StatusText(0).isEmpty()) return;
  try {
    const SiteRecord& r = collector_.Sites().Site(site_);
    // The site's clock is the current time shifted by the site's time difference.
    SetPanel(2, tr("Site: ") + TimeToStr(AdjustDatime(r.SiteTimeDiff, Now())));
  } catch (...) {
    // A clock that cannot be shown stays as it was; the timer goes on.
  }
}

void TMImagesForm::FormResize() {
  GetSheet();
  // The picture is redrawn for the new room only once the site has reported its size.
  if (site_ != 0 && !collector_.Sites().Site(site_).SizeText.isEmpty()) DispImage(slot_);
}

void TMImagesForm::PageControlMouseDown() {
  GetSheet();
  // A press on the tab already current changes no page, so this is the only place that selects its
  // site when the main list shows another one.
  if (site_ != 0 && collector_.SelectedSite != site_ && OnSelectSite) OnSelectSite(site_);
}

void TMImagesForm::ImageDblClick() {
  GetSheet();
  if (site_ == 0) return;
  if (OnSelectSite) OnSelectSite(site_);
  // Selects the site first, then opens the file of its last saved picture.
  if (OnEditPicture) OnEditPicture(site_, collector_.Sites().Site(site_).FileImageLast);
}

void TMImagesForm::DispImage(int slot) {
  if (slot < 1 || slot > int(pages_.size())) return;
  TDisplaySlot& s = collector_.Sites().Slot(slot);
  const TPixelGraphic& pic = s.SlotPicture;
  TPage& page = pages_[slot - 1];
  // An empty or zero-sized picture leaves the page as it was.
  if (pic.Empty() || pic.Width() == 0 || pic.Height() == 0) return;
  const TCollector::TDisplaySize d = TCollector::DisplaySize(
      pic.Width(), pic.Height(), page.box->width(), page.box->height(), view_.ResizeImages);
  // Not fitted: the control takes the picture's own size and scrolls.
  const QSize size = d.Stretch ? QSize(d.Width, d.Height) : QSize(pic.Width(), pic.Height());
  if (size.isEmpty()) return;
  // The picture is rendered again only when it changed, when its size changed, or when the switch
  // between fitted and own size changed; otherwise the widget is just shown.
  if (page.stale || page.image->size() != size || page.image->Stretched() != d.Stretch) {
    page.image->Show(pic, size, d.Stretch);
    page.stale = false;
  }
  page.image->show();
  // The slot is recorded as drawn, so SlotShown does not hide its image again.
  s.ImageVisible = true;
}
