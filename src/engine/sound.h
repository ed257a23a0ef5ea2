// Event sounds through libcanberra.  Every call returns at once and stays
// silent and harmless on a machine without audio or without a sound server:
// a missing beep must never disturb collection.
#pragma once

#include <QString>

// Plays a sound file asynchronously by file name; an empty name does nothing.
// A relative name is passed on as it is.
void XPlaySound(const QString& fileName);
// The default beep (the sound theme's "bell" event).
void MessageBeep();
// The beep of an error box (the theme's "dialog-error" event).
void HandBeep();
