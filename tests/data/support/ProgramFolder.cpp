#include "ProgramFolder.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace vz::test {

QString servidorLocal()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return QStringLiteral("localhost/1");
    return QStringLiteral("localhost/%1").arg(probe.serverPort());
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
    QFile::remove(target);
    return QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/") + name, target);
}

} // namespace vz::test
