// Time-lapse videos: a directory of collected pictures, in the order they
// were saved, made into one H.264 MP4 file that plays everywhere.
//
// Frames are decoded by the picture library one at a time, so memory does
// not grow with the number of pictures.  The video is written under a
// temporary name beside the target and takes the target's name only when
// complete; an existing file is never replaced.
//
// This library is what needs no FFmpeg (the picture list, the frame
// geometry); the encoder is timelapse/video/maketimelapse.h.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

// A failure that ends the whole video (no pictures, target exists, encoder...).
class ETimeLapse : public std::runtime_error {
 public:
  explicit ETimeLapse(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct TTimeLapseOptions {
  QString PictureDir;
  // Read beside PictureDir where they exist: a site's pictures stay in the
  // folder they were saved in when its directory rule changes.
  QStringList MorePictureDirs;
  QString Output;
  double Fps = 25;
  int Width = 0;  // 0: the first picture's width; the height keeps its aspect
  // Saving-time bounds, both inclusive.
  std::optional<QDateTime> Since;
  std::optional<QDateTime> Until;
};

struct TTimeLapseEvents {
  // After each picture: how many of the selected pictures are done.
  std::function<void(int done, int total)> Progress;
  // A picture that is skipped, the message naming its file.
  std::function<void(const QString& message)> Warning;
  // Asked between pictures; true stops the run and removes what it wrote.
  std::function<bool()> Cancelled;
};

struct TTimeLapseResult {
  int Frames = 0;
  int Skipped = 0;
  int Width = 0;
  int Height = 0;
  bool Cancelled = false;  // nothing was written
};

struct TPictureFile {
  QString Path;
  qint64 ModifiedNs = 0;  // since the epoch
};

// The picture files of a directory (by the readers' extensions, not into
// subdirectories) saved within the bounds, in saving order: modification
// time, then name.
std::vector<TPictureFile> ListPictures(const QString& dir, const std::optional<QDateTime>& since,
                                       const std::optional<QDateTime>& until);
// The same over dir and those of more that exist (each file once), oldest
// first; only dir must exist.
std::vector<TPictureFile> ListPictures(const QString& dir, const QStringList& more,
                                       const std::optional<QDateTime>& since,
                                       const std::optional<QDateTime>& until);

// Where a picture of width x height lands inside a frame: scaled to fit with
// its aspect kept, centred, every value even (4:2:0 chroma needs that).
struct TFramePlacement {
  int X = 0, Y = 0, Width = 0, Height = 0;
};
TFramePlacement PlaceInFrame(int width, int height, int frameWidth, int frameHeight);

// The frame size for a first picture of width x height: even, at least 2,
// and `wantedWidth` wide when it is set.
void FrameSize(int width, int height, int wantedWidth, int& frameWidth, int& frameHeight);

// The directory the collector saves a site's pictures into, by the
// AutoDir preference (0 the site's directory, 1 the site's directory when
// set, 2 always the default image directory + the title).  siteDir is the
// site's FileSaveDir; an empty one with choice 0 saves into imageDir itself.
QString SitePictureDir(int autoDir, const QString& siteDir, const QString& imageDir, const QString& title);
