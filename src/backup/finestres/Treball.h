#pragma once
// Long operations (making an archive, restoring) run on a worker thread while the window keeps
// painting and shows how far they got.

#include "backup/Zip.h"

#include <QString>

#include <exception>
#include <functional>

class QProgressBar;
class QWidget;

namespace vz {

// Runs `work` on a thread of its own and returns when it has ended, with the busy cursor
// shown and `window`'s input blocked meanwhile; `bar` (optional) follows `progres`. An
// exception of `work` is thrown again here.
void executarFora(
    QWidget *window, QProgressBar *bar, Progres *progres, const std::function<void()> &work);

// Caption text of a large button: "|" starts a new line.
QString textBoto(const QString &text);

} // namespace vz
