// The program's date-time: a floating-point day count.  Whole days count from
// 30 December 1899, the fraction is the time of day; values are local time
// unless a caller says server time.  Before 1899 the whole part is negative
// while the fraction still counts forward from midnight (-1.25 is 29 December
// 1899, 06:00), which is how stored values of the old program read.
#pragma once

#include <QDateTime>
#include <QtGlobal>
#include <stdexcept>

using TDateTime = double;

inline constexpr int kHoursPerDay = 24;
inline constexpr int kMinsPerDay = kHoursPerDay * 60;
inline constexpr int kSecsPerDay = kMinsPerDay * 60;
inline constexpr qint64 kMSecsPerDay = qint64(kSecsPerDay) * 1000;

// A date or time that does not exist (31 February, 25:00, an unreadable text).
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One date-time taken apart.  DayOfWeek is 1 for Sunday up to 7 for Saturday.
struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30;
  int Hour = 0, Minute = 0, Second = 0, MSec = 0;
  int DayOfWeek = 7;
};

// Years 1..9999.  The Try forms leave `result` alone and return false when
// the date or time does not exist; the others raise EConvertError.
bool TryEncodeDate(int year, int month, int day, TDateTime& result);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& result);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int msec = 0);
// A date plus a time of day, also right for dates before 1899.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// Rounded to whole milliseconds, so that an encoded value decodes to itself.
// Values outside years 1..9999 (and NaN) decode as 30 December 1899, 00:00.
TDateTimeParts DecodeDateTime(TDateTime value);
TDateTime DateOf(TDateTime value);
TDateTime TimeOf(TDateTime value);

// Local time.  An invalid QDateTime gives 0; 0 gives 30 December 1899.
TDateTime FromQDateTime(const QDateTime& value);
QDateTime ToQDateTime(TDateTime value);

// Where "now" comes from.  The program reads the system clock; tests install a
// TFakeClock so that every time-dependent rule can be stepped through.
class TClock {
 public:
  virtual ~TClock() = default;
  // Local date-time.
  virtual TDateTime Now() const;
  // Milliseconds of a monotonic counter (the system tick count).
  virtual qint64 TickCount() const;
  // Handles events for about msecs of this clock's time (the body of every
  // wait that processes messages).  The system clock runs a nested event loop
  // that sleeps until an event or the time is up.
  virtual void PumpEvents(qint64 msecs);
};

class TFakeClock : public TClock {
 public:
  explicit TFakeClock(TDateTime now = 0, qint64 tickCount = 0) : now_(now), ticks_(tickCount) {}
  TDateTime Now() const override { return now_; }
  qint64 TickCount() const override { return ticks_; }
  void SetNow(TDateTime now) { now_ = now; }
  void SetTickCount(qint64 ticks) { ticks_ = ticks; }
  // Moves both the date-time and the tick count forward.
  void Advance(qint64 msecs);
  // Handles what is pending (for at most RealSliceMs of real time, so that
  // local servers get their turn) and then moves the clock on by msecs: a
  // one-minute wait takes a moment.
  void PumpEvents(qint64 msecs) override;
  int RealSliceMs = 5;

 private:
  TDateTime now_;
  qint64 ticks_;
};

// The clock in use; SetClock(nullptr) returns to the system clock.  The clock
// is not owned and must outlive its use.  Returns the clock it replaces.
TClock& Clock();
TClock* SetClock(TClock* clock);

// Installs a clock for one scope (tests).
class TScopedClock {
 public:
  explicit TScopedClock(TClock& clock) : previous_(SetClock(&clock)) {}
  ~TScopedClock() { SetClock(previous_); }
  TScopedClock(const TScopedClock&) = delete;
  TScopedClock& operator=(const TScopedClock&) = delete;

 private:
  TClock* previous_;
};

inline TDateTime Now() { return Clock().Now(); }
inline qint64 TickCount() { return Clock().TickCount(); }
