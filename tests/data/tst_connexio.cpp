// The program's connection without a server: database text, embedded fallback, reconnects.
// The cases with a server answering are in tst_shared_connexio.

#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "kit/TestDb.h"

#include <QTcpServer>
#include <QtTest>

#include <future>

#include <pwd.h>
#include <unistd.h>

using namespace vz;

namespace {

// The account the engine took the attachment's user for.
QString currentUser(fb::Attachment &att)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select current_user from rdb$database")).open(*tr);
    return cur->next() ? cur->value(0).toString() : QString();
}

} // namespace

class TstConnexio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void textConnexio_data();
    void textConnexio();
    void isThisComputer_data();
    void isThisComputer();
    void fallsBackToEmbeddedWhenNoServerAnswers_data();
    void fallsBackToEmbeddedWhenNoServerAnswers();
    void otherServersNeverFallBack_data();
    void otherServersNeverFallBack();
    void aFileTheServerKeepsIsNeverTaken_data();
    void aFileTheServerKeepsIsNeverTaken();
    void failuresLeaveItClosed_data();
    void failuresLeaveItClosed();
    void reconnectsWithTheLastValues();
    void aServerThatNeverAnswersIsGivenUp();

private:
    std::unique_ptr<test::TestDb> m_db;
};

void TstConnexio::initTestCase()
{
    m_db = std::make_unique<test::TestDb>();
}

void TstConnexio::textConnexio_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::newRow("windows folder") << "localhost"
                                    << "C:\\Morvel\\Dozeve320\\Dades\\"
                                    << "localhost:C:\\Morvel\\Dozeve320\\Dades\\AGENDAMORVEL.GDB";
    QTest::newRow("empty server") << ""
                                  << "/srv/dades/"
                                  << ":/srv/dades/AGENDAMORVEL.GDB";
    QTest::newRow("server with port") << "oficina/3051"
                                      << "/srv/dades/"
                                      << "oficina/3051:/srv/dades/AGENDAMORVEL.GDB";
    QTest::newRow("folder without separator") << "srv"
                                              << "/dades"
                                              << "srv:/dadesAGENDAMORVEL.GDB";
}

void TstConnexio::textConnexio()
{
    QFETCH(QString, server);
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QCOMPARE(Connexio::textConnexio(server, folder), text);
}

void TstConnexio::isThisComputer_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("local");
    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("mixed case with port") << "LocalHost/3051" << true;
    QTest::newRow("upper case") << "LOCALHOST" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("address") << "127.0.0.1" << false;
    QTest::newRow("longer name") << "localhost.oficina" << false;
    QTest::newRow("other host") << "oficina/3050" << false;
}

void TstConnexio::isThisComputer()
{
    QFETCH(QString, server);
    QFETCH(bool, local);
    QCOMPARE(Connexio::isThisComputer(server), local);
}

void TstConnexio::fallsBackToEmbeddedWhenNoServerAnswers_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("mixed case") << "LocalHost";
}

void TstConnexio::fallsBackToEmbeddedWhenNoServerAnswers()
{
    QFETCH(QString, host);
    Connexio con;
    con.open(host + u'/' + QString::number(test::silentPort()), m_db->folder(),
        QStringLiteral("MORVEL"), QStringLiteral("35"));
    QVERIFY(con.isOpen());
    QVERIFY(con.usesEmbedded());
    QCOMPARE(currentUser(con.attachment()), QStringLiteral("MORVEL"));
    con.close();
    QVERIFY(!con.isOpen());
}

// Only "localhost" alone may stand for "no server here": a server named by its port or its
// address is one that serves the file, and its silence is said as such.
void TstConnexio::otherServersNeverFallBack_data()
{
    QTest::addColumn<QString>("server");
    QTcpServer probe; // closed again at once: nothing answers there
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QString::number(probe.serverPort());
    probe.close();
    QVERIFY(closed.toInt() != test::silentPort());
    QTest::newRow("address") << QStringLiteral("127.0.0.1/%1").arg(test::silentPort());
    QTest::newRow("localhost with a port") << QStringLiteral("localhost/") + closed;
    QTest::newRow("mixed case with a port") << QStringLiteral("LocalHost/") + closed;
}

void TstConnexio::otherServersNeverFallBack()
{
    QFETCH(QString, server);
    Connexio con;
    try {
        con.open(server, m_db->folder(), QStringLiteral("MORVEL"), QStringLiteral("35"));
        QFAIL("attached without a server");
    } catch (const fb::DbError &e) {
        QVERIFY2(e.isNetworkError(), qPrintable(e.message()));
        QCOMPARE(classificar(e), ErrorBD::SenseServidor);
    }
    QVERIFY(!con.isOpen());
    QVERIFY(!con.usesEmbedded());
}

// A file of the server's account, or in a folder of its, is the server's even while it is
// down: opened here it would shut the server out of it.
void TstConnexio::aFileTheServerKeepsIsNeverTaken_data()
{
    QTest::addColumn<bool>("folderToo");
    QTest::newRow("the file") << false;
    QTest::newRow("its folder") << true;
}

void TstConnexio::aFileTheServerKeepsIsNeverTaken()
{
    QFETCH(bool, folderToo);
    const passwd *account = ::getpwnam("firebird");
    QVERIFY2(account, "the server's account is missing (scripts/deps installs the server)");
    test::TestDb db;
    const QString target = folderToo ? db.folder() : db.path();
    QVERIFY2(::chown(QFile::encodeName(target).constData(), account->pw_uid, gid_t(-1)) == 0,
        "the test runs as root to give a file to the server's account");
    QVERIFY(Connexio::serverKeeps(db.path()));
    Connexio con;
    try {
        con.open(QStringLiteral("localhost/%1").arg(test::silentPort()), db.folder(),
            QStringLiteral("MORVEL"), QStringLiteral("35"));
        QFAIL("the embedded engine took the server's file");
    } catch (const fb::DbError &e) {
        QCOMPARE(classificar(e), ErrorBD::SenseServidor);
    }
    QVERIFY(!con.isOpen());
    // The folder of the tests' own files is nobody's server's.
    QVERIFY(!Connexio::serverKeeps(m_db->path()));
}

void TstConnexio::failuresLeaveItClosed_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("folder");
    QTest::newRow("empty server") << ""
                                  << "";
    QTest::newRow("no database in the folder") << "localhost/"
                                               << "/nonexistent/";
}

void TstConnexio::failuresLeaveItClosed()
{
    QFETCH(QString, server);
    QFETCH(QString, folder);
    Connexio con;
    const QString s = server.endsWith(u'/') ? server + QString::number(test::silentPort()) : server;
    const QString f = folder.isEmpty() ? m_db->folder() : folder;
    QVERIFY_THROWS_EXCEPTION(
        fb::DbError, con.open(s, f, QStringLiteral("MORVEL"), QStringLiteral("35")));
    QVERIFY(!con.isOpen());
    // A later implicit connect tries again with the same values, and fails the same way.
    QVERIFY_THROWS_EXCEPTION(fb::DbError, con.attachment());
    QVERIFY(!con.isOpen());
}

void TstConnexio::reconnectsWithTheLastValues()
{
    Connexio con;
    con.open(QStringLiteral("localhost/%1").arg(test::silentPort()), m_db->folder(),
        QStringLiteral("MORVEL"), QStringLiteral("35"));
    con.close();
    fb::Attachment &att = con.attachment(); // implicit connect, as opening a dataset does
    QVERIFY(con.isOpen());
    QVERIFY(con.usesEmbedded());
    QCOMPARE(currentUser(att), QStringLiteral("MORVEL"));
}

// A host that accepts the connection and stays silent: the attach gives up after its few
// seconds instead of the engine's three minutes. It runs on a thread of its own so that a hang
// fails the test instead of holding it.
void TstConnexio::aServerThatNeverAnswersIsGivenUp()
{
    QTcpServer silent; // the system accepts on its behalf; nothing is ever read or written
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString server = QStringLiteral("127.0.0.1/%1").arg(silent.serverPort());
    auto attempt = std::async(std::launch::async, [&] {
        Connexio con;
        try {
            con.open(server, m_db->folder(), QStringLiteral("MORVEL"), QStringLiteral("35"));
            return QStringLiteral("attached");
        } catch (const fb::DbError &e) {
            // Told apart from a refusal, so the user reads that the server does not answer.
            return classificar(e) == ErrorBD::SenseServidor ? QStringLiteral("silent")
                                                            : e.message();
        }
    });
    QVERIFY2(attempt.wait_for(std::chrono::seconds(60)) == std::future_status::ready,
        "the attach waited on a silent server");
    const QString outcome = attempt.get();
    QVERIFY2(outcome == QLatin1String("silent"), qPrintable(outcome));
}

QTEST_GUILESS_MAIN(TstConnexio)
#include "tst_connexio.moc"
