// vuzeda-db as a user runs it: create, demo and bulk on real files with the embedded engine.

#include "data/Connexio.h"
#include "data/PasswordHash.h"
#include "data/fb/FbDatabase.h"

#include "kit/Metadata.h"
#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vz;
using test::ProgramRun;

namespace {

// Clears ISC_USER and ISC_PASSWORD so the tool cannot take engine credentials from the test's own
// environment. A null adminPassword removes the variable while an empty one sets it empty, which
// keeps the "empty password" and "no password" rows apart.
QProcessEnvironment env(const QString &adminPassword)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove(QStringLiteral("ISC_USER"));
    e.remove(QStringLiteral("ISC_PASSWORD"));
    if (adminPassword.isNull())
        e.remove(QStringLiteral("VUZEDA_ADMIN_PASSWORD"));
    else
        e.insert(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), adminPassword);
    // Every demo user is checked against this password.
    e.insert(QStringLiteral("VUZEDA_DEMO_PASSWORD"), QStringLiteral("Demo-1"));
    return e;
}

// Attaches as MORVEL, the default program account, so reads go through its grants.
std::unique_ptr<fb::Attachment> attachAsProgram(const QString &path)
{
    return test::TestDb::attachFile(path, QStringLiteral("MORVEL"));
}

// Returns the first column of the query's result as a 64-bit count.
qlonglong count(fb::Attachment &att, const QString &sql)
{
    return test::Sql::value(att, sql).toLongLong();
}

} // namespace

class TstFbTool : public QObject
{
    Q_OBJECT

private slots:
    void createMakesTheFirstAdministrator();
    void createRefuses_data();
    void createRefuses();
    void demoFillsAFreshDatabase();
    void bulkFillsTheGivenSizes();
    void upgradeAddsWhatIsMissing();

private:
    QString create(QTemporaryDir &dir);
};

// Runs create with a fixed admin password; on failure it prints the tool's stderr and returns an
// empty string, so callers only need to check isEmpty.
QString TstFbTool::create(QTemporaryDir &dir)
{
    const ProgramRun r = ProgramRun::vuzedaDb(
        { QStringLiteral("create"), dir.path() }, env(QStringLiteral("Adm1n's")));
    if (r.exitCode != 0)
        qWarning() << r.err;
    return r.exitCode == 0 ? QDir(dir.path()).filePath(Connexio::fileName()) : QString();
}

void TstFbTool::createMakesTheFirstAdministrator()
{
    QTemporaryDir dir;
    const ProgramRun r = ProgramRun::vuzedaDb(
        { QStringLiteral("create"), dir.path() }, env(QStringLiteral("Adm1n's")));
    QCOMPARE(r.exitCode, 0);
    // Exactly one line on stdout, and the admin password is never echoed.
    QCOMPARE(r.out.count(u'\n'), 1);
    QVERIFY(!r.out.contains(QLatin1String("Adm1n")));

    auto att = attachAsProgram(QDir(dir.path()).filePath(Connexio::fileName()));
    const auto users = test::Sql::rows(*att,
        QStringLiteral(
            "select \"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", \"altres\" from \"Usuaris\""));
    QCOMPARE(users.size(), 1);
    const QVariantList admin = users.first();
    QCOMPARE(admin.at(0), QVariant(1));
    QCOMPARE(admin.at(1), QVariant(QStringLiteral("admin")));
    // Verification is case sensitive: the same password with a lowercase first letter is refused.
    QVERIFY(verifyPassword(admin.at(2).toString(), QStringLiteral("Adm1n's")));
    QVERIFY(!verifyPassword(admin.at(2).toString(), QStringLiteral("adm1n's")));
    QCOMPARE(admin.at(3), QVariant(10));
    QCOMPARE(admin.at(4), QVariant(QStringLiteral("0.0.0.0")));
    QCOMPARE(admin.at(5), QVariant(0));
}

void TstFbTool::createRefuses_data()
{
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("existing");
    QTest::newRow("existing database") << QStringList() << "Adm1n" << true;
    QTest::newRow("empty password") << QStringList() << "" << false;
    // A null password removes VUZEDA_ADMIN_PASSWORD, so the tool has no password to read from the
    // environment.
    QTest::newRow("no password and no terminal") << QStringList() << QString() << false;
    // An account name carrying SQL must be refused before any file is written.
    QTest::newRow("account with SQL")
        << QStringList { "--account", "MORVEL TO PUBLIC" } << "Adm1n" << false;
}

void TstFbTool::createRefuses()
{
    QFETCH(QStringList, extra);
    QFETCH(QString, password);
    QFETCH(bool, existing);
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(Connexio::fileName());
    qint64 size = 0;
    // For the existing-database row a first create runs and its file size is kept, so the refused
    // run can be shown to leave the file as it was.
    if (existing) {
        QVERIFY(!create(dir).isEmpty());
        size = QFileInfo(path).size();
    }
    const ProgramRun r = ProgramRun::vuzedaDb(
        QStringList { QStringLiteral("create"), dir.path() } + extra, env(password));
    QCOMPARE(r.exitCode, 1);
    // The last stderr line carries the tool's prefix, whatever came before it.
    QVERIFY2(r.err.trimmed().section(u'\n', -1).startsWith(QLatin1String("vuzeda-db: ")),
        qPrintable(r.err));
    // A refused fresh create leaves no file behind.
    QCOMPARE(QFileInfo::exists(path), existing);
    if (existing) {
        QCOMPARE(QFileInfo(path).size(), size);
        auto att = attachAsProgram(path);
        QCOMPARE(count(*att, QStringLiteral("select count(*) from \"Usuaris\"")), 1);
    }
}

void TstFbTool::demoFillsAFreshDatabase()
{
    QTemporaryDir dir;
    const QString path = create(dir);
    QVERIFY(!path.isEmpty());
    // Demo needs no admin password, so the variable is removed.
    ProgramRun r = ProgramRun::vuzedaDb({ QStringLiteral("demo"), path }, env(QString()));
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.count(u'\n'), 1);

    auto att = attachAsProgram(path);
    QList<int> levels;
    for (const QVariantList &u : test::Sql::rows(*att,
             QStringLiteral("select \"Nivell\", \"Pass\", \"Codi\" from \"Usuaris\" "
                            "where \"Codi\" <> 1 order by \"Nivell\""))) {
        levels << u.at(0).toInt();
        QVERIFY(verifyPassword(u.at(1).toString(), QStringLiteral("Demo-1")));
    }
    // Besides admin (code 1), demo adds exactly five users, whose levels sorted are 1, 3, 5, 9 and
    // 10.
    QCOMPARE(levels, (QList<int> { 1, 3, 5, 9, 10 }));
    const QDate today = QDate::currentDate();
    const auto span = test::Sql::rows(*att,
        QStringLiteral("select min(\"Dia\"), max(\"Dia\"), count(*), "
                       "sum(iif(\"Avis\" = 'S', 1, 0)), sum(iif(\"Color\" <> 0, 1, 0)) "
                       "from \"Diari\""))
                          .first();
    // Diary days fall within 16 days either side of today, with more than 100 entries, some alarms
    // and some coloured.
    QVERIFY(span.at(0).toDate() >= today.addDays(-16) && span.at(1).toDate() <= today.addDays(16));
    QVERIFY(span.at(2).toLongLong() > 100);
    QVERIFY(span.at(3).toLongLong() > 0);
    QVERIFY(span.at(4).toLongLong() > 0);
    QVERIFY(count(*att, QStringLiteral("select count(*) from \"Cometaris\"")) > 0);
    QCOMPARE(count(*att, QStringLiteral("select count(*) from \"GrupContactes\"")), 5);
    const qlonglong shared
        = count(*att, QStringLiteral("select count(*) from \"Contactes\" where \"Usuari\" = 0"));
    const qlonglong personal
        = count(*att, QStringLiteral("select count(*) from \"Contactes\" where \"Usuari\" <> 0"));
    QVERIFY(shared > 20 && personal > 0);
    // Every contact with a non-zero group points at an existing group.
    QCOMPARE(count(*att,
                 QStringLiteral(
                     "select count(*) from \"Contactes\" c where c.\"Grup\" <> 0 and not exists "
                     "(select 1 from \"GrupContactes\" g where g.\"Codi\" = c.\"Grup\")")),
        0);
    // The attachment is released before the tool opens the same file again.
    att.reset();

    r = ProgramRun::vuzedaDb({ QStringLiteral("demo"), path }, env(QString()));
    QCOMPARE(r.exitCode, 1); // demo data goes only into a fresh database
}

void TstFbTool::bulkFillsTheGivenSizes()
{
    QTemporaryDir dir;
    const QString path = create(dir);
    QVERIFY(!path.isEmpty());
    const ProgramRun r = ProgramRun::vuzedaDb(
        { QStringLiteral("bulk"), path, QStringLiteral("--users"), QStringLiteral("3"),
            QStringLiteral("--years"), QStringLiteral("1"), QStringLiteral("--contacts"),
            QStringLiteral("700") },
        env(QString()));
    QCOMPARE(r.exitCode, 0);
    auto att = attachAsProgram(path);
    // Three bulk users plus the admin make 4, and only the bulk users get diary entries.
    QCOMPARE(count(*att, QStringLiteral("select count(*) from \"Usuaris\"")), 4);
    QCOMPARE(count(*att, QStringLiteral("select count(distinct \"Usuari\") from \"Diari\"")), 3);
    const qlonglong diary = count(*att, QStringLiteral("select count(*) from \"Diari\""));
    // For 3 users over one year the count must lie between 3*365*12 = 13140 and 3*400*16 = 19200.
    QVERIFY2(diary > 3 * 365 * 12 && diary < 3 * 400 * 16, qPrintable(QString::number(diary)));
    QCOMPARE(count(*att, QStringLiteral("select count(*) from \"Contactes\"")), 700);
}

// A database of an earlier version gets the triggers, the indexes and the table, the table
// granted to the program's account, and ends as a new one; a second run finds them and adds
// none.
void TstFbTool::upgradeAddsWhatIsMissing()
{
    QTemporaryDir dir;
    const QString path = create(dir);
    QVERIFY(!path.isEmpty());
    // Attaches anew on each call, so every count sees the latest committed state of the file.
    const auto triggers = [&path] {
        auto att = attachAsProgram(path);
        return count(*att,
            QStringLiteral("select count(*) from RDB$TRIGGERS where trim(RDB$TRIGGER_NAME) "
                           "in ('TRG_DIARI_DIA_VIU', 'TRG_COMETARIS_DIA_VIU')"));
    };
    QCOMPARE(triggers(), 2); // a new database has them
    {
        // Attaches as SYSDBA to drop objects the program account cannot drop.
        auto att = fb::Attachment::attach([&] {
            fb::ConnectParams p;
            p.database = path;
            p.user = QStringLiteral("SYSDBA");
            return p;
        }());
        auto tr = att->begin(false);
        for (const char *drop : { "DROP TRIGGER TRG_DIARI_DIA_VIU", "DROP INDEX IX_DIARI_DIA_DESC",
                 "DROP INDEX IX_CONTACTES_ALIES_CI", "DROP TRIGGER TRG_VDARRERESSESSIONS_ESCRIURE",
                 "DROP VIEW \"VDarreresSessions\"", "DROP TABLE \"DarreresSessions\"" }) {
            // Each drop is committed in its own transaction and a new transaction is started
            // before the next drop, in the order listed.
            att->executeImmediate(*tr, QLatin1String(drop));
            tr->commit();
            tr = att->begin(false);
        }
        tr->commit();
    }
    // Only TRG_COMETARIS_DIA_VIU is left.
    QCOMPARE(triggers(), 1);
    QTemporaryDir freshDir;
    const QString fresh = create(freshDir);
    QVERIFY(!fresh.isEmpty());
    // The target is the metadata of a database just made by create in another directory.
    const QStringList expected = test::metadata(*test::TestDb::attachFile(fresh));
    // The second pass proves upgrade can run again on an upgraded file and still leave it equal to
    // a new one.
    for (int run = 0; run < 2; ++run) {
        const ProgramRun r
            = ProgramRun::vuzedaDb({ QStringLiteral("upgrade"), path }, env(QString()));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(triggers(), 2);
        auto att = attachAsProgram(path);
        QCOMPARE(
            count(*att,
                QStringLiteral(
                    "select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'IX_DIARI_DIA_DESC'")),
            1);
        QCOMPARE(count(*att,
                     QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = "
                                    "'IX_CONTACTES_ALIES_CI'")),
            1);
        // The program's account writes in the table the owner made.
        auto tr = att->begin(false);
        att->executeImmediate(*tr,
            QStringLiteral(
                R"(update or insert into "DarreresSessions" values (1, current_timestamp))"));
        tr->commit();
        // After the write, the upgraded file's metadata must equal that of a newly created
        // database.
        const QStringList actual = test::metadata(*test::TestDb::attachFile(path));
        QVERIFY2(actual == expected, qPrintable(test::metadataDifference(expected, actual)));
    }
}

QTEST_GUILESS_MAIN(TstFbTool)

#include "tst_fbtool.moc"
