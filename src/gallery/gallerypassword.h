// The gallery's password, kept only as a salted PBKDF2-SHA256 hash in the
// store: "pbkdf2-sha256$ITERATIONS$SALT$HASH" (salt and hash in base64).
#pragma once

#include <QString>

class TKeyStore;

QString HashWebPassword(const QString& password);
// False also for a stored form this program could not have written.
bool VerifyWebPassword(const QString& password, const QString& stored);

// Where the collector keeps the hash: key "Gallery", value "PasswordHash_Text".
QString StoredWebPassword(const TKeyStore& keys);
void StoreWebPassword(TKeyStore& keys, const QString& password);
