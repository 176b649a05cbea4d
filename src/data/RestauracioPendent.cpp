#include "data/RestauracioPendent.h"

#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/fb/FbServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QThread>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vz {

namespace {

const char *const kFases[] = { "aturada", "substituint" };

QString arrencadaActual()
{
    QFile f(QStringLiteral("/proc/sys/kernel/random/boot_id"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll().trimmed()) : QString();
}

// The rename of the note reaches the disc with its folder.
bool sincronitzarCarpeta(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

bool mateixServidor(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The server may still be saving the old database for the restore that died, in the one
// attachment a shut-down database lets in, until it notices that nobody reads what it sends.
void posarEnLinia(const fb::ServiceParams &serveis, const QString &database)
{
    QDeadlineTimer limit(std::chrono::seconds(30));
    for (;;) {
        try {
            fb::services::bringOnline(serveis, database);
            return;
        } catch (const fb::DbError &e) {
            if (!e.isShutDown() || limit.hasExpired())
                throw;
        }
        QThread::msleep(250);
    }
}

// 0 online; otherwise the database is shut down to all but this attachment.
int modeAturada(fb::Attachment &att)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select mon$shutdown_mode from mon$database")).open(*tr);
    return cur->next() ? cur->value(0).toInt() : 0;
}

// The program names its saved old database only in its data folder, and only so.
bool nomDelPrograma(const QString &dirDades, const QString &vella)
{
    static const QRegularExpression pattern(QStringLiteral("^AgendaMorvel-anterior-\\d+\\.fbk$"));
    if (vella.isEmpty())
        return true;
    const QFileInfo info(vella);
    return QDir::cleanPath(info.absolutePath())
        == QDir::cleanPath(QFileInfo(dirDades).absoluteFilePath())
        && pattern.match(info.fileName()).hasMatch() && !info.isSymLink();
}

} // namespace

QString RestauracioPendent::fitxer(const QString &dirDades)
{
    return dirDades + QStringLiteral("Restauracio.pendent");
}

RestauracioPendent RestauracioPendent::daquest(const QString &servidor, const QString &baseDades)
{
    RestauracioPendent r;
    r.servidor = servidor;
    r.baseDades = baseDades;
    r.pid = QCoreApplication::applicationPid();
    r.arrencada = arrencadaActual();
    return r;
}

bool RestauracioPendent::escriure(const QString &dirDades) const
{
    if (!QDir().mkpath(dirDades))
        return false;
    QSaveFile out(fitxer(dirDades));
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const QString text
        = QStringLiteral("Servidor=%1\nBaseDades=%2\nFase=%3\nVella=%4\nPid=%5\nArrencada=%6\n")
              .arg(servidor, baseDades, QLatin1String(kFases[int(fase)]), vella)
              .arg(pid)
              .arg(arrencada);
    out.write(text.toUtf8());
    // commit() flushes the file to the disc before it takes the note's name.
    return out.commit() && sincronitzarCarpeta(dirDades);
}

std::optional<RestauracioPendent> RestauracioPendent::llegir(const QString &dirDades)
{
    QFile in(fitxer(dirDades));
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    RestauracioPendent r;
    bool faseLlegida = false;
    for (const QString &line : QString::fromUtf8(in.readAll()).split(u'\n')) {
        const QString key = line.section(u'=', 0, 0);
        const QString value = line.section(u'=', 1);
        if (key == QLatin1String("Servidor"))
            r.servidor = value;
        else if (key == QLatin1String("BaseDades"))
            r.baseDades = value;
        else if (key == QLatin1String("Vella"))
            r.vella = value;
        else if (key == QLatin1String("Pid"))
            r.pid = value.toLongLong();
        else if (key == QLatin1String("Arrencada"))
            r.arrencada = value;
        else if (key == QLatin1String("Fase")) {
            for (int i = 0; i < 2; ++i) {
                if (value == QLatin1String(kFases[i])) {
                    r.fase = Fase(i);
                    faseLlegida = true;
                }
            }
        }
    }
    // A note cut short names nothing for sure.
    if (!faseLlegida || r.baseDades.isEmpty())
        return std::nullopt;
    return r;
}

bool RestauracioPendent::treure(const QString &dirDades)
{
    const bool fet = QFile::remove(fitxer(dirDades)) || !QFileInfo::exists(fitxer(dirDades));
    return sincronitzarCarpeta(dirDades) && fet;
}

bool RestauracioPendent::propietariViu() const
{
    if (pid <= 0 || arrencada != arrencadaActual())
        return false; // the system has started again since
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

void obrirConnexio(Connexio &con, const QString &dirDades, const QString &server,
    const QString &folder, const QString &user, const QString &password, QString *avis)
{
    std::optional<RestauracioPendent> nota = RestauracioPendent::llegir(dirDades);
    if (nota && !nomDelPrograma(dirDades, nota->vella)) {
        // Not written by this program: nothing it names is touched, and it is kept aside for
        // whoever looks into it.
        const QString apart = RestauracioPendent::fitxer(dirDades) + QStringLiteral(".ignorada");
        QFile::remove(apart);
        const bool apartada = QFile::rename(RestauracioPendent::fitxer(dirDades), apart);
        if (avis) {
            QString text
                = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text17") }).value(0);
            if (!text.contains(QLatin1String("%1")))
                text = QStringLiteral(
                    "The note of an unfinished restore, %1, names a file outside the "
                    "program's folders; it was ignored.");
            *avis = text.arg(
                QDir::toNativeSeparators(apartada ? apart : RestauracioPendent::fitxer(dirDades)));
        }
        nota.reset();
    }
    // Only a note of this database whose restore is no longer running has anything to mend.
    const bool meva = nota && !nota->propietariViu() && mateixServidor(nota->servidor, server)
        && nota->baseDades == folder + Connexio::fileName();
    std::optional<fb::DbError> error;
    try {
        con.open(server, folder, user, password);
    } catch (const fb::DbError &e) {
        if (!meva)
            throw;
        error = e;
    }
    if (!meva)
        return;
    // The owner gets into a database left open to one attachment as into an open one.
    if (!error && modeAturada(con.attachment()) == 0) {
        RestauracioPendent::treure(dirDades); // opens as it should: nothing left to mend
        return;
    }
    const bool aturada = !error || error->isShutDown();
    if (nota->fase == RestauracioPendent::Fase::Aturada) {
        if (!aturada)
            throw *error;
        con.close();
        posarEnLinia({ server, user, password }, nota->baseDades);
        if (!nota->vella.isEmpty())
            QFile::remove(nota->vella); // begun, never finished: the database is the old one
        RestauracioPendent::treure(dirDades);
        con.open(server, folder, user, password);
        return;
    }
    // The new database may be half made: which of the two to keep is for a person to say.
    if (!aturada && !error->isMissingDatabase())
        throw *error;
    if (nota->vella.isEmpty() || !QFile::exists(nota->vella)) {
        RestauracioPendent::treure(dirDades); // nothing left that it could point to
        if (error)
            throw *error;
        return;
    }
    con.close();
    QString text = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text16") }).value(0);
    if (!text.contains(QLatin1String("%1")))
        text
            = QStringLiteral("A restore was cut short and the database on the server is not whole. "
                             "The database as it was before is kept in %1.");
    throw fb::DbError(text.arg(QDir::toNativeSeparators(nota->vella)), 0, 0);
}

} // namespace vz
