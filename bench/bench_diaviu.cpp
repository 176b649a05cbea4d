// How soon a save on one desktop shows on another: two data modules on one fresh database, the
// second storing a line, the first's day book taking it from the engine's event. Measured from
// the end of the second one's save (its commit) to the line on the first one's day book.
// Embedded (both in this process) always; through a Firebird server as well when the private
// test server runs (scripts/fbserver start build/fbserver). See bench/README.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"

#include "BenchSupport.h"
#include "kit/Desktop.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <memory>

using namespace vz;
using namespace vz::bench;

namespace {

const QTime kHora = test::Desktop::ten();

// Two data modules on one fresh database, reached through `server`, showing the same day.
struct TwoDesktops
{
    test::TestDb db;
    test::ProgramFolder program { test::ProgramFolder::Empty };
    std::unique_ptr<TDades> a;
    std::unique_ptr<TDades> b;

    explicit TwoDesktops(const QString &server)
    {
        program.setDatabase(server, db.folder());
        program.writeHours({ kHora });
        test::Sql::addUser(
            *db.attach(QStringLiteral("SYSDBA")), test::Desktop::kUser, QStringLiteral("Bench"));
        a = test::Desktop::open(true);
        b = test::Desktop::open(true);
    }
    ~TwoDesktops()
    {
        a.reset();
        b.reset();
    }
};

void measure(benchmark::State &state, const QString &server, const std::string &name)
{
    TwoDesktops d(server);
    LocalTable &seen = *d.a->csDiari;
    LocalTable &saved = *d.b->csDiari;
    const int row = seen.locate(QStringLiteral("Hora"), kHora);
    int n = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("Nota %1").arg(++n);
        saved.setValue(saved.locate(QStringLiteral("Hora"), kHora), QStringLiteral("Nota"), text);
        saved.post();
        const Clock::time_point t0 = Clock::now();
        QDeadlineTimer bound(5000);
        while (seen.value(row, QStringLiteral("Nota")).toString() != text && !bound.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        const double us = microsSince(t0);
        if (bound.hasExpired()) {
            state.SkipWithError("the save did not show within 5 s");
            break;
        }
        record(name, us);
        state.SetIterationTime(us / 1e6);
    }
}

void BM_SeenEmbedded(benchmark::State &state)
{
    measure(state, QStringLiteral("localhost/%1").arg(test::silentPort()), "embedded, one process");
}

void BM_SeenThroughServer(benchmark::State &state)
{
    const test::PrivateServer s = test::PrivateServer::find();
    if (!s.isRunning()) {
        state.SkipWithError("no private server (scripts/fbserver start build/fbserver)");
        return;
    }
    measure(state, s.server(), "server");
}

BENCHMARK(BM_SeenEmbedded)
    ->UseManualTime()
    ->Iterations(iterations(200))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeenThroughServer)
    ->UseManualTime()
    ->Iterations(iterations(200))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[name, v] : samples())
        std::printf("%-24s commit to shown: median %.2f ms, p99 %.2f ms (%zu saves)\n",
            name.c_str(), percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000, v.size());
    return 0;
}
