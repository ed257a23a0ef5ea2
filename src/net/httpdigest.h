// Digest access authentication (RFC 7616, and RFC 2617's form without qop):
// reading a server's challenge and answering it.
#pragma once

#include <QString>
#include <QStringList>

struct TDigestChallenge {
  QString Realm, Nonce, Opaque, Algorithm = "MD5";
  bool Qop = false;  // the server offers qop "auth"
  bool Stale = false;
  // How strongly the algorithm hashes: the best offer is answered.  0 = not supported.
  int Strength() const;
};

// The best Digest challenge among WWW-Authenticate values; false when none can be answered.
bool ChooseDigestChallenge(const QStringList& authenticateValues, TDigestChallenge& chosen);
// Parses one "Digest ..." value.
bool ParseDigestChallenge(const QString& value, TDigestChallenge& challenge);
// The value of the Authorization header (without the header name).
QString DigestAuthorization(const TDigestChallenge& c, const QString& user, const QString& password,
                            const QString& method, const QString& uri, const QString& cnonce, int nc);
// A fresh client nonce.
QString NewDigestCnonce();
