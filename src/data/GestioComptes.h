#pragma once
// The users' administration on a server whose users are accounts of their own: a change of
// the users' table and the change of its account go together in one apply, or neither does.
//
// Inside the apply's transaction, after the rows were written (so the table's own refusals
// come before anything reaches the server) and before the commit, the accounts change: first
// what can be undone (a new account and its stored name, the administrator's role), then what
// cannot (a new password, an account removed). A refusal of the server undoes what was made
// and rolls the apply back; a commit that fails afterwards undoes the same. Only a commit that
// fails after a password or a removal went through leaves the server ahead of the table, and
// the engine has checked every row before the commit: that takes the connection dying then.
// The form applies after each user's change, so one apply holds at most one of those.
//
// Everything goes through the administrator's own account and its role RDB$ADMIN, the one the
// connection attached with; nothing stored on the desktop gives that right.

#include "data/fb/FbServices.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>

namespace vz {

class CachedDataset;
class Connexio;

// Whether `con` (open) reaches a server whose database's users have accounts of their own.
// Throws fb::DbError when the server does not answer.
bool usaComptesPersonals(Connexio &con);
// The account `con` attached with, asking for the role that manages accounts.
fb::ServiceParams paramsAdministrador(const Connexio &con);

class GestioComptes
{
public:
    // Hooks itself to every apply of `usuaris` (the users' dataset, on `con`) until destroyed.
    GestioComptes(CachedDataset &usuaris, Connexio &con, fb::ServiceParams admin);
    ~GestioComptes();
    GestioComptes(const GestioComptes &) = delete;
    GestioComptes &operator=(const GestioComptes &) = delete;

    // The password typed for user `codi`: his account gets it with the next apply.
    void posarClau(int codi, const QString &clau);
    bool teClau(int codi) const;
    void oblidarClaus(); // after each apply, stored or not
    // A new password alone, which changes no row. Throws fb::DbError with the user's words.
    void canviarClau(int codi, const QString &clau);

    struct Estat;

private:
    std::shared_ptr<Estat> m_estat;
    CachedDataset &m_usuaris;
    Connexio &m_con;
};

} // namespace vz
