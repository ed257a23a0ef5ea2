#include "sites/sitefiles.h"

#include <sys/stat.h>

#include <algorithm>

#include "common/datemask.h"
#include "sites/siterecord.h"
#include "store/inifile.h"
#include "store/keystore.h"

ESiteFiles::ESiteFiles(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

const QString kSitesKey = QStringLiteral("Sites\\");

qsizetype IndexIgnoringCase(const QStringList& list, const QString& name) {
  const auto found = std::find_if(list.cbegin(), list.cend(), [&](const QString& entry) {
    return entry.compare(name, Qt::CaseInsensitive) == 0;
  });
  return found == list.cend() ? -1 : found - list.cbegin();
}

// A dated export carries where and how a site is reached, not how its
// pictures are named, captioned or corrected.
bool InDatedExport(const QString& name) {
  return name.startsWith(QStringLiteral("Site")) || name.startsWith(QStringLiteral("Image"));
}

// A line break inside a stored text would forge the lines after it in the
// file, a whole section even.
QString OneLine(QString text) { return text.replace(u'\r', u' ').replace(u'\n', u' '); }

// One section of a site file as a site: its values go through the same
// rules as a stored site's (missing values take a new site's values), by way
// of a scratch store that holds them under the section's name.
SiteRecord ReadSection(const TIniFile& ini, const QString& section, TKeyStore& scratch,
                       TSiteStore& fileSites) {
  for (const QString& name : ini.ReadSection(section))
    if (!name.isEmpty()) scratch.Write(kSitesKey + section, name, ini.ReadString(section, name));
  SiteRecord site;
  fileSites.AccSiteFull('R', section, site);
  fileSites.AccSiteUpdt('R', section, site);
  return site;
}

}  // namespace

QList<QPair<QString, QString>> SortedSiteValues(const TKeyStore& keys, const QString& title) {
  auto values = keys.Values(kSitesKey + title);
  std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
  });
  return values;
}

TDateTime ReadExportStart(const QString& text) {
  TDateTime value = 0;
  if (text.size() < 8 || text.startsWith(u' ') || !TryStrToDateTime(text, value)) return 0;
  return value;
}

// ---- export ----

TSiteExport::TSiteExport(TKeyStore& keys, TSiteStore& sites, const QString& fileName,
                         std::optional<TDateTime> since)
    : keys_(keys), sites_(sites), since_(since), file_(fileName) {
  if (!file_.open(QIODevice::WriteOnly))
    throw ESiteFiles(QStringLiteral("Cannot create %1: %2").arg(fileName, file_.errorString()));
  // Private until it is known to hold no password: the scrambling is no
  // protection, and the file is readable under its temporary name already.
  struct stat st;
  if (::fstat(file_.handle(), &st) == 0) usualMode_ = st.st_mode & 07777;
  ::fchmod(file_.handle(), 0600);
}

bool TSiteExport::CopyReg2Ini(const QString& title) {
  TSiteStore::CheckTitle(title, false);
  if (since_) {
    SiteRecord site;
    sites_.AccSiteFull('R', title, site);
    // A site without a readable LastUpdate_Text is never part of a dated export.
    if (site.LastUpdate == 0 || site.LastUpdate < *since_) return false;
  }
  Write(u'[' + OneLine(title) + u']');
  const auto values = SortedSiteValues(keys_, title);
  if (values.isEmpty()) return false;
  for (const auto& [name, value] : values) {
    if (value.isEmpty() || (since_ && !InDatedExport(name))) continue;
    if (name.compare(QLatin1String("ImageAEnPass_Text"), Qt::CaseInsensitive) == 0) passwords_ = true;
    Write(name + u'=' + OneLine(value));
  }
  Write(QString());
  return true;
}

void TSiteExport::Write(const QString& line) { file_.write((line + QStringLiteral("\r\n")).toUtf8()); }

void TSiteExport::Commit() {
  if (!passwords_ && usualMode_) ::fchmod(file_.handle(), *usualMode_);
  // A failed write shows here: QSaveFile keeps its first error.
  if (!file_.commit())
    throw ESiteFiles(
        QStringLiteral("Cannot write %1: %2").arg(file_.fileName(), file_.errorString()));
}

// ---- export and import with the editor's messages ----

TSiteFiles::TSiteFiles(const TPreferences& prefs, TKeyStore* store)
    : keys_(store ? *store : TKeyStore::User()), prefs_(prefs), sites_(prefs, &keys_) {}

void TSiteFiles::Export(const QString& fileName, TSiteFileUser& user,
                        std::optional<TDateTime> since) {
  const auto finish = [&user] {
    user.Status(QStringLiteral("Finished Export"));
    user.Beep();
  };
  user.Status(QStringLiteral("Exporting Sites"));
  try {
    TSiteExport out(keys_, sites_, fileName, since);
    for (const QString& title : sites_.SiteList()) {
      user.Status(QStringLiteral("Exporting - ") + title);
      out.CopyReg2Ini(title);
      user.ProcessEvents();
    }
    out.Commit();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

QStringList TSiteFiles::Import(const QString& fileName, TSiteFileUser& user) {
  const TIniFile ini(fileName);
  const QStringList sections = ini.ReadSections();
  QStringList written;
  if (sections.isEmpty()) {
    user.Status(NoSections);
    user.Beep();
    return written;
  }
  const QStringList chosen = user.ChooseSections(sections);
  if (chosen.isEmpty()) {
    // "Finished Import" here would read as if something had been imported.
    user.Status(QStringLiteral("No Sites Selected"));
    user.Beep();
    return written;
  }
  user.Status(QStringLiteral("Importing Sites"));
  ImportSections(ini, chosen, user, written);
  user.Status(QStringLiteral("Finished Import"));
  user.Beep();
  return written;
}

void TSiteFiles::ImportSections(const TIniFile& ini, const QStringList& sections,
                                TSiteFileUser& user, QStringList& written) {
  // SQLite's in-memory database: the copy never touches the disk.
  TKeyStore scratch(QStringLiteral(":memory:"));
  TSiteStore fileSites(prefs_, &scratch);
  QStringList list = sites_.SiteList();
  for (const QString& name : sections) {
    user.ProcessEvents();
    const qsizetype known = IndexIgnoringCase(list, name);
    if (known >= 0 && user.Ask(name + ReplaceQuestion) != TAnswer::Yes) continue;
    try {
      TSiteStore::CheckTitle(name, true);
      SiteRecord site = ReadSection(ini, name, scratch, fileSites);
      if (site.SiteTitle != name) {
        user.Status(name + InvalidSection);
        continue;
      }
      // Replacing a site adds none, so only a new one can exceed the limit.
      if (known < 0 && list.size() >= kMaxSites) {
        user.Status(TooManySites);
        user.Beep();
        return;
      }
      if (site.FileNaming == fnServerTime) site.FileNaming = fnLocalTime;
      if (known >= 0) {
        Replace(list[known], name, site);
        list[known] = name;
      } else {
        sites_.WriteSite(name, site);
        list << name;
      }
      written << name;
    } catch (const ESiteStore& e) {
      user.Status(QString::fromUtf8(e.what()));
    }
  }
}

// The old key goes first, so that a title now spelt in other letter case
// names its key as it names itself; both in one group, so a failed write
// keeps the old site.
void TSiteFiles::Replace(const QString& oldTitle, const QString& title, const SiteRecord& site) {
  sites_.ReplaceSite(oldTitle, title, site);
}
