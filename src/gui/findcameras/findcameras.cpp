/*
 * Lists the ONVIF cameras that answer a network search and turns the chosen one into a new site,
 * or hands its picture address and login to OnChosen. Search creates a TOnvifDiscovery whose
 * OnDevice callback adds a row per camera and whose OnFinished callback reports the outcome and
 * lets the discovery go. AddCamera asks for the login through AskLogin, checks the title, then
 * creates a TOnvifClient whose OnDone callback reads the first profile's picture address. Whether
 * discovery_ and client_ are set is the window's whole busy state: SyncButtons enables the buttons
 * from it, and StopAll clears both on hiding and destruction.
 */
#include "gui/findcameras/findcameras.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTreeWidget>
#include <stdexcept>

#include "gui/common/qtglue.h"
#include "onvif/onvifclient.h"
#include "sites/camerasite.h"
#include "sites/sitestore.h"
#include "ui_camerasite.h"
#include "ui_findcameras.h"

namespace {

// Column indexes of the camera list, used both to fill rows and to read them back in AddCamera.
enum TColumn { kName, kAddress, kModel };

// The device address to ask: the first http one, as a camera with IPv4 and
// IPv6 addresses lists both.
QString DeviceAddress(const TOnvifDevice& device) {
  // An address holding '[' is an IPv6 literal and is skipped, so a camera listing an IPv6 and an
  // IPv4 http address gives the IPv4 one.
  for (const QString& a : device.XAddrs)
    if (a.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !a.contains(u'[')) return a;
  // With no plain http IPv4 address the first one is used, whatever its scheme; an empty list
  // gives an empty string, which keeps the Add button off.
  return device.XAddrs.value(0);
}

bool AskLoginDialog(QWidget* parent, TCameraLogin& login, bool askTitle) {
  QDialog dialog(parent);
  Ui::TCameraSiteForm ui;
  ui.setupUi(&dialog);
  // Choosing a camera for the site editor asks no title, so the title edit and its label (looked
  // up by object name) are hidden and the dialog shrinks to fit.
  if (!askTitle) {
    ui.TitleEdit->hide();
    if (QWidget* label = dialog.findChild<QWidget*>(QStringLiteral("TitleLabel"))) label->hide();
    dialog.adjustSize();
  }
  ui.TitleEdit->setText(login.Title);
  ui.UserEdit->setText(login.User);
  QObject::connect(ui.ButtonBox, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(ui.ButtonBox, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  // On cancel the login is left exactly as passed in.
  if (dialog.exec() != QDialog::Accepted) return false;
  // Only the title is trimmed; user and password are taken as typed.
  login.Title = ui.TitleEdit->text().trimmed();
  login.User = ui.UserEdit->text();
  login.Password = ui.PasswordEdit->text();
  return true;
}

}  // namespace

TFindCamerasForm::TFindCamerasForm(TSiteStore& sites, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TFindCamerasForm>()), sites_(sites) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("FindCamerasForm"));
  ui_->CameraList->header()->setStretchLastSection(true);
  ui_->CameraList->setColumnWidth(kName, 150);
  ui_->CameraList->setColumnWidth(kAddress, 280);
  resize(620, 360);
  CentreOnScreen(this);
  // Whether to ask a title is decided at each call, so OnChosen may be set after construction and
  // still counts.
  AskLogin = [this](TCameraLogin& login) { return AskLoginDialog(this, login, !OnChosen); };

  connect(ui_->ButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(ui_->SearchButton, &QPushButton::clicked, this, &TFindCamerasForm::Search);
  connect(ui_->AddButton, &QPushButton::clicked, this, &TFindCamerasForm::AddCamera);
  // Selecting a row copies its address into the edit, which is what AddCamera reads; the user may
  // also type an address there by hand.
  connect(ui_->CameraList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (item) ui_->AddressEdit->setText(item->text(kAddress));
  });
  connect(ui_->CameraList, &QTreeWidget::itemDoubleClicked, this, [this] { AddCamera(); });
  // The Add button depends on the edit being non-blank, so it is re-checked on every change.
  connect(ui_->AddressEdit, &QLineEdit::textChanged, this, [this] { SyncButtons(); });
  SyncButtons();
}

// The callbacks capture this and touch ui_, so they must be cut before members and widgets go.
TFindCamerasForm::~TFindCamerasForm() { StopAll(); }

// The discovery and the client go quietly, before the widgets their
// callbacks touch.
void TFindCamerasForm::StopAll() {
  if (discovery_) {
    discovery_->OnDevice = nullptr;
    discovery_->OnFinished = nullptr;
    discovery_.reset();
    // Only a search cut short is forgotten, so the next showing starts a fresh one; a finished
    // search has already released discovery_.
    searchedOnce_ = false;
  }
  if (client_) {
    client_->OnDone = nullptr;
    client_.reset();
    // Clears any "Asking ..." status left by the cancelled visit.
    SetStatus(QString());
  }
}

void TFindCamerasForm::showEvent(QShowEvent* event) {
  // Chosen for the site editor, a camera fills its fields: no site is added.
  if (OnChosen) ui_->AddButton->setText(tr("&Use Camera..."));
  QDialog::showEvent(event);
  // Searches on the first showing, and again after a hide that cut a search short.
  if (!searchedOnce_) Search();
  SyncButtons();
}

// Closed while a camera is asked: nothing is added behind the user's back.
void TFindCamerasForm::hideEvent(QHideEvent* event) {
  StopAll();
  QDialog::hideEvent(event);
}

bool TFindCamerasForm::Searching() const { return discovery_ != nullptr; }
bool TFindCamerasForm::Adding() const { return client_ != nullptr; }
QString TFindCamerasForm::StatusText() const { return ui_->StatusLabel->text(); }
QTreeWidget* TFindCamerasForm::CameraList() const { return ui_->CameraList; }
QLineEdit* TFindCamerasForm::AddressEdit() const { return ui_->AddressEdit; }

void TFindCamerasForm::SetStatus(const QString& text, bool error) {
  ui_->StatusLabel->setText(text);
  // An empty style sheet puts the label back to its normal colour after an error.
  ui_->StatusLabel->setStyleSheet(error ? QStringLiteral("color: #b00000") : QString());
}

void TFindCamerasForm::SyncButtons() {
  ui_->SearchButton->setEnabled(!Searching());
  // Adding needs permission from the main window, no visit already running and a non-blank
  // address; AddCamera checks the same conditions, since a double click reaches it without the
  // button.
  ui_->AddButton->setEnabled(addingAllowed_ && !Adding() && !ui_->AddressEdit->text().trimmed().isEmpty());
}

void TFindCamerasForm::AllowAdding(bool allowed) {
  addingAllowed_ = allowed;
  SyncButtons();
}

void TFindCamerasForm::Search() {
  // At most one discovery runs at a time; a second click is ignored.
  if (Searching()) return;
  searchedOnce_ = true;
  // Rows of the previous search go, so only cameras that answer this search are listed.
  ui_->CameraList->clear();
  discovery_ = std::make_unique<TOnvifDiscovery>();
  discovery_->TimeoutMs = DiscoveryTimeoutMs;
  discovery_->OnDevice = [this](const TOnvifDevice& d) {
    auto* item = new QTreeWidgetItem(ui_->CameraList);
    item->setText(kName, d.Name.isEmpty() ? tr("(no name)") : d.Name);
    item->setText(kAddress, DeviceAddress(d));
    item->setText(kModel, d.Hardware);
    item->setToolTip(kAddress, d.XAddrs.join(u'\n'));
    // The first camera to answer becomes current, which fills the address edit with its address.
    if (!ui_->CameraList->currentItem()) ui_->CameraList->setCurrentItem(item);
  };
  discovery_->OnFinished = [this] {
    // The count and the error are read before the discovery object is handed to deleteLater.
    const int found = int(discovery_->Devices.size());
    const QString error = discovery_->Error;
    // Not from inside its own callback: the discovery ends after it returns.
    discovery_.release()->deleteLater();
    if (!error.isEmpty())
      SetStatus(tr("Cannot search the network: %1").arg(error), true);
    else if (found == 0)
      SetStatus(tr("No camera answered. A camera on another network can be added by its device address."));
    else
      SetStatus(tr("%n camera(s) found.", nullptr, found));
    SyncButtons();
  };
  SetStatus(tr("Searching the local network for cameras..."));
  discovery_->Start();
  SyncButtons();
}

void TFindCamerasForm::AddCamera() {
  const QString url = ui_->AddressEdit->text().trimmed();
  if (!addingAllowed_ || Adding() || url.isEmpty()) return;
  TCameraLogin login;
  const QTreeWidgetItem* item = ui_->CameraList->currentItem();
  // The row's name is offered as a title only while the edit still holds that row's address; a
  // typed address starts with an empty title.
  if (item && item->text(kAddress) == url) login.Title = item->text(kName);
  // With no AskLogin set, or on cancel, nothing happens and no status changes.
  if (!AskLogin || !AskLogin(login)) return;
  if (OnChosen) {
    // Chosen for the site editor, no site is named, so any title typed is dropped.
    login.Title.clear();
  } else if (login.Title.isEmpty()) {
    SetStatus(tr("The site needs a title."), true);
    return;
  }
  // Checked before the camera is asked, so a taken title costs no visit.
  if (!OnChosen) {
    try {
      TSiteStore::CheckTitle(login.Title, true);
      // Titles are compared without regard to case, so "Garden" and "garden" count as the same
      // site.
      if (sites_.SiteList().contains(login.Title, Qt::CaseInsensitive))
        throw std::runtime_error(tr("A site %1 exists already.").arg(login.Title).toStdString());
    } catch (const std::exception& e) {
      SetStatus(QString::fromUtf8(e.what()), true);
      return;
    }
  }
  client_ = std::make_unique<TOnvifClient>();
  client_->Url = url;
  client_->User = login.User;
  client_->Password = login.Password;
  // The login is captured by value because AddCamera returns long before the camera answers.
  client_->OnDone = [this, login](const QList<TOnvifProfile>& profiles, const QString& error) {
    // Only the first profile is read; an error answer normally brings no profiles, giving an empty
    // address.
    const QString address = profiles.isEmpty() ? QString() : OnvifPictureUri(profiles.first());
    // Released first so Adding() is false and the buttons come back whatever the outcome below.
    client_.release()->deleteLater();
    SyncButtons();
    if (!error.isEmpty()) return SetStatus(tr("The camera did not tell its addresses: %1").arg(error), true);
    if (address.isEmpty()) return SetStatus(tr("The camera has no picture address."), true);
    if (OnChosen) {
      SetStatus(tr("Chosen: %1").arg(address));
      OnChosen(address, login.User, login.Password);
      // Accepting hides the window, which runs StopAll and stops any search still going.
      accept();
      return;
    }
    try {
      // A store that refuses the site throws; the message goes to the status line and SiteAdded is
      // not emitted.
      AddCameraSite(sites_, login.Title, address, login.User, login.Password);
    } catch (const std::exception& e) {
      return SetStatus(QString::fromUtf8(e.what()), true);
    }
    Added(login.Title, address);
  };
  SetStatus(tr("Asking %1 for its profiles...").arg(url));
  client_->Start();
  SyncButtons();
}

void TFindCamerasForm::Added(const QString& title, const QString& url) {
  SetStatus(tr("Added site %1: %2").arg(title, url));
  // The main window rereads the site list on this signal and selects the new title.
  emit SiteAdded(title);
}
