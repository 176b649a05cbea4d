#pragma once
// Zip archives of backups, over libzip.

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
    {
    }
    const QString &text() const { return m_text; }
    bool senseDrets() const { return m_senseDrets; }

private:
    QString m_text;
    bool m_senseDrets;
};

// Bytes done of an operation, read by the window while a worker runs it.
struct Progres
{
    std::atomic<qint64> fet{0};
    std::atomic<qint64> total{0};
};

// Writes `archive` whole (a temporary file beside it renamed into place, flushed to disk)
// with the single member `member` holding `file`, deflated at level 9.
void escriureZip(const QString &archive, const QString &member, const QString &file,
                 Progres *progres = nullptr);

// Flushes a file, or the entries of a folder, to the disc.
void sincronitzar(const QString &path);

struct MembreZip
{
    int index = 0;
    QByteArray nomBrut; // as stored, not decoded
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
    explicit ZipLectura(const QString &archive); // throws ErrorCopia
    ~ZipLectura();
    ZipLectura(const ZipLectura &) = delete;
    ZipLectura &operator=(const ZipLectura &) = delete;

    const QList<MembreZip> &membres() const { return m_membres; }
    // Writes the member into `target` (created; must not exist) and flushes it; refused before
    // anything is written when its declared size exceeds the free space or kMidaMaximaMembre,
    // and stopped once it gives more than it declares. CRC and inflate errors surface here.
    // Throws ErrorCopia; the partial file is removed.
    void extreure(const MembreZip &membre, const QString &target, Progres *progres = nullptr);

private:
    zip *m_zip = nullptr;
    QList<MembreZip> m_membres;
};

} // namespace vz
