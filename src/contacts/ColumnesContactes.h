#pragma once
// How the contact grid shows the columns the settings ask for (ajust::kColumnesContactes), and
// the one check every typed or imported contact value passes.

#include <QList>
#include <QString>
#include <QStringList>

class QTableView;

namespace vz {

class CachedDataset;

// The field of grid column `i` (0..13: the settings' "Co1".."Co14").
QString campColumna(int i);
// Shows the contact grid's columns the settings ask for (`visibles`, fourteen flags) at their
// widths, and hides every other field of the book.
void mostrarColumnes(
    QTableView &graella, const CachedDataset &contactes, const QList<bool> &visibles);

// Position of the first character that the database's character set cannot hold, or -1.
qsizetype caracterNoDesable(const QString &text);

} // namespace vz
