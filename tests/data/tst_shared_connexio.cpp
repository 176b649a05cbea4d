// The program's connection with the private test server answering on localhost.

#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "kit/TestDb.h"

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
    void aCutConnectionIsReplacedAtTheNextUse();
    void aCutConnectionCostsNoSaveAndNoRead();
    void aSessionThroughTheServerNeverFallsBack();

private:
    void cutOtherAttachments();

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
                               "where mon$attachment_id = current_connection"))
                   .open(*tr);
    QVERIFY(cur->next());
    QVERIFY2(cur->value(0).toString().startsWith(QLatin1String("TCP")),
        qPrintable(cur->value(0).toString()));
    QCOMPARE(cur->value(1).toString(), m_server.account());
}

void TstSharedConnexio::refusalIsAnErrorNotAFallback_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("folder");
    QTest::newRow("wrong password") << "36"
                                    << "";
    QTest::newRow("no such database") << "35"
                                      << "/nonexistent/";
}

void TstSharedConnexio::refusalIsAnErrorNotAFallback()
{
    QFETCH(QString, password);
    QFETCH(QString, folder);
    Connexio con;
    try {
        con.open(m_server.server(), folder.isEmpty() ? m_db->folder() : folder, m_server.account(),
            password);
        QFAIL("the connection opened");
    } catch (const fb::DbError &e) {
        QVERIFY2(!e.isNetworkError(), qPrintable(e.message()));
    }
    QVERIFY(!con.isOpen());
    QVERIFY(!con.usesEmbedded());
}

void TstSharedConnexio::aCutConnectionIsReplacedAtTheNextUse()
{
    Connexio con;
    con.open(m_server.server(), m_db->folder(), m_server.account(), m_server.accountPassword());
    const QString who = QStringLiteral("select current_connection from rdb$database");
    auto connection = [&]() {
        fb::Attachment &att = con.attachment();
        auto tr = att.begin(true);
        auto cur = att.prepare(who).open(*tr);
        return cur->next() ? cur->value(0).toLongLong() : -1;
    };
    const qlonglong first = connection();
    QVERIFY(first > 0);

    cutOtherAttachments();

    // The use that meets the cut reports it; the next one works on a new attachment.
    try {
        connection();
        QFAIL("the cut connection still answered");
    } catch (const fb::DbError &e) {
        QVERIFY2(e.isConnectionLost(), qPrintable(e.message()));
    }
    const qlonglong second = connection();
    QVERIFY(second > 0);
    QVERIFY(second != first);
    QVERIFY(!con.usesEmbedded());
}

// The server's administrator cuts every other attachment, as a restart would.
void TstSharedConnexio::cutOtherAttachments()
{
    fb::ConnectParams admin;
    admin.database = m_server.server() + u':' + m_db->path();
    admin.user = QStringLiteral("SYSDBA");
    admin.password = m_server.sysdbaPassword;
    auto att = fb::Attachment::attach(admin);
    auto tr = att->begin(false);
    att->executeImmediate(*tr,
        QStringLiteral(
            "delete from mon$attachments where mon$attachment_id <> current_connection"));
    tr->commit();
}

// After a server restart the first save and the first read of a desktop go through: the dead
// attachment is replaced and the work sent once more; nothing is reported.
void TstSharedConnexio::aCutConnectionCostsNoSaveAndNoRead()
{
    Connexio con;
    con.open(m_server.server(), m_db->folder(), m_server.account(), m_server.accountPassword());
    CachedDataset usuaris(
        QStringLiteral(
            R"(select "Codi", "Nom", "Pass", "Nivell", "ip", "altres" from "Usuaris" order by "Codi")"),
        QStringLiteral("Usuaris"), { QStringLiteral("Codi") }, con);
    QStringList reported;
    usuaris.setReconcileHandler([&](const fb::DbError &e, int) { reported << e.message(); });
    usuaris.open();
    const int before = usuaris.rowCount();

    cutOtherAttachments();
    const int r = usuaris.append();
    usuaris.setValue(r, QStringLiteral("Codi"), 70 + before);
    usuaris.setValue(r, QStringLiteral("Nom"), QStringLiteral("Recepcio %1").arg(before));
    usuaris.setValue(r, QStringLiteral("Pass"), QStringLiteral("x"));
    usuaris.setValue(r, QStringLiteral("Nivell"), 1);
    usuaris.setValue(r, QStringLiteral("ip"), QStringLiteral("0.0.0.0"));
    usuaris.setValue(r, QStringLiteral("altres"), 0);
    usuaris.post();
    QVERIFY2(usuaris.applyUpdates(), qPrintable(reported.join(u'\n')));
    QVERIFY(reported.isEmpty());

    cutOtherAttachments();
    usuaris.close();
    usuaris.open();
    QCOMPARE(usuaris.rowCount(), before + 1);
}

// A session that began on the server stays with it: when the server goes, the next use says
// that it does not answer, even for the plain name "localhost", and the file stays the
// server's (the embedded engine would shut the server out of it once it is back).
void TstSharedConnexio::aSessionThroughTheServerNeverFallsBack()
{
    test::OwnServer own;
    QVERIFY2(own.info().isRunning(), qPrintable(own.output()));
    const QString server = own.info().server();
    // This server answers for the plain name here.
    Connexio::setLocalNameForTests(server);
    const auto back = qScopeGuard([] {
        Connexio::setLocalNameForTests(QStringLiteral("localhost/%1").arg(test::silentPort()));
    });
    Connexio con;
    con.open(server, m_db->folder(), m_server.account(), m_server.accountPassword());
    QVERIFY(!con.usesEmbedded());
    const auto use = [&con] {
        fb::Attachment &att = con.attachment();
        auto tr = att.begin(true);
        auto cur = att.prepare(QStringLiteral("select 1 from rdb$database")).open(*tr);
        return cur->next();
    };
    QVERIFY(use());

    QVERIFY2(own.stop(), qPrintable(own.output()));
    for (int i = 0; i < 3; ++i) { // the use that meets the loss, then the reconnects
        try {
            use();
            QFAIL("the database answered without its server");
        } catch (const fb::DbError &e) {
            QVERIFY2(!con.usesEmbedded(), qPrintable(e.message()));
            if (i > 0)
                QCOMPARE(classificar(e), ErrorBD::SenseServidor);
        }
    }
    QVERIFY(!con.isOpen());

    // Back, it opens the file it served: nobody else held it meanwhile.
    QVERIFY2(own.restart(), qPrintable(own.output()));
    QCOMPARE(own.info().server(), server);
    QVERIFY(use());
    QVERIFY(!con.usesEmbedded());
}

QTEST_GUILESS_MAIN(TstSharedConnexio)
#include "tst_shared_connexio.moc"
