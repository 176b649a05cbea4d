// The server route: a database reached only through its server's services travels as a
// logical backup, and a restore is checked on the server before anything is replaced.

#include "backup/CopiaComuna.h"

#include "core/FitxerIni.h"
#include "data/RestauracioPendent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <optional>

namespace vz::copia {

namespace {

// Checks that a database file opens on its own and is not left under a backup lock.
void comprovarQueObre(const Motor &m, const QString &file)
{
    auto att = m.attach(file);
    if (fb::backuplock::state(*att) != 0)
        throw ErrorCopia(QStringLiteral("%1: backup lock still set").arg(file));
}

// Writes the logical backup of `database`, streamed by the service manager, into `fitxer`,
// flushed to the disc.
void copiaLogica(const fb::ServiceParams &serveis, const QString &database, const QString &fitxer)
{
    QFile out(fitxer);
    // The whole diary: private, and never through a name someone else left there.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
            QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw ErrorCopia(errorSistema(fitxer, errno));
    fb::services::backupStream(serveis, database, [&](const QByteArray &piece) {
        if (out.write(piece) != piece.size())
            throw ErrorCopia(errorSistema(fitxer, errno));
    });
    out.close();
    sincronitzar(fitxer);
}

// A database of a named server cannot be validated where it lies (that needs it to itself):
// its logical backup `fbk` is restored here instead, privately in `folder`, and checked as a
// restore would check it. Throws ErrorVerificacio when it is not a sound diary.
void verificarLogica(const BaseDades &bd, const QString &fbk, const QString &folder)
{
    const Motor aqui { QString(), QStringLiteral("SYSDBA"), QString() };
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
bool esborrarProva(
    const Motor &m, const QString &database, QString *why = nullptr, bool *silent = nullptr)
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

class ProvaServidor
{
public:
    // Makes the mark, on the disc before it returns; throws ErrorCopia.
    ProvaServidor(const BaseDades &bd, const Motor &m)
        : m_motor(m)
    {
        const QString folder = carpetaMarques(bd);
        const QString nom
            = QStringLiteral(".AgendaMorvel-restaura-%1-%2")
                  .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
                  .arg(QCoreApplication::applicationPid());
        m_marca = folder + nom + QStringLiteral(".servidor");
        m_base = bd.dirServ + nom + QStringLiteral(".tmp");
        QDir().mkpath(folder);
        const int fd = ::open(QFile::encodeName(m_marca).constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, modePrivat(folder));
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

} // namespace

void crearCopiaServidor(
    const BaseDades &bd, const QString &arxiu, Progres *progres, bool substituir)
{
    CarpetaTreball treball(arxiu);
    const QString logica = treball.path() + membreLogic();
    try {
        copiaLogica(
            Motor { bd.servidor, bd.usuari, bd.contrasenya }.serveis(), bd.fitxer(), logica);
        verificarLogica(bd, logica, treball.path());
        escriureZip(arxiu, membreLogic(), logica, progres, substituir);
    } catch (const fb::DbError &e) {
        throw errorDe(e);
    }
}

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
        if (esborrarProva(Motor { bd.servidor, bd.usuari, bd.contrasenya },
                bd.dirServ + match.captured(1) + QStringLiteral(".tmp"), nullptr, &silent))
            QFile::remove(folder + name);
        else if (silent)
            return; // the start is not kept waiting on each mark in turn
    }
}

// The database is reached only through its server, which cannot rename files. The new
// database is first restored beside the old one under a temporary name and checked to open.
// Then, while the old one is shut to everyone else, it is saved here as a logical backup and
// the new one is restored in its place; should that fail, the saved one goes back, and should
// even that fail, the saved one stays on this computer and the reason names it.
ResultatRestaurar restaurarPelServidor(
    const BaseDades &bd, ZipLectura &zip, const MembreZip &membre, Progres *progres)
{
    const Motor m { bd.servidor, bd.usuari, bd.contrasenya };
    const fb::ServiceParams serveis = m.serveis();
    const QString file = bd.fitxer();
    const QString aqui = QDir::tempPath() + u'/';
    treureRestes(aqui);
    const QString nova = nomTemporal(aqui, QStringLiteral("nova")) + QStringLiteral(".fbk");
    // Beside the note when there is one: a restore cut short by a power cut still finds it
    // there, where the temporary folder is emptied at the next start.
    const QString vella = bd.dirDades.isEmpty()
        ? nomTemporal(aqui, QStringLiteral("vella")) + QStringLiteral(".fbk")
        : bd.dirDades
            + QStringLiteral("AgendaMorvel-anterior-%1.fbk")
                  .arg(QCoreApplication::applicationPid());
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
                copiaLogica(
                    Motor { QString(), QStringLiteral("SYSDBA"), QString() }.serveis(), gdb, nova);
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
            throw ErrorCopia(QStringLiteral("%1: cannot be written")
                                 .arg(RestauracioPendent::fitxer(bd.dirDades)));
    };
    auto desanotar = [&] {
        if (!bd.dirDades.isEmpty() && !RestauracioPendent::treure(bd.dirDades))
            avisos << textPas(
                QDir::toNativeSeparators(RestauracioPendent::fitxer(bd.dirDades)), errnoText());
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
                + QStringLiteral("AgendaMorvel-%1.fbk")
                      .arg(
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
            const bool mogut = QFile::rename(vella, guardada)
                || (QFile::copy(vella, guardada) && QFile::remove(vella));
            ResultatRestaurar r { Restauracio::Refusada, rao };
            r.anterior = mogut ? guardada : vella;
            return ambAvisos(r);
        }
        desanotar();
        netejar();
        treure(vella);
        return ambAvisos({ Restauracio::Refusada, rao });
    }
    desanotar();
    netejar();
    // The old one stays, under a name that no later restore takes, until the user removes it.
    ResultatRestaurar r { Restauracio::Feta, QString() };
    const QString anterior = nomAnterior(
        bd.dirDades.isEmpty() ? carpetaCopies() : bd.dirDades, QStringLiteral(".fbk"));
    if (renombrar(vella, anterior) || QFile::rename(vella, anterior)) {
        r.anterior = anterior;
    } else {
        avisos << textPas(QDir::toNativeSeparators(anterior), errnoText());
        r.anterior = vella;
    }
    return ambAvisos(r);
}

} // namespace vz::copia
