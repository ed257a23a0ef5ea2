// A window's placement kept in the store: a top-level window by its screen
// rectangle, a child of the main window's document area by its rectangle
// there.  The store's own rules (what is saved, when a restore applies)
// stay in TFormStorage; this only moves rectangles between it and Qt.
#pragma once

#include <QString>

#include "store/formstorage.h"

class QWidget;
class TKeyStore;

class TWindowPlacement {
 public:
  // section: the key below the program key ("MainForm", "SelSiteForm" ...).
  // storage: an existing store to attach to (a model's, which also keeps
  // its properties); nullptr gives the window a store of its own.
  TWindowPlacement(QWidget* window, const QString& section, TKeyStore* store = nullptr,
                   TFormStorage* storage = nullptr);
  TWindowPlacement(const TWindowPlacement&) = delete;
  TWindowPlacement& operator=(const TWindowPlacement&) = delete;

  // A window whose size is fixed: a restore only moves it.
  void SetSizeable(bool sizeable) { window_.Sizeable = sizeable; }
  void SetMdiMainWindow(bool mdiMain) { window_.MdiMainWindow = mdiMain; }

  // Reads the placement (and the store's properties) and applies it; true
  // when a stored position was applied.
  bool Restore();
  // Takes the window's current placement and writes it (and the properties).
  void Save();
  TFormStorage& Storage() { return *storage_; }

 private:
  void Capture();
  void Apply();

  QWidget* widget_;
  TFormStorage own_;
  TFormStorage* storage_;
  TStoredWindow window_;
};
