/*
 * Guards against a second running copy: the constructor joins folder and name into a lock-file
 * path, adquirir creates and opens that file once and tries a non-blocking exclusive flock, and
 * the destructor closes the descriptor, which drops the lock.
 */
#include "app/InstanciaUnica.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace vz {

InstanciaUnica::InstanciaUnica(const QString &name, const QString &folder)
    : m_path(QDir(folder).filePath(name))
{ }

InstanciaUnica::~InstanciaUnica()
{
#ifdef Q_OS_UNIX
    if (m_fd >= 0)
        close(m_fd);
#endif
}

QString InstanciaUnica::runtimeFolder()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

InstanciaUnica::Estat InstanciaUnica::adquirir()
{
#ifdef Q_OS_UNIX
    // The file is opened only on the first call; later calls reuse the descriptor and only retry
    // the lock.
    if (m_fd < 0) {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        m_fd = open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0)
            return Estat::NoCreada;
    }
    if (flock(m_fd, LOCK_EX | LOCK_NB) == 0)
        return Estat::Primera;
    // EWOULDBLOCK means another process holds the lock; any other failure reports NoCreada.
    return errno == EWOULDBLOCK ? Estat::JaOberta : Estat::NoCreada;
#else
#error "single-instance guard not written for this platform"
#endif
}

} // namespace vz
