// How the real program ends: termination signals at any moment of its life, and a display that
// goes away under it. Each case starts the program in a folder of its own and checks that it
// ends by itself, in bounded time, and leaves the database free for the next user.
#include "data/fb/FbDatabase.h"
#include "kit/ProgramFolder.h"
#include "kit/TestDb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace vz;

namespace {

// The lines of /proc/<pid>/status or maps as one text; empty once the process is gone.
QByteArray procFile(qint64 pid, const char *name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool blocks(qint64 pid, int signal)
{
    for (const QByteArray &line : procFile(pid, "status").split('\n')) {
        if (line.startsWith("SigBlk:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    }
    return false;
}

bool engineLoaded(qint64 pid)
{
    return procFile(pid, "maps").contains("libEngine12");
}

// A program folder with the program, its Spanish texts and icon, and settings that name the
// data folder through a port where nothing answers, so the embedded engine opens the file.
struct Carpeta
{
    test::ProgramFolder dir;
    QTemporaryDir runtime;

    explicit Carpeta(bool ambBaseDades)
    {
        for (const char *name : { "vuzeda", "Zivera300Cas.lng1", "Vuzeda.ico" })
            dir.copyFromProgram(QLatin1String(name));
        if (ambBaseDades)
            test::TestDb::create(dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")));
    }

    void start(QProcess &program, const QString &platform, const QString &display = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        if (!display.isEmpty())
            env.insert(QStringLiteral("DISPLAY"), display);
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(dir.filePath(QStringLiteral("vuzeda")), {});
    }

    // The engine let the file go: this process can open it with the embedded engine.
    bool databaseFree() const
    {
        try {
            test::TestDb::attachFile(dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")));
            return true;
        } catch (const fb::DbError &e) {
            qWarning("%s", qPrintable(e.message()));
            return false;
        }
    }
};

// Waits for the end of the program; a program still running after the bound (longer than the
// program's own 30 s bound on the engine's shutdown) is killed and the test fails, so nothing is
// left behind.
bool acaba(QProcess &program, int ms)
{
    if (program.waitForFinished(ms))
        return true;
    program.kill();
    program.waitForFinished();
    return false;
}

} // namespace

class TstFinal : public QObject
{
    Q_OBJECT

private slots:
    void signalEndsTheProgramWheneverItComes_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("waitForEngine");
        // First instant: the engine is not loaded yet and sets its handlers while the signal
        // waits. Later: the login window (database found) or the error and data location boxes
        // (no database in the folder) hold the program in a modal loop.
        QTest::newRow("TERM at once") << int(SIGTERM) << true << false;
        QTest::newRow("TERM at the login") << int(SIGTERM) << true << true;
        QTest::newRow("INT at the login") << int(SIGINT) << true << true;
        QTest::newRow("HUP at the login") << int(SIGHUP) << true << true;
        QTest::newRow("TERM at the data location box") << int(SIGTERM) << false << true;
    }

    void signalEndsTheProgramWheneverItComes()
    {
        QFETCH(int, signal);
        QFETCH(bool, database);
        QFETCH(bool, waitForEngine);
        Carpeta c(database);
        QProcess program;
        c.start(program, QStringLiteral("offscreen"));
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(blocks(pid, signal), 20000);
        if (waitForEngine)
            QTRY_VERIFY_WITH_TIMEOUT(engineLoaded(pid), 20000);
        // One signal must do: a person or a session manager sends it once.
        ::kill(pid_t(pid), signal);
        QVERIFY2(acaba(program, 60000), "the signal did not end the program");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        if (database)
            QVERIFY(c.databaseFree());
    }

    // At a logout the display goes away, often together with a SIGTERM; the windowing layer then
    // calls exit() from wherever the program is. The engine must still be shut down in bounded
    // time and the file let go.
    void lostDisplayEndsTheProgram_data()
    {
        QTest::addColumn<bool>("withSignal");
        QTest::newRow("display alone") << false;
        QTest::newRow("display and SIGTERM") << true;
    }

    void lostDisplayEndsTheProgram()
    {
        QFETCH(bool, withSignal);
        QProcess xvfb;
        xvfb.start(QStringLiteral("Xvfb"),
            { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("800x600x24") });
        QVERIFY2(xvfb.waitForStarted(), "Xvfb is missing");
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine(), 20000);
        const QString display = u':' + QString::fromLatin1(xvfb.readLine().trimmed());

        Carpeta c(true);
        QProcess program;
        c.start(program, QStringLiteral("xcb"), display);
        QVERIFY(program.waitForStarted());
        const qint64 pid = program.processId();
        QTRY_VERIFY_WITH_TIMEOUT(engineLoaded(pid), 20000);
        if (withSignal)
            ::kill(pid_t(pid), SIGTERM);
        xvfb.kill();
        xvfb.waitForFinished();
        QVERIFY2(acaba(program, 60000), "the program outlived its display");
        QVERIFY(c.databaseFree());
    }
};

QTEST_MAIN(TstFinal)
#include "tst_final.moc"
