// Site files: sites exported from the site store into an INI file, one
// section per site, and imported from such files back into the store.
#pragma once

#include <QList>
#include <QPair>
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

#include "common/datetime.h"
#include "common/enginereport.h"
#include "sites/sitestore.h"

class TIniFile;
class TKeyStore;
class TPreferences;

// The export file cannot be created or written; the text names the file.
class ESiteFiles : public std::runtime_error {
 public:
  explicit ESiteFiles(const QString& message);
};

// The side of import and export that faces the user: the site editor's
// status line, beep and questions, and its site selection dialog.  The
// command-line collector prints the lines; tests record them.
class TSiteFileUser {
 public:
  virtual ~TSiteFileUser() = default;
  virtual void Status(const QString& text) { (void)text; }
  virtual void Beep() {}
  // Only Yes replaces an existing site.
  virtual TAnswer Ask(const QString& question) {
    (void)question;
    return TAnswer::No;
  }
  // The sections to import, picked from the file's sections (file order).
  virtual QStringList ChooseSections(const QStringList& sections) { return sections; }
  // Called between two sites, so that a window can handle its events.
  virtual void ProcessEvents() {}
};

// The stored values of a site, sorted by name ignoring case as site files
// list them; empty for a site without values and for a missing site.
QList<QPair<QString, QString>> SortedSiteValues(const TKeyStore& keys, const QString& title);

// The start of a dated export as the user types it, read by the rule of the
// stored date-times: 0 (no date) for a text shorter than 8 characters, one
// that begins with a blank, or one that does not read as a date.
TDateTime ReadExportStart(const QString& text);

// One export file being written.  Nothing replaces the file before Commit(),
// so a failed export leaves an existing file as it was.  A file that holds
// a password is private to the user (0600); others get the usual mode.
class TSiteExport {
 public:
  // Opens the file anew.  With `since` (a dated export) only sites last
  // applied at or after it are written, and of them only the values whose
  // names begin with "Site" or "Image".
  TSiteExport(TKeyStore& keys, TSiteStore& sites, const QString& fileName,
              std::optional<TDateTime> since = std::nullopt);

  // Appends one site: its section line, then its non-empty values sorted by
  // name ignoring case, then an empty line.  Returns whether the site's values
  // were written: false for a site left out by the date, and for one without
  // values, which gets its section line alone.
  bool CopyReg2Ini(const QString& title);
  void Commit();

 private:
  void Write(const QString& line);

  TKeyStore& keys_;
  TSiteStore& sites_;
  std::optional<TDateTime> since_;
  QSaveFile file_;
  std::optional<unsigned> usualMode_;  // the mode the file would have had
  bool passwords_ = false;
};

class TSiteFiles {
 public:
  static constexpr auto ReplaceQuestion = "- Site Already Specified, Replace It?";
  static constexpr auto InvalidSection = " section is invalid";
  static constexpr auto NoSections = "No Sections in File";
  static constexpr auto TooManySites = "Maxium Number of Sites Already Created";

  // store: nullptr for the user's; prefs supplies the JPEG quality of
  // imported sites that keep none of their own.
  explicit TSiteFiles(const TPreferences& prefs, TKeyStore* store = nullptr);

  // Every site in list order (a dated export with `since`), with the
  // editor's status lines.  Raises ESiteFiles when the file cannot be
  // written; the closing status and beep come first.
  void Export(const QString& fileName, TSiteFileUser& user,
              std::optional<TDateTime> since = std::nullopt);

  // Imports the sections the user chooses and returns the titles written, in
  // order.  An existing site (title matched ignoring case) is replaced only
  // when the user answers Yes, and then takes the file's spelling; a section
  // whose title value differs from its name is skipped; naming by server
  // time becomes local time; the import stops before the site that would
  // exceed the limit of sites.  A missing file has no sections.  The site
  // editor's own closing steps (current site, site table, pictures) are left
  // to the caller.
  QStringList Import(const QString& fileName, TSiteFileUser& user);

 private:
  void ImportSections(const TIniFile& ini, const QStringList& sections, TSiteFileUser& user,
                      QStringList& written);
  void Replace(const QString& oldTitle, const QString& title, const SiteRecord& site);

  TKeyStore& keys_;
  const TPreferences& prefs_;
  TSiteStore sites_;
};
