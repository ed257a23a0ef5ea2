/*
 * Selects the picture files of a time-lapse and works out its frame geometry. Each directory is
 * filtered by the picture readers' extensions and by nanosecond modification time, then sorted by
 * time and path. The second overload merges further directories, each visited once by canonical
 * path, and sorts the union again. FrameSize fixes the video size from the first picture, and
 * PlaceInFrame fits each picture into that frame with even sizes and offsets.
 */
#include "timelapse/timelapse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"

namespace {

// Gives the nearest even number, at least 2: 7 gives lround(3.5) = 4, so 8; 1 gives 2.
int Even(double value) { return std::max(2, int(std::lround(value / 2)) * 2); }

QSet<QString> PictureExtensions() {
  PGInitialize();
  QSet<QString> extensions;
  for (const auto& reader : FileFormatReaders()) extensions.insert(reader->Extension.toLower());
  return extensions;
}

qint64 ToNs(const QDateTime& t) { return t.toMSecsSinceEpoch() * 1000000; }

}  // namespace

std::vector<TPictureFile> ListPictures(const QString& dir, const std::optional<QDateTime>& since,
                                       const std::optional<QDateTime>& until) {
  if (!QFileInfo(dir).isDir()) throw ETimeLapse(QStringLiteral("%1: no such directory").arg(dir));
  const QSet<QString> extensions = PictureExtensions();
  const qint64 from = since ? ToNs(*since) : std::numeric_limits<qint64>::min();
  // Until takes the whole millisecond it names.
  const qint64 to = until ? ToNs(*until) + 999999 : std::numeric_limits<qint64>::max();
  std::vector<TPictureFile> files;
  const QDir directory(dir);
  for (const QString& name : directory.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
    if (!extensions.contains(QFileInfo(name).suffix().toLower())) continue;
    const QString path = directory.filePath(name);
    struct stat info {};
    // stat gives the nanosecond modification time. Links are followed, and entries that fail or
    // are not regular files are dropped without a warning.
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    const qint64 modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (modified < from || modified > to) continue;
    files.push_back({path, modified});
  }
  std::sort(files.begin(), files.end(), [](const TPictureFile& a, const TPictureFile& b) {
    // The path breaks ties, so pictures from the same nanosecond keep a fixed order.
    return a.ModifiedNs != b.ModifiedNs ? a.ModifiedNs < b.ModifiedNs : a.Path < b.Path;
  });
  return files;
}

std::vector<TPictureFile> ListPictures(const QString& dir, const QStringList& more,
                                       const std::optional<QDateTime>& since,
                                       const std::optional<QDateTime>& until) {
  std::vector<TPictureFile> files = ListPictures(dir, since, until);
  // dir counts as seen, so an entry of more that names it again, even through a link, is skipped.
  QStringList seen{QFileInfo(dir).canonicalFilePath()};
  for (const QString& other : more) {
    const QString canonical = QFileInfo(other).canonicalFilePath();
    if (canonical.isEmpty() || !QFileInfo(other).isDir() || seen.contains(canonical)) continue;
    seen << canonical;
    const std::vector<TPictureFile> found = ListPictures(other, since, until);
    files.insert(files.end(), found.begin(), found.end());
  }
  std::sort(files.begin(), files.end(), [](const TPictureFile& a, const TPictureFile& b) {
    return a.ModifiedNs != b.ModifiedNs ? a.ModifiedNs < b.ModifiedNs : a.Path < b.Path;
  });
  return files;
}

QString SitePictureDir(int autoDir, const QString& siteDir, const QString& imageDir, const QString& title) {
  // autoDir 1 with an empty siteDir, and any value other than 0 and 1, fall through to
  // imageDir/title.
  if (autoDir == 0) return siteDir.isEmpty() ? imageDir : siteDir;
  if (autoDir == 1 && !siteDir.isEmpty()) return siteDir;
  return imageDir.endsWith(u'/') ? imageDir + title : imageDir + u'/' + title;
}

void FrameSize(int width, int height, int wantedWidth, int& frameWidth, int& frameHeight) {
  if (wantedWidth > 0) {
    frameWidth = Even(wantedWidth);
    frameHeight = Even(double(height) * frameWidth / width);
  } else {
    frameWidth = std::max(2, width & ~1);
    frameHeight = std::max(2, height & ~1);
  }
}

TFramePlacement PlaceInFrame(int width, int height, int frameWidth, int frameHeight) {
  // Pictures of the frame's shape fill it, whatever rounding their size needs.
  if (std::abs(double(width) / height * frameHeight - frameWidth) < 2)
    return {0, 0, frameWidth, frameHeight};
  TFramePlacement place;
  // Compared in 64 bits so the products cannot overflow; the wider picture takes the full frame
  // width.
  if (qint64(width) * frameHeight > qint64(height) * frameWidth) {
    place.Width = frameWidth;
    place.Height = std::min(frameHeight, Even(double(height) * frameWidth / width));
  } else {
    place.Height = frameHeight;
    place.Width = std::min(frameWidth, Even(double(width) * frameHeight / height));
  }
  // The offset is halved and rounded down to even: 180 spare rows give Y = 180 / 4 * 2 = 90.
  place.X = (frameWidth - place.Width) / 4 * 2;
  place.Y = (frameHeight - place.Height) / 4 * 2;
  return place;
}
