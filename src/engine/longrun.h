// What keeps a collector safe for months: the picture's difference hash, the
// camera health that follows each site's visits, retention of the recorded
// pictures, and adopting files that were saved before the record existed.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "common/datetime.h"
#include "store/picturerecord.h"

class TPixelGraphic;
struct SiteRecord;

// A 64-bit difference hash: the picture shrunk to 9x8 grey cells, one bit
// per pair of horizontal neighbours (left brighter than right).  The same
// scene re-encoded at another quality or size keeps its hash; 0 for an empty
// picture.
quint64 DifferenceHash(const TPixelGraphic& picture);

enum THealthState { hsOk = 0, hsOffline = 1, hsStale = 2 };
enum class TVisitOutcome { Neutral, Failed, Unfresh, Fresh };

// "ok", "offline", "stale".
QString HealthName(int state);

// One visit's outcome applied to a site's health.  alertAfter visits in a row
// make a site offline (failed) or stale (no fresh picture); the first fresh
// picture after either brings it back.  Returns the alert to raise: "offline",
// "stale", "back", or empty when the state stays.  alertAfter 0 follows
// nothing.
QString HealthStep(TSiteHealth& health, TVisitOutcome outcome, int alertAfter);

// The detail line of a health alert.
QString HealthDetail(const QString& alert, int alertAfter, const QString& lastMessage);

struct TRetentionResult {
  int Deleted = 0;
  qint64 Freed = 0;   // bytes
  int Dropped = 0;    // rows whose file was gone, changed or replaced
  bool operator==(const TRetentionResult&) const = default;
};

// Deletes the site's recorded pictures saved before now - keepDays, then the
// oldest ones while the recorded total exceeds keepMB MiB (0 turns either
// off).  A file is deleted only while it is still the regular file that was
// recorded (same size and modification time, no symlink); one changed or
// replaced by the user leaves the record and stays.  Nothing else is touched.
TRetentionResult RunRetention(TPictureRecord& record, const QString& site, int keepDays,
                              int keepMB, TDateTime now);

// Deletes the daily videos (videoDir/YYYY-MM-DD.mp4) of days before
// now - keepDays; other files there are the user's.  Videos are not in the
// record, so the size limit leaves them alone.
TRetentionResult RunVideoRetention(const QString& videoDir, int keepDays, TDateTime now);

// "Harbour: 37 old pictures deleted, 52.1 MB freed".
QString RetentionLine(const QString& site, const TRetentionResult& result);
// "Harbour: 3 old daily videos deleted, 41.0 MB freed".
QString VideoRetentionLine(const QString& site, const TRetentionResult& result);

// Names the site's naming could have made: its mask or its sequence prefix
// and length, with any extension a picture is saved under.
QRegularExpression SiteNamePattern(const SiteRecord& site);

// Records the regular files of dir whose names fit the site's naming and that
// are not yet recorded.  Returns the names adopted and the names left, each
// in name order.
struct TAdoptResult {
  QStringList Adopted;
  QStringList Left;
};
TAdoptResult AdoptPictures(TPictureRecord& record, const QString& title, const SiteRecord& site,
                           const QString& dir);

// The file's size and modification time as the record keeps them; false when
// it is not a regular file (a symlink is not followed).
bool RecordedFileState(const QString& path, qint64& bytes, qint64& mtimeNs);
