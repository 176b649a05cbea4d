// Missed alarms and the iCalendar export on the bulk database (about 2.8 million Diari rows):
// the login's list over the last 31 days, and a month and a year of one user's diary read and
// written as an .ics file, each for a random user and day. See bench/README.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/AvisosPendents.h"
#include "data/diari/DiariInterval.h"
#include "reports/Icalendar.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace vz;
using namespace vz::bench;

namespace {

BulkProgram *g_program = nullptr;

// A day with a full year of diary before it.
QDate dayAfterAYear()
{
    return g_program->day(g_program->first.addYears(1));
}

void missedAlarms(benchmark::State &state)
{
    qsizetype lines = 0;
    for (auto _ : state) {
        const QDateTime ara(dayAfterAYear(), QTime(12, 0));
        const int user = g_program->user();
        const auto t0 = Clock::now();
        lines += avisosPendents(*g_program->dades, user, iniciAvisosPendents({}, ara), ara).size();
        record("missed alarms: 31 days at login", microsSince(t0));
    }
    state.counters["lines"] = benchmark::Counter(double(lines), benchmark::Counter::kAvgIterations);
}

void exportIcs(benchmark::State &state, int days, const char *name)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QDate fins = dayAfterAYear();
        CalendariIcs c;
        c.usuari = g_program->user();
        c.marcaTemps = QDateTime::currentDateTimeUtc();
        for (int m = 9 * 60; m <= 18 * 60; m += 30)
            c.hores << QTime(m / 60, m % 60);
        const auto t0 = Clock::now();
        c.diari = llegirDiariInterval(*g_program->dades, c.usuari, fins.addDays(1 - days), fins);
        bytes += escriureIcs(c).size();
        record(name, microsSince(t0));
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(missedAlarms)->Unit(benchmark::kMillisecond)->Iterations(iterations(300));
BENCHMARK_CAPTURE(exportIcs, month, 31, "iCalendar: a month read + written")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(100));
BENCHMARK_CAPTURE(exportIcs, year, 365, "iCalendar: a year read + written")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(iterations(20));

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    BulkProgram program(bulkDatabase(), 2026);
    program.open();
    g_program = &program;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto &[name, v] : samples())
        std::printf("%-36s median %8.2f ms   p99 %8.2f ms\n", name.c_str(),
            percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000);
    g_program = nullptr;
    return 0;
}
