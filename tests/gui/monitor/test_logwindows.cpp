// The visit log, debug and session status windows follow the engine's models.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "net/httpcli.h"
#include "prefs/logmodels.h"
#include "gui/monitor/logwindows.h"

namespace {

QStringList Items(const QListWidget* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  return items;
}

TEST(LogWindows, TextFollowsAppendsTrimsAndClears) {
  TLogText log;
  log.AppendLine("before the window");
  TDebugForm form(log);
  TLogTextView* view = form.findChild<TLogTextView*>("dwindow");
  ASSERT_NE(view, nullptr);
  const auto same = [&] { return view->toPlainText() == log.Text(); };
  EXPECT_TRUE(same());
  log.Clear();
  log.AppendLine("");  // an empty first line, then more: the break comes before each next line
  log.AppendLine("second");
  EXPECT_TRUE(same());
  // A long run with the writers' trimming: the view loses the same lines from the top.
  for (int i = 0; i < 25000; ++i) {
    log.AppendLine(QStringLiteral("%1 Site: Image Unchanged").arg(i));
    log.RemoveLines();
  }
  EXPECT_TRUE(same());
  EXPECT_EQ(view->document()->blockCount(), log.LineCount());
  // A single line longer than the limit goes as a whole, leaving nothing.
  log.AppendLine(QString(30000, 'x'));
  log.RemoveLines();
  EXPECT_EQ(log.LineCount(), 0);
  log.AppendLine("fresh");
  EXPECT_TRUE(same());
}

TEST(LogWindows, TheWindowMayGoBeforeItsModel) {
  TLogText log;
  TSessionList sessions;
  {
    TLogForm form(log);
    TStatForm stat(sessions, log);
  }
  log.AppendLine("after the window");
  log.RemoveLines();
  log.Clear();
  sessions.Rebuild(2);
  sessions.DispItem(3, "x");
  EXPECT_EQ(sessions.Lines().size(), 3);
}

TEST(LogWindows, VisitLogHasItsTextAndTwoStatusPanels) {
  TLogText log;
  TLogForm form(log);
  EXPECT_EQ(form.windowTitle(), "Web Cam Visit Log");
  log.AppendLine("Site: Image Unchanged");
  EXPECT_EQ(form.findChild<QPlainTextEdit*>("Info")->toPlainText(), "Site: Image Unchanged");
  form.SetStatus(0, "Loading Web Cam Site Details");
  form.SetStatus(1, "second");
  form.SetStatus(2, "no such panel");
  EXPECT_EQ(form.findChild<QLabel*>("Status0")->text(), "Loading Web Cam Site Details");
  EXPECT_EQ(form.StatusText(1), "second");
  form.SetStatus(0, QString());
  EXPECT_EQ(form.StatusText(0), "");
}

// The message panel keeps its full width in the window's default size, so
// the engine's longer messages show whole; a narrower window cuts the panels
// at its edge, and the tooltip still has the text.
TEST(LogWindows, MessagePanelKeepsItsWidth) {
  TLogText log;
  TLogForm form(log);
  form.resize(form.sizeHint());
  form.show();
  auto* panel = form.findChild<QLabel*>("Status0");
  const QString text = "Must Select a Session to Stop";
  form.SetStatus(0, text);
  const int full = 300 * std::max(96, panel->logicalDpiX()) / 96;
  EXPECT_EQ(panel->width(), full);
  EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(text));
  form.resize(150, 300);
  EXPECT_EQ(panel->width(), full);
  EXPECT_LE(form.minimumSizeHint().width(), 150);
  EXPECT_EQ(panel->toolTip(), text);
}

// A log follows its newest line in every window size, and stays where the
// user scrolled up to until they come back to the end.
TEST(LogWindows, FollowsNewLinesAfterResizingAndStaysWhenScrolledUp) {
  TLogText log;
  TLogForm form(log);
  form.resize(314, 300);
  form.show();
  QScrollBar* bar = form.Info()->verticalScrollBar();
  const auto add = [&](int n) {
    for (int i = 0; i < n; ++i) log.AppendLine(QStringLiteral("Site: Image Unchanged %1").arg(log.LineCount()));
  };
  const auto atEnd = [&] { return bar->maximum() > 0 && bar->value() == bar->maximum(); };
  add(200);
  EXPECT_TRUE(atEnd());
  // Maximised and restored: the end of the big window is no longer the end.
  form.resize(314, 3000);
  form.resize(314, 300);
  EXPECT_TRUE(atEnd());
  add(5);
  EXPECT_TRUE(atEnd());
  // Scrolled up: new lines and a resize leave the view where it is.
  bar->setValue(10);
  add(5);
  form.resize(314, 280);
  add(1);
  EXPECT_EQ(bar->value(), 10);
  bar->setValue(bar->maximum());
  add(5);
  EXPECT_TRUE(atEnd());
}

TEST(SessionStatus, ListFollowsRebuildAndDispItem) {
  TLogText debug;
  TSessionList sessions;
  sessions.Rebuild(4);
  TStatForm form(sessions, debug);
  QListWidget* conns = form.findChild<QListWidget*>("Conns");
  ASSERT_NE(conns, nullptr);
  EXPECT_EQ(Items(conns), (QStringList{"1: Idle", "2: Idle", "3: Idle", "4: Idle"}));
  sessions.Rebuild(6);  // what Apply does after MaxSessions went from 4 to 6
  EXPECT_EQ(Items(conns), (QStringList{"1: Idle", "2: Idle", "3: Idle", "4: Idle", "5: Idle", "6: Idle"}));

  sessions.Rebuild(3);
  conns->setCurrentRow(1);  // the user picks session 2
  EXPECT_EQ(sessions.Selected, 1);
  sessions.DispItem(5, "Cam - Waiting for Header");
  EXPECT_EQ(Items(conns), (QStringList{"1: Idle", "2: Idle", "3: Idle", "", "5: Cam - Waiting for Header"}));
  sessions.DispItem(2, "Cam - Connecting");
  EXPECT_EQ(conns->currentRow(), 1);  // Stop Session still finds the user's line
  EXPECT_EQ(sessions.Selected, 1);
  EXPECT_EQ(Items(conns), sessions.Lines());
  sessions.Rebuild(2);
  EXPECT_EQ(sessions.Selected, -1);
  EXPECT_TRUE(conns->selectedItems().isEmpty());
}

TEST(SessionStatus, DoubleClickReportsTheSelectedSessionToTheDebugLog) {
  THttpCli client;  // a fresh client: "Ready", no status line yet
  const struct {
    bool debugLinesOn;
    int selected;  // line index, -1 none
    bool hasClient;
    QString line;  // the debug line, empty for none
  } cases[] = {
      {true, 2, true, "3: State:=Ready  ReasonPhrase="},
      {false, 2, true, ""},   // debug lines off: nothing
      {true, -1, true, ""},   // no line selected
      {true, 0, false, ""},   // a session that never had a client
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.toStdString());
    TLogText debug;
    TSessionList sessions;
    sessions.Rebuild(4);
    TStatForm form(sessions, debug);
    QList<int> asked;
    form.StateReport = [&](int session) {
      asked << session;
      return SessionStateReport(c.debugLinesOn, c.hasClient ? &client : nullptr);
    };
    form.Conns()->setCurrentRow(c.selected);
    form.ConnsDblClick();
    EXPECT_EQ(debug.Text(), c.line);
    EXPECT_EQ(asked, c.selected >= 0 ? QList<int>{c.selected + 1} : QList<int>{});
  }
}

TEST(SessionStatus, StateNames) {
  const QStringList names = {"Ready", "Not Connected", "DNS Lookup", "Waiting Header", "Waiting Body", "Aborting"};
  for (int state = 0; state < names.size(); ++state) EXPECT_EQ(HttpStateName(state), names[state]);
  EXPECT_EQ(HttpStateName(6), "Unknown");
  EXPECT_EQ(HttpStateName(-1), "Unknown");
}

}  // namespace
