// Tolerant conversions for header values, stored texts and log lines.
#pragma once

#include <QString>
#include <QtGlobal>

#include "common/datetime.h"
#include "common/formatsettings.h"

// The text without surrounding blanks as an optionally signed decimal number;
// 0 for anything else (empty, other characters, beyond 32 bits).  Results below
// -32768 become -32768.
int SafeInt(const QString& text);

// Decimal text with the thousands separator between groups of three digits
// (1234567 -> "1,234,567" with a comma).
QString GroupDigits(qint64 value, const TFormatSettings& settings = FormatSettings());

// An HTTP header date ("Sun, 06 Nov 1994 08:49:37 GMT" or
// "Sunday, 06-Nov-94 08:49:37 GMT") as written, the zone ignored; 0 when the
// date cannot be read, the date alone when only its time cannot.  Day and month
// names are matched in English whatever the locale.
TDateTime ParseHeaderDate(const QString& text);

// A date-time span in whole seconds, truncated toward zero; 0 when it does not
// fit 32 bits.
int WholeSeconds(TDateTime span);
