// The team's day on the bulk database (50 users, ten years): the page filled for every user
// (the read of the day, the table, the columns as the settings keep them, the first paint) and
// a day switch with Page Down as the user presses it, each to the frame painted whole.
// Goals: filled under 100 ms, a day switch under 50 ms. Shares the bulk database of
// bench_diabook. Run: build/bench/bench_diaequip; BENCH_SWITCHES sets the day switches
// (default 1000; the fills are a fifth of them).

#include "data/Dades.h"
#include "diary/DiaEquip.h"
#include "diary/DiaEquipModel.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTableView>
#include <QTest>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

namespace {

struct Equip
{
    BulkProgram program { bulkDatabase(), 1958 };
    std::unique_ptr<TfrmDiaEquip> frm;
    QImage image;

    Equip()
    {
        QList<QTime> franges;
        for (int m = 9 * 60; m <= 18 * 60; m += 30)
            franges << QTime(m / 60, m % 60);
        program.folder.writeHours(franges);
        TDades &d = program.open();
        d.ObrirVisibles(0, 1000); // every user: the widest team
        d.DiaActiu = program.day(program.first);
        frm = std::make_unique<TfrmDiaEquip>(d);
        frm->resize(1280, 800);
        frm->show();
        frm->Mostrar();
        image = QImage(frm->size(), QImage::Format_ARGB32_Premultiplied);
    }
    ~Equip() { frm.reset(); }
    void paint()
    {
        QCoreApplication::processEvents();
        frm->render(&image);
    }
};

Equip *g_equip = nullptr;

void BM_Fill(benchmark::State &state)
{
    Equip &e = *g_equip;
    for (auto _ : state) {
        e.frm->Amagar();
        e.program.dades->DiaActiu = e.program.day(e.program.first);
        QCoreApplication::processEvents();
        const auto t0 = Clock::now();
        e.frm->Mostrar();
        e.paint();
        const double all = microsSince(t0);
        record("team's day: filled and painted", all);
        state.SetIterationTime(all / 1e6);
    }
}

void BM_DaySwitch(benchmark::State &state)
{
    Equip &e = *g_equip;
    e.frm->mostrarDia(e.program.first);
    e.frm->Graella->setFocus();
    for (auto _ : state) {
        if (e.frm->dia() >= e.program.last)
            e.frm->mostrarDia(e.program.first);
        const auto t0 = Clock::now();
        QTest::keyClick(e.frm->Graella, Qt::Key_PageDown);
        const double load = microsSince(t0);
        e.paint();
        const double all = microsSince(t0);
        record("team's day: Page Down, read + table", load);
        record("team's day: Page Down, painted", all);
        state.SetIterationTime(all / 1e6);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    answerDialogsOnStderr();
    try {
        Equip equip;
        g_equip = &equip;
        std::printf("%d columns, %d rows\n", equip.frm->model()->columnCount(),
            equip.frm->model()->rowCount());
        const int n = qEnvironmentVariableIntValue("BENCH_SWITCHES") > 0
            ? qEnvironmentVariableIntValue("BENCH_SWITCHES")
            : 1000;
        for (int i = 0; i < iterations(50); ++i) // warm the caches
            equip.frm->canviarDia(1);
        benchmark::RegisterBenchmark("Fill", BM_Fill)
            ->Iterations(iterations(n / 5))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("DaySwitch", BM_DaySwitch)
            ->Iterations(iterations(n))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        std::printf("\n");
        for (const auto &[name, v] : samples())
            std::printf("%-40s %6zu samples  median %8.2f ms  p99 %8.2f ms\n", name.c_str(),
                v.size(), percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000);
        std::printf("goals: filled under 100 ms, a day switch under 50 ms\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
