// The main window's check items that the engine reads at the moment it needs
// them, kept in the MainForm key.  The main window binds its menu items here.
#pragma once

#include "prefs/storedmodel.h"

class TKeyStore;

class TViewOptions : public TStoredModel {
 public:
  // Every view item starts checked on a first run.
  bool OnlyFresh = true;
  bool ResizeImages = true;
  bool ShowMostRecent = true;
  bool WinDebug = true;
  bool WinImages = true;
  bool WinSiteLog = true;
  bool NewBeep = true;
  bool SessStat = true;
  // The windows have been arranged once.
  bool FirstTime = false;
  // Not kept: unchecked at every run.
  bool IgnoreDuplicates = false;

  // store: nullptr for the user's store.
  explicit TViewOptions(TKeyStore* store = nullptr);
};
