#include "gui/preferences/preferenceswindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "gui/help/helpwindow.h"
#include "net/ras.h"
#include "prefs/logmodels.h"
#include "prefs/preferences.h"

namespace {

template <class W>
W* Named(W* widget, const QString& name, const QString& caption) {
  widget->setObjectName(name);
  widget->setAccessibleName(caption);
  return widget;
}

QSpinBox* SpinBox(const QString& name, const QString& caption, int low, int high) {
  auto* spin = Named(new QSpinBox, name, caption);
  spin->setRange(low, high);
  spin->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return spin;
}

QLineEdit* LineEdit(const QString& name, const QString& caption) { return Named(new QLineEdit, name, caption); }

QPushButton* Button(const QString& name, const QString& caption) {
  auto* button = Named(new QPushButton(caption), name, caption);
  button->setAutoDefault(false);
  return button;
}

// The two keys that, pressed in turn four times, show the password in clear.
constexpr int kRevealKeys[2] = {Qt::Key_F11, Qt::Key_F12};
constexpr int kRevealSteps = 8;

}  // namespace

// ---- radio group ----

TRadioGroup::TRadioGroup(const QString& name, const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent) {
  setObjectName(name);
  setAccessibleName(caption);
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(2);
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new QRadioButton(items[i], this);
    item->setObjectName(name + QString::number(i));
    item->setAccessibleName(items[i]);
    items_ << item;
    layout->addWidget(item);
    connect(item, &QRadioButton::toggled, this, [this](bool on) {
      if (on) emit Changed();
    });
  }
}

int TRadioGroup::ItemIndex() const {
  for (int i = 0; i < items_.size(); ++i)
    if (items_[i]->isChecked()) return i;
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  for (int i = 0; i < items_.size(); ++i) {
    // Auto-exclusive buttons refuse to uncheck the checked one by hand.
    items_[i]->setAutoExclusive(false);
    items_[i]->setChecked(i == index);
    items_[i]->setAutoExclusive(true);
  }
}

// ---- window ----

TPrefForm::TPrefForm(TPreferences& prefs, TRAS& ras, TSessionList& sessions, QWidget* parent)
    : QDialog(parent), prefs_(prefs), ras_(ras), sessions_(sessions),
      placement_(this, "PrefForm", nullptr, &prefs.Storage()) {
  setObjectName("PrefForm");
  setWindowTitle("Preferences");
  setAccessibleName(windowTitle());
  setModal(true);

  pages_ = Named(new QTabWidget, "PageControl", "Pages");
  pages_->addTab(BuildCommunications(), "Communications");
  pages_->addTab(BuildBrowser(), "Browser");
  pages_->addTab(BuildImages(), "Images");

  doApply = Button("doApply", "Apply");
  doHelp = Button("doHelp", "Help");
  doClose = Button("doClose", "Close");
  status_ = Named(new QLabel, "StatusLine", "Status");
  status_->setFrameShape(QFrame::StyledPanel);
  status_->setFrameShadow(QFrame::Sunken);
  status_->setMinimumHeight(status_->fontMetrics().height() + 6);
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

  for (int key : kRevealKeys) {
    auto* shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, [this, key] { RevealKey(key); });
  }

  placement_.SetSizeable(false);
  placement_.Restore();  // the position and the stored preferences
  LoadControls();
  WatchChanges();
  doApply->setEnabled(false);
}

// The model outlives this window; its store must not keep our placement.
TPrefForm::~TPrefForm() { prefs_.Storage().Window = nullptr; }

QWidget* TPrefForm::BuildCommunications() {
  auto* page = new QWidget;
  RequireDUN = Named(new QCheckBox("Use Dial-Up Networking (RAS)"), "RequireDUN", "Use Dial-Up Networking (RAS)");
  DUNConnection = Named(new QComboBox, "DUNConnection", "Connection");
  DUNConnection->setMinimumContentsLength(20);
  DUNLogon = LineEdit("DUNLogon", "Logon Name");
  DUNPassword = LineEdit("DUNPassword", "Password");
  DUNPassword->setEchoMode(QLineEdit::Password);
  doProperities = Button("doProperities", "Properities");
  doCreate = Button("doCreate", "Create");
  AutoDisMins = SpinBox("AutoDisMins", "Auto Disconnect Mins (zero none)", 0, 999999);
  ProxyServer = LineEdit("ProxyServer", "Proxy Server");
  ProxyPort = LineEdit("ProxyPort", "Port");
  ProxyPort->setMaximumWidth(80);
  MaxSessions = SpinBox("MaxSessions", "Maximum Sessions", 1, 8);

  auto* dialUp = Named(new QGroupBox("Dial-Up Networking"), "DialUpGroup", "Dial-Up Networking");
  auto* connection = new QHBoxLayout;
  connection->addWidget(DUNConnection, 1);
  connection->addWidget(doProperities);
  connection->addWidget(doCreate);
  auto* dialForm = new QFormLayout(dialUp);
  dialForm->addRow(RequireDUN);
  dialForm->addRow("Connection", connection);
  dialForm->addRow("Logon Name", DUNLogon);
  dialForm->addRow("Password", DUNPassword);
  dialForm->addRow("Auto Disconnect Mins (zero none)", AutoDisMins);

  auto* proxy = Named(new QGroupBox("Proxy"), "ProxyGroup", "Proxy");
  auto* proxyRow = new QHBoxLayout(proxy);
  proxyRow->addWidget(new QLabel("Proxy Server"));
  proxyRow->addWidget(ProxyServer, 1);
  proxyRow->addWidget(new QLabel("Port"));
  proxyRow->addWidget(ProxyPort);

  auto* sessions = new QFormLayout;
  sessions->addRow("Maximum Sessions", MaxSessions);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(dialUp);
  layout->addWidget(proxy);
  layout->addLayout(sessions);
  layout->addStretch();
  connect(RequireDUN, &QCheckBox::clicked, this, &TPrefForm::RequireDUNClick);
  connect(DUNConnection, &QComboBox::activated, this, &TPrefForm::DUNConnectionChange);
  connect(doProperities, &QPushButton::clicked, this, &TPrefForm::doProperitiesClick);
  connect(doCreate, &QPushButton::clicked, this, &TPrefForm::doCreateClick);
  return page;
}

QWidget* TPrefForm::BuildBrowser() {
  auto* page = new QWidget;
  SelBrowser = new TRadioGroup("SelBrowser", "Browser for Home Page View",
                               {"Netscape (DDE)", "Internet Explorer (OLE)", "Specific Browser",
                                "Default Browser (associated)"});
  auto* programs = new QFormLayout;
  programs->addRow("Netscape Program", FileField(FileNetscape, "FileNetscape", false));
  programs->addRow("Specific Program", FileField(FileBrowser, "FileBrowser", false));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(SelBrowser);
  layout->addLayout(programs);
  layout->addStretch();
  return page;
}

QWidget* TPrefForm::BuildImages() {
  auto* page = new QWidget;
  AutoDir = new TRadioGroup("AutoDir", "Automatically Create Directories",
                            {"Use Site Directory", "Site Directory If Set ", "Ignore Site Directory"});
  TimeoutOpts = new TRadioGroup("TimeoutOpts", "Download Timeout", {"None", "Specified Seconds", "Collection Interval"});
  JPGQuality = SpinBox("JPGQuality", "JEPG Save Quality", 30, 100);
  TimeoutSecs = SpinBox("TimeoutSecs", "Download timeout seconds", 10, 300);
  IgnoreSize = Named(new QCheckBox("Ignore File Size Errors"), "IgnoreSize", "Ignore File Size Errors");
  doTest = Button("doTest", "Test");
  connect(doTest, &QPushButton::clicked, this, &TPrefForm::doTestClick);

  auto* sound = new QHBoxLayout;
  sound->setContentsMargins(0, 0, 0, 0);
  sound->addWidget(FileField(FileNewSound, "FileNewSound", false, "Sounds (*.wav *.ogg *.oga);;All files (*)"), 1);
  sound->addWidget(doTest);
  auto* quality = new QHBoxLayout;
  quality->addWidget(JPGQuality);
  quality->addWidget(new QLabel("(higher better but larger file)"), 1);

  auto* fields = new QFormLayout;
  fields->addRow("Default Image Directory", FileField(DirImageDefault, "DirImageDefault", true));
  fields->addRow("JEPG Save Quality", quality);
  fields->addRow("Sound for new pictures", sound);

  auto* timeoutSecs = new QFormLayout;
  timeoutSecs->addRow("Download timeout seconds", TimeoutSecs);
  auto* timeout = new QVBoxLayout;
  timeout->addWidget(TimeoutOpts);
  timeout->addLayout(timeoutSecs);
  timeout->addStretch();
  auto* groups = new QHBoxLayout;
  groups->addWidget(AutoDir, 1, Qt::AlignTop);
  groups->addLayout(timeout, 1);

  auto* layout = new QVBoxLayout(page);
  layout->addLayout(fields);
  layout->addLayout(groups);
  layout->addWidget(IgnoreSize);
  layout->addStretch();
  return page;
}

// A file or directory name with a button that browses for it.
QWidget* TPrefForm::FileField(QLineEdit*& edit, const QString& name, bool directory, const QString& filter) {
  auto* field = new QWidget;
  edit = LineEdit(name, name);
  edit->setMinimumWidth(260);
  auto* browse = Button(name + "Browse", "...");
  browse->setAccessibleName("Browse");
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 24);
  auto* row = new QHBoxLayout(field);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(edit, 1);
  row->addWidget(browse);
  QLineEdit* target = edit;
  connect(browse, &QPushButton::clicked, this, [this, target, directory, filter] {
    const QString current = target->text();
    const QString chosen = directory ? QFileDialog::getExistingDirectory(this, "Default Image Directory", current)
                                     : QFileDialog::getOpenFileName(this, QString(), current, filter);
    if (!chosen.isEmpty()) target->setText(chosen);
  });
  return field;
}

void TPrefForm::WatchChanges() {
  for (QLineEdit* edit : {DUNLogon, DUNPassword, ProxyServer, ProxyPort, FileNetscape, FileBrowser, DirImageDefault,
                          FileNewSound})
    connect(edit, &QLineEdit::textChanged, this, &TPrefForm::Modified);
  for (QSpinBox* spin : {AutoDisMins, MaxSessions, JPGQuality, TimeoutSecs})
    connect(spin, &QSpinBox::valueChanged, this, &TPrefForm::Modified);
  for (TRadioGroup* group : {SelBrowser, AutoDir, TimeoutOpts})
    connect(group, &TRadioGroup::Changed, this, &TPrefForm::Modified);
  for (QCheckBox* check : {RequireDUN, IgnoreSize}) connect(check, &QCheckBox::toggled, this, &TPrefForm::Modified);
  connect(DUNConnection, &QComboBox::currentTextChanged, this, &TPrefForm::Modified);
}

void TPrefForm::LoadControls() {
  loading_ = true;
  AutoDir->SetItemIndex(prefs_.AutoDir);
  AutoDisMins->setValue(prefs_.AutoDisMins);
  DirImageDefault->setText(prefs_.DirImageDefault);
  DUNConnection->setCurrentIndex(DUNConnection->findText(prefs_.DUNConnection));
  if (DUNConnection->currentIndex() < 0 && !prefs_.DUNConnection.isEmpty()) {
    DUNConnection->addItem(prefs_.DUNConnection);
    DUNConnection->setCurrentIndex(DUNConnection->count() - 1);
  }
  FileBrowser->setText(prefs_.FileBrowser);
  FileNetscape->setText(prefs_.FileNetscape);
  JPGQuality->setValue(prefs_.JPGQuality);
  MaxSessions->setValue(prefs_.MaxSessions);
  ProxyPort->setText(prefs_.ProxyPort);
  ProxyServer->setText(prefs_.ProxyServer);
  RequireDUN->setChecked(prefs_.RequireDUN);
  SelBrowser->SetItemIndex(prefs_.SelBrowser);
  FileNewSound->setText(prefs_.FileNewSound);
  IgnoreSize->setChecked(prefs_.IgnoreSize);
  TimeoutOpts->SetItemIndex(prefs_.TimeoutOpts);
  TimeoutSecs->setValue(prefs_.TimeoutSecs);
  loading_ = false;
  EnableDialUp();
}

// SavedSite has no control here: the main window writes it at exit.
void TPrefForm::SaveControls() {
  prefs_.AutoDir = AutoDir->ItemIndex();
  prefs_.AutoDisMins = AutoDisMins->value();
  prefs_.DirImageDefault = DirImageDefault->text();
  prefs_.DUNConnection = DUNConnection->currentText();
  prefs_.FileBrowser = FileBrowser->text();
  prefs_.FileNetscape = FileNetscape->text();
  prefs_.JPGQuality = JPGQuality->value();
  prefs_.MaxSessions = MaxSessions->value();
  prefs_.ProxyPort = ProxyPort->text();
  prefs_.ProxyServer = ProxyServer->text();
  prefs_.RequireDUN = RequireDUN->isChecked();
  prefs_.SelBrowser = SelBrowser->ItemIndex();
  prefs_.FileNewSound = FileNewSound->text();
  prefs_.IgnoreSize = IgnoreSize->isChecked();
  prefs_.TimeoutOpts = TimeoutOpts->ItemIndex();
  prefs_.TimeoutSecs = TimeoutSecs->value();
}

void TPrefForm::Modified() {
  if (!loading_) doApply->setEnabled(true);
}

void TPrefForm::SetStatus(const QString& text) { status_->setText(text); }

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

// The controls of the dial-up entry go together with the check box.
void TPrefForm::EnableDialUp() {
  const bool on = RequireDUN->isChecked() && RequireDUN->isEnabled();
  for (QWidget* w : std::initializer_list<QWidget*>{DUNConnection, DUNLogon, DUNPassword, doProperities, doCreate,
                                                     AutoDisMins})
    w->setEnabled(on);
}

void TPrefForm::ReadDialParams() {
  if (!RequireDUN->isChecked()) return;
  SetStatus(QString());
  ras_.EntryName = DUNConnection->currentText();
  if (ras_.GetDialParams() != 0) {
    MainStatus(ras_.StatusText());
    return;
  }
  DUNLogon->setText(ras_.UserName);
  DUNPassword->setText(ras_.Password);
}

void TPrefForm::WriteDialParams() {
  if (!RequireDUN->isChecked()) return;
  SetStatus(QString());
  ras_.EntryName = DUNConnection->currentText();
  ras_.UserName = DUNLogon->text();
  ras_.Password = DUNPassword->text();
  if (ras_.SetDialParams() != 0) MainStatus(ras_.StatusText());
}

void TPrefForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormActivate();
}

void TPrefForm::FormActivate() {
  if (ras_.Available()) {
    RequireDUN->setEnabled(true);
    const QString chosen = DUNConnection->currentText();
    ras_.Entries();
    {
      const QSignalBlocker block(DUNConnection);
      DUNConnection->clear();
      DUNConnection->addItems(ras_.PhoneBookEntries);
      DUNConnection->setCurrentIndex(DUNConnection->findText(chosen));
      if (DUNConnection->currentIndex() < 0 && DUNConnection->count() > 0) DUNConnection->setCurrentIndex(0);
    }
    ReadDialParams();
  } else {
    RequireDUN->setChecked(false);
    RequireDUN->setEnabled(false);
  }
  EnableDialUp();
  doApply->setEnabled(false);
}

void TPrefForm::RequireDUNClick() {
  EnableDialUp();
  ReadDialParams();
}

void TPrefForm::DUNConnectionChange() {
  if (!RequireDUN->isChecked()) return;
  doApply->setEnabled(true);
  ReadDialParams();
}

bool TPrefForm::doApplyClick() {
  SetStatus(QString());
  const QString dir = DirImageDefault->text();
  if (!dir.isEmpty() && !QFileInfo(dir).isDir()) QDir().mkpath(dir);
  // An empty name never names a directory (not even the current one).
  if (dir.isEmpty() || !QFileInfo(dir).isDir()) {
    Fail("Image Save Directory Not Found");
    return false;
  }
  if (RequireDUN->isChecked() && (DUNLogon->text().isEmpty() || DUNPassword->text().isEmpty())) {
    Fail("DUN Logon Information Must Be Completed");
    return false;
  }
  WriteDialParams();
  SaveControls();
  placement_.Save();
  sessions_.Rebuild(prefs_.MaxSessions);
  if (OnApplied) OnApplied();
  doApply->setEnabled(false);
  return true;
}

void TPrefForm::doCloseClick() {
  if (doApply->isEnabled()) {
    prefs_.Restore();
    LoadControls();
  }
  doApply->setEnabled(false);
  SetStatus(QString());
  QDialog::reject();
}

void TPrefForm::reject() { doCloseClick(); }

void TPrefForm::doHelpClick() { ShowHelp(HelpTopic::Preferences); }

void TPrefForm::doTestClick() {
  if (PlaySound) PlaySound(FileNewSound->text());
}

void TPrefForm::doProperitiesClick() {
  SetStatus(QString());
  ras_.EntryName = DUNConnection->currentText();
  if (ras_.EditEntry() != 0) MainStatus(ras_.StatusText());
}

void TPrefForm::doCreateClick() {
  SetStatus(QString());
  if (ras_.CreateEntry() != 0) MainStatus(ras_.StatusText());
  FormActivate();
  doApply->setEnabled(true);
}

void TPrefForm::RevealKey(int key) {
  const int expected = kRevealKeys[revealStep_ % 2];
  if (key == expected)
    ++revealStep_;
  else
    revealStep_ = key == kRevealKeys[0] ? 1 : 0;
  if (revealStep_ >= kRevealSteps) DUNPassword->setEchoMode(QLineEdit::Normal);
}

bool TPrefForm::ApplyEnabled() const { return doApply->isEnabled(); }
QString TPrefForm::StatusLine() const { return status_->text(); }
bool TPrefForm::PasswordRevealed() const { return DUNPassword->echoMode() == QLineEdit::Normal; }
