#include "app/collect_engine.h"

#include "alerts/alerts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/collector.h"
#include "common/datetime.h"
#include "common/enginereport.h"
#include "engine/sitetable.h"
#include "engine/sound.h"
#include "engine/viewoptions.h"
#include "net/ras.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "sites/sitestore.h"
#include "publish/upload.h"
#include "timelapse/video/maketimelapse.h"

namespace {

constexpr int kExitFailure = 1;

// Visit-log lines (and debug lines when asked) on standard output, status
// texts on standard error; questions take their unattended answer.
class TConsoleReport : public TEngineReport {
 public:
  explicit TConsoleReport(bool debug) : debug_(debug) {}
  void VisitLogLine(const QString& line) override { PrintLine(stdout, line); }
  void LogStatus(const QString& text) override {
    if (!text.isEmpty()) PrintLine(stderr, text);
  }
  void DebugLine(const QString& line) override {
    if (debug_) PrintLine(stdout, line);
  }
  void PicturesStatus(int, const QString& text) override {
    if (!text.isEmpty()) PrintLine(stderr, text);
  }
  void Beep() override { MessageBeep(); }
  void WarningBeep() override { HandBeep(); }
  void PlaySound(const QString& fileName) override { XPlaySound(fileName); }
  void ErrorMessage(const QString& text) override { PrintLine(stderr, text); }
  TAnswer Ask(const QString& question, TAnswer unattended) override {
    const char* answer = unattended == TAnswer::Yes ? "Yes" : unattended == TAnswer::No ? "No" : "Cancel";
    PrintLine(stderr, QString(question).replace(u'\n', u' ') + QStringLiteral(" ") + QLatin1String(answer));
    return unattended;
  }

 private:
  bool debug_;
};

// SIGINT and SIGTERM arrive as an event of the loop: the handler only writes
// a byte, everything else happens on the one thread.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

class TStopSignals {
 public:
  explicit TStopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
      throw std::runtime_error("cannot watch for signals");
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
      char byte;
      [[maybe_unused]] const ssize_t ignored = ::read(signalPipe[0], &byte, 1);
      Stopped = true;
      if (onStop_) onStop_();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
  }
  ~TStopSignals() {
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    notifier_.reset();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
  }
  bool Stopped = false;

 private:
  std::function<void()> onStop_;
  std::unique_ptr<QSocketNotifier> notifier_;
};

// The run's own waits: everything happens in events, so the conditions
// only need a look now and then.
void Idle() { Clock().PumpEvents(200); }

int SiteNumber(const SiteTable& sites, const QString& title) {
  for (int site = 1; site <= sites.SiteCount(); ++site)
    if (sites.Title(site).compare(title, Qt::CaseInsensitive) == 0) return site;
  throw std::runtime_error(QStringLiteral("no site titled \"%1\"").arg(title).toStdString());
}

}  // namespace

void PrintLine(FILE* stream, const QString& line) {
  std::fputs((line + u'\n').toLocal8Bit().constData(), stream);
  // Lines appear as they happen, also when the output goes to a pipe or file.
  std::fflush(stream);
}

int RunCollection(TKeyStore& keys, TPreferences& prefs, const TCollectRun& run,
                  TCollectCommand command, const QString& title) {
  if (run.Sessions > 0) prefs.MaxSessions = run.Sessions;
  TConsoleReport report(run.Debug);
  TSiteStore store(prefs, &keys);
  SiteTable sites(store, prefs, report);
  sites.SetSitesList(store.SiteList());
  TViewOptions view(&keys);
  view.Restore();
  view.WinDebug = run.Debug;
  TRAS ras;
  TCollector engine(sites, prefs, view, ras, report);
  engine.GifEnabled = run.Gif;
  engine.RecycleDisplaySlots = true;
  TAlerts alerts([&prefs] { return prefs.AlertCommand; },
                 [&engine](const QString& line) { engine.OutsideDebugLine(line); },
                 [&engine](const QString& line) { engine.OutsideLogLine(line); });
  engine.OnAlert = [&alerts](const QString& site, const QString& state, const QString& detail) {
    alerts.Raise(site, state, detail);
  };
  TPublisher publisher([&report](const QString& line) { report.VisitLogLine(line); }, UploadFile);
  engine.UploadNewest = [&publisher](const SiteRecord& site, const QString& picture) {
    publisher.Submit(site.SiteTitle, {site.PublishURL, site.PublishUser, site.PublishPass, site.PublishPin}, picture);
  };
  bool failed = false;
  bool ended = false;
  engine.OnTerminate = [&] { ended = true; };
  TStopSignals stopSignals([&] {
    if (!ended) engine.doStopContClick();
  });
  engine.EnableTimer(true);

  switch (command) {
    case TCollectCommand::Once:
      engine.SelectedSite = SiteNumber(sites, title);
      engine.doSingleOnceClick();
      break;
    case TCollectCommand::AllOnce:
      // The engine returns silently when there is nothing to visit.
      if (sites.SiteCount() == 0) {
        report.LogStatus(QStringLiteral("Must Define a Web Cam Site First"));
        failed = true;
      } else {
        engine.doAllOnceClick();
      }
      break;
    case TCollectCommand::Auto:
      engine.EnableDailyVideos(store, [](const TTimeLapseOptions& options, const TTimeLapseEvents& events,
                                         TTimeLapseResult& result, QString& error) {
        try {
          result = MakeTimeLapse(options, events);
          return true;
        } catch (const std::exception& e) {
          error = QString::fromUtf8(e.what());
          return false;
        }
      });
      engine.doMultipleAutoClick();
      if (engine.CollectMode != cmMultipleAuto) {
        // With no sites at all the engine refuses without a word; a failed
        // run must still say why.
        if (sites.SiteCount() == 0)
          report.LogStatus(QStringLiteral("No Sites Have Auto Collection Specified"));
        failed = true;
      }
      // Runs until a signal stops the mode or the dial-up service ends it.
      while (!stopSignals.Stopped && !ended && engine.CollectMode == cmMultipleAuto) Idle();
      break;
  }
  // The sessions still running finish (or a signal stops them), then every
  // collected site's state is written back.
  while (engine.ActiveSessions > 0 && !stopSignals.Stopped && !ended) Idle();
  // The last picture's upload still goes out unless a signal said stop.
  while (publisher.Busy() && !stopSignals.Stopped) Idle();
  if (!ended) engine.doExitClick();
  alerts.WaitForCommands();
  if (engine.Failed) failed = true;
  return failed ? kExitFailure : 0;
}
