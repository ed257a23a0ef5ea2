// The texts behind the visit log, the debug window and the session status
// window.  The windows only show them; the engine writes here, so the command-
// line collector and the tests read the same texts the user sees.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// A multi-line log text (visit log, debug window): lines joined with "\n".
class TLogText {
 public:
  void AppendLine(const QString& line);
  // The whole text; its length counts characters including the line breaks.
  const QString& Text() const { return text_; }
  QStringList Lines() const;
  int LineCount() const { return lineCount_; }
  void Clear();
  // Keeps a long-running log from growing without end: once the text has
  // 24500 characters or more, whole lines go from the top until at most 20000
  // remain.  The gap between the two limits means the cut happens rarely.
  void RemoveLines();
  // Called after every change, for a view.
  std::function<void()> OnChanged;
  // Finer news for a view that follows the text without reading it whole:
  // one line added at the end, whole lines gone from the top, all gone.
  std::function<void(const QString& line)> OnLineAppended;
  std::function<void(int lines)> OnLinesRemoved;
  std::function<void()> OnCleared;

  static constexpr int kTrimAt = 24500;
  static constexpr int kTrimTo = 20000;

 private:
  void Changed();

  QString text_;
  // Kept apart from the text: an empty first line and no line at all are both "".
  int lineCount_ = 0;
};

// The session status list: line i (from 0) is session i + 1, "n: text".
class TSessionList {
 public:
  // n lines "n: Idle"; the selection goes with the old lines.
  void Rebuild(int maxSessions);
  // Sets session n's line, adding empty lines up to it; the selection stays.
  // Numbers below 1 name no session and are ignored.
  void DispItem(int n, const QString& text);
  const QStringList& Lines() const { return lines_; }
  // The selected line, -1 none.
  int Selected = -1;
  // Called after every change, for a view.
  std::function<void()> OnChanged;
  // Finer news: line i (from 0) changed, or the list was made anew.
  std::function<void(int line)> OnLineChanged;
  std::function<void()> OnRebuilt;

 private:
  void Changed();

  QStringList lines_;
};
