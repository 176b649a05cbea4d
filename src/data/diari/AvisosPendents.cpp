/*
 * Keeps each user's last session moment in DarreresSessions and finds the diary lines with a
 * pending notice (Avis 'S') between that moment and now. It then marks each of those lines done.
 * Every query runs through ambEspera or executarAmbEspera. The session calls turn a failure into
 * an empty time or false, while the notice calls pass it on.
 */
#include "data/diari/AvisosPendents.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"

#include <exception>

namespace vz {

namespace {

const QString kLlegir
    = QStringLiteral(R"(select "Moment" from "DarreresSessions" where "Usuari" = ?)");
const QString kDesar = QStringLiteral(
    R"(update or insert into "DarreresSessions" ("Usuari", "Moment") values (?, ?) matching ("Usuari"))");
// "between" lets the key (Usuari, Dia, Hora) narrow the read; the times count on the first and
// last day only.
const QString kPendents = QStringLiteral(
    R"(select "Dia", "Hora", "Nota" from "Diari" where "Usuari" = ? and "Avis" = 'S')"
    R"( and "Dia" between ? and ?)"
    R"( and ("Dia" > ? or "Hora" > ?) and ("Dia" < ? or "Hora" <= ?))"
    R"( order by "Dia", "Hora")");
const QString kMarcar = QStringLiteral(
    R"(update "Diari" set "Avis" = 'N' where "Usuari" = ? and "Dia" = ? and "Hora" = ? and "Avis" = 'S')");

} // namespace

bool teTaulaSessions(fb::Attachment &att)
{
    return tePas(att, pas::TaulaSessions);
}

// Every call below runs on a thread of its own: a server that does not answer never holds
// the window (EsperaServidor).

QDateTime darreraSessio(TDades &dades, int usuari)
{
    Connexio *con = &dades.ConAgenda();
    try {
        return ambEspera<QDateTime>(*con, [con, usuari] {
            fb::Attachment &att = con->attachment();
            auto tr = att.begin(true);
            auto cur = att.prepare(kLlegir).open(*tr, { usuari });
            return cur->next() ? cur->value(0).toDateTime() : QDateTime();
        });
    } catch (const std::exception &) { }
    return {};
}

bool registrarSessio(TDades &dades, int usuari, const QDateTime &moment)
{
    Connexio *con = &dades.ConAgenda();
    try {
        executarAmbEspera(*con, [con, usuari, moment] {
            fb::Attachment &att = con->attachment();
            auto tr = att.begin(false);
            att.prepare(kDesar).execute(*tr, { usuari, moment });
            tr->commit();
        });
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QDateTime iniciAvisosPendents(const QDateTime &darrera, const QDateTime &ara)
{
    // With kDiesAvisosPendents at N, the window starts at midnight N days before ara's date. A
    // last session that is missing or older than that starts there instead. A later one starts at
    // itself, and the query's strict lower bound leaves out a line at exactly that moment.
    const QDateTime limit = ara.date().addDays(-kDiesAvisosPendents).startOfDay();
    // Just before midnight, so that a line at 00:00 of the first day is in.
    const QDateTime abans = limit.addMSecs(-1);
    if (!darrera.isValid() || darrera < limit)
        return abans;
    return darrera;
}

QList<AvisPendent> avisosPendents(
    TDades &dades, int usuari, const QDateTime &des, const QDateTime &fins)
{
    // Reads the range (des, fins]: with des at day D 10:00 and fins at D+2 09:00, a line on D at
    // 10:00 is out, while D at 10:01, any on D+1 and D+2 at 09:00 are in; D+2 at 09:01 is out.
    if (!des.isValid() || !fins.isValid() || des >= fins)
        return {};
    Connexio *con = &dades.ConAgenda();
    return ambEspera<QList<AvisPendent>>(*con, [con, usuari, des, fins] {
        QList<AvisPendent> llista;
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(true);
        auto cur = att.prepare(kPendents).open(*tr,
            { usuari, des.date(), fins.date(), des.date(), des.time(), fins.date(), fins.time() });
        while (cur->next())
            llista.append(
                { cur->value(0).toDate(), cur->value(1).toTime(), cur->value(2).toString() });
        return llista;
    });
}

bool marcarAvisFet(TDades &dades, int usuari, const QDate &dia, const QTime &hora)
{
    Connexio *con = &dades.ConAgenda();
    return ambEspera<bool>(*con, [con, usuari, dia, hora] {
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(false);
        // The update matches only a line still marked 'S', so a line already marked done changes
        // no rows and gives false.
        const int files = att.prepare(kMarcar).execute(*tr, { usuari, dia, hora });
        tr->commit();
        return files > 0;
    });
}

} // namespace vz
