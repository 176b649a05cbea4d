// Backups that a desktop makes by itself: made once when due, read back and opened before they
// count, the oldest of their own removed only then; two desktops starting together make one.

#include "backup/CopiaProgramada.h"
#include "core/FitxerIni.h"

#include "kit/TestDb.h"

#include "BackupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace vz;
using test::run;

namespace {

// When this variable is set, the binary acts as one desktop for twoProcessesAtOnce. Its value is
// "settings file|database folder".
const char kJob[] = "TST_COPIAPROGRAMADA_JOB";

// Builds the connection for a database folder on localhost at test::silentPort(). The other two
// fields are passed as they stand.
BaseDades baseDe(const QString &folder)
{
    return BaseDades { QStringLiteral("localhost/%1").arg(test::silentPort()), folder,
        QStringLiteral("MORVEL"), QStringLiteral("35") };
}

// Gives the word a child process prints on stdout. The parent sorts these words and compares them
// with the row's list, so renaming one breaks twoProcessesAtOnce. Any other value gives an empty
// string.
QString estatText(EstatCopia e)
{
    switch (e) {
    case EstatCopia::NoCal:
        return QStringLiteral("nocal");
    case EstatCopia::Feta:
        return QStringLiteral("feta");
    case EstatCopia::Fallada:
        return QStringLiteral("fallada");
    }
    return {};
}

// Truncates or creates the file with three bytes that are no archive, so these files stand for
// earlier backups only by their names.
void touch(const QString &path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("old");
}

} // namespace

class TstCopiaProgramada : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dueAndOverdue_data();
    void dueAndOverdue();
    void dueBackupIsMadeOnceVerifiedAndPruned();
    void failedBackupKeepsTheOlderOnesAndIsNotRecorded_data();
    void failedBackupKeepsTheOlderOnesAndIsNotRecorded();
    void twoProcessesAtOnce_data();
    void twoProcessesAtOnce();

private:
    // Writes all four keys of the CopiaAutomatica section. An invalid darrera is written as an
    // empty value, meaning no backup has been made yet.
    void settings(
        int cadaDies, int conservar, const QString &carpeta, const QDateTime &darrera = QDateTime())
    {
        QVERIFY(EscriureIni(m_ini, QStringLiteral("CopiaAutomatica"),
            { QStringLiteral("CadaDies"), QStringLiteral("Conservar"), QStringLiteral("Carpeta"),
                QStringLiteral("DarreraData") },
            QStringList { QString::number(cadaDies), QString::number(conservar), carpeta,
                darrera.isValid() ? darrera.toString(Qt::ISODate) : QString() }));
    }
    // Lists only regular files whose names esCopiaProgramada accepts, leaving out symlinks. The
    // names embed YYYY-MM-DD_HHMMSS, so sorting them by name also sorts them by time.
    QStringList backups() const
    {
        QStringList names = QDir(m_copies).entryList(QDir::Files | QDir::NoSymLinks);
        names.removeIf([](const QString &n) { return !esCopiaProgramada(n); });
        names.sort();
        return names;
    }
    // Hidden and system entries are included, so lock files and any working files left behind show
    // up in comparisons.
    QStringList everything() const
    {
        QStringList all = QDir(m_copies).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        all.sort();
        return all;
    }

    std::unique_ptr<test::TestDb> m_db;
    QTemporaryDir m_tmp;
    QString m_ini;
    QString m_copies;
};

void TstCopiaProgramada::init()
{
    // A fresh database with one user for each test. m_copies ends in '/', so tests append file
    // names to it directly.
    m_db = std::make_unique<test::TestDb>();
    auto att = m_db->attach();
    test::addUser(*att, 1, QStringLiteral("Anna"));
    m_ini = m_tmp.filePath(QStringLiteral("Zivera300.ini"));
    m_copies = m_tmp.filePath(QStringLiteral("copies/"));
    QVERIFY(QDir().mkpath(m_copies));
}

// The database goes first, then the contents of the shared temporary folder. The folder is
// recreated because m_tmp lives as long as this object and serves every test.
void TstCopiaProgramada::cleanup()
{
    m_db.reset();
    QDir(m_tmp.path()).removeRecursively();
    QDir().mkpath(m_tmp.path());
}

// Worked rows, with every 1 day: 2 days since the last backup is due but not overdue, and 3 days
// is overdue, being more than 2×1. Weekly, 15 days is overdue since 15 > 14. With no good backup,
// a first attempt 3 days ago is overdue, and one a day ago is not.
void TstCopiaProgramada::dueAndOverdue_data()
{
    QTest::addColumn<int>("cadaDies");
    QTest::addColumn<int>("diesDesDarrera"); // -1: none yet
    QTest::addColumn<int>("diesDesPrimerIntent"); // -1: none
    QTest::addColumn<bool>("pendent");
    QTest::addColumn<bool>("endarrerida");
    QTest::newRow("never made") << 1 << -1 << -1 << true << false;
    QTest::newRow("made today") << 1 << 0 << -1 << false << false;
    QTest::newRow("made yesterday") << 1 << 1 << -1 << true << false;
    QTest::newRow("twice the interval") << 1 << 2 << -1 << true << false;
    QTest::newRow("more than twice") << 1 << 3 << -1 << true << true;
    QTest::newRow("weekly, six days") << 7 << 6 << -1 << false << false;
    QTest::newRow("weekly, fifteen days") << 7 << 15 << -1 << true << true;
    QTest::newRow("switched off") << 0 << 30 << -1 << false << false;
    QTest::newRow("failing since long") << 1 << -1 << 3 << true << true;
    QTest::newRow("failing since yesterday") << 1 << -1 << 1 << true << false;
}

void TstCopiaProgramada::dueAndOverdue()
{
    QFETCH(int, cadaDies);
    QFETCH(int, diesDesDarrera);
    QFETCH(int, diesDesPrimerIntent);
    QFETCH(bool, pendent);
    QFETCH(bool, endarrerida);
    const QDate avui(2026, 12, 13);
    AjustosCopia a;
    a.cadaDies = cadaDies;
    // Only today's date is passed, so a backup at 23:59 counts by its day. "made yesterday" is due
    // even though fewer than 24 hours separate it from some of today.
    if (diesDesDarrera >= 0)
        a.darreraData = QDateTime(avui.addDays(-diesDesDarrera), QTime(23, 59));
    if (diesDesPrimerIntent >= 0)
        a.primerIntent = avui.addDays(-diesDesPrimerIntent);
    QCOMPARE(copiaPendent(a, avui), pendent);
    QCOMPARE(copiaEndarrerida(a, avui), endarrerida);
}

// With Conservar 3 and five real backups of this feature after the run (12-01 to 12-04 plus the
// new one), the newest three stay and 12-01 and 12-02 go. The two symlinks, even the 2099 one that
// would sort newest, are neither counted nor removed.
void TstCopiaProgramada::dueBackupIsMadeOnceVerifiedAndPruned()
{
    // Earlier ones of this feature, one made by hand, a note, and links (to keep, not follow).
    for (const char *old :
        { "Agenda_auto_2026-12-01_080000.csa", "Agenda_auto_2026-12-02_080000.csa",
            "Agenda_auto_2026-12-03_080000.csa", "Agenda_auto_2026-12-04_080000.csa" })
        touch(m_copies + QLatin1String(old));
    touch(m_copies + QStringLiteral("Agenda_5_3_2004.csa"));
    touch(m_copies + QStringLiteral("notes.txt"));
    const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere.csa"));
    touch(elsewhere);
    QVERIFY(QFile::link(elsewhere, m_copies + QStringLiteral("Agenda_auto_2026-11-01_080000.csa")));
    QVERIFY(QFile::link(elsewhere, m_copies + QStringLiteral("Agenda_auto_2099-01-01_080000.csa")));
    // The last backup was on 12-04 with every 1 day, so on 12-13 the backup is due.
    settings(1, 3, m_copies, QDateTime(QDate(2026, 12, 4), QTime(8, 0)));

    // The new archive's name comes from this moment: Agenda_auto_2026-12-13_081530.csa.
    const QDateTime ara(QDate(2026, 12, 13), QTime(8, 15, 30));
    Progres progres;
    const ResultatCopia r = ferCopiaProgramada(baseDe(m_db->folder()), m_ini, ara, &progres);
    QVERIFY2(r.estat == EstatCopia::Feta, qPrintable(r.error));
    const QString made = m_copies + QStringLiteral("Agenda_auto_2026-12-13_081530.csa");
    QCOMPARE(r.fitxer, made);
    QCOMPARE(r.mida, QFileInfo(made).size());
    int rc = -1;
    const QString test = run(QStringLiteral("unzip"), { QStringLiteral("-t"), made }, &rc);
    QVERIFY2(rc == 0, qPrintable(test));
    QCOMPARE(
        run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), made }).trimmed(), membreFitxer());
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(made).constData(), &st), 0);
    // Only the owner may read or write the new archive.
    QCOMPARE(st.st_mode & 0777, 0600u);

    // Recorded as the last good one.
    const AjustosCopia a = llegirAjustosCopia(m_ini);
    QCOMPARE(a.darreraData, ara);
    QCOMPARE(a.darreraMida, r.mida);
    QCOMPARE(a.darrerFitxer, made);
    QVERIFY(a.darrerError.isEmpty());

    // The newest three of its own kept; the hand-made one, the note, the links and what they
    // point at untouched; no working files left.
    QCOMPARE(everything(),
        QStringList({ QStringLiteral(".vuzeda-copia.lock"), QStringLiteral("Agenda_5_3_2004.csa"),
            QStringLiteral("Agenda_auto_2026-11-01_080000.csa"),
            QStringLiteral("Agenda_auto_2026-12-03_080000.csa"),
            QStringLiteral("Agenda_auto_2026-12-04_080000.csa"),
            QStringLiteral("Agenda_auto_2026-12-13_081530.csa"),
            QStringLiteral("Agenda_auto_2099-01-01_080000.csa"), QStringLiteral("notes.txt") }));
    QVERIFY(QFileInfo::exists(elsewhere));
    // Beside the database only its .copia.lock remains, and in the backup folder only
    // .vuzeda-copia.lock: no working copy or half archive.
    QCOMPARE(QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral(".AGENDAMORVEL.GDB.copia.lock"),
            QStringLiteral("AGENDAMORVEL.GDB") }));

    // Later the same day: not due, nothing made.
    const ResultatCopia again
        = ferCopiaProgramada(baseDe(m_db->folder()), m_ini, ara.addSecs(3 * 3600));
    // Three hours later on the same day, no backup is due and the count stays at 3.
    QVERIFY(again.estat == EstatCopia::NoCal);
    QCOMPARE(backups().size(), 3);
    // Switched off: never due, however old the last one.
    settings(0, 3, m_copies, QDateTime(QDate(2026, 12, 4), QTime(8, 0)));
    // CadaDies 0 switches the backup off: five days later it is still not due.
    QVERIFY(ferCopiaProgramada(baseDe(m_db->folder()), m_ini, ara.addDays(5)).estat
        == EstatCopia::NoCal);
    QCOMPARE(backups().size(), 3);
}

void TstCopiaProgramada::failedBackupKeepsTheOlderOnesAndIsNotRecorded_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("damaged database") << QStringLiteral("damaged");
    QTest::newRow("folder that takes no files") << QStringLiteral("folder");
}

// Retention is set to 1 here, so if pruning ran after the failure only one old file would remain.
// All three staying shows that pruning did not run.
void TstCopiaProgramada::failedBackupKeepsTheOlderOnesAndIsNotRecorded()
{
    QFETCH(QString, fault);
    const QStringList old { QStringLiteral("Agenda_auto_2026-12-01_080000.csa"),
        QStringLiteral("Agenda_auto_2026-12-02_080000.csa"),
        QStringLiteral("Agenda_auto_2026-12-03_080000.csa") };
    for (const QString &name : old)
        touch(m_copies + name);
    const QDateTime darrera(QDate(2026, 12, 3), QTime(8, 0));
    QString carpeta = m_copies;
    if (fault == QLatin1String("damaged")) {
        QVERIFY(test::damageDataPage(m_db->path(), QStringLiteral("Usuaris")));
    } else {
        // Below a plain file no folder can be made, not even by root.
        touch(m_tmp.filePath(QStringLiteral("file")));
        // A folder below a plain file cannot be created, so writing the archive fails.
        carpeta = m_tmp.filePath(QStringLiteral("file/copies/"));
    }
    settings(1, 1, carpeta, darrera);

    const QDateTime ara(QDate(2026, 12, 13), QTime(8, 15, 30));
    const ResultatCopia r = ferCopiaProgramada(baseDe(m_db->folder()), m_ini, ara);
    QVERIFY(r.estat == EstatCopia::Fallada);
    QVERIFY(!r.error.isEmpty());
    QCOMPARE(backups(), old);
    const AjustosCopia a = llegirAjustosCopia(m_ini);
    // A failure leaves the last good date as it was, but records the attempt's time and its error.
    QCOMPARE(a.darreraData, darrera);
    QCOMPARE(a.darrerIntent, ara);
    QVERIFY(!a.darrerError.isEmpty());
    // Still due: the next login tries again.
    QVERIFY(copiaPendent(a, ara.date()));
    QStringList left = everything();
    left.removeAll(QStringLiteral(".vuzeda-copia.lock"));
    QCOMPARE(left, old);
    QStringList beside = QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden);
    beside.removeAll(QStringLiteral(".AGENDAMORVEL.GDB.copia.lock"));
    QCOMPARE(beside, QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
}

void TstCopiaProgramada::twoProcessesAtOnce_data()
{
    QTest::addColumn<bool>("twoFolders");
    QTest::addColumn<QStringList>("said");
    // One settings file: the second finds the backup made and makes none.
    QTest::newRow("one folder") << false
                                << QStringList { QStringLiteral("feta"), QStringLiteral("nocal") };
    // Two users of one database, each with a folder of his own: one backup after the other.
    QTest::newRow("two folders") << true
                                 << QStringList { QStringLiteral("feta"), QStringLiteral("feta") };
}

// Runs two copies of this binary at once as separate desktops. With one settings file, the second
// finds the backup made and says nocal. With two, ini2 is a copy whose Carpeta points to its own
// folder.
void TstCopiaProgramada::twoProcessesAtOnce()
{
    QFETCH(bool, twoFolders);
    QFETCH(QStringList, said);
    const QString ini2 = m_tmp.filePath(QStringLiteral("second/Zivera300.ini"));
    const QString copies2 = m_tmp.filePath(QStringLiteral("second/copies/"));
    settings(1, 14, m_copies);
    if (twoFolders) {
        QVERIFY(QDir().mkpath(copies2));
        QVERIFY(QFile::copy(m_ini, ini2));
        QVERIFY(EscriureIni(ini2, QStringLiteral("CopiaAutomatica"), { QStringLiteral("Carpeta") },
            QStringList { copies2 }));
    }
    QProcess p[2];
    for (int i = 0; i < 2; ++i) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(
            QLatin1String(kJob), (i == 1 && twoFolders ? ini2 : m_ini) + u'|' + m_db->folder());
        p[i].setProcessEnvironment(env);
        // A child's error text goes to this test's log, while stdout is kept for the status word.
        p[i].setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    // Both processes start before either is waited on, so their backups overlap.
    for (QProcess &one : p)
        one.start(QCoreApplication::applicationFilePath(), {});
    QStringList got;
    for (QProcess &one : p) {
        QVERIFY(one.waitForFinished(120000));
        QCOMPARE(one.exitCode(), 0);
        got << QString::fromUtf8(one.readAllStandardOutput()).trimmed();
    }
    // The children may finish in either order, so the words are compared sorted.
    got.sort();
    QCOMPARE(got, said);
    QStringList made;
    for (const QString &folder :
        twoFolders ? QStringList { m_copies, copies2 } : QStringList { m_copies }) {
        QStringList names = QDir(folder).entryList(QDir::Files | QDir::NoSymLinks);
        names.removeIf([](const QString &n) { return !esCopiaProgramada(n); });
        // Each folder must hold exactly one archive, whichever process made it.
        QCOMPARE(names.size(), 1);
        made << folder + names.first();
    }
    for (const QString &arxiu : made) {
        int rc = -1;
        const QString test = run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu }, &rc);
        QVERIFY2(rc == 0, qPrintable(test));
    }
    QVERIFY(llegirAjustosCopia(m_ini).darreraData.isValid());
    if (twoFolders)
        QVERIFY(llegirAjustosCopia(ini2).darreraData.isValid());
}

// With the job variable set, the binary runs one scheduled backup, prints its status word and
// exits 0 even on failure, so the parent judges by the word. Otherwise it runs the tests under
// QApplication.
int main(int argc, char **argv)
{
    // A desktop of twoProcessesAtOnce: it says what became of its backup.
    const QString job = qEnvironmentVariable(kJob);
    if (!job.isEmpty()) {
        QCoreApplication app(argc, argv);
        const ResultatCopia r
            = ferCopiaProgramada(baseDe(job.section(u'|', 1)), job.section(u'|', 0, 0));
        std::printf("%s\n", qPrintable(estatText(r.estat)));
        if (r.estat == EstatCopia::Fallada)
            std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 0;
    }
    QApplication app(argc, argv);
    TstCopiaProgramada tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_copiaprogramada.moc"
