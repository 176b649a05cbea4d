// Per-person accounts: the day load through the view that checks the caller's level, as a
// person, against the same load on the bare table, as the program's shared account, over the
// same server (the run's private test server, else one of its own), wire encryption required.
// Each iteration loads one random user-day both ways, in alternating order. Prints median and
// p99 of each and the ratio of the medians.
//   BENCH_LOADS   loads of each kind (default 3000)

#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/fb/FbDatabase.h"

#include "kit/TestDb.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace vz;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUsuaris = 20;
constexpr int kHores = 19;

bool smoke()
{
    return qEnvironmentVariableIntValue("BENCH_SMOKE") > 0;
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// One day as the program loads it: a read-only transaction, every value of every row read.
double load(fb::Attachment &att, fb::Statement &st, int usuari, const QDate &dia, int *rows)
{
    const auto t0 = Clock::now();
    auto tr = att.begin(true);
    auto cur = st.open(*tr, { usuari, dia });
    while (cur->next()) {
        for (int c = 0; c < cur->columnCount(); ++c)
            (void)cur->value(c);
        ++*rows;
    }
    cur.reset();
    tr->commit();
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

int run()
{
    std::unique_ptr<test::OwnServer> own;
    test::PrivateServer server = test::PrivateServer::find();
    if (!server.isRunning()) {
        own = std::make_unique<test::OwnServer>();
        server = own->info();
    }
    if (!server.isRunning()) {
        std::fprintf(stderr, "no server\n");
        return 1;
    }
    const int days = smoke() ? 20 : 365;
    const int loads = std::max(1, qEnvironmentVariableIntValue("BENCH_LOADS"));
    const int n = qEnvironmentVariableIsSet("BENCH_LOADS") ? loads : 3000;
    const QDate first(2025, 1, 1);

    test::TestDb db(test::PrivateServer::account());
    {
        // Filled by this process's engine, which then lets the file go to the server.
        auto att = db.attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        auto &user = att->prepare(
            QStringLiteral(R"(insert into "Usuaris" values (?, ?, 'x', ?, '0.0.0.0', 0))"));
        auto &line
            = att->prepare(QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 255, 'N'))"));
        for (int u = 1; u <= kUsuaris; ++u) {
            user.execute(*tr, { u, QStringLiteral("Persona %1").arg(u), 1 + (u - 1) % 10 });
            for (int d = 0; d < days; ++d) {
                for (int h = 0; h < kHores; ++h)
                    line.execute(*tr,
                        { u, first.addDays(d), QTime(9, 0).addSecs(h * 1800),
                            QStringLiteral("Nota del dia %1 a l'hora %2").arg(d).arg(h) });
            }
        }
        tr->commit();
    }

    fb::ConnectParams p;
    p.database = Connexio::textConnexio(server.server(), db.folder());
    p.user = QStringLiteral("SYSDBA");
    p.password = server.sysdbaPassword;
    auto sysdba = fb::Attachment::attach(p);
    const QList<CompteCreat> comptes = crearComptesPersonals(*sysdba);
    // Level 10 (user 10) reads every diary, as the administrator does.
    const auto persona = std::find_if(
        comptes.cbegin(), comptes.cend(), [](const CompteCreat &c) { return c.codi == 10; });

    p.user = server.account();
    p.password = server.accountPassword();
    auto shared = fb::Attachment::attach(p);
    p.user = persona->compte;
    p.password = persona->clau;
    auto person = fb::Attachment::attach(p);

    const QString cols = QStringLiteral(
        R"(select "Usuari", "Dia", "Hora", "Nota", "Color", "Avis" from "%1" where "Usuari" = ? and "Dia" = ?)");
    fb::Statement &bare = shared->prepare(cols.arg(QStringLiteral("Diari")));
    fb::Statement &view = person->prepare(cols.arg(QStringLiteral("VDiari")));

    std::vector<double> tBare, tView;
    int rowsBare = 0, rowsView = 0;
    auto *rng = QRandomGenerator::global();
    for (int i = 0; i < 50; ++i) { // warm both connections and the pages
        load(*shared, bare, 1 + i % kUsuaris, first.addDays(i % days), &rowsBare);
        load(*person, view, 1 + i % kUsuaris, first.addDays(i % days), &rowsView);
    }
    rowsBare = rowsView = 0;
    for (int i = 0; i < n; ++i) {
        const int u = 1 + int(rng->bounded(kUsuaris));
        const QDate d = first.addDays(rng->bounded(days));
        if (i % 2) {
            tBare.push_back(load(*shared, bare, u, d, &rowsBare));
            tView.push_back(load(*person, view, u, d, &rowsView));
        } else {
            tView.push_back(load(*person, view, u, d, &rowsView));
            tBare.push_back(load(*shared, bare, u, d, &rowsBare));
        }
    }
    person.reset();
    for (const CompteCreat &c : comptes) {
        auto tr = sysdba->begin(false);
        sysdba->executeImmediate(*tr, QStringLiteral("DROP USER %1").arg(c.compte));
        tr->commit();
    }

    std::printf("day load over %s, %d users x %d days x %d slots, %d loads each\n",
        qPrintable(server.server()), kUsuaris, days, kHores, n);
    std::printf("table as the shared account: median %.0f us  p99 %.0f us  (%d rows)\n",
        percentile(tBare, 0.5), percentile(tBare, 0.99), rowsBare);
    std::printf("view as the person:          median %.0f us  p99 %.0f us  (%d rows)\n",
        percentile(tView, 0.5), percentile(tView, 0.99), rowsView);
    std::printf("ratio of medians: %.2f\n", percentile(tView, 0.5) / percentile(tBare, 0.5));
    if (rowsBare != rowsView) {
        std::printf("the view read %d rows where the table read %d\n", rowsView, rowsBare);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    try {
        return run();
    } catch (const fb::DbError &e) {
        std::fprintf(stderr, "engine: %s\n", qPrintable(e.message()));
    }
    return 1;
}
