// The date-time mask language of picture file names and captions, for example
// 'yyyymmdd"-"hhnnss' -> 20240102-030405, and the date-time texts built on it.
#pragma once

#include <QString>

#include "common/datetime.h"
#include "common/formatsettings.h"

// Specifier letters in any case:
//   d dd ddd dddd ddddd dddddd   day, day names, short / long date format
//   m mm mmm mmmm                month, month names; m / mm right after an
//                                hour are minutes
//   yy yyyy                      year with 2 / 4 digits
//   h hh                         hour, 12-hour clock when an am/pm form follows
//   n nn   s ss                  minutes, seconds
//   t tt                         short / long time format
//   c                            short date format, a blank, long time format
//   am/pm a/p ampm               "am"/"pm" or "a"/"p" in the mask's own case,
//                                or the settings' AM / PM strings
//   /  :                         date / time separator
//   "text"  'text'               copied without the quotes
// Everything else is copied unchanged.
QString FormatDateTime(const QString& mask, TDateTime value,
                       const TFormatSettings& settings = FormatSettings());

// Local date-time texts as the store keeps them: "c" and "tt" formats.
QString DateTimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());
QString TimeToStr(TDateTime value, const TFormatSettings& settings = FormatSettings());

// Reads a date in the order of the short date format (numbers between date
// separators; a missing year is the current one, a two-digit year lies in the
// current century), optionally followed by a time; or a time alone for
// TryStrToTime (hours and minutes, optional seconds, optional AM/PM string or
// am/pm, a/p).  Surrounding blanks are allowed.  False when unreadable.
bool TryStrToDateTime(const QString& text, TDateTime& result,
                      const TFormatSettings& settings = FormatSettings());
bool TryStrToTime(const QString& text, TDateTime& result,
                  const TFormatSettings& settings = FormatSettings());
