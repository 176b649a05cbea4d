// The shared account's retirement on the private server (wire encryption required), once the
// users have accounts of their own: the shared account is refused the tables and its old
// password opens nothing, the persons go on working, and a second run changes nothing.

#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/fb/FbDatabase.h"

#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QtTest>

using namespace vz;
using namespace vz::test;

namespace {

// A shared account of this test alone: retiring the run's own would lock the other tests out.
const QString kCompartit = QStringLiteral("VZTEST_COMPARTIT");
const QString kClau = QStringLiteral("compartida");
const QString kFitxer = QStringLiteral("RETIRADA.GDB");

} // namespace

class TstSharedRetirada : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server = PrivateServer::find();
        QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
        m_db = std::make_unique<TestDb>();
        // Made by SYSDBA and granted to the shared account, as an office's database is.
        TestDb::create(m_db->folder() + kFitxer, kCompartit);
        dropAccount(kCompartit);
        crearCompteServidor(*sysdba(), kCompartit, kClau);
        auto shared = attach(kCompartit, kClau);
        Sql::addUser(*shared, 1, QStringLiteral("admin"), 10, QStringLiteral("0.0.0.0"));
        Sql::addUser(*shared, 2, QStringLiteral("Berta"), 5, QStringLiteral("0.0.0.0"));
        Sql::exec(*shared,
            QStringLiteral(
                R"(insert into "Diari" values (2, '2026-12-01', '09:00', 'nota', 0, 'N'))"));
    }

    void cleanupTestCase()
    {
        for (const auto &c : std::as_const(m_comptes))
            dropAccount(c.first);
        dropAccount(kCompartit);
    }

    // Before every user has his account, nothing is taken away.
    void refusedWhileAUserHasNoAccount()
    {
        const ProgramRun run = retire();
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"vuzeda-db accounts"), qPrintable(run.err));
        QCOMPARE(diariCompartit(), QStringLiteral("1"));
    }

    void retired()
    {
        auto owner = sysdba();
        afegirComptes(*owner);
        const ProgramRun first = retire();
        QVERIFY2(first.succeeded(), qPrintable(first.err));
        QVERIFY2(first.out.contains(u"retired"), qPrintable(first.out));
        // The new password is shown nowhere: no long run of letters and digits.
        QVERIFY2(
            !QRegularExpression(QStringLiteral("[A-Za-z0-9]{20,}")).match(first.out).hasMatch(),
            qPrintable(first.out));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, attach(kCompartit, kClau));
        // Were its password known, the tables still refuse it.
        Sql::exec(*owner,
            QStringLiteral("alter user %1 password '%2' using plugin Srp").arg(kCompartit, kClau));
        QCOMPARE(diariCompartit(), QStringLiteral("no right"));
        // The persons work as before.
        const auto berta = m_comptes.value(2);
        QCOMPARE(Sql::value(*attach(berta.first, berta.second),
                     QStringLiteral(R"(select count(*) from "VDiari")"))
                     .toInt(),
            1);

        const ProgramRun again = retire();
        QVERIFY2(again.succeeded(), qPrintable(again.err));
        QVERIFY2(again.out.contains(u"nothing changed"), qPrintable(again.out));
        QVERIFY(attach(kCompartit, kClau)->isAlive()); // not given another password
        QCOMPARE(diariCompartit(), QStringLiteral("no right"));
    }

private:
    QString database() const { return m_server.server() + u':' + m_db->folder() + kFitxer; }
    std::unique_ptr<fb::Attachment> attach(const QString &user, const QString &password) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = user;
        p.password = password;
        return fb::Attachment::attach(p);
    }
    std::unique_ptr<fb::Attachment> sysdba() const
    {
        return attach(QStringLiteral("SYSDBA"), m_server.sysdbaPassword);
    }
    void afegirComptes(fb::Attachment &owner)
    {
        for (const CompteCreat &c : crearComptesPersonals(owner))
            m_comptes[c.codi] = { c.compte, c.clau };
        QCOMPARE(m_comptes.size(), 2);
    }
    // What the shared account reads of the diary table itself.
    QString diariCompartit() const
    {
        try {
            return Sql::value(
                *attach(kCompartit, kClau), QStringLiteral(R"(select count(*) from "Diari")"))
                .toString();
        } catch (const fb::DbError &e) {
            return e.isRightMissing() ? QStringLiteral("no right") : e.message();
        }
    }
    ProgramRun retire() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_PASSWORD"), m_server.sysdbaPassword);
        env.remove(QStringLiteral("ISC_USER"));
        return ProgramRun::vuzedaDb(
            { QStringLiteral("accounts"), database(), QStringLiteral("--retire-shared"),
                QStringLiteral("--account"), kCompartit },
            env);
    }
    void dropAccount(const QString &compte) const
    {
        auto s = sysdba();
        if (Sql::value(*s, QStringLiteral("select count(*) from sec$users where sec$user_name = ?"),
                { compte })
                .toInt()
            > 0)
            Sql::exec(*s, QStringLiteral("drop user %1").arg(compte));
    }

    PrivateServer m_server;
    std::unique_ptr<TestDb> m_db; // its folder, which the server may open
    QMap<int, QPair<QString, QString>> m_comptes; // code: account, password
};

QTEST_GUILESS_MAIN(TstSharedRetirada)

#include "tst_shared_retirada.moc"
