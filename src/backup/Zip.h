#pragma once
// Zip archives of backups, over libzip.

#include "core/FitxerIni.h" // modePrivat

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <stdexcept>

struct zip;

namespace vz {

// A failure with a sentence for the user.
class ErrorCopia : public std::runtime_error
{
public:
    // senseDrets: the database account lacks the right (it does not own the database).
    explicit ErrorCopia(const QString &text, bool senseDrets = false)
        : std::runtime_error(text.toStdString())
        , m_text(text)
        , m_senseDrets(senseDrets)
    { }
    const QString &text() const { return m_text; }
    bool senseDrets() const { return m_senseDrets; }

private:
    QString m_text;
    bool m_senseDrets;
};

// Why a file step failed, in the user's language (the backup window's texts; English where
// there is no language file), naming `name` as the user gave it: "<reason>" or
// "<name>: <system's words>".
QString errorSistema(const QString &name, int err);
// The archive `archive` is damaged or not a zip archive; its member `member` is encrypted.
QString errorArxiuMalmes(const QString &archive);
QString errorMembreXifrat(const QString &archive, const QString &member);

// Bytes done of an operation, read by the window while a worker runs it.
// `aturar`, set by the window, ends the operation at its next block with ErrorAturada (what it
// made so far removed).
struct Progres
{
    std::atomic<qint64> fet { 0 };
    std::atomic<qint64> total { 0 };
    std::atomic<bool> aturar { false };
};

// An operation ended because it was asked to stop (the program closing).
class ErrorAturada : public ErrorCopia
{
public:
    ErrorAturada();
};

// Throws ErrorAturada when `progres` asks to stop.
void seguirSiCal(const Progres *progres);

// Writes `archive` whole with the single member `member` holding `file`, deflated at level 9.
// It is made in a private working folder beside `archive`, flushed, read back whole and only
// then renamed into place; without `substituir` an existing `archive` is left as it is and
// the backup refused.
void escriureZip(const QString &archive, const QString &member, const QString &file,
    Progres *progres = nullptr, bool substituir = true);

// Reads every member of `archive` whole, so that a damaged CRC, a short or unreadable member
// or an encrypted one shows now; errors name `nom` (the archive as the user knows it) when
// given. Throws ErrorCopia.
void provarZip(const QString &archive, const QString &nom = QString());

// Copies the archive `from` to `to` through a private working folder beside `to`: flushed,
// read back whole and renamed into place (without `substituir`, never over an existing file).
// Throws ErrorCopia.
void copiarArxiu(const QString &from, const QString &to, bool substituir);

// A folder of a name nobody else has (0700), made beside `near` and removed with what it holds
// when the object goes. Its name carries the process id, so that a later start can tell a
// dead process's leftovers from a live one's (treureCarpetesAbandonades).
class CarpetaTreball
{
public:
    explicit CarpetaTreball(const QString &near); // throws ErrorCopia
    ~CarpetaTreball();
    CarpetaTreball(const CarpetaTreball &) = delete;
    CarpetaTreball &operator=(const CarpetaTreball &) = delete;
    QString path() const { return m_path; } // ends with a separator
    // Leaves the folder in place (its contents belong to someone else now).
    void conservar() { m_conservar = true; }

private:
    QString m_path;
    bool m_conservar = false;
};

// Working folders of processes that are gone (killed in the middle of a backup), in `folder`.
void treureCarpetesAbandonades(const QString &folder);

// Flushes a file, or the entries of a folder, to the disc; a failure names `nom` when given.
void sincronitzar(const QString &path, const QString &nom = QString());

struct MembreZip
{
    int index = 0;
    QByteArray nomBrut; // as stored, not decoded
    // As it reads for the user: decoded as the tool that wrote it meant (UTF-8, or the old
    // code page of archives without the UTF-8 mark), with nothing that could steer a terminal.
    QString nom;
    qint64 mida = 0;
    bool xifrat = false;
};

// A member name that may be written into a folder as it stands: no folder part, no "." or
// "..", no drive, no control characters, valid UTF-8.
bool nomPla(const QByteArray &raw);

// No diary comes near this: a member that declares more is refused before extraction.
constexpr qint64 kMidaMaximaMembre = qint64(16) << 30;

class ZipLectura
{
public:
    // Errors name `nom` (the archive as the user knows it) when given. Throws ErrorCopia.
    explicit ZipLectura(const QString &archive, const QString &nom = QString());
    ~ZipLectura();
    ZipLectura(const ZipLectura &) = delete;
    ZipLectura &operator=(const ZipLectura &) = delete;

    const QList<MembreZip> &membres() const { return m_membres; }
    const QString &nom() const { return m_nom; } // the archive, as errors name it
    // Writes the member into `target` (created; must not exist) and flushes it; refused before
    // anything is written when its declared size exceeds the free space or kMidaMaximaMembre,
    // and stopped once it gives more than it declares. CRC and inflate errors surface here.
    // Throws ErrorCopia; the partial file is removed.
    void extreure(const MembreZip &membre, const QString &target, Progres *progres = nullptr);
    // Reads the member whole and throws away what it read: CRC and inflate errors surface.
    void llegirSencer(const MembreZip &membre);

private:
    zip *m_zip = nullptr;
    QString m_nom;
    QList<MembreZip> m_membres;
};

} // namespace vz
