// Locale texts for dates, times and numbers: the separators, the date and time
// formats (written in the program's date-time mask language) and the day and
// month names.  Taken once from the system locale; English where the locale
// has nothing to offer.  Tests pin their own settings.
#pragma once

#include <QLocale>
#include <QString>
#include <array>

struct TFormatSettings {
  QString DateSeparator = "/";
  QString TimeSeparator = ":";
  QString ShortDateFormat = "m/d/yyyy";
  QString LongDateFormat = "dddd, mmmm d, yyyy";
  QString ShortTimeFormat = "h:mm AMPM";
  QString LongTimeFormat = "h:mm:ss AMPM";
  QString TimeAMString = "AM";
  QString TimePMString = "PM";
  QString ThousandSeparator = ",";
  QString DecimalSeparator = ".";
  // Sunday first, as DayOfWeek counts.
  std::array<QString, 7> ShortDayNames;
  std::array<QString, 7> LongDayNames;
  // January first.
  std::array<QString, 12> ShortMonthNames;
  std::array<QString, 12> LongMonthNames;

  // US English: the values above with English names.
  static TFormatSettings English();
  // The locale's texts, each missing one taken from English().
  static TFormatSettings FromLocale(const QLocale& locale);
};

// The English abbreviations, which HTTP dates use whatever the locale.
const std::array<QString, 7>& EnglishShortDayNames();
const std::array<QString, 12>& EnglishShortMonthNames();

// The settings in use: from the system locale until a caller sets others.
const TFormatSettings& FormatSettings();
void SetFormatSettings(const TFormatSettings& settings);

// Installs settings for one scope (tests).
class TScopedFormatSettings {
 public:
  explicit TScopedFormatSettings(const TFormatSettings& settings) : previous_(FormatSettings()) {
    SetFormatSettings(settings);
  }
  ~TScopedFormatSettings() { SetFormatSettings(previous_); }
  TScopedFormatSettings(const TScopedFormatSettings&) = delete;
  TScopedFormatSettings& operator=(const TScopedFormatSettings&) = delete;

 private:
  TFormatSettings previous_;
};
