#pragma once
// Per-person accounts on the office's server: each diary user is also a server account, and
// the server itself holds the levels, whatever tool a person attaches with.
//
// - Accounts. One per user, named "VZ_" and the user's name in capitals with accents taken off
//   ("Núria Col·lell" gives VZ_NURIA_COLLELL); any other character becomes "_", and a name
//   that leaves nothing, or whose account is taken (by another user, or on the server by
//   someone else), gets the user's code as well. The prefix keeps SYSDBA, the program's shared
//   account and the list's account out of reach of a chosen name. The result holds letters,
//   digits and "_" only, which is checked again before it goes into CREATE USER (user
//   management takes no parameters); the password goes in quoted. The name is stored in
//   "ComptesUsuaris", not worked out again: an account cannot be renamed, and two names may
//   meet on one account name.
// - Access objects (schema step "comptes personals"). Views read CURRENT_USER through
//   "ComptesUsuaris" ("UsuariConnectat", only from a computer the user's row admits) and show
//   what that user may see: his diary and comments and those of levels up to his
//   ("UsuarisAccessibles"), the shared address book and his own, his last session; every user
//   to the administrator (level 10), the others only whom they may open. Triggers on the views
//   do the writes, after checking where a row goes; only the administrator changes users. The
//   views are granted to PUBLIC, since they check who asks; the tables are granted to nobody
//   but the program's shared account while it lasts, and an account that is no user sees
//   nothing. Metadata belongs to the owner, so no person alters or drops anything.
// - The login list. Before anyone logs in, the list's account reads "LlistaAcces" (names,
//   the computers they may log in from, their accounts): it is no user, so the rest shows it
//   nothing.
// - User administration. The administrator's account (level 10) is given the server's
//   administrator role for accounts, and with the role RDB$ADMIN it makes, changes and removes
//   the others' accounts through the service manager. FB3 has no procedures that run with
//   their owner's rights, so nothing less lets a person make accounts. The role reaches the
//   server's accounts only, not the diary: there the views hold him as any other level 10.
//   Renaming a user keeps his account: an account cannot be renamed, and a new one would
//   need a new password.
// - Conversion of a database that has users. The program has never known their passwords
//   (it keeps hashes), so it cannot give the accounts those: the conversion gives each account
//   a one-time password, printed once for the administrator to hand out. Making the account at
//   the person's next login instead would need every desktop to hold the right to make
//   accounts on the server, which is what this takes away.

#include "data/fb/FbServices.h"

#include <QList>
#include <QSet>
#include <QString>

namespace vz {

namespace fb {
class Attachment;
}

// The account a user would get: "VZ_" and his name, or his code when the name leaves nothing.
QString nomCompte(const QString &nom, int codi);
// The same, with the code added when the name is in `ocupats` (upper-case account names).
QString nomCompteLliure(const QString &nom, int codi, const QSet<QString> &ocupats);
// What nomCompte makes: letters A-Z, digits and "_", starting with a letter, at most 31.
bool esNomCompte(const QString &compte);
// The account that reads the login's list; outside the users' "VZ_" names.
inline QString compteLlista()
{
    return QStringLiteral("VZLLISTA");
}
// The tag of an account whose password is still the conversion's one-time password; the
// person's own change of password drops it.
inline QString etiquetaClauProvisional()
{
    return QStringLiteral("VZ_PROVISIONAL");
}
// Letters and digits, read aloud without doubt (no 0/O, 1/l/I).
QString clauProvisional();

struct CompteCreat
{
    int codi = 0;
    QString nom; // the user's
    QString compte;
    QString clau; // one-time password, shown once
};

// Every user of the database of `sysdba` (attached through the server with the right to
// manage accounts) without a working account gets one with a one-time password, and its row
// in "ComptesUsuaris"; a user of level 10 gets the administrator's role for accounts. Users who
// have one are left as they are, so a second run changes nothing. Throws fb::DbError; what was made
// before a failure stays made.
QList<CompteCreat> crearComptesPersonals(fb::Attachment &sysdba);

// The administrator's role for accounts follows the level: given to every stored account of
// a level 10 user, taken from the others. Returns a line for each change. As SYSDBA, as
// crearComptesPersonals. Throws fb::DbError.
QStringList ajustarAdministradors(fb::Attachment &sysdba);

// The server account `compte` (a name esNomCompte accepts) with password `clau`.
void crearCompteServidor(fb::Attachment &att, const QString &compte, const QString &clau);

// User administration through the service manager, as `admin` (the administrator's own
// account with role RDB$ADMIN, or SYSDBA). Each throws fb::DbError, isRightMissing() when
// `admin` may not manage accounts, and then has changed nothing.
//
// The account of a new user: the first name of nomCompteLliure's series that the server does
// not have yet, nor `ocupats` (names stored for other users). Returns it; the caller stores
// it in "ComptesUsuaris" with the user's row.
QString crearCompte(const fb::ServiceParams &admin, const QString &nom, int codi,
    const QString &clau, bool administrador, const QSet<QString> &ocupats = {});
void canviarClauCompte(const fb::ServiceParams &admin, const QString &compte, const QString &clau);
// Follows the user's level: level 10 manages accounts, any other does not.
void ferAdministrador(const fb::ServiceParams &admin, const QString &compte, bool administrador);
void eliminarCompte(const fb::ServiceParams &admin, const QString &compte);

} // namespace vz
