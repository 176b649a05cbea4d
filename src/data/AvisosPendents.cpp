#include "data/AvisosPendents.h"

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"

#include <QRegularExpression>

#include <exception>

namespace vz {

namespace {

const QString kExisteix
    = QStringLiteral(R"(select 1 from RDB$RELATIONS where RDB$RELATION_NAME = 'DarreresSessions')");
// No foreign key: deleting a user must not be refused because he once logged in.
const QString kCrear = QStringLiteral(
    R"(create table "DarreresSessions" ("Usuari" smallint not null, "Moment" timestamp not null,)"
    R"( constraint PK_SESSIO_D_USUARI_REPETIDA primary key ("Usuari")))");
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

void prepararTaulaSessions(Connexio &connexio, const QString &fitxer, const QString &compte)
{
    try {
        fb::Attachment &att = connexio.attachment();
        {
            auto tr = att.begin(true);
            auto cur = att.prepare(kExisteix).open(*tr);
            if (cur->next())
                return;
        }
        // The account owns a database it made itself; then it may add the table.
        auto tr = att.begin(false);
        att.executeImmediate(*tr, kCrear);
        tr->commit();
        return;
    } catch (const std::exception &) { }
    // A database made by its owner, opened by this program alone: the owner's attachment of
    // the embedded engine adds it, as the database tool does. Through a server the program
    // has no such right, and works without the table.
    static const QRegularExpression identificador(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!connexio.usesEmbedded() || !identificador.match(compte).hasMatch())
        return;
    try {
        fb::ConnectParams p;
        p.database = fitxer;
        p.user = QStringLiteral("SYSDBA");
        auto owner = fb::Attachment::attach(p);
        auto tr = owner->begin(false);
        owner->executeImmediate(*tr, kCrear);
        tr->commit();
        tr = owner->begin(false);
        owner->executeImmediate(
            *tr, QStringLiteral(R"(grant all on "DarreresSessions" to %1)").arg(compte));
        tr->commit();
    } catch (const std::exception &) {
        // Another desktop made it at the same moment, or the file is read-only: the table is
        // an aid, and the program works without it.
    }
}

QDateTime darreraSessio(TDades &dades, int usuari)
{
    try {
        fb::Attachment &att = dades.ConAgenda().attachment();
        auto tr = att.begin(true);
        auto cur = att.prepare(kLlegir).open(*tr, { usuari });
        if (cur->next())
            return cur->value(0).toDateTime();
    } catch (const std::exception &) { }
    return {};
}

bool registrarSessio(TDades &dades, int usuari, const QDateTime &moment)
{
    try {
        fb::Attachment &att = dades.ConAgenda().attachment();
        auto tr = att.begin(false);
        att.prepare(kDesar).execute(*tr, { usuari, moment });
        tr->commit();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

QDateTime iniciAvisosPendents(const QDateTime &darrera, const QDateTime &ara)
{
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
    QList<AvisPendent> llista;
    if (!des.isValid() || !fins.isValid() || des >= fins)
        return llista;
    fb::Attachment &att = dades.ConAgenda().attachment();
    auto tr = att.begin(true);
    auto cur = att.prepare(kPendents).open(
        *tr, { usuari, des.date(), fins.date(), des.date(), des.time(), fins.date(), fins.time() });
    while (cur->next())
        llista.append({ cur->value(0).toDate(), cur->value(1).toTime(), cur->value(2).toString() });
    return llista;
}

bool marcarAvisFet(TDades &dades, int usuari, const QDate &dia, const QTime &hora)
{
    fb::Attachment &att = dades.ConAgenda().attachment();
    auto tr = att.begin(false);
    const int files = att.prepare(kMarcar).execute(*tr, { usuari, dia, hora });
    tr->commit();
    return files > 0;
}

} // namespace vz
