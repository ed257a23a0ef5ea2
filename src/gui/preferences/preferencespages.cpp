/*
 * Preference pages share TPrefsPage: Show fills a page's controls from TPreferences with filling_
 * set, and each page's Check returns an empty string or the message of the first refused field.
 * ApplyPrefs then copies the controls back into TPreferences. WatchEdits ties every editable
 * control to ReportEdit. The communications page also drives the dial-up service: each service
 * call is preceded by StepStarted, and a nonzero result emits ServiceFailed with the service's
 * status text.
 */
#include "gui/preferences/preferencespages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

#include "common/suntimes.h"
#include "net/ras.h"
#include "prefs/preferences.h"
#include "ui_browserpage.h"
#include "ui_collectingpage.h"
#include "ui_communicationspage.h"
#include "ui_imagespage.h"

namespace {

// The two keys that, pressed in turn four times, show the password in clear.
constexpr int kRevealKeys[2] = {Qt::Key_F11, Qt::Key_F12};
// Eight steps are the two keys pressed alternately, four times each.
constexpr int kRevealSteps = 8;
// Room beside the "..." of a browse button: its frame.
constexpr int kBrowsePadding = 24;
// The most of a refused value the status line repeats: the window takes the
// width its status needs.
constexpr int kShownValueLength = 20;

QString Shown(const QString& value) {
  // For example, a 25-character value shows as its first 20 characters followed by an ellipsis.
  return value.size() <= kShownValueLength ? value : value.left(kShownValueLength) + QChar(0x2026);
}

// The index of the checked choice, -1 none.
int CheckedIndex(std::initializer_list<QRadioButton*> choices) {
  int index = 0;
  for (QRadioButton* choice : choices) {
    // The index follows the order of the list, so the list must match the numbering the preference
    // uses.
    if (choice->isChecked()) return index;
    ++index;
  }
  return -1;
}

// An index of -1, or one past the list, leaves every button unchecked.
void SetCheckedIndex(std::initializer_list<QRadioButton*> choices, int index) {
  int i = 0;
  for (QRadioButton* choice : choices) {
    // Auto-exclusive buttons refuse to uncheck the checked one by hand.
    choice->setAutoExclusive(false);
    choice->setChecked(i++ == index);
    choice->setAutoExclusive(true);
  }
}

}  // namespace

// ---- every page ----

void TPrefsPage::Show(const TPreferences& prefs) {
  // filling_ is true only while ShowPrefs runs, so edits caused by filling can be told apart from
  // the user's.
  filling_ = true;
  ShowPrefs(prefs);
  filling_ = false;
}

void TPrefsPage::WatchEdits() {
  // Called after setupUi, once the children exist. Read-only fields are skipped, as the user
  // cannot edit them.
  for (auto* e : findChildren<QLineEdit*>())
    if (!e->isReadOnly()) connect(e, &QLineEdit::textChanged, this, &TPrefsPage::ReportEdit);
  for (auto* s : findChildren<QSpinBox*>()) connect(s, &QSpinBox::valueChanged, this, &TPrefsPage::ReportEdit);
  for (auto* c : findChildren<QCheckBox*>()) connect(c, &QCheckBox::toggled, this, &TPrefsPage::ReportEdit);
  // A choice changes once: only the one turned on reports it.
  for (auto* r : findChildren<QRadioButton*>())
    connect(r, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ReportEdit();
    });
  for (auto* c : findChildren<QComboBox*>())
    connect(c, &QComboBox::currentTextChanged, this, &TPrefsPage::ReportEdit);
}

void TPrefsPage::BrowseFor(QPushButton* browse, QLineEdit* edit, bool directory, const QString& filter) {
  // The button is sized to its "..." plus its frame.
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + kBrowsePadding);
  connect(browse, &QPushButton::clicked, this, [this, edit, directory, filter] {
    const QString current = edit->text();
    // The dialog starts at the field's text. A cancelled dialog returns an empty string, so the
    // field keeps its value.
    const QString chosen = directory ? QFileDialog::getExistingDirectory(this, tr("Default Image Directory"), current)
                                     : QFileDialog::getOpenFileName(this, QString(), current, filter);
    if (!chosen.isEmpty()) edit->setText(chosen);
  });
}

// ---- Communications ----

TCommunicationsPage::TCommunicationsPage(TRAS& ras, QWidget* parent)
    : TPrefsPage(parent), ras_(ras), ui_(std::make_unique<Ui::TCommunicationsPage>()) {
  ui_->setupUi(this);
  // clicked and activated come only from the user, so ShowPrefs setting these controls reads no
  // dial parameters.
  connect(ui_->RequireDUN, &QCheckBox::clicked, this, &TCommunicationsPage::RequireDUNClick);
  connect(ui_->DUNConnection, &QComboBox::activated, this, &TCommunicationsPage::DUNConnectionChange);
  connect(ui_->doProperities, &QPushButton::clicked, this, &TCommunicationsPage::doProperitiesClick);
  connect(ui_->doCreate, &QPushButton::clicked, this, &TCommunicationsPage::doCreateClick);
  WatchEdits();
}

TCommunicationsPage::~TCommunicationsPage() = default;

void TCommunicationsPage::ShowPrefs(const TPreferences& p) {
  ui_->AutoDisMins->setValue(p.AutoDisMins);
  ui_->DUNConnection->setCurrentIndex(ui_->DUNConnection->findText(p.DUNConnection));
  // A saved entry missing from the list is added and selected so it is not lost; an empty name
  // leaves nothing selected.
  if (ui_->DUNConnection->currentIndex() < 0 && !p.DUNConnection.isEmpty()) {
    ui_->DUNConnection->addItem(p.DUNConnection);
    ui_->DUNConnection->setCurrentIndex(ui_->DUNConnection->count() - 1);
  }
  ui_->MaxSessions->setValue(p.MaxSessions);
  ui_->ProxyPort->setText(p.ProxyPort);
  ui_->ProxyServer->setText(p.ProxyServer);
  ui_->RequireDUN->setChecked(p.RequireDUN);
  EnableDialUp();
}

QString TCommunicationsPage::Check() {
  // Logon and password are required only when dialling is required.
  if (ui_->RequireDUN->isChecked() && (ui_->DUNLogon->text().isEmpty() || ui_->DUNPassword->text().isEmpty()))
    return tr("DUN Logon Information Must Be Completed");
  // An empty port is the proxy's default; anything else must be one, or every
  // visit through the proxy would fail later with a socket error.
  const QString port = ui_->ProxyPort->text().trimmed();
  bool number = false;
  const int value = port.toInt(&number);
  // For example, " 8080 " passes after trimming, while "0", "70000" and "abc" are refused with
  // focus on the field. An empty port passes even though toInt fails on it.
  if (!port.isEmpty() && (!number || value < 1 || value > 65535)) {
    ui_->ProxyPort->setFocus();
    return tr("Proxy Port must be a number from 1 to 65535");
  }
  return {};
}

void TCommunicationsPage::ApplyPrefs(TPreferences& p) const {
  p.AutoDisMins = ui_->AutoDisMins->value();
  // Logon and password are not part of TPreferences here; WriteDialParams hands them to the
  // dial-up service.
  p.DUNConnection = ui_->DUNConnection->currentText();
  p.MaxSessions = ui_->MaxSessions->value();
  p.ProxyPort = ui_->ProxyPort->text().trimmed();
  p.ProxyServer = ui_->ProxyServer->text();
  p.RequireDUN = ui_->RequireDUN->isChecked();
}

// The controls of the dial-up entry go together with the check box.
void TCommunicationsPage::EnableDialUp() {
  // Also false when the check box is disabled because no dial-up service is available, so the
  // entry controls turn off too.
  const bool on = ui_->RequireDUN->isChecked() && ui_->RequireDUN->isEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{ui_->DUNConnection, ui_->DUNLogon, ui_->DUNPassword,
                                                     ui_->doProperities, ui_->doCreate, ui_->AutoDisMins})
    w->setEnabled(on);
}

void TCommunicationsPage::ReadEntries() {
  if (ras_.Available()) {
    ui_->RequireDUN->setEnabled(true);
    const QString chosen = ui_->DUNConnection->currentText();
    // The service refreshes PhoneBookEntries, which the combo box is then refilled from.
    ras_.Entries();
    {
      // Blocked so the refill does not report an edit through WatchEdits.
      const QSignalBlocker block(ui_->DUNConnection);
      ui_->DUNConnection->clear();
      ui_->DUNConnection->addItems(ras_.PhoneBookEntries);
      ui_->DUNConnection->setCurrentIndex(ui_->DUNConnection->findText(chosen));
      // The entry chosen before is kept if it is still listed; otherwise the first entry is
      // selected.
      if (ui_->DUNConnection->currentIndex() < 0 && ui_->DUNConnection->count() > 0)
        ui_->DUNConnection->setCurrentIndex(0);
    }
    ReadDialParams();
  } else {
    ui_->RequireDUN->setChecked(false);
    ui_->RequireDUN->setEnabled(false);
  }
  EnableDialUp();
}

void TCommunicationsPage::ReadDialParams() {
  if (!ui_->RequireDUN->isChecked()) return;
  emit StepStarted();
  ras_.EntryName = ui_->DUNConnection->currentText();
  // On failure the logon and password fields keep what they had.
  if (ras_.GetDialParams() != 0) {
    emit ServiceFailed(ras_.StatusText());
    return;
  }
  ui_->DUNLogon->setText(ras_.UserName);
  ui_->DUNPassword->setText(ras_.Password);
}

void TCommunicationsPage::WriteDialParams() {
  if (!ui_->RequireDUN->isChecked()) return;
  emit StepStarted();
  ras_.EntryName = ui_->DUNConnection->currentText();
  ras_.UserName = ui_->DUNLogon->text();
  ras_.Password = ui_->DUNPassword->text();
  if (ras_.SetDialParams() != 0) emit ServiceFailed(ras_.StatusText());
}

void TCommunicationsPage::RequireDUNClick() {
  // The controls are enabled before the entry's parameters are read into them.
  EnableDialUp();
  ReadDialParams();
}

void TCommunicationsPage::DUNConnectionChange() {
  if (!ui_->RequireDUN->isChecked()) return;
  emit EntriesChanged();
  ReadDialParams();
}

void TCommunicationsPage::doProperitiesClick() {
  emit StepStarted();
  ras_.EntryName = ui_->DUNConnection->currentText();
  if (ras_.EditEntry() != 0) emit ServiceFailed(ras_.StatusText());
}

void TCommunicationsPage::doCreateClick() {
  emit StepStarted();
  // The list is read again even when creating failed.
  if (ras_.CreateEntry() != 0) emit ServiceFailed(ras_.StatusText());
  ReadEntries();
  emit EntriesChanged();
}

void TCommunicationsPage::RevealKey(int key) {
  // For example, F11, F12, F11, F12, F11, F12, F11, F12 count up to 8 and reveal the password. Any
  // other key resets the count to 0, except F11, which starts a new run at 1. Nothing here hides
  // the password again.
  const int expected = kRevealKeys[revealStep_ % 2];
  if (key == expected)
    ++revealStep_;
  else
    revealStep_ = key == kRevealKeys[0] ? 1 : 0;
  if (revealStep_ >= kRevealSteps) ui_->DUNPassword->setEchoMode(QLineEdit::Normal);
}

bool TCommunicationsPage::PasswordRevealed() const { return ui_->DUNPassword->echoMode() == QLineEdit::Normal; }

// ---- Browser ----

TBrowserPage::TBrowserPage(QWidget* parent) : TPrefsPage(parent), ui_(std::make_unique<Ui::TBrowserPage>()) {
  ui_->setupUi(this);
  BrowseFor(ui_->FileNetscapeBrowse, ui_->FileNetscape, false);
  BrowseFor(ui_->FileBrowserBrowse, ui_->FileBrowser, false);
  WatchEdits();
}

TBrowserPage::~TBrowserPage() = default;

void TBrowserPage::ShowPrefs(const TPreferences& p) {
  SetCheckedIndex({ui_->SelBrowser0, ui_->SelBrowser1, ui_->SelBrowser2, ui_->SelBrowser3}, p.SelBrowser);
  ui_->FileBrowser->setText(p.FileBrowser);
  ui_->FileNetscape->setText(p.FileNetscape);
}

void TBrowserPage::ApplyPrefs(TPreferences& p) const {
  p.SelBrowser = CheckedIndex({ui_->SelBrowser0, ui_->SelBrowser1, ui_->SelBrowser2, ui_->SelBrowser3});
  p.FileBrowser = ui_->FileBrowser->text();
  p.FileNetscape = ui_->FileNetscape->text();
}

// ---- Images ----

TImagesPage::TImagesPage(QWidget* parent) : TPrefsPage(parent), ui_(std::make_unique<Ui::TImagesPage>()) {
  ui_->setupUi(this);
  BrowseFor(ui_->DirImageDefaultBrowse, ui_->DirImageDefault, true);
  BrowseFor(ui_->FileNewSoundBrowse, ui_->FileNewSound, false, tr("Sounds (*.wav *.ogg *.oga);;All files (*)"));
  connect(ui_->doTest, &QPushButton::clicked, this, &TImagesPage::TestClicked);
  WatchEdits();
}

TImagesPage::~TImagesPage() = default;

void TImagesPage::ShowPrefs(const TPreferences& p) {
  SetCheckedIndex({ui_->AutoDir0, ui_->AutoDir1, ui_->AutoDir2}, p.AutoDir);
  // A new install has chosen none; the field shows where pictures go then.
  ruleDirectory_ = p.DirImageDefault.isEmpty() ? p.ImageDirectory() : QString();
  ui_->DirImageDefault->setText(p.ImageDirectory());
  ui_->JPGQuality->setValue(p.JPGQuality);
  ui_->FileNewSound->setText(p.FileNewSound);
  ui_->IgnoreSize->setChecked(p.IgnoreSize);
  SetCheckedIndex({ui_->TimeoutOpts0, ui_->TimeoutOpts1, ui_->TimeoutOpts2}, p.TimeoutOpts);
  ui_->TimeoutSecs->setValue(p.TimeoutSecs);
}

QString TImagesPage::Check() {
  const QString dir = ui_->DirImageDefault->text();
  // A missing directory is created before it is checked, so Check itself can make the folder.
  if (!dir.isEmpty() && !QFileInfo(dir).isDir()) QDir().mkpath(dir);
  // An empty name never names a directory (not even the current one).
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) return tr("Image Save Directory Not Found");
  return {};
}

void TImagesPage::ApplyPrefs(TPreferences& p) const {
  p.AutoDir = CheckedIndex({ui_->AutoDir0, ui_->AutoDir1, ui_->AutoDir2});
  // Still the directory of the rule: nothing is chosen, so that the rule
  // keeps following the user's pictures directory.
  const QString dir = ui_->DirImageDefault->text();
  // Left unchanged from the rule's directory, the field is stored empty, so no directory is
  // chosen.
  p.DirImageDefault = !ruleDirectory_.isEmpty() && dir == ruleDirectory_ ? QString() : dir;
  p.JPGQuality = ui_->JPGQuality->value();
  p.FileNewSound = ui_->FileNewSound->text();
  p.IgnoreSize = ui_->IgnoreSize->isChecked();
  p.TimeoutOpts = CheckedIndex({ui_->TimeoutOpts0, ui_->TimeoutOpts1, ui_->TimeoutOpts2});
  p.TimeoutSecs = ui_->TimeoutSecs->value();
}

QString TImagesPage::SoundFile() const { return ui_->FileNewSound->text(); }

// ---- Collecting ----

TCollectingPage::TCollectingPage(QWidget* parent)
    : TPrefsPage(parent), ui_(std::make_unique<Ui::TCollectingPage>()) {
  ui_->setupUi(this);
  BrowseFor(ui_->AlertCommandBrowse, ui_->AlertCommand, false);
  WatchEdits();
}

TCollectingPage::~TCollectingPage() = default;

void TCollectingPage::ShowPrefs(const TPreferences& p) {
  ui_->DiskMinFreeMB->setValue(p.DiskMinFreeMB);
  ui_->AlertAfter->setValue(p.AlertAfter);
  ui_->AlertCommand->setText(p.AlertCommand);
  ui_->SunLatitude->setText(p.SunLatitude);
  ui_->SunLongitude->setText(p.SunLongitude);
}

QString TCollectingPage::Check() {
  // Each is read on its own, so that a place can be entered one field at a
  // time; periods follow the sun only once both are set.
  const QString latitude = ui_->SunLatitude->text().trimmed();
  // Each value is tested with "0" in place of the other, so one field is judged alone.
  if (!latitude.isEmpty() && !ReadPlace(latitude, QStringLiteral("0"))) {
    ui_->SunLatitude->setFocus();
    // Shown shortens a long value so the message keeps to the status line.
    return tr("Latitude: %1 is not decimal degrees from -90 to 90 (north positive)").arg(Shown(latitude));
  }
  const QString longitude = ui_->SunLongitude->text().trimmed();
  if (!longitude.isEmpty() && !ReadPlace(QStringLiteral("0"), longitude)) {
    ui_->SunLongitude->setFocus();
    return tr("Longitude: %1 is not decimal degrees from -180 to 180 (east positive)").arg(Shown(longitude));
  }
  return {};
}

void TCollectingPage::ApplyPrefs(TPreferences& p) const {
  p.DiskMinFreeMB = ui_->DiskMinFreeMB->value();
  p.AlertAfter = ui_->AlertAfter->value();
  // Stored trimmed, so spaces around a value are not saved.
  p.AlertCommand = ui_->AlertCommand->text().trimmed();
  p.SunLatitude = ui_->SunLatitude->text().trimmed();
  p.SunLongitude = ui_->SunLongitude->text().trimmed();
}
