// Alerts of a long unattended run: a desktop notification through the
// freedesktop notification service, and the user's alert command.  Both are
// fire-and-forget: nothing here may hold up or stop collecting.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class TAlerts : public QObject {
 public:
  // command: returns the program to run now (the preference, read at each
  // alert); debug: where the command's output goes; log: a command that
  // cannot start or had to be killed.
  TAlerts(std::function<QString()> command, std::function<void(const QString&)> debug,
          std::function<void(const QString&)> log, QObject* parent = nullptr);
  ~TAlerts() override;

  // state: "offline", "stale", "back" or "disk".
  void Raise(const QString& site, const QString& state, const QString& detail);

  // Waits for the commands still running (each within its time limit), so
  // that a short run does not end its last alert's command.
  void WaitForCommands();

  // Time a command may run before it is killed: 30 s, or
  // $RERUVUDOD_ALERT_TIMEOUT_MS for tests.
  static int CommandTimeoutMs();

 private:
  void Notify(const QString& site, const QString& state, const QString& detail);
  void RunCommand(const QString& program, const QString& site, const QString& state,
                  const QString& detail);

  std::function<QString()> command_;
  std::function<void(const QString&)> debug_;
  std::function<void(const QString&)> log_;
};
