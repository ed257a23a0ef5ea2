/*
 * Splits a tool's argument list into positional arguments and named option values, then turns
 * those values, on request, into checked whole numbers, reals or colours. The constructor fills
 * positional_ and values_ once. Every getter then reads values_, returns its fallback when the
 * option is absent, and throws TUsageError on a malformed value.
 */
#include "toolargs.h"

#include <algorithm>
#include <cctype>
#include <cmath>

TToolArgs::TToolArgs(const QStringList& args, const std::vector<TOptionSpec>& options) {
  bool optionsEnded = false;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    // An argument is positional once options have ended, when it lacks the "--" prefix, or when it
    // is exactly "--". So a single-dash "-x" is kept as a file argument.
    if (optionsEnded || !arg.startsWith("--") || arg.size() == 2) {
      // Only the first "--" ends the options; any later "--" is stored as a positional argument.
      if (arg == "--" && !optionsEnded)
        optionsEnded = true;
      else
        positional_ << arg;
      continue;
    }
    const QString name = arg.mid(2);
    const auto spec = std::find_if(options.begin(), options.end(),
                                   [&](const TOptionSpec& o) { return o.Name == name; });
    if (spec == options.end()) throw TUsageError("unknown option " + arg);
    if (!spec->TakesValue) {
      // A flag is stored with an empty value so that Has finds it. Repeating an option overwrites
      // the earlier value, so the last one wins.
      values_[name] = QString();
    } else {
      if (i + 1 >= args.size()) throw TUsageError(arg + " needs a value");
      values_[name] = args[++i];
    }
  }
}

void TToolArgs::ExpectPositional(int count) const {
  if (positional_.size() != count)
    throw TUsageError(QString("expected %1 file arguments, got %2").arg(count).arg(positional_.size()));
}

QString TToolArgs::Text(const QString& name, const QString& fallback) const {
  const auto it = values_.find(name);
  return it == values_.end() ? fallback : it->second;
}

int TToolArgs::Integer(const QString& name, int fallback, int min, int max) const {
  if (!Has(name)) return fallback;
  bool ok = false;
  // Parsing as a 64-bit value lets text such as "3000000000" reach the range check and get the
  // range message, instead of failing as an int parse.
  const qlonglong value = Text(name, {}).toLongLong(&ok);
  if (!ok || value < min || value > max)
    throw TUsageError(QString("--%1 wants a whole number from %2 to %3").arg(name).arg(min).arg(max));
  return int(value);
}

long double TToolArgs::Real(const QString& name, long double fallback) const {
  if (!Has(name)) return fallback;
  bool ok = false;
  const double value = Text(name, {}).toDouble(&ok);
  // Rejects infinities and NaN as well as text that is not a number.
  if (!ok || !std::isfinite(value)) throw TUsageError("--" + name + " wants a number");
  return value;
}

TColor TToolArgs::Colour(const QString& name, TColor fallback) const {
  if (!Has(name)) return fallback;
  QString text = Text(name, {});
  if (text.startsWith('#')) text.remove(0, 1);
  const bool hex = text.size() == 6 && std::all_of(text.begin(), text.end(), [](QChar c) {
    // Non-ASCII characters are mapped to 0, which isxdigit rejects; this keeps its argument in the
    // range it accepts.
    return std::isxdigit(c.unicode() < 128 ? c.unicode() : 0);
  });
  if (!hex) throw TUsageError("--" + name + " wants a colour as RRGGBB");
  // For example, "#ff8000" becomes "ff8000" and parses to 0xFF8000.
  const uint rgb = text.toUInt(nullptr, 16);
  return PGRGB(rgb >> 16, rgb >> 8, rgb);
}
