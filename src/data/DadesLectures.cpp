// The reads the windows ask for by name: who may be viewed, an address book in an order, the
// weekly report's week, a day of the weekly view. The selects and their parameters stay here.
#include "data/Dades.h"

#include "data/tables/CachedDataset.h"
#include "data/tables/PlainQuery.h"

#include <iterator>

namespace vz {

namespace {

// The owner's contacts, filtered by the ":Usuari" parameter; ObrirContactes appends the ORDER BY
// clause to this text.
const QString kSqlContactes = QStringLiteral(
    R"(SELECT "Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari" FROM "Contactes" WHERE "Usuari"= :Usuari)");

// Texts sort as people read them: accents and letter case aside.
QString ordreContactes(TDades::OrdreContactes ordre)
{
    static const QString collacio = QStringLiteral(" COLLATE ES_ES_CI_AI");
    static const char *const camps[] = { "Nom", "Alies", "Empresa", "Carrec", "Adreca", "CP",
        "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web" };
    // Group order sorts by the name of the group whose "Codi" matches the contact's "Grup", then
    // by name within each group.
    if (ordre == TDades::OrdreContactes::Grup) {
        return QStringLiteral(
                   R"((select g."Grup" from "GrupContactes" g where g."Codi" = "Contactes"."Grup"))")
            + collacio + QStringLiteral(R"(, "Nom")") + collacio;
    }
    // An order outside the list is clamped: int(ordre) of 20 gives index 12, "Web", and a negative
    // one gives 0, "Nom".
    const int camp = qBound(0, int(ordre), int(std::size(camps)) - 1);
    return QStringLiteral("\"%1\"").arg(QLatin1String(camps[camp])) + collacio;
}

} // namespace

void TDades::ObrirVisibles(int nivellDe, int nivellFins)
{
    NivellVisibleDe = nivellDe;
    NivellVisibleFins = nivellFins;
    // Closed before the new range is set, then opened again, so the rows follow the new levels.
    sdVisUs->close();
    sdVisUs->setParam(QStringLiteral("Codi1"), nivellDe);
    sdVisUs->setParam(QStringLiteral("Codi2"), nivellFins);
    sdVisUs->open();
}

void TDades::ObrirContactes(int propietari, OrdreContactes ordre)
{
    UsuariContactes = propietari;
    // The order is written into the SQL text because an ORDER BY clause cannot take query
    // parameters.
    sdCont->setSql(kSqlContactes + QStringLiteral(" Order by ") + ordreContactes(ordre));
    sdCont->setParam(QStringLiteral("Usuari"), propietari);
    sdCont->open();
}

void TDades::TriarSetmanaInforme(int usuari, const QDate &inici)
{
    // Both weekly datasets get the same seven-day span, inici to inici plus 6 days; nothing is
    // opened here.
    for (CachedDataset *ds : { sdInfSetmanal1.get(), sdInfSetmanal2.get() }) {
        ds->setParam(QStringLiteral("DiaI"), inici);
        ds->setParam(QStringLiteral("DiaF"), inici.addDays(6));
        ds->setParam(QStringLiteral("Usuari"), usuari);
    }
}

QList<std::pair<QTime, QString>> TDades::LiniesDelDia(
    PlainQuery &setmana, int usuari, const QDate &dia)
{
    QList<std::pair<QTime, QString>> linies;
    setmana.setParam(QStringLiteral("Usuari"), usuari);
    setmana.setParam(QStringLiteral("Dia"), dia);
    setmana.open();
    // Field positions are looked up once, before the rows are read.
    const int hora = setmana.fieldIndex(QStringLiteral("Hora"));
    const int nota = setmana.fieldIndex(QStringLiteral("Nota"));
    while (setmana.next())
        linies.append({ setmana.value(hora).toTime(), setmana.value(nota).toString() });
    // Closed after the read, so the next day's call can set new parameters on the same query.
    setmana.close();
    return linies;
}

} // namespace vz
