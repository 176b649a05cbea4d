// Desktops connecting together, and administrators upgrading together, to one server database
// that lacks what later versions added: each object is made once, nobody fails, and the
// database ends as a new one. The database belongs to the program's account, as the office
// server's does, so that each of them may make the objects.

#include "data/Connexio.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"

#include "kit/Metadata.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QProcess>
#include <QSet>
#include <QtTest>

#include <latch>
#include <thread>

using namespace vz;

namespace {

// Enough meetings to catch two of them on the same object, few enough to stay quick.
constexpr int kRounds = 3;
constexpr int kTogether = 3;

struct Place
{
    test::PrivateServer server = test::PrivateServer::find();
    test::TestDb db { test::PrivateServer::account() };

    fb::ConnectParams params() const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.server(), db.folder());
        p.user = server.account();
        p.password = server.accountPassword();
        return p;
    }
    QStringList metadata() const { return test::metadata(*fb::Attachment::attach(params())); }
    // Back to the base schema: every step's objects dropped, the last made first.
    void dropSteps() const
    {
        auto att = fb::Attachment::attach(params());
        const QList<PasEsquema> &passos = passosEsquema();
        // What a later step took away is not there to drop.
        QSet<QString> retirats;
        for (const PasEsquema &pas : passos) {
            for (const ObjecteEsquema &o : pas.objectes) {
                if (o.retirat)
                    retirats.insert(QLatin1String(o.nom));
            }
        }
        for (auto pas = passos.crbegin(); pas != passos.crend(); ++pas) {
            for (auto o = pas->objectes.crbegin(); o != pas->objectes.crend(); ++o) {
                if (retirats.contains(QLatin1String(o->nom)))
                    continue;
                const char *kind = o->tipus == TipusObjecte::Taula ? "table"
                    : o->tipus == TipusObjecte::Index              ? "index"
                    : o->tipus == TipusObjecte::Trigger            ? "trigger"
                    : o->tipus == TipusObjecte::Vista              ? "view"
                    : o->tipus == TipusObjecte::Excepcio           ? "exception"
                                                                   : "sequence";
                test::Sql::exec(*att,
                    QStringLiteral(R"(drop %1 "%2")")
                        .arg(QLatin1String(kind), QLatin1String(o->nom)));
            }
        }
    }
};

} // namespace

class TstSharedEsquema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::PrivateServer::find().isRunning())
            QSKIP("no private server");
        m_place = std::make_unique<Place>();
        m_new = m_place->metadata();
    }

    // vuzeda-db upgrade, started several times at once.
    void upgradesTogether()
    {
        const Place &place = *m_place;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_USER"), place.server.account());
        env.insert(QStringLiteral("ISC_PASSWORD"), place.server.accountPassword());
        for (int round = 0; round < kRounds; ++round) {
            place.dropSteps();
            QVERIFY(place.metadata() != m_new);
            std::vector<std::unique_ptr<QProcess>> runs;
            for (int i = 0; i < kTogether; ++i) {
                runs.push_back(std::make_unique<QProcess>());
                runs.back()->setProcessEnvironment(env);
                runs.back()->start(QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db"),
                    { QStringLiteral("upgrade"), place.params().database,
                        QStringLiteral("--account"), place.server.account() });
            }
            for (auto &run : runs) {
                QVERIFY(run->waitForFinished(60000));
                QVERIFY2(run->exitStatus() == QProcess::NormalExit && run->exitCode() == 0,
                    run->readAllStandardError().constData());
            }
            const QStringList actual = place.metadata();
            QVERIFY2(actual == m_new, qPrintable(test::metadataDifference(m_new, actual)));
        }
    }

    // The program's connect on several desktops at once.
    void desktopsTogether()
    {
        const Place &place = *m_place;
        for (int round = 0; round < kRounds; ++round) {
            place.dropSteps();
            std::latch ready(kTogether);
            std::vector<std::thread> desktops;
            std::atomic<int> failures = 0;
            for (int i = 0; i < kTogether; ++i) {
                desktops.emplace_back([&] {
                    try {
                        const fb::ConnectParams p = place.params();
                        auto att = fb::Attachment::attach(p);
                        ready.arrive_and_wait();
                        ampliarBaseDades(*att, p, false);
                    } catch (const fb::DbError &) {
                        ++failures;
                    }
                });
            }
            for (std::thread &t : desktops)
                t.join();
            QCOMPARE(failures.load(), 0);
            const QStringList actual = place.metadata();
            QVERIFY2(actual == m_new, qPrintable(test::metadataDifference(m_new, actual)));
        }
    }

private:
    std::unique_ptr<Place> m_place;
    QStringList m_new; // the database as it was made
};

QTEST_GUILESS_MAIN(TstSharedEsquema)

#include "tst_shared_esquema.moc"
