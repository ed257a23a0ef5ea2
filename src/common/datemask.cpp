/*
 * Formats date-times from masks and reads date and time texts back, both driven by the separators,
 * names and formats in TFormatSettings. TMaskFormatter walks a mask letter run by letter run,
 * writing numbers, names and am/pm forms, and expands the settings' own formats one level deep.
 * DateOrder derives the day, month and year order from the short date format, which
 * TDateTimeReader uses to read two or three numbers as a date, and then a time with optional
 * seconds, fraction and am/pm. TryStrToDateTime tries a date with an optional time and falls back
 * to a time alone.
 */
#include "common/datemask.h"

#include <algorithm>

namespace {

// Only a to z are shifted, so non-ASCII letters never become tokens.
QChar AsciiUpper(QChar c) { return c >= u'a' && c <= u'z' ? QChar(c.unicode() - 32) : c; }

bool IsAsciiLetter(QChar c) {
  const QChar u = AsciiUpper(c);
  return u >= u'A' && u <= u'Z';
}

bool IsQuote(QChar c) { return c == u'"' || c == u'\''; }

// Calls visit(position) for each character outside quoted text until it
// returns true.
template <typename Visit>
void ForEachUnquoted(QStringView text, Visit visit) {
  // A null QChar means outside quotes; text closes only on the same quote character, so an
  // apostrophe inside double quotes stays literal.
  QChar openQuote;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!openQuote.isNull()) {
      if (c == openQuote) openQuote = QChar();
    } else if (IsQuote(c)) {
      openQuote = c;
    } else if (visit(i)) {
      return;
    }
  }
}

// The am/pm forms a mask may contain at its position; 0 when none.
qsizetype AmPmLength(QStringView rest) {
  // The returned length, 5, 3 or 4, is what AmPm uses to choose between the mask's own text, one
  // letter and the settings' strings.
  for (QStringView form : {u"am/pm", u"a/p", u"ampm"})
    if (rest.startsWith(form, Qt::CaseInsensitive)) return form.size();
  return 0;
}

// Formats one date-time.  The date and time formats of the settings are masks
// themselves; they are expanded one level deep only, so that a format that
// names itself cannot recurse.
class TMaskFormatter {
 public:
  // The value is decoded once; s_ is a reference, so the settings must outlive the formatter.
  TMaskFormatter(TDateTime value, const TFormatSettings& settings)
      : t_(DecodeDateTime(value)), s_(settings) {}

  QString Format(QStringView mask) {
    Append(mask, 0);
    return out_;
  }

 private:
  struct TScan {
    QStringView mask;
    qsizetype i = 0;
    QChar lastToken;
    // Per scan, so an am/pm form inside an expanded format does not switch the enclosing mask to
    // 12 hours.
    bool twelveHour = false;
  };

  void Append(QStringView mask, int level) {
    // Level 0 is the caller's mask and level 1 a settings format; a format expanding another, such
    // as "ddddd" inside the short date format, writes nothing.
    if (level > 1) return;
    TScan scan;
    scan.mask = mask;
    while (scan.i < mask.size()) Step(scan, level);
  }

  void Step(TScan& scan, int level) {
    const QChar c = scan.mask[scan.i];
    if (IsQuote(c)) return QuotedText(scan);
    if (!IsAsciiLetter(c)) {
      ++scan.i;
      if (c == u'/') out_ += s_.DateSeparator;
      else if (c == u':') out_ += s_.TimeSeparator;
      else out_ += c;
      return;
    }
    QChar token = AsciiUpper(c);
    // Non-letters do not reset lastToken, so in "hh:mm" the M run means minutes, while in "hh dd
    // mm" the D in between makes it the month.
    if (token == u'M' && scan.lastToken == u'H') token = u'N';
    scan.lastToken = token;
    if (token == u'A') return AmPm(scan);
    const qsizetype count = RunLength(scan);
    const QStringView run = scan.mask.mid(scan.i, count);
    scan.i += count;
    switch (token.unicode()) {
      // Example: year 2024 with "yy" gives "24", with "yyy" or more "2024".
      case 'Y': out_ += count <= 2 ? Number(t_.Year % 100, 2) : Number(t_.Year, 4); break;
      case 'M': Month(count); break;
      case 'D': Day(count, level); break;
      case 'H': Hour(scan, count); break;
      // Capped at two digits, so "nnn" still writes two.
      case 'N': out_ += Number(t_.Minute, qMin<qsizetype>(count, 2)); break;
      case 'S': out_ += Number(t_.Second, qMin<qsizetype>(count, 2)); break;
      case 'T': Append(count == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, level + 1); break;
      // Any run of C gives the short date, a space and the long time.
      case 'C':
        Append(s_.ShortDateFormat, level + 1);
        out_ += u' ';
        Append(s_.LongTimeFormat, level + 1);
        break;
      // Letters that are not tokens are copied as they stand.
      default: out_ += run;
    }
  }

  // A run of one letter in any case: "Dd" counts as "dd".
  static qsizetype RunLength(const TScan& scan) {
    const QChar letter = AsciiUpper(scan.mask[scan.i]);
    qsizetype n = 1;
    while (scan.i + n < scan.mask.size() && AsciiUpper(scan.mask[scan.i + n]) == letter) ++n;
    return n;
  }

  void QuotedText(TScan& scan) {
    const QChar quote = scan.mask[scan.i++];
    const qsizetype end = scan.mask.indexOf(quote, scan.i);
    // An unclosed quote makes the rest of the mask literal: "'abc" writes "abc".
    const qsizetype stop = end < 0 ? scan.mask.size() : end;
    out_ += scan.mask.mid(scan.i, stop - scan.i);
    scan.i = end < 0 ? stop : stop + 1;
  }

  void Month(qsizetype count) {
    if (count <= 2) out_ += Number(t_.Month, count);
    else if (count == 3) out_ += s_.ShortMonthNames[t_.Month - 1];
    else out_ += s_.LongMonthNames[t_.Month - 1];
  }

  void Day(qsizetype count, int level) {
    if (count <= 2) out_ += Number(t_.Day, count);
    else if (count == 3) out_ += s_.ShortDayNames[t_.DayOfWeek - 1];
    else if (count == 4) out_ += s_.LongDayNames[t_.DayOfWeek - 1];
    else if (count == 5) Append(s_.ShortDateFormat, level + 1);
    else Append(s_.LongDateFormat, level + 1);
  }

  // The 12-hour clock applies when an am/pm form came before in this mask or
  // follows before the next hour.
  void Hour(TScan& scan, qsizetype count) {
    // Once the 12-hour clock is on it stays on for this scan; otherwise the rest of the mask is
    // searched.
    if (!scan.twelveHour) scan.twelveHour = AmPmFollows(scan.mask.mid(scan.i));
    int hour = t_.Hour;
    // Example: 0 becomes 12, 15 becomes 3, and 12 stays 12.
    if (scan.twelveHour) hour = hour == 0 ? 12 : hour > 12 ? hour - 12 : hour;
    out_ += Number(hour, qMin<qsizetype>(count, 2));
  }

  static bool AmPmFollows(QStringView rest) {
    bool follows = false;
    ForEachUnquoted(rest, [&](qsizetype i) {
      const QChar c = AsciiUpper(rest[i]);
      if (c == u'A') follows = AmPmLength(rest.mid(i)) > 0;
      // The search stops at the first unquoted A or H, so an am/pm form after the next hour does
      // not count, and an A that starts no form gives false.
      return c == u'A' || c == u'H';
    });
    return follows;
  }

  void AmPm(TScan& scan) {
    const QStringView rest = scan.mask.mid(scan.i);
    const qsizetype length = AmPmLength(rest);
    const bool pm = t_.Hour >= 12;
    // An A that starts no form is copied as one character.
    if (length == 0) out_ += rest.front();
    else if (length == 4) out_ += pm ? s_.TimePMString : s_.TimeAMString;
    else if (length == 5) out_ += rest.mid(pm ? 3 : 0, 2);  // "am/pm" in the mask's own case
    else out_ += rest.mid(pm ? 2 : 0, 1);                   // "a/p"
    scan.twelveHour = scan.twelveHour || length > 0;
    scan.i += qMax<qsizetype>(length, 1);
  }

  static QString Number(int value, qsizetype digits) {
    // Pads but never truncates: 5 with two digits gives "05", 123 stays "123".
    return QString::number(value).rightJustified(digits, u'0');
  }

  TDateTimeParts t_;
  const TFormatSettings& s_;
  QString out_;
};

// The day, month and year order of a short date format: "DMY", "MDY" or "YMD".
QString DateOrder(QStringView shortDateFormat) {
  // The first unquoted D, Y or M decides: "yyyy-mm-dd" gives YMD, "dd/mm/yy" DMY, and a format
  // with none of them MDY.
  QString order = "MDY";
  ForEachUnquoted(shortDateFormat, [&](qsizetype i) {
    const QChar c = AsciiUpper(shortDateFormat[i]);
    if (c == u'D') order = "DMY";
    if (c == u'Y') order = "YMD";
    return c == u'D' || c == u'Y' || c == u'M';
  });
  return order;
}

// Reads date and time texts written with the settings' separators.
class TDateTimeReader {
 public:
  TDateTimeReader(QStringView text, const TFormatSettings& settings) : text_(text), s_(settings) {}

  bool AtEnd() {
    SkipBlanks();
    return i_ == text_.size();
  }

  bool ReadDate(TDateTime& date) {
    int n[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    // Two numbers joined by the date separator are required; the third is optional.
    if (!Number(n[0], digits[0]) || !Text(s_.DateSeparator) || !Number(n[1], digits[1])) return false;
    const QString order = DateOrder(s_.ShortDateFormat);
    const int currentYear = DecodeDateTime(Now()).Year;
    int year = currentYear, month, day;
    const qsizetype save = i_;
    if (Text(s_.DateSeparator) && Number(n[2], digits[2])) {
      const auto y = order.indexOf(u'Y');
      year = n[y];
      month = n[order.indexOf(u'M')];
      day = n[order.indexOf(u'D')];
      // Up to two year digits are placed in the current century, which currentYear / 100 * 100
      // gives.
      if (digits[y] <= 2) year += currentYear / 100 * 100;
    } else {
      // Gives back a separator that was read without a number after it, and the year stays the
      // current one.
      i_ = save;
      // YMD also reads month first here, since only DMY puts the day first.
      const bool monthFirst = order != "DMY";
      month = monthFirst ? n[0] : n[1];
      day = monthFirst ? n[1] : n[0];
    }
    return TryEncodeDate(year, month, day, date);
  }

  bool ReadTime(TDateTime& time) {
    int hour = 0, minute = 0, second = 0, msec = 0, digits = 0;
    // digits is shared by all four numbers and only needed by Number; hour and minute are
    // required.
    if (!Number(hour, digits) || !Text(s_.TimeSeparator) || !Number(minute, digits)) return false;
    const qsizetype save = i_;
    if (Text(s_.TimeSeparator) && Number(second, digits)) {
      const qsizetype beforeFraction = i_;
      // Without a separator and a number the fraction is dropped and the position restored.
      if (!Text(s_.DecimalSeparator) || !Number(msec, digits)) i_ = beforeFraction;
    } else {
      i_ = save;
    }
    if (!AmPm(hour)) return false;
    return TryEncodeTime(hour, minute, second, msec, time);
  }

 private:
  void SkipBlanks() {
    while (i_ < text_.size() && text_[i_] == u' ') ++i_;
  }

  bool Number(int& value, int& digits) {
    SkipBlanks();
    const qsizetype start = i_;
    while (i_ < text_.size() && i_ - start < 9 && text_[i_] >= u'0' && text_[i_] <= u'9') ++i_;
    digits = int(i_ - start);
    if (digits == 0) return false;
    value = text_.mid(start, digits).toInt();
    return true;
  }

  bool Text(const QString& expected) {
    SkipBlanks();
    // An empty separator never matches; comparison ignores case.
    if (expected.isEmpty() || !text_.mid(i_).startsWith(expected, Qt::CaseInsensitive)) return false;
    i_ += expected.size();
    return true;
  }

  // An optional am/pm designator turning a 12-hour clock into 24 hours.
  bool AmPm(int& hour) {
    const qsizetype save = i_;
    // The settings' string is tried before "AM", and "AM" before "A", so the longest spelling is
    // consumed.
    for (const QString& am : {s_.TimeAMString, QString("AM"), QString("A")}) {
      if (Text(am)) return TwelveHour(hour, false);
    }
    for (const QString& pm : {s_.TimePMString, QString("PM"), QString("P")}) {
      if (Text(pm)) return TwelveHour(hour, true);
    }
    // Without a designator the hour is kept as a 24-hour value.
    i_ = save;
    return true;
  }

  static bool TwelveHour(int& hour, bool pm) {
    // Hours above 12 with a designator are refused; 12 AM becomes 0, 12 PM stays 12 and 3 PM
    // becomes 15.
    if (hour > 12) return false;
    if (hour == 12) hour = 0;
    if (pm) hour += 12;
    return true;
  }

  QStringView text_;
  const TFormatSettings& s_;
  qsizetype i_ = 0;
};

}  // namespace

QString FormatDateTime(const QString& mask, TDateTime value, const TFormatSettings& settings) {
  return TMaskFormatter(value, settings).Format(mask);
}

QString DateTimeToStr(TDateTime value, const TFormatSettings& settings) {
  // "c" is the short date, a space and the long time.
  return FormatDateTime("c", value, settings);
}

QString TimeToStr(TDateTime value, const TFormatSettings& settings) {
  return FormatDateTime("tt", value, settings);
}

bool TryStrToDateTime(const QString& text, TDateTime& result, const TFormatSettings& settings) {
  TDateTimeReader reader(text, settings);
  TDateTime date = 0, time = 0;
  // A date alone leaves the time at 0; any text left after the date or the time fails this branch.
  if (reader.ReadDate(date) && (reader.AtEnd() || (reader.ReadTime(time) && reader.AtEnd()))) {
    result = ComposeDateTime(date, time);
    return true;
  }
  // Text that does not read as a date, such as "14:30" when the date separator differs from the
  // time separator, is tried as a time alone.
  return TryStrToTime(text, result, settings);
}

bool TryStrToTime(const QString& text, TDateTime& result, const TFormatSettings& settings) {
  TDateTimeReader reader(text, settings);
  TDateTime time;
  // Trailing text after the time rejects the whole input.
  if (!reader.ReadTime(time) || !reader.AtEnd()) return false;
  result = time;
  return true;
}
