// The program's connection with the private test server answering on localhost.

#include "data/Connexio.h"
#include "support/TestDb.h"

#include <QtTest>

using namespace vz;

class TstSharedConnexio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void attachesThroughTheServer_data();
    void attachesThroughTheServer();
    void refusalIsAnErrorNotAFallback_data();
    void refusalIsAnErrorNotAFallback();

private:
    std::unique_ptr<test::TestDb> m_db;
    test::PrivateServer m_server;
};

void TstSharedConnexio::initTestCase()
{
    m_server = test::PrivateServer::find();
    QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
    m_db = std::make_unique<test::TestDb>();
}

void TstSharedConnexio::attachesThroughTheServer_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("localhost") << "localhost";
    QTest::newRow("mixed case") << "LocalHost";
}

void TstSharedConnexio::attachesThroughTheServer()
{
    QFETCH(QString, host);
    Connexio con;
    con.open(m_server.server(host), m_db->folder(), m_server.account(), m_server.accountPassword());
    QVERIFY(con.isOpen());
    QVERIFY(!con.usesEmbedded());
    fb::Attachment &att = con.attachment();
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral(
        "select mon$remote_protocol, current_user from mon$attachments "
        "where mon$attachment_id = current_connection")).open(*tr);
    QVERIFY(cur->next());
    QVERIFY2(cur->value(0).toString().startsWith(QLatin1String("TCP")),
             qPrintable(cur->value(0).toString()));
    QCOMPARE(cur->value(1).toString(), m_server.account());
}

void TstSharedConnexio::refusalIsAnErrorNotAFallback_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::newRow("wrong password") << "36" << "";
    QTest::newRow("no such database") << "35" << "/nonexistent/";
}

void TstSharedConnexio::refusalIsAnErrorNotAFallback()
{
    QFETCH(QString, password);
    QFETCH(QString, folder);
    Connexio con;
    try {
        con.open(m_server.server(), folder.isEmpty() ? m_db->folder() : folder,
                 m_server.account(), password);
        QFAIL("the connection opened");
    } catch (const fb::DbError &e) {
        QVERIFY2(!e.isNetworkError(), qPrintable(e.message()));
    }
    QVERIFY(!con.isOpen());
    QVERIFY(!con.usesEmbedded());
}

QTEST_GUILESS_MAIN(TstSharedConnexio)
#include "tst_shared_connexio.moc"
