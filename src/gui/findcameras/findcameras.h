// TFindCamerasForm: the Find Cameras window.  It asks the local network for
// ONVIF cameras (WS-Discovery), lists each one that answers (name, device
// address, model), and adds a chosen one as a site: it asks for the site's
// title and the camera's login, reads the camera's first profile and stores
// its snapshot address (else its stream's).  Discovery and the device's
// answers arrive on the event loop, so the window never waits for a camera;
// what goes wrong is said in the window's status line.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TOnvifClient;
class TOnvifDiscovery;
class TSiteStore;
namespace Ui {
class TFindCamerasForm;
}

struct TCameraLogin {
  QString Title, User, Password;
};

class TFindCamerasForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFindCamerasForm(TSiteStore& sites, QWidget* parent = nullptr);
  ~TFindCamerasForm() override;

  // How long a search listens for answers.
  int DiscoveryTimeoutMs = 3000;
  // Asks for the new site's title and the camera's login, the title offered
  // filled in; false when the user cancels.  Tests answer it.
  std::function<bool(TCameraLogin& login)> AskLogin;

  // When set, the chosen camera's picture address and login are handed here
  // (the site editor fills its fields with them) instead of being stored as
  // a new site, and no title is asked.
  std::function<void(const QString& url, const QString& user, const QString& password)> OnChosen;

  // Starts a search (the first showing starts one by itself); cameras are
  // listed as they answer.
  void Search();
  // Adds the camera at the device address as a site.
  void AddCamera();
  // Off while a collection runs: a new site would move the site numbers
  // under it.
  void AllowAdding(bool allowed);
  bool Searching() const;
  bool Adding() const;
  QString StatusText() const;
  QTreeWidget* CameraList() const;
  QLineEdit* AddressEdit() const;

 signals:
  // A site was stored; the site list is to be read again.
  void SiteAdded(const QString& title);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void StopAll();
  void SetStatus(const QString& text, bool error = false);
  void SyncButtons();
  void Added(const QString& title, const QString& url);

  std::unique_ptr<Ui::TFindCamerasForm> ui_;
  TSiteStore& sites_;
  std::unique_ptr<TOnvifDiscovery> discovery_;
  std::unique_ptr<TOnvifClient> client_;
  bool searchedOnce_ = false;
  bool addingAllowed_ = true;
};
