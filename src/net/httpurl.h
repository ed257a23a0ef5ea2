// Addresses as the HTTP client reads them: a URL split into its parts, the
// scheme a redirection names, the port a scheme implies.
#pragma once

#include <QString>

inline constexpr int kHttpDefaultPort = 80;
inline constexpr int kHttpsDefaultPort = 443;

// Parts of a URL as the client splits it; each empty when absent.
struct THttpUrlParts {
  QString Proto, User, Pass, Host, Port, Path;
};
THttpUrlParts ParseURL(const QString& url);
// File-name form of a request target.
QString DocNameOf(const QString& path);

// The length of the scheme a URI reference begins with, -1 when it begins
// with none and is relative: "/login?next=http://x/" holds "://" and is still
// a path.
qsizetype UrlSchemeLength(const QString& ref);
// Schemes compare without regard to case.
bool IsUrlScheme(const QString& scheme, const char* name);
// A port as compared and written: the scheme's own when none is given, a
// number without leading zeros.
QString EffectiveUrlPort(const QString& scheme, const QString& port);
// A host as the TLS server name and certificate check want it: an IPv6
// literal without its brackets.
QString UnbracketedHost(const QString& host);
