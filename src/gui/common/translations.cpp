#include "gui/common/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>

QString TranslationsDir() {
  const QString fromEnv = qEnvironmentVariable("RERUVUDOD_TRANSLATIONS_DIR");
  if (!fromEnv.isEmpty()) return fromEnv;
  // The build tree releases its files to the same place relative to bin/,
  // so a program run from the build finds them as an installed one does.
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/reruvudod/translations"));
}

TTranslations::TTranslations(const QLocale& locale) {
  // QTranslator tries each of the locale's languages in the user's order
  // (LANGUAGE, then LC_ALL, LC_MESSAGES, LANG), so de_AT finds the _de file.
  programLoaded_ = program_.load(locale, QStringLiteral("reruvudod"), QStringLiteral("_"), TranslationsDir());
  if (!programLoaded_) return;
  QCoreApplication::installTranslator(&program_);
  // Qt's buttons only with our texts: a dialog half in English and half in
  // German reads worse than one wholly in English.
  qtLoaded_ = qt_.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath));
  if (qtLoaded_) QCoreApplication::installTranslator(&qt_);
}

TTranslations::~TTranslations() {
  if (qtLoaded_) QCoreApplication::removeTranslator(&qt_);
  if (programLoaded_) QCoreApplication::removeTranslator(&program_);
}
