#include "app/SenyalsFi.h"

#include "users/Entorn.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vz {

#ifdef Q_OS_UNIX
namespace {

int g_canal[2] = {-1, -1};

// Only async-signal-safe work here: the loop does the rest when it reads the byte.
void avisar(int)
{
    const char c = 1;
    (void)!write(g_canal[1], &c, 1);
}

} // namespace

void capturarSenyalsFi()
{
    // A second call only puts the handlers back: a new attachment of the engine takes them.
    if (g_canal[0] < 0) {
        if (pipe2(g_canal, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        auto *lector = new QSocketNotifier(g_canal[0], QSocketNotifier::Read, qApp);
        QObject::connect(lector, &QSocketNotifier::activated, qApp, [] {
            char c;
            while (read(g_canal[0], &c, 1) > 0) {
            }
            AcabarPrograma();
        });
    }
    struct sigaction accio = {};
    accio.sa_handler = avisar;
    sigemptyset(&accio.sa_mask);
    accio.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &accio, nullptr);
    sigaction(SIGINT, &accio, nullptr);
}
#else
void capturarSenyalsFi()
{
}
#endif

} // namespace vz
