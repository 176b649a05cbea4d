/*
 * Runs a blocking job on a worker thread while a local event loop keeps the GUI thread painting. A
 * 100 ms timer copies the shared atomic progress counters to the bar and ends the loop once the
 * worker has set its done flag. The worker's exception is caught there and rethrown on the
 * caller's thread only after the window, bar and cursor are restored.
 */
#include "backup/finestres/Treball.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProgressBar>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

namespace vz {

void executarFora(
    QWidget *window, QProgressBar *bar, Progres *progres, const std::function<void()> &work)
{
    std::atomic<bool> done { false };
    std::exception_ptr failure;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (bar && progres) {
            const qint64 total = progres->total.load();
            // A total of zero gives range 0..0, the bar's busy look; otherwise per mille, e.g. fet
            // 250 of total 1000 gives 250.
            bar->setRange(0, total > 0 ? 1000 : 0);
            if (total > 0)
                bar->setValue(int(progres->fet.load() * 1000 / total));
        }
        if (done)
            loop.quit();
    });
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (bar) {
        bar->setRange(0, 0);
        bar->show();
    }
    const bool wasEnabled = window ? window->isEnabled() : false;
    if (window)
        window->setEnabled(false);
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    tick.start();
    // Painting and timers go on; the disabled window takes no clicks meanwhile.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker holds references to these locals, so it must be joined before they go out of
    // scope.
    worker.join();
    if (window)
        window->setEnabled(wasEnabled);
    if (bar)
        bar->hide();
    QGuiApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

QString textBoto(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return out;
}

} // namespace vz
