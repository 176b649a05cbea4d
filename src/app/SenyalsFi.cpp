/*
 * Routes SIGTERM, SIGINT and SIGHUP to the GUI thread through a pipe. bloquejarSenyalsFi must run
 * first and capturarSenyalsFi must run after qApp exists. A detached thread waits with sigwait and
 * writes one byte for each signal. A QSocketNotifier on the read end drains the pipe and calls the
 * callback.
 */
#include "app/SenyalsFi.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>
#endif

namespace vz {

#ifdef Q_OS_UNIX
namespace {

// The same set is used for both the mask and sigwait.
sigset_t senyalsFi()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

// The pipe's two ends stay -1 until they are created; the read end also guards against a second
// setup.
int g_canal[2] = { -1, -1 };

} // namespace

void bloquejarSenyalsFi()
{
    const sigset_t set = senyalsFi();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void capturarSenyalsFi(std::function<void()> enFi)
{
    // Non-blocking ends let the drain loop stop and keep a write to a full pipe from waiting.
    if (g_canal[0] >= 0 || pipe2(g_canal, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto *lector = new QSocketNotifier(g_canal[0], QSocketNotifier::Read, qApp);
    QObject::connect(lector, &QSocketNotifier::activated, qApp, [enFi = std::move(enFi)] {
        char c;
        // Several signals that are pending together give a single call.
        while (read(g_canal[0], &c, 1) > 0) { }
        enFi();
    });
    // The pipe's write end is only ever written here; a full pipe already holds a request.
    std::thread([] {
        const sigset_t set = senyalsFi();
        for (;;) {
            int signal = 0;
            if (sigwait(&set, &signal) != 0)
                continue;
            const char c = 1;
            (void)!write(g_canal[1], &c, 1);
        }
    }).detach();
}
#else
void bloquejarSenyalsFi()
{ }

void capturarSenyalsFi(std::function<void()>)
{ }
#endif

} // namespace vz
