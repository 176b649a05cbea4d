#include "data/esquema/Ampliacions.h"

#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/Schema.h"
#include "data/fb/SqlText.h"

#include <QRandomGenerator>
#include <QSet>
#include <QThread>

namespace vz {

namespace {

constexpr int kIntents = 4;

QString clau(TipusObjecte tipus, const QString &nom)
{
    return QString::number(int(tipus)) + u':' + nom;
}

QString clau(const ObjecteEsquema &o)
{
    return clau(o.tipus, QLatin1String(o.nom));
}

// The objects of the database that a step could make, read in one go. An inactive index
// counts as missing, as the engine does not use it.
QSet<QString> presents(fb::Attachment &att)
{
    static const QString sql = QStringLiteral(
        "select iif(RDB$VIEW_BLR is null, %1, %5), trim(RDB$RELATION_NAME) from RDB$RELATIONS "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "union all select %2, trim(RDB$INDEX_NAME) from RDB$INDICES "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and coalesce(RDB$INDEX_INACTIVE, 0) = 0 "
        "union all select %3, trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "union all select %4, trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "union all select %6, trim(RDB$EXCEPTION_NAME) from RDB$EXCEPTIONS "
        "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 "
        "union all select %7, trim(RDB$RELATION_NAME) || '.' || trim(RDB$FIELD_NAME) "
        "from RDB$RELATION_FIELDS where coalesce(RDB$SYSTEM_FLAG, 0) = 0")
                                   .arg(int(TipusObjecte::Taula))
                                   .arg(int(TipusObjecte::Index))
                                   .arg(int(TipusObjecte::Trigger))
                                   .arg(int(TipusObjecte::Sequencia))
                                   .arg(int(TipusObjecte::Vista))
                                   .arg(int(TipusObjecte::Excepcio))
                                   .arg(int(TipusObjecte::Columna));
    QSet<QString> found;
    auto tr = att.begin(true);
    auto cur = att.prepare(sql).open(*tr);
    while (cur->next())
        found.insert(clau(TipusObjecte(cur->value(0).toInt()), cur->value(1).toString()));
    cur.reset();
    tr->commit();
    return found;
}

// The objects that some step takes away: the step that made one no longer needs it.
QSet<QString> retirades(const QList<PasEsquema> &passos)
{
    QSet<QString> keys;
    for (const PasEsquema &pas : passos) {
        for (const ObjecteEsquema &o : pas.objectes) {
            if (o.retirat)
                keys.insert(clau(o));
        }
    }
    return keys;
}

bool fet(const ObjecteEsquema &o, const QSet<QString> &found, const QSet<QString> &retirats)
{
    if (o.retirat)
        return !found.contains(clau(o));
    return retirats.contains(clau(o)) || found.contains(clau(o));
}

bool complert(const PasEsquema &pas, const QSet<QString> &found, const QSet<QString> &retirats)
{
    for (const ObjecteEsquema &o : pas.objectes) {
        if (!fet(o, found, retirats))
            return false;
    }
    return true;
}

bool complerts(const QList<PasEsquema> &passos, const QSet<QString> &found)
{
    const QSet<QString> retirats = retirades(passos);
    for (const PasEsquema &pas : passos) {
        if (!complert(pas, found, retirats))
            return false;
    }
    return true;
}

// Desktops that make objects on the same tables at once meet in the system tables: the
// engine refuses one of them ("deadlock") rather than wait, or finds the name taken by one
// that has not committed yet and may still roll back.
bool topada(const fb::DbError &e)
{
    return e.isLockConflict() || e.message().contains(u"deadlock")
        || e.message().contains(u"lock conflict") || e.message().contains(u"update conflict")
        || e.message().contains(u"violation of PRIMARY or UNIQUE KEY");
}

void executarAmbIntents(fb::Attachment &att, const QString &sql)
{
    for (int intent = 1;; ++intent) {
        try {
            auto tr = att.begin(false);
            att.executeImmediate(*tr, sql);
            tr->commit();
            return;
        } catch (const fb::DbError &e) {
            if (!topada(e) || intent == kIntents)
                throw;
            QThread::msleep(QRandomGenerator::global()->bounded(10, 100));
        }
    }
}

void crear(fb::Attachment &att, const ObjecteEsquema &o, const QString &compte)
{
    for (int intent = 1;; ++intent) {
        try {
            auto tr = att.begin(false);
            att.executeImmediate(*tr, QString::fromLatin1(o.crear));
            tr->commit();
            break;
        } catch (const fb::DbError &e) {
            // Another desktop made (or took away) it since we looked: the engine kept ours
            // waiting until it committed, and what it did is the same, grant included.
            if (fet(o, presents(att), {}))
                return;
            // Two that make the same index at the same moment may both be refused at commit
            // ("too many keys"): a moment apart, one of them gets it made. A missing right
            // is never tried again: the connect stays quick.
            const bool another = o.tipus == TipusObjecte::Index || topada(e);
            if (!another || e.isRightMissing() || intent == kIntents)
                throw;
            QThread::msleep(QRandomGenerator::global()->bounded(10, 100));
        }
    }
    if (o.retirat)
        return;
    if (o.permis && !compte.isEmpty())
        executarAmbIntents(att, fb::Schema::forAccount(QString::fromLatin1(o.permis), compte));
    if (o.concessio) {
        for (const QString &sql : QString::fromLatin1(o.concessio).split(QStringLiteral(";\n")))
            executarAmbIntents(att, sql);
    }
}

// Every missing object in step order; a refusal throws, or with `callat` leaves the rest of
// that step out and goes on with the next (a database without a step works as before; a
// step's later objects may stand on its earlier ones).
void afegir(fb::Attachment &att, const QList<PasEsquema> &passos, const QSet<QString> &found,
    const QString &compte, bool callat)
{
    const QSet<QString> retirats = retirades(passos);
    for (const PasEsquema &pas : passos) {
        for (const ObjecteEsquema &o : pas.objectes) {
            if (fet(o, found, retirats))
                continue;
            try {
                crear(att, o, compte);
            } catch (const fb::DbError &) {
                if (!callat)
                    throw;
                break;
            }
        }
    }
}

} // namespace

void afegirAmpliacions(fb::Attachment &att, const QString &compte)
{
    afegirPassos(att, passosEsquema(), compte);
}

void afegirPassos(fb::Attachment &att, const QList<PasEsquema> &passos, const QString &compte)
{
    afegir(att, passos, presents(att), compte, false);
}

bool passosComplerts(fb::Attachment &att, const QList<PasEsquema> &passos)
{
    return complerts(passos, presents(att));
}

void crearEsquema(fb::Attachment &att, const QString &script, const QString &compte)
{
    fb::Schema::apply(att, script, compte);
    afegirAmpliacions(att, compte);
}

void ampliarBaseDades(fb::Attachment &att, const fb::ConnectParams &params, bool embedded)
{
    try {
        QSet<QString> found = presents(att);
        if (complerts(passosEsquema(), found))
            return;
        // The account's own rights first: the owner of a server's database adds them itself.
        afegir(att, passosEsquema(), found, QString(), true);
        if (!embedded || !fb::SqlText::isPlainIdentifier(params.user))
            return;
        found = presents(att);
        if (complerts(passosEsquema(), found))
            return;
        fb::ConnectParams owner;
        owner.database = params.database;
        owner.user = QStringLiteral("SYSDBA");
        afegir(*fb::Attachment::attach(owner), passosEsquema(), found, params.user.toUpper(), true);
    } catch (const fb::DbError &) {
        // A read-only file, or a connection lost on the way.
    }
}

bool tePas(fb::Attachment &att, int numero)
{
    const QSet<QString> found = presents(att);
    const QSet<QString> retirats = retirades(passosEsquema());
    for (const PasEsquema &pas : passosEsquema()) {
        if (pas.numero == numero)
            return complert(pas, found, retirats);
    }
    return false;
}

} // namespace vz
