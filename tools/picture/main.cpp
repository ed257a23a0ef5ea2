// reruvudod-picture: converts, inspects and filters picture files with the
// program's own picture library, and runs the collector's per-picture work.
#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <malloc.h>
#include <memory>

#include "commands.h"
#include "pictures/fileformat.h"
#include "toolargs.h"

namespace {

struct TCommand {
  const char* Name;
  int (*Run)(const QStringList& args);
  bool DrawsText;  // needs fonts, so a GUI application
};

const TCommand kCommands[] = {
    {"convert", RunConvert, false},
    {"info", RunInfo, false},
    {"filter", RunFilter, false},
    {"pipeline", RunPipeline, true},
};

const TCommand* findCommand(const QString& name) {
  for (const TCommand& command : kCommands)
    if (name == command.Name) return &command;
  return nullptr;
}

// Fonts need a GUI application; without a display it runs on the offscreen platform.
std::unique_ptr<QCoreApplication> makeApplication(bool drawsText, int& argc, char** argv) {
  if (!drawsText) return std::make_unique<QCoreApplication>(argc, argv);
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  return std::make_unique<QGuiApplication>(argc, argv);
}

// Reader warnings are shown and the work goes on, as after OK in a warning box.
bool printWarning(const std::string& title, const std::string& text, TPGPromptButtons) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  return true;
}

// Every picture, and every intermediate copy of one, is a single block of
// megabytes.  By default glibc hands such blocks back to the kernel when they
// are freed, so each picture (and each --repeat round) pays again for zeroed
// fresh pages; keeping them in the heap for reuse saves a quarter of the work.
void keepPictureMemory() {
#ifdef M_MMAP_THRESHOLD
  mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest threshold glibc accepts
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

int usageError(const char* message) {
  std::fprintf(stderr, "reruvudod-picture: %s\n%s", message, qPrintable(UsageText()));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  if (!args.isEmpty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
    std::printf("%s", qPrintable(UsageText()));
    return 0;
  }
  if (!args.isEmpty() && args[0] == "--version") {
    std::printf("reruvudod-picture %s\n", RV_VERSION);
    return 0;
  }
  if (args.isEmpty()) return usageError("no command given");
  const TCommand* command = findCommand(args[0]);
  if (!command)
    return usageError(qPrintable((args[0].startsWith('-') ? "unknown option " : "unknown command ") + args[0]));

  keepPictureMemory();
  const auto application = makeApplication(command->DrawsText, argc, argv);
  PGInitialize();
  SetPGPrompt(printWarning);
  try {
    return command->Run(args.mid(1));
  } catch (const TUsageError& e) {
    return usageError(e.what());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "reruvudod-picture: %s\n", e.what());
    return 1;
  }
}
