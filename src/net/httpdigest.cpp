/*
 * Reads HTTP Digest challenges and builds the Authorization value that answers one.
 * ParseDigestChallenge splits a single "Digest ..." value with Parameters into a TDigestChallenge.
 * It rejects values with no nonce, with an algorithm Strength does not know, or whose qop list
 * lacks "auth". ChooseDigestChallenge keeps the strongest challenge that parses.
 * DigestAuthorization hashes the credentials, nonce, method and uri with MD5 or SHA-256, as the
 * algorithm names, and escapes each quoted value with Quoted. NewDigestCnonce supplies 32 hex
 * digits of system randomness for the cnonce.
 */
#include "net/httpdigest.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {

// Matched by prefix, so "SHA-256-sess" also selects SHA-256.
bool IsSha256(const QString& algorithm) { return algorithm.startsWith(QLatin1String("SHA-256"), Qt::CaseInsensitive); }
bool IsSession(const QString& algorithm) { return algorithm.endsWith(QLatin1String("-sess"), Qt::CaseInsensitive); }

// Gives the lower-case hex digest; any algorithm not starting with "SHA-256" falls back to MD5.
QByteArray Hash(const QString& algorithm, const QString& text) {
  return QCryptographicHash::hash(text.toUtf8(), IsSha256(algorithm) ? QCryptographicHash::Sha256
                                                                     : QCryptographicHash::Md5)
      .toHex();
}

// Splits 'a=1, b="x, y", c' into names (lower case) and unquoted values.
QList<std::pair<QString, QString>> Parameters(const QString& text) {
  QList<std::pair<QString, QString>> result;
  qsizetype i = 0;
  const qsizetype n = text.size();
  // Each pass skips commas and blanks, then reads one name and its optional value, so "a, , b"
  // yields only a and b.
  while (i < n) {
    while (i < n && (text[i] == ',' || text[i].isSpace())) ++i;
    qsizetype nameStart = i;
    while (i < n && text[i] != '=' && text[i] != ',') ++i;
    QString name = text.mid(nameStart, i - nameStart).trimmed().toLower();
    QString value;
    if (i < n && text[i] == '=') {
      ++i;
      while (i < n && text[i].isSpace()) ++i;
      if (i < n && text[i] == '"') {
        // Inside quotes a backslash takes the next character literally; an unterminated quote runs
        // to the end of the text.
        for (++i; i < n && text[i] != '"'; ++i) {
          if (text[i] == '\\' && i + 1 < n) ++i;
          value += text[i];
        }
        ++i;
      } else {
        qsizetype valueStart = i;
        while (i < n && text[i] != ',') ++i;
        value = text.mid(valueStart, i - valueStart).trimmed();
      }
    }
    if (!name.isEmpty()) result.append({name, value});
  }
  return result;
}

// Backslashes are doubled before quotes are escaped, so the backslash added before a quote is not
// doubled again: a"b becomes "a\"b".
QString Quoted(QString text) {
  text.replace('\\', QLatin1String("\\\\"));
  text.replace('"', QLatin1String("\\\""));
  return '"' + text + '"';
}

}  // namespace

int TDigestChallenge::Strength() const {
  static const char* const kKnown[] = {"MD5", "MD5-sess", "SHA-256", "SHA-256-sess"};
  for (int i = 0; i < 4; ++i)
    if (Algorithm.compare(QLatin1String(kKnown[i]), Qt::CaseInsensitive) == 0) return i / 2 + 1;
  return 0;
}

bool ParseDigestChallenge(const QString& value, TDigestChallenge& challenge) {
  const QString text = value.trimmed();
  // The scheme must be followed by a blank or the end, so "Digestion" is not taken as Digest.
  if (!text.startsWith(QLatin1String("Digest"), Qt::CaseInsensitive) ||
      (text.size() > 6 && !text[6].isSpace()))
    return false;
  TDigestChallenge c;
  bool qopOffered = false;
  for (const auto& [name, v] : Parameters(text.mid(6))) {
    if (name == QLatin1String("realm")) c.Realm = v;
    else if (name == QLatin1String("nonce")) c.Nonce = v;
    else if (name == QLatin1String("opaque")) c.Opaque = v;
    else if (name == QLatin1String("algorithm")) c.Algorithm = v;
    else if (name == QLatin1String("stale")) c.Stale = v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    else if (name == QLatin1String("qop")) {
      qopOffered = true;
      // qop is a comma list, so "auth,auth-int" still sets Qop.
      for (const QString& q : v.split(','))
        if (q.trimmed().compare(QLatin1String("auth"), Qt::CaseInsensitive) == 0) c.Qop = true;
    }
  }
  // Only integrity protection offered: the body would have to be hashed.
  if (qopOffered && !c.Qop) return false;
  if (c.Nonce.isEmpty() || c.Strength() == 0) return false;
  // The output is written only on success and is left as it was on failure.
  challenge = c;
  return true;
}

bool ChooseDigestChallenge(const QStringList& authenticateValues, TDigestChallenge& chosen) {
  bool found = false;
  for (const QString& value : authenticateValues) {
    TDigestChallenge c;
    // The comparison is strict, so of two equally strong challenges the first one listed wins.
    if (ParseDigestChallenge(value, c) && (!found || c.Strength() > chosen.Strength())) {
      chosen = c;
      found = true;
    }
  }
  return found;
}

QString DigestAuthorization(const TDigestChallenge& c, const QString& user, const QString& password,
                            const QString& method, const QString& uri, const QString& cnonce, int nc) {
  const QString a = c.Algorithm;
  // The nonce count becomes eight lower-case hex digits: nc 1 gives "00000001", nc 26 gives
  // "0000001a".
  const QString ncText = QStringLiteral("%1").arg(nc, 8, 16, QChar('0'));
  QString ha1 = QString::fromLatin1(Hash(a, user + ':' + c.Realm + ':' + password));
  // The -sess forms hash HA1 again with the nonce and cnonce.
  if (IsSession(a)) ha1 = QString::fromLatin1(Hash(a, ha1 + ':' + c.Nonce + ':' + cnonce));
  const QString ha2 = QString::fromLatin1(Hash(a, method + ':' + uri));
  const QString response = QString::fromLatin1(
      c.Qop ? Hash(a, ha1 + ':' + c.Nonce + ':' + ncText + ':' + cnonce + ":auth:" + ha2)
            : Hash(a, ha1 + ':' + c.Nonce + ':' + ha2));
  // algorithm is written bare; response is hex and needs no escaping inside its quotes.
  QString header = QStringLiteral("Digest username=%1, realm=%2, nonce=%3, uri=%4, algorithm=%5, response=\"%6\"")
                       .arg(Quoted(user), Quoted(c.Realm), Quoted(c.Nonce), Quoted(uri), a, response);
  if (c.Qop) header += QStringLiteral(", qop=auth, nc=%1, cnonce=%2").arg(ncText, Quoted(cnonce));
  if (!c.Opaque.isEmpty()) header += QStringLiteral(", opaque=") + Quoted(c.Opaque);
  return header;
}

QString NewDigestCnonce() {
  quint64 words[2];
  // Two 64-bit words give 16 random bytes, which the hex form turns into 32 characters.
  QRandomGenerator::system()->fillRange(words);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}
