// The search on the bulk database (about 2.8 million diary rows). Goals: the first results
// under 300 ms, a whole search under 2 s. The searches keep to the window's maximum of results
// but one, which reads every match. Run: build/bench/bench_cerca (BENCH_SEARCHES=n).

#include "data/diari/CercaDiari.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "search/Cerca.h"
#include "search/ModelCerca.h"

#include "BenchSupport.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

using namespace vz;
using namespace vz::bench;

namespace {

fb::ConnectParams params(const QString &db, const QString &user = QStringLiteral("MORVEL"))
{
    fb::ConnectParams p;
    p.database = db;
    p.user = user;
    return p;
}

struct Outcome
{
    double first = -1; // ms to the first batch shown; -1 when nothing was found
    double whole = 0; // ms to the end
    qsizetype rows = 0;
};

// Each text typed `gapMs` after the one before, as a person types; timed from the last one.
Outcome time(CercaDiari &cerca, const QStringList &typed, int usuari, int gapMs = 0,
    int maxim = TfrCerca::kMaxim)
{
    ModelCerca model;
    QEventLoop loop;
    Outcome out;
    Clock::time_point t0;
    QObject context;
    QObject::connect(
        &cerca, &CercaDiari::resultats, &context, [&](const QList<ResultatCerca> &lot) {
            if (out.first < 0)
                out.first = microsSince(t0) / 1000;
            model.afegir(lot);
        });
    QObject::connect(&cerca, &CercaDiari::acabada, &context, [&](const QString &error, bool) {
        if (!error.isEmpty())
            std::fprintf(stderr, "search failed: %s\n", qPrintable(error));
        out.whole = microsSince(t0) / 1000;
        loop.quit();
    });
    CriterisCerca c;
    c.usuari = usuari;
    c.nivellDe = 1;
    c.nivellFins = 1000;
    c.maxim = maxim;
    for (qsizetype i = 0; i < typed.size(); ++i) {
        model.buidar();
        out.first = -1;
        c.text = typed[i];
        t0 = Clock::now();
        cerca.cercar(c);
        if (i + 1 < typed.size()) {
            QEventLoop wait;
            QTimer::singleShot(gapMs, &wait, &QEventLoop::quit);
            wait.exec();
        }
    }
    loop.exec();
    out.rows = model.rowCount();
    return out;
}

void record(const std::string &name, const Outcome &o)
{
    if (o.first >= 0)
        bench::record(name + ": first results", o.first * 1000);
    bench::record(name + ": whole search", o.whole * 1000);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    const QString db = bulkDatabase();
    {
        // A bulk database made before the indexes existed gets them as an older one would.
        auto owner = fb::Attachment::attach(params(db, QStringLiteral("SYSDBA")));
        afegirAmpliacions(*owner, QStringLiteral("MORVEL"));
        if (!tePas(*owner, pas::IndexosCerca))
            qFatal("the search indexes could not be made");
    }
    const int n = qMax(1, qEnvironmentVariableIntValue("BENCH_SEARCHES") ?: 10);
    CercaDiari cerca(params(db));
    time(cerca, { QStringLiteral("warm") }, -1); // the attachment and the first pages
    std::map<std::string, qsizetype> rows;
    for (int i = 0; i < n; ++i) {
        for (int v = 0; v < 6; ++v) {
            switch ((i + v) % 6) {
            case 0: {
                // A window opened and a word typed: a new attachment, 10 % of the rows match.
                CercaDiari nova(params(db));
                const Outcome o = time(nova, { QStringLiteral("reunio") }, -1);
                record("new window, frequent word", o);
                rows["new window, frequent word"] = o.rows;
                break;
            }
            case 1: {
                const Outcome o = time(cerca, { QStringLiteral("FORMACIO") }, -1);
                record("frequent word", o);
                rows["frequent word"] = o.rows;
                break;
            }
            case 2: {
                const Outcome o = time(cerca, { QStringLiteral("xyzzy") }, -1);
                record("word found nowhere", o);
                rows["word found nowhere"] = o.rows;
                break;
            }
            case 3: {
                const Outcome o = time(cerca, { QStringLiteral("trucada") }, 2 + i % 50);
                record("one user, frequent word", o);
                rows["one user, frequent word"] = o.rows;
                break;
            }
            case 5: {
                const Outcome o = time(cerca, { QStringLiteral("entrevista") }, -1, 0, 0);
                record("frequent word, no maximum", o);
                rows["frequent word, no maximum"] = o.rows;
                break;
            }
            case 4: {
                const Outcome o = time(cerca,
                    { QStringLiteral("vi"), QStringLiteral("vis"), QStringLiteral("visi"),
                        QStringLiteral("visit") },
                    -1, 120);
                record("typing on (4 keys 120 ms apart)", o);
                rows["typing on (4 keys 120 ms apart)"] = o.rows;
                break;
            }
            }
        }
    }
    for (const auto &[name, count] : rows)
        std::printf("%-40s %9lld rows\n", name.c_str(), (long long)count);
    for (const auto &[name, v] : samples())
        std::printf("%-56s median %8.1f ms   p99 %8.1f ms\n", name.c_str(),
            percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000);
    return 0;
}
