// vuzeda-db restore: the restore window's own code, for scripts: it never asks, and says why
// it refused.

#include "DbTool.h"

#include "backup/Copia.h"
#include "core/Ajustos.h"
#include "data/Connexio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <thread>

#include <unistd.h>

namespace vz::tool {

namespace {

// DATABASE as the program names it: a path for the embedded engine, "host[/port]:path" for a
// server.
BaseDades baseDe(const QString &database, const QString &account)
{
    // A colon after the first character marks a server unless the text starts with "/". For
    // example, "host/3050:/srv/AGENDAMORVEL.GDB" gives servidor "host/3050" and path
    // "/srv/AGENDAMORVEL.GDB", while ":x" or "/a:b" stays a local path.
    QString servidor;
    QString path = database;
    const qsizetype colon = database.indexOf(u':');
    if (colon > 0 && !database.startsWith(u'/')) {
        servidor = database.left(colon);
        path = database.mid(colon + 1);
    }
    const QFileInfo file(path);
    // Only the file name is checked, and case is ignored.
    if (file.fileName().compare(Connexio::fileName(), Qt::CaseInsensitive) != 0)
        throw ToolError(QStringLiteral("%1: the database file is named %2")
                            .arg(database, Connexio::fileName()));
    const QString folder = QCoreApplication::applicationDirPath();
    const auto [usuari, contrasenya]
        = Ajustos(fitxerAjustos(folder)).valors(ajust::UsuariBD, ajust::ClauBD);
    BaseDades bd;
    bd.servidor = servidor;
    // For the embedded engine the folder is made absolute against the current directory; for a
    // server it is kept as typed, because it names a folder on the server.
    bd.dirServ = (servidor.isEmpty() ? file.absolutePath() : file.path()) + u'/';
    // An empty account, meaning --account was not given, falls back to the settings beside this
    // program.
    bd.usuari = account.isEmpty() ? usuari : account;
    bd.contrasenya = qEnvironmentVariable("VUZEDA_DB_PASSWORD", contrasenya);
    bd.dirDades = folder + QStringLiteral("/Dades/");
    return bd;
}

} // namespace

QString restoreDatabase(const QString &archive, const QString &database, const QString &account)
{
    if (!QFileInfo(archive).isFile())
        throw ToolError(QStringLiteral("%1: no such archive").arg(archive));
    const BaseDades bd = baseDe(database, account);
    ResultatRestaurar r;
    Progres progres;
    const bool terminal = ::isatty(STDERR_FILENO);
    std::atomic<bool> done { false };
    // The restore runs on its own thread so that this one can show progress every 200 ms. r is
    // read only after join.
    std::thread worker([&] {
        r = restaurar(bd, QFileInfo(archive).absoluteFilePath(), &progres);
        done = true;
    });
    int shown = -1;
    while (!done) {
        const qint64 total = progres.total.load();
        // A total of 0 shows 0%; fet 150 of total 600 shows 25%.
        const int percent = total > 0 ? int(progres.fet.load() * 100 / total) : 0;
        // The line is redrawn in place, and only on a terminal when the percentage has changed.
        if (terminal && percent != shown) {
            std::fprintf(stderr, "\rExtracting %3d%%", percent);
            shown = percent;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    worker.join();
    // Ends the line that was redrawn with "\r".
    if (terminal && shown >= 0)
        std::fputs("\n", stderr);
    for (const QString &avis : r.avisos)
        std::fprintf(stderr, "vuzeda-db: %s\n", qPrintable(avis));
    if (r.resultat != Restauracio::Feta) {
        QString text = r.resultat == Restauracio::EnUs
            ? QStringLiteral("refused, the database is in use or missing")
            : r.resultat == Restauracio::SenseDrets
            ? QStringLiteral("refused, the account lacks the right")
            : QStringLiteral("refused");
        if (!r.detall.isEmpty())
            text += QStringLiteral(": ") + r.detall;
        text += QStringLiteral("\nNothing was changed.");
        // Even a refusal can leave a copy of the earlier database, and its place is reported.
        if (!r.anterior.isEmpty())
            text += QStringLiteral("\nThe database as it was is kept in %1")
                        .arg(QDir::toNativeSeparators(r.anterior));
        throw ToolError(text);
    }
    return QStringLiteral("Restored %1 from %2; the database as it was is kept in %3")
        .arg(database, archive, QDir::toNativeSeparators(r.anterior));
}

} // namespace vz::tool
