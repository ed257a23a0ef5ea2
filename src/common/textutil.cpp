/*
 * Lenient text-to-value conversions built from a few private helpers: blanks are trimmed, number
 * texts are checked character by character before Qt parses them, and HTTP dates are split into
 * fields on blanks and dashes. SafeInt reads both the day and the year in ParseHeaderDate, and
 * WholeSeconds turns day-fraction spans into seconds.
 */
#include "common/textutil.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Every character at or below the space code point counts as blank, so tabs, line breaks and other
// control characters are trimmed as well.
bool IsBlank(QChar c) { return c.unicode() <= ' '; }

QStringView TrimBlanks(QStringView text) {
  while (!text.isEmpty() && IsBlank(text.front())) text = text.mid(1);
  while (!text.isEmpty() && IsBlank(text.back())) text.chop(1);
  return text;
}

bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// True when the field begins with the name, letters compared without case.
bool BeginsWith(QStringView field, const QString& name) {
  return field.startsWith(name, Qt::CaseInsensitive);
}

// Returns the index of the first name the field begins with, so list order decides when one name
// is a prefix of another; -1 when none matches.
template <size_t N>
int FindNameAtStart(QStringView field, const std::array<QString, N>& names) {
  for (size_t i = 0; i < N; ++i)
    if (BeginsWith(field, names[i])) return int(i);
  return -1;
}

// Hours and minutes, optionally seconds, joined by ":" as HTTP writes them.
bool TryHeaderTime(QStringView text, TDateTime& result) {
  const auto parts = text.split(u':');
  // "08:49" and "08:49:37" pass, "8" and "1:2:3:4" fail; missing seconds stay 0.
  if (parts.size() < 2 || parts.size() > 3) return false;
  int numbers[3] = {0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QStringView part = parts[i];
    if (part.isEmpty() || part.size() > 2 || !std::all_of(part.begin(), part.end(), IsDigit))
      return false;
    numbers[i] = part.toInt();
  }
  return TryEncodeTime(numbers[0], numbers[1], numbers[2], 0, result);
}

}  // namespace

// The sign is set aside only to check that the rest is all digits; the whole text is then parsed,
// and an int overflow makes toInt fail, giving 0: " -12 " gives -12, "+" and "1e3" give 0.
int SafeInt(const QString& text) {
  const QStringView digits = TrimBlanks(text);
  QStringView unsignedPart = digits;
  if (!unsignedPart.isEmpty() && (unsignedPart.front() == u'+' || unsignedPart.front() == u'-'))
    unsignedPart = unsignedPart.mid(1);
  if (unsignedPart.isEmpty() || !std::all_of(unsignedPart.begin(), unsignedPart.end(), IsDigit))
    return 0;
  bool ok = false;
  const int value = digits.toInt(&ok);
  if (!ok) return 0;
  return qMax(value, -32768);
}

QString GroupDigits(qint64 value, const TFormatSettings& settings) {
  // Negating in unsigned arithmetic also gives a magnitude for the smallest qint64, which signed
  // negation could not hold.
  const quint64 magnitude = value < 0 ? 0 - quint64(value) : quint64(value);
  const QString digits = QString::number(magnitude);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A separator goes before a digit when the count of digits from it to the end is a multiple of
    // three: for "1234567" before indexes 1 and 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += settings.ThousandSeparator;
    grouped += digits[i];
  }
  return value < 0 ? u'-' + grouped : grouped;
}

TDateTime ParseHeaderDate(const QString& text) {
  if (text.isEmpty()) return 0;
  // With dashes turned into blanks, "Sunday, 06-Nov-94 08:49:37 GMT" splits into "Sunday,", "06",
  // "Nov", "94", "08:49:37", "GMT", like the other form.
  const QString blanked = QString(text).replace(u'-', u' ');
  const QStringList fields = blanked.split(u' ');
  if (fields.size() < 4) return 0;
  const int i = FindNameAtStart(fields[0], EnglishShortDayNames()) >= 0 ? 1 : 0;
  const int day = SafeInt(fields[i]);
  if (day == 0) return 0;
  // A name that is not matched gives -1 + 1 = 0, which is refused.
  const int month = FindNameAtStart(fields[i + 1], EnglishShortMonthNames()) + 1;
  if (month == 0) return 0;
  int year = SafeInt(fields[i + 2]);
  if (year == 0) return 0;
  // A two-digit year is read as 19xx: 94 becomes 1994.
  if (year < 100) year += 1900;
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) return 0;
  TDateTime time;
  if (fields.size() > i + 3 && TryHeaderTime(fields[i + 3], time)) return ComposeDateTime(date, time);
  return date;
}

int WholeSeconds(TDateTime span) {
  if (!std::isfinite(span)) return 0;
  const double days = std::trunc(span);
  if (std::fabs(days) > double(std::numeric_limits<int>::max() / kSecsPerDay) + 1) return 0;
  // Whole milliseconds first: the day fraction of 90 seconds is 89.99999... seconds.
  const qint64 msecs = std::llround((span - days) * double(kMSecsPerDay));
  const qint64 seconds = qint64(days) * kSecsPerDay + msecs / 1000;
  if (seconds < std::numeric_limits<int>::min() || seconds > std::numeric_limits<int>::max()) return 0;
  return int(seconds);
}
