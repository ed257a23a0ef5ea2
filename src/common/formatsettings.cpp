/*
 * Builds TFormatSettings from a QLocale, starting from the English values and overwriting each
 * text the locale supplies, and keeps one program-wide copy. Qt's date and time formats are turned
 * into the mask language by TQtFormatTranslator, which walks the format one run of equal
 * characters at a time. The separators are read from the short formats first, because the
 * translator replaces each separator with the mask's "/" or ":" so that masks follow DateSeparator
 * and TimeSeparator. The settings in use are created from the system locale on the first call of
 * FormatSettings or SetFormatSettings.
 */
#include "common/formatsettings.h"

namespace {

// Sunday first, matching the DayOfWeek order of the name arrays.
constexpr std::array<const char*, 7> kLongDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kLongMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

template <size_t N>
std::array<QString, N> Names(const std::array<const char*, N>& texts, int length) {
  std::array<QString, N> names;
  // left(3) gives "Sun" and "Jan"; a length of -1 keeps the whole name.
  for (size_t i = 0; i < N; ++i) names[i] = QString::fromLatin1(texts[i]).left(length);
  return names;
}

// The first character of a Qt date/time format that is neither a letter, a
// blank nor quoted text: the locale's separator ("/" in "M/d/yy").
QString FirstSeparator(QStringView format) {
  bool quoted = false;
  for (QChar c : format) {
    // Each single quote flips the state, so a doubled quote leaves it unchanged. "M/d/yy" gives
    // "/"; a format without a separator gives an empty string, which TakeText ignores.
    if (c == u'\'') quoted = !quoted;
    else if (!quoted && !c.isLetterOrNumber() && !c.isSpace()) return c;
  }
  return {};
}

// Translates a Qt date/time format ("M/d/yy", "h:mm:ss AP t") into the mask
// language.  Qt's literal letters are quoted and its time zone part dropped;
// the locale's separator becomes `separatorMark`, so that masks follow the
// separator setting.
class TQtFormatTranslator {
 public:
  TQtFormatTranslator(QStringView format, const QString& separator, QChar separatorMark)
      : format_(format), separator_(separator), mark_(separatorMark) {}

  QString Mask() {
    while (i_ < format_.size()) Step();
    // trimmed drops the blank left before a dropped time zone: "h:mm:ss AP t" becomes "h:nn:ss
    // ampm".
    return mask_.trimmed();
  }

 private:
  void Step() {
    const QChar c = format_[i_];
    if (c == u'\'') return QuotedText();
    const qsizetype count = RunLength();
    i_ += count;
    switch (c.unicode()) {
      // Runs longer than four are capped, since the mask's month and day names stop at four
      // letters.
      case 'd': mask_ += QString(qMin<qsizetype>(count, 4), u'd'); break;
      case 'M': mask_ += QString(qMin<qsizetype>(count, 4), u'm'); break;
      // One or two y give "yy"; three or more give "yyyy".
      case 'y': mask_ += count <= 2 ? "yy" : "yyyy"; break;
      // 12- and 24-hour letters both become h; the mask uses the 12-hour clock only when the
      // "ampm" from an A or a follows.
      case 'h': case 'H': mask_ += QString(qMin<qsizetype>(count, 2), u'h'); break;
      // Qt's minutes become n, because m in the mask is the month.
      case 'm': mask_ += QString(qMin<qsizetype>(count, 2), u'n'); break;
      case 's': mask_ += QString(qMin<qsizetype>(count, 2), u's'); break;
      case 'A': case 'a': mask_ += "ampm"; break;
      case 'z': case 't': break;  // milliseconds and time zones are not shown
      default:
        // Every character of the run goes through Literal on its own.
        for (qsizetype k = 0; k < count; ++k) Literal(c);
    }
  }

  qsizetype RunLength() const {
    qsizetype n = 1;
    while (i_ + n < format_.size() && format_[i_ + n] == format_[i_]) ++n;
    // "AP" / "ap" is one am/pm marker.
    if (n == 1 && (format_[i_] == u'A' || format_[i_] == u'a') && i_ + 1 < format_.size() &&
        format_[i_ + 1].toLower() == u'p')
      n = 2;
    return n;
  }

  // 'text', with '' standing for one quote inside and outside quoted text.
  void QuotedText() {
    QString text;
    ++i_;
    // A quote straight after the opening quote stands for one literal quote, written as a quoted
    // "'".
    if (i_ < format_.size() && format_[i_] == u'\'') {
      ++i_;
      return AppendQuoted("'");
    }
    while (i_ < format_.size()) {
      const QChar c = format_[i_++];
      if (c != u'\'') {
        text += c;
      } else if (i_ < format_.size() && format_[i_] == u'\'') {
        text += c;
        ++i_;
      } else {
        // The closing quote ends the text; without one the text runs to the end of the format.
        break;
      }
    }
    AppendQuoted(text);
  }

  void Literal(QChar c) {
    // With separator ".", "d.M.yy" becomes "d/m/yy".
    if (c == separator_) mask_ += mark_;
    else if ((c.isLetter() && c.unicode() < 128) || c == u'/' || c == u':' || c == u'"') AppendQuoted(c);
    else mask_ += c;
  }

  void AppendQuoted(const QString& text) {
    if (text.isEmpty()) return;
    // The quote kind is chosen so that a text holding '"' is wrapped in single quotes instead.
    const QChar quote = text.contains(u'"') ? u'\'' : u'"';
    mask_ += quote + text + quote;
  }

  QStringView format_;
  QString separator_;
  QChar mark_;
  qsizetype i_ = 0;
  QString mask_;
};

template <size_t N>
void TakeNames(std::array<QString, N>& names, QString (*name)(const QLocale&, int, QLocale::FormatType),
               const QLocale& locale, QLocale::FormatType type) {
  for (size_t i = 0; i < N; ++i) {
    const QString text = name(locale, int(i), type);
    // An empty name from the locale keeps the English one.
    if (!text.isEmpty()) names[i] = text;
  }
}

QString DayName(const QLocale& locale, int sundayFirst, QLocale::FormatType type) {
  // Index 0 is Sunday, which Qt numbers 7; Qt's Monday is 1.
  return locale.dayName(sundayFirst == 0 ? 7 : sundayFirst, type);
}

QString MonthName(const QLocale& locale, int januaryFirst, QLocale::FormatType type) {
  // Qt's months count from 1.
  return locale.monthName(januaryFirst + 1, type);
}

void TakeFormat(QString& target, const QString& qtFormat, const QString& separator, QChar mark) {
  const QString mask = TQtFormatTranslator(qtFormat, separator, mark).Mask();
  // An empty translation keeps the format already there.
  if (!mask.isEmpty()) target = mask;
}

void TakeText(QString& target, const QString& text) {
  if (!text.isEmpty()) target = text;
}

TFormatSettings& Current() {
  // A function-local static, so SetFormatSettings assigns into the same object that
  // FormatSettings' references point to.
  static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
  return settings;
}

}  // namespace

const std::array<QString, 7>& EnglishShortDayNames() {
  static const auto names = Names(kLongDays, 3);
  return names;
}

const std::array<QString, 12>& EnglishShortMonthNames() {
  static const auto names = Names(kLongMonths, 3);
  return names;
}

TFormatSettings TFormatSettings::English() {
  TFormatSettings s;
  s.ShortDayNames = EnglishShortDayNames();
  s.LongDayNames = Names(kLongDays, -1);
  s.ShortMonthNames = EnglishShortMonthNames();
  s.LongMonthNames = Names(kLongMonths, -1);
  return s;
}

TFormatSettings TFormatSettings::FromLocale(const QLocale& locale) {
  TFormatSettings s = English();
  // The C locale keeps the English values.
  if (locale.language() == QLocale::C) return s;
  TakeNames(s.ShortDayNames, DayName, locale, QLocale::ShortFormat);
  TakeNames(s.LongDayNames, DayName, locale, QLocale::LongFormat);
  TakeNames(s.ShortMonthNames, MonthName, locale, QLocale::ShortFormat);
  TakeNames(s.LongMonthNames, MonthName, locale, QLocale::LongFormat);
  const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
  const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
  // Separators are set before the formats, because the translator receives them.
  TakeText(s.DateSeparator, FirstSeparator(shortDate));
  TakeText(s.TimeSeparator, FirstSeparator(shortTime));
  TakeFormat(s.ShortDateFormat, shortDate, s.DateSeparator, u'/');
  TakeFormat(s.LongDateFormat, locale.dateFormat(QLocale::LongFormat), s.DateSeparator, u'/');
  TakeFormat(s.ShortTimeFormat, shortTime, s.TimeSeparator, u':');
  TakeFormat(s.LongTimeFormat, locale.timeFormat(QLocale::LongFormat), s.TimeSeparator, u':');
  TakeText(s.TimeAMString, locale.amText());
  TakeText(s.TimePMString, locale.pmText());
  // Unlike the other texts, it is taken even when empty.
  s.ThousandSeparator = locale.groupSeparator();
  TakeText(s.DecimalSeparator, locale.decimalPoint());
  return s;
}

const TFormatSettings& FormatSettings() { return Current(); }

void SetFormatSettings(const TFormatSettings& settings) { Current() = settings; }
