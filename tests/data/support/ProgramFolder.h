#pragma once
// The program folder of one test: a temporary folder that the program takes as its own, with
// settings that name the database through a port of this computer where nothing answers. The
// program then opens the file with the embedded engine, whatever server runs on the machine
// (a system server on the default port would otherwise be used, and would not know the
// program's account).

#include <QString>
#include <QTemporaryDir>

namespace vz::test {

// "localhost/<port>" with nothing listening on the port.
QString servidorLocal();

class ProgramFolder
{
public:
    // Settings "Servidor" and "DirServ" name dataFolder (ending with '/'), by default the
    // folder's own Dades/; the program's folder is this one until the object goes.
    explicit ProgramFolder(const QString &dataFolder = {});
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString ini() const { return filePath(QStringLiteral("Zivera300.ini")); }
    QString dades() const { return filePath(QStringLiteral("Dades/")); }
    // Copies a file of the built program folder ("Zivera300Cat.lng1") under `as` (or its name).
    bool copyFromProgram(const QString &name, const QString &as = {}) const;

private:
    QTemporaryDir m_dir;
};

} // namespace vz::test
