/*
 * Turns a day count (whole days from 30 December 1899, the fraction the time of day) into an RFC
 * 1123 date: calendar day from the whole part, clock time from the fraction.
 */
#include "net/httpdate.h"

#include <QDate>
#include <cmath>

namespace {

constexpr qint64 kMsPerDay = 24 * 60 * 60 * 1000;

}  // namespace

QString RFC1123Date(double dateTime) {
  static const char kDays[] = "MonTueWedThuFriSatSun";
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  // floor, not truncation: -0.25 gives day -1 at 18:00.
  qint64 days = qint64(std::floor(dateTime));
  qint64 ms = std::llround((dateTime - double(days)) * double(kMsPerDay));
  // Rounding can reach a full day (0.9999999999 gives 86400000 ms); carrying it keeps the clock
  // from reading 24:00:00.
  if (ms >= kMsPerDay) {
    ++days;
    ms -= kMsPerDay;
  }
  QDate date = QDate(1899, 12, 30).addDays(days);
  // Day 0 was a Saturday; the names start on Monday.
  int weekday = int(((days - 2) % 7 + 7) % 7);
  qint64 seconds = ms / 1000;
  return QStringLiteral("%1, %2 %3 %4 %5:%6:%7 GMT")
      .arg(QLatin1String(kDays + weekday * 3, 3))
      .arg(date.day(), 2, 10, QChar('0'))
      .arg(QLatin1String(kMonths + (date.month() - 1) * 3, 3))
      .arg(date.year(), 4, 10, QChar('0'))
      .arg(seconds / 3600, 2, 10, QChar('0'))
      .arg(seconds / 60 % 60, 2, 10, QChar('0'))
      .arg(seconds % 60, 2, 10, QChar('0'));
}
