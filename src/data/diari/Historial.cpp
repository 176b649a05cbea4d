/*
 * Reads and prunes the history of diary lines and comments that the database's triggers keep, and
 * puts old versions back through the day book's own save. The functions on an fb::Attachment run
 * the SQL. The TDades overloads run them through ambEspera on the day book's connection, passing
 * the session's visible levels. llegir checks that the diary owner's level is visible before
 * reading any versions, and returns them newest first; darreres, desferCanvi and desferComentari
 * rely on that order. TDades::identificarAutor names the writer on the attachment and records the
 * current transaction, and the undo functions use that transaction to pick only this session's
 * versions.
 */
#include "data/diari/Historial.h"

#include "core/Ajustos.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/DiariCamps.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/LocalTable.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>
#include <QThread>

#include <optional>

#include <exception>

namespace vz {

using namespace diari;

namespace {

// USER_SESSION context lasts as long as the attachment, so triggers in later transactions on it
// read these names; identificarAutor passes null for a user below 0 or an empty computer name.
const QString kIdentificar
    = QStringLiteral("select rdb$set_context('USER_SESSION', 'VZ_USUARI', ?),"
                     " rdb$set_context('USER_SESSION', 'VZ_EQUIP', ?) from rdb$database");
// Adds the count of the table to the count of the two triggers; teHistorial wants exactly 3, so a
// database lacking any one of them gives 2 or less.
const QString kTeHistorial = QStringLiteral(
    "select (select count(*) from rdb$relations where rdb$relation_name = 'Versions')"
    " + (select count(*) from rdb$triggers where rdb$trigger_name in"
    " ('TRG_DIARI_VERSIONS', 'TRG_COMETARIS_VERSIONS')) from rdb$database");
// The versions stored after this transaction are the session's.
const QString kDarreraVersio = QStringLiteral("select current_transaction from rdb$database");
// A person's own account reads the users through their view too.
QString usuaris(bool comptePersonal)
{
    return comptePersonal ? QStringLiteral("\"VUsuaris\"") : QStringLiteral("\"Usuaris\"");
}
QString sqlVisible(bool comptePersonal)
{
    // Yields a row only when the diary's owner exists in the users relation with a level in [?,
    // ?]; autorDelText passes 0 and 32767 to admit any level.
    return QStringLiteral(R"(select 1 from %1 where "Codi" = ? and "Nivell" between ? and ?)")
        .arg(usuaris(comptePersonal));
}
QString camps(bool comptePersonal)
{
    // Left join, so a version whose author is null or not visible through the users relation still
    // comes, with a null name that becomes an empty nomAutor.
    return QStringLiteral(
        R"(select h."Transaccio", h."Ordre", h."Usuari", h."Dia", h."Camp", h."Hora",)"
        R"( h."NotaAbans", h."Nota", h."ColorAbans", h."Color", h."AvisAbans", h."Avis",)"
        R"( h."Autor", u."Nom", h."Compte", h."Equip", h."Moment" from %1 h)"
        R"( left join %2 u on u."Codi" = h."Autor")")
        .arg(relacioHistorial(comptePersonal), usuaris(comptePersonal));
}
// Newest first; versions of the same moment are ordered by transaction, then by their count within
// it.
const QString kOrdre
    = QStringLiteral(R"( order by h."Moment" desc, h."Transaccio" desc, h."Ordre" desc)");
// A line is field 0 at its slot; comments are told apart by "Camp" and have no slot.
const QString kVersionsLinia
    = QStringLiteral(R"( where h."Usuari" = ? and h."Dia" = ? and h."Hora" = ? and h."Camp" = 0)");
const QString kVersionsComentari = QStringLiteral(
    R"( where h."Usuari" = ? and h."Dia" = ? and h."Hora" is null and h."Camp" = ?)");
const QString kSqlDia = QStringLiteral(R"( where h."Usuari" = ? and h."Dia" = ?)");
// A newer version of the same text keeps an old one from mattering; the newest stays. The table
// is read through (it has no index by age): a job of the night or of the administrator's login.
const QString kPodar = QStringLiteral(
    R"(delete from "Versions" h where h."Moment" < dateadd(? day to current_timestamp))"
    R"( and exists (select 1 from "Versions" n where n."Usuari" = h."Usuari")"
    R"( and n."Dia" = h."Dia" and n."Hora" is not distinct from h."Hora" and n."Camp" = h."Camp")"
    R"( and (n."Moment" > h."Moment" or n."Moment" = h."Moment" and)"
    R"( (n."Transaccio" > h."Transaccio")"
    R"( or n."Transaccio" = h."Transaccio" and n."Ordre" > h."Ordre"))))");

// The alarm columns hold "S" for yes; any other text, or null, reads as false.
bool esSi(const QVariant &value)
{
    return value.toString() == QLatin1String("S");
}

QList<VersioHistorial> llegir(fb::Attachment &att, int usuari, int nivellDe, int nivellFins,
    const QString &filtre, const QVariantList &params, bool comptePersonal)
{
    QList<VersioHistorial> llista;
    auto tr = att.begin(true);
    auto visible
        = att.prepare(sqlVisible(comptePersonal)).open(*tr, { usuari, nivellDe, nivellFins });
    // An owner outside the levels gives an empty list, and the versions are never queried.
    if (!visible->next())
        return llista;
    visible.reset();
    auto cur = att.prepare(camps(comptePersonal) + filtre + kOrdre).open(*tr, params);
    while (cur->next()) {
        VersioHistorial v;
        v.transaccio = cur->value(0).toLongLong();
        v.ordre = cur->value(1).toLongLong();
        v.usuari = cur->value(2).toInt();
        v.dia = cur->value(3).toDate();
        v.camp = cur->value(4).toInt();
        v.hora = cur->value(5).toTime();
        v.notaAbans = cur->value(6).toString();
        v.nota = cur->value(7).toString();
        v.colorAbans = cur->value(8).toInt();
        v.color = cur->value(9).toInt();
        v.avisAbans = esSi(cur->value(10));
        v.avis = esSi(cur->value(11));
        // A null author becomes -1, so qui() falls back to the account.
        v.autor = cur->value(12).isNull() ? -1 : cur->value(12).toInt();
        v.nomAutor = cur->value(13).toString();
        v.compte = cur->value(14).toString().trimmed();
        v.equip = cur->value(15).toString();
        v.moment = cur->value(16).toDateTime();
        llista.append(v);
    }
    return llista;
}

} // namespace

QString relacioHistorial(bool comptePersonal)
{
    return comptePersonal ? QStringLiteral("\"VHistorial\"") : QStringLiteral("\"Versions\"");
}

// Tries the user's name, then "#" and the code (author 12 with no name gives "#12"), then the
// account.
QString VersioHistorial::qui() const
{
    if (!nomAutor.isEmpty())
        return nomAutor;
    if (autor >= 0)
        return QLatin1Char('#') + QString::number(autor);
    return compte;
}

QString VersioHistorial::resum() const
{
    QString text
        = qui() + QStringLiteral(" · ") + moment.toString(QStringLiteral("dd/MM/yyyy hh:mm"));
    // The computer is appended only when one was recorded.
    if (!equip.isEmpty())
        text += QStringLiteral(" · ") + equip;
    return text;
}

bool teHistorial(fb::Attachment &att)
{
    // Asked at every load of a day: three rows of the system tables, not all of them.
    auto tr = att.begin(true);
    auto cur = att.prepare(kTeHistorial).open(*tr);
    return cur->next() && cur->value(0).toInt() == 3;
}

void identificarAutor(fb::Attachment &att, int usuari, const QString &equip)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(kIdentificar)
                   .open(*tr,
                       { usuari < 0 ? QVariant() : QVariant(QString::number(usuari)),
                           equip.isEmpty() ? QVariant() : QVariant(equip.left(255)) });
    // Fetching the row is what runs the select and sets both context values; the commit follows.
    cur->next();
    cur.reset();
    tr->commit();
}

QList<VersioHistorial> versionsHistorial(fb::Attachment &att, int usuari, const QDate &dia,
    int camp, const QTime &hora, int nivellDe, int nivellFins, bool comptePersonal)
{
    // Any field other than kCampLinia is read as a comment, matched by its number and a null slot.
    if (camp == kCampLinia)
        return llegir(att, usuari, nivellDe, nivellFins, kVersionsLinia, { usuari, dia, hora },
            comptePersonal);
    return llegir(att, usuari, nivellDe, nivellFins, kVersionsComentari, { usuari, dia, camp },
        comptePersonal);
}

QList<VersioHistorial> canvisDelDia(fb::Attachment &att, int usuari, const QDate &dia, int nivellDe,
    int nivellFins, bool comptePersonal)
{
    return llegir(att, usuari, nivellDe, nivellFins, kSqlDia, { usuari, dia }, comptePersonal);
}

int podarHistorial(fb::Attachment &att, int dies)
{
    if (!teHistorial(att))
        return 0;
    auto tr = att.begin(false);
    // The day count is at least 1 and is negated for dateadd: 400 keeps 400 days back from the
    // server's now, and 0 or -5 becomes 1 day.
    const int files = att.prepare(kPodar).execute(*tr, { -qMax(dies, 1) });
    tr->commit();
    return files;
}

int diesHistorial(const QString &fitxerIni)
{
    const int dies = Ajustos(fitxerIni).valor(ajust::DiesHistorial);
    // Zero, negative or missing settings fall back to kDiesHistorial.
    return dies > 0 ? dies : kDiesHistorial;
}

QString autorDelText(
    TDades &dades, int usuari, const QDate &dia, int camp, const QTime &hora, const QString &text)
{
    Connexio *con = &dades.ConAgenda();
    // Every std::exception is swallowed into an empty string, which is what lets the header
    // promise that it never throws.
    try {
        return ambEspera<QString>(*con, [=]() -> QString {
            fb::Attachment &att = con->attachment();
            if (!teHistorial(att))
                return {};
            // The levels of a diary that is being written into are those of its owner.
            const QList<VersioHistorial> versions
                = versionsHistorial(att, usuari, dia, camp, hora, 0, 32767);
            // Only the newest version counts: if someone stored another text after it, the author
            // of `text` is no longer known.
            if (versions.isEmpty() || versions.first().nota != text)
                return {};
            return versions.first().resum();
        });
    } catch (const std::exception &) {
        return {};
    }
}

bool teHistorial(TDades &dades)
{
    Connexio *con = &dades.ConAgenda();
    return ambEspera<bool>(*con, [con] { return teHistorial(con->attachment()); });
}

QList<VersioHistorial> versionsHistorial(
    TDades &dades, int usuari, const QDate &dia, int camp, const QTime &hora)
{
    Connexio *con = &dades.ConAgenda();
    // The levels are read here and captured by value, together with the other arguments.
    const int de = dades.NivellVisibleDe;
    const int fins = dades.NivellVisibleFins;
    return ambEspera<QList<VersioHistorial>>(*con,
        [=] { return versionsHistorial(con->attachment(), usuari, dia, camp, hora, de, fins); });
}

QList<VersioHistorial> canvisDelDia(TDades &dades, int usuari, const QDate &dia)
{
    Connexio *con = &dades.ConAgenda();
    const int de = dades.NivellVisibleDe;
    const int fins = dades.NivellVisibleFins;
    return ambEspera<QList<VersioHistorial>>(
        *con, [=] { return canvisDelDia(con->attachment(), usuari, dia, de, fins); });
}

bool restaurarVersio(TDades &dades, const VersioHistorial &v)
{
    // Only the user and day on show can be restored, and both day-book tables must be open.
    if (v.usuari != dades.UsuariVist || v.dia != dades.DiaActiu || !dades.csDiari->isOpen()
        || !dades.csComentaris->isOpen())
        return false;
    if (v.camp == kCampLinia) {
        LocalTable &t = *dades.csDiari;
        const int r = t.locate(kHora, v.hora);
        // No row at that slot means the line is not in the day book, so nothing is written.
        if (r < 0)
            return false;
        t.setValue(r, kNota, v.nota);
        t.setValue(r, kColor, v.color);
        t.setValue(r, kAvis, v.avis);
        // post() goes through the day book's save, which may ask about a newer text from another
        // desktop.
        t.post();
        const int fila = t.locate(kHora, v.hora);
        // The row is located again after the save, and the restore counts only if the line sits in
        // the same row, is not marked unsaved and holds exactly the restored values; a declined
        // question fails one of these.
        return !dades.liniaNoDesada(v.hora) && fila == r && t.value(r, kNota).toString() == v.nota
            && t.value(r, kColor).toInt() == v.color && t.value(r, kAvis).toBool() == v.avis;
    }
    LocalTable &t = *dades.csComentaris;
    // The comments table keeps the day's two comments in row 0.
    if (t.rowCount() < 1)
        return false;
    // Any field other than kCampComentari1 maps to the second comment.
    const QString &com = v.camp == kCampComentari1 ? kCom1 : kCom2;
    const QString &avis = v.camp == kCampComentari1 ? kAvis1 : kAvis2;
    t.setValue(0, com, v.nota);
    t.setValue(0, avis, v.avis);
    t.post();
    return !dades.comentarisNoDesats() && t.value(0, com).toString() == v.nota
        && t.value(0, avis).toBool() == v.avis;
}

namespace {

// Keeps the first version per (field, slot) of a newest-first list, which makes it the newest;
// both comments have a null slot, so each is keyed by its field alone. Example: three versions of
// the 10:00 line give one.
QList<VersioHistorial> darreres(const QList<VersioHistorial> &canvis)
{
    QList<VersioHistorial> llista;
    QSet<std::pair<int, QTime>> vistos;
    for (const VersioHistorial &v : canvis) {
        const std::pair<int, QTime> clau { v.camp, v.hora };
        if (vistos.contains(clau))
            continue;
        vistos.insert(clau);
        llista.append(v);
    }
    return llista;
}

} // namespace

QList<VersioHistorial> darreresVersions(TDades &dades)
{
    if (!teHistorial(dades))
        return {};
    return darreres(canvisDelDia(dades, dades.UsuariVist, dades.DiaActiu));
}

bool desferCanvi(TDades &dades, const QTime &hora)
{
    if (!teHistorial(dades))
        return false;
    // This session's newest version of each line, while the day book still shows it: what
    // another desktop stored since is the save's question, as for any line.
    std::optional<VersioHistorial> triada;
    QSet<QTime> vistes;
    const LocalTable &t = *dades.csDiari;
    for (const VersioHistorial &v : canvisDelDia(dades, dades.UsuariVist, dades.DiaActiu)) {
        // Skips comments, other users or computers, versions up to PrimeraVersioSessio, and older
        // versions of a slot already seen, so each slot is judged only by its newest session
        // version.
        if (v.camp != kCampLinia || v.autor != dades.UsuariAutor || v.equip != dades.NomEquip
            || v.transaccio <= dades.PrimeraVersioSessio || vistes.contains(v.hora))
            continue;
        vistes.insert(v.hora);
        const int r = t.locate(kHora, v.hora);
        // If the day book no longer shows that version, the slot is skipped and its older versions
        // stay skipped too.
        if (r < 0 || t.value(r, kNota).toString() != v.nota || t.value(r, kColor).toInt() != v.color
            || t.value(r, kAvis).toBool() != v.avis)
            continue;
        // The slot asked for wins at once; otherwise the first match, which is the newest, is
        // kept.
        if (v.hora == hora) {
            triada = v;
            break;
        }
        if (!triada)
            triada = v;
    }
    if (!triada)
        return false;
    // Undoing means restoring the version's "before" values, with the same slot and field.
    VersioHistorial abans = *triada;
    abans.nota = triada->notaAbans;
    abans.color = triada->colorAbans;
    abans.avis = triada->avisAbans;
    return restaurarVersio(dades, abans);
}

bool desferComentari(TDades &dades, int camp)
{
    const LocalTable &t = *dades.csComentaris;
    if (!teHistorial(dades) || !t.isOpen() || t.rowCount() < 1)
        return false;
    const QString &com = camp == kCampComentari1 ? kCom1 : kCom2;
    const QString &avis = camp == kCampComentari1 ? kAvis1 : kAvis2;
    // As for a line: this session's newest version, while the day book still shows it.
    for (const VersioHistorial &v :
        versionsHistorial(dades, dades.UsuariVist, dades.DiaActiu, camp, QTime())) {
        if (v.autor != dades.UsuariAutor || v.equip != dades.NomEquip
            || v.transaccio <= dades.PrimeraVersioSessio)
            continue;
        // Only the newest session version of the comment is tried: if the comment shown differs
        // from it, nothing is undone.
        if (t.value(0, com).toString() != v.nota || t.value(0, avis).toBool() != v.avis)
            return false;
        VersioHistorial abans = v;
        abans.nota = v.notaAbans;
        abans.avis = v.avisAbans;
        return restaurarVersio(dades, abans);
    }
    return false;
}

void podarEnSegonPla(TDades &dades)
{
    if (!dades.ConAgenda().isOpen())
        return;
    // The connection values and day count are copied, so the thread does not touch dades.
    const fb::ConnectParams params = dades.ConAgenda().parametres();
    const int dies = diesHistorial(dades.FitxerIni);
    QThread *fil = QThread::create([params, dies] {
        try {
            // The pruning runs on a new attachment, not the shared connection, and its failures
            // are swallowed.
            podarHistorial(*fb::Attachment::attach(params), dies);
        } catch (const std::exception &) {
            // Tried again at the next administrator's login.
        }
    });
    // The thread object deletes itself once it has run.
    QObject::connect(fil, &QThread::finished, fil, &QObject::deleteLater);
    if (QCoreApplication *app = QCoreApplication::instance()) {
        // On quit the application blocks until the pruning ends, so the thread is not destroyed
        // while it is running.
        QObject::connect(app, &QCoreApplication::aboutToQuit, fil, [fil] { fil->wait(); });
    }
    fil->start();
}

void TDades::identificarAutor(int usuari)
{
    // The user is kept even with the connection closed, because desferCanvi and desferComentari
    // compare against it.
    UsuariAutor = usuari;
    if (!m_conAgenda->isOpen())
        return;
    Connexio *con = m_conAgenda.get();
    const QString equip = NomEquip;
    try {
        // The transaction current right after naming becomes PrimeraVersioSessio, and versions
        // with a higher transaction count as this session's. Without history it is 0; on an
        // exception the previous value stays.
        PrimeraVersioSessio = ambEspera<qint64>(
            *con,
            [con, usuari, equip]() -> qint64 {
                fb::Attachment &att = con->attachment();
                vz::identificarAutor(att, usuari, equip);
                if (!teHistorial(att))
                    return 0;
                auto tr = att.begin(true);
                auto cur = att.prepare(kDarreraVersio).open(*tr);
                return cur->next() ? cur->value(0).toLongLong() : 0;
            },
            Espera::Silenciosa);
    } catch (const std::exception &) {
        // Named again at the next attach; meanwhile the engine's own account and address.
    }
}

} // namespace vz
