/*
 * Builds the preferences dialog from four tab pages and makes Apply follow their edits. Each
 * page's Edited signal enables Apply, and LoadControls fills every page from the model. Apply
 * checks the pages in a fixed order and stops at the first refusal, showing that page and beeping.
 * When every page passes, it writes the dial-up logon, has each page write into the model, stores
 * the placement and the model, rebuilds the session list and calls OnApplied. Close with Apply
 * still enabled restores the model from storage and refills the controls, so unapplied edits are
 * dropped; the host hooks are optional and each is tested before it is called.
 */
#include "gui/preferences/preferenceswindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/help/helpwindow.h"
#include "gui/preferences/preferencespages.h"
#include "prefs/logmodels.h"
#include "prefs/preferences.h"

namespace {

// Room above and below the status line's text: its sunken frame.
constexpr int kStatusFrame = 6;

// With auto-default off, focusing a button does not make it the dialog's default, so Enter in a
// field presses none of them.
QPushButton* Button(const QString& name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(name);
  button->setAccessibleName(caption);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

// The placement is kept under the PrefForm key in the model's own storage, so the model's Restore
// and Save also cover the window's position.
TPrefForm::TPrefForm(TPreferences& prefs, TRAS& ras, TSessionList& sessions, QWidget* parent)
    : QDialog(parent), prefs_(prefs), sessions_(sessions),
      placement_(this, "PrefForm", nullptr, &prefs.Storage()) {
  setObjectName("PrefForm");
  setWindowTitle(tr("Preferences"));
  setAccessibleName(windowTitle());
  setModal(true);

  pages_ = new QTabWidget;
  pages_->setObjectName("PageControl");
  pages_->setAccessibleName(tr("Pages"));
  communications_ = new TCommunicationsPage(ras);
  AddPage(communications_, tr("Communications"));
  browser_ = new TBrowserPage;
  AddPage(browser_, tr("Browser"));
  images_ = new TImagesPage;
  AddPage(images_, tr("Images"));
  collecting_ = new TCollectingPage;
  AddPage(collecting_, tr("Collecting"));
  connect(communications_, &TCommunicationsPage::ServiceFailed, this, &TPrefForm::MainStatus);
  connect(communications_, &TCommunicationsPage::StepStarted, this, [this] { SetStatus(QString()); });
  // doApply is only assigned further down, but the lambda reads it when the signal fires, and the
  // constructor's own fill runs after the buttons exist.
  connect(communications_, &TCommunicationsPage::EntriesChanged, this, [this] { doApply->setEnabled(true); });
  connect(images_, &TImagesPage::TestClicked, this, &TPrefForm::doTestClick);

  doApply = Button("doApply", tr("Apply"));
  doHelp = Button("doHelp", tr("Help"));
  doClose = Button("doClose", tr("Close"));
  status_ = new QLabel;
  status_->setObjectName("StatusLine");
  status_->setAccessibleName(tr("Status"));
  status_->setFrameShape(QFrame::StyledPanel);
  status_->setFrameShadow(QFrame::Sunken);
  // Sized for one line of text even while empty: a 16-pixel font gives a minimum of 22, so the
  // window does not jump when a message appears.
  status_->setMinimumHeight(status_->fontMetrics().height() + kStatusFrame);
  connect(doApply, &QPushButton::clicked, this, &TPrefForm::doApplyClick);
  connect(doHelp, &QPushButton::clicked, this, &TPrefForm::doHelpClick);
  connect(doClose, &QPushButton::clicked, this, &TPrefForm::doCloseClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(doApply);
  buttons->addWidget(doHelp);
  buttons->addWidget(doClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
  layout->addWidget(status_);
  // The window cannot be resized: it takes the size its contents need.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Each shortcut passes its own key on, so the page can tell F11 from F12 when counting the
  // alternation.
  for (int key : {Qt::Key_F11, Qt::Key_F12}) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, key] { RevealKey(key); });
  }

  placement_.SetSizeable(false);
  // Restore runs before LoadControls so the controls show the stored values and not the model's
  // values at start-up.
  placement_.Restore();  // the position and the stored preferences
  LoadControls();
  // Filling or listing dial-up entries may have enabled Apply; the window starts with nothing to
  // apply.
  doApply->setEnabled(false);
}

// The model outlives this window; its store must not keep our placement.
TPrefForm::~TPrefForm() { prefs_.Storage().Window = nullptr; }

// pageList_ keeps tab order, which is the order LoadControls shows pages and Apply writes them.
void TPrefForm::AddPage(TPrefsPage* page, const QString& caption) {
  pages_->addTab(page, caption);
  pageList_ << page;
  connect(page, &TPrefsPage::Edited, this, &TPrefForm::Modified);
}

void TPrefForm::LoadControls() {
  for (TPrefsPage* page : pageList_) page->Show(prefs_);
}

void TPrefForm::Modified() { doApply->setEnabled(true); }

void TPrefForm::SetStatus(const QString& text) { status_->setText(text); }

// Falls back to the system beep when the host gave no Beep hook.
void TPrefForm::Fail(const QString& text) {
  SetStatus(text);
  if (Beep)
    Beep();
  else
    QApplication::beep();
}

void TPrefForm::MainStatus(const QString& text) {
  if (ShowMainStatus) ShowMainStatus(text);
}

void TPrefForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

// Listing the entries again may emit EntriesChanged; Apply is disabled after it, so a freshly
// shown window never offers Apply.
void TPrefForm::FormActivate() {
  communications_->ReadEntries();
  doApply->setEnabled(false);
}

void TPrefForm::RequireDUNClick() { communications_->RequireDUNClick(); }
void TPrefForm::DUNConnectionChange() { communications_->DUNConnectionChange(); }
void TPrefForm::doProperitiesClick() { communications_->doProperitiesClick(); }
void TPrefForm::doCreateClick() { communications_->doCreateClick(); }

bool TPrefForm::doApplyClick() {
  SetStatus(QString());
  // The directory is looked at first: it is what a refusal most often names.
  TPrefsPage* const checkOrder[] = {images_, communications_, browser_, collecting_};
  // The first page that refuses is brought to the front with its reason on the status line, and
  // nothing is written: the model stays as it was.
  for (TPrefsPage* page : checkOrder) {
    const QString refusal = page->Check();
    if (!refusal.isEmpty()) {
      pages_->setCurrentWidget(page);
      Fail(refusal);
      return false;
    }
  }
  // The dial-up logon is handed over only once every page has passed its check.
  communications_->WriteDialParams();
  // SavedSite has no control here: the main window writes it at exit.
  for (TPrefsPage* page : pageList_) page->ApplyPrefs(prefs_);
  placement_.Save();
  // The placement writes the window's own values; the ones stored only once
  // set go through the model.
  prefs_.Save();
  // MaxSessions is read after the pages wrote the model, so the rebuilt list uses the value just
  // applied.
  sessions_.Rebuild(prefs_.MaxSessions);
  if (OnApplied) OnApplied();
  doApply->setEnabled(false);
  return true;
}

// An enabled Apply means there are unapplied edits: the model is read back from storage and the
// controls refilled, so reopening shows the stored values.
void TPrefForm::doCloseClick() {
  if (doApply->isEnabled()) {
    prefs_.Restore();
    LoadControls();
  }
  doApply->setEnabled(false);
  SetStatus(QString());
  // The base reject is called directly, because this class's reject comes back here.
  QDialog::reject();
}

// Escape and the title bar's close button take the same path as Close.
void TPrefForm::reject() { doCloseClick(); }

void TPrefForm::doHelpClick() { ShowHelp(HelpTopic::Preferences); }

// Whitespace is trimmed first, so a field of only spaces counts as no file chosen; a name that is
// a directory counts as not found.
void TPrefForm::doTestClick() {
  // A sound that cannot play would leave the user waiting for nothing.
  const QString file = images_->SoundFile().trimmed();
  if (file.isEmpty() || !QFileInfo(file).isFile()) {
    SetStatus(file.isEmpty() ? tr("No sound file chosen") : tr("Sound file not found: %1").arg(file));
    if (Beep) Beep();
    return;
  }
  SetStatus(QString());
  if (PlaySound) PlaySound(file);
}

void TPrefForm::RevealKey(int key) { communications_->RevealKey(key); }

bool TPrefForm::ApplyEnabled() const { return doApply->isEnabled(); }
QString TPrefForm::StatusLine() const { return status_->text(); }
bool TPrefForm::PasswordRevealed() const { return communications_->PasswordRevealed(); }
