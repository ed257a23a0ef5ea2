/*
 * Raises an alert in two independent ways: a desktop notification sent over the D-Bus session bus
 * without waiting for a reply, and the user's command started as a child QProcess with the site,
 * state and detail as arguments and as environment variables. Each command is parented to the
 * TAlerts object and has its own single-shot kill timer. Its merged output is capped at 64 KiB and
 * goes to the debug callback line by line when it ends. WaitForCommands finds these children
 * through findChildren and lets them finish before a run ends; destroying the object kills any
 * still running.
 */
#include "alerts/alerts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTimer>
#include <QVariantMap>
#include <memory>

namespace {

constexpr int kDefaultTimeoutMs = 30000;
// A chatty command gets its first lines shown, not an unbounded log.
constexpr qint64 kMaxOutputBytes = 64 * 1024;

}  // namespace

TAlerts::TAlerts(std::function<QString()> command, std::function<void(const QString&)> debug,
                 std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), command_(std::move(command)), debug_(std::move(debug)), log_(std::move(log)) {}

// Commands still running are killed with their QProcess children.
TAlerts::~TAlerts() = default;

int TAlerts::CommandTimeoutMs() {
  bool ok = false;
  const int ms = qEnvironmentVariableIntValue("RERUVUDOD_ALERT_TIMEOUT_MS", &ok);
  // A missing variable, or one that is not a number, zero or negative, falls back to 30000; "1500"
  // gives 1500 ms.
  return ok && ms > 0 ? ms : kDefaultTimeoutMs;
}

void TAlerts::WaitForCommands() {
  for (QProcess* process : findChildren<QProcess*>()) {
    // Blocks the caller: each running command gets up to the full limit in turn, so waits add up
    // across commands.
    if (process->state() != QProcess::NotRunning && !process->waitForFinished(CommandTimeoutMs())) {
      log_(QStringLiteral("Alert command %1: killed after %2 ms").arg(process->program()).arg(CommandTimeoutMs()));
      process->kill();
      // After the kill it waits again, so that the process is reaped and its finished signal is
      // queued for the event processing below.
      process->waitForFinished();
    }
  }
  // Their output and ends reach the lines before the run ends.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void TAlerts::Raise(const QString& site, const QString& state, const QString& detail) {
  Notify(site, state, detail);
  // The command is read anew at each alert, so a changed preference applies to the next one; a
  // blank or all-whitespace setting runs nothing, while the notification is still sent.
  const QString program = command_ ? command_().trimmed() : QString();
  if (!program.isEmpty()) RunCommand(program, site, state, detail);
}

void TAlerts::Notify(const QString& site, const QString& state, const QString& detail) {
  // No session bus (a server, a cron job): no notification, and no waiting.
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  // Under the freedesktop notification spec, urgency 1 is normal, used for a camera coming back,
  // and 2 is critical, used for every other state.
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(state == QStringLiteral("back") ? 1 : 2)));
  // Follows the Notify signature: application name, replaces-id 0 for a new notification, icon,
  // summary such as "Garden: offline", body, no actions, hints, and -1 for the server's default
  // expiry.
  call << QStringLiteral("Reruvudod") << uint(0) << QStringLiteral("camera-web")
       << QStringLiteral("%1: %2").arg(site, state) << detail << QStringList() << hints << int(-1);
  // Asynchronous: a notification service that hangs holds up nothing.
  bus.call(call, QDBus::NoBlock);
}

void TAlerts::RunCommand(const QString& program, const QString& site, const QString& state,
                         const QString& detail) {
  // Owned by this object, so WaitForCommands finds it and it goes with TAlerts unless deleteLater
  // removes it first.
  auto* process = new QProcess(this);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("RERUVUDOD_SITE"), site);
  env.insert(QStringLiteral("RERUVUDOD_STATE"), state);
  env.insert(QStringLiteral("RERUVUDOD_DETAIL"), detail);
  process->setProcessEnvironment(env);
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  // A child of the process, so the timer is deleted along with it.
  auto* limit = new QTimer(process);
  limit->setSingleShot(true);
  const QString name = QStringLiteral("Alert command %1").arg(program);
  // Shared because both the readyRead slot and finish use it after RunCommand has returned.
  auto output = std::make_shared<QByteArray>();
  connect(process, &QProcess::readyRead, process, [process, output] {
    const QByteArray chunk = process->readAll();
    // readAll always runs, so the pipe keeps draining, but only the first 64 KiB are kept. For
    // example, with 60 KiB held, a 10 KiB chunk adds 4 KiB, and later chunks are dropped.
    if (output->size() < kMaxOutputBytes) output->append(chunk.left(kMaxOutputBytes - output->size()));
  });
  connect(limit, &QTimer::timeout, process, [this, process, name] {
    log_(name + QStringLiteral(": killed after %1 ms").arg(CommandTimeoutMs()));
    process->kill();
  });
  // Shared by the normal end and the start failure. deleteLater lets the signal handler return
  // before the process object goes.
  const auto finish = [this, process, name, output](const QString& how) {
    output->append(process->readAll());
    // Each non-empty output line becomes its own debug line, prefixed with the command's name, and
    // a last line then tells how the command ended.
    for (const QByteArray& line : output->split('\n'))
      if (!line.isEmpty()) debug_(name + QStringLiteral(": ") + QString::fromLocal8Bit(line));
    debug_(name + QStringLiteral(": ") + how);
    process->deleteLater();
  };
  connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
    finish(status == QProcess::CrashExit ? QStringLiteral("ended by a signal")
                                         : QStringLiteral("exit status %1").arg(code));
  });
  connect(process, &QProcess::errorOccurred, process, [this, finish, process](QProcess::ProcessError error) {
    // For a crash, a timeout, or a read or write error, finished follows and reports the end. Only
    // a failure to start never emits finished, so only it is finished here.
    if (error != QProcess::FailedToStart) return;
    log_(QStringLiteral("Alert command cannot start: ") + process->errorString());
    finish(QStringLiteral("not started"));
  });
  // The timer counts from the start call; its timeout kills the process, which then ends through
  // finished like any other.
  limit->start(CommandTimeoutMs());
  // No shell: the title and texts reach the program as they are.
  process->start(program, {site, state, detail});
}
