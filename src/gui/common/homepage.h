// The main window's DispHomePage: opens an address in the browser chosen in
// the preferences and shows a failure in an error box.  Used by "View &Home
// Page" (with the selected site's SiteURL) and by the site editor's "Test
// Site URL" and "Test Image":
//   ShowHomePage(prefs, record.SiteURL, mainWindow, [] { MessageBeep(); });
#pragma once

#include <QString>
#include <functional>

#include "prefs/browser.h"

class QWidget;
class TPreferences;

// The desktop's handler for web addresses (QDesktopServices); an address
// without a scheme is taken as a web address, as a user would type it.
bool OpenWithDesktop(const QString& address);

// beep: the default beep when a named browser will not start; none:
// QApplication::beep.  openUrl: the default browser; none: OpenWithDesktop.
TBrowseResult ShowHomePage(const TPreferences& prefs, const QString& address, QWidget* parent = nullptr,
                           const std::function<void()>& beep = {}, const TUrlOpener& openUrl = {});
