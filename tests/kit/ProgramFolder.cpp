/*
 * Makes a temporary folder the program's own folder and fills it with settings, language files and
 * the hours file. Each constructor registers the folder with setDirAplicacio and the destructor
 * clears it, so the program looks there only while the object lives. Settings are written with
 * EscriureIni, and files of the built program are copied from VUZEDA_PROGRAM_DIR.
 */
#include "kit/ProgramFolder.h"

#include "kit/TestDb.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/tables/LocalTable.h"

#include <QDir>
#include <QFile>

namespace vz::test {

QString servidorLocal()
{
    return QStringLiteral("localhost/%1").arg(silentPort());
}

ProgramFolder::ProgramFolder(const QString &dataFolder)
{
    // Dades/ is made before the settings name it as the data folder.
    QDir().mkpath(dades());
    // The default data folder is dades(), which ends with '/', for example "<tmp>/Dades/".
    EscriureIni(ini(), QStringLiteral("Directoris"),
        { QStringLiteral("Servidor"), QStringLiteral("DirServ") },
        QStringList { servidorLocal(), dataFolder.isEmpty() ? dades() : dataFolder });
    // A login makes the day's backup: into this folder, never into the home of whoever runs
    // the tests.
    EscriureIni(ini(), QStringLiteral("CopiaAutomatica"), { QStringLiteral("Carpeta") },
        QStringList { filePath(QStringLiteral("Copies")) });
    setDirAplicacio(path());
}

ProgramFolder::ProgramFolder(EmptyTag)
{
    setDirAplicacio(path());
}

ProgramFolder::~ProgramFolder()
{
    setDirAplicacio({});
}

bool ProgramFolder::copyFromProgram(const QString &name, const QString &as) const
{
    const QString target = filePath(as.isEmpty() ? name : as);
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(target);
    return QFile::copy(built(name), target);
}

bool ProgramFolder::useLanguage(const QString &language) const
{
    // For example, "Cat" copies Zivera300Cat.lng1 to Zivera300.lng1.
    return copyFromProgram(
        QStringLiteral("Zivera300%1.lng1").arg(language), QStringLiteral("Zivera300.lng1"));
}

void ProgramFolder::copyLanguages(const QString &active) const
{
    // Four files go in under their own names: the lng1 and qch files of both Cat and Cas.
    for (const QString &language : { QStringLiteral("Cat"), QStringLiteral("Cas") }) {
        for (const QString &ext : { QStringLiteral("lng1"), QStringLiteral("qch") })
            copyFromProgram(QStringLiteral("Zivera300%1.%2").arg(language, ext));
    }
    if (active.isEmpty())
        return;
    // The active language's two files are copied a second time under the unsuffixed names.
    for (const QString &ext : { QStringLiteral("lng1"), QStringLiteral("qch") })
        copyFromProgram(
            QStringLiteral("Zivera300%1.%2").arg(active, ext), QStringLiteral("Zivera300.") + ext);
}

void ProgramFolder::setDatabase(const QString &server, const QString &folder,
    const QString &account, const QString &password) const
{
    QStringList keys { QStringLiteral("Servidor"), QStringLiteral("DirServ") };
    QStringList values { server, folder };
    // The account and password are written only together; the password is written even when it is
    // empty.
    if (!account.isEmpty()) {
        keys << QStringLiteral("UsuariBD") << QStringLiteral("ClauBD");
        values << account << password;
    }
    EscriureIni(ini(), QStringLiteral("Directoris"), keys, values);
}

void ProgramFolder::writeHours(const QList<QTime> &hours) const
{
    QDir().mkpath(dades());
    LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
    hores.setFileName(dades() + QStringLiteral("Hores.Cds"));
    // The table starts empty, so only the given slots are saved.
    hores.createEmpty();
    for (const QTime &slot : hours)
        hores.append({ slot });
    hores.save();
}

void ProgramFolder::writeHours(const QStringList &hours) const
{
    QList<QTime> times;
    for (const QString &slot : hours)
        times << QTime::fromString(slot, QStringLiteral("hh:mm"));
    writeHours(times);
}

QString ProgramFolder::built(const QString &name)
{
    // VUZEDA_PROGRAM_DIR is pasted next to "/" by literal concatenation, so it must be a string
    // literal.
    return QStringLiteral(VUZEDA_PROGRAM_DIR "/") + name;
}

QString ProgramFolder::builtLanguage(const QString &language, const QString &ext)
{
    return built(QStringLiteral("Zivera300%1.%2").arg(language, ext));
}

QByteArray ProgramFolder::read(const QString &file)
{
    QFile f(file);
    // A missing file and an empty file both give an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool ProgramFolder::write(const QString &file, const QByteArray &bytes)
{
    QFile f(file);
    // Truncate drops the old contents; the result is false if the open fails or if fewer bytes are
    // written than given.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace vz::test
