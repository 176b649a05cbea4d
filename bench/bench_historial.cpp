// The history of changes: a day-book save with the history's triggers against one without them,
// in the same run, on two bulk databases made alike (the second with the triggers inactive);
// the history window's reads and opening on a year of history; what that year takes on disc.
// See bench/README.

#include "data/Dades.h"
#include "data/diari/Historial.h"
#include "data/tables/LocalTable.h"
#include "diary/Historial.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QProcess>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

namespace {

// Runs the vuzeda-db tool from the program folder with the admin password in its environment and
// its output forwarded to this process's own. It waits with no time limit, and any start failure
// or non-zero exit ends the whole run through qFatal, since the databases cannot be made without
// it.
void tool(const QStringList &args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), QStringLiteral("bench-admin"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db"), args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("vuzeda-db %s failed", qPrintable(args.join(u' ')));
}

// Runs one statement as SYSDBA on a fresh attachment, in a transaction of its own that is
// committed before it returns, so the next tool or statement sees its effect.
void sql(const QString &db, const QString &text)
{
    fb::ConnectParams p;
    p.database = db;
    p.user = QStringLiteral("SYSDBA");
    auto att = fb::Attachment::attach(p);
    auto tr = att->begin(false);
    att->executeImmediate(*tr, text);
    tr->commit();
}

// build/bench/historial-db/{amb,sense}: one year of bulk diary each. With history: every line
// changed three times after its insert, the versions spread over the year.
QString database(const QString &kind)
{
    // Smoke runs get a folder of their own, so a smoke database (4 users) and a full one (50
    // users) never share a ready marker.
    const QString dir = QCoreApplication::applicationDirPath()
        + (smoke() ? QStringLiteral("/historial-smoke-db/") : QStringLiteral("/historial-db/"))
        + kind;
    const QString db = dir + QStringLiteral("/AGENDAMORVEL.GDB");
    // The empty "ready" file is written only after every step below has finished, so a build that
    // stopped halfway leaves no marker; the next run then removes the folder and builds it again.
    if (QFile::exists(dir + QStringLiteral("/ready")))
        return db;
    std::printf("Making %s (once)...\n", qPrintable(db));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    tool({ QStringLiteral("create"), dir });
    const bool amb = kind == u"amb";
    // The triggers are made inactive before the bulk load, so the load fills the "sense" database
    // with no versions, while "amb" gets them from its very first inserts.
    if (!amb) {
        for (const char *t : { "TRG_DIARI_VERSIONS", "TRG_COMETARIS_VERSIONS" })
            sql(db, QStringLiteral("alter trigger %1 inactive").arg(QLatin1String(t)));
    }
    tool({ QStringLiteral("bulk"), db, QStringLiteral("--users"),
        smoke() ? QStringLiteral("4") : QStringLiteral("50"), QStringLiteral("--years"),
        QStringLiteral("1"), QStringLiteral("--contacts"), QStringLiteral("10") });
    if (amb) {
        for (int i = 0; i < 3; ++i)
            sql(db, QStringLiteral(R"(update "Diari" set "Color" = coalesce("Color", 0) + 1)"));
        // Each version's Moment goes back by mod((Transaccio + Ordre) * 7919, 365) days; for
        // example, a sum of 1 gives 7919 mod 365 = 254 days earlier. This spreads versions made
        // within minutes across the year.
        sql(db,
            QStringLiteral(
                R"(update "Versions" set "Moment" = dateadd(-mod(("Transaccio" + "Ordre") * 7919, 365) day to "Moment"))"));
    }
    QFile ready(dir + QStringLiteral("/ready"));
    ready.open(QIODevice::WriteOnly);
    return db;
}

// Pairs an open program with the name its save samples are recorded under, so the loop can pick a
// side by index.
struct Side
{
    std::unique_ptr<BulkProgram> program;
    std::string name;
};

std::unique_ptr<BulkProgram> open(const QString &db)
{
    // Visible hours run every half hour from 09:00 to 18:00, which is 19 slots. The first bulk
    // user is both the author and the identified user.
    auto p = std::make_unique<BulkProgram>(db, 4711);
    QStringList hours;
    for (int m = 9 * 60; m <= 18 * 60; m += 30)
        hours << QTime(m / 60, m % 60).toString(QStringLiteral("hh:mm"));
    p->folder.writeHours(hours);
    p->open();
    p->dades->UsuariAutor = p->users.value(0);
    p->dades->identificarAutor(p->users.value(0));
    p->dades->NivellVisibleDe = 0;
    p->dades->NivellVisibleFins = 32767;
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    const QString dbAmb = database(QStringLiteral("amb"));
    const QString dbSense = database(QStringLiteral("sense"));
    Side sides[2] = { { open(dbAmb), "save: with the history trigger" },
        { open(dbSense), "save: without it" } };
    // The last five digits of the clock's milliseconds go into the note text, so it differs from a
    // note an earlier run left on the same database.
    const std::string run = std::to_string(QDateTime::currentMSecsSinceEpoch() % 100000);
    const int n = iterations(qEnvironmentVariableIntValue("BENCH_LOADS") > 0
            ? qEnvironmentVariableIntValue("BENCH_LOADS")
            : 2000);
    // Each pass saves once on each side. (i + k) % 2 swaps the order every pass: with i = 0 "amb"
    // goes first, with i = 1 "sense" does, so neither side always runs second.
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < 2; ++k) {
            Side &s = sides[(i + k) % 2];
            TDades &d = *s.program->dades;
            auto [u, day] = s.program->userDay();
            // Saturday (6) goes back to Thursday and Sunday (7) to Friday.
            while (day.dayOfWeek() > 5) // a working day: almost surely a line to change
                day = day.addDays(-2);
            d.UsuariVist = u;
            d.DiaActiu = day;
            d.CarregarDia();
            LocalTable &t = *d.csDiari;
            // Only the two edits and the post are timed, not the day's load. Color becomes 0 when
            // it is 255 and 255 otherwise (for example 12 → 255 → 0), so the row changes at every
            // save.
            const auto t0 = Clock::now();
            t.setValue(0, QStringLiteral("Nota"), QString::fromStdString("Nota " + run));
            t.setValue(0, QStringLiteral("Color"), t.value(0, "Color").toInt() == 255 ? 0 : 255);
            t.post();
            record(s.name, microsSince(t0));
        }
        // The window on a line of a year of history: reads, then built and filled.
        TDades &d = *sides[0].program->dades;
        const QTime hora = d.csDiari->value(0, QStringLiteral("Hora")).toTime();
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(versionsHistorial(d, d.UsuariVist, d.DiaActiu, kCampLinia, hora));
        benchmark::DoNotOptimize(canvisDelDia(d, d.UsuariVist, d.DiaActiu));
        record("history: a line's versions and the day's changes", microsSince(t0));
        t0 = Clock::now();
        {
            // The window lives in its own block, so its destruction falls inside the timed span as
            // well.
            TfrmHistorial w(d, kCampLinia, hora);
            benchmark::DoNotOptimize(w.versions().size());
        }
        record("history window: opened (made and filled)", microsSince(t0));
    }
    std::printf("\n%-52s %8s %10s %10s\n", "variant", "samples", "median us", "p99 us");
    for (const auto &[name, v] : samples())
        std::printf("%-52s %8zu %10.1f %10.1f\n", name.c_str(), v.size(), percentile(v, 0.5),
            percentile(v, 0.99));
    const auto &with = samples()[sides[0].name];
    const auto &without = samples()[sides[1].name];
    std::printf("ratio with / without the trigger: median %.2fx, p99 %.2fx (goal: within 1.15x)\n",
        percentile(with, 0.5) / percentile(without, 0.5),
        percentile(with, 0.99) / percentile(without, 0.99));
    {
        // The counts are read through the with-history program's own attachment; the file sizes
        // come from the two database files on disc.
        fb::Attachment &att = sides[0].program->dades->ConAgenda().attachment();
        auto tr = att.begin(true);
        auto cur
            = att
                  .prepare(QStringLiteral(
                      R"(select (select count(*) from "Versions"), (select count(*) from "Diari") from rdb$database)"))
                  .open(*tr);
        cur->next();
        std::printf("a year of history: %lld versions of %lld lines; files %.1f MB with it, "
                    "%.1f MB without\n",
            cur->value(0).toLongLong(), cur->value(1).toLongLong(),
            QFileInfo(dbAmb).size() / 1048576.0, QFileInfo(dbSense).size() / 1048576.0);
    }
    sides[0].program.reset();
    sides[1].program.reset();
    return 0;
}
