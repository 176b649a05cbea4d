#include "backup/Copia.h"

#include "core/FitxerIni.h"
#include "data/Connexio.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/FbServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace vz {

namespace {

// The engine that holds the database: a server answering on this computer, or else this
// process's embedded engine (which trusts the name it is given and needs no password).
struct Motor
{
    QString servidor; // empty for the embedded engine
    QString usuari;
    QString contrasenya;

    QString cami(const QString &file) const
    {
        return servidor.isEmpty() ? file : servidor + u':' + file;
    }
    std::unique_ptr<fb::Attachment> attach(const QString &file) const
    {
        fb::ConnectParams p;
        p.database = cami(file);
        p.user = usuari;
        p.password = contrasenya;
        return fb::Attachment::attach(p);
    }
    fb::ServiceParams serveis() const { return {servidor, usuari, contrasenya}; }
};

Motor motorLocal(const BaseDades &bd)
{
    Motor server{bd.servidor, bd.usuari, bd.contrasenya};
    try {
        server.attach(bd.fitxer());
        return server;
    } catch (const fb::DbError &e) {
        if (!e.isNetworkError())
            return server; // a server answered: it is the one that holds the file
    }
    return Motor{QString(), QStringLiteral("SYSDBA"), QString()};
}

QString nomTemporal(const QString &folder, const QString &what)
{
    return folder + QStringLiteral(".AgendaMorvel-%1-%2.tmp").arg(what).arg(QCoreApplication::applicationPid());
}

// Temporary files of a backup or restore that was killed halfway: their process is gone.
void treureRestes(const QString &folder)
{
    static const QRegularExpression pattern(QStringLiteral("^\\.AgendaMorvel-.*-(\\d+)\\.tmp(\\.fbk)?$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(folder + name);
    }
}

QString raoDe(const fb::DbError &e)
{
    return e.message();
}

// Checks that a database file opens on its own and is not left under a backup lock.
void comprovarQueObre(const Motor &m, const QString &file)
{
    auto att = m.attach(file);
    if (fb::backuplock::state(*att) != 0)
        throw ErrorCopia(QStringLiteral("%1: backup lock still set").arg(file));
}

void treure(const QString &file)
{
    if (!file.isEmpty())
        QFile::remove(file);
}

void crearCopiaLocal(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    const QString file = bd.fitxer();
    const Motor m = motorLocal(bd);
    const QString copia = nomTemporal(bd.dirServ, QStringLiteral("copia"));
    treureRestes(bd.dirServ);
    treure(copia);
    try {
        auto att = m.attach(file);
        fb::backuplock::begin(*att);
        QString errorCopia;
        try {
            fb::services::copyLockedFile(m.serveis(), file, copia);
        } catch (const fb::DbError &e) {
            errorCopia = raoDe(e);
        }
        // The lock ends whatever became of the copy: other desktops' writes merge back now.
        fb::backuplock::end(*att);
        if (!errorCopia.isEmpty())
            throw ErrorCopia(errorCopia);
        comprovarQueObre(m, copia);
        escriureZip(arxiu, membreFitxer(), copia, progres);
    } catch (const fb::DbError &e) {
        treure(copia);
        throw ErrorCopia(raoDe(e));
    } catch (...) {
        treure(copia);
        throw;
    }
    treure(copia);
}

void crearCopiaServidor(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    const QString logica = arxiu + QStringLiteral(".fbk.tmp");
    treure(logica);
    QFile out(logica);
    try {
        if (!out.open(QIODevice::WriteOnly))
            throw ErrorCopia(QStringLiteral("%1: %2").arg(logica, out.errorString()));
        fb::services::backupStream(Motor{bd.servidor, bd.usuari, bd.contrasenya}.serveis(),
                                   bd.dirServ + Connexio::fileName(),
                                   [&](const QByteArray &piece) {
                                       if (out.write(piece) != piece.size())
                                           throw ErrorCopia(out.errorString());
                                   });
        out.close();
        escriureZip(arxiu, membreLogic(), logica, progres);
    } catch (const fb::DbError &e) {
        treure(logica);
        throw ErrorCopia(raoDe(e));
    } catch (...) {
        treure(logica);
        throw;
    }
    treure(logica);
}

// The member that holds the database, after every member has been checked; throws
// ErrorCopia naming what is refused.
MembreZip membreBaseDades(const ZipLectura &zip)
{
    QStringList refusats;
    QList<MembreZip> bases;
    QSet<QByteArray> vists;
    for (const MembreZip &m : zip.membres()) {
        const QString visible = QString::fromLatin1(m.nomBrut.toPercentEncoding(" "));
        const QByteArray lower = m.nomBrut.toLower();
        if (!nomPla(m.nomBrut) || m.xifrat || vists.contains(lower)) {
            refusats << visible;
            continue;
        }
        vists.insert(lower);
        if (lower == membreFitxer().toLower().toUtf8() || lower == membreLogic().toLower().toUtf8())
            bases << m;
        else if (lower.contains("agendamorvel"))
            refusats << visible; // nothing may lie beside the database under its name
    }
    if (!refusats.isEmpty())
        throw ErrorCopia(QStringLiteral("Refused: %1").arg(refusats.join(QStringLiteral(", "))));
    if (bases.size() != 1)
        throw ErrorCopia(QStringLiteral("No database in the archive"));
    return bases.first();
}

// The new file takes the old one's owner and mode, so a server can still open it.
void copiarPropietari(const QString &from, const QString &to)
{
    struct stat st;
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    if (::stat(f.constData(), &st) != 0)
        return;
    if (::chown(t.constData(), st.st_uid, st.st_gid) != 0)
        (void)::chown(t.constData(), uid_t(-1), st.st_gid);
    ::chmod(t.constData(), st.st_mode & 07777);
}

bool renombrar(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

BaseDades BaseDades::delsAjustos(const QString &fitxerIni, const QString &usuari,
                                 const QString &contrasenya)
{
    QStringList v;
    LlegirIni(fitxerIni, QStringLiteral("Directoris"),
              {QStringLiteral("Servidor"), QStringLiteral("DirServ")}, v);
    return BaseDades{v.value(0), v.value(1), usuari, contrasenya};
}

bool BaseDades::local() const
{
    return Connexio::isThisComputer(servidor);
}

QString BaseDades::fitxer() const
{
    return dirServ + Connexio::fileName();
}

QString CamiBaseDades(const QString &servidor, const QString &dirServ)
{
    if (servidor == QLatin1String("localhost"))
        return dirServ + QStringLiteral("AgendaMorvel.gdb");
    return QStringLiteral("\\\\") + servidor + u'\\' + dirServ.left(1) + dirServ.mid(2, 50)
        + QStringLiteral("AgendaMorvel.gdb");
}

QString nomFitxerCopia(const QDate &dia)
{
    return QStringLiteral("Agenda_%1_%2_%3.csa").arg(dia.day()).arg(dia.month()).arg(dia.year());
}

QString membreFitxer()
{
    return QStringLiteral("AgendaMorvel.gdb");
}

QString membreLogic()
{
    return QStringLiteral("AgendaMorvel.fbk");
}

void crearCopia(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    if (bd.local())
        crearCopiaLocal(bd, arxiu, progres);
    else
        crearCopiaServidor(bd, arxiu, progres);
}

ResultatRestaurar restaurar(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    if (!bd.local())
        return {Restauracio::Refusada,
                QStringLiteral("A database on another computer is restored on that computer")};
    const QString file = bd.fitxer();
    if (!QFileInfo::exists(file))
        return {Restauracio::EnUs, file};

    std::unique_ptr<ZipLectura> zip;
    MembreZip membre;
    try {
        zip = std::make_unique<ZipLectura>(arxiu);
        membre = membreBaseDades(*zip);
    } catch (const ErrorCopia &e) {
        return {Restauracio::Refusada, e.text()};
    }

    treureRestes(bd.dirServ);
    const Motor m = motorLocal(bd);
    const QString nova = nomTemporal(bd.dirServ, QStringLiteral("restaura"));
    QList<QPair<QString, QString>> altres; // temporary file, final name
    auto netejar = [&] {
        treure(nova);
        for (const auto &a : altres)
            treure(a.first);
    };
    treure(nova);
    try {
        if (membre.nomBrut.toLower() == membreFitxer().toLower().toUtf8()) {
            zip->extreure(membre, nova, progres);
        } else {
            const QString logica = nova + QStringLiteral(".fbk");
            treure(logica);
            zip->extreure(membre, logica, progres);
            QFile in(logica);
            try {
                if (!in.open(QIODevice::ReadOnly))
                    throw ErrorCopia(in.errorString());
                fb::services::restoreStream(m.serveis(), m.cami(nova),
                                            [&](int n) { return in.read(n); });
            } catch (...) {
                treure(logica);
                throw;
            }
            treure(logica);
            sincronitzar(nova);
        }
        comprovarQueObre(m, nova);
        for (const MembreZip &other : zip->membres()) {
            if (other.index == membre.index)
                continue;
            const QString name = QString::fromUtf8(other.nomBrut);
            altres << qMakePair(nomTemporal(bd.dirServ, QString::number(other.index)), bd.dirServ + name);
            treure(altres.last().first);
            zip->extreure(other, altres.last().first);
        }
    } catch (const ErrorCopia &e) {
        netejar();
        return {Restauracio::Refusada, e.text()};
    } catch (const fb::DbError &e) {
        netejar();
        return {Restauracio::Refusada, raoDe(e)};
    }

    // Shut down only when nobody else is attached: this is what proves the file is free.
    try {
        fb::services::shutdownAlone(m.serveis(), m.cami(file));
    } catch (const fb::DbError &e) {
        netejar();
        return {Restauracio::EnUs, raoDe(e)};
    }
    copiarPropietari(file, nova);
    if (!renombrar(nova, file)) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        netejar();
        try {
            fb::services::bringOnline(m.serveis(), m.cami(file));
        } catch (const fb::DbError &) {
        }
        return {Restauracio::Refusada, QStringLiteral("%1: %2").arg(file, why)};
    }
    for (const auto &a : altres) {
        copiarPropietari(file, a.first);
        renombrar(a.first, a.second);
    }
    try {
        sincronitzar(bd.dirServ);
    } catch (const ErrorCopia &) {
        // Renamed already; the folder reaches the disc with the system's next flush.
    }
    return {Restauracio::Feta, QString()};
}

bool acabarBloqueigAbandonat(const BaseDades &bd)
{
    if (!bd.local() || !QFileInfo::exists(bd.fitxer()))
        return false;
    try {
        const Motor m = motorLocal(bd);
        auto att = m.attach(bd.fitxer());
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
