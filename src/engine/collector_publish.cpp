// Publishing a site's newest saved picture: a local file that a web server
// can show, and an upload handed to the front end.
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "engine/collector.h"
#include "sites/siterecord.h"

namespace {

// The copy is written beside the target and renamed over it when whole, so
// a web server never serves half a picture.
QString CopyWhole(const QString& source, const QString& target) {
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) return in.errorString();
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) return out.errorString();
  char buffer[64 * 1024];
  for (;;) {
    const qint64 n = in.read(buffer, sizeof buffer);
    if (n < 0) return in.errorString();
    if (n == 0) break;
    if (out.write(buffer, n) != n) return out.errorString();
  }
  if (!out.commit()) return out.errorString();
  return QString();
}

}  // namespace

void TCollector::Publish(const SiteRecord& r, const QString& path, const QString& label) {
  if (!r.PublishFile.isEmpty()) {
    const QString error = CopyWhole(path, r.PublishFile);
    if (!error.isEmpty()) Log(label + QStringLiteral("Publish Error - ") + r.PublishFile + ": " + error);
  }
  if (!r.PublishURL.isEmpty() && UploadNewest) UploadNewest(r, path);
}
