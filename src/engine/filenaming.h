// Naming and saving collected pictures: the extension for a content type, the
// age and free-space texts, sequential names, the site's clock, the limits of
// the save volume, and saving a file that never replaces another one.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

#include "common/datetime.h"
#include "common/formatsettings.h"

class QIODevice;

// ".jpg", ".gif" (only when gifEnabled), ".tif", ".png", ".bmp" for the exact,
// case-sensitive content types image/jpeg, image/gif, image/tiff, image/png and
// image/bmp; empty for anything else, parameters included.
QString ContentTypeExtension(const QString& contentType, bool gifEnabled);

// A picture's age as the visit log shows it: "N min(s)" below an hour,
// "N hour(s)" below 49 hours, "days" beyond.
QString AgeText(TDateTime age);

// prefix + number left-padded with '0' to len digits (never cut) + ext.
QString SequentialName(const QString& prefix, int number, int len, const QString& ext);

// The longest file-name component the volume of dir allows, asked of dir or of
// its nearest existing parent (dir may not exist yet); INT_MAX when the volume
// sets no limit, 0 when it cannot be found out.
int LongestNameOnVolume(const QString& dir);

// Free bytes of the volume holding dir (or its nearest existing parent) that
// an ordinary user may fill; 0 on failure.
qint64 FreeSpace(const QString& dir);

// The size part of the main status bar's free-space panel: above 999999 bytes
// whole millions rounded half up, grouped with the thousands separator,
// left-padded to 5 characters, then "M"; 1..999999 " < 1M"; 0 " 0".
QString FreeSpaceSize(qint64 bytes, const TFormatSettings& settings = FormatSettings());
// The whole panel: first character of dir + " space left " + the size part.
QString FreeSpaceText(const QString& dir, const TFormatSettings& settings = FormatSettings());

// The site's time for a local date-time: SafeInt(siteTimeDiff) hours added
// (negative: subtracted).  Any number of hours applies, a day or more too.
TDateTime AdjustDatime(const QString& siteTimeDiff, TDateTime value);

// Raised by SaveNewFile when the disk or the directory fails; what() is the
// system's message (for example "No space left on device").
class ESaveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSaveResult { Saved, Exists };

// Writes a new file at path and never replaces an existing one, even when two
// writers race for one name.  write(dev) fills the file and may throw; its
// exception passes through.  Whatever fails, no half-written file is left
// under path or under a temporary name.  Exists when path was taken (nothing
// written); ESaveError for a failure of the disk or the directory.
TSaveResult SaveNewFile(const QString& path, const std::function<void(QIODevice& dev)>& write);
