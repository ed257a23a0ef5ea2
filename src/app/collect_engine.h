// The collecting commands of reruvudod-collect: the engine driven without
// windows, its report on standard output and standard error.
#pragma once

#include <QString>
#include <cstdio>

class TKeyStore;
class TPreferences;

struct TCollectRun {
  bool Gif = false;      // accept GIF pictures
  int Sessions = 0;      // 0: the MaxSessions preference
  bool Debug = false;    // debug lines on standard output too
};

// One line of output, flushed at once.
void PrintLine(FILE* stream, const QString& line);

enum class TCollectCommand { Once, AllOnce, Auto };

// Runs one collecting command; the exit status of the program.  Once
// collects the site titled `title`; All Once and Once return when their
// sessions have ended, Auto runs until SIGINT or SIGTERM.
int RunCollection(TKeyStore& keys, TPreferences& prefs, const TCollectRun& run,
                  TCollectCommand command, const QString& title = QString());
