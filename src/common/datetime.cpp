/*
 * Converts between the program's day-count date-time and calendar parts or QDateTime, and supplies
 * the replaceable source of "now". Encoding counts whole days from DayZero through QDate and turns
 * a time of day into a fraction of kMSecsPerDay; decoding reverses both and rounds to whole
 * milliseconds. Clock() reads an atomic pointer and falls back to the static system clock when it
 * is null; SetClock swaps the pointer and hands back the previous one, which TScopedClock puts
 * back.
 */
#include "common/datetime.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>

namespace {

// Day 0 of the scale, built on first use.
const QDate& DayZero() {
  static const QDate zero(1899, 12, 30);
  return zero;
}

// Day numbers of 1 January 0001 and 31 December 9999.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

TClock& SystemClock() {
  static TClock clock;
  return clock;
}

std::atomic<TClock*> currentClock{nullptr};

}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& result) {
  if (year < 1 || year > 9999 || !QDate::isValid(year, month, day)) return false;
  // daysTo is negative before day zero: 29 December 1899 gives -1.
  result = TDateTime(DayZero().daysTo(QDate(year, month, day)));
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result) {
  if (hour < 0 || hour >= kHoursPerDay || minute < 0 || minute >= 60 || second < 0 ||
      second >= 60 || msec < 0 || msec >= 1000)
    return false;
  // For example 06:00:00.000 is 21 600 000 ms, and 21 600 000 / 86 400 000 = 0.25.
  const qint64 ms = ((qint64(hour) * 60 + minute) * 60 + second) * 1000 + msec;
  result = TDateTime(ms) / TDateTime(kMSecsPerDay);
  return true;
}

TDateTime EncodeDate(int year, int month, int day) {
  TDateTime result;
  if (!TryEncodeDate(year, month, day, result)) throw EConvertError("Invalid argument to date encode");
  return result;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
  TDateTime result;
  if (!TryEncodeTime(hour, minute, second, msec, result))
    throw EConvertError("Invalid argument to time encode");
  return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time) {
  // Before 1899 the fraction counts forward from midnight while the whole part is negative, so it
  // is subtracted: date -1 with time 0.25 gives -1.25.
  return date < 0 ? date - time : date + time;
}

TDateTimeParts DecodeDateTime(TDateTime value) {
  TDateTimeParts parts;
  if (!std::isfinite(value)) return parts;
  // trunc rounds toward zero and fabs makes the fraction positive, so -1.25 gives days -1 and 21
  // 600 000 ms.
  double days = std::trunc(value);
  qint64 ms = std::llround(std::fabs(value - days) * double(kMSecsPerDay));
  if (ms >= kMSecsPerDay) {  // rounded up to the next midnight
    ms -= kMSecsPerDay;
    days += 1;
  }
  // Checked after the midnight carry, because that carry can move a value past the last day.
  if (days < kFirstDay || days > kLastDay) return parts;
  const QDate date = DayZero().addDays(qint64(days));
  parts.Year = date.year();
  parts.Month = date.month();
  parts.Day = date.day();
  // Qt counts Monday 1 to Sunday 7; % 7 + 1 turns Sunday 7 into 1 and Saturday 6 into 7.
  parts.DayOfWeek = date.dayOfWeek() % 7 + 1;
  parts.Hour = int(ms / 3600000);
  parts.Minute = int(ms / 60000 % 60);
  parts.Second = int(ms / 1000 % 60);
  parts.MSec = int(ms % 1000);
  return parts;
}

TDateTime DateOf(TDateTime value) { return std::trunc(value); }

TDateTime TimeOf(TDateTime value) { return std::fabs(value - std::trunc(value)); }

TDateTime FromQDateTime(const QDateTime& value) {
  if (!value.isValid()) return 0;
  const QDateTime local = value.toLocalTime();
  const TDateTime date = TDateTime(DayZero().daysTo(local.date()));
  // ComposeDateTime gives dates before 1899 their forward-counting fraction.
  return ComposeDateTime(date, local.time().msecsSinceStartOfDay() / TDateTime(kMSecsPerDay));
}

QDateTime ToQDateTime(TDateTime value) {
  const TDateTimeParts p = DecodeDateTime(value);
  // Values outside the range come back as 30 December 1899, 00:00, because DecodeDateTime returns
  // its defaults for them.
  return QDateTime(QDate(p.Year, p.Month, p.Day), QTime(p.Hour, p.Minute, p.Second, p.MSec));
}

TDateTime TClock::Now() const { return FromQDateTime(QDateTime::currentDateTime()); }

qint64 TClock::TickCount() const {
  using namespace std::chrono;
  // The steady clock's epoch is unspecified, so only differences between two counts mean anything.
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Handles events for msecs of real time, sleeping while none arrive.
void RunEventsFor(qint64 msecs) {
  // Without an application object no event loop can run.
  if (!QCoreApplication::instance() || msecs <= 0) return;
  QEventLoop loop;
  // The timer's context is the loop, so it ends the nested loop after msecs, and exec() handles
  // events until then.
  QTimer::singleShot(std::chrono::milliseconds(msecs), &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

void TClock::PumpEvents(qint64 msecs) { RunEventsFor(msecs); }

void TFakeClock::PumpEvents(qint64 msecs) {
  // Real time passes only for the slice; the fake clock then jumps by the full msecs.
  RunEventsFor(RealSliceMs);
  Advance(msecs);
}

void TFakeClock::Advance(qint64 msecs) {
  // 60 000 ms adds 1/1440 of a day.
  now_ += TDateTime(msecs) / TDateTime(kMSecsPerDay);
  ticks_ += msecs;
}

TClock& Clock() {
  TClock* clock = currentClock.load();
  return clock ? *clock : SystemClock();
}

// exchange swaps and returns the old pointer in one step.
TClock* SetClock(TClock* clock) { return currentClock.exchange(clock); }
