#pragma once
// Opening a document or an address with the desktop's own program.

#include <QString>
#include <QStringList>

namespace vz {

// Starts the desktop's opener for `target` (a file path or a URL such as "mailto:...") as a
// process of its own, with no descriptor above 2 inherited: the database engine keeps its
// files open without close-on-exec, and a mail program must not hold them after we exit.
// Returns false when the opener could not be started.
bool obrirAmbEscriptori(const QString &target);

// The opener command (default "xdg-open"); tests point it at a recorder.
void setObridorEscriptori(const QStringList &command);

} // namespace vz
