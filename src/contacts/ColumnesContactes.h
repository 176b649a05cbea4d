#pragma once
// Which contact columns the windows show (settings section "ConfigCont", keys "Co1".."Co14"),
// and the one check every typed or imported contact value passes.

#include <QList>
#include <QString>
#include <QStringList>

class QTableView;

namespace vz {

class CachedDataset;

// "True"/"False" in any letter case, or a number (0 false); anything else, a missing key
// included, gives `perDefecte`.
bool textBoolea(const QString &text, bool perDefecte);

QStringList clausColumnes(); // "Co1".."Co14"
// Fourteen flags; a missing or unreadable key shows its column.
QList<bool> llegirColumnesVisibles(const QString &fitxerIni);

// The field of grid column `i` (0..13: the settings' "Co1".."Co14").
QString campColumna(int i);
// Shows the contact grid's columns the settings ask for (`visibles`, fourteen flags) at their
// widths, and hides every other field of the book.
void mostrarColumnes(
    QTableView &graella, const CachedDataset &contactes, const QList<bool> &visibles);

// Position of the first character that the database's character set cannot hold, or -1.
qsizetype caracterNoDesable(const QString &text);

} // namespace vz
