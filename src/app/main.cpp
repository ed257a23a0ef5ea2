// The desktop program: one instance per program file, a splash window while
// the windows are made, then the main window until Exit.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "alerts/alerts.h"
#include "gui/common/asker.h"
#include "gui/common/translations.h"
#include "engine/collector.h"
#include "gui/mainwindow/singleinstance.h"
#include "gui/mainwindow/mainwindow.h"
#include "gui/mainwindow/splash.h"
#include "net/ras.h"
#include "pictures/fileformat.h"
#include "prefs/preferences.h"
#include "publish/upload.h"
#include "publish/uploadmodule.h"
#include "sites/siterecord.h"
#include "store/keystore.h"
#include "timelapse/encodermodule.h"

namespace {

const char* const kUsage =
    "usage: reruvudod [/gif] [--start multiple-auto|all-once] [--echo-log]\n"
    "       reruvudod --help | --version\n"
    "\n"
    "  /gif                 accept GIF pictures (first argument only)\n"
    "  --start COMMAND      start collecting once the window is up: multiple-auto or all-once\n"
    "  --echo-log           copy the visit log lines to standard output\n"
    "  --help               show this text\n"
    "  --version            show the version\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME, ...) are taken as well.\n";

// The optional GIF switch comes first; the start-up command after it.
// Returns what is wrong, empty when nothing is.
QString ParseStart(const QStringList& args, QString* start) {
  for (int i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--echo-log") || args[i] == QLatin1String("--exit-when-shown")) continue;
    if (args[i] == QLatin1String("--start")) {
      if (i + 1 >= args.size()) return QStringLiteral("--start needs multiple-auto or all-once");
      *start = args[++i];
      if (*start != QLatin1String("multiple-auto") && *start != QLatin1String("all-once"))
        return QStringLiteral("--start takes multiple-auto or all-once, not %1").arg(*start);
    } else if (args[i].startsWith(QLatin1String("--"))) {
      return QStringLiteral("unknown option %1").arg(args[i]);
    } else if (i > 0) {
      // A first argument that is not the GIF switch is left to it (it reads
      // only the first argument); a later one is a mistake.
      return QStringLiteral("unexpected argument %1").arg(args[i]);
    }
  }
  return {};
}

// --help and --version answer before the application starts, so they work
// without a display.
bool Asked(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (Asked(argc, argv, "--help") || Asked(argc, argv, "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (Asked(argc, argv, "--version")) {
    std::printf("reruvudod %s\n", RV_VERSION);
    return 0;
  }
  QApplication app(argc, argv);
  // No display name: the window manager would append it to every caption.
  QApplication::setApplicationName(QStringLiteral("Reruvudod"));
  QApplication::setApplicationVersion(QStringLiteral(RV_VERSION));
  QApplication::setWindowIcon(AppIcon());
  // The windows speak the user's language; dates and numbers they show
  // follow the same locale through the format settings.
  const TTranslations translations{QLocale()};
  QStringList args = QApplication::arguments().mid(1);
  QString start;
  if (const QString error = ParseStart(args, &start); !error.isEmpty()) {
    std::fprintf(stderr, "reruvudod: %s\n%s", qPrintable(error), kUsage);
    return 2;
  }

  TInstanceGuard instance(QApplication::applicationFilePath());
  if (!instance.First()) {
    MessageDlg(QCoreApplication::translate("main", "Application Already Running"), TMsgType::Error, QMessageBox::Cancel);
    return 1;
  }

  TSplashForm splash;
  splash.ShowNow();
  PGInitialize();
  TMainForm main(TKeyStore::User(), MakeDefaultRasBackend(), args);
  main.StartCommand = start;
  main.EchoLog = args.contains(QLatin1String("--echo-log"));
  TAlerts alerts([&main] { return main.Prefs().AlertCommand; },
                 [&main](const QString& line) { main.Engine().OutsideDebugLine(line); },
                 [&main](const QString& line) { main.Engine().OutsideLogLine(line); });
  main.Engine().OnAlert = [&alerts](const QString& site, const QString& state, const QString& detail) {
    alerts.Raise(site, state, detail);
  };
  // Daily videos go through the encoder module, loaded at the first video.
  main.Engine().EnableDailyVideos(main.SiteStore(), [](const TTimeLapseOptions& options,
                                                       const TTimeLapseEvents& events,
                                                       TTimeLapseResult& result, QString& error) {
    const TMakeTimeLapseFn make = LoadTimeLapseModule(error);
    return make && make(options, events, result, error);
  });
  TPublisher publisher([&main](const QString& line) { main.Engine().VisitLog.AppendLine(line); },
                       UploadThroughModule);
  main.Engine().UploadNewest = [&publisher](const SiteRecord& site, const QString& picture) {
    publisher.Submit(site.SiteTitle, {site.PublishURL, site.PublishUser, site.PublishPass, site.PublishPin}, picture);
  };
  main.Engine().EnableTimer(true);
  main.show();
  splash.close();
  // For start-up timing: end as soon as the window is up, touching nothing.
  if (args.contains(QLatin1String("--exit-when-shown"))) QTimer::singleShot(0, &app, [] { std::_Exit(0); });
  const int status = app.exec();
  // The window outlives the alerts: whatever it reports while closing raises none.
  main.Engine().OnAlert = nullptr;
  return status;
}
