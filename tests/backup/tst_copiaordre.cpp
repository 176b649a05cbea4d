// vuzeda-db backup as an administrator's nightly job runs it: the window's archive, a status
// that tells failure from success, an existing archive never replaced unasked.

#include "backup/Copia.h"

#include "kit/ProgramFolder.h"
#include "kit/ProgramRun.h"
#include "kit/TestDb.h"

#include "BackupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vz;
using test::run;

namespace {

// vuzeda-db with the account's password given as an administrator's job gives it.
test::ProgramRun backupTool(const QStringList &args)
{
    // Every run in this file goes through here, so each one gets the account's password from the
    // VUZEDA_DB_PASSWORD variable and never as a command-line argument.
    return test::ProgramRun::vuzedaDb(args,
        test::ProgramRun::withVariable(QStringLiteral("VUZEDA_DB_PASSWORD"), QStringLiteral("35")));
}

// The archive's bytes, compared whole, tell whether a later run rewrote it or left it as it was.
QByteArray readFile(const QString &path)
{
    return test::ProgramFolder::read(path);
}

} // namespace

class TstCopiaOrdre : public QObject
{
    Q_OBJECT

private slots:
    void helpNamesTheVerb();
    void backupOverwriteAndRefusal();
    void failuresEndWithAStatus_data();
    void failuresEndWithAStatus();
};

// The usage line and the option name are matched literally, so changing the help wording breaks
// this check.
void TstCopiaOrdre::helpNamesTheVerb()
{
    const test::ProgramRun r = backupTool({ QStringLiteral("--help") });
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.out.contains(QLatin1String("vuzeda-db backup DATABASE ARCHIVE")), qPrintable(r.out));
    QVERIFY(r.out.contains(QLatin1String("--overwrite")));
}

void TstCopiaOrdre::backupOverwriteAndRefusal()
{
    test::TestDb db;
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        test::addUser(*att, 1, QStringLiteral("Anna"));
    }
    QTemporaryDir out;
    const QString arxiu = out.filePath(QStringLiteral("nit.csa"));
    // The first run writes to a path that does not exist yet. unzip -t then checks the archive's
    // integrity, and -Z1 lists its member names, which must be only the one that membreFitxer()
    // gives.
    test::ProgramRun r = backupTool({ QStringLiteral("backup"), db.path(), arxiu });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    int rc = -1;
    const QString test = run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu }, &rc);
    QVERIFY2(rc == 0, qPrintable(test));
    QCOMPARE(
        run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), arxiu }).trimmed(), membreFitxer());
    const QByteArray first = readFile(arxiu);

    // Run again: refused, the first archive as it was.
    {
        auto att = db.attach(QStringLiteral("SYSDBA"));
        test::addUser(*att, 2, QStringLiteral("Bernat"));
    }
    // Without --overwrite, an existing archive is refused: nonzero status, its path named on
    // stderr, and its bytes unchanged.
    r = backupTool({ QStringLiteral("backup"), db.path(), arxiu });
    QVERIFY(r.exitCode != 0);
    QVERIFY2(r.err.contains(arxiu), qPrintable(r.err));
    QCOMPARE(readFile(arxiu), first);

    r = backupTool({ QStringLiteral("backup"), db.path(), arxiu, QStringLiteral("--overwrite") });
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    QVERIFY(readFile(arxiu) != first);
    // Only the archive: nothing of the work is left beside it or beside the database.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("nit.csa") });
    // Unlike the scheduled backup, which leaves a .copia.lock file beside the database, this
    // command leaves only the database file there.
    QCOMPARE(QDir(db.folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
    // And it is the database as it is now.
    QTemporaryDir x;
    // The archive is unpacked into a fresh folder and its member is opened as a database, so the
    // count is checked on the archived data itself.
    run(QStringLiteral("unzip"), { QStringLiteral("-q"), arxiu, QStringLiteral("-d"), x.path() });
    auto att = test::TestDb::attachFile(x.filePath(membreFitxer()));
    QCOMPARE(test::count(*att), 2);
}

void TstCopiaOrdre::failuresEndWithAStatus_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no database") << "missing";
    QTest::newRow("not a database") << "garbage";
    QTest::newRow("damaged database") << "damaged";
    QTest::newRow("folder of the archive missing") << "nofolder";
    QTest::newRow("too few arguments") << "usage";
}

// Each kind sets up its own fault. "missing" makes nothing, so the database path does not exist,
// and "usage" leaves out the archive argument.
void TstCopiaOrdre::failuresEndWithAStatus()
{
    QFETCH(QString, kind);
    QTemporaryDir out;
    const QString database = out.filePath(QStringLiteral("AGENDAMORVEL.GDB"));
    QString arxiu = out.filePath(QStringLiteral("c.csa"));
    if (kind == u"garbage") {
        QFile f(database);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(65536, 'x'));
    } else if (kind == u"damaged") {
        test::TestDb::create(database);
        {
            auto att = test::TestDb::attachFile(database);
            test::addUser(*att, 1, QStringLiteral("Anna"));
        }
        QVERIFY(test::damageDataPage(database, QStringLiteral("Usuaris")));
    } else if (kind == u"nofolder") {
        test::TestDb::create(database);
        // The archive's parent folder is never created, so writing the archive there must fail.
        arxiu = out.filePath(QStringLiteral("nowhere/c.csa"));
    }
    const test::ProgramRun r = kind == u"usage"
        ? backupTool({ QStringLiteral("backup"), database })
        : backupTool({ QStringLiteral("backup"), database, arxiu });
    // Whatever the fault, the run must end nonzero, say something on stderr, create no archive and
    // leave nothing in the folder but the database file, if one was made.
    QVERIFY2(r.exitCode != 0, qPrintable(r.out));
    QVERIFY(!r.err.trimmed().isEmpty());
    QVERIFY(!QFile::exists(arxiu));
    QStringList left
        = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral("AGENDAMORVEL.GDB"));
    QCOMPARE(left, QStringList());
}

QTEST_GUILESS_MAIN(TstCopiaOrdre)
#include "tst_copiaordre.moc"
