// reruvudod-collect: the program's sites and engine without windows, for
// servers and cron jobs.
//
//   reruvudod-collect [GLOBAL OPTIONS] COMMAND [ARGS]
//
// Global options come before the command.  Commands and options are tables
// below: a new command is one entry and one function.  Results go to standard
// output; errors to standard error with exit status 1 (2 for a mistake in the
// command line).
#include <QGuiApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <cstdio>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <csignal>
#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/collect_engine.h"
#include "engine/collector.h"
#include "common/datemask.h"
#include "common/datetime.h"
#include "common/suntimes.h"
#include "pictures/fileformat.h"
#include "prefs/preferences.h"
#include "engine/longrun.h"
#include "store/keystore.h"
#include "store/picturerecord.h"
#include "sites/sitefiles.h"
#include "sites/sitestore.h"
#include "camstream/ffmpeg/ffstream.h"
#include "gallery/gallerypassword.h"
#include "gallery/galleryserver.h"
#include "onvif/onvifclient.h"
#include "sites/camerasite.h"
#include "camstream/streamworker.h"
#include "timelapse/video/maketimelapse.h"

namespace {

// Status 1 is for a failed command; 2 is kept for command-line mistakes, which also print the
// usage text.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Out(const QString& line) { PrintLine(stdout, line); }

// A mistake in the command line.
class EUsage : public std::runtime_error {
 public:
  // The message is held as UTF-8 bytes; main turns it back with fromUtf8 before printing.
  explicit EUsage(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---- options and arguments ----

struct TOption {
  // Spelled with its dashes and matched exactly against the argument.
  const char* name;
  const char* value;  // nullptr: a flag without value
  // Shown beside the option in the usage text.
  const char* help;
};

// The arguments of a command, split by its table entry.
class TArgs {
 public:
  // The non-option arguments in order; SplitCommandArgs checks their count against the command's
  // names.
  QStringList Positional;

  bool Has(const QString& option) const { return options_.contains(option); }
  QString Value(const QString& option) const { return options_.value(option); }
  // A repeated option keeps its last value, since insert replaces the earlier one.
  void Set(const QString& option, const QString& value) { options_.insert(option, value); }

 private:
  QHash<QString, QString> options_;  // flags hold an empty value
};

// An exact, case-sensitive match; the first entry with that name wins.
const TOption* FindOption(const std::vector<TOption>& options, const QString& name) {
  for (const TOption& o : options)
    if (name == QLatin1String(o.name)) return &o;
  return nullptr;
}

// Takes the option at args[i] (and its value); returns the index after it.
qsizetype TakeOption(const QStringList& args, qsizetype i, const std::vector<TOption>& known,
                     TArgs& into) {
  const TOption* option = FindOption(known, args[i]);
  // An option that is not in the given table is a usage mistake, even if another command knows it.
  if (!option) throw EUsage(QStringLiteral("unknown option %1").arg(args[i]));
  if (!option->value) {
    into.Set(args[i], QString());
    return i + 1;
  }
  // A value option given as the last argument is a usage mistake: "--store" alone gives "--store
  // needs FILE".
  if (i + 1 >= args.size())
    throw EUsage(QStringLiteral("%1 needs %2").arg(args[i], QLatin1String(option->value)));
  // The next argument is taken as the value whatever it looks like, so "--store --gif" stores a
  // file named --gif.
  into.Set(args[i], args[i + 1]);
  return i + 2;
}

// Anything beginning with two dashes counts as an option; everything else is positional.
bool IsOption(const QString& arg) { return arg.startsWith(QStringLiteral("--")); }

// ---- what the commands work on ----

struct TGlobalOptions {
  QString StoreFile;  // empty: the user's store
  // Collection settings handed to RunCollection unchanged.
  TCollectRun Run;
};

// Only these may come before the command; a command's own options go after it.
const std::vector<TOption> kGlobalOptions = {
    {"--store", "FILE", "the settings store to use instead of the user's"},
    {"--gif", nullptr, "accept GIF pictures (like a first argument /gif)"},
    {"--sessions", "N", "download sessions side by side, 1 to 8 (default: the preference)"},
    {"--debug", nullptr, "print the debug lines (requests and header lines) too"},
};

void ApplyGlobalOptions(const TArgs& args, TGlobalOptions& options) {
  if (args.Has("--store")) options.StoreFile = args.Value("--store");
  if (args.Has("--gif")) options.Run.Gif = true;
  if (args.Has("--debug")) options.Run.Debug = true;
  if (args.Has("--sessions")) {
    bool ok = false;
    const int n = args.Value("--sessions").toInt(&ok);
    // Rejects non-numbers and counts outside 1 to kMaxSessionsLimit, so "0" or "two" is a usage
    // mistake.
    if (!ok || n < 1 || n > kMaxSessionsLimit) throw EUsage(QStringLiteral("--sessions takes 1 to 8"));
    options.Run.Sessions = n;
  }
}

// The store and the preferences, opened when the first command needs them.
class TCollectContext {
 public:
  // Keeps a copy of the options. Nothing is opened until Keys or Prefs is first called, so a
  // command that needs neither touches no store.
  explicit TCollectContext(const TGlobalOptions& options) : options_(options) {}

  TKeyStore& Keys() {
    // Without --store the shared user store is used and nothing is owned here.
    if (options_.StoreFile.isEmpty()) return TKeyStore::User();
    // The named store is opened once and kept for the rest of the run.
    if (!ownStore_) ownStore_ = std::make_unique<TKeyStore>(options_.StoreFile);
    return *ownStore_;
  }
  const TGlobalOptions& Options() const { return options_; }
  TPreferences& Prefs() {
    if (!prefs_) {
      // The preferences are built over whichever store Keys picks, and restored only on first use.
      prefs_ = std::make_unique<TPreferences>(&Keys());
      prefs_->Restore();
    }
    return *prefs_;
  }
  // Each call gives a new site store over the same preferences and keys.
  TSiteStore Sites() { return TSiteStore(Prefs(), &Keys()); }
  TSiteFiles SiteFiles() { return TSiteFiles(Prefs(), &Keys()); }

 private:
  TGlobalOptions options_;
  std::unique_ptr<TKeyStore> ownStore_;
  std::unique_ptr<TPreferences> prefs_;
};

// Import and export tell their lines on standard output; the replace
// question is answered by --replace.
class TConsoleUser : public TSiteFileUser {
 public:
  // replace is the fixed answer to every question Ask receives.
  explicit TConsoleUser(bool replace = false) : replace_(replace) {}
  void Status(const QString& text) override { Out(text); }
  TAnswer Ask(const QString& question) override {
    // Echoes the question with its automatic answer, so the output shows what was decided.
    Out(question + (replace_ ? QStringLiteral(" Yes") : QStringLiteral(" No")));
    return replace_ ? TAnswer::Yes : TAnswer::No;
  }

 private:
  bool replace_;
};

// ---- site commands ----

// A site whose camera is offline or stale says so in a column after a tab
// (titles may hold blanks); a healthy one has none.
int ListSites(TCollectContext& context, const TArgs&) {
  // Numbers count from 1, in the order the store lists its sites.
  const QStringList sites = context.Sites().SiteList();
  TPictureRecord record(context.Keys());
  for (qsizetype i = 0; i < sites.size(); ++i) {
    QString line = QStringLiteral("%1 %2").arg(i + 1).arg(sites[i]);
    const int health = record.Health(sites[i]).State;
    // Only a health other than hsOk adds a column: the line becomes "2 Front door", a tab, and the
    // health's name.
    if (health != hsOk) line += u'\t' + HealthName(health);
    Out(line);
  }
  return 0;
}

int ShowSite(TCollectContext& context, const TArgs& args) {
  const QString title = args.Positional[0];
  // Rejects a malformed title before it becomes part of the key path Sites\TITLE.
  TSiteStore::CheckTitle(title, false);
  if (!context.Keys().KeyExists(QStringLiteral("Sites\\") + title))
    throw std::runtime_error(QStringLiteral("no site titled \"%1\"").arg(title).toStdString());
  // The lower_bound below needs these sorted by name without regard to case.
  auto values = SortedSiteValues(context.Keys(), title);
  // Values stored only once set show as 0 until then.
  for (const QString& name : TSiteStore::OptionalValueNames()) {
    // Finds the place where a missing optional name belongs, so the inserted "0" keeps the list
    // sorted for the next search.
    const auto at = std::lower_bound(values.begin(), values.end(), name, [](const auto& v, const QString& n) {
      return v.first.compare(n, Qt::CaseInsensitive) < 0;
    });
    if (at == values.end() || at->first.compare(name, Qt::CaseInsensitive) != 0)
      values.insert(at, {name, QStringLiteral("0")});
  }
  // Read once for all values; without a place, sun-bound schedule values say so instead of giving
  // a time.
  const std::optional<TPlace> place = context.Prefs().SunPlace();
  for (const auto& [name, value] : values) {
    QString line = name + u'=' + value;
    // A bound that follows the sun shows what it means today.
    if (const auto bound = ReadSunBound(value); bound && name.startsWith(QStringLiteral("Sched"))) {
      // A name holding "End" in any case marks the bound as the end of the window for
      // SunBoundTime.
      const bool isEnd = name.contains(QStringLiteral("End"), Qt::CaseInsensitive);
      // No place means no computation; a place where SunBoundTime finds no time that day yields
      // nullopt and the "no sunrise" text.
      const auto today = place ? SunBoundTime(*bound, isEnd, DateOf(Now()), *place) : std::nullopt;
      line += place ? (today ? QStringLiteral("  (today %1)").arg(FormatDateTime("hh:nn", *today))
                             : QStringLiteral("  (today none: no sunrise)"))
                    : QStringLiteral("  (place not set)");
    }
    Out(line);
  }
  return 0;
}

int ImportSites(TCollectContext& context, const TArgs& args) {
  const QString file = args.Positional[0];
  // The site files reader takes a missing file for an empty one.
  if (!QFileInfo(file).isFile())
    throw std::runtime_error(QStringLiteral("%1: no such file").arg(file).toStdString());
  // With --replace every replace question answers Yes; without it, existing sites are kept.
  TConsoleUser user(args.Has("--replace"));
  context.SiteFiles().Import(file, user);
  return 0;
}

// The user's date and time format, as the site editor reads it, or ISO 8601.
TDateTime ReadDateTime(const TArgs& args, const QString& option) {
  const QString text = args.Value(option);
  // The user's format is tried first. A result that tests false counts as not read, and ISO 8601
  // text, with a T between date and time, is tried next.
  if (const TDateTime start = ReadExportStart(text)) return start;
  const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
  if (iso.isValid()) return FromQDateTime(iso);
  throw EUsage(QStringLiteral("%1: \"%2\" is not a date").arg(option, text));
}

int ExportSites(TCollectContext& context, const TArgs& args) {
  std::optional<TDateTime> since;
  // since stays empty without --since, and Export then writes every site in full.
  if (args.Has("--since")) since = ReadDateTime(args, "--since");
  TConsoleUser user;
  context.SiteFiles().Export(args.Positional[0], user, since);
  return 0;
}

// ---- preferences ----

const QString kPrefKey = QStringLiteral("PrefForm");

int ListPrefs(TCollectContext& context, const TArgs&) {
  // Saving first makes the store hold every regular preference under PrefForm.
  TPreferences& prefs = context.Prefs();
  // Saving once writes every preference, so that all of them are listed.
  prefs.Save();
  QStringList stored;
  // Stored values are printed as they stand; their case-folded names are kept so that the lists
  // below skip them.
  for (const auto& [name, value] : context.Keys().Values(kPrefKey)) {
    Out(name + u'=' + value);
    stored << name.toCaseFolded();
  }
  // Those stored only once set are listed with what they are now.
  for (const auto& [name, value] : prefs.OptionalValues())
    if (!stored.contains(name.toCaseFolded())) Out(name + u'=' + value);
  // A sparse name with nothing stored appears with an empty value, so every settable name is
  // shown.
  for (const QString& name : TPreferences::SparseValueNames())
    if (!stored.contains(name.toCaseFolded())) Out(name + u'=');
  return 0;
}

// The stored spelling of a preference's name, empty when there is none.
QString PrefName(TCollectContext& context, const QString& name) {
  // Sparse names may be absent from the store, so they are matched first, case-insensitively, and
  // returned in their own spelling.
  for (const QString& sparse : TPreferences::SparseValueNames())
    if (sparse.compare(name, Qt::CaseInsensitive) == 0) return sparse;
  // Saving first writes every regular preference, so that Read can tell a known name from an
  // unknown one.
  context.Prefs().Save();
  return context.Keys().Read(kPrefKey, name) ? name : QString();
}

int SetPref(TCollectContext& context, const TArgs& args) {
  // When SetOptionalValue accepts the name, it has handled the whole command.
  if (context.Prefs().SetOptionalValue(args.Positional[0], args.Positional[1])) return 0;
  const QString name = PrefName(context, args.Positional[0]);
  if (name.isEmpty())
    throw EUsage(QStringLiteral("no preference stored as %1 (prefs lists them)").arg(args.Positional[0]));
  const QString value = args.Positional[1].trimmed();
  // Each coordinate is checked by ReadPlace with 0 for the other one, so only the given one can
  // fail: a latitude of 95 is refused, while a longitude of 95 passes.
  const bool latitude = name == QStringLiteral("SunLatitude_Text");
  if ((latitude || name == QStringLiteral("SunLongitude_Text")) && !value.isEmpty() &&
      !ReadPlace(latitude ? value : QStringLiteral("0"), latitude ? QStringLiteral("0") : value))
    throw EUsage(QStringLiteral("%1 takes decimal degrees, %2 (north and east positive), or an empty text")
                     .arg(name, latitude ? QStringLiteral("-90 to 90") : QStringLiteral("-180 to 180")));
  // An empty sparse value is deleted rather than stored empty; any other value is written as
  // typed, without trimming.
  if (value.isEmpty() && TPreferences::SparseValueNames().contains(name))
    context.Keys().DeleteValue(kPrefKey, name);
  else
    context.Keys().Write(kPrefKey, name, args.Positional[1]);
  return 0;
}

// The stored form of a password, for the PublishPass_Text or ImageAEnPass_Text
// of a site file written by hand.
int ScramblePassword(TCollectContext&, const TArgs& args) {
  Out(TSiteStore::ScramblePassword(args.Positional[0]));
  return 0;
}

// ---- the sun ----

int PrintSunTimes(TCollectContext& context, const TArgs& args) {
  // Defaults to today; a --date that QDate cannot read as ISO is a usage mistake.
  TDateTime date = DateOf(Now());
  if (args.Has("--date")) {
    const QDate d = QDate::fromString(args.Value("--date"), Qt::ISODate);
    if (!d.isValid()) throw EUsage(QStringLiteral("--date takes YYYY-MM-DD"));
    date = EncodeDate(d.year(), d.month(), d.day());
  }
  // Giving only one of the two is a usage mistake, so the place comes either wholly from the
  // command line or wholly from the preferences.
  if (args.Has("--lat") != args.Has("--lon")) throw EUsage(QStringLiteral("--lat and --lon go together"));
  std::optional<TPlace> place;
  if (args.Has("--lat")) {
    place = ReadPlace(args.Value("--lat"), args.Value("--lon"));
    // When ReadPlace gives nothing, the message tells the ranges it accepts.
    if (!place) throw EUsage(QStringLiteral("--lat takes -90 to 90 and --lon -180 to 180 (decimal degrees)"));
  } else {
    place = context.Prefs().SunPlace();
    // A missing stored place is a runtime error with status 1, not a usage mistake.
    if (!place)
      throw std::runtime_error(
          "no place set: give --lat and --lon, or set-pref SunLatitude_Text and SunLongitude_Text");
  }
  const TSunTimes sun = SunTimes(date, *place);
  // Any kind of day other than RiseAndSet prints "none" for both times.
  if (sun.Day != TSunDay::RiseAndSet) {
    Out(QStringLiteral("sunrise none"));
    Out(QStringLiteral("sunset none"));
  } else {
    Out(QStringLiteral("sunrise ") + FormatDateTime("hh:nn", sun.Sunrise));
    Out(QStringLiteral("sunset ") + FormatDateTime("hh:nn", sun.Sunset));
  }
  return 0;
}

// ---- collecting ----

int CollectOnce(TCollectContext& context, const TArgs& args) {
  // RunCollection's status becomes the program's exit status; the title is passed on unchanged.
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::Once,
                       args.Positional[0]);
}

int CollectAllOnce(TCollectContext& context, const TArgs&) {
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::AllOnce);
}

// ---- the web gallery ----

const std::vector<TOption> kServeOptions = {
    {"--listen", "ADDR:PORT", "where to serve (default 127.0.0.1:8600; any other address needs a password)"},
    {"--cert", "FILE", "serve https with this certificate (PEM), with --key"},
    {"--key", "FILE", "the certificate's private key (PEM)"},
};

TGalleryConfig GalleryConfig(TCollectContext& context, const TArgs& args, TGalleryLive live) {
  TGalleryConfig config;
  // The gallery gets the file name of whichever store this run uses.
  config.StoreFile = context.Keys().FileName();
  if (args.Has("--listen")) config.Listen = args.Value("--listen");
  config.CertFile = args.Value("--cert");
  config.KeyFile = args.Value("--key");
  // A certificate without a key, or a key without a certificate, is a usage mistake.
  if (config.CertFile.isEmpty() != config.KeyFile.isEmpty()) throw EUsage(QStringLiteral("--cert and --key go together"));
  config.PasswordHash = StoredWebPassword(context.Keys());
  config.Live = live;
  config.Log = [](const QString& line) { PrintLine(stderr, QStringLiteral("gallery: ") + line); };
  return config;
}

void StartGallery(TGalleryServer& server, const TGalleryConfig& config) {
  const QString error = server.Start(config);
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  PrintLine(stderr, QStringLiteral("Serving the web gallery at ") + server.Url());
}

// Serves until SIGINT or SIGTERM; the signals are taken by this thread alone,
// since the server's threads start with them blocked.
int Serve(TCollectContext& context, const TArgs& args) {
  // The mask is set before any server thread exists, because new threads inherit it. If it were
  // set later, a signal could reach a server thread and end the process by its default action.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  TGalleryServer server;
  StartGallery(server, GalleryConfig(context, args, TGalleryLive::Poll));
  int signal = 0;
  // Sleeps until either signal arrives; which one it was is not used.
  sigwait(&stop, &signal);
  server.Stop();
  // The mask is restored only after the server has stopped.
  pthread_sigmask(SIG_UNBLOCK, &stop, nullptr);
  return 0;
}

int CollectAuto(TCollectContext& context, const TArgs& args) {
  TGalleryServer server;
  // The gallery is started with TGalleryLive::Events here and with TGalleryLive::Poll by serve,
  // and runs alongside the collection.
  if (args.Has("--serve")) StartGallery(server, GalleryConfig(context, args, TGalleryLive::Events));
  else if (args.Has("--listen") || args.Has("--cert") || args.Has("--key"))
    throw EUsage(QStringLiteral("--listen, --cert and --key go with --serve"));
  // The server object outlives RunCollection, so the gallery serves for the whole collection run.
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::Auto);
}

// A password line from standard input, without echo on a terminal.
QString ReadPasswordLine(const char* prompt) {
  // Off a terminal (a pipe or a file), the line is read as it comes, with no prompt and no change
  // to echo.
  const bool terminal = ::isatty(STDIN_FILENO);
  termios saved {};
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    termios quiet = saved;
    // Echo is off and canonical mode on, so the line is only delivered after Enter.
    quiet.c_lflag &= ~tcflag_t(ECHO);
    quiet.c_lflag |= ICANON;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
  }
  QByteArray line;
  int c;
  while ((c = std::getchar()) != EOF && c != '\n' && line.size() < 4096) line += char(c);
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    // The Enter the user typed was not echoed, so a newline is written to move past the prompt.
    std::fputs("\n", stderr);
  }
  // A CRLF line from a file or pipe loses its carriage return.
  if (line.endsWith('\r')) line.chop(1);
  return QString::fromUtf8(line);
}

int SetWebPassword(TCollectContext& context, const TArgs&) {
  const QString password = ReadPasswordLine("Gallery password: ");
  if (password.isEmpty()) throw std::runtime_error("no password given; nothing stored");
  // Confirmation is asked only on a terminal; piped input is read once.
  if (::isatty(STDIN_FILENO) && ReadPasswordLine("Again: ") != password)
    throw std::runtime_error("the passwords differ; nothing stored");
  StoreWebPassword(context.Keys(), password);
  Out(QStringLiteral("The gallery's password is stored (as a salted hash)."));
  return 0;
}

// ---- ONVIF cameras ----

int Discover(TCollectContext&, const TArgs& args) {
  bool ok = true;
  // The default is three seconds, and fractions are accepted: 0.5 gives a TimeoutMs of 500.
  const double seconds = args.Has("--timeout") ? args.Value("--timeout").toDouble(&ok) : 3;
  if (!ok || seconds <= 0 || seconds > 600) throw EUsage(QStringLiteral("--timeout takes 1 to 600 seconds"));
  TOnvifDiscovery discovery;
  discovery.TimeoutMs = int(seconds * 1000);
  discovery.OnDevice = [](const TOnvifDevice& d) {
    // Tab-separated name, hardware and all addresses joined by spaces, with "-" for an empty
    // field.
    Out(QStringLiteral("%1\t%2\t%3").arg(d.Name.isEmpty() ? QStringLiteral("-") : d.Name,
                                         d.Hardware.isEmpty() ? QStringLiteral("-") : d.Hardware,
                                         d.XAddrs.join(u' ')));
  };
  // A local event loop runs the asynchronous discovery until OnFinished quits it, while OnDevice
  // prints each answer as it comes.
  QEventLoop loop;
  discovery.OnFinished = [&loop] { loop.quit(); };
  discovery.Start();
  loop.exec();
  Out(QStringLiteral("%1 device(s) answered").arg(discovery.Devices.size()));
  return 0;
}

// A new site for the first profile: its snapshot address, or its stream's.
void AddOnvifSite(TCollectContext& context, const QString& title, const TOnvifProfile& profile, const TArgs& args) {
  TSiteStore sites = context.Sites();
  const QString url = OnvifPictureUri(profile);
  AddCameraSite(sites, title, url, args.Value("--user"), args.Value("--password"));
  Out(QStringLiteral("added %1: %2").arg(title, url));
}

int OnvifProfiles(TCollectContext& context, const TArgs& args) {
  TOnvifClient client;
  client.Url = args.Positional[0];
  client.User = args.Value("--user");
  client.Password = args.Value("--password");
  // With --debug, the exchange is printed on standard output through OnTrace.
  if (context.Options().Run.Debug) client.OnTrace = [](const QString& line) { Out(line); };
  QList<TOnvifProfile> profiles;
  QString error;
  QEventLoop loop;
  // OnDone delivers the profiles and an error text; a non-empty text fails the command once the
  // loop has returned.
  client.OnDone = [&](const QList<TOnvifProfile>& found, const QString& why) {
    profiles = found;
    error = why;
    loop.quit();
  };
  client.Start();
  loop.exec();
  if (!error.isEmpty()) throw std::runtime_error(error.toStdString());
  auto orNone = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
  for (const TOnvifProfile& p : profiles)
    Out(QStringLiteral("%1\t%2x%3\tsnapshot %4\tstream %5")
            .arg(orNone(p.Name))
            .arg(p.Width)
            .arg(p.Height)
            .arg(orNone(p.SnapshotUri), orNone(p.StreamUri)));
  // Only the first profile is considered for --add.
  if (args.Has("--add")) {
    const TOnvifProfile& first = profiles.first();
    if (first.SnapshotUri.isEmpty() && first.StreamUri.isEmpty())
      throw std::runtime_error("the first profile has no picture address");
    AddOnvifSite(context, args.Value("--add"), first, args);
  }
  return 0;
}

// ---- time-lapse videos ----

// SIGINT and SIGTERM stop the video between two pictures; the partial file
// is then removed before the program ends.
volatile std::sig_atomic_t stopSignal = 0;

// The handler only stores the number; MakeTimeLapse polls it between pictures through the
// Cancelled event.
void OnStopSignal(int signal) { stopSignal = signal; }

class TStopSignals {
 public:
  // Installs the handler for the object's lifetime and keeps the previous actions. sa_flags is
  // left zero, so SA_RESTART is not set.
  TStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &oldInt_);
    sigaction(SIGTERM, &action, &oldTerm_);
  }
  // Restores the earlier actions, so a signal after the video behaves as it did before.
  ~TStopSignals() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// Minutes and seconds, with hours only from one hour up: 75 gives 1:15, and 3725 gives 1:02:05.
QString Clock(qint64 seconds) {
  const QString minutesSeconds = QStringLiteral("%1:%2").arg(seconds / 60 % 60).arg(seconds % 60, 2, 10, QChar('0'));
  return seconds >= 3600 ? QStringLiteral("%1:%2").arg(seconds / 3600).arg(minutesSeconds.rightJustified(5, '0'))
                         : minutesSeconds;
}

// A progress bar with the count and the time left, redrawn in place on a
// terminal and at most ten times a second; nothing when standard error is
// a file or a pipe.
class TProgressBar {
 public:
  TProgressBar() : shown_(::isatty(STDERR_FILENO)) { started_.start(); }

  void Update(int done, int total) {
    // A redraw within 100 ms of the last is skipped, except the final one (done == total), so the
    // bar always ends complete.
    if (!shown_ || (done < total && lastDraw_.isValid() && lastDraw_.elapsed() < 100)) return;
    lastDraw_.start();
    constexpr int kWidth = 30;
    // For example, 7 of 20 fills 7*30/20 = 10 cells; a total of 0 shows the bar full.
    const int filled = total ? int(qint64(done) * kWidth / total) : kWidth;
    // Scales the elapsed time by what remains: 40 s for 10 of 50 gives 40000*40/10/1000 = 160 s.
    const qint64 left = done ? started_.elapsed() * (total - done) / done / 1000 : 0;
    line_ = QStringLiteral("[%1%2] %3/%4  %5 left")
                .arg(QString(filled, u'#'), QString(kWidth - filled, u'-'))
                .arg(done)
                .arg(total)
                .arg(done ? Clock(left) : QStringLiteral("?"));
    // A carriage return and the erase-line sequence redraw the bar in place.
    std::fputs(("\r\033[K" + line_).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
  }
  // A line of its own above the bar.
  void Warn(const QString& text) {
    // Clears the bar, prints the warning on its own line, then redraws the bar below it.
    if (shown_) std::fputs("\r\033[K", stderr);
    PrintLine(stderr, text);
    if (shown_) {
      std::fputs(line_.toLocal8Bit().constData(), stderr);
      std::fflush(stderr);
    }
  }
  void End() {
    // Ends the bar's line only if a bar was drawn.
    if (shown_ && !line_.isEmpty()) std::fputs("\n", stderr);
  }

 private:
  // Fixed at construction: whether standard error is a terminal.
  bool shown_;
  QElapsedTimer started_;
  QElapsedTimer lastDraw_;
  QString line_;
};

// The site's title as the store lists it: its picture directory carries
// that spelling.
QString ListedTitle(TCollectContext& context, const QString& title) {
  // The match ignores case, but the listed spelling is returned because it names the picture
  // directory.
  TSiteStore::CheckTitle(title, false);
  for (const QString& listed : context.Sites().SiteList())
    if (listed.compare(title, Qt::CaseInsensitive) == 0) return listed;
  throw std::runtime_error(QStringLiteral("no site titled \"%1\"").arg(title).toStdString());
}

int MakeVideo(TCollectContext& context, const TArgs& args) {
  const QString title = ListedTitle(context, args.Positional[0]);
  SiteRecord site;
  context.Sites().AccSiteFull('R', title, site);
  TTimeLapseOptions options;
  // The directory comes from the AutoDir preference, the site's own save directory, the image
  // directory and the listed title.
  options.PictureDir = SitePictureDir(context.Prefs().AutoDir, site.FileSaveDir,
                                      context.Prefs().ImageDirectory(), title);
  options.Output = args.Positional[1];
  if (args.Has("--fps")) {
    bool ok = false;
    options.Fps = args.Value("--fps").toDouble(&ok);
    // Written as !(x > 0 && x <= 1000) so that a NaN, where parsed, fails the check too.
    if (!ok || !(options.Fps > 0 && options.Fps <= 1000)) throw EUsage(QStringLiteral("--fps takes a number above 0 up to 1000"));
  }
  if (args.Has("--width")) {
    bool ok = false;
    options.Width = args.Value("--width").toInt(&ok);
    if (!ok || options.Width < 2 || options.Width > 16384) throw EUsage(QStringLiteral("--width takes 2 to 16384"));
  }
  if (args.Has("--since")) options.Since = ToQDateTime(ReadDateTime(args, "--since"));
  if (args.Has("--until")) options.Until = ToQDateTime(ReadDateTime(args, "--until"));

  TProgressBar bar;
  TStopSignals stopSignals;
  // Reset after the handlers are installed, so only a signal during this video cancels it.
  stopSignal = 0;
  TTimeLapseEvents events;
  events.Progress = [&](int done, int total) { bar.Update(done, total); };
  events.Warning = [&](const QString& text) { bar.Warn(text); };
  events.Cancelled = [] { return stopSignal != 0; };
  TTimeLapseResult result;
  // Any exception still ends the progress line before it reaches main.
  try {
    result = MakeTimeLapse(options, events);
  } catch (...) {
    bar.End();
    throw;
  }
  bar.End();
  if (result.Cancelled) {
    PrintLine(stderr, QStringLiteral("reruvudod-collect: stopped; no video written"));
    // Follows the shell convention of 128 plus the signal number: 130 for SIGINT.
    return 128 + stopSignal;
  }
  QString summary = QStringLiteral("%1: %2 frames of %3x%4 at %5 per second from %6")
                        .arg(options.Output)
                        .arg(result.Frames)
                        .arg(result.Width)
                        .arg(result.Height)
                        .arg(options.Fps)
                        .arg(options.PictureDir);
  // Pictures that MakeTimeLapse skipped are counted in the summary but not named.
  if (result.Skipped) summary += QStringLiteral(" (%1 pictures skipped)").arg(result.Skipped);
  Out(summary);
  return 0;
}

// ---- long runs ----

// Puts the files a site's naming could have made under the record, so that
// retention covers pictures saved before it existed.
int AdoptFiles(TCollectContext& context, const TArgs& args) {
  const QString title = ListedTitle(context, args.Positional[0]);
  SiteRecord site;
  context.Sites().AccSiteFull('R', title, site);
  const QString dir = SitePictureDir(context.Prefs().AutoDir, site.FileSaveDir,
                                     context.Prefs().ImageDirectory(), title);
  TPictureRecord record(context.Keys());
  // The record changes of the adoption are grouped in a transaction that is committed only after
  // AdoptPictures returns.
  TKeyStore::Transaction group(context.Keys());
  const TAdoptResult result = AdoptPictures(record, title, site, dir);
  group.Commit();
  for (const QString& name : result.Adopted) Out(QStringLiteral("adopted ") + name);
  for (const QString& name : result.Left) Out(QStringLiteral("left ") + name);
  Out(QStringLiteral("%1: %2 files adopted, %3 left").arg(dir).arg(result.Adopted.size()).arg(result.Left.size()));
  return 0;
}

// ---- the command table ----

struct TCommand {
  const char* name;
  QStringList positional;  // names of the arguments, all required
  std::vector<TOption> options;
  const char* help;
  // The handler; its return value becomes the exit status.
  int (*run)(TCollectContext&, const TArgs&);
};

// Built once on first call; the order here is the order of the usage text.
const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"list", {}, {}, "every site: its number, one blank, its title", ListSites},
      {"show", {"TITLE"}, {}, "every stored value of a site as Name=value", ShowSite},
      {"import",
       {"FILE"},
       {{"--replace", nullptr, "replace sites that exist already (default: keep them)"}},
       "import every section of a site file",
       ImportSites},
      {"export",
       {"FILE"},
       {{"--since", "DATETIME",
         "only sites changed since then, only their Site and Image values "
         "(the user's date format or ISO 8601)"}},
       "export the sites into a site file",
       ExportSites},
      {"prefs", {}, {}, "every stored preference as Name=value", ListPrefs},
      {"set-pref", {"NAME", "VALUE"}, {}, "store a preference by its stored name (see prefs)", SetPref},
      {"adopt",
       {"TITLE"},
       {},
       "record the files in a site's directory that its naming could have made, so that "
       "retention covers them; lists what it adopted and what it left",
       AdoptFiles},
      {"scramble", {"PASSWORD"}, {}, "the stored (scrambled) form of a password, for a site file", ScramblePassword},
      {"sun",
       {},
       {{"--date", "YYYY-MM-DD", "the day (default: today)"},
        {"--lat", "DEG", "latitude, north positive (default: the preference)"},
        {"--lon", "DEG", "longitude, east positive (default: the preference)"}},
       "sunrise and sunset in local time, \"none\" on a day without them",
       PrintSunTimes},
      {"once", {"TITLE"}, {}, "collect one site once and wait for its picture", CollectOnce},
      {"all-once", {}, {}, "collect every site once, then wait for the last pictures", CollectAllOnce},
      {"auto",
       {},
       {{"--serve", nullptr, "serve the web gallery too (see serve)"}, kServeOptions[0], kServeOptions[1],
        kServeOptions[2]},
       "keep collecting the sites marked for automatic collection until SIGINT or SIGTERM",
       CollectAuto},
      {"serve",
       {},
       kServeOptions,
       "serve the web gallery of the store's sites and their recorded pictures until SIGINT or SIGTERM",
       Serve},
      {"set-web-password",
       {},
       {},
       "store the web gallery's password (read from the terminal or standard input) as a salted hash",
       SetWebPassword},
      {"discover",
       {},
       {{"--timeout", "SECONDS", "how long to listen for answers (default 3)"}},
       "list the ONVIF cameras on the local network (WS-Discovery)",
       Discover},
      {"onvif",
       {"URL"},
       {{"--user", "NAME", "the camera's user"},
        {"--password", "PASSWORD", "the camera's password"},
        {"--add", "TITLE", "store a new site for the first profile's snapshot (or stream) address"}},
       "list an ONVIF camera's profiles with their snapshot and stream addresses",
       OnvifProfiles},
      {"timelapse",
       {"TITLE", "OUT.mp4"},
       {{"--fps", "N", "frames per second (default 25)"},
        {"--since", "DATETIME", "only pictures saved then or later (the user's date format or ISO 8601)"},
        {"--until", "DATETIME", "only pictures saved then or earlier"},
        {"--width", "W", "video width (default: the first picture's); the height keeps its shape"}},
       "make an H.264 MP4 time-lapse video of the pictures saved for a site, in saving order",
       MakeVideo},
  };
  return commands;
}

QString OptionUsage(const TOption& o) {
  return QLatin1String(o.name) + (o.value ? u' ' + QLatin1String(o.value) : QString());
}

// Built from the tables, so a new command or option appears in it without further edits.
QString Usage() {
  QStringList lines{QStringLiteral("usage: reruvudod-collect [/gif] [GLOBAL OPTIONS] COMMAND [ARGS]"),
                    QStringLiteral("       reruvudod-collect --help | --version"), QString(),
                    QStringLiteral("global options:")};
  for (const TOption& o : kGlobalOptions)
    lines << QStringLiteral("  %1  %2").arg(OptionUsage(o), QLatin1String(o.help));
  lines << QString() << QStringLiteral("commands:");
  for (const TCommand& c : Commands()) {
    QStringList synopsis{QLatin1String(c.name)};
    synopsis << c.positional;
    for (const TOption& o : c.options) synopsis << u'[' + OptionUsage(o) + u']';
    lines << QStringLiteral("  %1").arg(synopsis.join(u' '))
          << QStringLiteral("      %1").arg(QLatin1String(c.help));
    for (const TOption& o : c.options)
      lines << QStringLiteral("      %1: %2").arg(OptionUsage(o), QLatin1String(o.help));
  }
  return lines.join(u'\n');
}

// An exact match; an unknown name is a usage mistake.
const TCommand& FindCommand(const QString& name) {
  for (const TCommand& c : Commands())
    if (name == QLatin1String(c.name)) return c;
  throw EUsage(QStringLiteral("unknown command %1").arg(name));
}

// After the command, options and positional arguments may be mixed in any order.
TArgs SplitCommandArgs(const TCommand& command, const QStringList& args) {
  TArgs split;
  for (qsizetype i = 0; i < args.size();) {
    if (IsOption(args[i])) {
      i = TakeOption(args, i, command.options, split);
    } else {
      split.Positional << args[i++];
    }
  }
  // The count must match exactly: set-pref with one argument gives "set-pref takes NAME VALUE".
  if (split.Positional.size() != command.positional.size())
    throw EUsage(QStringLiteral("%1 takes %2").arg(
        QLatin1String(command.name),
        command.positional.isEmpty() ? QStringLiteral("no arguments")
                                     : command.positional.join(u' ')));
  return split;
}

int Run(QStringList args) {
  // When GifSwitch accepts the first argument, it is removed before parsing and acts like --gif.
  const bool gifSwitch = TCollector::GifSwitch(args);
  if (gifSwitch) args.removeFirst();
  TArgs global;
  qsizetype i = 0;
  // Global options are read up to the first non-option, which is the command. --help and --version
  // end the run at once with status 0 wherever they stand among them.
  while (i < args.size() && IsOption(args[i])) {
    if (args[i] == QStringLiteral("--help") || args[i] == QStringLiteral("-h")) {
      Out(Usage());
      return 0;
    }
    if (args[i] == QStringLiteral("--version")) {
      Out(QStringLiteral("reruvudod-collect " RV_VERSION));
      return 0;
    }
    i = TakeOption(args, i, kGlobalOptions, global);
  }
  if (i >= args.size()) throw EUsage(QStringLiteral("no command given"));
  TGlobalOptions options;
  ApplyGlobalOptions(global, options);
  if (gifSwitch) options.Run.Gif = true;
  const TCommand& command = FindCommand(args[i]);
  // Everything after the command belongs to it.
  const TArgs commandArgs = SplitCommandArgs(command, args.mid(i + 1));
  // The context is built only after parsing succeeds, so a usage mistake never opens a store.
  TCollectContext context(options);
  return command.run(context, commandArgs);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Captions are drawn with fonts, which need a GUI application; without a
  // display it draws offscreen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // A cron job or a service has no session runtime directory; Qt wants one.
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    // A per-user directory such as /tmp/runtime-1000, created with mode 0700. A mkdir that fails
    // because the directory exists is harmless, since the check below decides.
    const QByteArray runtime = "/tmp/runtime-" + QByteArray::number(::getuid());
    ::mkdir(runtime.constData(), 0700);
    // XDG_RUNTIME_DIR is set only if a directory is there after the attempt.
    if (QFileInfo(QString::fromLocal8Bit(runtime)).isDir()) qputenv("XDG_RUNTIME_DIR", runtime);
  }
  QGuiApplication app(argc, argv);
  // Picture formats are set up before any command runs.
  PGInitialize();
  // The collector links FFmpeg anyway (time-lapse videos): no module to load.
  SetStreamBackend(&FfStreamBackend());
  const QString me = QStringLiteral("reruvudod-collect: ");
  try {
    return Run(app.arguments().mid(1));
  } catch (const EUsage& e) {
    // A usage mistake prints the message with the usage text and exits with 2; any other exception
    // prints only the message and exits with 1.
    PrintLine(stderr, me + QString::fromUtf8(e.what()) + u'\n' + Usage());
    return kExitUsage;
  } catch (const std::exception& e) {
    PrintLine(stderr, me + QString::fromUtf8(e.what()));
    return kExitFailure;
  }
}
