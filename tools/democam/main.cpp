// reruvudod-democam: plays web cameras over HTTP on 127.0.0.1, good ones and
// misbehaving ones, for first runs, tests and soak runs of the collector.
#include <QGuiApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>

#include "options.h"
#include "pictures/fileformat.h"
#include "server.h"

namespace {

int fail(const QString& message, const char* usage = "") {
  std::fprintf(stderr, "reruvudod-democam: %s\n%s", qPrintable(message), usage);
  return usage[0] ? 2 : 1;
}

// SIGINT and SIGTERM arrive as readable data on a descriptor, so the event
// loop ends normally.  Blocked before any thread starts, so none takes them.
int stopSignalDescriptor() {
  sigset_t stopSet;
  sigemptyset(&stopSet);
  sigaddset(&stopSet, SIGINT);
  sigaddset(&stopSet, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
  return signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK);
}

// Written under a temporary name and renamed, so a reader never sees half a port.
bool writePortFile(const QString& path, quint16 port) {
  QSaveFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(QByteArray::number(port) + '\n') > 0 &&
         file.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  TDemoOptions options;
  if (const QString error = ParseDemoOptions(args, options); !error.isEmpty())
    return fail(error, kDemoUsage);
  if (options.Help) {
    std::printf("%s", kDemoUsage);
    return 0;
  }
  if (options.Version) {
    std::printf("reruvudod-democam %s\n", RV_VERSION);
    return 0;
  }

  const int stopSignals = stopSignalDescriptor();
  std::signal(SIGPIPE, SIG_IGN);  // a client that went away is not our end
  // Captions need fonts, hence a GUI application, but never a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  PGInitialize();

  TDemoServer server(options);
  if (const QString error = server.Listen(); !error.isEmpty())
    return fail(QStringLiteral("cannot listen on 127.0.0.1:%1: %2").arg(options.Port).arg(error));
  if (!options.PortFile.isEmpty() && !writePortFile(options.PortFile, server.Port()))
    return fail("cannot write " + options.PortFile);
  std::printf("listening on 127.0.0.1:%u\n", unsigned(server.Port()));
  std::fflush(stdout);

  QSocketNotifier stop(stopSignals, QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, &application, &QCoreApplication::quit);
  return application.exec();
}
