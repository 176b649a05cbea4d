#pragma once
// The checks of the login that depend only on values: which computers a user may log in from
// and which users he may see.

#include <QString>

namespace vz {

// `ip` is a prefix of the address or of the computer name (any letter case), or "0.0.0.0"
// for any computer. A session level above 8 skips the check; it is the level from before
// this login.
bool equipAdmes(
    const QString &ip, const QString &ipLocal, const QString &nomEquip, int nivellSessio);

// Levels of the users shown in the visible-users list: 1 to the user's own level, or to 1000
// for the user with code 0.
struct RangNivells
{
    int de = 1;
    int fins = 1;
};
RangNivells rangVisible(int codi, int nivell);

} // namespace vz
