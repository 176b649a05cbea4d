/*
 * Reads one user's diary over a range of days for export, on the agenda connection through
 * ambEspera with its default wait. The server returns the lines already ordered by day and hour,
 * with empty notes left out. Comments come ordered by day and are filtered here, after trimming.
 */
#include "data/diari/DiariInterval.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/fb/FbDatabase.h"

namespace vz {

namespace {

// The trim makes a note of only blanks count as empty, so it is left out along with null notes.
const QString kLinies = QStringLiteral(
    R"(select "Dia", "Hora", "Nota", "Avis" from "Diari" where "Usuari" = ? and "Dia" between ? and ?)"
    R"( and "Nota" is not null and trim("Nota") <> '' order by "Dia", "Hora")");
// This query does no text filtering; empty comments are dropped in the loop below.
const QString kComentaris = QStringLiteral(
    R"(select "Dia", "Com1", "Com2" from "Cometaris" where "Usuari" = ? and "Dia" between ? and ?)"
    R"( order by "Dia")");

} // namespace

DiariInterval llegirDiariInterval(TDades &dades, int usuari, const QDate &de, const QDate &fins)
{
    // On a thread of its own: a server that does not answer never holds the window.
    Connexio *con = &dades.ConAgenda();
    return ambEspera<DiariInterval>(*con, [con, usuari, de, fins] {
        DiariInterval diari;
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(true);
        auto linies = att.prepare(kLinies).open(*tr, { usuari, de, fins });
        while (linies->next())
            diari.linies.append({ linies->value(0).toDate(), linies->value(1).toTime(),
                linies->value(2).toString(), linies->value(3).toString() == QLatin1String("S") });
        auto comentaris = att.prepare(kComentaris).open(*tr, { usuari, de, fins });
        while (comentaris->next()) {
            ComentariDia c { comentaris->value(0).toDate(),
                comentaris->value(1).toString().trimmed(),
                comentaris->value(2).toString().trimmed() };
            // A day is kept if either comment has text after trimming. For example, Com1 "  " and
            // a null Com2 both become empty, so that day is left out.
            if (!c.com1.isEmpty() || !c.com2.isEmpty())
                diari.comentaris.append(c);
        }
        return diari;
    });
}

} // namespace vz
