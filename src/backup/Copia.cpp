#include "backup/Copia.h"

#include "core/FitxerIni.h"
#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "data/RestauracioPendent.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/FbServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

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
    if (bd.servidor.isEmpty())
        return Motor{QString(), QStringLiteral("SYSDBA"), QString()};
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

// The engine's words follow the reason in the user's language, where there is one.
ErrorCopia errorDe(const fb::DbError &e)
{
    QString detall;
    const QString text = textError(e, &detall);
    return ErrorCopia(detall.isEmpty() ? text : text + u'\n' + detall, e.isRightMissing());
}

Restauracio perFallada(bool senseDrets, Restauracio altrament)
{
    return senseDrets ? Restauracio::SenseDrets : altrament;
}

// What a failed step tells the user: its reason, and a missing right when that was the cause.
ResultatRestaurar fallada(const std::exception &e, Restauracio altrament)
{
    if (const auto *v = dynamic_cast<const ErrorVerificacio *>(&e)) {
        ResultatRestaurar r{perFallada(v->senseDrets(), altrament), v->text()};
        r.defecte = v->defecte();
        return r;
    }
    if (const auto *c = dynamic_cast<const ErrorCopia *>(&e))
        return {perFallada(c->senseDrets(), altrament), c->text()};
    if (const auto *db = dynamic_cast<const fb::DbError *>(&e))
        return {perFallada(db->isRightMissing(), altrament), db->message()};
    return {altrament, QString::fromUtf8(e.what())};
}

// A server on this computer may hold the file in a folder of its own; then only its services
// reach it, as for a server elsewhere.
bool alNostreAbast(const BaseDades &bd)
{
    const QFileInfo file(bd.fitxer());
    return QFileInfo(bd.dirServ).isWritable() && (!file.exists() || file.isReadable());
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

// A name for the database copy that no other backup of this process or another one takes.
QString nomCopiaUnic(const QString &folder)
{
    static std::atomic<int> serie{0};
    for (;;) {
        const QString name = nomTemporal(folder, QStringLiteral("copia%1x%2")
                                                     .arg(++serie)
                                                     .arg(QRandomGenerator::system()->generate() % 1000000));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The backup lock is also the mutex between backups of the same database: another one that
// holds it for its copy is waited for; a lock whose owner is gone is not.
void prendreBloqueig(fb::Attachment &att)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (int free = 0;;) {
        try {
            fb::backuplock::begin(att);
            return;
        } catch (const fb::DbError &) {
            const int state = fb::backuplock::state(att);
            const qint64 owner = state == 1 ? fb::backuplock::owner(att) : 0;
            const bool waiting = state == 2 || (state == 1 && owner != 0 && fb::backuplock::attachmentExists(att, owner));
            // Refused with no lock held: not another backup (no right, say); the lock just
            // ended gets one more try.
            if (state == 0 && ++free > 1)
                throw;
            if ((state != 0 && !waiting) || std::chrono::steady_clock::now() > limit)
                throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}


// `file` as the program reaches it through the engine `m`: its own account and settings.
fb::ConnectParams comElPrograma(const BaseDades &bd, const Motor &m, const QString &file)
{
    fb::ConnectParams p;
    p.database = m.cami(file);
    p.user = bd.usuari;
    p.password = bd.contrasenya;
    return p;
}

// Throws ErrorVerificacio unless `file` is a sound diary for the program; `validar` runs the
// engine's validation too.
void verificar(const BaseDades &bd, const Motor &m, const QString &file, bool validar = true)
{
    const Verificacio v = verificarBaseDades(comElPrograma(bd, m, file), m.serveis(), file, validar);
    if (!v.bona())
        throw ErrorVerificacio(v);
}

// A free name for the database as it was, beside `folder`'s others: the moment it was
// replaced, so that the user can tell one from another.
QString nomAnterior(const QString &folder, const QString &extensio)
{
    const QString base = folder + QStringLiteral("AgendaMorvel-anterior-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + extensio;
    for (int i = 2; QFileInfo::exists(name) || QFileInfo(name).isSymLink(); ++i)
        name = base + QStringLiteral("-%1").arg(i) + extensio;
    return name;
}

QString textPas(const QString &what, const QString &why)
{
    return textCopiaSeg(QStringLiteral("Pas1"), "This step failed: %1 (%2)").arg(what, why);
}

QString errnoText()
{
    return QString::fromLocal8Bit(strerror(errno));
}

void crearCopiaLocal(const BaseDades &bd, const Motor &m, const QString &arxiu, Progres *progres,
                     bool substituir)
{
    const QString file = bd.fitxer();
    treureRestes(bd.dirServ);
    const QString copia = nomCopiaUnic(bd.dirServ);
    try {
        auto att = m.attach(file);
        prendreBloqueig(*att);
        std::optional<ErrorCopia> errorCopia;
        try {
            fb::services::copyLockedFile(m.serveis(), file, copia);
        } catch (const fb::DbError &e) {
            errorCopia = errorDe(e);
        }
        // The lock ends whatever became of the copy: other desktops' writes merge back now.
        fb::backuplock::end(*att);
        if (errorCopia)
            throw *errorCopia;
        // The copy holds every password hash, like the archive made of it.
        ::chmod(QFile::encodeName(copia).constData(), 0600);
        // What is archived must be what a restore accepts: a damaged diary is said now, not
        // on the day it is needed.
        verificar(bd, m, copia);
        escriureZip(arxiu, membreFitxer(), copia, progres, substituir);
    } catch (const fb::DbError &e) {
        treure(copia);
        throw errorDe(e);
    } catch (...) {
        treure(copia);
        throw;
    }
    treure(copia);
}

// Writes the logical backup of `database`, streamed by the service manager, into `fitxer`,
// flushed to the disc.
void copiaLogica(const fb::ServiceParams &serveis, const QString &database, const QString &fitxer)
{
    QFile out(fitxer);
    // The whole diary: private, and never through a name someone else left there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ErrorCopia(errorSistema(fitxer, errno));
    fb::services::backupStream(serveis, database, [&](const QByteArray &piece) {
        if (out.write(piece) != piece.size())
            throw ErrorCopia(errorSistema(fitxer, errno));
    });
    out.close();
    sincronitzar(fitxer);
}

// Creates `database` (or, with `replace`, puts it in place of the one there) from the logical
// backup in the file `fbk`.
void restaurarDe(const fb::ServiceParams &serveis, const QString &database, const QString &fbk,
                 bool replace = false)
{
    QFile in(fbk);
    if (!in.open(QIODevice::ReadOnly))
        throw ErrorCopia(QStringLiteral("%1: %2").arg(fbk, in.errorString()));
    fb::services::restoreStream(serveis, database, [&](int n) { return in.read(n); }, replace);
}

// A database of a named server cannot be validated where it lies (that needs it to itself):
// its logical backup `fbk` is restored here instead, privately in `folder`, and checked as a
// restore would check it. Throws ErrorVerificacio when it is not a sound diary.
void verificarLogica(const BaseDades &bd, const QString &fbk, const QString &folder)
{
    const Motor aqui{QString(), QStringLiteral("SYSDBA"), QString()};
    const QString prova = folder + QStringLiteral("prova.gdb");
    try {
        restaurarDe(aqui.serveis(), prova, fbk);
        verificar(bd, aqui, prova);
    } catch (...) {
        treure(prova);
        throw;
    }
    treure(prova);
}

void crearCopiaServidor(const BaseDades &bd, const QString &arxiu, Progres *progres, bool substituir)
{
    CarpetaTreball treball(arxiu);
    const QString logica = treball.path() + membreLogic();
    try {
        copiaLogica(Motor{bd.servidor, bd.usuari, bd.contrasenya}.serveis(), bd.fitxer(), logica);
        verificarLogica(bd, logica, treball.path());
        escriureZip(arxiu, membreLogic(), logica, progres, substituir);
    } catch (const fb::DbError &e) {
        throw errorDe(e);
    }
}

// The member that holds the database, after every member has been checked; throws
// ErrorCopia naming what is refused, each member by the name it reads as.
MembreZip membreBaseDades(const ZipLectura &zip)
{
    QStringList raons;
    QStringList refusats;
    QList<MembreZip> bases;
    QSet<QByteArray> vists;
    for (const MembreZip &m : zip.membres()) {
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
        if (lower == membreFitxer().toLower().toUtf8() || lower == membreLogic().toLower().toUtf8())
            bases << m;
        else if (lower.contains("agendamorvel"))
            refusats << visible; // nothing may lie beside the database under its name
    }
    if (!refusats.isEmpty())
        raons << textCopiaSeg(QStringLiteral("Arxiu2"), "The archive holds members with unsafe or repeated names: %1")
                       .arg(refusats.join(QStringLiteral(", ")));
    if (!raons.isEmpty())
        throw ErrorCopia(raons.join(u'\n'));
    if (bases.size() != 1)
        throw ErrorCopia(textCopiaSeg(QStringLiteral("Arxiu3"), "The archive holds no database of the diary."));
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

bool esMembreFitxer(const MembreZip &membre)
{
    return membre.nomBrut.toLower() == membreFitxer().toLower().toUtf8();
}

// The database file is ours to replace: the new one is made beside it, checked, and renamed
// over it while the engine holds it shut for everyone; the old one keeps a name of its own.
ResultatRestaurar restaurarFitxer(const BaseDades &bd, const Motor &m, ZipLectura &zip,
                                  const MembreZip &membre, Progres *progres)
{
    const QString file = bd.fitxer();
    if (!QFileInfo::exists(file))
        return {Restauracio::EnUs, file};

    treureRestes(bd.dirServ);
    const QString nova = nomTemporal(bd.dirServ, QStringLiteral("restaura"));
    treure(nova);
    try {
        if (esMembreFitxer(membre)) {
            zip.extreure(membre, nova, progres);
        } else {
            const QString logica = nova + QStringLiteral(".fbk");
            treure(logica);
            try {
                zip.extreure(membre, logica, progres);
                restaurarDe(m.serveis(), nova, logica);
            } catch (...) {
                treure(logica);
                throw;
            }
            treure(logica);
            sincronitzar(nova);
        }
        // A server on this computer opens it with the old file's owner and mode.
        copiarPropietari(file, nova);
        verificar(bd, m, nova);
    } catch (const std::exception &e) {
        treure(nova);
        return fallada(e, Restauracio::Refusada);
    }

    // Shut down only when nobody else is attached: this is what proves the file is free.
    try {
        fb::services::shutdownAlone(m.serveis(), file);
    } catch (const std::exception &e) {
        treure(nova);
        return fallada(e, Restauracio::EnUs);
    }
    ResultatRestaurar r{Restauracio::Feta, QString()};
    auto enLinia = [&](const QString &database) {
        try {
            fb::services::bringOnline(m.serveis(), database);
        } catch (const fb::DbError &e) {
            r.avisos << textPas(QDir::toNativeSeparators(database), e.message());
        }
    };
    auto refusar = [&](const QString &why) {
        treure(nova);
        enLinia(file);
        r.resultat = Restauracio::Refusada;
        r.detall = why;
        return r;
    };
    // The old one keeps a second name, and the new one takes its place in one step.
    const QString anterior = nomAnterior(bd.dirServ, QStringLiteral(".gdb"));
    if (::link(QFile::encodeName(file).constData(), QFile::encodeName(anterior).constData()) != 0)
        return refusar(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(anterior), errnoText()));
    if (!renombrar(nova, file)) {
        const QString why = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), errnoText());
        if (::unlink(QFile::encodeName(anterior).constData()) != 0)
            r.avisos << textPas(QDir::toNativeSeparators(anterior), errnoText());
        return refusar(why);
    }
    try {
        sincronitzar(bd.dirServ);
    } catch (const ErrorCopia &e) {
        r.avisos << e.text();
    }
    // Until the program has opened the new one in its place the old one may be needed again.
    try {
        verificar(bd, m, file, false);
    } catch (const std::exception &e) {
        const ResultatRestaurar f = fallada(e, Restauracio::Refusada);
        if (!renombrar(anterior, file)) {
            r.avisos << textPas(QDir::toNativeSeparators(anterior), errnoText());
            r.resultat = Restauracio::Refusada;
            r.detall = f.detall;
            r.anterior = anterior;
            return r;
        }
        enLinia(file);
        r.resultat = Restauracio::Refusada;
        r.detall = f.detall;
        r.defecte = f.defecte;
        return r;
    }
    // Left shut down it could not simply be renamed back.
    enLinia(anterior);
    r.anterior = anterior;
    return r;
}

// The database a restore through a server makes beside the diary, to check it before anything
// is replaced, lies in the server's folder, which no desktop can list. A mark of the same name
// in a folder of this computer, made before the database and removed once it is dropped, lets
// a later restore or start of the program drop it when the process that made it is gone.
const QRegularExpression &patroMarca()
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\.AgendaMorvel-restaura-[0-9a-f]{16}-(\\d{1,9}))\\.servidor$"));
    return pattern;
}

QString carpetaMarques(const BaseDades &bd)
{
    return bd.dirDades.isEmpty() ? QDir::tempPath() + u'/' : bd.dirDades;
}

// Drops the check database `database` through the server of `m`; true once it is not there.
// `silent` tells that no server answered.
bool esborrarProva(const Motor &m, const QString &database, QString *why = nullptr, bool *silent = nullptr)
{
    for (int i = 0;; ++i) {
        try {
            m.attach(database)->dropDatabase();
            return true;
        } catch (const fb::DbError &e) {
            if (e.isMissingDatabase())
                return true;
            if (why)
                *why = e.message();
            if (silent)
                *silent = e.isNetworkError();
            if (!e.isShutDown() || i == 2)
                return false;
        }
        // A restore cut short leaves it shut down but to its owner, who may bring it back.
        try {
            fb::services::bringOnline(m.serveis(), database);
        } catch (const fb::DbError &) {
            // Online already, or still held: the next try says which.
        }
    }
}

// The check databases of restores through `bd`'s server whose process is gone. A mark stays
// while its database may still be there (the server unreachable, or still letting go of it).
void treureProvesServidor(const BaseDades &bd)
{
    const QString folder = carpetaMarques(bd);
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = patroMarca().match(name);
        if (!match.hasMatch())
            continue;
        const pid_t pid = pid_t(match.captured(2).toLongLong());
        // EPERM: alive, under another account of this desktop.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // Only ever a database of that form in the folder of the settings' database: a planted
        // mark can name nothing else.
        bool silent = false;
        if (esborrarProva(Motor{bd.servidor, bd.usuari, bd.contrasenya},
                          bd.dirServ + match.captured(1) + QStringLiteral(".tmp"), nullptr, &silent))
            QFile::remove(folder + name);
        else if (silent)
            return; // the start is not kept waiting on each mark in turn
    }
}

class ProvaServidor
{
public:
    // Makes the mark, on the disc before it returns; throws ErrorCopia.
    ProvaServidor(const BaseDades &bd, const Motor &m)
        : m_motor(m)
    {
        const QString folder = carpetaMarques(bd);
        const QString nom = QStringLiteral(".AgendaMorvel-restaura-%1-%2")
                                .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                                .arg(QCoreApplication::applicationPid());
        m_marca = folder + nom + QStringLiteral(".servidor");
        m_base = bd.dirServ + nom + QStringLiteral(".tmp");
        QDir().mkpath(folder);
        const int fd = ::open(QFile::encodeName(m_marca).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              modePrivat(folder));
        if (fd < 0)
            throw ErrorCopia(errorSistema(m_marca, errno));
        ::close(fd);
        try {
            sincronitzar(folder);
        } catch (...) {
            QFile::remove(m_marca);
            throw;
        }
    }
    ~ProvaServidor() { treure(); }
    ProvaServidor(const ProvaServidor &) = delete;
    ProvaServidor &operator=(const ProvaServidor &) = delete;

    const QString &base() const { return m_base; }
    // Drops the database, and then the mark; what failed goes to `avisos`.
    void treure(QStringList *avisos = nullptr)
    {
        if (m_fet)
            return;
        QString why;
        if (!esborrarProva(m_motor, m_base, &why)) {
            if (avisos)
                *avisos << textPas(m_base, why);
            return;
        }
        m_fet = true;
        if (!QFile::remove(m_marca) && avisos)
            *avisos << textPas(QDir::toNativeSeparators(m_marca), errnoText());
    }

private:
    Motor m_motor;
    QString m_marca;
    QString m_base;
    bool m_fet = false;
};

// The database is reached only through its server, which cannot rename files. The new
// database is first restored beside the old one under a temporary name and checked to open.
// Then, while the old one is shut to everyone else, it is saved here as a logical backup and
// the new one is restored in its place; should that fail, the saved one goes back, and should
// even that fail, the saved one stays on this computer and the reason names it.
ResultatRestaurar restaurarPelServidor(const BaseDades &bd, ZipLectura &zip, const MembreZip &membre,
                                       Progres *progres)
{
    const Motor m{bd.servidor, bd.usuari, bd.contrasenya};
    const fb::ServiceParams serveis = m.serveis();
    const QString file = bd.fitxer();
    const QString aqui = QDir::tempPath() + u'/';
    treureRestes(aqui);
    const QString nova = nomTemporal(aqui, QStringLiteral("nova")) + QStringLiteral(".fbk");
    // Beside the note when there is one: a restore cut short by a power cut still finds it
    // there, where the temporary folder is emptied at the next start.
    const QString vella = bd.dirDades.isEmpty()
        ? nomTemporal(aqui, QStringLiteral("vella")) + QStringLiteral(".fbk")
        : bd.dirDades + QStringLiteral("AgendaMorvel-anterior-%1.fbk").arg(QCoreApplication::applicationPid());
    QStringList avisos;
    auto ambAvisos = [&](ResultatRestaurar r) {
        r.avisos = avisos;
        return r;
    };
    treureProvesServidor(bd);
    std::optional<ProvaServidor> prova;
    try {
        prova.emplace(bd, m);
    } catch (const std::exception &e) {
        return fallada(e, Restauracio::Refusada);
    }
    const QString temporal = prova->base();
    auto netejar = [&] {
        prova->treure(&avisos);
        treure(nova);
    };
    treure(nova);
    treure(vella);

    // 1. The new database, whole, beside the old one, checked and dropped again.
    try {
        if (esMembreFitxer(membre)) {
            // A file copy cannot travel to the server: this computer's engine turns it into
            // the logical form the server's restore takes.
            const QString gdb = nomTemporal(aqui, QStringLiteral("gdb"));
            treure(gdb);
            try {
                zip.extreure(membre, gdb, progres);
                copiaLogica(Motor{QString(), QStringLiteral("SYSDBA"), QString()}.serveis(), gdb, nova);
            } catch (...) {
                treure(gdb);
                throw;
            }
            treure(gdb);
        } else {
            zip.extreure(membre, nova, progres);
        }
        restaurarDe(serveis, temporal, nova);
        verificar(bd, m, temporal);
    } catch (const std::exception &e) {
        netejar();
        return ambAvisos(fallada(e, Restauracio::Refusada));
    }
    prova->treure(&avisos);

    // 2. The old one shut to everyone, refused at once when anybody else holds it. Should
    // this program die before the end, the note tells the next connect what to mend.
    RestauracioPendent nota = RestauracioPendent::daquest(bd.servidor, file);
    nota.vella = vella;
    auto anotar = [&] {
        if (!bd.dirDades.isEmpty() && !nota.escriure(bd.dirDades))
            throw ErrorCopia(QStringLiteral("%1: cannot be written").arg(RestauracioPendent::fitxer(bd.dirDades)));
    };
    auto desanotar = [&] {
        if (!bd.dirDades.isEmpty() && !RestauracioPendent::treure(bd.dirDades))
            avisos << textPas(QDir::toNativeSeparators(RestauracioPendent::fitxer(bd.dirDades)), errnoText());
    };
    try {
        anotar();
    } catch (const std::exception &e) {
        netejar();
        return ambAvisos(fallada(e, Restauracio::Refusada));
    }
    try {
        fb::services::shutdownAlone(serveis, file);
    } catch (const std::exception &e) {
        desanotar();
        netejar();
        return ambAvisos(fallada(e, Restauracio::EnUs));
    }
    auto tornarEnLinia = [&] {
        try {
            fb::services::bringOnline(serveis, file);
        } catch (const fb::DbError &e) {
            avisos << textPas(file, e.message());
        }
        desanotar();
    };

    // 3. The old one saved here: one attachment of the owner at a time may reach it now.
    try {
        fb::services::bringOnline(serveis, file, true);
        copiaLogica(serveis, file, vella);
        nota.fase = RestauracioPendent::Fase::Substituint;
        anotar();
    } catch (const std::exception &e) {
        tornarEnLinia();
        netejar();
        treure(vella);
        return ambAvisos(fallada(e, Restauracio::Refusada));
    }

    // 4. The new one in its place, opened as the program opens it.
    QString rao;
    try {
        restaurarDe(serveis, file, nova, true);
        verificar(bd, m, file, false);
    } catch (const std::exception &e) {
        rao = fallada(e, Restauracio::Refusada).detall;
    }
    if (!rao.isEmpty()) {
        try {
            restaurarDe(serveis, file, vella, true);
            comprovarQueObre(m, file);
        } catch (const std::exception &) {
            tornarEnLinia();
            netejar();
            // Where the user finds it, and no later restore clears it away.
            const QString guardada = carpetaCopies()
                + QStringLiteral("AgendaMorvel-%1.fbk").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
            const bool mogut = QFile::rename(vella, guardada) || (QFile::copy(vella, guardada) && QFile::remove(vella));
            ResultatRestaurar r{Restauracio::Refusada, rao};
            r.anterior = mogut ? guardada : vella;
            return ambAvisos(r);
        }
        desanotar();
        netejar();
        treure(vella);
        return ambAvisos({Restauracio::Refusada, rao});
    }
    desanotar();
    netejar();
    // The old one stays, under a name that no later restore takes, until the user removes it.
    ResultatRestaurar r{Restauracio::Feta, QString()};
    const QString anterior = nomAnterior(bd.dirDades.isEmpty() ? carpetaCopies() : bd.dirDades, QStringLiteral(".fbk"));
    if (renombrar(vella, anterior) || QFile::rename(vella, anterior)) {
        r.anterior = anterior;
    } else {
        avisos << textPas(QDir::toNativeSeparators(anterior), errnoText());
        r.anterior = vella;
    }
    return ambAvisos(r);
}

} // namespace

BaseDades BaseDades::delsAjustos(const QString &fitxerIni, const QString &usuari,
                                 const QString &contrasenya)
{
    QStringList v;
    LlegirIni(fitxerIni, QStringLiteral("Directoris"),
              {QStringLiteral("Servidor"), QStringLiteral("DirServ")}, v);
    return BaseDades{v.value(0), v.value(1), usuari, contrasenya,
                     QFileInfo(fitxerIni).absolutePath() + QStringLiteral("/Dades/"), QString()};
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
        if (m.servidor.isEmpty() || alNostreAbast(bd)) {
            crearCopiaLocal(bd, m, arxiu, progres, substituir);
            return;
        }
    }
    crearCopiaServidor(bd, arxiu, progres, substituir);
}

void treureRestesCopies(const BaseDades &bd, const QString &dirCopies)
{
    if (bd.local() && alNostreAbast(bd))
        treureRestes(bd.dirServ);
    treureProvesServidor(bd);
    // Also the archives of backup windows that a crash closed.
    if (!dirCopies.isEmpty())
        treureCarpetesAbandonades(dirCopies);
}

ResultatRestaurar restaurar(const BaseDades &bd, const QString &arxiu, Progres *progres)
{
    std::unique_ptr<ZipLectura> zip;
    MembreZip membre;
    try {
        zip = std::make_unique<ZipLectura>(arxiu);
    } catch (const ErrorCopia &e) {
        return {Restauracio::Refusada, textCopiaSeg(QStringLiteral("Arxiu1"), "%1 cannot be read as a whole zip archive.")
                                               .arg(QDir::toNativeSeparators(arxiu))
                                           + u'\n' + e.text()};
    }
    try {
        membre = membreBaseDades(*zip);
    } catch (const ErrorCopia &e) {
        return {Restauracio::Refusada, e.text()};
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
