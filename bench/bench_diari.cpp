// The daily view's day switch on the bulk database (about 3 million Diari rows): the day book
// load, the models and views that follow it, and the repaint, as one step of holding a key on
// the calendar. Goal: a whole switch under 16 ms, one frame at 60 Hz.
// Shares the bulk database of bench_diabook (build/bench/diabook-db, made once; the two cannot
// run at the same time, the embedded engine holds the file). Run: build/bench/bench_diari;
// BENCH_SWITCHES sets the number of random user-days (default 3000).

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariMarques.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/TestDb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace vz;
using namespace vz::bench;

namespace {

// A program folder on the bulk database, the default schedule and breaks, and the daily view
// in a window of the size the main window gives it.
struct Program
{
    QTemporaryDir dir;
    std::unique_ptr<TDades> dades;
    std::unique_ptr<TfrmDiari> frm;
    QList<int> users;
    QDate first;
    QDate last;
    QRandomGenerator rnd { 1958 };

    // `server`: the settings' "Servidor", a closed port for the embedded engine or the
    // private server's "localhost/<port>".
    Program(const QString &database, const QString &server)
    {
        QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cat.lng1"),
            dir.filePath("Zivera300.lng1"));
        setDirAplicacio(dir.path());
        const QString ini = dir.filePath("Zivera300.ini");
        EscriureIni(ini, "Directoris", { "Servidor", "DirServ" },
            QStringList { server, QFileInfo(database).absolutePath() + u'/' });
        EscriureIni(ini, "Descans", { "D1", "D2", "D3", "D4", "D5" },
            QStringList { "0", "-1", "14", "-1", "18" });
        QDir(dir.path()).mkpath("Dades");
        LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
        hores.setFileName(dir.filePath("Dades/Hores.Cds"));
        hores.createEmpty();
        for (int m = 9 * 60; m < 14 * 60; m += 30)
            hores.append({ QTime(m / 60, m % 60) });
        for (int m : { 14 * 60, 16 * 60, 16 * 60 + 30, 17 * 60, 17 * 60 + 30, 18 * 60 })
            hores.append({ QTime(m / 60, m % 60) });
        hores.save();

        dades = std::make_unique<TDades>();
        setDades(dades.get());
        const UsuarisBulk bulk = usuarisBulk(*dades);
        users = bulk.users;
        first = bulk.first;
        last = bulk.last;
        dades->UsuariVist = users.value(0);
        dades->sdVisUs->setParam("Codi1", 0);
        dades->sdVisUs->setParam("Codi2", 10);
        dades->sdVisUs->open();

        frm = std::make_unique<TfrmDiari>(*dades);
        frm->resize(804, 640); // the main window's 900 less its side bar
        frm->show();
        frm->Mostrar();
        QCoreApplication::processEvents();
        image = QImage(frm->size() * frm->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(frm->devicePixelRatioF());
    }
    ~Program()
    {
        frm.reset();
        setDades(nullptr);
        dades.reset();
        setDirAplicacio({});
    }
    std::pair<int, QDate> userDay()
    {
        return { users[rnd.bounded(int(users.size()))],
            first.addDays(rnd.bounded(int(first.daysTo(last)) + 1)) };
    }
    // What the user waits for: queued work done (the window repaints what changed), then every
    // pixel of the frame rendered once more into an image, so the figure is an upper bound.
    void paint()
    {
        QCoreApplication::processEvents();
        // Closed line editors go as the event loop would take them; this bench runs no loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frm->render(&image);
    }
    QImage image;
};

Program *g_program = nullptr;

// A day picked on the calendar: the switch as the calendar runs it, then the repaint. `nom`:
// "day switch" with the calendar's busy days read as the program does, another name without.
double daySwitch(Program &p, const std::string &nom)
{
    const auto [u, day] = p.userDay();
    p.dades->UsuariVist = u;
    const auto t0 = Clock::now();
    p.frm->Calendari->setDataSeleccionada(day);
    p.frm->CalendariDaySelect(day);
    const double load = microsSince(t0);
    const auto t1 = Clock::now();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    record(nom + ": then the window's own repaint", microsSince(t1));
    const auto t2 = Clock::now();
    p.frm->render(&p.image);
    record(nom + ": then a full frame render", microsSince(t2));
    const double all = microsSince(t0);
    record(nom + ": load + models + views", load);
    record(nom + ": whole, full frame painted", all);
    return all;
}

// With and without the calendar's busy days in the same run, by turns, each on its own
// random user-day (every switch changes the user, so the marks are read at each one).
void BM_DaySwitch(benchmark::State &state)
{
    Program &p = *g_program;
    bool marquesPrimer = true;
    for (auto _ : state) {
        double all = 0;
        for (const bool marques : { marquesPrimer, !marquesPrimer }) {
            p.frm->Marques->setActiu(marques);
            QCoreApplication::processEvents();
            all += daySwitch(p, marques ? "day switch" : "day switch, no calendar marks");
            if (marques) {
                // What follows the switch once the key is let go: the three months' marks read
                // and the calendar painted with them.
                const auto t0 = Clock::now();
                p.frm->Marques->actualitzar();
                p.frm->Calendari->repaint();
                record(
                    "calendar marks: read + calendar repainted, after the wait", microsSince(t0));
            }
        }
        marquesPrimer = !marquesPrimer;
        state.SetIterationTime(all / 1e6);
    }
    p.frm->Marques->setActiu(true);
}

// The keys held on the calendar: each press selects the next day (or week) and loads it.
void BM_HoldKey(benchmark::State &state, Qt::Key key, const char *name)
{
    Program &p = *g_program;
    p.frm->Calendari->setDataSeleccionada(p.first);
    p.frm->CalendariDaySelect(p.first);
    p.frm->Calendari->setFocus();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QTest::keyClick(p.frm->Calendari, key);
        p.paint();
        const double all = microsSince(t0);
        record(name, all);
        state.SetIterationTime(all / 1e6);
    }
}

// The repaint alone, for scale.
void BM_Repaint(benchmark::State &state)
{
    Program &p = *g_program;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        record("no change: events", microsSince(t0));
        const auto t1 = Clock::now();
        p.frm->render(&p.image);
        record("no change: full frame render", microsSince(t1));
        const double all = microsSince(t0);
        record("no change: both", all);
        state.SetIterationTime(all / 1e6);
    }
}

void summary()
{
    std::printf(
        "\n%-56s %8s %10s %10s %10s\n", "variant", "samples", "median ms", "p99 ms", "max ms");
    for (const auto &[name, v] : bench::samples())
        std::printf("%-56s %8zu %10.3f %10.3f %10.3f\n", name.c_str(), v.size(),
            percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000, percentile(v, 1.0) / 1000);
    const auto &whole = bench::samples()["day switch: whole, full frame painted"];
    const std::size_t over = std::size_t(
        std::count_if(whole.begin(), whole.end(), [](double us) { return us >= 16000; }));
    std::printf("\nday switches at or over 16 ms: %zu of %zu\n", over, whole.size());
    const auto &bare = bench::samples()["day switch, no calendar marks: whole, full frame painted"];
    if (!bare.empty() && !whole.empty())
        std::printf("calendar marks on / off, whole switch: median %.2fx, p99 %.2fx (goal 1.1x)\n",
            percentile(whole, 0.5) / percentile(bare, 0.5),
            percentile(whole, 0.99) / percentile(bare, 0.99));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    bench::answerDialogsOnStderr();
    try {
        // BENCH_SERVER=1: through the private test server (scripts/fbserver start build/fbserver).
        QString server = QStringLiteral("localhost/%1").arg(test::silentPort());
        if (qEnvironmentVariableIntValue("BENCH_SERVER") > 0) {
            const test::PrivateServer s = test::PrivateServer::find();
            if (!s.isRunning())
                throw std::runtime_error(
                    "BENCH_SERVER=1 but no private server (scripts/fbserver start build/fbserver)");
            server = s.server();
        }
        Program program(bulkDatabase(), server);
        g_program = &program;
        std::printf("%lld users, days %s to %s, %s\n", qlonglong(program.users.size()),
            qPrintable(program.first.toString(Qt::ISODate)),
            qPrintable(program.last.toString(Qt::ISODate)),
            program.dades->ConAgenda().usesEmbedded() ? "embedded engine" : "server");
        for (int i = 0; i < iterations(300); ++i) { // warm the engine's and the system's caches
            const auto [u, day] = program.userDay();
            program.dades->UsuariVist = u;
            program.frm->CalendariDaySelect(day);
        }
        const int n = qEnvironmentVariableIntValue("BENCH_SWITCHES") > 0
            ? qEnvironmentVariableIntValue("BENCH_SWITCHES")
            : 3000;
        benchmark::RegisterBenchmark("DaySwitch", BM_DaySwitch)
            ->Iterations(iterations(n))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        // Within the bulk data's ten years: about 500 weeks, 100 months.
        benchmark::RegisterBenchmark(
            "HoldDown", BM_HoldKey, Qt::Key_Down, "calendar: Down held (next week)")
            ->Iterations(iterations(std::min(n / 6, 500)))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            "HoldPageDown", BM_HoldKey, Qt::Key_PageDown, "calendar: Page Down held (next month)")
            ->Iterations(iterations(std::min(n / 30, 100)))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("Repaint", BM_Repaint)
            ->Iterations(iterations(n / 3))
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
        summary();
        std::printf("widgets in the grid's viewport at the end: %lld\n",
            qlonglong(program.frm->DBCtrlGrid1->viewport()->children().size()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    benchmark::Shutdown();
    return 0;
}
