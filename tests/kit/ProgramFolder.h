#pragma once
// The program folder of one test: a temporary folder that the program takes as its own until
// the object goes. Its settings name the database through a port of this computer where
// nothing answers: the program then opens the file with the embedded engine, whatever server
// runs on the machine (a system server on the default port would otherwise be used, and would
// not know the program's account).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>

namespace vz::test {

// "localhost/<port>" with nothing listening on the port.
QString servidorLocal();

class ProgramFolder
{
public:
    // Settings "Servidor" and "DirServ" name dataFolder (ending with '/'), by default the
    // folder's own Dades/.
    explicit ProgramFolder(const QString &dataFolder = {});
    // An empty folder, without settings or Dades/: what a first start finds, or all a test
    // without a database needs.
    enum EmptyTag { Empty };
    explicit ProgramFolder(EmptyTag);
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }
    QString ini() const { return filePath(QStringLiteral("Zivera300.ini")); }
    QString dades() const { return filePath(QStringLiteral("Dades/")); }

    // Copies a file of the built program folder ("Zivera300Cat.lng1") under `as` (or its name).
    bool copyFromProgram(const QString &name, const QString &as = {}) const;
    // The built texts of `language` ("Cat", "Cas") become the active ones.
    bool useLanguage(const QString &language) const;
    // Both languages' texts and help under their own names and, unless `active` is empty,
    // those of `active` as the active ones, as the language window leaves them.
    void copyLanguages(const QString &active) const;
    // The settings name a database on `server` in `folder`; the account and its password
    // are written when given.
    void setDatabase(const QString &server, const QString &folder, const QString &account = {},
        const QString &password = {}) const;
    // The hours file (Dades/Hores.Cds) with the given slots.
    void writeHours(const QList<QTime> &hours) const;
    void writeHours(const QStringList &hours) const; // "hh:mm" each

    // A file of the built program folder.
    static QString built(const QString &name);
    // The built texts ("lng1") or help ("qch") of a language.
    static QString builtLanguage(const QString &language, const QString &ext);
    // A file's bytes; empty when it cannot be read.
    static QByteArray read(const QString &file);
    // Replaces a file's bytes; false when it cannot be written.
    static bool write(const QString &file, const QByteArray &bytes);

private:
    QTemporaryDir m_dir;
};

// A program folder without settings holding the built texts and help of both languages, those
// of `active` as the active ones (none when it is empty): what the tests of the language and
// help windows start from.
class LanguageFolder : public ProgramFolder
{
public:
    explicit LanguageFolder(const QString &active = QStringLiteral("Cat"))
        : ProgramFolder(Empty)
    {
        copyLanguages(active);
    }
};

} // namespace vz::test
