/*
 * Sets up a test program folder. The constructor writes settings naming a silent local port and
 * the data folder, then makes the folder the program's own until the destructor clears it.
 */
#include "ProgramFolder.h"
#include "TestDb.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"

#include <QDir>
#include <QFile>

namespace vz::test {

QString servidorLocal()
{
    return QStringLiteral("localhost/%1").arg(silentPort());
}

ProgramFolder::ProgramFolder(const QString &dataFolder)
{
    QDir().mkpath(dades());
    EscriureIni(ini(), QStringLiteral("Directoris"),
                {QStringLiteral("Servidor"), QStringLiteral("DirServ")},
                QStringList{servidorLocal(), dataFolder.isEmpty() ? dades() : dataFolder});
    setDirAplicacio(path());
}

ProgramFolder::~ProgramFolder()
{
    setDirAplicacio({});
}

bool ProgramFolder::copyFromProgram(const QString &name, const QString &as) const
{
    const QString target = filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite an existing file, so any earlier copy is removed first.
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/") + name, target);
}

} // namespace vz::test
