// The encoder module (timelapsemodule.h) as a plain function, for a program
// that must not link FFmpeg itself.
#pragma once

#include <QString>

#include "timelapse/timelapsemodule.h"

// $RERUVUDOD_TIMELAPSE_MODULE, else reruvudod-timelapse.so in the program's
// ../lib/reruvudod/.
QString TimeLapseModulePath();

// Loaded on first use and kept for the program's life; nullptr with the
// reason when it cannot be loaded (tried again at the next call).
TMakeTimeLapseFn LoadTimeLapseModule(QString& error);
