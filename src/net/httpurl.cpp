#include "net/httpurl.h"

namespace {

// Longer names are cut: every file system takes this many characters.
constexpr int kMaxDocNameLength = 255;

bool IsAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

}  // namespace

THttpUrlParts ParseURL(const QString& url) {
  THttpUrlParts parts;
  QString rest;
  const QLatin1String separator("://");
  int sep = int(url.indexOf(separator));
  if (sep >= 0) {
    parts.Proto = url.left(sep);
    rest = url.mid(sep + separator.size());
  } else if (url.startsWith('/')) {
    parts.Proto = QStringLiteral("http");
    // "/a/b" is a path alone; "//host/a" goes on to be split as authority and path.
    if (url.size() > 1 && url[1] != '/') {
      parts.Path = url;
      return parts;
    }
    rest = url.mid(1);
  } else if (url.left(5).toLower() == QLatin1String("http:")) {
    parts.Proto = QStringLiteral("http");
    // Reached only without "://": "http:/a" gives the path "/a".
    if (url.size() > 6 && url[6] != '/') {
      parts.Path = url.mid(5);
      return parts;
    }
    rest = url.mid(6);
  } else if (url.left(7).toLower() == QLatin1String("mailto:")) {
    parts.Proto = QStringLiteral("mailto");
    // "mailto:u@h" leaves "u@h", which the authority split turns into user "u" and host "h".
    rest = url.mid(url.indexOf(':') + 1);
  } else {
    rest = url;
  }

  int slash = int(rest.indexOf('/'));
  QString authority = slash < 0 ? rest : rest.left(slash);
  if (slash >= 0) parts.Path = rest.mid(slash);

  // The last '@' is used, so any earlier '@' stays in the user info.
  int at = int(authority.lastIndexOf('@'));
  int colon = int(authority.lastIndexOf(':'));
  // The colons of an IPv6 address in brackets separate no port.
  if (colon < int(authority.lastIndexOf(']'))) colon = -1;
  if (at < 0 && colon < 0) {
    parts.Host = authority;
    return parts;
  }
  // A colon after the '@' marks a port; one before it separates the password. "u:p@h" gives User
  // u, Pass p and Host h with no port.
  if (colon > at) {
    parts.Port = authority.mid(colon + 1);
    parts.Host = authority.mid(at + 1, colon - at - 1);
    if (at < 0) return parts;
  } else {
    parts.Host = authority.mid(at + 1);
  }
  QString userInfo = authority.left(at);
  int passColon = int(userInfo.indexOf(':'));
  parts.User = passColon < 0 ? userInfo : userInfo.left(passColon);
  if (passColon >= 0) parts.Pass = userInfo.mid(passColon + 1);
  return parts;
}

QString DocNameOf(const QString& path) {
  // With no '?' the index is -1, and left(-1) keeps the whole path.
  QString p = path.left(path.indexOf('?'));
  // Only one trailing slash is removed: "/a/b/" names "b".
  if (p.endsWith('/')) p.chop(1);
  QString name = p.mid(p.lastIndexOf('/') + 1).left(kMaxDocNameLength);
  return name.isEmpty() ? QStringLiteral("document.htm") : name;
}

qsizetype UrlSchemeLength(const QString& ref) {
  if (ref.isEmpty() || !IsAsciiLetter(ref[0])) return -1;
  for (qsizetype i = 1; i < ref.size(); ++i) {
    const QChar c = ref[i];
    if (c == u':') return i;
    if (!IsAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return -1;
  }
  return -1;
}

bool IsUrlScheme(const QString& scheme, const char* name) {
  return scheme.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

QString EffectiveUrlPort(const QString& scheme, const QString& port) {
  if (port.isEmpty()) return QString::number(IsUrlScheme(scheme, "https") ? kHttpsDefaultPort : kHttpDefaultPort);
  bool ok = false;
  const int number = port.toInt(&ok);
  // "0080" becomes "80"; a port that is not a number is returned unchanged.
  return ok ? QString::number(number) : port;
}

QString UnbracketedHost(const QString& host) {
  return host.startsWith('[') && host.endsWith(']') ? host.mid(1, host.size() - 2) : host;
}
