#include "core/FitxerIni.h"

#include "core/Idioma.h"
#include "core/IniDocument.h"
#include "core/Missatges.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <mutex>
#include <optional>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

void errorAcces(const QString &path)
{
    MissatgeError(textIntern(TextIntern::ErrorAcces) + QDir::toNativeSeparators(path));
}

// Empty optional when the file exists and cannot be read; empty bytes when it is missing.
std::optional<QByteArray> readIfPresent(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists())
        return QByteArray();
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool readOnly(const QString &path)
{
    QFileInfo info(path);
    // The owner's write bit is the file's read-only mark; it holds even for a superuser.
    return info.exists() && !(info.permissions() & QFileDevice::WriteOwner);
}

// Writes `content` in place of `path`, whole or not at all. The file keeps its group and mode,
// whoever writes it; in a folder shared by a group (group-writable, new files taking its
// group) it is the group's to read and change, and nobody else's.
bool desar(const QString &path, const QByteArray &content)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before
    {
    };
    const bool existed = ::stat(name.constData(), &before) == 0;
    struct stat folder
    {
    };
    const bool shared
        = ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0
        && (folder.st_mode & S_ISGID) && (folder.st_mode & S_IWGRP);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return false;
    struct stat after
    {
    };
    if (::stat(name.constData(), &after) != 0)
        return false;
    const gid_t group = shared ? folder.st_gid : existed ? before.st_gid : after.st_gid;
    mode_t mode = existed ? before.st_mode & 07777 : after.st_mode & 07777;
    if (shared)
        mode = (mode | S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) & ~mode_t(S_IRWXO);
    if (after.st_gid != group)
        (void)::chown(name.constData(), uid_t(-1), group);
    if ((after.st_mode & 07777) != mode)
        (void)::chmod(name.constData(), mode);
    return true;
}

} // namespace

bool LlegirIni(
    const QString &path, const QString &section, const QStringList &keys, QStringList &values)
{
    values = QStringList(keys.size(), QString());
    const auto bytes = readIfPresent(path);
    if (!bytes) {
        errorAcces(path);
        return false;
    }
    if (bytes->isEmpty())
        return true;
    const IniDocument doc = IniDocument::fromBytes(*bytes);
    for (int i = 0; i < keys.size(); ++i)
        values[i] = doc.value(section, keys[i]);
    return true;
}

bool EscriureIni(
    const QString &path, const QString &section, const QStringList &keys, const QStringList &values)
{
    if (keys.size() != values.size())
        return false;
    // The file holds Windows-1252: a value it cannot hold would come back changed.
    for (const QString &value : values) {
        if (!TextDesable(value))
            return false;
    }
    // Read, changed and replaced whole: a write of another thread of this process (the
    // automatic backup's record) in between would be lost. The box comes after, outside.
    bool written = false;
    {
        static std::mutex escriptura;
        const std::lock_guard<std::mutex> lock(escriptura);
        const auto bytes = readIfPresent(path);
        if (bytes && !readOnly(path)) {
            IniDocument doc = IniDocument::fromBytes(*bytes);
            for (int i = 0; i < keys.size(); ++i)
                doc.setValue(section, keys[i], values[i]);
            written = desar(path, doc.toBytes());
        }
    }
    if (!written)
        errorAcces(path);
    return written;
}

QString textIni(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool EscriureIni(const QString &path, const QString &section, const QStringList &keys,
    const QVariantList &values)
{
    QStringList texts;
    for (const QVariant &v : values)
        texts << textIni(v);
    return EscriureIni(path, section, keys, texts);
}

QByteArray LlegirFitxer(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {};
    return content;
}

void EscriureFitxer(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
}

unsigned modePrivat(const QString &folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return 0600;
    return (st.st_mode & S_IWGRP) && !(st.st_mode & S_IWOTH) ? 0660 : 0600;
}

void EscriureFitxerPrivat(const QString &path, const QByteArray &content)
{
    // The temporary file renamed into place is the file: its mode is set on it while empty.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly)
        && ::fchmod(file.handle(), modePrivat(QFileInfo(path).absolutePath())) == 0
        && file.write(content) == content.size() && file.commit();
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace vz

namespace vz {

bool CopiarFitxer(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray content = source.readAll();
    if (source.error() != QFileDevice::NoError)
        return false;
    return desar(to, content);
}

} // namespace vz
