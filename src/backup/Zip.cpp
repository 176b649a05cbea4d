#include "backup/Zip.h"

#include "backup/Deflat.h"
#include "backup/Verificar.h"

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>
#include <QStringDecoder>

#include <zip.h>

#include <fcntl.h>
#include <unistd.h>

namespace vz {

namespace {

QString zipError(zip_error_t *error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

QString zipError(zip_t *za)
{
    return zipError(zip_get_error(za));
}


} // namespace

void sincronitzar(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw ErrorCopia(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(errno))));
    const int rc = ::fsync(fd);
    const int saved = errno;
    ::close(fd);
    if (rc != 0)
        throw ErrorCopia(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(strerror(saved))));
}

namespace {

// The member's data already deflated: libzip stores it as it is, with the sizes and CRC given.
struct FontDeflat
{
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
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              zip_source_cmd_t(-1));
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

void escriureZip(const QString &archive, const QString &member, const QString &file,
                 Progres *progres)
{
    const QString temp = archive + QStringLiteral(".part");
    const QString deflated = archive + QStringLiteral(".deflate");
    QFile::remove(temp);
    Deflat d;
    try {
        d = deflarEnParallel(file, deflated, progres);
    } catch (const ErrorCopia &) {
        QFile::remove(deflated);
        throw;
    }
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!za) {
        QFile::remove(deflated);
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = zipError(&e);
        zip_error_fini(&e);
        throw ErrorCopia(QStringLiteral("%1: %2").arg(temp, text));
    }
    auto fail = [&](const QString &why) {
        zip_discard(za);
        QFile::remove(temp);
        QFile::remove(deflated);
        throw ErrorCopia(why);
    };
    auto *state = new FontDeflat(deflated, d, QFileInfo(file).lastModified().toSecsSinceEpoch());
    zip_source_t *src = zip_source_function(za, fontDeflat, state);
    if (!src) {
        delete state;
        fail(zipError(za));
    }
    const zip_int64_t index = zip_file_add(za, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        fail(zipError(za));
    }
    if (zip_close(za) != 0) {
        const QString text = zipError(za);
        fail(QStringLiteral("%1: %2").arg(archive, text));
    }
    QFile::remove(deflated);
    try {
        sincronitzar(temp);
    } catch (const ErrorCopia &) {
        QFile::remove(temp);
        throw;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(archive).constData()) != 0) {
        const QString why = QString::fromLocal8Bit(strerror(errno));
        QFile::remove(temp);
        throw ErrorCopia(QStringLiteral("%1: %2").arg(archive, why));
    }
    sincronitzar(QFileInfo(archive).absolutePath());
}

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

ZipLectura::ZipLectura(const QString &archive)
{
    int error = 0;
    m_zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!m_zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = zipError(&e);
        zip_error_fini(&e);
        throw ErrorCopia(QStringLiteral("%1: %2").arg(archive, text));
    }
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            throw ErrorCopia(zipError(m_zip));
        MembreZip m;
        m.index = int(i);
        m.nomBrut = QByteArray(st.name ? st.name : "");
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

void ZipLectura::extreure(const MembreZip &membre, const QString &target, Progres *progres)
{
    // What the archive declares is checked before a byte is written, and holds it to that.
    const QLocale locale;
    if (membre.mida > kMidaMaximaMembre) {
        throw ErrorCopia(textCopiaSeg(QStringLiteral("Mida2"), "The database in the archive declares %1, "
                                                               "more than any diary holds.")
                             .arg(locale.formattedDataSize(membre.mida)));
    }
    const QStorageInfo disc(QFileInfo(target).absolutePath());
    if (disc.isValid() && membre.mida > disc.bytesAvailable()) {
        throw ErrorCopia(textCopiaSeg(QStringLiteral("Mida1"), "The database in the archive needs %1; "
                                                               "%2 has only %3 free.")
                             .arg(locale.formattedDataSize(membre.mida),
                                  QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                                  locale.formattedDataSize(disc.bytesAvailable())));
    }
    const QByteArray path = QFile::encodeName(target);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw ErrorCopia(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
    auto fail = [&](const QString &why) {
        ::close(fd);
        ::unlink(path.constData());
        throw ErrorCopia(why);
    };
    zip_file_t *zf = zip_fopen_index(m_zip, zip_uint64_t(membre.index), 0);
    if (!zf)
        fail(zipError(m_zip));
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
            const QString why = zipError(zip_file_get_error(zf));
            zip_fclose(zf);
            fail(why);
        }
        if (n == 0)
            break;
        if (written + n > membre.mida) {
            zip_fclose(zf);
            fail(textCopiaSeg(QStringLiteral("Mida3"), "The database in the archive is larger than it declares."));
        }
        for (zip_int64_t off = 0; off < n;) {
            const ssize_t w = ::write(fd, buffer.constData() + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                const QString why = QString::fromLocal8Bit(strerror(errno));
                zip_fclose(zf);
                fail(QStringLiteral("%1: %2").arg(target, why));
            }
            off += w;
        }
        written += n;
        if (progres)
            progres->fet = written;
    }
    // A stream that ends early without a CRC error is still not the member.
    const int closed = zip_fclose(zf);
    if (closed != 0 || written != membre.mida)
        fail(QStringLiteral("%1: %2").arg(target, QStringLiteral("incomplete member")));
    if (::fsync(fd) != 0)
        fail(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
    if (::close(fd) != 0) {
        ::unlink(path.constData());
        throw ErrorCopia(QStringLiteral("%1: %2").arg(target, QString::fromLocal8Bit(strerror(errno))));
    }
}

} // namespace vz
