#pragma once
// What the benchmarks share: the bulk database made once with vuzeda-db, a program on it,
// timing samples with their percentiles, and a dialog responder that never waits for a person.
// Their program folders and fresh databases come from the test kit (tests/kit).

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "widgets/ModalSeam.h"

#include "kit/ProgramFolder.h"
#include "widgets/Caixes.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMessageBox>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace vz::bench {

using Clock = std::chrono::steady_clock;

// The boxes that core and data ask for, shown as the program shows them: a slow call's wait box
// closes by itself once the call ends.
static const bool kCaixes = [] {
    instalarCaixes();
    return true;
}();

inline double microsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

// BENCH_SMOKE=1: the test suite's run, which only checks that a benchmark still runs to its
// figures: a small data set and a handful of iterations. Timings of such a run mean nothing.
inline bool smoke()
{
    return qEnvironmentVariableIntValue("BENCH_SMOKE") > 0;
}

// The iterations of a full run, or a handful in a smoke run.
inline int iterations(int full)
{
    return std::max(1, smoke() ? std::min(full, 3) : full);
}

// build/bench/diabook-db/AGENDAMORVEL.GDB: 50 users, ten years of slots (about 2.8 million Diari
// rows); made on the first run and marked ready. The embedded engine holds the file, so two
// benchmarks cannot use it at the same time. A smoke run has a small one of its own.
inline QString bulkDatabase()
{
    const QString dir = QCoreApplication::applicationDirPath()
        + (smoke() ? QStringLiteral("/smoke-db") : QStringLiteral("/diabook-db"));
    const QString db = dir + QStringLiteral("/AGENDAMORVEL.GDB");
    if (QFile::exists(dir + QStringLiteral("/ready")))
        return db;
    std::printf("Making the bulk database in %s (once; about a minute)...\n", qPrintable(dir));
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), QStringLiteral("bench-admin"));
    QStringList bulk { "bulk", db };
    if (smoke())
        bulk << "--users"
             << "4"
             << "--years"
             << "1"
             << "--contacts"
             << "300";
    for (const QStringList &args : { QStringList { "create", dir }, bulk }) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db"), args);
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            qFatal("vuzeda-db %s failed", qPrintable(args.join(' ')));
    }
    QFile ready(dir + QStringLiteral("/ready"));
    ready.open(QIODevice::WriteOnly);
    return db;
}

// The users of the bulk database (all but the administrator) and the days the first one's
// diary spans, as the data module on it reads them.
struct UsuarisBulk
{
    QList<int> users;
    QDate first;
    QDate last;
};

inline UsuarisBulk usuarisBulk(TDades &dades)
{
    UsuarisBulk u;
    fb::Attachment &att = dades.ConAgenda().attachment();
    auto tr = att.begin(true);
    auto cur
        = att.prepare(QStringLiteral(R"(select "Codi" from "Usuaris" where "Codi" > 1)")).open(*tr);
    while (cur->next())
        u.users << cur->value(0).toInt();
    cur = att.prepare(
                 QStringLiteral(R"(select min("Dia"), max("Dia") from "Diari" where "Usuari" = ?)"))
              .open(*tr, { u.users.value(0) });
    if (cur->next()) {
        u.first = cur->value(0).toDate();
        u.last = cur->value(1).toDate();
    }
    return u;
}

// A program folder whose settings name the bulk database, with the Catalan texts, and the data
// module on it (Dades()) once open() has made it; the bulk data's users and days, picked at
// random from a fixed seed so that every run takes the same ones.
struct BulkProgram
{
    test::ProgramFolder folder;
    std::unique_ptr<TDades> dades;
    QList<int> users;
    QDate first;
    QDate last;
    QRandomGenerator rnd;

    BulkProgram(const QString &database, quint32 seed)
        : folder(QFileInfo(database).absolutePath() + u'/')
        , rnd(seed)
    {
        folder.useLanguage(QStringLiteral("Cat"));
    }
    ~BulkProgram()
    {
        setDades(nullptr);
        dades.reset();
    }
    BulkProgram(const BulkProgram &) = delete;
    BulkProgram &operator=(const BulkProgram &) = delete;

    // Once the folder holds what the program should find.
    TDades &open()
    {
        dades = std::make_unique<TDades>();
        setDades(dades.get());
        const UsuarisBulk bulk = usuarisBulk(*dades);
        users = bulk.users;
        first = bulk.first;
        last = bulk.last;
        return *dades;
    }

    int user() { return users[rnd.bounded(int(users.size()))]; }
    // A day of the bulk diary from `from` on.
    QDate day(const QDate &from) { return from.addDays(rnd.bounded(int(from.daysTo(last)) + 1)); }
    std::pair<int, QDate> userDay() { return { user(), day(first) }; }
};

// A count from the environment (BENCH_CONTACTS and the like), or `fallback`.
inline int envInt(const char *name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

// Processor seconds of the whole process (the engine's threads included): on a machine shared
// with builds the wall time also holds other people's work.
inline double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// The thirteen text fields of made-up contact `i` (Nom .. Web, as a CSV import reads them).
// `real`: accents, separators and every phone filled, as a real book has (what a vCard round
// trip must carry); otherwise plain texts with the fax and the home phone empty.
inline QStringList contacteInventat(int i, bool real)
{
    const QString n = QString::number(i);
    auto fix = [](int k) { return QStringLiteral("93%1").arg(k, 7, 10, QLatin1Char('0')); };
    return { real ? QString::fromUtf8("Núria Puig %1").arg(n) : QStringLiteral("Nom %1").arg(n),
        (real ? QStringLiteral("Puig, %1") : QStringLiteral("Cognom %1")).arg(i % 997),
        (real ? QStringLiteral("Fusta; Ferro %1 SL") : QStringLiteral("Empresa %1 SL"))
            .arg(i % 311),
        real ? QString::fromUtf8("Càrrec") : QStringLiteral("Comercial"),
        (real ? QStringLiteral("C/ Major %1, 2n pis") : QStringLiteral("C/ Major %1")).arg(i % 200),
        QStringLiteral("08%1").arg(i % 1000, 3, 10, QLatin1Char('0')),
        real ? QString::fromUtf8("L'Hospitalet") : QStringLiteral("Barcelona"), fix(i),
        real ? fix(i + 1) : QString(), QStringLiteral("6%1").arg(i, 8, 10, QLatin1Char('0')),
        real ? fix(i + 2) : QString(), QStringLiteral("contacte%1@exemple.cat").arg(n),
        real ? QStringLiteral("www.exemple.cat/%1").arg(n) : QStringLiteral("www.exemple.cat") };
}

// Microseconds per measured variant.
inline std::map<std::string, std::vector<double>> &samples()
{
    static std::map<std::string, std::vector<double>> all;
    return all;
}

inline void record(const std::string &name, double micros)
{
    samples()[name].push_back(micros);
}

inline double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5))];
}

// A box would wait for a person: say what it was and go on.
inline void answerDialogsOnStderr()
{
    ModalSeam::setResponder([](QDialog &d) {
        auto *box = qobject_cast<QMessageBox *>(&d);
        std::fprintf(stderr, "unexpected dialog %s: %s\n", qPrintable(d.objectName()),
            box ? qPrintable(box->text()) : "");
        return int(QDialog::Rejected);
    });
}

} // namespace vz::bench
