/*
 * Binds the preference fields to the PrefForm key through the inherited property bag and handles
 * some values by hand. Three optional values are written only once they differ from their defaults
 * or were stored before. The sun's coordinates are written only when set and are deleted when
 * cleared. Restore and Save run the bag's storage first and then these values, while
 * SetOptionalValue writes a single one straight to the store.
 */
#include "prefs/preferences.h"

#include <QStandardPaths>
#include <algorithm>

#include "store/keystore.h"

namespace {

const QString kPrefKey = QStringLiteral("PrefForm");
const QString kDiskMinFree = QStringLiteral("DiskMinFreeMB_Value");
const QString kAlertAfter = QStringLiteral("AlertAfter_Value");
const QString kAlertCommand = QStringLiteral("AlertCommand_Text");

// Reads a count: " 7 " reads 7, "-3" reads 0, and text that is not a whole number gives fallback.
int Count(const QString& text, int fallback) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? std::max(0, value) : fallback;
}

}  // namespace

TPreferences::TPreferences(TKeyStore* store) : store_(store) {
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

  // Bind copies the bag's property list, so it must follow every add above.
  Bind("PrefForm", fpPosition, store);
  Storage().PreventResize = true;
}

QString TPreferences::ImageDirectory() const {
  if (!DirImageDefault.isEmpty()) return DirImageDefault;
  return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/Reruvudod";
}

TKeyStore& TPreferences::Keys() const { return store_ ? *store_ : TKeyStore::User(); }

QStringList TPreferences::SparseValueNames() {
  return {QStringLiteral("SunLatitude_Text"), QStringLiteral("SunLongitude_Text")};
}

void TPreferences::Restore() {
  TStoredModel::Restore();
  TKeyStore& keys = Keys();
  DiskMinFreeMB = Count(keys.Read(kPrefKey, kDiskMinFree).value_or(QString()), 0);
  // A missing value reads as "5", the same as the field's default.
  AlertAfter = Count(keys.Read(kPrefKey, kAlertAfter).value_or(QStringLiteral("5")), 5);
  AlertCommand = keys.Read(kPrefKey, kAlertCommand).value_or(QString());
  const QStringList sun = SparseValueNames();
  SunLatitude = keys.Read(kPrefKey, sun[0]).value_or(QString()).trimmed();
  SunLongitude = keys.Read(kPrefKey, sun[1]).value_or(QString()).trimmed();
}

QList<QPair<QString, QString>> TPreferences::OptionalValues() const {
  return {{kDiskMinFree, QString::number(DiskMinFreeMB)},
          {kAlertAfter, QString::number(AlertAfter)},
          {kAlertCommand, AlertCommand}};
}

void TPreferences::Save() {
  TKeyStore& keys = Keys();
  TKeyStore::Transaction group(keys);
  TStoredModel::Save();
  // A fresh object on the same store holds only the field defaults, the measure for which optional
  // values are worth writing.
  const TPreferences defaults(store_);
  const auto now = OptionalValues(), initial = defaults.OptionalValues();
  // keys.Read yields a value when one is stored, so a value set back to its default is still
  // rewritten rather than left stale. One never changed and never stored stays absent.
  for (qsizetype i = 0; i < now.size(); ++i)
    if (now[i].second != initial[i].second || keys.Read(kPrefKey, now[i].first))
      keys.Write(kPrefKey, now[i].first, now[i].second);
  const QStringList sun = SparseValueNames();
  const QString place[] = {SunLatitude.trimmed(), SunLongitude.trimmed()};
  for (int i = 0; i < 2; ++i) {
    // An empty place is removed, so an unset store holds neither name.
    if (place[i].isEmpty())
      keys.DeleteValue(kPrefKey, sun[i]);
    else
      keys.Write(kPrefKey, sun[i], place[i]);
  }
  group.Commit();
}

bool TPreferences::SetOptionalValue(const QString& name, const QString& value) {
  const auto is = [&name](const QString& stored) { return name.compare(stored, Qt::CaseInsensitive) == 0; };
  if (is(kDiskMinFree))
    DiskMinFreeMB = Count(value, DiskMinFreeMB);
  else if (is(kAlertAfter))
    AlertAfter = Count(value, AlertAfter);
  else if (is(kAlertCommand))
    AlertCommand = value;
  else
    return false;
  for (const auto& [stored, text] : OptionalValues())
    if (is(stored)) Keys().Write(kPrefKey, stored, text);
  return true;
}
