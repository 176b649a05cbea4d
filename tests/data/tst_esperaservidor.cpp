// Calls handed from the window's thread to a worker: results and errors come back, and a call
// given up on a hung server holds only its own connection, never the calls of another one.

#include "data/Connexio.h"
#include "data/EsperaServidor.h"

#include <QThread>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace vz;

namespace {

// Holds a call as a server that does not answer would, until opened.
class Porta
{
public:
    void esperar()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_obert.wait(lock, [this] { return m_oberta; });
    }
    void obrir()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_oberta = true;
        m_obert.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_obert;
    bool m_oberta = false;
};

bool esSensResposta(const std::function<void()> &crida)
{
    try {
        crida();
    } catch (const fb::DbError &e) {
        return e.isNetworkError();
    }
    return false;
}

} // namespace

class TstEsperaServidor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_abans = std::exchange(esperaAbansCaixa(), 200); }
    void cleanupTestCase() { esperaAbansCaixa() = m_abans; }

    void resultsAndErrorsComeBack()
    {
        Connexio con;
        for (int i = 0; i < 3; ++i) {
            std::thread::id fil;
            const int valor = ambEspera<int>(con, [&fil, i] {
                fil = std::this_thread::get_id();
                return 40 + i;
            });
            QCOMPARE(valor, 40 + i);
            QVERIFY(fil != std::this_thread::get_id());
        }
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            executarAmbEspera(con, [] { throw std::runtime_error("fallada"); }));
        // A failed call leaves the connection free.
        QCOMPARE(ambEspera<int>(con, [] { return 7; }), 7);
    }

    void aHungCallHoldsOnlyItsConnection()
    {
        Connexio penjada;
        Connexio altra;
        auto porta = std::make_shared<Porta>();
        QElapsedTimer rellotge;
        rellotge.start();
        QVERIFY(esSensResposta([&] { executarAmbEspera(penjada, [porta] { porta->esperar(); }); }));
        QVERIFY(rellotge.elapsed() < 5000);
        // Given up: the same connection refuses at once, another one works meanwhile, again
        // and again, and so does a third while the first is still held.
        rellotge.restart();
        QVERIFY(esSensResposta([&] { executarAmbEspera(penjada, [] {}); }));
        QVERIFY(rellotge.elapsed() < 100);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(ambEspera<int>(altra, [i] { return i; }), i);
        Connexio tercera;
        QCOMPARE(ambEspera<int>(tercera, [] { return 3; }), 3);
        porta->obrir();
        // Once the held call has ended, its connection serves calls again.
        QTRY_VERIFY(!penjada.ocupada());
        QCOMPARE(ambEspera<int>(penjada, [] { return 1; }), 1);
    }

    void manyHungCallsAtOnce()
    {
        // More calls held than workers kept idle: each still runs, each is given up, and all
        // connections work again once the server answers.
        auto porta = std::make_shared<Porta>();
        std::vector<std::unique_ptr<Connexio>> connexions;
        for (int i = 0; i < 4; ++i) {
            connexions.push_back(std::make_unique<Connexio>());
            QVERIFY(esSensResposta(
                [&] { executarAmbEspera(*connexions.back(), [porta] { porta->esperar(); }); }));
        }
        Connexio lliure;
        QCOMPARE(ambEspera<int>(lliure, [] { return 5; }), 5);
        porta->obrir();
        for (auto &con : connexions) {
            QTRY_VERIFY(!con->ocupada());
            QCOMPARE(ambEspera<int>(*con, [] { return 2; }), 2);
        }
    }

private:
    int m_abans = 0;
};

QTEST_GUILESS_MAIN(TstEsperaServidor)
#include "tst_esperaservidor.moc"
