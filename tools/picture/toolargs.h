// Command-line parsing of the picture tool.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <stdexcept>
#include <vector>

#include "pictures/pixelgraphic.h"

// A mistake on the command line: reported with the usage text, exit status 2.
class TUsageError : public std::runtime_error {
 public:
  explicit TUsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct TOptionSpec {
  QString Name;  // without the leading "--"
  bool TakesValue;
};

class TToolArgs {
 public:
  // Separates the positional arguments from the options.  An option that takes
  // a value always takes the next argument, so "--brightness -40" gives -40;
  // "--" ends the options (for file names that start with "--").
  TToolArgs(const QStringList& args, const std::vector<TOptionSpec>& options);

  const QStringList& Positional() const { return positional_; }
  // Raises a usage error unless there are exactly count positional arguments.
  void ExpectPositional(int count) const;

  bool Has(const QString& name) const { return values_.count(name) > 0; }
  QString Text(const QString& name, const QString& fallback) const;
  // Whole numbers within [min, max]; anything else is a usage error.
  int Integer(const QString& name, int fallback, int min, int max) const;
  // Finite real numbers.
  long double Real(const QString& name, long double fallback) const;
  // RRGGBB in hexadecimal, an optional leading '#'.
  TColor Colour(const QString& name, TColor fallback) const;

 private:
  QStringList positional_;
  std::map<QString, QString> values_;
};
