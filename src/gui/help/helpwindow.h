// The program's help: HTML pages shipped beside it, shown in one help window.
// Windows ask for a topic number; the table in helpwindow.cpp maps numbers to
// pages.
#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

namespace HelpTopic {
inline constexpr int Contents = 0;
inline constexpr int MainWindows = 11;
inline constexpr int WebCams = 12;
inline constexpr int ViewEditImages = 15;
inline constexpr int SiteEditor = 20;
inline constexpr int SiteFiles = 21;
inline constexpr int Preferences = 30;
inline constexpr int Collector = 40;
}  // namespace HelpTopic

// The folder of the help pages: $RERUVUDOD_HELP_DIR, else the installed
// share/reruvudod/help beside the program, else the source tree's help/.
QString HelpDir();
// The page of a topic (an unknown topic gives the contents).
QString HelpPage(int topic);

class THelpWindow : public QWidget {
  Q_OBJECT
 public:
  // The one help window, made on first use.
  static THelpWindow& Instance();
  void ShowTopic(int topic);
  QTextBrowser* Browser() const { return browser_; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  THelpWindow();
  QTextBrowser* browser_;
};

// Opens the help window at a topic.
void ShowHelp(int topic);
