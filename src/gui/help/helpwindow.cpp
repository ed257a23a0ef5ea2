/*
 * Shows the program's HTML help in a single window. HelpDir picks the folder of pages, HelpPage
 * turns a topic number into a file path through a fixed table, and THelpWindow::Instance creates
 * the window on first use. ShowTopic loads the page, and when a modal dialog is active it makes
 * the window modal so it can be used on top of that dialog; hideEvent makes it non-modal again.
 */
#include "gui/help/helpwindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr QSize kDefaultSize(640, 520);

struct TTopicPage {
  int topic;
  const char* page;
};

// Topic numbers come from HelpTopic; a number missing here opens the contents page.
constexpr TTopicPage kTopics[] = {
    {HelpTopic::Contents, "index.html"},
    {HelpTopic::MainWindows, "main-windows.html"},
    {HelpTopic::WebCams, "web-cams.html"},
    {HelpTopic::ViewEditImages, "view-edit-images.html"},
    {HelpTopic::SiteEditor, "site-editor.html"},
    {HelpTopic::SiteFiles, "site-files.html"},
    {HelpTopic::Preferences, "preferences.html"},
    {HelpTopic::Collector, "collector.html"},
};

// A folder counts as installed help only if its index.html exists.
bool HasContents(const QString& dir) { return QFileInfo::exists(dir + QStringLiteral("/index.html")); }

}  // namespace

QString HelpDir() {
  // A set environment variable wins outright; its folder is not checked for pages.
  const QString fromEnv = qEnvironmentVariable("RERUVUDOD_HELP_DIR");
  if (!fromEnv.isEmpty()) return fromEnv;
  const QString installed =
      QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/reruvudod/help"));
  if (HasContents(installed)) return installed;
  // The source tree's help folder, fixed at build time, is the last fallback when the installed
  // folder has no index.html.
  return QStringLiteral(RV_SOURCE_HELP_DIR);
}

QString HelpPage(int topic) {
  for (const TTopicPage& t : kTopics)
    if (t.topic == topic) return HelpDir() + u'/' + QLatin1String(t.page);
  return HelpDir() + QStringLiteral("/index.html");
}

THelpWindow& THelpWindow::Instance() {
  // Has no parent and is never deleted; it lives until the program ends.
  static THelpWindow* window = new THelpWindow;
  return *window;
}

THelpWindow::THelpWindow() : QWidget(nullptr, Qt::Window), browser_(new QTextBrowser(this)) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(tr("Reruvudod Help"));
  // Closing the help window, even as the last visible one, does not end the program.
  setAttribute(Qt::WA_QuitOnClose, false);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(true);
  // Lets the pages' relative links and images resolve inside the help folder.
  browser_->setSearchPaths({HelpDir()});

  auto* contents = new QPushButton(tr("&Contents"), this);
  contents->setObjectName(QStringLiteral("HelpContents"));
  auto* back = new QPushButton(tr("&Back"), this);
  back->setObjectName(QStringLiteral("HelpBack"));
  auto* close = new QPushButton(tr("Close"), this);
  close->setObjectName(QStringLiteral("HelpClose"));
  connect(contents, &QPushButton::clicked, this, [this] { ShowTopic(HelpTopic::Contents); });
  connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
  // The Back button is enabled only while the browser has history to go back to.
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  // Escape leaves help as it leaves the dialogs it is opened from.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &QWidget::close);
  back->setEnabled(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(contents);
  buttons->addWidget(back);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(browser_);
  resize(kDefaultSize);
}

void THelpWindow::ShowTopic(int topic) {
  browser_->setSource(QUrl::fromLocalFile(HelpPage(topic)));
  // Asked from a modal dialog (the site editor's Help), a plain window would
  // be blocked until the dialog closes: it comes as a modal window of its
  // own then, on top of the dialog, and plain again once closed.
  QWidget* modal = QApplication::activeModalWidget();
  // Modality is changed only while the window is hidden, hence the hide before it; a window
  // already modal is left as it is.
  if (modal && modal != this && windowModality() == Qt::NonModal) {
    hide();
    setWindowModality(Qt::ApplicationModal);
  }
  show();
  raise();
  activateWindow();
}

void THelpWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // Going back to non-modal on every hide lets the next ShowTopic decide afresh whether a modal
  // dialog is active.
  if (windowModality() != Qt::NonModal) setWindowModality(Qt::NonModal);
}

void ShowHelp(int topic) { THelpWindow::Instance().ShowTopic(topic); }
