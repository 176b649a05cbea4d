// The search through the Firebird server of the test run, as on a shared database: the same
// answer as the embedded engine gives, and a search stopped over the network by the next one.

#include "data/Connexio.h"
#include "data/diari/CercaDiari.h"

#include "kit/TestDb.h"

#include <QTest>

using namespace vz;

class TstSharedCercaDiari : public QObject
{
    Q_OBJECT

private slots:
    void searchThroughTheServer()
    {
        const test::PrivateServer server = test::PrivateServer::find();
        // Without the run's server the test fails and names the folder it looked in.
        QVERIFY2(server.isRunning(), qPrintable("no test server in " + server.dir));
        test::TestDb db;
        {
            auto att = db.attach(QStringLiteral("SYSDBA"));
            auto tr = att->begin(false);
            // Marta, code 2 at level 3, owns every note.
            att->prepare(QStringLiteral(
                             R"(insert into "Usuaris" values (2, 'Marta', 'x', 3, '0.0.0.0', 0))"))
                .execute(*tr);
            auto &diari = att->prepare(
                QStringLiteral(R"(insert into "Diari" values (2, ?, ?, ?, 0, 'N'))"));
            // Six notes a day for ten years, 21918 rows, so the first search is still running when
            // the second one starts.
            for (QDate d(2016, 1, 1); d <= QDate(2025, 12, 31); d = d.addDays(1)) {
                for (int h = 8; h < 14; ++h)
                    diari.execute(
                        *tr, { d, QTime(h, 0), QString::fromUtf8("Reunió de seguiment") });
            }
            // The newest note, and the only one that "CAFE AMB" matches.
            diari.execute(
                *tr, { QDate(2026, 1, 2), QTime(9, 30), QString::fromUtf8("Cafè amb la gestora") });
            tr->commit();
        }
        fb::ConnectParams p;
        // The search reaches the database through the server rather than by opening the file
        // directly.
        p.database = Connexio::textConnexio(server.server(), db.folder());
        p.user = server.account();
        p.password = server.accountPassword();
        CercaDiari cerca(p);

        QList<ResultatCerca> arrived;
        // acabada sets this to its error text, which is empty on success. The sentinel tells a
        // search still running apart from one that ended well.
        QString error = QStringLiteral("not ended");
        connect(&cerca, &CercaDiari::resultats, this,
            [&](const QList<ResultatCerca> &lot) { arrived += lot; });
        connect(&cerca, &CercaDiari::acabada, this, [&](const QString &e, bool) { error = e; });
        CriterisCerca c;
        c.text = QStringLiteral("reunio");
        c.nivellFins = 5;
        cerca.cercar(c);
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 30000);
        // The newest matching note is the last hour, 13:00, of the last day.
        QCOMPARE(arrived.first().dia, QDate(2025, 12, 31));
        QCOMPARE(arrived.first().hora, QTime(13, 0));

        arrived.clear();
        error = QStringLiteral("not ended");
        c.text = QStringLiteral("CAFE AMB");
        // Started while the first search may still be sending, so it supersedes it over the
        // network.
        cerca.cercar(c);
        QTRY_VERIFY_WITH_TIMEOUT(error.isEmpty(), 30000);
        // A single row: none of the first search's 21918 rows came after the second began.
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.first().text, QString::fromUtf8("Cafè amb la gestora"));
        QCOMPARE(arrived.first().nom, QStringLiteral("Marta"));
    }
};

QTEST_MAIN(TstSharedCercaDiari)
#include "tst_shared_cercadiari.moc"
