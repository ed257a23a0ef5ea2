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
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <exception>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/collect_engine.h"
#include "engine/collector.h"
#include "common/datetime.h"
#include "pictures/fileformat.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "sites/sitefiles.h"
#include "sites/sitestore.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Out(const QString& line) { PrintLine(stdout, line); }

// A mistake in the command line.
class EUsage : public std::runtime_error {
 public:
  explicit EUsage(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// ---- options and arguments ----

struct TOption {
  const char* name;
  const char* value;  // nullptr: a flag without value
  const char* help;
};

// The arguments of a command, split by its table entry.
class TArgs {
 public:
  QStringList Positional;

  bool Has(const QString& option) const { return options_.contains(option); }
  QString Value(const QString& option) const { return options_.value(option); }
  void Set(const QString& option, const QString& value) { options_.insert(option, value); }

 private:
  QHash<QString, QString> options_;  // flags hold an empty value
};

const TOption* FindOption(const std::vector<TOption>& options, const QString& name) {
  for (const TOption& o : options)
    if (name == QLatin1String(o.name)) return &o;
  return nullptr;
}

// Takes the option at args[i] (and its value); returns the index after it.
qsizetype TakeOption(const QStringList& args, qsizetype i, const std::vector<TOption>& known,
                     TArgs& into) {
  const TOption* option = FindOption(known, args[i]);
  if (!option) throw EUsage(QStringLiteral("unknown option %1").arg(args[i]));
  if (!option->value) {
    into.Set(args[i], QString());
    return i + 1;
  }
  if (i + 1 >= args.size())
    throw EUsage(QStringLiteral("%1 needs %2").arg(args[i], QLatin1String(option->value)));
  into.Set(args[i], args[i + 1]);
  return i + 2;
}

bool IsOption(const QString& arg) { return arg.startsWith(QStringLiteral("--")); }

// ---- what the commands work on ----

struct TGlobalOptions {
  QString StoreFile;  // empty: the user's store
  TCollectRun Run;
};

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
    if (!ok || n < 1 || n > kMaxSessionsLimit) throw EUsage(QStringLiteral("--sessions takes 1 to 8"));
    options.Run.Sessions = n;
  }
}

// The store and the preferences, opened when the first command needs them.
class TCollectContext {
 public:
  explicit TCollectContext(const TGlobalOptions& options) : options_(options) {}

  TKeyStore& Keys() {
    if (options_.StoreFile.isEmpty()) return TKeyStore::User();
    if (!ownStore_) ownStore_ = std::make_unique<TKeyStore>(options_.StoreFile);
    return *ownStore_;
  }
  const TGlobalOptions& Options() const { return options_; }
  TPreferences& Prefs() {
    if (!prefs_) {
      prefs_ = std::make_unique<TPreferences>(&Keys());
      prefs_->Restore();
    }
    return *prefs_;
  }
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
  explicit TConsoleUser(bool replace = false) : replace_(replace) {}
  void Status(const QString& text) override { Out(text); }
  TAnswer Ask(const QString& question) override {
    Out(question + (replace_ ? QStringLiteral(" Yes") : QStringLiteral(" No")));
    return replace_ ? TAnswer::Yes : TAnswer::No;
  }

 private:
  bool replace_;
};

// ---- site commands ----

int ListSites(TCollectContext& context, const TArgs&) {
  const QStringList sites = context.Sites().SiteList();
  for (qsizetype i = 0; i < sites.size(); ++i) Out(QStringLiteral("%1 %2").arg(i + 1).arg(sites[i]));
  return 0;
}

int ShowSite(TCollectContext& context, const TArgs& args) {
  const QString title = args.Positional[0];
  TSiteStore::CheckTitle(title, false);
  if (!context.Keys().KeyExists(QStringLiteral("Sites\\") + title))
    throw std::runtime_error(QStringLiteral("no site titled \"%1\"").arg(title).toStdString());
  for (const auto& [name, value] : SortedSiteValues(context.Keys(), title))
    Out(name + u'=' + value);
  return 0;
}

int ImportSites(TCollectContext& context, const TArgs& args) {
  const QString file = args.Positional[0];
  // The site files reader takes a missing file for an empty one.
  if (!QFileInfo(file).isFile())
    throw std::runtime_error(QStringLiteral("%1: no such file").arg(file).toStdString());
  TConsoleUser user(args.Has("--replace"));
  context.SiteFiles().Import(file, user);
  return 0;
}

// The user's date and time format, as the site editor reads it, or ISO 8601.
TDateTime ReadSince(const QString& text) {
  if (const TDateTime start = ReadExportStart(text)) return start;
  const QDateTime iso = QDateTime::fromString(text, Qt::ISODate);
  if (iso.isValid()) return FromQDateTime(iso);
  throw EUsage(QStringLiteral("--since: \"%1\" is not a date").arg(text));
}

int ExportSites(TCollectContext& context, const TArgs& args) {
  std::optional<TDateTime> since;
  if (args.Has("--since")) since = ReadSince(args.Value("--since"));
  TConsoleUser user;
  context.SiteFiles().Export(args.Positional[0], user, since);
  return 0;
}

// ---- preferences ----

const QString kPrefKey = QStringLiteral("PrefForm");

int ListPrefs(TCollectContext& context, const TArgs&) {
  TPreferences& prefs = context.Prefs();
  // Saving once writes every preference, so that all of them are listed.
  prefs.Save();
  for (const auto& [name, value] : context.Keys().Values(kPrefKey)) Out(name + u'=' + value);
  return 0;
}

int SetPref(TCollectContext& context, const TArgs& args) {
  const QString name = args.Positional[0];
  context.Prefs().Save();
  if (!context.Keys().Read(kPrefKey, name))
    throw EUsage(QStringLiteral("no preference stored as %1 (prefs lists them)").arg(name));
  context.Keys().Write(kPrefKey, name, args.Positional[1]);
  return 0;
}

// ---- collecting ----

int CollectOnce(TCollectContext& context, const TArgs& args) {
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::Once,
                       args.Positional[0]);
}

int CollectAllOnce(TCollectContext& context, const TArgs&) {
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::AllOnce);
}

int CollectAuto(TCollectContext& context, const TArgs&) {
  return RunCollection(context.Keys(), context.Prefs(), context.Options().Run, TCollectCommand::Auto);
}

// ---- the command table ----

struct TCommand {
  const char* name;
  QStringList positional;  // names of the arguments, all required
  std::vector<TOption> options;
  const char* help;
  int (*run)(TCollectContext&, const TArgs&);
};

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
      {"once", {"TITLE"}, {}, "collect one site once and wait for its picture", CollectOnce},
      {"all-once", {}, {}, "collect every site once, then wait for the last pictures", CollectAllOnce},
      {"auto",
       {},
       {},
       "keep collecting the sites marked for automatic collection until SIGINT or SIGTERM",
       CollectAuto},
  };
  return commands;
}

QString OptionUsage(const TOption& o) {
  return QLatin1String(o.name) + (o.value ? u' ' + QLatin1String(o.value) : QString());
}

QString Usage() {
  QStringList lines{QStringLiteral("usage: reruvudod-collect [/gif] [GLOBAL OPTIONS] COMMAND [ARGS]"),
                    QString(), QStringLiteral("global options:")};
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

const TCommand& FindCommand(const QString& name) {
  for (const TCommand& c : Commands())
    if (name == QLatin1String(c.name)) return c;
  throw EUsage(QStringLiteral("unknown command %1").arg(name));
}

TArgs SplitCommandArgs(const TCommand& command, const QStringList& args) {
  TArgs split;
  for (qsizetype i = 0; i < args.size();) {
    if (IsOption(args[i])) {
      i = TakeOption(args, i, command.options, split);
    } else {
      split.Positional << args[i++];
    }
  }
  if (split.Positional.size() != command.positional.size())
    throw EUsage(QStringLiteral("%1 takes %2").arg(
        QLatin1String(command.name),
        command.positional.isEmpty() ? QStringLiteral("no arguments")
                                     : command.positional.join(u' ')));
  return split;
}

int Run(QStringList args) {
  const bool gifSwitch = TCollector::GifSwitch(args);
  if (gifSwitch) args.removeFirst();
  TArgs global;
  qsizetype i = 0;
  while (i < args.size() && IsOption(args[i])) {
    if (args[i] == QStringLiteral("--help")) {
      Out(Usage());
      return 0;
    }
    i = TakeOption(args, i, kGlobalOptions, global);
  }
  if (i >= args.size()) throw EUsage(QStringLiteral("no command given"));
  TGlobalOptions options;
  ApplyGlobalOptions(global, options);
  if (gifSwitch) options.Run.Gif = true;
  const TCommand& command = FindCommand(args[i]);
  const TArgs commandArgs = SplitCommandArgs(command, args.mid(i + 1));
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
    const QByteArray runtime = "/tmp/runtime-" + QByteArray::number(::getuid());
    ::mkdir(runtime.constData(), 0700);
    if (QFileInfo(QString::fromLocal8Bit(runtime)).isDir()) qputenv("XDG_RUNTIME_DIR", runtime);
  }
  QGuiApplication app(argc, argv);
  PGInitialize();
  const QString me = QStringLiteral("reruvudod-collect: ");
  try {
    return Run(app.arguments().mid(1));
  } catch (const EUsage& e) {
    PrintLine(stderr, me + QString::fromUtf8(e.what()) +
                      QStringLiteral("\n(reruvudod-collect --help lists the commands)"));
    return kExitUsage;
  } catch (const std::exception& e) {
    PrintLine(stderr, me + QString::fromUtf8(e.what()));
    return kExitFailure;
  }
}
