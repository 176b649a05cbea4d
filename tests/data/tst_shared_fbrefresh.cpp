// Two desktops on one server: what one commits, the other's next short transaction reads,
// through a statement it prepared before.

#include "data/Connexio.h"
#include "data/fb/FbDatabase.h"
#include "kit/TestDb.h"

#include <QtTest>

using namespace vz;
using namespace vz::fb;

class TstSharedFbRefresh : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nextTransactionSeesAnotherAttachmentsCommit();
    void readCommittedSeesCommitsWithinOneTransaction();
    void uncommittedWorkStaysInvisible();

private:
    std::unique_ptr<Attachment> attach() const;
    QVariant nota(Attachment &att, Transaction &tr, const QTime &hora) const;
    void write(Attachment &att, const QTime &hora, const QString &nota) const;

    std::unique_ptr<test::TestDb> m_db;
    test::PrivateServer m_server;
    // Each test uses its own hour on this day (9:00, 10:30, 12:00), so their rows never share a
    // key and the tests can run in any order.
    const QDate m_dia { 2024, 3, 4 };
};

void TstSharedFbRefresh::initTestCase()
{
    m_server = test::PrivateServer::find();
    QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
    // A fresh database per run, so the Diari rows start empty and the first reads in each test
    // find nothing.
    m_db = std::make_unique<test::TestDb>();
    auto att = attach();
    auto tr = att->begin(false);
    // Every Diari row the tests write or read uses Usuari 1, so that user is committed here before
    // any test runs.
    att->executeImmediate(*tr,
        QStringLiteral(
            "insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", \"altres\") "
            "values (1, 'admin', 'x', 10, '0.0.0.0', 0)"));
    tr->commit();
}

// Each call opens a separate attachment; a test takes two of them to play two desktops on one
// server.
std::unique_ptr<Attachment> TstSharedFbRefresh::attach() const
{
    ConnectParams p;
    p.database = Connexio::textConnexio(m_server.server(), m_db->folder());
    p.user = m_server.account();
    p.password = m_server.accountPassword();
    return Attachment::attach(p);
}

QVariant TstSharedFbRefresh::nota(Attachment &att, Transaction &tr, const QTime &hora) const
{
    // Reads inside the caller's transaction, so what it sees depends on when that transaction
    // began and on its isolation.
    Statement &sel = att.prepare(QStringLiteral("select \"Nota\" from \"Diari\" where \"Usuari\" = "
                                                ":Usuari and \"Dia\" = :Dia and \"Hora\" = :Hora"));
    // Values bind in the order the parameters appear: Usuari, then Dia, then Hora.
    auto cur = sel.open(tr, { 1, m_dia, hora });
    // Only the first row is read; with no row the result is an invalid QVariant, which the tests
    // check with isValid.
    return cur->next() ? cur->value(0) : QVariant();
}

void TstSharedFbRefresh::write(Attachment &att, const QTime &hora, const QString &nota) const
{
    auto tr = att.begin(false);
    // Update or insert matching the key replaces Nota when the same user, day and hour already
    // exist, so a second write changes the row instead of adding one.
    att.prepare(
           QStringLiteral(
               "update or insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\") "
               "values (:Usuari, :Dia, :Hora, :Nota) matching (\"Usuari\", \"Dia\", \"Hora\")"))
        .execute(*tr, { 1, m_dia, hora, nota });
    tr->commit();
}

void TstSharedFbRefresh::nextTransactionSeesAnotherAttachmentsCommit()
{
    auto a = attach();
    auto b = attach();
    const QTime hora(9, 0);
    {
        auto tr = b->begin(true);
        QVERIFY(!nota(*b, *tr, hora).isValid());
        tr->commit();
    }
    write(*a, hora, QStringLiteral("Reunió"));
    {
        auto tr = b->begin(true);
        QCOMPARE(nota(*b, *tr, hora), QVariant(QStringLiteral("Reunió")));
        tr->commit();
    }
    // A second commit is an update, not an insert, so this checks that b sees changed values too.
    write(*a, hora, QStringLiteral("Reunió ajornada"));
    auto tr = b->begin(true);
    QCOMPARE(nota(*b, *tr, hora), QVariant(QStringLiteral("Reunió ajornada")));
}

void TstSharedFbRefresh::readCommittedSeesCommitsWithinOneTransaction()
{
    auto a = attach();
    auto b = attach();
    const QTime hora(10, 30);
    // This one transaction stays open across a's commit and still reads it on the second call.
    auto tr = b->begin(true);
    QVERIFY(!nota(*b, *tr, hora).isValid());
    write(*a, hora, QStringLiteral("Trucar"));
    QCOMPARE(nota(*b, *tr, hora), QVariant(QStringLiteral("Trucar")));
}

void TstSharedFbRefresh::uncommittedWorkStaysInvisible()
{
    auto a = attach();
    auto b = attach();
    const QTime hora(12, 0);
    auto pending = a->begin(false);
    a->prepare(QStringLiteral("insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\") "
                              "values (1, :Dia, :Hora, 'Esborrany')"))
        .execute(*pending, { m_dia, hora });
    {
        auto tr = b->begin(true);
        QVERIFY(!nota(*b, *tr, hora).isValid()); // record version: no wait, no dirty read
    }
    // After the rollback a new transaction still finds nothing, because the row was never
    // committed.
    pending->rollback();
    auto tr = b->begin(true);
    QVERIFY(!nota(*b, *tr, hora).isValid());
}

QTEST_GUILESS_MAIN(TstSharedFbRefresh)
#include "tst_shared_fbrefresh.moc"
