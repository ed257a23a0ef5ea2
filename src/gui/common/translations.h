// The windows' texts in the user's language.  English is written in the
// sources; another language is a released Qt Linguist file in
// share/reruvudod/translations, found relative to the program like the help
// pages, plus Qt's own translation of its dialogs and buttons where the
// system has it.  The texts the engine writes (log lines, captions, file
// names, stored values) are never translated.
//
//   TTranslations translations(QLocale());   // before the first window
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

// RERUVUDOD_TRANSLATIONS_DIR when set, else share/reruvudod/translations
// beside the program's bin directory.
QString TranslationsDir();

// Installs the translations for a locale for as long as it lives.  A locale
// whose languages have no file (English among them) installs nothing, and the
// texts stay as written.
class TTranslations {
 public:
  explicit TTranslations(const QLocale& locale);
  ~TTranslations();
  TTranslations(const TTranslations&) = delete;
  TTranslations& operator=(const TTranslations&) = delete;

  // The program's own texts are translated.
  bool Loaded() const { return programLoaded_; }
  // Qt's standard buttons and dialogs are translated too.
  bool QtLoaded() const { return qtLoaded_; }

 private:
  QTranslator program_;
  QTranslator qt_;
  bool programLoaded_ = false;
  bool qtLoaded_ = false;
};
