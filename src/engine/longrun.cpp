/*
 * Supports unattended collecting: a 64-bit difference hash of a picture, per-site health alerts
 * after repeated failed or unfresh visits, deleting old pictures and daily videos by age or size
 * with log lines for each, and adopting picture files already in a site's directory into the
 * picture record. RecordedFileState ties adoption to retention: adoption stores a file's size and
 * nanosecond mtime, and retention deletes a file only while both still match. A changed file is
 * only dropped from the record. Adoption recognises a site's files by a regex built from its
 * naming settings, with MaskPattern turning a date-time mask into digits, separators and lazy
 * text.
 */
#include "engine/longrun.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDateTime>
#include <QFile>
#include <cerrno>
#include <algorithm>

#include "common/formatsettings.h"
#include "pictures/pixelgraphic.h"
#include "sites/siterecord.h"

namespace {

// Used both for the keepMB limit and for the MB figures of the log lines.
constexpr qint64 kMiB = 1024 * 1024;
// Nine columns give eight left-to-right comparisons per row; with eight rows that fills all 64
// bits.
constexpr int kHashColumns = 9, kHashRows = 8;
// Samples per cell and direction: enough to be steady against noise and
// compression, few enough to stay small beside decoding the picture.
constexpr int kSamples = 6;

// Case-sensitive, so only lower-case extensions match.
const QString kExtensions = QStringLiteral("(?:jpg|gif|tif|png|bmp)");

// The weights sum to 1000, so this is a thousand times the weighted mean; only comparisons use it,
// so the scale does not matter.
int Luma(TColor c) { return int(PGRed(c) * 299 + PGGreen(c) * 587 + PGBlue(c) * 114); }

// Mask letters and how many of them make one specifier.
int RunLength(const QString& mask, qsizetype i) {
  // Counted case-insensitively: "DDd" is one run of three.
  const QChar c = mask[i].toLower();
  qsizetype j = i;
  while (j < mask.size() && mask[j].toLower() == c) ++j;
  return int(j - i);
}

bool StartsWithAt(const QString& mask, qsizetype i, const QString& word) {
  return mask.mid(i, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Example: "yyyymmdd-hhnn" gives \d{4}\d{2}\d{2}\-\d{2}\d{2}.
QString MaskPattern(const QString& mask) {
  const TFormatSettings& fs = FormatSettings();
  QString re;
  const QString anyText = QStringLiteral(".+?");
  for (qsizetype i = 0; i < mask.size();) {
    const QChar c = mask[i];
    const QChar lower = c.toLower();
    if (c == u'"' || c == u'\'') {
      const qsizetype end = mask.indexOf(c, i + 1);
      // An unclosed quote takes the rest of the mask as literal text.
      const qsizetype stop = end < 0 ? mask.size() : end;
      re += QRegularExpression::escape(mask.mid(i + 1, stop - i - 1));
      // Skips the closing quote as well.
      i = stop + 1;
      continue;
    }
    bool marker = false;
    // The flag keeps a second word from matching at the same spot once one has been consumed.
    for (const QString& word : {QStringLiteral("am/pm"), QStringLiteral("ampm"), QStringLiteral("a/p")})
      if (!marker && StartsWithAt(mask, i, word)) {
        re += anyText;
        i += word.size();
        marker = true;
      }
    if (marker) continue;
    const int n = RunLength(mask, i);
    // One letter: no leading zero; two: always two digits.
    const QString number = n == 1 ? QStringLiteral("\\d{1,2}") : QStringLiteral("\\d{2}");
    if (lower == u'd' || lower == u'm') {
      // Three or more letters are day or month names, matched as any text.
      re += n <= 2 ? number : anyText;
    } else if (lower == u'y') {
      // Any run longer than two, "yyy" included, means a four-digit year.
      re += n <= 2 ? QStringLiteral("\\d{2}") : QStringLiteral("\\d{4}");
    } else if (lower == u'h' || lower == u'n' || lower == u's') {
      re += n <= 2 ? number : number + number;
    } else if (lower == u't' || lower == u'c') {
      // These letters stand for locale formats of unknown shape.
      re += anyText;
    } else if (c == u'/') {
      // Each '/' or ':' becomes the locale's separator, which may be more than one character.
      re += QRegularExpression::escape(fs.DateSeparator).repeated(n);
    } else if (c == u':') {
      re += QRegularExpression::escape(fs.TimeSeparator).repeated(n);
    } else {
      // Any other character, including letters not handled above, is matched literally.
      re += QRegularExpression::escape(mask.mid(i, n));
    }
    i += n;
  }
  return re;
}

}  // namespace

// Each of the 8×9 cells is the mean luma of a 6×6 grid of sample points spread evenly across it.
// With a width of 90, column 0 samples x = 0, 1, 3, 5, 6 and 8. The products use qint64 so large
// widths cannot overflow.
quint64 DifferenceHash(const TPixelGraphic& picture) {
  const int w = picture.Width(), h = picture.Height();
  // A uniform picture also hashes to 0, so 0 does not by itself mean an empty picture.
  if (w <= 0 || h <= 0 || picture.Empty()) return 0;
  int cells[kHashRows][kHashColumns];
  for (int row = 0; row < kHashRows; ++row)
    for (int col = 0; col < kHashColumns; ++col) {
      qint64 sum = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const int x = int((qint64(col) * kSamples + sx) * w / (kHashColumns * kSamples));
          const int y = int((qint64(row) * kSamples + sy) * h / (kHashRows * kSamples));
          sum += Luma(picture.PixelColor(x, y));
        }
      cells[row][col] = int(sum / (kSamples * kSamples));
    }
  quint64 hash = 0;
  for (int row = 0; row < kHashRows; ++row)
    for (int col = 0; col + 1 < kHashColumns; ++col)
      hash = (hash << 1) | (cells[row][col] > cells[row][col + 1] ? 1 : 0);
  return hash;
}

QString HealthName(int state) {
  switch (state) {
    case hsOffline: return QStringLiteral("offline");
    case hsStale: return QStringLiteral("stale");
    default: return QStringLiteral("ok");
  }
}

QString HealthStep(TSiteHealth& h, TVisitOutcome outcome, int alertAfter) {
  // alertAfter of 0 or below turns alerts off, and counts are left untouched.
  if (alertAfter <= 0 || outcome == TVisitOutcome::Neutral) return QString();
  switch (outcome) {
    case TVisitOutcome::Fresh: {
      const bool wasDown = h.State != hsOk;
      // Everything but LastHash is reset.
      h = TSiteHealth{hsOk, 0, 0, h.LastHash};
      return wasDown ? QStringLiteral("back") : QString();
    }
    case TVisitOutcome::Failed:
      ++h.FailedInRow;
      // A failure breaks an unfresh streak and vice versa, so alternating outcomes never reach an
      // alert.
      h.UnfreshInRow = 0;
      // With alertAfter 3, the third failure in a row returns "offline"; a fourth returns empty
      // because the state is already offline. A stale site may still turn offline.
      if (h.State != hsOffline && h.FailedInRow >= alertAfter) {
        h.State = hsOffline;
        return HealthName(hsOffline);
      }
      return QString();
    case TVisitOutcome::Unfresh:
      ++h.UnfreshInRow;
      h.FailedInRow = 0;
      if (h.State != hsStale && h.UnfreshInRow >= alertAfter) {
        h.State = hsStale;
        return HealthName(hsStale);
      }
      return QString();
    case TVisitOutcome::Neutral:
      break;
  }
  return QString();
}

QString HealthDetail(const QString& alert, int alertAfter, const QString& lastMessage) {
  // Any other text, the empty one included, gives the "back" message.
  if (alert == QStringLiteral("offline"))
    return QStringLiteral("camera offline, %1 failed visits in a row (last: %2)").arg(alertAfter).arg(lastMessage);
  if (alert == QStringLiteral("stale"))
    return QStringLiteral("camera stale, %1 visits in a row without a fresh picture").arg(alertAfter);
  return QStringLiteral("camera back, fresh picture saved");
}

bool RecordedFileState(const QString& path, qint64& bytes, qint64& mtimeNs) {
  struct stat st {};
  // lstat does not follow links, so a symlink is rejected; on false, bytes and mtimeNs are not
  // written.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bytes = st.st_size;
  mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return true;
}

TRetentionResult RunRetention(TPictureRecord& record, const QString& site, int keepDays,
                              int keepMB, TDateTime now) {
  TRetentionResult result;
  if (keepDays <= 0 && keepMB <= 0) return result;
  // Oldest first is what lets the loop below stop at the first entry it keeps.
  const QList<TPictureEntry> entries = record.Pictures(site, 0, 0, TPictureOrder::OldestFirst);
  qint64 total = 0;
  for (const TPictureEntry& e : entries) total += e.Bytes;
  const TDateTime oldest = keepDays > 0 ? now - keepDays : 0;
  const qint64 limit = keepMB > 0 ? qint64(keepMB) * kMiB : 0;
  QList<qint64> gone;
  for (const TPictureEntry& e : entries) {
    const bool tooOld = keepDays > 0 && e.Saved < oldest;
    const bool tooMuch = keepMB > 0 && total > limit;
    // Under both limits, anything newer than this entry is also within the age limit, and the
    // total already fits.
    if (!tooOld && !tooMuch) break;
    qint64 bytes = 0, mtime = 0;
    const bool same = RecordedFileState(e.File, bytes, mtime) && bytes == e.Bytes && mtime == e.MTimeNs;
    // A missing or changed file is left on disk and only leaves the record.
    if (!same) {
      ++result.Dropped;
    } else if (::unlink(QFile::encodeName(e.File).constData()) == 0) {
      ++result.Deleted;
      result.Freed += e.Bytes;
    } else if (errno != ENOENT) {
      // Its bytes stay in total, so the size limit goes on to the next entry.
      continue;  // kept in the record: the next batch tries again
    }
    total -= e.Bytes;
    gone << e.Id;
  }
  // One removal for the whole batch, including files that vanished before unlink.
  record.Remove(gone);
  return result;
}

TRetentionResult RunVideoRetention(const QString& videoDir, int keepDays, TDateTime now) {
  TRetentionResult result;
  if (keepDays <= 0) return result;
  static const QRegularExpression dailyName(QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})\\.mp4$"));
  // A video dated exactly keepDays back is kept, since only days before oldest go.
  const QDate oldest = ToQDateTime(now - keepDays).date();
  const QDir folder(videoDir);
  // Names that are not YYYY-MM-DD.mp4 or not valid dates are skipped.
  for (const QString& name : folder.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
    const QRegularExpressionMatch m = dailyName.match(name);
    const QDate day = m.hasMatch() ? QDate::fromString(m.captured(1), Qt::ISODate) : QDate();
    if (!day.isValid() || day >= oldest) continue;
    const QString path = folder.absoluteFilePath(name);
    qint64 bytes = 0, mtime = 0;
    if (!RecordedFileState(path, bytes, mtime)) continue;  // a symlink is not ours to follow
    // A failed unlink is neither counted nor reported.
    if (::unlink(QFile::encodeName(path).constData()) == 0) {
      ++result.Deleted;
      result.Freed += bytes;
    }
  }
  return result;
}

QString VideoRetentionLine(const QString& site, const TRetentionResult& r) {
  // One decimal place: 1572864 bytes freed show as "1.5".
  return QStringLiteral("%1: %2 old daily videos deleted, %3 MB freed")
      .arg(site)
      .arg(r.Deleted)
      .arg(QString::number(double(r.Freed) / kMiB, 'f', 1));
}

QString RetentionLine(const QString& site, const TRetentionResult& r) {
  return QStringLiteral("%1: %2 old pictures deleted, %3 MB freed")
      .arg(site)
      .arg(r.Deleted)
      .arg(QString::number(double(r.Freed) / kMiB, 'f', 1));
}

QRegularExpression SiteNamePattern(const SiteRecord& site) {
  const QString stem =
      site.FileNaming == fnSequential
          ? QRegularExpression::escape(site.FileSeqPrefix) +
                QStringLiteral("\\d{%1,}").arg(std::max(1, site.FileSeqLen))
          : MaskPattern(site.FileNameMask);
  return QRegularExpression(QStringLiteral("^") + stem + QStringLiteral("\\.") + kExtensions + u'$');
}

TAdoptResult AdoptPictures(TPictureRecord& record, const QString& title, const SiteRecord& site,
                           const QString& dir) {
  TAdoptResult result;
  const QRegularExpression pattern = SiteNamePattern(site);
  const QDir folder(dir);
  // Hidden and system entries are listed too, so every entry ends up in Adopted or Left.
  const QStringList names =
      folder.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    const QString path = folder.absoluteFilePath(name);
    TPictureEntry e;
    // Left holds names that do not match, entries that are not regular files, and files already
    // recorded for the site.
    if (!pattern.match(name).hasMatch() || !RecordedFileState(path, e.Bytes, e.MTimeNs) ||
        record.Contains(title, path)) {
      result.Left << name;
      continue;
    }
    e.Site = title;
    e.File = path;
    // The saved time is the file's mtime, cut from nanoseconds to milliseconds.
    e.Saved = FromQDateTime(QDateTime::fromMSecsSinceEpoch(e.MTimeNs / 1000000));
    // The hash and size of a picture that no longer reads stay 0: it is
    // still one of the site's files, and retention may still delete it.
    try {
      TPixelGraphic picture;
      picture.LoadFromFile(path);
      e.Width = picture.Width();
      e.Height = picture.Height();
      e.Hash = DifferenceHash(picture);
    } catch (const std::exception&) {
    }
    record.Add(e);
    result.Adopted << name;
  }
  return result;
}
