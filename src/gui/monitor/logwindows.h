// The windows that follow the engine: the visit log, the debug window and the
// session status window.  Each shows one of the engine's text models and
// follows its changes line by line, so a long log never reloads as a whole.
//
// The main window makes them at start-up over the engine's models and puts
// each into a QMdiSubWindow, keeping that sub-window's placement in the
// form's section (TWindowPlacement(sub, TLogForm::Section)):
//   auto* log = new TLogForm(engine.VisitLog);        // "Web Cam Visit Log"
//   auto* debug = new TDebugForm(engine.DebugLog);    // "Debug Window"
//   auto* stat = new TStatForm(engine.SessionList, engine.DebugLog);  // "Session Status "
//   stat->StateReport = [&](int n) {
//     return SessionStateReport(engine.DebugLinesOn, engine.Sessions[n].Client.get());
//   };
// The engine's LogStatus goes to log->SetStatus(0, text).  Stop Session reads
// the selected line from engine.SessionList.Selected, which the list keeps.
#pragma once

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QWidget>
#include <functional>

class QLabel;
class QListWidget;
class QStatusBar;
class THttpCli;
class TLogText;
class TSessionList;

// A read-only text that follows a TLogText: new lines are added at the end
// (scrolling along only when the view was at the end), trimmed lines leave
// the top.
class TLogTextView : public QPlainTextEdit {
 public:
  TLogTextView(TLogText& log, const QString& name, QWidget* parent = nullptr);

 private:
  void Reload(const TLogText& log);
  void AppendLine(const QString& line);
  void RemoveTop(int lines);

  bool hasLines_ = false;  // an empty first line and no line look alike
  bool follow_ = true;     // new lines scroll the view along
};

// The visit log: its text `Info` and a status bar `Status` of two panels;
// panel 0 is the engine's transient status line.
class TLogForm : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TLogForm)

 public:
  static constexpr const char* Section = "LogForm";
  explicit TLogForm(TLogText& log, QWidget* parent = nullptr);
  void SetStatus(int panel, const QString& text);
  QString StatusText(int panel) const;
  TLogTextView* Info() const { return info_; }
  QSize sizeHint() const override { return {314, 300}; }

 private:
  TLogTextView* info_;
  QLabel* panels_[2];
};

// The debug window: the request and response trace in `dwindow`.
class TDebugForm : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TDebugForm)

 public:
  static constexpr const char* Section = "DebugForm";
  explicit TDebugForm(TLogText& log, QWidget* parent = nullptr);
  TLogTextView* dwindow() const { return text_; }
  QSize sizeHint() const override { return {273, 180}; }

 private:
  TLogTextView* text_;
};

// The name of an HTTP client's state; "Unknown" for any other number.
QString HttpStateName(int state);
// What a double-click on a session line reports: "State:=<name>  ReasonPhrase=<phrase>"
// for the session's client; empty (nothing reported) while debug lines are
// off or when the session never had a client.
QString SessionStateReport(bool debugLinesOn, const THttpCli* client);

// The session status window: one line per session in the list `Conns`.
class TStatForm : public QWidget {
  Q_DECLARE_TR_FUNCTIONS(TStatForm)

 public:
  static constexpr const char* Section = "StatForm";
  // debugLog: where a double-click's report goes.
  TStatForm(TSessionList& sessions, TLogText& debugLog, QWidget* parent = nullptr);
  // The report of session n (1-based); empty reports nothing.
  std::function<QString(int session)> StateReport;
  // A double-click: the selected session's report, as "n: report", to the debug log.
  void ConnsDblClick();
  QListWidget* Conns() const { return conns_; }
  QSize sizeHint() const override { return {241, 166}; }

 private:
  void Reload();
  void LineChanged(int line);
  void SelectionChanged();

  TSessionList& sessions_;
  TLogText& debugLog_;
  QListWidget* conns_;
};
