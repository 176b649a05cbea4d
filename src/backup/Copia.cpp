/*
 * Makes and restores backup archives. Each entry point chooses how to reach the database. When the
 * database is local and its engine is embedded or its folder is reachable, the file is handled
 * directly; otherwise the work goes through the server. restaurar opens the zip, picks its single
 * database member with membreBaseDades, then dispatches the same way. The file also holds the
 * settings path, name and folder helpers, and the clean-up of leftovers and of an abandoned backup
 * lock.
 */
#include "backup/Copia.h"

#include "backup/CopiaComuna.h"
#include "core/Ajustos.h"
#include "data/Connexio.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

#include <memory>

namespace vz {

using namespace copia;

namespace {

// The member that holds the database, after every member has been checked; throws
// ErrorCopia naming what is refused, each member by the name it reads as.
MembreZip membreBaseDades(const ZipLectura &zip)
{
    // Every problem is gathered before anything is thrown, so the user sees all of them in one
    // message.
    QStringList raons;
    QStringList refusats;
    QList<MembreZip> bases;
    QSet<QByteArray> vists;
    for (const MembreZip &m : zip.membres()) {
        // Names are compared in lowercase, so "AgendaMorvel.gdb" followed by "agendamorvel.GDB"
        // refuses the second as a repeat.
        const QByteArray lower = m.nomBrut.toLower();
        if (m.xifrat) {
            raons << errorMembreXifrat(zip.nom(), m.nom);
            continue;
        }
        const QString visible = u'"' + m.nom + u'"';
        if (!nomPla(m.nomBrut) || vists.contains(lower)) {
            refusats << visible;
            continue;
        }
        vists.insert(lower);
        // Both the file copy and the logical backup count as databases. An archive holding both
        // gives two bases and is refused below.
        if (lower == membreFitxer().toLower().toUtf8() || lower == membreLogic().toLower().toUtf8())
            bases << m;
        else if (lower.contains("agendamorvel"))
            refusats << visible; // nothing may lie beside the database under its name
    }
    if (!refusats.isEmpty())
        raons << textCopiaSeg(
            QStringLiteral("Arxiu2"), "The archive holds members with unsafe or repeated names: %1")
                     .arg(refusats.join(QStringLiteral(", ")));
    if (!raons.isEmpty())
        throw ErrorCopia(raons.join(u'\n'));
    // Zero bases or more than one are both refused.
    if (bases.size() != 1)
        throw ErrorCopia(
            textCopiaSeg(QStringLiteral("Arxiu3"), "The archive holds no database of the diary."));
    return bases.first();
}

} // namespace

BaseDades BaseDades::delsAjustos(
    const QString &fitxerIni, const QString &usuari, const QString &contrasenya)
{
    // The data folder is "Dades/" beside the settings file; nomFitxer stays empty, so fitxer()
    // uses the connection's own file name.
    const auto [servidor, dirServ] = Ajustos(fitxerIni).valors(ajust::Servidor, ajust::DirServ);
    return BaseDades { servidor, dirServ, usuari, contrasenya,
        QFileInfo(fitxerIni).absolutePath() + QStringLiteral("/Dades/"), QString() };
}

bool BaseDades::local() const
{
    return servidor.isEmpty() || Connexio::isThisComputer(servidor);
}

QString BaseDades::fitxer() const
{
    return dirServ + (nomFitxer.isEmpty() ? Connexio::fileName() : nomFitxer);
}

QString CamiBaseDades(const QString &servidor, const QString &dirServ)
{
    if (servidor == QLatin1String("localhost"))
        return dirServ + QStringLiteral("AgendaMorvel.gdb");
    // For server "srv" and dirServ "C:\Dades\" the result is "\\srv\C\Dades\AgendaMorvel.gdb": the
    // character at index 1 is skipped and at most 50 characters follow it.
    return QStringLiteral("\\\\") + servidor + u'\\' + dirServ.left(1) + dirServ.mid(2, 50)
        + QStringLiteral("AgendaMorvel.gdb");
}

QString nomFitxerCopia(const QDate &dia)
{
    return QStringLiteral("Agenda_%1_%2_%3.csa").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

QString carpetaCopies()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when there is no documents location or it is not a folder.
    return (!docs.isEmpty() && QFileInfo(docs).isDir() ? docs : QDir::homePath()) + u'/';
}

QString membreFitxer()
{
    return QStringLiteral("AgendaMorvel.gdb");
}

QString membreLogic()
{
    return QStringLiteral("AgendaMorvel.fbk");
}

void crearCopia(const BaseDades &bd, const QString &arxiu, Progres *progres, bool substituir)
{
    if (bd.local()) {
        const Motor m = motorLocal(bd);
        // A local database goes as a file copy when its engine has no server or its folder is
        // within reach; every other case falls through to the server.
        if (m.servidor.isEmpty() || alNostreAbast(bd)) {
            crearCopiaLocal(bd, m, arxiu, progres, substituir);
            return;
        }
    }
    crearCopiaServidor(bd, arxiu, progres, substituir);
}

void treureRestesCopies(const BaseDades &bd, const QString &dirCopies)
{
    // Leftovers beside the file are cleared only when it is within reach; those left on the server
    // are always looked for.
    if (bd.local() && alNostreAbast(bd))
        treureRestes(bd.dirServ);
    treureProvesServidor(bd);
    // Also the archives of backup windows that a crash closed.
    if (!dirCopies.isEmpty())
        treureCarpetesAbandonades(dirCopies);
}

ResultatRestaurar restaurar(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    // The archive stays open until the restore has read its member.
    std::unique_ptr<ZipLectura> zip;
    MembreZip membre;
    try {
        zip = std::make_unique<ZipLectura>(arxiu);
    } catch (const ErrorCopia &e) {
        // Refused, naming the archive with native separators, followed by the reader's own reason.
        return { Restauracio::Refusada,
            textCopiaSeg(QStringLiteral("Arxiu1"), "%1 cannot be read as a whole zip archive.")
                    .arg(QDir::toNativeSeparators(arxiu))
                + u'\n' + e.text() };
    }
    try {
        membre = membreBaseDades(*zip);
    } catch (const ErrorCopia &e) {
        return { Restauracio::Refusada, e.text() };
    }
    if (bd.local()) {
        const Motor m = motorLocal(bd);
        if (m.servidor.isEmpty() || alNostreAbast(bd))
            return restaurarFitxer(bd, m, *zip, membre, progres);
    }
    return restaurarPelServidor(bd, *zip, membre, progres);
}

bool acabarBloqueigAbandonat(const BaseDades &bd)
{
    // Only a database file that exists on this computer is examined.
    if (!bd.local() || !QFileInfo::exists(bd.fitxer()))
        return false;
    try {
        const Motor m = motorLocal(bd);
        auto att = m.attach(bd.fitxer());
        // Goes on only in state 1, with a nonzero owner whose attachment no longer exists.
        if (fb::backuplock::state(*att) != 1)
            return false;
        const qint64 owner = fb::backuplock::owner(*att);
        if (owner == 0 || fb::backuplock::attachmentExists(*att, owner))
            return false;
        fb::backuplock::end(*att);
        return true;
    } catch (const fb::DbError &) {
        return false; // the normal connection reports what is wrong with the database
    }
}

} // namespace vz
