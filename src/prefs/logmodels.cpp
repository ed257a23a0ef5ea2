/*
 * Keeps log texts and the session list as plain data and reports each change through optional
 * callbacks. The specific callback runs first and OnChanged last, so a view that follows single
 * lines gets the detail before the general news.
 */
#include "prefs/logmodels.h"

#include <algorithm>

void TLogText::AppendLine(const QString& line) {
  if (lineCount_ > 0) text_ += QLatin1Char('\n');
  text_ += line;
  ++lineCount_;
  if (OnLineAppended) OnLineAppended(line);
  Changed();
}

QStringList TLogText::Lines() const {
  if (lineCount_ == 0) return {};
  return text_.split(QLatin1Char('\n'));
}

void TLogText::Clear() {
  text_.clear();
  lineCount_ = 0;
  if (OnCleared) OnCleared();
  Changed();
}

void TLogText::RemoveLines() {
  if (text_.size() < kTrimAt) return;
  // Find where the kept text begins, then cut once: deleting line by line
  // would move the rest of a long text for every line.
  qsizetype cut = 0;
  int removed = 0;
  // For example, 24999 characters as 25 lines of 999 joined by breaks: each pass cuts 1000, and
  // after five passes 19999 remain, so removed is 5. A last line with no break goes whole, which
  // leaves the text empty.
  while (text_.size() - cut > kTrimTo) {
    const qsizetype lineBreak = text_.indexOf(QLatin1Char('\n'), cut);
    ++removed;
    if (lineBreak < 0) {
      cut = text_.size();
      break;
    }
    cut = lineBreak + 1;
  }
  text_.remove(0, cut);
  lineCount_ -= removed;
  if (OnLinesRemoved) OnLinesRemoved(removed);
  Changed();
}

void TLogText::Changed() {
  if (OnChanged) OnChanged();
}

void TSessionList::Rebuild(int maxSessions) {
  lines_.clear();
  Selected = -1;
  for (int n = 1; n <= maxSessions; ++n) lines_.append(QString::number(n) + QStringLiteral(": Idle"));
  if (OnRebuilt) OnRebuilt();
  Changed();
}

void TSessionList::DispItem(int n, const QString& text) {
  if (n < 1) return;
  const qsizetype before = lines_.size();
  while (lines_.size() < n) lines_.append(QString());
  lines_[n - 1] = QString::number(n) + QStringLiteral(": ") + text;
  if (OnLineChanged)
    for (qsizetype i = std::min(before, qsizetype(n - 1)); i < n; ++i) OnLineChanged(int(i));
  Changed();
}

void TSessionList::Changed() {
  if (OnChanged) OnChanged();
}
