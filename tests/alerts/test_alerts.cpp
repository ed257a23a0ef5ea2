// Alerts leave the program two ways: a notification on a real session bus
// (its own dbus-daemon, a small recording service), and the alert command,
// run without a shell, killed when it hangs, harmless when missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "alerts/alerts.h"
#include "support/netservers.h"
#include "support/testutil.h"

using namespace rvtest;

namespace {

QString ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct Alerts : testing::Test {
  TempDir dir;
  QString command;
  QStringList debug, log;
  TAlerts alerts{[this] { return command; }, [this](const QString& l) { debug << l; },
                 [this](const QString& l) { log << l; }};
  QString File(const char* name) const { return QString::fromStdString(dir.file(name)); }
  bool LineEnds(const QStringList& lines, const QString& end) const {
    for (const QString& l : lines)
      if (l.endsWith(end)) return true;
    return false;
  }
};

TEST_F(Alerts, NotificationReachesTheSessionBus) {
  QProcess daemon, recorder;
  const QString address = "unix:path=" + File("bus");
  daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address", "--address=" + address});
  ASSERT_TRUE(daemon.waitForReadyRead(10000)) << "no dbus-daemon";
  qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
  recorder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  recorder.start("/usr/bin/python3", {QStringLiteral(RV_SOURCE_TESTS_DIR) + "/alerts/notifyrecorder.py", File("calls")});
  ASSERT_TRUE(recorder.waitForReadyRead(10000));

  alerts.Raise("Harbour", "offline", "camera offline, 5 failed visits in a row (last: Error 404 Not Found)");
  EXPECT_TRUE(PumpUntil([&] { return !ReadAll(File("calls")).isEmpty(); }, 10000));
  EXPECT_EQ(ReadAll(File("calls")),
            "Reruvudod|Harbour: offline|camera offline, 5 failed visits in a row (last: Error 404 Not Found)\n");
  recorder.kill();
  daemon.kill();
  recorder.waitForFinished();
  daemon.waitForFinished();
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST_F(Alerts, CommandGetsArgumentsAndEnvironmentWithoutAShell) {
  const QString script = File("alert.sh");
  QFile f(script);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" \"$RERUVUDOD_SITE\" \"$RERUVUDOD_STATE\" \"$RERUVUDOD_DETAIL\" > \"$0.out\"\n"
          "echo sent mail\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  command = script;
  // A title a shell would expand stays as it is.
  alerts.Raise("Pier $(touch x) *", "stale", "camera stale; 5 visits");
  ASSERT_TRUE(PumpUntil([&] { return LineEnds(debug, "exit status 0"); }, 10000)) << debug.join('\n').toStdString();
  EXPECT_EQ(ReadAll(script + ".out"),
            "Pier $(touch x) *\nstale\ncamera stale; 5 visits\nPier $(touch x) *\nstale\ncamera stale; 5 visits\n");
  EXPECT_TRUE(LineEnds(debug, ": sent mail"));
  EXPECT_TRUE(log.isEmpty());
}

TEST_F(Alerts, HangingCommandIsKilledAndMissingOneIsLogged) {
  qputenv("RERUVUDOD_ALERT_TIMEOUT_MS", "300");
  const QString hang = File("hang.sh");
  QFile f(hang);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("#!/bin/sh\nexec sleep 600\n");
  f.close();
  f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  command = hang;
  alerts.Raise("Harbour", "offline", "detail");
  EXPECT_TRUE(PumpUntil([&] { return LineEnds(debug, "ended by a signal"); }, 10000));
  EXPECT_TRUE(LineEnds(log, "killed after 300 ms"));
  qunsetenv("RERUVUDOD_ALERT_TIMEOUT_MS");

  command = File("no-such-program");
  alerts.Raise("Harbour", "back", "detail");
  EXPECT_TRUE(PumpUntil([&] { return !log.filter("cannot start").isEmpty(); }, 10000));
}

}  // namespace
