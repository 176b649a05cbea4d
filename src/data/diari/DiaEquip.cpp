/*
 * Reads one day of several users' diaries in one read-only transaction, run through ambEspera on
 * the agenda connection with the wait style the caller picks. The server filters by day and level
 * range; the list of users is applied here, on the client. Lines go into a map per user, ordered
 * by time, and comments take one entry per user.
 */
#include "data/diari/DiaEquip.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"

#include <QSet>

namespace vz {

namespace {

// Everybody's day through the index on "Dia", within the session's levels.
const QString kLinies
    = QStringLiteral(R"(select d."Usuari", d."Hora", d."Nota", d."Color", d."Avis" from "Diari" d)"
                     R"( join "Usuaris" u on u."Codi" = d."Usuari")"
                     R"( where d."Dia" = ? and u."Nivell" between ? and ?)");
const QString kComentaris = QStringLiteral(
    R"(select c."Usuari", c."Com1", c."Com2", c."Avis1", c."Avis2" from "Cometaris" c)"
    R"( join "Usuaris" u on u."Codi" = c."Usuari")"
    R"( where c."Dia" = ? and u."Nivell" between ? and ?)");

bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

} // namespace

DiaEquip llegirDiaEquip(TDades &dades, const QList<int> &usuaris, const QDate &dia, int nivellDe,
    int nivellFins, Espera espera)
{
    Connexio *con = &dades.ConAgenda();
    // A set gives a quick lookup for each row and folds duplicate users into one. An empty list
    // still runs both queries and returns only the day.
    const QSet<int> triats(usuaris.cbegin(), usuaris.cend());
    return ambEspera<DiaEquip>(
        *con,
        [con, triats, dia, nivellDe, nivellFins] {
            DiaEquip equip;
            equip.dia = dia;
            fb::Attachment &att = con->attachment();
            auto tr = att.begin(true);
            // The values follow the placeholders in order: the day, then the lowest and highest
            // level, both included by between.
            auto cur = att.prepare(kLinies).open(*tr, { dia, nivellDe, nivellFins });
            while (cur->next()) {
                const int usuari = cur->value(0).toInt();
                // A user at an allowed level who is not in the list is skipped, so only users who
                // pass both filters are returned.
                if (triats.contains(usuari))
                    equip.linies[usuari].insert(cur->value(1).toTime(),
                        { cur->value(2).toString(), cur->value(3).toInt(), esSi(cur->value(4)) });
            }
            cur = att.prepare(kComentaris).open(*tr, { dia, nivellDe, nivellFins });
            while (cur->next()) {
                const int usuari = cur->value(0).toInt();
                if (triats.contains(usuari))
                    equip.comentaris.insert(usuari,
                        { cur->value(1).toString(), cur->value(2).toString(), esSi(cur->value(3)),
                            esSi(cur->value(4)) });
            }
            // The cursor is released before the transaction commits.
            cur.reset();
            tr->commit();
            return equip;
        },
        espera);
}

} // namespace vz
