// Backup and restore beside the private test server: a server connection keeps a restore out,
// and a named server's database is backed up as a logical stream that restores here.

#include "backup/Copia.h"
#include "support/TestDb.h"

#include "BackupTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vz;

using test::addUser;
using test::run;

class TstSharedCopia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoreRefusedWhileAServerConnectionHoldsTheDatabase();
    void namedServerGivesALogicalBackupThatRestoresHere();

private:
    BaseDades local(const test::TestDb &db) const
    {
        return BaseDades{QStringLiteral("localhost/%1").arg(test::silentPort()), db.folder(),
                         QStringLiteral("MORVEL"), QStringLiteral("35")};
    }
    fb::ConnectParams throughServer(const test::TestDb &db) const
    {
        fb::ConnectParams p;
        p.database = m_server.server() + u':' + db.path();
        p.user = m_server.account();
        p.password = m_server.accountPassword();
        return p;
    }

    test::PrivateServer m_server;
    QTemporaryDir m_out;
};

void TstSharedCopia::initTestCase()
{
    m_server = test::PrivateServer::find();
    QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
}

void TstSharedCopia::restoreRefusedWhileAServerConnectionHoldsTheDatabase()
{
    test::TestDb db;
    {
        auto att = db.attach();
        addUser(*att, 1);
    }
    const QString arxiu = m_out.filePath(QStringLiteral("a.csa"));
    crearCopia(local(db), arxiu);

    auto other = fb::Attachment::attach(throughServer(db));
    addUser(*other, 2);
    const ResultatRestaurar r = restaurar(local(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::EnUs, qPrintable(r.detall));
    // The server's user goes on working on the old database.
    addUser(*other, 3);
    QCOMPARE(test::count(*other), 3);
}

void TstSharedCopia::namedServerGivesALogicalBackupThatRestoresHere()
{
    test::TestDb source;
    {
        auto att = source.attach();
        addUser(*att, 1);
        addUser(*att, 2);
    }
    // Not "localhost": a server elsewhere, reached only through its service manager.
    const BaseDades remote{m_server.server(QStringLiteral("127.0.0.1")), source.folder(),
                           QStringLiteral("SYSDBA"), m_server.sysdbaPassword};
    const QString arxiu = m_out.filePath(QStringLiteral("remote.csa"));
    crearCopia(remote, arxiu);
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-t"), arxiu}).contains(QLatin1String("No errors")));
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), arxiu}).trimmed(), membreLogic());

    test::TestDb target;
    const ResultatRestaurar r = restaurar(local(target), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    auto att = target.attach();
    QCOMPARE(test::count(*att), 2);
}

QTEST_MAIN(TstSharedCopia)
#include "tst_shared_copia.moc"
