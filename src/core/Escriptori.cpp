#include "core/Escriptori.h"

#include <QByteArrayList>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vz {

namespace {

QStringList &obridor()
{
    static QStringList command { QStringLiteral("xdg-open") };
    return command;
}

#ifdef Q_OS_UNIX
// Only async-signal-safe calls: this runs between fork and exec.
void closeAbove2Except(int keep)
{
#if defined(__linux__) && defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
    if ((keep <= 3 || close_range(3, keep - 1, 0) == 0) && close_range(keep + 1, ~0U, 0) == 0)
        return;
#endif
    const long max = sysconf(_SC_OPEN_MAX);
    for (long fd = 3; fd < (max > 0 ? max : 1024); ++fd) {
        if (fd != keep)
            close(static_cast<int>(fd));
    }
}

bool spawnDetached(const QStringList &command)
{
    QByteArrayList args;
    for (const QString &a : command)
        args << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec, so that no other child started meanwhile keeps the pipe open and the read
    // below waiting.
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(pipefd[0]);
        close(pipefd[1]);
        return false;
    }
    if (child == 0) {
        // The intermediate child detaches the opener so it outlives us and leaves no zombie.
        setsid();
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            const int report = pipefd[1];
            closeAbove2Except(report);
            fcntl(report, F_SETFD, FD_CLOEXEC);
            // The mask survives exec: the opener must end on a signal like any program.
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execvp(argv[0], argv.data());
            const char failed = 1;
            (void)!write(report, &failed, 1);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    close(pipefd[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // The report pipe closes on a successful exec; a byte means exec failed.
    char failed = 0;
    ssize_t n;
    while ((n = read(pipefd[0], &failed, 1)) < 0 && errno == EINTR) { }
    close(pipefd[0]);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}
#endif

} // namespace

bool obrirAmbEscriptori(const QString &target)
{
    // A leading "-" would be read by the opener as an option, not as what to open.
    if (target.isEmpty() || target.startsWith(QLatin1Char('-')))
        return false;
#ifdef Q_OS_UNIX
    QStringList command = obridor();
    command << target;
    return spawnDetached(command);
#else
    const bool isUrl = target.contains(QLatin1Char(':')) && !QFileInfo::exists(target);
    return QDesktopServices::openUrl(isUrl ? QUrl(target) : QUrl::fromLocalFile(target));
#endif
}

void setObridorEscriptori(const QStringList &command)
{
    obridor() = command;
}

} // namespace vz
