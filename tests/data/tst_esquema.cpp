// The schema's numbered steps: a database made by an earlier version ends, once upgraded by the
// tool or at the program's connect, exactly as a new one, read through the system tables.

#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/Schema.h"

#include "kit/Metadata.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace vz;

namespace {

const QString kAccount = QStringLiteral("MORVEL");

QString fixture(const char *name)
{
    return QStringLiteral(VUZEDA_SOURCE_DIR "/tests/data/fixtures/") + QLatin1String(name);
}

// A database of an earlier version: its script, then what that version did not have yet.
struct OlderDb
{
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("older.fdb")); }

    OlderDb(const QString &script, const QStringList &drops)
    {
        fb::ConnectParams p;
        p.database = path();
        p.user = QStringLiteral("SYSDBA");
        auto att = fb::Attachment::create(p);
        fb::Schema::apply(*att, fb::Schema::load(script), kAccount);
        for (const QString &drop : drops)
            test::Sql::exec(*att, drop);
    }
    std::unique_ptr<fb::Attachment> attach(const QString &user = QStringLiteral("SYSDBA")) const
    {
        return test::TestDb::attachFile(path(), user);
    }
};

const QStringList kSearchAndSessions = {
    QStringLiteral("drop index IX_DIARI_DIA_DESC"),
    QStringLiteral("drop index IX_COMETARIS_DIA_DESC"),
    QStringLiteral(R"(drop table "DarreresSessions")"),
};
const QStringList kContactsAndOneTrigger = {
    QStringLiteral("drop index IX_CONTACTES_NOM_CI"),
    QStringLiteral("drop index IX_CONTACTES_ALIES_CI"),
    QStringLiteral("drop trigger TRG_COMETARIS_DIA_VIU"),
};

} // namespace

class TstEsquema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::TestDb fresh;
        m_new = test::metadata(*fresh.attach(QStringLiteral("SYSDBA")));
    }

    // Adding a step is one entry: its number follows the last one and its objects are new.
    void stepsFollowOneAnother()
    {
        QSet<QString> noms;
        int numero = 0;
        for (const PasEsquema &pas : passosEsquema()) {
            QCOMPARE(pas.numero, ++numero);
            QVERIFY(!pas.objectes.isEmpty());
            for (const ObjecteEsquema &o : pas.objectes) {
                QVERIFY2(!noms.contains(QLatin1String(o.nom)), o.nom);
                noms.insert(QLatin1String(o.nom));
            }
        }
    }

    void upgradedEndsAsNew_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("drops");
        QTest::addColumn<bool>("atConnect");
        const QString base = test::TestDb::schemaFile();
        const QString previous = fixture("schema-before-steps.sql");
        QTest::newRow("base schema, upgrade") << base << QStringList() << false;
        QTest::newRow("base schema, at connect") << base << QStringList() << true;
        QTest::newRow("before search and sessions, upgrade")
            << previous << kSearchAndSessions << false;
        QTest::newRow("before search and sessions, at connect")
            << previous << kSearchAndSessions << true;
        QTest::newRow("contacts' indexes and a trigger missing, at connect")
            << previous << kContactsAndOneTrigger << true;
    }

    void upgradedEndsAsNew()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, drops);
        QFETCH(bool, atConnect);

        OlderDb older(script, drops);
        for (int run = 0; run < 2; ++run) { // the second finds everything there
            if (atConnect) {
                // The program's account on the embedded engine, as a desktop opens the file.
                fb::ConnectParams p;
                p.database = older.path();
                p.user = kAccount;
                ampliarBaseDades(*fb::Attachment::attach(p), p, true);
            } else {
                afegirAmpliacions(*older.attach(), kAccount);
            }
            const QStringList actual = test::metadata(*older.attach());
            QVERIFY2(actual == m_new, qPrintable(test::metadataDifference(m_new, actual)));
        }
        for (const PasEsquema &pas : passosEsquema())
            QVERIFY(tePas(*older.attach(kAccount), pas.numero));
    }

    // The account of a server's database it does not own adds nothing and says nothing. An
    // index, tried again after some refusals, is refused for a missing right, which is not:
    // the connect stays quick.
    void refusedAtConnectLeftForTheOwner()
    {
        OlderDb older(test::TestDb::schemaFile(), {});
        auto att = older.attach(kAccount);
        fb::ConnectParams p;
        p.database = older.path();
        p.user = kAccount;
        ampliarBaseDades(*att, p, false);
        for (const PasEsquema &pas : passosEsquema()) {
            QVERIFY2(!tePas(*att, pas.numero), pas.nom);
            // An index on a table of its own step finds no table, since that was refused.
            const bool ambTaula = std::any_of(pas.objectes.cbegin(), pas.objectes.cend(),
                [](const ObjecteEsquema &o) { return o.tipus == TipusObjecte::Taula; });
            for (const ObjecteEsquema &o : pas.objectes) {
                try {
                    test::Sql::exec(*att, QString::fromLatin1(o.crear));
                    QFAIL(o.nom);
                } catch (const fb::DbError &e) {
                    if (o.tipus == TipusObjecte::Index && !ambTaula)
                        QVERIFY2(e.isRightMissing(), qPrintable(e.message()));
                }
            }
        }
        QVERIFY_THROWS_EXCEPTION(fb::DbError, afegirAmpliacions(*att, QString()));
    }

private:
    QStringList m_new; // a new database's
};

QTEST_GUILESS_MAIN(TstEsquema)

#include "tst_esquema.moc"
