/*
 * String helpers for stream addresses: recognising rtsp and rtsps schemes, splicing
 * percent-encoded credentials into the authority, and masking the password for display. Each works
 * on the text alone, looking for the "://" and the first slash after it.
 */
#include "camstream/streamgrab.h"

#include <QUrl>

bool IsStreamUrl(const QString& url) {
  const QString u = url.trimmed();
  return u.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive) ||
         u.startsWith(QLatin1String("rtsps://"), Qt::CaseInsensitive);
}

QString StreamUrlWithCredentials(const QString& url, const QString& user, const QString& password) {
  const QString u = url.trimmed();
  const qsizetype hostStart = u.indexOf(QLatin1String("://"));
  // Without "://" or without a user name the trimmed address comes back unchanged.
  if (hostStart < 0 || user.isEmpty()) return u;
  const qsizetype pathStart = u.indexOf(u'/', hostStart + 3);
  const QString authority = u.mid(hostStart + 3, pathStart < 0 ? -1 : pathStart - hostStart - 3);
  if (authority.contains(u'@')) return u;
  const QString credentials = QString::fromLatin1(QUrl::toPercentEncoding(user)) + u':' +
                              QString::fromLatin1(QUrl::toPercentEncoding(password)) + u'@';
  return u.left(hostStart + 3) + credentials + u.mid(hostStart + 3);
}

QString StreamUrlForLog(const QString& url) {
  const qsizetype hostStart = url.indexOf(QLatin1String("://"));
  if (hostStart < 0) return url;
  const qsizetype pathStart = url.indexOf(u'/', hostStart + 3);
  const qsizetype at = url.lastIndexOf(u'@', pathStart < 0 ? -1 : pathStart);
  if (at < hostStart) return url;
  const QString user = url.mid(hostStart + 3, at - hostStart - 3).section(u':', 0, 0);
  return url.left(hostStart + 3) + user + QStringLiteral(":***") + url.mid(at);
}
