#pragma once
// User passwords are stored as argon2id hash strings, never in the clear.

#include <QString>

namespace vz {

QString hashPassword(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);
// True when the hash was made with weaker settings than hashPassword uses today.
bool passwordNeedsRehash(const QString &hash);

} // namespace vz
