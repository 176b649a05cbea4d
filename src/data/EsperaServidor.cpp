#include "data/EsperaServidor.h"

#include "core/UiHooks.h"
#include "data/Connexio.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace vz {

namespace {

// Shared by the caller and the thread: the thread may outlive a caller that gave it up.
struct Feina
{
    std::mutex mutex;
    std::condition_variable acabada;
    bool fet = false;
    std::exception_ptr error;
};

[[noreturn]] void sensResposta()
{
    throw fb::DbError(QStringLiteral("The database server does not answer"), 0, 0, true);
}

} // namespace

int &esperaAbansCaixa()
{
    static int ms = 1000;
    return ms;
}

void executarAmbEspera(Connexio &con, std::function<void()> feina, Espera espera)
{
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        feina();
        return;
    }
    // Without windows there is no box to show: the call is given up quietly.
    const UiHooks *ui = uiHooks();
    if (!ui || !ui->waitServer)
        espera = Espera::Silenciosa;
    // A call given up earlier still holds the connection.
    if (con.ocupada())
        sensResposta();
    auto estat = std::make_shared<Feina>();
    std::thread([&con, estat, feina = std::move(feina)] {
        con.setOcupant(std::this_thread::get_id());
        std::exception_ptr error;
        try {
            feina();
        } catch (...) {
            error = std::current_exception();
        }
        con.setOcupant({});
        std::lock_guard<std::mutex> lock(estat->mutex);
        estat->error = error;
        estat->fet = true;
        estat->acabada.notify_all();
    }).detach();

    const auto acabar = [&estat] {
        if (estat->error)
            std::rethrow_exception(estat->error);
    };
    {
        std::unique_lock<std::mutex> lock(estat->mutex);
        if (estat->acabada.wait_for(lock, std::chrono::milliseconds(esperaAbansCaixa()),
                                    [&estat] { return estat->fet; })) {
            lock.unlock();
            acabar();
            return;
        }
    }
    if (espera == Espera::AmbCaixa) {
        ui->waitServer([estat] {
            std::lock_guard<std::mutex> lock(estat->mutex);
            return estat->fet;
        });
    }
    {
        std::lock_guard<std::mutex> lock(estat->mutex);
        if (!estat->fet)
            sensResposta(); // the thread ends by itself; what it did is read again next time
    }
    acabar();
}

} // namespace vz
