#include "prefs/preferences.h"

#include <QStandardPaths>


TPreferences::TPreferences(TKeyStore* store) {
  bag_.addInteger("AutoDir", "ItemIndex", &AutoDir, adUseSiteDir, adIgnoreSiteDir);
  bag_.addInteger("AutoDisMins", "Value", &AutoDisMins);
  bag_.addText("DirImageDefault", "Text", &DirImageDefault);
  bag_.addText("DUNConnection", "Text", &DUNConnection);
  bag_.addText("FileBrowser", "Text", &FileBrowser);
  bag_.addText("FileNetscape", "Text", &FileNetscape);
  bag_.addInteger("JPGQuality", "Value", &JPGQuality, 30, 100);
  bag_.addInteger("MaxSessions", "Value", &MaxSessions, 1, 8);
  bag_.addText("ProxyPort", "Text", &ProxyPort);
  bag_.addText("ProxyServer", "Text", &ProxyServer);
  bag_.addTruth("RequireDUN", "Checked", &RequireDUN);
  bag_.addText("SavedSite", "Text", &SavedSite);
  bag_.addInteger("SelBrowser", "ItemIndex", &SelBrowser, sbNetscape, sbDefault);
  bag_.addText("FileNewSound", "Text", &FileNewSound);
  bag_.addTruth("IgnoreSize", "Checked", &IgnoreSize);
  bag_.addInteger("TimeoutOpts", "ItemIndex", &TimeoutOpts, toNone, toInterval);
  bag_.addInteger("TimeoutSecs", "Value", &TimeoutSecs, 10, 300);

  Bind("PrefForm", fpPosition, store);
  Storage().PreventResize = true;
}

QString TPreferences::ImageDirectory() const {
  if (!DirImageDefault.isEmpty()) return DirImageDefault;
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Reruvudod";
}
