// The backup verb: the backup window's own steps, with the progress on a terminal.

#include "DbTool.h"

#include "backup/Copia.h"
#include "core/Ajustos.h"
#include "data/fb/Schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <exception>
#include <thread>
#include <unistd.h>

namespace vz::tool {

namespace {

// "host[/port]:path" reaches a server; anything else is a file for the embedded engine.
BaseDades baseDades(const QString &database)
{
    BaseDades bd;
    QString path = database;
    // A colon after the first character marks a server unless the part before it holds a backslash
    // or the text starts with / or .: "srv/3050:/db/a.fdb" gives server "srv/3050" and path
    // "/db/a.fdb", while "./a.fdb" stays local.
    const qsizetype colon = database.indexOf(u':');
    if (colon > 0 && !database.left(colon).contains(u'\\') && !database.startsWith(u'/')
        && !database.startsWith(u'.')) {
        bd.servidor = database.left(colon);
        path = database.mid(colon + 1);
    }
    if (path.isEmpty())
        throw ToolError(QStringLiteral("%1: no database named").arg(database));
    const qsizetype slash = path.lastIndexOf(u'/');
    // A local path is made absolute first; a server path is split at its last slash as given, so
    // "/db/a.fdb" gives "/db/" and "a.fdb", and a path with no slash gives an empty folder and the
    // whole text as the name.
    bd.dirServ
        = bd.servidor.isEmpty() ? QFileInfo(path).absolutePath() + u'/' : path.left(slash + 1);
    bd.nomFitxer = bd.servidor.isEmpty() ? QFileInfo(path).fileName() : path.mid(slash + 1);

    // The program's account, as the program itself reads it; the environment wins.
    const QString folder = QCoreApplication::applicationDirPath();
    const auto [usuari, contrasenya]
        = Ajustos(fitxerAjustos(folder)).valors(ajust::UsuariBD, ajust::ClauBD);
    bd.usuari = usuari;
    // Only the password can come from the environment; the user still comes from the settings
    // unless backupDatabase is given an account.
    bd.contrasenya = qEnvironmentVariableIsSet("VUZEDA_DB_PASSWORD")
        ? qEnvironmentVariable("VUZEDA_DB_PASSWORD")
        : contrasenya;
    bd.dirDades = folder + QStringLiteral("/Dades/");
    return bd;
}

} // namespace

QString backupDatabase(
    const QString &database, const QString &archive, const QString &account, bool overwrite)
{
    BaseDades bd = baseDades(database);
    if (!account.isEmpty())
        bd.usuari = account;
    // exists() is false for a link whose target is missing, so isSymLink is checked too and such a
    // link also counts as taken.
    if (!overwrite && (QFileInfo::exists(archive) || QFileInfo(archive).isSymLink()))
        throw ToolError(
            QStringLiteral("%1 exists already; give --overwrite to replace it").arg(archive));

    Progres progres;
    std::atomic<bool> done { false };
    std::exception_ptr failure;
    // The worker stores any exception before setting done, and the main thread reads failure only
    // after join.
    std::thread worker([&] {
        try {
            crearCopia(bd, archive, &progres, overwrite);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    // Percentages are printed only when stderr is a terminal, so redirected output stays free of
    // carriage returns.
    const bool terminal = ::isatty(STDERR_FILENO);
    int shown = -1;
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const qint64 total = progres.total.load();
        // Stays -1 until the total is known; with fet 50 and total 200 it shows 25, and a line is
        // written only when the value changes.
        const int percent = total > 0 ? int(progres.fet.load() * 100 / total) : -1;
        if (terminal && percent >= 0 && percent != shown) {
            std::fprintf(stderr, "\rCompressing %s: %3d%%", qPrintable(database), percent);
            std::fflush(stderr);
            shown = percent;
        }
    }
    worker.join();
    if (terminal && shown >= 0)
        std::fputc('\n', stderr);
    // Only ErrorCopia becomes a ToolError; any other exception leaves this function unchanged.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const ErrorCopia &e) {
            throw ToolError(e.text());
        }
    }
    return QStringLiteral("Backup of %1 written to %2 and read back whole (%3 bytes)")
        .arg(database, archive)
        .arg(QFileInfo(archive).size());
}

} // namespace vz::tool
