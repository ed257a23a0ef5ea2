// An engine report that keeps every call, for tests to inspect.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "common/enginereport.h"

namespace rvtest {

class RecordingReport : public TEngineReport {
 public:
  QStringList visitLog;
  QStringList logStatus;  // every status text set, "" for a clear
  QStringList debug;
  QList<QPair<int, QString>> sessions;
  QList<QPair<int, QString>> mainStatus;
  QList<int> shownSlots;
  QStringList sounds;
  QStringList questions;
  int beeps = 0;
  // Answers given to Ask in turn; once used up, the unattended answer.
  QList<TAnswer> answers;

  void VisitLogLine(const QString& line) override { visitLog << line; }
  void LogStatus(const QString& text) override { logStatus << text; }
  void SessionLine(int session, const QString& text) override { sessions.append({session, text}); }
  void DebugLine(const QString& line) override { debug << line; }
  void MainStatus(int panel, const QString& text) override { mainStatus.append({panel, text}); }
  void SlotShown(int slot) override { shownSlots << slot; }
  void Beep() override { ++beeps; }
  void PlaySound(const QString& fileName) override { sounds << fileName; }
  QList<QPair<int, int>> health;  // (site, state) as reported
  void SiteHealth(int site, int state) override { health.append({site, state}); }
  TAnswer Ask(const QString& question, TAnswer unattended) override {
    questions << question;
    return answers.isEmpty() ? unattended : answers.takeFirst();
  }
};

}  // namespace rvtest
