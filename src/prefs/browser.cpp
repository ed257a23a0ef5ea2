/*
 * Picks how to open a home page from the SelBrowser choice and turns the outcome into error-box
 * text. The default browser is reached only through the opener the caller passes in, and a missing
 * opener counts as a failure.
 */
#include "prefs/browser.h"

#include <QFileInfo>
#include <QProcess>

#include "prefs/preferences.h"

namespace {

bool ProgramFileExists(const QString& file) { return !file.isEmpty() && QFileInfo::exists(file); }

TBrowseResult OpenDefault(const QString& address, const TUrlOpener& openUrl) {
  if (!openUrl || !openUrl(DefaultBrowserAddress(address))) return TBrowseResult::OpenFailed;
  return TBrowseResult::Opened;
}

}  // namespace

QString DefaultBrowserAddress(const QString& address) {
  // An address with any dot is kept as given; "site" and "site/" both become "site/index.htm".
  if (address.contains(QLatin1Char('.'))) return address;
  QString result = address;
  if (!result.endsWith(QLatin1Char('/'))) result += QLatin1Char('/');
  return result + QStringLiteral("index.htm");
}

TBrowseResult DispHomePage(const TPreferences& prefs, const QString& address, const TUrlOpener& openUrl) {
  switch (prefs.SelBrowser) {
    case sbNetscape:
      // FileNetscape is only checked, never started; the page still goes to the default browser.
      if (!ProgramFileExists(prefs.FileNetscape)) return TBrowseResult::BrowserFileNotFound;
      return OpenDefault(address, openUrl);
    case sbExplorer:
      return OpenDefault(address, openUrl);
    case sbSpecific:
      if (!ProgramFileExists(prefs.FileBrowser)) return TBrowseResult::BrowserFileNotFound;
      // StartFailed comes only from here, and BrowseMessage gives it no text.
      if (!QProcess::startDetached(prefs.FileBrowser, {address})) return TBrowseResult::StartFailed;
      return TBrowseResult::Opened;
    default:
      return OpenDefault(address, openUrl);
  }
}

QString BrowseMessage(TBrowseResult result) {
  switch (result) {
    case TBrowseResult::BrowserFileNotFound: return QStringLiteral("Browser File Not Found");
    case TBrowseResult::OpenFailed: return QStringLiteral("Failed to Open Browser");
    default: return QString();
  }
}
