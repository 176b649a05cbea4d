/*
 * Shared steps of the file and server routes of a backup or restore. motorLocal picks the engine
 * that holds the database, and verificar checks a copy through that engine. nomTemporal and
 * treureRestes name temporaries after this process's pid and later sweep those whose process is
 * gone. fallada and errorDe turn any caught error into the user's reason. nomAnterior, restaurarDe
 * and renombrar name the replaced database, rebuild one from a logical backup, and swap files in
 * place.
 */
#include "backup/CopiaComuna.h"

#include "data/ErrorsBD.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <signal.h>
#include <unistd.h>

namespace vz::copia {

namespace {

// A missing right overrides whatever outcome the caller would otherwise report.
Restauracio perFallada(bool senseDrets, Restauracio altrament)
{
    return senseDrets ? Restauracio::SenseDrets : altrament;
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

} // namespace

// With a server set, a network error means none answers here, so the embedded engine is used; any
// other error comes from a server that answered.
Motor motorLocal(const BaseDades &bd)
{
    if (bd.servidor.isEmpty())
        return Motor { QString(), QStringLiteral("SYSDBA"), QString() };
    Motor server { bd.servidor, bd.usuari, bd.contrasenya };
    try {
        server.attach(bd.fitxer());
        return server;
    } catch (const fb::DbError &e) {
        if (!e.isNetworkError())
            return server; // a server answered: it is the one that holds the file
    }
    return Motor { QString(), QStringLiteral("SYSDBA"), QString() };
}

// `folder` must end with a separator. With pid 412 and "restaura" this gives
// "<folder>.AgendaMorvel-restaura-412.tmp", whose pid treureRestes reads back.
QString nomTemporal(const QString &folder, const QString &what)
{
    return folder
        + QStringLiteral(".AgendaMorvel-%1-%2.tmp")
              .arg(what)
              .arg(QCoreApplication::applicationPid());
}

void treureRestes(const QString &folder)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\.AgendaMorvel-.*-(\\d+)\\.tmp(\\.fbk)?$"));
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        // Only ESRCH proves the process is gone; EPERM means it lives under another user, so its
        // file stays.
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(folder + name);
    }
}

ErrorCopia errorDe(const fb::DbError &e)
{
    QString detall;
    const QString text = textError(e, &detall);
    return ErrorCopia(detall.isEmpty() ? text : text + u'\n' + detall, e.isRightMissing());
}

ResultatRestaurar fallada(const std::exception &e, Restauracio altrament)
{
    if (const auto *v = dynamic_cast<const ErrorVerificacio *>(&e)) {
        // Only a verification failure carries a defect to pass on.
        ResultatRestaurar r { perFallada(v->senseDrets(), altrament), v->text() };
        r.defecte = v->defecte();
        return r;
    }
    if (const auto *c = dynamic_cast<const ErrorCopia *>(&e))
        return { perFallada(c->senseDrets(), altrament), c->text() };
    if (const auto *db = dynamic_cast<const fb::DbError *>(&e))
        return { perFallada(db->isRightMissing(), altrament), db->message() };
    return { altrament, QString::fromUtf8(e.what()) };
}

bool alNostreAbast(const BaseDades &bd)
{
    const QFileInfo file(bd.fitxer());
    // Temporaries are made in dirServ, so it must be writable; an absent file is allowed.
    return QFileInfo(bd.dirServ).isWritable() && (!file.exists() || file.isReadable());
}

void treure(const QString &file)
{
    if (!file.isEmpty())
        QFile::remove(file);
}

void verificar(const BaseDades &bd, const Motor &m, const QString &file, bool validar)
{
    const Verificacio v
        = verificarBaseDades(comElPrograma(bd, m, file), m.serveis(), file, validar);
    if (!v.bona())
        throw ErrorVerificacio(v);
}

QString nomAnterior(const QString &folder, const QString &extensio)
{
    const QString base = folder + QStringLiteral("AgendaMorvel-anterior-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = base + extensio;
    // A taken name gets "-2", then "-3" and so on; a dangling link does not "exist" but still
    // blocks the name.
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

void restaurarDe(
    const fb::ServiceParams &serveis, const QString &database, const QString &fbk, bool replace)
{
    QFile in(fbk);
    if (!in.open(QIODevice::ReadOnly))
        throw ErrorCopia(QStringLiteral("%1: %2").arg(fbk, in.errorString()));
    // The engine pulls the backup through this callback in chunks of the size it asks for.
    fb::services::restoreStream(
        serveis, database, [&](int n) { return in.read(n); }, replace);
}

bool renombrar(const QString &from, const QString &to)
{
    // POSIX rename replaces `to` in one step; on failure errno is left for errnoText.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool esMembreFitxer(const MembreZip &membre)
{
    // The member name is compared as raw bytes, ignoring case.
    return membre.nomBrut.toLower() == membreFitxer().toLower().toUtf8();
}

} // namespace vz::copia
