#pragma once
// Backups that a desktop with its own database makes by itself: every few days, in a folder of
// the user's, the newest ones kept. Only a backup that has been read back and opened counts.

#include "backup/Copia.h"
#include "core/Clock.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vz {

struct AjustosCopia
{
    int cadaDies = 1; // 0: never
    QString carpeta; // empty: carpetaCopies()
    int conservar = 14;

    // The last good backup; darreraData is invalid when there has been none.
    QDateTime darreraData;
    qint64 darreraMida = 0;
    QString darrerFitxer;
    // The last attempt that failed after it, and why; empty once a backup has succeeded.
    QDateTime darrerIntent;
    QString darrerError;
    // The first attempt, while there is no good backup yet: how long the diary has gone without.
    QDate primerIntent;

    QString carpetaEfectiva() const; // ends with a separator
};

// Section "CopiaAutomatica" of the settings file. A file that cannot be read gives the defaults.
AjustosCopia llegirAjustosCopia(const QString &fitxerIni);
// What the user chooses (interval, folder, how many); the record is the backup's own.
bool desarAjustosCopia(const QString &fitxerIni, const AjustosCopia &a);

// A backup is due on the day the interval has passed since the last good one.
bool copiaPendent(const AjustosCopia &a, const QDate &avui);
// No good backup for more than twice the interval (counted from the first attempt when there
// has never been one).
bool copiaEndarrerida(const AjustosCopia &a, const QDate &avui);

// "Agenda_auto_2026-12-13_081500.csa": the names this feature makes, and the only ones it removes.
QString nomCopiaProgramada(const QDateTime &moment);
bool esCopiaProgramada(const QString &fileName);

enum class EstatCopia {
    NoCal, // not due (made by another desktop meanwhile, switched off, or a server's job)
    Feta,
    Fallada,
};

struct ResultatCopia
{
    EstatCopia estat = EstatCopia::NoCal;
    QString fitxer;
    qint64 mida = 0;
    QString error;
};

// Makes the due backup of `bd` (a database of this computer reached with the embedded engine)
// as the settings of `fitxerIni` ask, holding a lock on the database (one backup of it at a
// time, whatever folder each goes to) and one in the backup folder, so that desktops starting
// together make one. The archive is made under a private name, tested whole and its
// database opened and validated; only then does it take its name, get recorded as the last
// good one, and the oldest beyond those kept go. A failure is recorded and removes nothing.
// `progres->aturar` stops it at its next step: Fallada, what it made removed, and the attempt
// recorded as stopped (still due). Never throws; shows nothing (it runs off the window's thread).
ResultatCopia ferCopiaProgramada(const BaseDades &bd, const QString &fitxerIni,
    const QDateTime &ara = currentDateTime(), Progres *progres = nullptr);

} // namespace vz
