#include "data/EsperaServidor.h"

#include "core/UiHooks.h"
#include "data/Connexio.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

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

// Threads kept between calls: a day switch over a quick server took longer to start its thread
// than to read the day. A worker that a given-up call still holds is simply not idle: the next
// call takes another one or starts one.
class Obrers
{
public:
    // Runs `feina` on an idle worker, then `acabat`. The worker is idle again before `acabat`
    // runs, so that the caller's next call finds it.
    void encarregar(std::function<void()> feina, std::function<void()> acabat)
    {
        std::shared_ptr<Obrer> obrer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_lliures.empty()) {
                obrer = std::move(m_lliures.back());
                m_lliures.pop_back();
            }
        }
        const bool nou = !obrer;
        if (nou)
            obrer = std::make_shared<Obrer>();
        {
            std::lock_guard<std::mutex> lock(obrer->mutex);
            obrer->feina = std::move(feina);
            obrer->acabat = std::move(acabat);
        }
        if (nou)
            std::thread([this, obrer] { bucle(obrer); }).detach();
        else
            obrer->te.notify_one();
    }

private:
    struct Obrer
    {
        std::mutex mutex;
        std::condition_variable te;
        std::function<void()> feina;
        std::function<void()> acabat;
    };
    // Idle threads beyond these end.
    static constexpr std::size_t kMaxLliures = 2;

    void bucle(const std::shared_ptr<Obrer> &obrer)
    {
        for (;;) {
            std::function<void()> feina;
            std::function<void()> acabat;
            {
                std::unique_lock<std::mutex> lock(obrer->mutex);
                obrer->te.wait(lock, [&] { return bool(obrer->feina); });
                feina = std::exchange(obrer->feina, nullptr);
                acabat = std::exchange(obrer->acabat, nullptr);
            }
            feina(); // throws nothing: it keeps what it caught for its caller
            feina = nullptr; // what it holds goes on this thread, not in a later call
            bool seguir = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_lliures.size() < kMaxLliures) {
                    m_lliures.push_back(obrer);
                    seguir = true;
                }
            }
            acabat();
            if (!seguir)
                return;
        }
    }

    std::mutex m_mutex;
    std::vector<std::shared_ptr<Obrer>> m_lliures;
};

// Never destroyed: a worker may still be running when the program ends.
Obrers &obrers()
{
    static Obrers *o = new Obrers;
    return *o;
}

// The connections held by a call given up without a word (window's thread only).
std::set<const Connexio *> &abandonadesEnSilenci()
{
    static std::set<const Connexio *> connexions;
    return connexions;
}

// Waits for the call that holds `con` to end, the box showing after the usual while.
bool esperarLliure(const Connexio &con, const UiHooks &ui)
{
    const auto lliure = [&con] { return !con.ocupada(); };
    QDeadlineTimer fins(esperaAbansCaixa());
    while (!lliure() && !fins.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!lliure())
        ui.waitServer(lliure);
    return lliure();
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
    // A call given up earlier still holds the connection. Once the user has been told, the
    // next call says so at once; after a call given up without a word, the next one that may
    // show the box waits as any call on a silent server does (the box, "Cancelar" gives up).
    if (!con.ocupada()) {
        abandonadesEnSilenci().erase(&con);
    } else if (espera == Espera::Silenciosa || !abandonadesEnSilenci().contains(&con)) {
        sensResposta();
    } else {
        const bool lliure = esperarLliure(con, *ui);
        abandonadesEnSilenci().erase(&con);
        if (!lliure)
            sensResposta();
    }
    auto estat = std::make_shared<Feina>();
    obrers().encarregar(
        [&con, estat, feina = std::move(feina)] {
            con.setOcupant(std::this_thread::get_id());
            try {
                feina();
            } catch (...) {
                estat->error = std::current_exception(); // read only once `fet` is seen
            }
            con.setOcupant({});
        },
        [estat] {
            std::lock_guard<std::mutex> lock(estat->mutex);
            estat->fet = true;
            estat->acabada.notify_all();
        });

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
        if (!estat->fet) {
            if (espera == Espera::Silenciosa)
                abandonadesEnSilenci().insert(&con);
            else
                abandonadesEnSilenci().erase(&con);
            sensResposta(); // the thread ends by itself; what it did is read again next time
        }
    }
    acabar();
}

} // namespace vz
