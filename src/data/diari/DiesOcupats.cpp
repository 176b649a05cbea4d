#include "data/diari/DiesOcupats.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"

namespace vz {

namespace {

// Both tables through their primary keys ("Usuari", "Dia", ...): left to itself the engine
// takes the search's index on "Dia" for the range and reads every user's days (40 times the
// pages on the bulk database). A blank text counts as none.
const QString kMarques = QStringLiteral(
    R"(select "Dia", max("Anotat"), max("Avis") from ()"
    R"(select "Dia", case when trim("Nota") <> '' then 1 else 0 end as "Anotat",)"
    R"( case when "Avis" = 'S' then 2 else 0 end as "Avis")"
    R"( from "Diari" where "Usuari" = ? and "Dia" between ? and ?)"
    R"( plan ("Diari" index (PK_HORA_DEL_DIARI_REPETIDA)))"
    R"( union all)"
    R"( select "Dia", case when trim("Com1") <> '' or trim("Com2") <> '' then 1 else 0 end,)"
    R"( case when "Avis1" = 'S' or "Avis2" = 'S' then 2 else 0 end)"
    R"( from "Cometaris" where "Usuari" = ? and "Dia" between ? and ?)"
    R"( plan ("Cometaris" index (PK_COMENTARI_DEL_DIA_REPETIT)))"
    R"() group by "Dia")");

} // namespace

QHash<QDate, int> marquesDies(
    TDades &dades, int usuari, const QDate &des, const QDate &fins, Espera espera)
{
    if (!des.isValid() || !fins.isValid() || fins < des)
        return {};
    Connexio *con = &dades.ConAgenda();
    return ambEspera<QHash<QDate, int>>(
        *con,
        [con, usuari, des, fins] {
            QHash<QDate, int> marques;
            fb::Attachment &att = con->attachment();
            auto tr = att.begin(true);
            auto cur = att.prepare(kMarques).open(*tr, { usuari, des, fins, usuari, des, fins });
            while (cur->next()) {
                const int marca = cur->value(1).toInt() | cur->value(2).toInt();
                if (marca != 0)
                    marques.insert(cur->value(0).toDate(), marca);
            }
            cur.reset();
            tr->commit();
            return marques;
        },
        espera);
}

} // namespace vz
