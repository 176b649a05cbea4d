/*
 * Keeps the server's accounts in step with the users' table. A companion hooked on the users'
 * dataset runs inside each apply and compares the accounts in LlistaAcces as the apply's
 * transaction sees them with those already committed. It then changes accounts through the
 * administrator's service parameters. Passwords typed in the form wait in Estat::claus, behind a
 * mutex, until an apply copies them. Undoable steps run at once and are recorded for undoing,
 * while password changes and removals are queued to run last.
 */
#include "data/GestioComptes.h"

#include "core/Idioma.h"
#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "data/EsperaServidor.h"
#include "data/tables/CachedDataset.h"

#include <QMutexLocker>
#include <QSet>

namespace vz {

// Closed or embedded connections give false without asking the server; otherwise the count runs on
// the call's own thread.
bool usaComptesPersonals(Connexio &con)
{
    if (!con.isOpen() || con.usesEmbedded())
        return false;
    return ambEspera<bool>(con, [&con] {
        fb::Attachment &att = con.attachment();
        auto tr = att.begin(true);
        try {
            // The list's view reads every user's account for whoever asks.
            auto cur = att
                           .prepare(QStringLiteral(
                               R"(select count(*) from "LlistaAcces" where "Compte" is not null)"))
                           .open(*tr);
            const bool si = cur->next() && cur->value(0).toInt() > 0;
            cur.reset();
            tr->commit();
            return si;
        } catch (const fb::DbError &e) {
            // A database the accounts' step never reached has no users with accounts.
            if (classificar(e) != ErrorBD::Altre)
                throw;
            // Only errors that classificar puts in ErrorBD::Altre end here; every other kind
            // reached the throw above and goes to the caller.
            return false;
        }
    });
}

fb::ServiceParams paramsAdministrador(const Connexio &con)
{
    // Keeps the part of database before the first colon: "srv:/data/agenda.fdb" gives "srv"; with
    // no colon indexOf gives -1 and left keeps the whole string.
    const fb::ConnectParams p = con.parametres();
    return { p.database.left(p.database.indexOf(u':')), p.user, p.password,
        QStringLiteral("RDB$ADMIN") };
}

// Held through shared pointers by the object, the dataset's companion and any canviarClau still
// running, so it lives while any of them holds it.
struct GestioComptes::Estat
{
    fb::ServiceParams admin;
    QStringList textos; // section "Comptes", read on the window's thread
    mutable QMutex mutex;
    QHash<int, QString> claus;
};

namespace {

using Estat = GestioComptes::Estat;

// The server's refusal, in the user's words; nothing was changed when it is thrown.
[[noreturn]] void refusar(const Estat &estat, const fb::DbError &e, bool creant)
{
    // Checks in this order: a missing right or the server's not-found answer gives text 0, a lost
    // or silent server text 1, any other refusal while creating text 2, otherwise text 4 with the
    // server's message in place of %1.
    QString text;
    // To an account without the right, the server says another's account is not there.
    static const QString noHiEs = QStringLiteral("not found in the security database");
    if (e.isRightMissing() || e.isAccessRefused() || e.message().contains(noHiEs))
        text = estat.textos.value(0);
    else if (e.isNetworkError() || e.isServerSilent() || e.isConnectionLost())
        text = estat.textos.value(1);
    else if (creant)
        text = estat.textos.value(2);
    else
        text = estat.textos.value(4).arg(e.message());
    throw fb::DbError(text, 0, 0);
}

QHash<int, QString> comptesDesats(fb::Attachment &att, fb::Transaction &tr)
{
    // Maps codes to trimmed account names for users that have one; a user without one is absent,
    // so value() gives an empty name.
    QHash<int, QString> comptes;
    auto cur = att
                   .prepare(QStringLiteral(
                       R"(select "Codi", "Compte" from "LlistaAcces" where "Compte" is not null)"))
                   .open(tr);
    while (cur->next())
        comptes.insert(cur->value(0).toInt(), cur->value(1).toString().trimmed());
    return comptes;
}

std::function<void()> aplicar(Estat &estat, fb::Attachment &att, fb::Transaction &tr,
    const QList<CachedDataset::SentChange> &canvis)
{
    // A copy taken under the lock, so passwords typed meanwhile on the window's thread do not
    // change what this apply sees.
    QHash<int, QString> claus;
    {
        QMutexLocker lock(&estat.mutex);
        claus = estat.claus;
    }
    // As this transaction sees them (codes changed here already), and as committed (the
    // accounts of users removed here).
    const QHash<int, QString> ara = comptesDesats(att, tr);
    QHash<int, QString> abans;
    {
        auto llegir = att.begin(true);
        abans = comptesDesats(att, *llegir);
        llegir->commit();
    }
    // Every account name in either view, uppercased, handed to crearCompte as the names in use.
    QSet<QString> ocupats;
    for (const QString &c : ara)
        ocupats.insert(c.toUpper());
    for (const QString &c : abans)
        ocupats.insert(c.toUpper());

    const fb::ServiceParams &admin = estat.admin;
    QList<std::function<void()>> desfer;
    // Undoes in reverse order of making; a failing undo is passed over and the remaining ones
    // still run.
    const auto desferTot = [&desfer] {
        for (auto it = desfer.crbegin(); it != desfer.crend(); ++it) {
            try {
                (*it)();
            } catch (const fb::DbError &) {
                // The server went away meanwhile: what stays made is reported with the refusal.
            }
        }
    };
    // Password changes and removals, which cannot be undone, wait here until every undoable step
    // and row write has gone through.
    QList<std::pair<std::function<void()>, bool>> finals; // (what, whether it creates)

    try {
        for (const CachedDataset::SentChange &c : canvis) {
            // An empty before marks a new row; without a typed password it is refused with text 3
            // before the server is asked for anything.
            if (c.before.isEmpty()) {
                const int codi = c.after.value(QStringLiteral("Codi")).toInt();
                const QString clau = claus.value(codi);
                if (clau.isEmpty())
                    throw fb::DbError(estat.textos.value(3), 0, 0);
                QString compte;
                try {
                    compte = crearCompte(admin, c.after.value(QStringLiteral("Nom")).toString(),
                        codi, clau, c.after.value(QStringLiteral("Nivell")).toInt() == 10, ocupats);
                } catch (const fb::DbError &e) {
                    refusar(estat, e, true);
                }
                desfer.append([admin, compte] { eliminarCompte(admin, compte); });
                ocupats.insert(compte);
                att.prepare(
                       QStringLiteral(
                           R"(insert into "VComptesUsuaris" ("Usuari", "Compte") values (?, ?))"))
                    .execute(tr, { codi, compte });
            } else if (c.after.isEmpty()) {
                // A removed row is gone from this transaction's view, so its account is looked up
                // among the committed ones.
                const QString compte = abans.value(c.before.value(QStringLiteral("Codi")).toInt());
                if (!compte.isEmpty())
                    finals.append({ [admin, compte] { eliminarCompte(admin, compte); }, false });
            } else {
                const int codi = c.after.value(QStringLiteral("Codi")).toInt();
                const QString compte = ara.value(codi);
                if (compte.isEmpty()) {
                    // None yet ("vuzeda-db accounts" gives him one): a password has nowhere to go.
                    if (!claus.value(codi).isEmpty())
                        throw fb::DbError(estat.textos.value(5), 0, 0);
                    continue;
                }
                // Only a change across level 10 calls ferAdministrador: before 10 and after 5
                // calls it with false, and the recorded undo calls it with true.
                const bool eraAdmin = c.before.value(QStringLiteral("Nivell")).toInt() == 10;
                const bool esAdmin = c.after.value(QStringLiteral("Nivell")).toInt() == 10;
                if (eraAdmin != esAdmin) {
                    try {
                        ferAdministrador(admin, compte, esAdmin);
                    } catch (const fb::DbError &e) {
                        refusar(estat, e, false);
                    }
                    desfer.append(
                        [admin, compte, eraAdmin] { ferAdministrador(admin, compte, eraAdmin); });
                }
                const QString clau = claus.value(codi);
                if (!clau.isEmpty())
                    finals.append(
                        { [admin, compte, clau] { canviarClauCompte(admin, compte, clau); },
                            false });
            }
        }
        // The first refusal stops the queue; queued steps already run stay made, since only the
        // undoable steps are recorded in desfer.
        for (const auto &[fer, creant] : finals) {
            try {
                fer();
            } catch (const fb::DbError &e) {
                refusar(estat, e, creant);
            }
        }
    } catch (const fb::DbError &) {
        desferTot();
        throw;
    }
    return desferTot;
}

} // namespace

GestioComptes::GestioComptes(CachedDataset &usuaris, Connexio &con, fb::ServiceParams admin)
    : m_estat(std::make_shared<Estat>())
    , m_usuaris(usuaris)
    , m_con(con)
{
    m_estat->admin = std::move(admin);
    m_estat->textos = llegirMissatges(QStringLiteral("Comptes"), 6);
    m_usuaris.setCompanion([estat = m_estat](fb::Attachment &att, fb::Transaction &tr,
                               const QList<CachedDataset::SentChange> &canvis) {
        return aplicar(*estat, att, tr, canvis);
    });
}

GestioComptes::~GestioComptes()
{
    m_usuaris.setCompanion({});
}

void GestioComptes::posarClau(int codi, const QString &clau)
{
    QMutexLocker lock(&m_estat->mutex);
    m_estat->claus.insert(codi, clau);
}

bool GestioComptes::teClau(int codi) const
{
    QMutexLocker lock(&m_estat->mutex);
    return !m_estat->claus.value(codi).isEmpty();
}

void GestioComptes::canviarClau(int codi, const QString &clau)
{
    // Captures the shared Estat and the connection's address rather than this, since a given-up
    // call keeps running on its own thread.
    executarAmbEspera(m_con, [estat = m_estat, con = &m_con, codi, clau] {
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(true);
        const QString compte = comptesDesats(att, *tr).value(codi);
        tr->commit();
        if (compte.isEmpty()) // "vuzeda-db accounts" gives him one
            throw fb::DbError(estat->textos.value(5), 0, 0);
        try {
            canviarClauCompte(estat->admin, compte, clau);
        } catch (const fb::DbError &e) {
            refusar(*estat, e, false);
        }
    });
}

void GestioComptes::oblidarClaus()
{
    QMutexLocker lock(&m_estat->mutex);
    m_estat->claus.clear();
}

} // namespace vz
