/*
 * Hashes and checks the gallery password with OpenSSL's PBKDF2-HMAC-SHA256. HashWebPassword draws
 * a fresh 16-byte salt and writes the four-field stored form; VerifyWebPassword splits that form,
 * rederives with the stored salt and iteration count, and compares the results in constant time.
 * StoredWebPassword and StoreWebPassword move the form through the key store. A failure inside
 * OpenSSL throws std::runtime_error.
 */
#include "gallery/gallerypassword.h"

#include <QByteArray>
#include <QStringList>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <stdexcept>

#include "store/keystore.h"

namespace {

constexpr int kIterations = 200000;
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored form from elsewhere must not make a login cost minutes.
constexpr int kMaxIterations = 10000000;

// Always returns 32 bytes; the iteration count is the caller's, so verification uses the stored
// count, not kIterations.
QByteArray Derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray utf8 = password.toUtf8();
  QByteArray out(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(utf8.constData(), int(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    throw std::runtime_error("cannot derive the password hash");
  return out;
}

}  // namespace

QString HashWebPassword(const QString& password) {
  QByteArray salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1)
    throw std::runtime_error("no random bytes for the password's salt");
  return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
      .arg(kIterations)
      .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(Derive(password, salt, kIterations).toBase64()));
}

bool VerifyWebPassword(const QString& password, const QString& stored) {
  const QStringList parts = stored.split(u'$');
  // Base64 never contains '$', so a well-formed value splits into exactly four parts.
  if (parts.size() != 4 || parts[0] != u"pbkdf2-sha256") return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // Rejects a count of zero, a negative one, or one above kMaxIterations before any work is done.
  if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
  const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const auto hash = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  // An empty salt, or a hash whose length is not 32 bytes, is rejected before deriving.
  if (!salt || !hash || salt.decoded.isEmpty() || hash.decoded.size() != kHashBytes) return false;
  const QByteArray derived = Derive(password, salt.decoded, iterations);
  // CRYPTO_memcmp takes the same time however many bytes match.
  return CRYPTO_memcmp(derived.constData(), hash.decoded.constData(), kHashBytes) == 0;
}

QString StoredWebPassword(const TKeyStore& keys) {
  // An empty string when nothing is stored; the server then treats every visitor as logged in.
  return keys.Read(QStringLiteral("Gallery"), QStringLiteral("PasswordHash_Text")).value_or(QString());
}

void StoreWebPassword(TKeyStore& keys, const QString& password) {
  keys.Write(QStringLiteral("Gallery"), QStringLiteral("PasswordHash_Text"), HashWebPassword(password));
}
