#include "backup/CopiaProgramada.h"

#include "backup/CopiaComuna.h"
#include "core/Ajustos.h"
#include "core/FitxerIni.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

using namespace copia;

namespace {

// The settings file holds Windows-1252 on one line: an engine's message or a path may not fit.
QString textDesable(QString text)
{
    text.replace(u'\n', QStringLiteral(" / "));
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u < 0xa0) || u > 0xff)
            c = u'?';
    }
    return text;
}

// Writing from off the window's thread: the settings helpers show a box on a file they cannot
// reach, so such a file is left alone.
bool iniAbast(const QString &fitxerIni)
{
    const QFileInfo f(fitxerIni);
    if (f.exists())
        return f.isReadable() && f.isWritable();
    return QFileInfo(f.absolutePath()).isWritable();
}

// Settings written from off the window's thread go only to a file that can take them.
Ajustos::Escriptura registre(const QString &fitxerIni)
{
    return Ajustos(fitxerIni).escriure(ajust::CopiaDarreraData);
}

void registrar(const QString &fitxerIni, Ajustos::Escriptura &e)
{
    if (iniAbast(fitxerIni))
        e.desar();
}

// A lock of this computer's, held while this process decides and makes its backup: one on the
// database (users whose backups go to different folders still make one at a time) and one on
// the folder (the pruning of one never meets another's backup half made).
class Bloqueig
{
public:
    // Waits for it as long as `progres` does not ask to stop (then ErrorAturada).
    Bloqueig(const QString &fitxer, const Progres *progres)
    {
        const QByteArray name = QFile::encodeName(fitxer);
        m_fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
            modePrivat(QFileInfo(fitxer).absolutePath()));
        if (m_fd < 0)
            throw ErrorCopia(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fitxer), errnoText()));
        while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                if (progres && progres->aturar) {
                    ::close(m_fd);
                    throw ErrorAturada();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            } else if (errno != EINTR) {
                const QString why = errnoText();
                ::close(m_fd);
                throw ErrorCopia(
                    QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(fitxer), why));
            }
        }
    }
    ~Bloqueig() { ::close(m_fd); }
    Bloqueig(const Bloqueig &) = delete;
    Bloqueig &operator=(const Bloqueig &) = delete;

private:
    int m_fd = -1;
};

// Beside the database, where every user who opens it may write: a name of its own, which a
// leftover sweep never takes for a temporary.
QString bloqueigBaseDades(const BaseDades &bd)
{
    return bd.dirServ + u'.' + QFileInfo(bd.fitxer()).fileName() + QStringLiteral(".copia.lock");
}

// The archive tests whole, holds the database alone, and that database opens as the program
// opens it and passes the engine's validation. Its one member read out whole, CRC checked, is
// the archive's test.
void verificarArxiu(const BaseDades &bd, const Motor &m, const QString &arxiu, Progres *progres)
{
    ZipLectura zip(arxiu);
    if (zip.membres().size() != 1 || !esMembreFitxer(zip.membres().first()))
        throw ErrorCopia(
            textCopiaSeg(QStringLiteral("Arxiu3"), "The archive holds no database of the diary."));
    const QString prova = nomTemporal(bd.dirServ, QStringLiteral("verifica"));
    treure(prova);
    try {
        zip.extreure(zip.membres().first(), prova, progres);
        verificar(bd, m, prova);
    } catch (...) {
        treure(prova);
        throw;
    }
    treure(prova);
}

// The newest `conservar` of this feature's archives stay; links are never followed nor removed.
void podar(const QString &carpeta, int conservar)
{
    QStringList names = QDir(carpeta).entryList(QDir::Files | QDir::NoSymLinks);
    names.removeIf([](const QString &n) { return !esCopiaProgramada(n); });
    std::sort(names.begin(), names.end(), std::greater<>());
    for (int i = std::max(conservar, 1); i < names.size(); ++i) {
        const QByteArray path = QFile::encodeName(carpeta + names.at(i));
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode))
            ::unlink(path.constData());
    }
}

} // namespace

QString AjustosCopia::carpetaEfectiva() const
{
    if (carpeta.trimmed().isEmpty())
        return carpetaCopies();
    return carpeta.endsWith(u'/') ? carpeta : carpeta + u'/';
}

AjustosCopia llegirAjustosCopia(const QString &fitxerIni)
{
    AjustosCopia a;
    const QFileInfo f(fitxerIni);
    if (f.exists() && !f.isReadable())
        return a;
    using namespace ajust;
    const auto [cada, carpeta, conservar, data, mida, fitxer, intent, error, primer]
        = Ajustos(fitxerIni).valors(CopiaCadaDies, CopiaCarpeta, CopiaConservar, CopiaDarreraData,
            CopiaDarreraMida, CopiaDarrerFitxer, CopiaDarrerIntent, CopiaDarrerError,
            CopiaPrimerIntent);
    if (cada >= 0)
        a.cadaDies = cada;
    a.carpeta = carpeta;
    if (conservar >= 1)
        a.conservar = conservar;
    a.darreraData = QDateTime::fromString(data, Qt::ISODate);
    a.darreraMida = mida.toLongLong();
    a.darrerFitxer = fitxer;
    a.darrerIntent = QDateTime::fromString(intent, Qt::ISODate);
    a.darrerError = error;
    a.primerIntent = QDate::fromString(primer, Qt::ISODate);
    return a;
}

bool desarAjustosCopia(const QString &fitxerIni, const AjustosCopia &a)
{
    return Ajustos(fitxerIni)
        .escriure(ajust::CopiaCadaDies)
        .posar(ajust::CopiaCadaDies, std::max(a.cadaDies, 0))
        .posar(ajust::CopiaCarpeta, a.carpeta)
        .posar(ajust::CopiaConservar, std::max(a.conservar, 1))
        .desar();
}

bool copiaPendent(const AjustosCopia &a, const QDate &avui)
{
    if (a.cadaDies <= 0)
        return false;
    return !a.darreraData.isValid() || a.darreraData.date().daysTo(avui) >= a.cadaDies;
}

bool copiaEndarrerida(const AjustosCopia &a, const QDate &avui)
{
    if (a.cadaDies <= 0)
        return false;
    const QDate des = a.darreraData.isValid() ? a.darreraData.date() : a.primerIntent;
    return des.isValid() && des.daysTo(avui) > 2 * qint64(a.cadaDies);
}

QString nomCopiaProgramada(const QDateTime &moment)
{
    return QStringLiteral("Agenda_auto_") + moment.toString(QStringLiteral("yyyy-MM-dd_HHmmss"))
        + QStringLiteral(".csa");
}

bool esCopiaProgramada(const QString &fileName)
{
    static const QRegularExpression pattern(
        QStringLiteral("^Agenda_auto_\\d{4}-\\d{2}-\\d{2}_\\d{6}\\.csa$"));
    return pattern.match(fileName).hasMatch();
}

ResultatCopia ferCopiaProgramada(
    const BaseDades &bd, const QString &fitxerIni, const QDateTime &ara, Progres *progres)
{
    ResultatCopia r;
    AjustosCopia a = llegirAjustosCopia(fitxerIni);
    if (!copiaPendent(a, ara.date()) || !bd.local())
        return r;
    const QString carpeta = a.carpetaEfectiva();
    try {
        if (!QDir().mkpath(carpeta))
            throw ErrorCopia(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(carpeta), errnoText()));
        // Always the database's first, then the folder's: two of them never wait on each other.
        const Bloqueig bloqueigBase(bloqueigBaseDades(bd), progres);
        const Bloqueig bloqueigCarpeta(carpeta + QStringLiteral(".vuzeda-copia.lock"), progres);
        // Another desktop may have made it while this one waited.
        a = llegirAjustosCopia(fitxerIni);
        if (!copiaPendent(a, ara.date()))
            return r;
        // A server holds the database: its own schedule backs it up.
        const Motor m = motorLocal(bd);
        if (!m.servidor.isEmpty())
            return r;
        if (!a.darreraData.isValid() && !a.primerIntent.isValid())
            registrar(fitxerIni,
                registre(fitxerIni).posar(
                    ajust::CopiaPrimerIntent, ara.date().toString(Qt::ISODate)));
        treureCarpetesAbandonades(carpeta);

        const QString desti = carpeta + nomCopiaProgramada(ara);
        {
            const CarpetaTreball treball(desti);
            const QString nova = treball.path() + nomCopiaProgramada(ara);
            // Validated once, as it comes out of the archive: the same proof, half the time.
            seguirSiCal(progres);
            crearCopiaLocal(bd, m, nova, progres, false, false);
            seguirSiCal(progres);
            verificarArxiu(bd, m, nova, progres);
            seguirSiCal(progres);
            // Its name only once it has passed, and never over another file.
            if (::link(QFile::encodeName(nova).constData(), QFile::encodeName(desti).constData())
                != 0)
                throw ErrorCopia(
                    QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(desti), errnoText()));
        }
        sincronitzar(carpeta);
        r.estat = EstatCopia::Feta;
        r.fitxer = desti;
        r.mida = QFileInfo(desti).size();
        registrar(fitxerIni,
            registre(fitxerIni)
                .posar(ajust::CopiaDarreraData, ara.toString(Qt::ISODate))
                .posar(ajust::CopiaDarreraMida, QString::number(r.mida))
                .posar(ajust::CopiaDarrerFitxer, textDesable(QDir::toNativeSeparators(desti)))
                .posar(ajust::CopiaDarrerIntent, QString())
                .posar(ajust::CopiaDarrerError, QString()));
        podar(carpeta, a.conservar);
        return r;
    } catch (const ErrorCopia &e) {
        r.error = e.text();
    } catch (const fb::DbError &e) {
        r.error = errorDe(e).text();
    } catch (const std::exception &e) {
        r.error = QString::fromUtf8(e.what());
    }
    // Stopped, whatever step noticed it first: said as such, and still due at the next login.
    if (progres && progres->aturar)
        r.error = ErrorAturada().text();
    r.estat = EstatCopia::Fallada;
    registrar(fitxerIni,
        registre(fitxerIni)
            .posar(ajust::CopiaDarrerIntent, ara.toString(Qt::ISODate))
            .posar(ajust::CopiaDarrerError, textDesable(r.error)));
    return r;
}

} // namespace vz
