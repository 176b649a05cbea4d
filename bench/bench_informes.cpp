// The weekly report of a full week: every half-hour slot of all seven days holds a note
// (336 entries). Goals: run the report and show its first page under 200 ms; export the pages
// to PDF under 300 ms. A fresh database with the embedded engine; the weekly datasets are
// queried at every run, as the report does. Run: build/bench/bench_informes.

#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "reports/AuxReport.h"
#include "reports/Renderers.h"

#include "BenchSupport.h"
#include "kit/DataFixture.h"
#include "kit/Sql.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

using namespace vz;
using namespace vz::bench;

namespace {

const QDate kMonday(2026, 3, 2);
constexpr int kUser = 2;

// Builds a fresh database with the report definition copied in and the whole week inserted, opens
// the data module, then sets both weekly datasets to kUser's Monday-to-Sunday range once. Every
// run reuses those parameters.
struct Program : test::DataFixture
{
    std::unique_ptr<TAuxReport> aux;

    Program()
    {
        program.copyFromProgram(QStringLiteral("Aaux.arf"));
        auto att = owner();
        test::Sql::addUser(*att, kUser, QStringLiteral("Bench"));
        auto tr = att->begin(false);
        auto &insert
            = att->prepare(QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, ?, 'N'))"));
        // 48 slots of 1800 s cover 00:00 to 23:30, and 7 days × 48 gives 336 rows. They are
        // committed before open(), so the data module starts with all of them.
        for (int day = 0; day < 7; ++day)
            for (int slot = 0; slot < 48; ++slot)
                insert.execute(*tr,
                    { kUser, kMonday.addDays(day), QTime(0, 0).addSecs(slot * 1800),
                        QStringLiteral(
                            "Anotació %1 del dia %2, amb text prou llarg per a una línia")
                            .arg(slot)
                            .arg(day),
                        (slot * 0x102030) & 0x7F7F7F });
        tr->commit();
        open();
        dades->UsuariVist = kUser;
        for (CachedDataset *ds : { dades->sdInfSetmanal1.get(), dades->sdInfSetmanal2.get() }) {
            ds->setParam(QStringLiteral("DiaI"), kMonday);
            ds->setParam(QStringLiteral("DiaF"), kMonday.addDays(6));
            ds->setParam(QStringLiteral("Usuari"), kUser);
        }
        aux = std::make_unique<TAuxReport>(program.path() + u'/');
    }
    // The destructor body runs before the fixture's own teardown, so the report helper goes while
    // the data it was built on still exists.
    ~Program() { aux.reset(); }
};

Program *g_program = nullptr;

// Each iteration runs the report from the start, rereads the page file it wrote, and paints page 0
// onto a white image. The page count of the last run becomes a counter.
void runAndShowFirstPage(benchmark::State &state)
{
    QImage screen(1100, 1500, QImage::Format_ARGB32_Premultiplied);
    int pages = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        g_program->aux->ExecutarInforme(QStringLiteral("Setmanal"), 1, 9999);
        const PageDoc doc = readPageFile(g_program->aux->FitxerEscrit);
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), Qt::white);
        // QList::value gives an empty page when the report produced none, so the paint still runs.
        paintPage(painter, doc.pages.value(0), 96 / 254.0);
        painter.end();
        record("weekly: run + first page shown", microsSince(t0));
        pages = int(doc.pages.size());
    }
    state.counters["pages"] = pages;
}

void exportPdf(benchmark::State &state)
{
    // The report runs once, outside the loop. Only reading the page file and writing the PDF into
    // a memory buffer are timed, with no disc write in the measure.
    g_program->aux->ExecutarInforme(QStringLiteral("Setmanal"), 1, 9999);
    const QString file = g_program->aux->FitxerEscrit;
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        writePdf(readPageFile(file), out);
        record("weekly: PDF export", microsSince(t0));
        bytes = out.size();
    }
    state.counters["bytes"] = double(bytes);
}

BENCHMARK(runAndShowFirstPage)->Unit(benchmark::kMillisecond)->Iterations(iterations(30));
BENCHMARK(exportPdf)->Unit(benchmark::kMillisecond)->Iterations(iterations(30));

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    // The fixture is built before the benchmarks start, and the global is cleared before it is
    // destroyed at the end of main.
    Program program;
    g_program = &program;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    for (const auto &[name, v] : samples())
        std::printf("%-34s median %8.1f ms   p99 %8.1f ms\n", name.c_str(),
            percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000);
    g_program = nullptr;
    return 0;
}
