#include "backup/Zip.h"

#include <QFile>
#include <QFileInfo>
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

void progresZip(zip_t *, double fraction, void *state)
{
    auto *p = static_cast<Progres *>(state);
    p->fet = qint64(fraction * double(p->total.load()));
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

void escriureZip(const QString &archive, const QString &member, const QString &file,
                 Progres *progres)
{
    const QString temp = archive + QStringLiteral(".part");
    QFile::remove(temp);
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!za) {
        zip_error_t e;
        zip_error_init_with_code(&e, error);
        const QString text = zipError(&e);
        zip_error_fini(&e);
        throw ErrorCopia(QStringLiteral("%1: %2").arg(temp, text));
    }
    auto fail = [&](const QString &why) {
        zip_discard(za);
        QFile::remove(temp);
        throw ErrorCopia(why);
    };
    zip_source_t *src = zip_source_file(za, QFile::encodeName(file).constData(), 0, -1);
    if (!src)
        fail(QStringLiteral("%1: %2").arg(file, zipError(za)));
    const zip_int64_t index = zip_file_add(za, member.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        zip_source_free(src);
        fail(zipError(za));
    }
    if (zip_set_file_compression(za, zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
        fail(zipError(za));
    if (progres) {
        progres->total = QFileInfo(file).size();
        progres->fet = 0;
        zip_register_progress_callback_with_state(za, 0.01, progresZip, nullptr, progres);
    }
    if (zip_close(za) != 0) {
        const QString text = zipError(za);
        fail(QStringLiteral("%1: %2").arg(archive, text));
    }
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
        const zip_int64_t n = zip_fread(zf, buffer.data(), zip_uint64_t(buffer.size()));
        if (n < 0) {
            const QString why = zipError(zip_file_get_error(zf));
            zip_fclose(zf);
            fail(why);
        }
        if (n == 0)
            break;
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
