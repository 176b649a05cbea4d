// The file route: the database file is reached on this computer, copied under the engine's
// backup lock and replaced by a rename.

#include "backup/CopiaComuna.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

namespace vz::copia {

namespace {

// A name for the database copy that no other backup of this process or another one takes.
QString nomCopiaUnic(const QString &folder)
{
    static std::atomic<int> serie { 0 };
    for (;;) {
        const QString name = nomTemporal(folder,
            QStringLiteral("copia%1x%2")
                .arg(++serie)
                .arg(QRandomGenerator::system()->generate() % 1000000));
        if (!QFileInfo::exists(name))
            return name;
    }
}

// The backup lock is also the mutex between backups of the same database: another one that
// holds it for its copy is waited for; a lock whose owner is gone is not.
void prendreBloqueig(fb::Attachment &att, const Progres *progres)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    for (int free = 0;;) {
        try {
            fb::backuplock::begin(att);
            return;
        } catch (const fb::DbError &) {
            const int state = fb::backuplock::state(att);
            const qint64 owner = state == 1 ? fb::backuplock::owner(att) : 0;
            const bool waiting = state == 2
                || (state == 1 && owner != 0 && fb::backuplock::attachmentExists(att, owner));
            // Refused with no lock held: not another backup (no right, say); the lock just
            // ended gets one more try.
            if (state == 0 && ++free > 1)
                throw;
            if ((state != 0 && !waiting) || std::chrono::steady_clock::now() > limit)
                throw;
            seguirSiCal(progres);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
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

} // namespace

void crearCopiaLocal(const BaseDades &bd, const Motor &m, const QString &arxiu, Progres *progres,
    bool substituir, bool validar)
{
    const QString file = bd.fitxer();
    treureRestes(bd.dirServ);
    const QString copia = nomCopiaUnic(bd.dirServ);
    try {
        auto att = m.attach(file);
        prendreBloqueig(*att, progres);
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
        verificar(bd, m, copia, validar);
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

// The database file is ours to replace: the new one is made beside it, checked, and renamed
// over it while the engine holds it shut for everyone; the old one keeps a name of its own.
ResultatRestaurar restaurarFitxer(
    const BaseDades &bd, const Motor &m, ZipLectura &zip, const MembreZip &membre, Progres *progres)
{
    const QString file = bd.fitxer();
    if (!QFileInfo::exists(file))
        return { Restauracio::EnUs, file };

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
    ResultatRestaurar r { Restauracio::Feta, QString() };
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
        return refusar(
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(anterior), errnoText()));
    if (!renombrar(nova, file)) {
        const QString why
            = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file), errnoText());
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

} // namespace vz::copia
