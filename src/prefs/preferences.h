// The program-wide preferences: one object read by every part at the moment
// it needs a setting, persisted in the PrefForm key.  The preferences window
// binds its controls to these fields.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

#include "common/suntimes.h"
#include "prefs/storedmodel.h"

class TKeyStore;

enum TAutoDir { adUseSiteDir = 0, adSiteDirIfSet = 1, adIgnoreSiteDir = 2 };
enum TSelBrowser { sbNetscape = 0, sbExplorer = 1, sbSpecific = 2, sbDefault = 3 };
enum TTimeoutOpts { toNone = 0, toSeconds = 1, toInterval = 2 };

class TPreferences : public TStoredModel {
 public:
  // Choices are kept within their items and counts within their spin ranges,
  // whatever the store holds.
  int AutoDir = adIgnoreSiteDir;
  int AutoDisMins = 0;  // 0: never disconnect
  QString DirImageDefault;
  QString DUNConnection;
  QString FileBrowser;
  QString FileNetscape;
  int JPGQuality = 80;  // 30..100
  int MaxSessions = 4;  // 1..8
  QString ProxyPort;
  QString ProxyServer;
  bool RequireDUN = true;
  QString SavedSite = "SavedSite (for menu)";
  int SelBrowser = sbDefault;
  QString FileNewSound = "camera.wav";
  bool IgnoreSize = false;
  int TimeoutOpts = toNone;
  int TimeoutSecs = 120;  // 10..300

  // Long unattended runs.  Stored only once they differ from these defaults
  // (or were stored before), so that a store that never used them keeps its
  // old set of values.
  int DiskMinFreeMB = 0;  // MiB; 0: no disk guard
  int AlertAfter = 5;     // visits in a row before offline or stale; 0: no health alerts
  QString AlertCommand;   // program run on every alert; empty: none
  // Where the sun is watched from, for daily periods that follow it: decimal
  // degrees, north and east positive; empty: not set.  Stored only once set,
  // beside the preferences above.
  QString SunLatitude;
  QString SunLongitude;

  // store: the key-value store to use; nullptr for the user's.
  explicit TPreferences(TKeyStore* store = nullptr);

  void Restore();
  void Save();
  // The stored names of the values Save writes only once set, and the text
  // each has now.
  QList<QPair<QString, QString>> OptionalValues() const;
  // Stores one of them by its stored name; false for another name.
  bool SetOptionalValue(const QString& name, const QString& value);
  // Stored names of the values kept only once set (SunLatitude_Text...).
  static QStringList SparseValueNames();

  // The place, when both texts read as one.
  std::optional<TPlace> SunPlace() const { return ReadPlace(SunLatitude, SunLongitude); }

  // The directory that holds the site directories: DirImageDefault, or when
  // that is empty the user's pictures directory + "/Reruvudod".
  QString ImageDirectory() const;

 private:
  TKeyStore& Keys() const;
  TKeyStore* store_;
};
