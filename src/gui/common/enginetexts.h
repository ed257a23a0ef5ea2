// The engine's status texts as the windows show them.  The engine writes
// English, for the visit log, the collector's terminal and the stored site
// records; the main window's status bar, the pictures window's status bar, the
// visit log's status line, the session status window and the engine's
// questions pass what they show through here, which translates the texts it
// knows and puts the values joined into them back as they came:
//
//   ShownEngineText("Image at 14:02:11, age 3 min(s)")  ->  "Bild von 14:02:11, Alter 3 Min."
//   ShownEngineText("2: All Once - Contacting Server")  ->  "2: All Once - Verbinde mit Server"
//
// A text it does not know is shown as it came.
#pragma once

#include <QString>

QString ShownEngineText(const QString& text);
