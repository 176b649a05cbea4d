// Backup and restore beside the private test server: a server connection keeps a restore out,
// and a named server's database is backed up as a logical stream that restores here.

#include "backup/Copia.h"
#include "data/fb/FbServices.h"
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
    void ownerBacksUpAndRestoresThroughTheServerHere();
    void accountThatDoesNotOwnTheDatabaseIsToldSo();
    void namedServerRestoreGoesThroughItsServices_data();
    void namedServerRestoreGoesThroughItsServices();
    void namedServerRestoreRefusedWhileSomebodyIsAttached();
    void namedServerRestoreOfADamagedBackupChangesNothing();
    void namedServerRestoreWithoutTheRightToCreateChangesNothing();

private:
    BaseDades local(const test::TestDb &db) const
    {
        return BaseDades{QStringLiteral("localhost/%1").arg(test::silentPort()), db.folder(),
                         QStringLiteral("MORVEL"), QStringLiteral("35")};
    }
    // The database file on this computer, held by the server that answers on localhost.
    BaseDades throughLocalServer(const test::TestDb &db) const
    {
        return BaseDades{m_server.server(), db.folder(), m_server.account(), m_server.accountPassword()};
    }
    fb::ConnectParams throughServer(const test::TestDb &db) const
    {
        fb::ConnectParams p;
        p.database = m_server.server() + u':' + db.path();
        p.user = m_server.account();
        p.password = m_server.accountPassword();
        return p;
    }

    void addThroughServer(const test::TestDb &db, int code) const
    {
        auto att = fb::Attachment::attach(throughServer(db));
        addUser(*att, code);
    }
    // An account of the server that owns its databases and may create them, as the office
    // server's account does; made once per run.
    QString restorer()
    {
        if (m_restorerMade)
            return kRestorer;
        fb::ConnectParams p;
        p.database = m_server.server() + QStringLiteral(":security.db");
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        auto att = fb::Attachment::attach(p);
        for (const QString &sql : {QStringLiteral("create or alter user %1 password '%2'"),
                                   QStringLiteral("grant create database to user %1")}) {
            auto tr = att->begin(false);
            att->executeImmediate(*tr, sql.arg(kRestorer, kRestorerPassword));
            tr->commit();
        }
        m_restorerMade = true;
        return kRestorer;
    }
    BaseDades named(const test::TestDb &db, const QString &user, const QString &password) const
    {
        return BaseDades{m_server.server(QStringLiteral("127.0.0.1")), db.folder(), user, password};
    }
    // What the folder of a database holds besides it, and what a restore left in the
    // temporary folder.
    static QStringList leftovers(const test::TestDb &db)
    {
        QStringList names = QDir(db.folder()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(db.path()).fileName());
        const QString mine = QStringLiteral("-%1.tmp").arg(QCoreApplication::applicationPid());
        for (const QString &name : QDir::temp().entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QLatin1String(".AgendaMorvel-")) && name.contains(mine))
                names << name;
        }
        return names;
    }

    static inline const QString kRestorer = QStringLiteral("VZRESTORER");
    static inline const QString kRestorerPassword = QStringLiteral("r3st0re");
    bool m_restorerMade = false;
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

void TstSharedCopia::ownerBacksUpAndRestoresThroughTheServerHere()
{
    test::TestDb db(m_server.account());
    addThroughServer(db, 1);
    const QString arxiu = m_out.filePath(QStringLiteral("owner.csa"));
    crearCopia(throughLocalServer(db), arxiu);
    QVERIFY(run(QStringLiteral("unzip"), {QStringLiteral("-t"), arxiu}).contains(QLatin1String("No errors")));
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), arxiu}).trimmed(), membreFitxer());
    addThroughServer(db, 2);
    const ResultatRestaurar r = restaurar(throughLocalServer(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
}

void TstSharedCopia::accountThatDoesNotOwnTheDatabaseIsToldSo()
{
    test::TestDb db; // made by an administrator: the account works in it but does not own it
    addThroughServer(db, 1);
    const QString arxiu = m_out.filePath(QStringLiteral("notowner.csa"));
    try {
        crearCopia(throughLocalServer(db), arxiu);
        QFAIL("backup made without the right to");
    } catch (const ErrorCopia &e) {
        QVERIFY2(e.senseDrets(), qPrintable(e.text()));
    }
    QVERIFY(!QFile::exists(arxiu));

    crearCopia(local(db), arxiu); // the embedded engine asks no rights
    addThroughServer(db, 2);
    const ResultatRestaurar r = restaurar(throughLocalServer(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::SenseDrets, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 2);
}

void TstSharedCopia::namedServerRestoreGoesThroughItsServices_data()
{
    QTest::addColumn<bool>("logical");
    QTest::newRow("backup of a named server") << true;
    QTest::newRow("file copy") << false;
}

void TstSharedCopia::namedServerRestoreGoesThroughItsServices()
{
    QFETCH(bool, logical);
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    addThroughServer(db, 1);
    addThroughServer(db, 2);
    const QString arxiu = m_out.filePath(QStringLiteral("named.csa"));
    QFile::remove(arxiu);
    crearCopia(logical ? bd : local(db), arxiu);
    QCOMPARE(run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), arxiu}).trimmed(),
             logical ? membreLogic() : membreFitxer());
    addThroughServer(db, 3);

    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 2);
    addUser(*att, 4); // open to everyone again, and writable
    QCOMPARE(test::count(*att), 3);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::namedServerRestoreRefusedWhileSomebodyIsAttached()
{
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    const QString arxiu = m_out.filePath(QStringLiteral("busy.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);

    auto other = fb::Attachment::attach(throughServer(db));
    addUser(*other, 1);
    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::EnUs, qPrintable(r.detall));
    addUser(*other, 2);
    QCOMPARE(test::count(*other), 2);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::namedServerRestoreOfADamagedBackupChangesNothing()
{
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    addThroughServer(db, 1);
    // A logical backup cut short, zipped whole by the standard tool: the archive is sound,
    // its database is not.
    QTemporaryDir work;
    const QString fbk = work.filePath(membreLogic());
    {
        QFile out(fbk);
        QVERIFY(out.open(QIODevice::WriteOnly));
        fb::services::backupStream({bd.servidor, user, kRestorerPassword}, db.path(),
                                   [&](const QByteArray &piece) { out.write(piece); });
        out.resize(out.size() / 2);
    }
    const QString arxiu = work.filePath(QStringLiteral("cut.csa"));
    run(QStringLiteral("zip"), {QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), arxiu, fbk});

    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::namedServerRestoreWithoutTheRightToCreateChangesNothing()
{
    // The program's account owns this database but may not create databases on the server.
    test::TestDb db(m_server.account());
    const BaseDades bd = named(db, m_server.account(), m_server.accountPassword());
    const QString arxiu = m_out.filePath(QStringLiteral("nocreate.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);
    addThroughServer(db, 1);
    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::SenseDrets, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
    QCOMPARE(leftovers(db), QStringList());
}

QTEST_MAIN(TstSharedCopia)
#include "tst_shared_copia.moc"
