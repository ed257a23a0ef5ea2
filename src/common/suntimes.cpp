/*
 * Computes local sunrise and sunset for a date and place, and reads and writes sunrise or sunset
 * bounds with an optional hh:mm offset. SunTimes finds the Julian day of the date's 00:00 UTC,
 * lets EventMinutes estimate each event from solar noon and refine it by recomputing the sun's
 * position at the estimate, and turns the UTC minutes into local TDateTime. SunBoundTime uses
 * SunTimes to turn a bound into a time of day clamped to the day, with special results when the
 * sun never rises or never sets.
 */
#include "common/suntimes.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kHorizon = 90.833;  // zenith of sunrise and sunset, degrees

double Rad(double deg) { return deg * kPi / 180; }
double Deg(double rad) { return rad * 180 / kPi; }

bool ReadDegrees(const QString& text, double limit, double& value) {
  QString s = text.trimmed();
  // Accepts a decimal comma: "52,5" reads as 52.5.
  s.replace(u',', u'.');
  bool ok = false;
  value = s.toDouble(&ok);
  // Latitude is limited to 90 degrees and longitude to 180, either sign.
  return ok && std::isfinite(value) && std::abs(value) <= limit;
}

// The sun at a Julian day: declination (radians) and the equation of time
// (minutes).  NOAA's spreadsheet equations, good to about a minute between
// 1800 and 2100.
struct TSunPosition {
  double Declination = 0;
  double EquationOfTime = 0;
};

TSunPosition SunPosition(double julianDay) {
  // Julian centuries counted from Julian day 2451545.0.
  const double t = (julianDay - 2451545.0) / 36525.0;
  const double meanLong = std::fmod(280.46646 + t * (36000.76983 + t * 0.0003032), 360.0);
  const double meanAnomaly = 357.52911 + t * (35999.05029 - 0.0001537 * t);
  const double eccentricity = 0.016708634 - t * (0.000042037 + 0.0000001267 * t);
  const double m = Rad(meanAnomaly);
  const double centre = std::sin(m) * (1.914602 - t * (0.004817 + 0.000014 * t)) +
                        std::sin(2 * m) * (0.019993 - 0.000101 * t) + std::sin(3 * m) * 0.000289;
  const double omega = Rad(125.04 - 1934.136 * t);
  const double apparentLong = Rad(meanLong + centre - 0.00569 - 0.00478 * std::sin(omega));
  const double meanObliquity =
      23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60;
  const double obliquity = Rad(meanObliquity + 0.00256 * std::cos(omega));
  TSunPosition p;
  p.Declination = std::asin(std::sin(obliquity) * std::sin(apparentLong));
  const double y = std::pow(std::tan(obliquity / 2), 2);
  const double l0 = Rad(meanLong);
  // Four minutes of time per degree turn the angle into minutes.
  p.EquationOfTime =
      4 * Deg(y * std::sin(2 * l0) - 2 * eccentricity * std::sin(m) +
              4 * eccentricity * y * std::sin(m) * std::cos(2 * l0) -
              0.5 * y * y * std::sin(4 * l0) - 1.25 * eccentricity * eccentricity * std::sin(2 * m));
  return p;
}

// Cosine of the hour angle at which the sun crosses the horizon; beyond
// [-1, 1] it does not cross it that day.
double CosHourAngle(double latitude, double declination) {
  const double lat = Rad(latitude);
  // Above 1 the sun stays below the horizon all day, below -1 it stays above.
  return std::cos(Rad(kHorizon)) / (std::cos(lat) * std::cos(declination)) -
         std::tan(lat) * std::tan(declination);
}

// Minutes after 00:00 UTC of the calendar date whose Julian day starts at
// `midnightJd` at which the sun rises (sign -1) or sets (+1); refined at the
// moment of the event itself, since the sun moves during the day.
std::optional<double> EventMinutes(double midnightJd, const TPlace& place, int sign, TSunDay& day) {
  // First estimate is solar noon in UTC minutes, four minutes earlier per degree east: longitude
  // 15 gives 660, 11:00 UTC.
  double minutes = 720 - 4 * place.Longitude;
  for (int pass = 0; pass < 3; ++pass) {
    const TSunPosition sun = SunPosition(midnightJd + minutes / kMinsPerDay);
    const double c = CosHourAngle(place.Latitude, sun.Declination);
    if (c > 1 || c < -1) {
      // Only the first estimate (noon) decides what kind of day it is.
      if (pass == 0) {
        day = c > 1 ? TSunDay::AlwaysDown : TSunDay::AlwaysUp;
        return std::nullopt;
      }
      // The estimate of the previous pass is kept.
      break;
    }
    const double hourAngle = Deg(std::acos(c));
    // Sunrise (sign -1) comes hourAngle × 4 minutes before noon: 90 degrees at longitude 0 gives
    // 360, 06:00 UTC, before the equation of time.
    minutes = 720 - 4 * (place.Longitude - sign * hourAngle) - sun.EquationOfTime;
  }
  return minutes;
}

TDateTime LocalDateTime(const QDate& date, double utcMinutes) {
  const QDateTime utc(date, QTime(0, 0), Qt::UTC);
  // Minutes below 0 or past 1440 move into the neighbouring UTC day before the conversion to local
  // time.
  return FromQDateTime(utc.addMSecs(qint64(std::llround(utcMinutes * 60000))).toLocalTime());
}

// 23:59:59 as a day fraction.
constexpr TDateTime kLastSecond = 1.0 - 1.0 / kSecsPerDay;

}  // namespace

std::optional<TPlace> ReadPlace(const QString& latitude, const QString& longitude) {
  TPlace place;
  if (!ReadDegrees(latitude, 90, place.Latitude) || !ReadDegrees(longitude, 180, place.Longitude))
    return std::nullopt;
  return place;
}

TSunTimes SunTimes(TDateTime date, const TPlace& place) {
  // Only the calendar date counts; the time of day in `date` is dropped.
  const QDate day = ToQDateTime(DateOf(date)).date();
  // toJulianDay is the day number at noon, so 0.5 less is midnight UTC.
  const double midnightJd = double(day.toJulianDay()) - 0.5;
  TSunTimes times;
  const auto rise = EventMinutes(midnightJd, place, -1, times.Day);
  // On a polar day or night EventMinutes has already set times.Day, and Sunrise and Sunset are
  // left as they are.
  if (!rise) return times;
  const auto set = EventMinutes(midnightJd, place, +1, times.Day);
  if (!set) return times;
  times.Sunrise = LocalDateTime(day, *rise);
  times.Sunset = LocalDateTime(day, *set);
  return times;
}

std::optional<TSunBound> ReadSunBound(const QString& text) {
  static const QRegularExpression form(
      QStringLiteral("^(sunrise|sunset)(?:([+-])(\\d{1,2}):(\\d{2}))?$"),
      QRegularExpression::CaseInsensitiveOption);
  QString compact = text;
  // Blanks are removed first, so "sunset + 1:30" matches.
  compact.remove(u' ');
  const QRegularExpressionMatch m = form.match(compact);
  if (!m.hasMatch()) return std::nullopt;
  TSunBound bound;
  bound.Sunset = m.captured(1).compare(QStringLiteral("sunset"), Qt::CaseInsensitive) == 0;
  if (m.hasCaptured(2)) {
    const int hours = m.captured(3).toInt();
    const int minutes = m.captured(4).toInt();
    // The pattern admits up to 99:99, so the ranges are checked here.
    if (hours > 23 || minutes > 59) return std::nullopt;
    // "sunrise-01:30" gives -90.
    bound.OffsetMinutes = (hours * 60 + minutes) * (m.captured(2) == u'-' ? -1 : 1);
  }
  return bound;
}

QString SunBoundText(const TSunBound& bound) {
  // A zero offset is not written, so "sunset+00:00" comes back as "sunset"; the text reads back
  // through ReadSunBound.
  QString text = bound.Sunset ? QStringLiteral("sunset") : QStringLiteral("sunrise");
  if (bound.OffsetMinutes != 0) {
    const int m = std::abs(bound.OffsetMinutes);
    // -90 gives "-01:30".
    text += QStringLiteral("%1%2:%3")
                .arg(QChar(bound.OffsetMinutes < 0 ? u'-' : u'+'))
                .arg(m / 60, 2, 10, QChar(u'0'))
                .arg(m % 60, 2, 10, QChar(u'0'));
  }
  return text;
}

std::optional<TDateTime> SunBoundTime(const TSunBound& bound, bool isEnd, TDateTime date,
                                      const TPlace& place) {
  const TSunTimes sun = SunTimes(date, place);
  switch (sun.Day) {
    case TSunDay::AlwaysDown:
      return std::nullopt;
    case TSunDay::AlwaysUp:
      // With the sun up all day a bound covers the whole day: a start gives 00:00, an end
      // 23:59:59.
      return isEnd ? kLastSecond : 0.0;
    case TSunDay::RiseAndSet:
      break;
  }
  const TDateTime event = bound.Sunset ? sun.Sunset : sun.Sunrise;
  // Subtracting the date's whole days leaves the time of day: a sunset at 0.8 with +00:30 gives
  // about 0.8208.
  const TDateTime time = event - DateOf(date) + double(bound.OffsetMinutes) / kMinsPerDay;
  // An offset past midnight, or an event that falls on another local date, is held to 00:00 …
  // 23:59:59.
  return std::clamp(time, 0.0, kLastSecond);
}
