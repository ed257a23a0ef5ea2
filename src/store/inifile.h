// Reading and writing INI files (site files and the property store's
// file mode) with the matching rules of the Windows profile functions.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

// Raised when the file cannot be read or written; the text names the file.
class EIniFile : public std::runtime_error {
 public:
  explicit EIniFile(const QString& message);
};

// Sections and names are matched ignoring letter case; the first spelling
// written is kept.  Values are read as at most MaxValueLength characters and
// the section list as at most MaxSectionListBytes bytes (each name counted
// with a terminator, plus one for the list's end), as the profile functions
// return them.  Values are kept exactly as written apart from the blanks
// around them: quotes are not stripped, so caption masks survive.
//
// The file is read once at construction (a missing file is an empty one).
// Changes stay in memory until UpdateFile(), which replaces the file
// atomically with CRLF lines: each section line, its "name=value" lines, and
// one empty line after a section that has values.
class TIniFile {
 public:
  static constexpr int MaxValueLength = 1023;
  static constexpr int MaxSectionListBytes = 8192;

  explicit TIniFile(const QString& fileName);
  const QString& FileName() const { return fileName_; }

  QString ReadString(const QString& section, const QString& name,
                     const QString& defaultValue = QString()) const;
  bool ValueExists(const QString& section, const QString& name) const;
  bool SectionExists(const QString& section) const;
  // Section names in file order, cut off at MaxSectionListBytes.
  QStringList ReadSections() const;
  // The names of a section's values in file order.
  QStringList ReadSection(const QString& section) const;

  // Adds the section (at the end) and the value (at the end of its section)
  // when missing.
  void WriteString(const QString& section, const QString& name, const QString& value);
  // Adds an empty section, written as its section line alone.
  void AddSection(const QString& section);
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& name);

  // Writes the file (temporary file + rename).
  void UpdateFile() const;

 private:
  struct Entry {
    QString name;
    QString value;
  };
  struct Section {
    QString name;
    QList<Entry> entries;
  };
  void Load();
  const Section* Find(const QString& section) const;
  Section* Find(const QString& section);

  QString fileName_;
  QList<Section> sections_;
};
