// The data module's datasets, local tables and their hooks.

#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/EsperaServidor.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "data/tables/PlainQuery.h"

namespace vz {

namespace {

// The shared account's query reads the "Pass" column; triarSqlUsuaris swaps in
// kSqlUsuarisPersonals when ComptesPersonals is set.
const QString kSqlUsuaris = QStringLiteral(
    R"(select "Codi", "Nom", "Pass", "Nivell", "ip", "altres" from "Usuaris" order by "Nom")");
// A person's account reads the users through a view that has no password column: the server
// checks his password.
const QString kSqlUsuarisPersonals = QStringLiteral(
    R"(select "Codi", "Nom", "Nivell", "ip", "altres" from "Usuaris" order by "Nom")");
// Lists the users whose "Nivell" lies between :Codi1 and :Codi2, both ends included.
const QString kSqlVisUs = QStringLiteral(
    R"(select "Codi", "Nom" from "Usuaris" Where ("Nivell">= :Codi1) and ("Nivell"<= :Codi2) order by "Nom")");
const QString kSqlComentaris = QStringLiteral(
    R"(select "Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari"= :Usuari and "Dia"= :Dia)");
const QString kSqlDiari = QStringLiteral(
    R"(select "Usuari", "Dia", "Hora", "Nota", "Color", "Avis" from "Diari" where "Usuari"= :Usuari and "Dia"= :Dia)");
const QString kSqlSetmana = QStringLiteral(
    R"(select "Hora", "Nota" from "Diari" where "Usuari" = :Usuari and "Dia" = :Dia Order by "Hora")");
// The derived table holds each day in [:DiaI, :DiaF] that has a day-book line or a non-blank
// comment, and union keeps such a day only once. The left join then adds that day's comments, so a
// day with lines but no "Cometaris" row comes back with null Com1 and Com2.
const QString kSqlInfSetmanal1 = QStringLiteral(
    R"(select d."Dia", c."Com1", c."Com2" from ()"
    R"(select "Dia" from "Diari" where ("Dia" >= :DiaI) and ("Dia" <= :DiaF) and ("Usuari" = :Usuari) )"
    R"(union select "Dia" from "Cometaris" where ("Dia" >= :DiaI) and ("Dia" <= :DiaF) and ("Usuari" = :Usuari) )"
    R"(and (coalesce(trim("Com1"), '') <> '' or coalesce(trim("Com2"), '') <> '')) d )"
    R"(left join "Cometaris" c on (c."Usuari" = :Usuari) and (c."Dia" = d."Dia") Order by d."Dia")");
// Reads every line of the same range, ordered by day and then hour, to go beside the days of
// sdInfSetmanal1.
const QString kSqlInfSetmanal2 = QStringLiteral(
    R"(select "Dia", "Hora", "Nota", "Color" from "Diari" where ("Dia" >= :DiaI) and ("Dia" <= :DiaF) and ("Usuari" = :Usuari) Order by "Dia", "Hora")");
const QString kSqlCont = QStringLiteral(
    R"(SELECT "Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari" FROM "Contactes")");
const QString kSqlGrup = QStringLiteral(R"(select "Codi", "Grup" from "GrupContactes")");

} // namespace

// Compares before setting, so calling this again in the same mode never hands sdUsuaris a new SQL
// text.
void TDades::triarSqlUsuaris()
{
    const QString &sql = ComptesPersonals ? kSqlUsuarisPersonals : kSqlUsuaris;
    if (sdUsuaris->sql() != sql)
        sdUsuaris->setSql(sql);
}

// Every dataset shares the data module's connection. sdUsuaris starts on the shared account's
// query until triarSqlUsuaris runs. The local tables are built before prepararDiari, which is
// called last.
void TDades::crearDatasets()
{
    Connexio &con = *m_conAgenda;
    const QStringList codi { QStringLiteral("Codi") };
    sdUsuaris = std::make_unique<CachedDataset>(kSqlUsuaris, QStringLiteral("Usuaris"), codi, con);
    sdVisUs = std::make_unique<CachedDataset>(kSqlVisUs, QString(), QStringList(), con);
    sdComentaris = std::make_unique<CachedDataset>(kSqlComentaris, QStringLiteral("Cometaris"),
        QStringList { QStringLiteral("Usuari"), QStringLiteral("Dia") }, con);
    sdDiari = std::make_unique<CachedDataset>(kSqlDiari, QStringLiteral("Diari"),
        QStringList { QStringLiteral("Usuari"), QStringLiteral("Dia"), QStringLiteral("Hora") },
        con);
    sdInfSetmanal1
        = std::make_unique<CachedDataset>(kSqlInfSetmanal1, QString(), QStringList(), con);
    sdInfSetmanal2
        = std::make_unique<CachedDataset>(kSqlInfSetmanal2, QString(), QStringList(), con);
    sdCont = std::make_unique<CachedDataset>(kSqlCont, QStringLiteral("Contactes"), codi, con);
    sdGrup = std::make_unique<CachedDataset>(kSqlGrup, QStringLiteral("GrupContactes"), codi, con);
    sqSetmana = std::make_unique<PlainQuery>(kSqlSetmana, con);
    // A server that does not answer never holds the window: every call of these datasets
    // runs through the wait with its box, and ending a read waits quietly.
    for (CachedDataset *ds : { sdUsuaris.get(), sdVisUs.get(), sdComentaris.get(), sdDiari.get(),
             sdInfSetmanal1.get(), sdInfSetmanal2.get(), sdCont.get(), sdGrup.get() }) {
        // A quiet call waits with Espera::Silenciosa, and any other call shows the box
        // (Espera::AmbCaixa).
        ds->setRunner([con = &con](std::function<void()> work, bool quiet) {
            executarAmbEspera(*con, std::move(work), quiet ? Espera::Silenciosa : Espera::AmbCaixa);
        });
    }

    sdUsuaris->onNewRow = [](CachedDataset &ds, int row) {
        ds.setValue(row, QStringLiteral("ip"), QStringLiteral("0.0.0.0"));
        ds.setValue(row, QStringLiteral("Nivell"), 1);
        ds.setValue(row, QStringLiteral("altres"), 0);
    };
    // The database gives new contacts and groups their codes.
    sdCont->onNewRow
        = [](CachedDataset &ds, int row) { ds.setValue(row, QStringLiteral("Codi"), -1); };
    sdGrup->onNewRow
        = [](CachedDataset &ds, int row) { ds.setValue(row, QStringLiteral("Codi"), -1); };
    // A contact posted without a group gets 0, the same value BorrarGrup leaves on contacts of a
    // removed group. A contact posted without an owner gets UsuariContactes.
    sdCont->beforePost = [this](CachedDataset &ds, int row) {
        if (ds.value(row, QStringLiteral("Grup")).isNull())
            ds.setValue(row, QStringLiteral("Grup"), 0);
        if (ds.value(row, QStringLiteral("Usuari")).isNull())
            ds.setValue(row, QStringLiteral("Usuari"), UsuariContactes);
    };
    // Applying the updates after every post sends each contact or group to the database as soon as
    // it is posted, one row at a time.
    sdCont->afterPost = [](CachedDataset &ds, int) { ds.applyUpdates(); };
    sdGrup->afterPost = [](CachedDataset &ds, int) { ds.applyUpdates(); };

    sdInfSetmanal1->setDisplayFormat(QStringLiteral("Dia"), QStringLiteral("dd/MM/yyyy"));
    // For example, Monday gives 1 % 7 + 1 = 2 and Sunday gives 7 % 7 + 1 = 1. The day's name is
    // cut to 15 characters.
    sdInfSetmanal1->addCalculatedField(
        QStringLiteral("DiaS"), [this](const CachedDataset &ds, int row) {
            const QDate dia = ds.value(row, QStringLiteral("Dia")).toDate();
            // Qt counts Monday as 1; the names start with Sunday at 1.
            return QVariant(NomsDies.value(dia.dayOfWeek() % 7 + 1).left(15));
        });
    // Keeps only the comments that are not blank after trimming and joins them with a newline.
    // Both comments blank, or both null from the left join, give an empty string.
    sdInfSetmanal1->addCalculatedField(
        QStringLiteral("Comentaris"), [](const CachedDataset &ds, int row) {
            QStringList comentaris;
            for (const char *camp : { "Com1", "Com2" }) {
                const QString text = ds.value(row, QLatin1String(camp)).toString().trimmed();
                if (!text.isEmpty())
                    comentaris << text;
            }
            return QVariant(comentaris.join(u'\n'));
        });
    sdInfSetmanal2->setDisplayFormat(QStringLiteral("Hora"), QStringLiteral("hh:mm"));
    sdCont->addLookupField(QStringLiteral("NGrup"), QStringLiteral("Grup"), *sdGrup,
        QStringLiteral("Codi"), QStringLiteral("Grup"));

    // Only the five datasets built with a table and key columns get the handler; the query-only
    // ones are left without it.
    for (CachedDataset *ds :
        { sdUsuaris.get(), sdComentaris.get(), sdDiari.get(), sdCont.get(), sdGrup.get() })
        ds->setReconcileHandler([this](const fb::DbError &e, int row) { RecError(e, row); });

    // Holds the loaded day's lines. The 100 given for Nota is its length, and 0 is given for the
    // fields that have no length.
    csDiari = std::make_unique<LocalTable>(QList<LocalField> {
        { QStringLiteral("Hora"), QMetaType::QTime, 0 },
        { QStringLiteral("Nota"), QMetaType::QString, 100 },
        { QStringLiteral("Color"), QMetaType::Int, 0 },
        { QStringLiteral("Avis"), QMetaType::Bool, 0 },
    });
    csDiari->setIndexField(QStringLiteral("Hora"));
    csDiari->setDisplayFormat(QStringLiteral("Hora"), QStringLiteral("hh:mm"));
    // These defaults make a new line save with colour 0 and alarm "N", because csDiariBeforePost
    // turns false into "N" through sN.
    csDiari->onNewRow = [](LocalTable &t, int row) {
        t.setValue(row, QStringLiteral("Color"), 0);
        t.setValue(row, QStringLiteral("Avis"), false);
    };
    csComentaris = std::make_unique<LocalTable>(QList<LocalField> {
        { QStringLiteral("Com1"), QMetaType::QString, 100 },
        { QStringLiteral("Com2"), QMetaType::QString, 100 },
        { QStringLiteral("Avis1"), QMetaType::Bool, 0 },
        { QStringLiteral("Avis2"), QMetaType::Bool, 0 },
    });
    csHores = std::make_unique<LocalTable>(QList<LocalField> {
        { QStringLiteral("hora"), QMetaType::QTime, 0 },
    });
    prepararDiari();
}

// For example, take a message holding `constraint "PK_Usuaris_Nom"`. The position p lands on the
// P, start lands just after "PK_", and the cut at the next quote keeps Usuaris_Nom. The text
// becomes textosRestriccio[0] + "Usuaris_Nom", and the underscores then turn into spaces. When no
// prefix appears, the message comes back with only its underscores replaced.
QString TDades::textRecError(const QString &message, const QStringList &textosRestriccio)
{
    static const QString prefixes[]
        = { QStringLiteral("PK_"), QStringLiteral("FK_"), QStringLiteral("CHK_") };
    QString text = message;
    // The prefixes are tried in order, so a later prefix found in the message replaces the text
    // built for an earlier one.
    for (int i = 0; i < 3; ++i) {
        // Positions are found in the message as received and applied to the current text.
        const qsizetype p = message.indexOf(prefixes[i]) + 1; // counted from 1; 0 = absent
        if (p == 0)
            continue;
        const qsizetype start = p + prefixes[i].size() - 1;
        const qsizetype count = text.size() - p;
        // If the prefix ends at or past the end of the current text, nothing is taken. Without a
        // closing quote, words is empty and only the constraint's text remains.
        QString words = (count > 0 && start < text.size()) ? text.mid(start, count) : QString();
        const qsizetype quote = words.indexOf(QLatin1Char('"'));
        words = quote < 0 ? QString() : words.left(quote);
        // When textosRestriccio has no entry for this prefix, value() gives an empty string,
        // leaving just the words.
        text = textosRestriccio.value(i) + words;
    }
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    return text;
}

// The row index is not used; the message depends only on the error.
void TDades::RecError(const fb::DbError &error, int)
{
    // A lost connection or a row held by another desktop is no refusal of the row itself.
    if (classificar(error) != ErrorBD::Altre) {
        // This shows the general database message, not a constraint text.
        MissatgeErrorBD(error);
        return;
    }
    MissatgeError(textRecError(error.message(), TextosRestriccio));
}

} // namespace vz
