/*
 * Keeps an INI file in memory as ordered sections, each an ordered list of name/value entries, and
 * converts between that list and the file's text. Load parses the file once from the constructor.
 * The read methods search the list by case-insensitive name and the write methods edit it. Nothing
 * reaches the disk until UpdateFile renders the whole list and replaces the file.
 */
#include "store/inifile.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

EIniFile::EIniFile(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

// Site files hold at most a few hundred kilobytes; anything far larger is not
// one and is refused rather than read into memory.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Qt's case-insensitive comparison, so "Camera" and "CAMERA" name the same section or value.
bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Files from the Windows program are in its 8-bit character set; ours are UTF-8.
QString Decode(QByteArray bytes) {
  // A UTF-8 byte order mark is dropped so it cannot end up in the first section name; bytes that
  // are not valid UTF-8 are reread one character per byte as Latin-1.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

// A line break inside a name would start a new line of the file, and with it
// a forged section or value.
void CheckName(const QString& name, const char* forbidden, const QString& file) {
  // Throws on the first forbidden character found; callers pass "]" plus CR and LF for section
  // names and "=" plus CR and LF for value names.
  for (const char* c = forbidden; *c; ++c)
    if (name.contains(QLatin1Char(*c)))
      throw EIniFile(QStringLiteral("Invalid name \"%1\" for %2").arg(name, file));
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) { Load(); }

void TIniFile::Load() {
  QFile file(fileName_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw EIniFile(QStringLiteral("Cannot read %1: %2").arg(fileName_, file.errorString()));
  if (file.size() > kMaxFileBytes)
    throw EIniFile(QStringLiteral("Cannot read %1: the file is too large").arg(fileName_));
  const QString text = Decode(file.read(kMaxFileBytes));
  Section* current = nullptr;
  // Lines are split on LF alone; trimming then removes the CR of CRLF lines along with the
  // surrounding blanks.
  for (QStringView line : QStringView(text).split(u'\n')) {
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[')) {
      qsizetype end = line.indexOf(u']');
      // Without a closing bracket the rest of the line is the name, so "[Cam" and "[ Cam ]" both
      // give "Cam".
      const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed().toString();
      // A section repeated later in the file is merged into its first occurrence rather than added
      // again.
      current = Find(name);
      if (!current) {
        sections_.append({name, {}});
        current = &sections_.last();
      }
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    // Values before the first section line and lines without "=" are skipped.
    if (!current || eq < 0) continue;
    // The first of two equal names is the one read, as by the profile functions.
    const QString name = line.left(eq).trimmed().toString();
    const bool known = std::any_of(current->entries.cbegin(), current->entries.cend(),
                                   [&](const Entry& e) { return SameName(e.name, name); });
    if (!known) current->entries.append({name, line.mid(eq + 1).trimmed().toString()});
  }
}

const TIniFile::Section* TIniFile::Find(const QString& section) const {
  for (const Section& s : sections_)
    if (SameName(s.name, section)) return &s;
  return nullptr;
}

TIniFile::Section* TIniFile::Find(const QString& section) {
  return const_cast<Section*>(std::as_const(*this).Find(section));
}

QString TIniFile::ReadString(const QString& section, const QString& name,
                             const QString& defaultValue) const {
  if (const Section* s = Find(section))
    for (const Entry& e : s->entries)
      if (SameName(e.name, name)) return e.value.left(MaxValueLength);
  return defaultValue;
}

bool TIniFile::ValueExists(const QString& section, const QString& name) const {
  const Section* s = Find(section);
  return s && std::any_of(s->entries.cbegin(), s->entries.cend(),
                          [&](const Entry& e) { return SameName(e.name, name); });
}

bool TIniFile::SectionExists(const QString& section) const { return Find(section) != nullptr; }

QStringList TIniFile::ReadSections() const {
  QStringList names;
  qsizetype used = 1;  // the list's closing terminator
  for (const Section& s : sections_) {
    // Each name costs its UTF-8 bytes plus a terminator: "A" and "Cam" use 1 + 2 + 4 = 7 bytes.
    // The first name that would pass MaxSectionListBytes is left out, along with every name after
    // it.
    used += s.name.toUtf8().size() + 1;
    if (used > MaxSectionListBytes) break;
    names << s.name;
  }
  return names;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList names;
  if (const Section* s = Find(section))
    for (const Entry& e : s->entries) names << e.name;
  return names;
}

void TIniFile::AddSection(const QString& section) {
  CheckName(section, "]\r\n", fileName_);
  if (!Find(section)) sections_.append({section.trimmed(), {}});
}

void TIniFile::WriteString(const QString& section, const QString& name, const QString& value) {
  CheckName(name, "=\r\n", fileName_);
  AddSection(section);
  Section* s = Find(section);
  // Values are one line; a line break would forge the lines after it.
  QString line = value;
  // CR and LF each become one space before trimming, so "a\r\nb" is stored as "a  b".
  line.replace(u'\r', u' ').replace(u'\n', u' ');
  for (Entry& e : s->entries)
    if (SameName(e.name, name)) {
      e.value = line.trimmed();
      return;
    }
  s->entries.append({name.trimmed(), line.trimmed()});
}

void TIniFile::EraseSection(const QString& section) {
  sections_.removeIf([&](const Section& s) { return SameName(s.name, section); });
}

void TIniFile::DeleteKey(const QString& section, const QString& name) {
  if (Section* s = Find(section))
    s->entries.removeIf([&](const Entry& e) { return SameName(e.name, name); });
}

void TIniFile::UpdateFile() const {
  QString text;
  for (const Section& s : sections_) {
    text += u'[' + s.name + QStringLiteral("]\r\n");
    for (const Entry& e : s.entries) text += e.name + u'=' + e.value + QStringLiteral("\r\n");
    if (!s.entries.isEmpty()) text += QStringLiteral("\r\n");
  }
  QSaveFile file(fileName_);
  // Written as UTF-8 without a byte order mark, which Load decodes back through the same UTF-8
  // path.
  const QByteArray bytes = text.toUtf8();
  // On a short write or a failed commit, QSaveFile discards its temporary file, so the old file
  // stays as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EIniFile(QStringLiteral("Cannot write %1: %2").arg(fileName_, file.errorString()));
}
