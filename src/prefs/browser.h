// Showing a site's home page in the browser chosen in the preferences.  The
// core decides what to start and how a failure reads; the window layer shows
// the failure and supplies the desktop's handler for web addresses.
#pragma once

#include <QString>
#include <functional>

class TPreferences;

enum class TBrowseResult {
  Opened,
  BrowserFileNotFound,  // the program named for the choice is missing
  StartFailed,          // the named program would not start: a beep, no box
  OpenFailed,           // the desktop's handler refused the address
};

// Hands an address to the desktop's default browser; false when that failed.
using TUrlOpener = std::function<bool(const QString& address)>;

// The address the default browser is given: an address without any dot is
// taken for a bare host and gets "/" (unless it ends in one) and "index.htm".
QString DefaultBrowserAddress(const QString& address);

// Opens `address` by the preference SelBrowser.  Neither dynamic data
// exchange nor OLE automation exists here, so "Netscape (DDE)" and "Internet
// Explorer (OLE)" use the default browser; the Netscape choice still wants its
// program file to exist, as before.  "Specific Browser" starts FileBrowser
// with the address as its one argument (no shell in between).
TBrowseResult DispHomePage(const TPreferences& prefs, const QString& address, const TUrlOpener& openUrl);

// The text of the error box for a result; empty when no box is shown.
QString BrowseMessage(TBrowseResult result);
