// vuzeda-db server-setup against the private test server.

#include "data/Connexio.h"
#include "data/fb/FbDatabase.h"
#include "kit/TestDb.h"

#include <QProcess>
#include <QtTest>

using namespace vz;

// Runs the vuzeda-db server-setup command as a child process against the private test server, then
// logs in through the database engine to check which accounts and passwords the command left
// behind.
class TstSharedServerSetup : public QObject
{
    Q_OBJECT

private slots:
    // Fails every test at once when no private server is running; the TestDb is made after the
    // check, and loginAs reads its folder.
    void initTestCase();
    void createsThenChangesTheAccount();
    void refuses_data();
    void refuses();

private:
    // Returns the child's exit code, or -1 when it does not finish within 60 seconds or does not
    // exit normally.
    int run(const QStringList &args, const QString &sysdbaPassword, const QString &accountPassword);
    QString loginAs(const QString &user, const QString &password);

    test::PrivateServer m_server;
    std::unique_ptr<test::TestDb> m_db;
};

void TstSharedServerSetup::initTestCase()
{
    m_server = test::PrivateServer::find();
    QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
    m_db = std::make_unique<test::TestDb>();
}

int TstSharedServerSetup::run(
    const QStringList &args, const QString &sysdbaPassword, const QString &accountPassword)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The SYSDBA password reaches the child only through ISC_PASSWORD; ISC_USER is removed so a
    // value inherited from this process's environment does not reach the child.
    env.insert(QStringLiteral("ISC_PASSWORD"), sysdbaPassword);
    // A null QString removes VUZEDA_DB_PASSWORD altogether, unlike an empty one;
    // createsThenChangesTheAccount passes QString() to run the command with no new password.
    if (accountPassword.isNull())
        env.remove(QStringLiteral("VUZEDA_DB_PASSWORD"));
    else
        env.insert(QStringLiteral("VUZEDA_DB_PASSWORD"), accountPassword);
    env.remove(QStringLiteral("ISC_USER"));
    QProcess p;
    p.setProcessEnvironment(env);
    // VUZEDA_PROGRAM_DIR is joined to the literal at compile time; the arguments are server-setup,
    // the server, then the caller's arguments.
    p.start(QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db"),
        QStringList { QStringLiteral("server-setup"), m_server.server() } + args);
    // Closing stdin means a child that reads it gets end of input instead of waiting out the
    // 60-second limit.
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        // After kill, waits up to 5 seconds for the process to end before giving up on it.
        p.waitForFinished(5000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The user name the server reports, or the engine's message when it refuses.
QString TstSharedServerSetup::loginAs(const QString &user, const QString &password)
{
    fb::ConnectParams p;
    p.database = Connexio::textConnexio(m_server.server(), m_db->folder());
    p.user = user;
    p.password = password;
    try {
        auto att = fb::Attachment::attach(p);
        auto tr = att->begin(true);
        auto cur = att->prepare(QStringLiteral("select current_user from rdb$database")).open(*tr);
        return cur->next() ? cur->value(0).toString() : QString();
    } catch (const fb::DbError &e) {
        // Returning the engine's message makes a failed QCOMPARE show why the login was refused.
        return e.message();
    }
}

void TstSharedServerSetup::createsThenChangesTheAccount()
{
    // Single quotes in the password check that it is set exactly as given.
    const QString quoted = QStringLiteral("it's 'x'");
    QCOMPARE(run({ QStringLiteral("--account"), QStringLiteral("AGENDA_PROVA") },
                 m_server.sysdbaPassword, quoted),
        0);
    QCOMPARE(loginAs(QStringLiteral("AGENDA_PROVA"), quoted), QStringLiteral("AGENDA_PROVA"));

    QCOMPARE(run({ QStringLiteral("--account"), QStringLiteral("AGENDA_PROVA") },
                 m_server.sysdbaPassword, QStringLiteral("nova")),
        0);
    QCOMPARE(loginAs(QStringLiteral("AGENDA_PROVA"), QStringLiteral("nova")),
        QStringLiteral("AGENDA_PROVA"));
    // After the change the old password must no longer log in.
    QVERIFY(loginAs(QStringLiteral("AGENDA_PROVA"), quoted) != QStringLiteral("AGENDA_PROVA"));

    // Without a new password the account keeps its own, never the well-known default.
    QCOMPARE(run({ QStringLiteral("--account"), QStringLiteral("AGENDA_PROVA") },
                 m_server.sysdbaPassword, QString()),
        1);
    QCOMPARE(loginAs(QStringLiteral("AGENDA_PROVA"), QStringLiteral("nova")),
        QStringLiteral("AGENDA_PROVA"));
    // Neither the kept password nor "35" may change: a run without a password exits 1 and "35"
    // does not log in.
    QVERIFY(loginAs(QStringLiteral("AGENDA_PROVA"), QStringLiteral("35"))
        != QStringLiteral("AGENDA_PROVA"));
}

void TstSharedServerSetup::refuses_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("rightSysdba");
    QTest::newRow("wrong SYSDBA password") << "AGENDA_ALTRA" << false;
    // An account name carrying SQL text must be refused like a wrong SYSDBA password.
    QTest::newRow("account with SQL") << "AGENDA_ALTRA PASSWORD 'x' ADMIN ROLE" << true;
}

void TstSharedServerSetup::refuses()
{
    QFETCH(QString, account);
    QFETCH(bool, rightSysdba);
    QCOMPARE(
        run({ QStringLiteral("--account"), account },
            rightSysdba ? m_server.sysdbaPassword : QStringLiteral("wrong"), QStringLiteral("x")),
        1);
    // In both rows no AGENDA_ALTRA account may accept the password "x" afterwards.
    QVERIFY(loginAs(QStringLiteral("AGENDA_ALTRA"), QStringLiteral("x"))
        != QStringLiteral("AGENDA_ALTRA"));
}

QTEST_GUILESS_MAIN(TstSharedServerSetup)
#include "tst_shared_serversetup.moc"
