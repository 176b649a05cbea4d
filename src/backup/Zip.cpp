/*
 * Writes and reads the zip archives of backups with libzip, and turns system and libzip failures
 * into sentences for the user. A backup is written in stages: the database is deflated into a file
 * inside a CarpetaTreball beside the target. A FontDeflat source hands those bytes to libzip as
 * already compressed, and the archive is made in the same folder. It is then made private,
 * flushed, read back whole through ZipLectura (provarZip), renamed into place, and the folder's
 * entries are flushed. Each step throws ErrorCopia, and the working folder's destructor removes
 * whatever was left half-made. ZipLectura lists members once at open; extreure and llegirSencer
 * then check every member against the size it declares.
 */
#include "backup/Zip.h"

#include "backup/Deflat.h"
#include "backup/Verificar.h"
#include "core/Idioma.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStringDecoder>

#include <zip.h>

#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

// Looks the key up among the numbered keys that clausNumerades gives for "Err". A key outside that
// list, or an empty text in the language file, falls back to the English sentence.
QString textCopiaSegCD(const char *key, const char *fallback)
{
    const QStringList claus = clausNumerades(QStringLiteral("Err"), 1, 7);
    const qsizetype i = claus.indexOf(QLatin1String(key));
    const QString text
        = i < 0 ? QString() : llegirTextos(QStringLiteral("CopiaSegCD"), claus).value(i);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

} // namespace

// Several errno values share one sentence; for example ENOSPC, EDQUOT and EFBIG all give Err3 with
// %1 set to the name. Any other code gives "<name>: <strerror text>" in the locale's encoding.
QString errorSistema(const QString &name, int err)
{
    switch (err) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return textCopiaSegCD("Err3", "There is not enough room on the disc for %1.").arg(name);
    case EACCES:
    case EPERM:
    case EROFS:
        return textCopiaSegCD("Err4", "There is no permission to write or read %1.").arg(name);
    case ENOENT:
    case ENOTDIR:
        return textCopiaSegCD("Err5", "%1 does not exist, or the folder it should go in does not.")
            .arg(name);
    case EEXIST:
        return textCopiaSegCD("Err6", "%1 exists already and was left as it was.").arg(name);
    case EIO:
        return textCopiaSegCD("Err7", "The disc failed while reading or writing %1.").arg(name);
    default:
        return QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(strerror(err)));
    }
}

QString errorArxiuMalmes(const QString &archive)
{
    return textCopiaSegCD("Err1", "%1 is damaged or is not a zip archive.").arg(archive);
}

QString errorMembreXifrat(const QString &archive, const QString &member)
{
    return textCopiaSegCD("Err2",
        "%1: the member %2 is encrypted with a password; the program neither "
        "makes nor reads encrypted backups.")
        .arg(archive, member);
}

namespace {

// Structural, CRC and inflate codes all read as a damaged archive, and password codes as an
// encrypted member (with no member name). Only after that does an underlying system errno get
// errorSistema; anything else gets libzip's own text.
QString errorZip(const QString &name, zip_error_t *error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_MULTIDISK:
        return errorArxiuMalmes(name);
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return errorMembreXifrat(name, QString());
    case ZIP_ER_EXISTS:
        return errorSistema(name, EEXIST);
    case ZIP_ER_NOENT:
        return errorSistema(name, ENOENT);
    default:
        break;
    }
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        return errorSistema(name, zip_error_code_system(error));
    return QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(zip_error_strerror(error)));
}

QString errorZip(const QString &name, zip_t *za)
{
    return errorZip(name, zip_get_error(za));
}

// A member's name as it reads (UTF-8 from libzip), with nothing that could steer a terminal
// or a box: control characters, and the format ones that reorder or hide text.
QString nomVisible(const char *utf8)
{
    // Iterates UTF-16 units, so each control or format character is replaced by U+FFFD in place
    // and the length stays the same.
    QString name = QString::fromUtf8(utf8);
    for (QChar &c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control
            || c.category() == QChar::Other_Format)
            c = QChar(QChar::ReplacementCharacter);
    }
    return name;
}

} // namespace

// Opens read-only, which works for a folder as well as a file, so the same call can flush a
// directory's entries after a rename.
void sincronitzar(const QString &path, const QString &nom)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ErrorCopia(errorSistema(nom.isEmpty() ? path : nom, errno));
    const int rc = ::fsync(fd);
    // errno is kept before close, which may overwrite it.
    const int saved = errno;
    ::close(fd);
    if (rc != 0)
        throw ErrorCopia(errorSistema(nom.isEmpty() ? path : nom, saved));
}

namespace {

// The member's data already deflated: libzip stores it as it is, with the sizes and CRC given.
struct FontDeflat
{
    // The already-deflated member, read back as libzip asks for it; it is opened on
    // ZIP_SOURCE_OPEN, not here.
    QFile file;
    Deflat d;
    time_t mtime = 0;
    zip_error_t error;
    FontDeflat(const QString &path, const Deflat &deflat, time_t when)
        : file(path)
        , d(deflat)
        , mtime(when)
    {
        zip_error_init(&error);
    }
    ~FontDeflat() { zip_error_fini(&error); }
};

// The libzip source callback. It owns `state` and deletes it on ZIP_SOURCE_FREE. STAT reports the
// sizes and the CRC that deflarEnParallel computed, so libzip can write the headers without
// reading the data first.
zip_int64_t fontDeflat(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
{
    auto *s = static_cast<FontDeflat *>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        if (!s->file.open(QIODevice::ReadOnly)) {
            zip_error_set(&s->error, ZIP_ER_OPEN, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        const qint64 n = s->file.read(static_cast<char *>(data), qint64(len));
        if (n < 0)
            zip_error_set(&s->error, ZIP_ER_READ, 0);
        // A read of 0 bytes marks the end of the data for libzip.
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        s->file.close();
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st)
            return -1;
        zip_stat_init(st);
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC
            | ZIP_STAT_MTIME;
        st->size = zip_uint64_t(s->d.mida);
        st->comp_size = zip_uint64_t(s->d.comprimit);
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = s->d.crc;
        st->mtime = s->mtime;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // Only these commands are offered, so libzip cannot seek in this source.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, zip_source_cmd_t(-1));
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

// mkdtemp replaces the six X's and creates the folder with mode 0700. The folder sits in the same
// directory as `near`, so a later rename from it stays on one filesystem. The pid in the name lets
// treureCarpetesAbandonades judge it later.
CarpetaTreball::CarpetaTreball(const QString &near)
{
    const QFileInfo info(near);
    QByteArray pattern = QFile::encodeName(info.absolutePath()
        + QStringLiteral("/.vuzeda-%1-XXXXXX").arg(QCoreApplication::applicationPid()));
    if (!::mkdtemp(pattern.data()))
        throw ErrorCopia(errorSistema(near, errno));
    // The trailing '/' lets callers append a file name directly.
    m_path = QFile::decodeName(pattern) + u'/';
}

// Runs on every exit path, including an exception, which is how half-made archives and deflated
// files vanish.
CarpetaTreball::~CarpetaTreball()
{
    if (!m_conservar)
        QDir(m_path).removeRecursively();
}

void treureCarpetesAbandonades(const QString &folder)
{
    // Matches only names made by CarpetaTreball, for example ".vuzeda-4312-a8Kq2z"; other hidden
    // folders are left alone.
    static const QRegularExpression pattern(QStringLiteral("^\\.vuzeda-(\\d+)-[A-Za-z0-9]{6}$"));
    const QStringList names
        = QDir(folder).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = pattern.match(name);
        if (!m.hasMatch())
            continue;
        // A folder is removed only when kill(pid, 0) says no such process (ESRCH); the process's
        // own folders are skipped as well.
        const pid_t pid = pid_t(m.captured(1).toLongLong());
        // EPERM: alive, under another account of this desktop.
        if (pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            QDir(QDir(folder).filePath(name)).removeRecursively();
    }
}

namespace {

// Renames `from` to `to`; without `substituir` the rename fails when `to` exists, with no
// moment in which both could be written.
void posarAlLloc(const QString &from, const QString &to, bool substituir)
{
    // rename replaces the target atomically; renameat2 with RENAME_NOREPLACE fails with EEXIST
    // instead of overwriting.
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    const int rc = substituir
        ? ::rename(f.constData(), t.constData())
        : ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
    if (rc != 0)
        throw ErrorCopia(errorSistema(to, errno));
}

// Sets the mode modePrivat chooses for `folder`; errors name `nom`, the name the user knows.
void ferPrivat(const QString &file, const QString &folder, const QString &nom)
{
    if (::chmod(QFile::encodeName(file).constData(), modePrivat(folder)) != 0)
        throw ErrorCopia(errorSistema(nom, errno));
}

void refusarSiExisteix(const QString &target)
{
    // isSymLink is checked too because exists() follows links, and a dangling link would report
    // false.
    if (QFileInfo(target).exists() || QFileInfo(target).isSymLink())
        throw ErrorCopia(errorSistema(target, EEXIST));
}

} // namespace

// A target that already exists is refused before any deflating starts. The order after zip_close
// matters: chmod, fsync, read back, rename, then fsync the folder. That way the name only ever
// points at a complete, verified, private archive, and the rename itself reaches the disc.
void escriureZip(const QString &archive, const QString &member, const QString &file,
    Progres *progres, bool substituir)
{
    if (!substituir)
        refusarSiExisteix(archive);
    const QString folder = QFileInfo(archive).absolutePath();
    // Nobody else writes in it, and nobody else reads what libzip writes there whatever the
    // mode it gives its files.
    CarpetaTreball treball(archive);
    const QString temp = treball.path() + QFileInfo(archive).fileName();
    const QString deflated = treball.path() + QStringLiteral("membre.deflate");
    const Deflat d = deflarEnParallel(file, deflated, progres, archive);
    int error = 0;
    // ZIP_EXCL, because the working folder is new and any existing file there is unexpected.
    zip_t *za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = errorZip(archive, &e);
        zip_error_fini(&e);
        throw ErrorCopia(text);
    }
    // Discards the archive without writing it, then throws; code after a call to fail never runs.
    auto fail = [&](const QString &why) {
        zip_discard(za);
        throw ErrorCopia(why);
    };
    auto *state = new FontDeflat(deflated, d, QFileInfo(file).lastModified().toSecsSinceEpoch());
    zip_source_t *src = zip_source_function(za, fontDeflat, state);
    if (!src) {
        // No source exists yet to own `state`, so it is deleted by hand here.
        delete state;
        fail(errorZip(archive, za));
    }
    const zip_int64_t index = zip_file_add(za, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        // Freeing the source sends ZIP_SOURCE_FREE, which deletes `state`.
        zip_source_free(src);
        fail(errorZip(archive, za));
    }
    // Unpacked elsewhere, the database stays its owner's alone.
    if (zip_file_set_external_attributes(
            za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(S_IFREG | 0600) << 16)
        != 0)
        fail(errorZip(archive, za));
    // The archive is actually written here, pulling the data from fontDeflat.
    if (zip_close(za) != 0)
        fail(errorZip(archive, za));
    // Removed early so the working folder holds only the archive while it is checked.
    QFile::remove(deflated);
    ferPrivat(temp, folder, archive);
    sincronitzar(temp, archive);
    provarZip(temp, archive);
    posarAlLloc(temp, archive, substituir);
    sincronitzar(folder);
}

ErrorAturada::ErrorAturada()
    : ErrorCopia(textCopiaSeg(QStringLiteral("Atur1"), "Stopped: the program was closing."))
{ }

// A null `progres` never stops.
void seguirSiCal(const Progres *progres)
{
    if (progres && progres->aturar)
        throw ErrorAturada();
}

// Opening with consistency checks and then reading every member surfaces CRC, size and encryption
// problems. The data itself is discarded.
void provarZip(const QString &archive, const QString &nom)
{
    ZipLectura zip(archive, nom);
    for (const MembreZip &m : zip.membres())
        zip.llegirSencer(m);
}

// Same staging as escriureZip, and the copy must also read back as a sound zip, so copying a
// non-zip file is refused.
void copiarArxiu(const QString &from, const QString &to, bool substituir)
{
    if (!substituir)
        refusarSiExisteix(to);
    const QString folder = QFileInfo(to).absolutePath();
    CarpetaTreball treball(to);
    const QString temp = treball.path() + QFileInfo(to).fileName();
    {
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly))
            throw ErrorCopia(errorSistema(from, errno));
        const QByteArray path = QFile::encodeName(temp);
        // O_EXCL with mode 0600, so the temporary file is new and private from the moment it
        // exists.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            throw ErrorCopia(errorSistema(to, errno));
        QFile out;
        // QFile takes the descriptor and closes it when `out` leaves the block below. That happens
        // before the chmod, fsync and read-back.
        if (!out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            throw ErrorCopia(errorSistema(to, errno));
        }
        // Copies in 1 MiB blocks; a read of 0 bytes ends the copy.
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(buffer.data(), buffer.size());
            if (n < 0)
                throw ErrorCopia(errorSistema(from, errno));
            if (n == 0)
                break;
            if (out.write(buffer.constData(), n) != n)
                throw ErrorCopia(errorSistema(to, errno));
        }
        if (!out.flush())
            throw ErrorCopia(errorSistema(to, errno));
    }
    ferPrivat(temp, folder, to);
    sincronitzar(temp, to);
    provarZip(temp, to);
    posarAlLloc(temp, to, substituir);
    sincronitzar(folder);
}

// Rejects ".", "..", empty names and any byte below 0x20, DEL, '/', '\\' or ':'. The last decoding
// step then rejects invalid UTF-8. For example "diari.fdb" passes, while "../x" fails on '/' and
// "C:x" fails on ':'.
bool nomPla(const QByteArray &raw)
{
    if (raw.isEmpty() || raw == "." || raw == "..")
        return false;
    for (const char c : raw) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':')
            return false;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8(raw);
    return !utf8.hasError();
}

// ZIP_CHECKCONS asks libzip to check the archive's consistency at open. Every member is listed
// here once, so later calls use these records.
ZipLectura::ZipLectura(const QString &archive, const QString &nom)
    : m_nom(nom.isEmpty() ? archive : nom)
{
    int error = 0;
    m_zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = errorZip(m_nom, &e);
        zip_error_fini(&e);
        throw ErrorCopia(text);
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // The destructor does not run when a constructor throws, so the handle is discarded and
        // cleared here.
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0) {
            const QString text = errorZip(m_nom, m_zip);
            zip_discard(m_zip);
            m_zip = nullptr;
            throw ErrorCopia(text);
        }
        MembreZip m;
        m.index = int(i);
        // ZIP_FL_ENC_RAW keeps the stored bytes for nomPla. The display name comes from libzip's
        // encoding guess, falling back to the raw name.
        m.nomBrut = QByteArray(st.name ? st.name : "");
        const char *guessed = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        m.nom = nomVisible(guessed ? guessed : st.name ? st.name : "");
        // A member whose size is not reported counts as 0 bytes, so any data it gives will fail
        // the size checks.
        m.mida = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        m.xifrat = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        m_membres << m;
    }
}

ZipLectura::~ZipLectura()
{
    if (m_zip)
        zip_discard(m_zip);
}

// Encrypted members are refused before opening. Read errors from zip_fread carry libzip's own
// code, and a byte count different from the declared size reads as damage.
void ZipLectura::llegirSencer(const MembreZip &membre)
{
    if (membre.xifrat)
        throw ErrorCopia(errorMembreXifrat(m_nom, membre.nom));
    zip_file_t *zf = zip_fopen_index(m_zip, zip_uint64_t(membre.index), 0);
    if (!zf)
        throw ErrorCopia(errorZip(m_nom, m_zip));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 read = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            const QString why = errorZip(m_nom, zip_file_get_error(zf));
            zip_fclose(zf);
            throw ErrorCopia(why);
        }
        if (n == 0)
            break;
        read += n;
    }
    if (zip_fclose(zf) != 0 || read != membre.mida)
        throw ErrorCopia(errorArxiuMalmes(m_nom));
}

void ZipLectura::extreure(const MembreZip &membre, const QString &target, Progres *progres)
{
    // What the archive declares is checked before a byte is written, and holds it to that.
    const QLocale locale;
    // kMidaMaximaMembre is 16 GiB (16 shifted left by 30).
    if (membre.mida > kMidaMaximaMembre) {
        throw ErrorCopia(textCopiaSeg(QStringLiteral("Mida2"),
            "The database in the archive declares %1, "
            "more than any diary holds.")
                             .arg(locale.formattedDataSize(membre.mida)));
    }
    // When the free space cannot be determined (invalid storage info), this check is skipped.
    const QStorageInfo disc(QFileInfo(target).absolutePath());
    if (disc.isValid() && membre.mida > disc.bytesAvailable()) {
        throw ErrorCopia(textCopiaSeg(QStringLiteral("Mida1"),
            "The database in the archive needs %1; "
            "%2 has only %3 free.")
                             .arg(locale.formattedDataSize(membre.mida),
                                 QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                                 locale.formattedDataSize(disc.bytesAvailable())));
    }
    const QByteArray path = QFile::encodeName(target);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ErrorCopia(errorSistema(target, errno));
    // Closes and unlinks the partly written target before throwing, so no partial database is left
    // behind.
    auto fail = [&](const QString &why) {
        ::close(fd);
        ::unlink(path.constData());
        throw ErrorCopia(why);
    };
    zip_file_t *zf = zip_fopen_index(m_zip, zip_uint64_t(membre.index), 0);
    // An open failure on an encrypted member names it rather than giving libzip's generic text.
    if (!zf)
        fail(membre.xifrat ? errorMembreXifrat(m_nom, membre.nom) : errorZip(m_nom, m_zip));
    // The total is the declared size, so the window's fraction is based on what the archive
    // claims.
    if (progres) {
        progres->total = membre.mida;
        progres->fet = 0;
    }
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 written = 0;
    for (;;) {
        // One byte beyond the declared size is enough to know it lies.
        const qint64 ask = qMin<qint64>(buffer.size(), membre.mida - written + 1);
        const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(ask));
        if (n < 0) {
            const QString why = errorZip(m_nom, zip_file_get_error(zf));
            zip_fclose(zf);
            fail(why);
        }
        if (n == 0)
            break;
        if (written + n > membre.mida) {
            zip_fclose(zf);
            fail(textCopiaSeg(QStringLiteral("Mida3"),
                "The database in the archive is larger than it declares."));
        }
        // Loops on short writes and retries when interrupted (EINTR).
        for (zip_int64_t off = 0; off < n;) {
            const ssize_t w = ::write(fd, buffer.constData() + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const QString why = errorSistema(target, errno);
                zip_fclose(zf);
                fail(why);
            }
            off += w;
        }
        written += n;
        if (progres)
            progres->fet = written;
        // The stop flag is checked once per block of up to 1 MiB, and the partial file is removed.
        if (progres && progres->aturar) {
            zip_fclose(zf);
            fail(ErrorAturada().text());
        }
    }
    // A stream that ends early without a CRC error is still not the member.
    const int closed = zip_fclose(zf);
    if (closed != 0 || written != membre.mida)
        fail(errorArxiuMalmes(m_nom));
    // The data reaches the disc before the call returns. A failed close also unlinks the target,
    // since its contents cannot be trusted.
    if (::fsync(fd) != 0)
        fail(errorSistema(target, errno));
    if (::close(fd) != 0) {
        ::unlink(path.constData());
        throw ErrorCopia(errorSistema(target, errno));
    }
}

} // namespace vz
