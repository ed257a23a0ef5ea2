/*
 * Opens an address through DispHomePage with the caller's opener or the desktop handler. It beeps
 * when the result is StartFailed and shows any text BrowseMessage gives for the result in an error
 * box through the shared asker.
 */
#include "gui/common/homepage.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "gui/common/asker.h"

bool OpenWithDesktop(const QString& address) {
  const QUrl url = QUrl::fromUserInput(address);
  // An empty or unparseable address gives an invalid URL, so false comes back without asking the
  // desktop.
  return url.isValid() && QDesktopServices::openUrl(url);
}

TBrowseResult ShowHomePage(const TPreferences& prefs, const QString& address, QWidget* parent,
                           const std::function<void()>& beep, const TUrlOpener& openUrl) {
  const TBrowseResult result = DispHomePage(prefs, address, openUrl ? openUrl : TUrlOpener(OpenWithDesktop));
  if (result == TBrowseResult::StartFailed) {
    if (beep)
      beep();
    else
      QApplication::beep();
  }
  const QString message = BrowseMessage(result);
  if (!message.isEmpty()) MessageDlg(message, TMsgType::Error, QMessageBox::Ok, parent);
  return result;
}
