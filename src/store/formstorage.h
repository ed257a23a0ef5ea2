// The property store: copies a window's listed properties, and optionally its
// placement, to and from one key of the key-value store or one section of an
// INI file.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>

#include "store/storedprops.h"

class TKeyStore;

enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// What a store keeps of its window beside the stored properties.
enum TPlacementOption : unsigned { fpState = 1, fpPosition = 2 };

// A window's placement as the store saves and restores it; windows fill it
// before a save and apply it after a restore.
struct TFormPlacement {
  int Flags = 0;
  int ShowCmd = 1;            // 1, 5, 9 normal; 2, 6, 7 minimised; 3 maximised
  QPoint MinPosition{0, 0};
  QPoint MaxPosition{0, 0};
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the normal rectangle
  bool operator==(const TFormPlacement&) const = default;
};

// The window side of a store.  Without a window (Window == nullptr in the
// store) no placement is saved or restored.
struct TStoredWindow {
  TFormPlacement Placement;   // current placement; restore updates it
  QSize Screen;               // screen size in pixels, for the "(%dx%d)" names
  bool Sizeable = true;       // false: a restore only moves the window
  bool MdiMainWindow = false; // a missing ShowCmd restores maximised

  // Results of the last RestoreFormPlacement():
  bool PositionRestored = false;  // Placement's rectangle should be applied
  bool StateRestored = false;
  TWindowState State = TWindowState::wsNormal;
};

class TFormStorage {
 public:
  // With UseRegistry, IniFileName is a key path (relative to the program key,
  // or a full path starting with it) and IniSection the key below it.
  // Otherwise IniFileName names an INI file and IniSection its section.
  QString IniFileName;
  QString IniSection;
  QStringList StoredProps;  // "Component.Property" entries, in order
  bool Active = false;
  unsigned Options = fpState | fpPosition;
  bool UseRegistry = true;
  bool PreventResize = false;  // carried for the window to apply

  TPropertyBag* Components = nullptr;
  TStoredWindow* Window = nullptr;
  TKeyStore* Store = nullptr;  // nullptr: TKeyStore::User()

  // Placement (as Options allow) and properties; one transaction.
  // Destroying marks the values as saved while the window was destroyed.
  void Save(bool destroying = false);
  // Placement (as Options allow) then properties; marks the store restored.
  void Restore();
  // Assigns every stored property from an empty text; touches no storage.
  void Clear();
  void SaveFormPlacement(bool destroying = false);
  void RestoreFormPlacement();

  bool Restored() const { return restored_; }

  // The window's lifecycle, for an active store: restore when shown, save
  // on close and on destruction only after a restore in this run (a window
  // destroyed before it was ever shown keeps what was stored), and on
  // destruction only if nothing was saved since the last restore.
  void WindowShown();
  void WindowClosed();
  void WindowDestroyed();

 private:
  bool restored_ = false;
  bool savedSinceRestore_ = false;
};
