/*
 * Login checks that depend only on values: which computers admit a user, and which levels he sees.
 */
#include "users/ReglesAcces.h"

namespace vz {

bool equipAdmes(
    const QString &ip, const QString &ipLocal, const QString &nomEquip, int nivellSessio)
{
    const qsizetype n = ip.size();
    const QString pattern = ip.toUpper();
    // For example, ip "pc-a" admits the computer "PC-ADMIN": both sides are cut to 4 characters
    // and upper-cased before comparing.
    return pattern == QLatin1String("0.0.0.0") || pattern == ipLocal.left(n).toUpper()
        || pattern == nomEquip.left(n).toUpper() || nivellSessio > 8;
}

RangNivells rangVisible(int codi, int nivell)
{
    return { 1, codi == 0 ? 1000 : nivell };
}

} // namespace vz
