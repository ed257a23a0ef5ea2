/*
 * Shows site titles in a multi-selection list beside vertical OK and Cancel buttons, and saves and
 * restores the window's placement through the key store. SetSites refills the list, and the list's
 * own selection changes are passed on through the same SelectionChanged signal. Selected turns
 * list row i into site number i + 1 in a fixed 101-entry array, while SelectedTitles returns the
 * picked texts with no such limit. A filter on the list's viewport adds Shift+click range picking
 * on top of the list's toggle-on-click multi-selection.
 */
#include "gui/siteselection/siteselection.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMouseEvent>
#include <algorithm>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/common/placement.h"
#include "gui/common/qtglue.h"

namespace {

// Set in the constructor; the first show may replace it with the saved placement.
constexpr QSize kDefaultSize(246, 302);

}  // namespace

TSelSiteForm::TSelSiteForm(TKeyStore* store, QWidget* parent)
    : QDialog(parent),
      multiSite_(new QListWidget(this)),
      placement_(std::make_unique<TWindowPlacement>(this, QStringLiteral("SelSiteForm"), store)) {
  setObjectName(QStringLiteral("SelSiteForm"));
  setWindowTitle(tr("Select Multiple Sites"));
  multiSite_->setObjectName(QStringLiteral("MultiSite"));
  multiSite_->setAccessibleName(tr("Sites"));
  multiSite_->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* buttons = OkCancelButtons(this, QStringLiteral("doOK"), QStringLiteral("doCancel"));
  buttons->setOrientation(Qt::Vertical);
  doOK_ = buttons->button(QDialogButtonBox::Ok);
  doCancel_ = buttons->button(QDialogButtonBox::Cancel);
  // With OK never taking the default role when focused and Cancel as the default, Enter cancels
  // rather than confirms.
  doOK_->setAutoDefault(false);
  doCancel_->setDefault(true);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(multiSite_, 1);
  layout->addWidget(buttons);
  resize(kDefaultSize);

  connect(multiSite_, &QListWidget::itemSelectionChanged, this, &TSelSiteForm::SelectionChanged);
  // Mouse presses reach the viewport, not the list widget itself, so that is where the filter must
  // sit.
  multiSite_->viewport()->installEventFilter(this);
}

// A click toggles one site; Shift+click picks every site from the last one
// clicked to this one, as lists elsewhere do.
bool TSelSiteForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == multiSite_->viewport() && event->type() == QEvent::MouseButtonPress) {
    auto* press = static_cast<QMouseEvent*>(event);
    // The row is -1 when the press hits no item, and the anchor is -1 before any row was current;
    // either case falls through to the list's normal toggle.
    const int row = multiSite_->indexAt(press->position().toPoint()).row();
    const int anchor = multiSite_->currentRow();
    if (press->button() == Qt::LeftButton && (press->modifiers() & Qt::ShiftModifier) && row >= 0 && anchor >= 0) {
      // For example, with the anchor at row 2, a Shift+click on row 5 selects rows 2 to 5 and
      // leaves other picked rows as they were.
      for (int i = std::min(row, anchor); i <= std::max(row, anchor); ++i) multiSite_->item(i)->setSelected(true);
      // NoUpdate moves the anchor without touching the selection, and returning true swallows the
      // press so the list does not toggle row 5 back off.
      multiSite_->setCurrentRow(row, QItemSelectionModel::NoUpdate);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

TSelSiteForm::~TSelSiteForm() = default;

void TSelSiteForm::SetSites(const QStringList& titles) {
  multiSite_->clear();
  multiSite_->addItems(titles);
  emit SelectionChanged();
}

std::array<bool, 101> TSelSiteForm::Selected() const {
  std::array<bool, 101> picked{};
  // Site numbers start at 1; the first entry stays unused.
  for (int i = 0; i < multiSite_->count() && i + 1 < int(picked.size()); ++i) picked[i + 1] = multiSite_->item(i)->isSelected();
  return picked;
}

QStringList TSelSiteForm::SelectedTitles() const {
  QStringList titles;
  for (int i = 0; i < multiSite_->count(); ++i)
    if (multiSite_->item(i)->isSelected()) titles << multiSite_->item(i)->text();
  return titles;
}

bool TSelSiteForm::AnySelected() const { return !multiSite_->selectedItems().isEmpty(); }

void TSelSiteForm::showEvent(QShowEvent* event) {
  // Only the first show restores; later shows keep the window where it was left.
  if (!restored_) {
    restored_ = true;
    placement_->Restore();
  }
  QDialog::showEvent(event);
  doCancel_->setFocus();
}

void TSelSiteForm::done(int result) {
  // Every way of closing passes through done, so the placement is saved on both OK and Cancel.
  placement_->Save();
  QDialog::done(result);
}
