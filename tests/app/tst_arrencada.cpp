/*
 * Tests the program's start-up up to the login, with no database anywhere. The single-instance
 * guard, InstanciaUnica, keeps a file named after the program in a runtime folder.
 * comprovarInstancia reports a refused or failed guard in a message box. Building a TDades in a
 * FirstStart folder copies the texts, reads the ini file, fails to connect and opens the data
 * location dialog. ModalScript steps must be queued before the code that opens the dialogs,
 * because each modal is answered by the next step in order and recorded in `shown`. Dialogs with
 * no step left are recorded in `unexpected`.
 */
#include "app/InstanciaUnica.h"
#include "app/Programa.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "settings/ConfigDir.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace vz;
using test::ModalScript;

namespace {

// A program folder with the shipped Spanish texts and a help file, and no database: the
// connection fails, its message and the data location dialog follow and are answered.
struct FirstStart : test::ProgramFolder
{
    // The base starts empty, so the only texts are the Spanish ones under their own name; the
    // program must make the active Zivera300 files from these copies.
    FirstStart()
        : ProgramFolder(Empty)
    {
        copyFromProgram(QStringLiteral("Zivera300Cas.lng1"));
        // Known content, so the copy under the active help name can be compared byte for byte.
        write(filePath(QStringLiteral("Zivera300Cas.qch")), "help");
    }
};

// Answers, in the order the TDades constructor shows them, the failed connection's message box and
// then the data location dialog. Each test queues this before building TDades, so `shown` begins
// with these two entries.
void answerFailedConnection(ModalScript &script)
{
    script.then(ModalScript::close(QMessageBox::Ok)); // "Text0"
    // The step returns Rejected even when the dialog is not a TfrConfigDir, so the script still
    // counts it as closed.
    script.then([](QDialog &d) {
        auto *dialog = qobject_cast<TfrConfigDir *>(&d);
        if (dialog)
            dialog->Cancellar->trigger();
        return int(QDialog::Rejected);
    });
}

// Message boxes are recorded as "title|text", and their title is this base name, as the
// comparisons below expect.
QString programName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).baseName();
}

} // namespace

class TstArrencada : public QObject
{
    Q_OBJECT

private slots:
    // As the program starts: the data module's request for a place opens the settings' dialog.
    void initTestCase() { connectarFinestres(); }

    // Two guards on the same name and folder: the second is refused with one box. The folder's
    // file list must not change, so the refused copy neither adds a file nor removes the first
    // copy's file.
    void secondCopyIsRefused()
    {
        QTemporaryDir runtime;
        InstanciaUnica first(QStringLiteral("Vuvede360"), runtime.path());
        QCOMPARE(first.adquirir(), InstanciaUnica::Estat::Primera);

        const QStringList before = QDir(runtime.path()).entryList(QDir::Files);
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        InstanciaUnica second(QStringLiteral("Vuvede360"), runtime.path());
        QVERIFY(!comprovarInstancia(second));
        QCOMPARE(script.shown, QStringList { programName() + "|Tiene otra Vuzeda abierta" });
        QCOMPARE(QDir(runtime.path()).entryList(QDir::Files), before);
    }

    // The child takes the guard and kills itself with SIGKILL, so no destructor or cleanup runs
    // and the file stays behind. The next guard must still come first, so the file's presence
    // alone does not block. _exit(1) covers a failed acquisition: the child then ends normally and
    // WIFSIGNALED fails.
    void aCrashedCopyDoesNotBlock()
    {
        QTemporaryDir runtime;
        const pid_t child = fork();
        if (child == 0) {
            InstanciaUnica guard(QStringLiteral("Vuvede360"), runtime.path());
            if (guard.adquirir() == InstanciaUnica::Estat::Primera)
                raise(SIGKILL);
            _exit(1);
        }
        int status = 0;
        // The parent waits for the child's end before it looks at the file.
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("Vuvede360"))));
        InstanciaUnica next(QStringLiteral("Vuvede360"), runtime.path());
        QCOMPARE(next.adquirir(), InstanciaUnica::Estat::Primera);
    }

    // The runtime path is a regular file, so no guard file can be made under it.
    // comprovarInstancia must then return false and show the creation error.
    void unusableRuntimeFolderIsReported()
    {
        QTemporaryDir runtime;
        QVERIFY(test::ProgramFolder::write(runtime.filePath(QStringLiteral("file")), "x"));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        InstanciaUnica guard(QStringLiteral("Vuvede360"), runtime.filePath(QStringLiteral("file")));
        QVERIFY(!comprovarInstancia(guard));
        QCOMPARE(script.shown,
            QStringList { programName() + QString::fromUtf8("|Error creando la aplicación") });
    }

    // The texts and help are copied under the active names, and the data module reads its day
    // names from that copy. Day 1 is Domingo and day 2 is Lunes.
    void firstRunCopiesTextsAndHelp()
    {
        FirstStart folder;
        ModalScript script;
        answerFailedConnection(script);
        TDades dades;
        QCOMPARE(test::ProgramFolder::read(folder.filePath("Zivera300.lng1")),
            test::ProgramFolder::read(folder.filePath("Zivera300Cas.lng1")));
        QCOMPARE(test::ProgramFolder::read(folder.filePath("Zivera300.qch")), QByteArray("help"));
        // The texts came from the copy just made.
        QCOMPARE(dades.NomsDies.value(1), QStringLiteral("Domingo"));
        QCOMPARE(dades.NomsDies.value(2), QStringLiteral("Lunes"));
        QVERIFY(script.shown.value(0).endsWith(dades.Missatges.value(0)));
        // endsWith of an empty text is always true, so the message must also be non-empty for the
        // check above to mean anything.
        QVERIFY(!dades.Missatges.value(0).isEmpty());
        QVERIFY(script.unexpected.isEmpty());
    }

    // After start-up a window asks the data module for a place (the backup's, when the
    // database is gone after a restore): the program's settings dialog opens with the reason,
    // and what is accepted there is stored for the next start.
    void aLaterRequestForAPlaceOpensTheSettingsDialog()
    {
        FirstStart folder;
        ModalScript script;
        answerFailedConnection(script);
        TDades dades;
        QString reason;
        // The dialog opened by demanarCarpeta shows the reason it was given in lbMotiu. The step
        // types a folder without a trailing slash and accepts.
        script.then([&](QDialog &d) {
            auto &config = dynamic_cast<TfrConfigDir &>(d);
            reason = config.lbMotiu->text();
            config.Edit2->setText(QStringLiteral("/srv/agenda"));
            config.Acceptar->trigger();
            return d.result();
        });
        script.then(ModalScript::close(QMessageBox::Ok)); // the place counts from the next start
        // demanarCarpeta returns true once the dialog is accepted.
        QVERIFY(dades.demanarCarpeta(QStringLiteral("I/O error for file")));
        QCOMPARE(reason, QStringLiteral("I/O error for file"));
        // mid(2) skips the two start-up entries; dialogs are recorded by object name.
        QCOMPARE(script.shown.mid(2).value(0), QStringLiteral("frConfigDir"));
        QStringList stored;
        LlegirIni(
            dades.FitxerIni, QStringLiteral("Directoris"), { QStringLiteral("DirServ") }, stored);
        // The stored folder gains a trailing '/': "/srv/agenda" becomes "/srv/agenda/".
        QCOMPARE(stored.value(0), QStringLiteral("/srv/agenda/"));
        QVERIFY(script.unexpected.isEmpty());
    }

    // An active texts file already present is kept as it is. Neither the Spanish texts nor the
    // help are copied over it.
    void laterRunKeepsTheActiveLanguage()
    {
        FirstStart folder;
        QVERIFY(folder.write(folder.filePath("Zivera300.lng1"), "[Dades]\r\nD7=Diumenge\r\n"));
        ModalScript script;
        answerFailedConnection(script);
        TDades dades;
        QCOMPARE(test::ProgramFolder::read(folder.filePath("Zivera300.lng1")),
            QByteArray("[Dades]\r\nD7=Diumenge\r\n"));
        QVERIFY(!QFile::exists(folder.filePath("Zivera300.qch")));
        // The only key in the file supplies day 1.
        QCOMPARE(dades.NomsDies.value(1), QStringLiteral("Diumenge"));
        // A missing key blanks the text; so the failed connection's message is empty here.
        QCOMPARE(dades.Missatges.value(0), QString());
    }

    // Every path comes from the program folder's absolute path with a trailing '/'. For example,
    // /tmp/x gives /tmp/x/Dades/Diari.Cds. With nobody logged in, both users are -1, the level is
    // 0 and the alarm timer is stopped.
    void sessionAndPaths()
    {
        FirstStart folder;
        ModalScript script;
        answerFailedConnection(script);
        TDades dades;
        const QString dir = QDir(folder.path()).absolutePath() + '/';
        QCOMPARE(dades.DirAplicacio, dir);
        QCOMPARE(dades.DirDades, dir + "Dades/");
        QCOMPARE(dades.FitxerIni, dir + "Zivera300.ini");
        QCOMPARE(dades.FitxerDiari, dir + "Dades/Diari.Cds");
        QCOMPARE(dades.FitxerHores, dir + "Dades/Hores.Cds");
        QCOMPARE(dades.FitxerComentaris, dir + "Dades/Comentaris.Cds");
        QCOMPARE(dades.FitxerAlarma, dir + "Alarma.wav");
        QCOMPARE(dades.UsuariActiu, -1);
        QCOMPARE(dades.UsuariVist, -1);
        QCOMPARE(dades.NivellActiu, 0);
        QCOMPARE(dades.DiaActiu, QDate::currentDate());
        QVERIFY(!dades.Carregant);
        QVERIFY(!dades.NomEquip.isEmpty());
        QVERIFY(!dades.IpLocal.isEmpty());
        QVERIFY(!dades.Timer1.isActive());
    }

    // Avis in [Horari] sets the alarm timer. Absent or -1 leaves 60000 ms, 3 gives 900000 ms, and
    // 0 switches notices off while keeping 60000. A value that is not a number brings a box naming
    // it and keeps the defaults.
    void alarmInterval_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("interval");
        QTest::addColumn<bool>("message");
        QTest::addColumn<bool>("off");
        QTest::newRow("absent") << QByteArray() << 60000 << false << false;
        QTest::newRow("no alarms")
            << QByteArray("[Horari]\r\nAvis=0\r\n") << 60000 << false << true;
        QTest::newRow("three steps")
            << QByteArray("[Horari]\r\nAvis=3\r\n") << 900000 << false << false;
        // Written by an earlier version for a schedule accepted without a choice.
        QTest::newRow("no choice changes nothing")
            << QByteArray("[Horari]\r\nAvis=-1\r\n") << 60000 << false << false;
        QTest::newRow("not a number")
            << QByteArray("[Horari]\r\nAvis=abc\r\n") << 60000 << true << false;
    }

    void alarmInterval()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, interval);
        QFETCH(bool, message);
        QFETCH(bool, off);
        FirstStart folder;
        if (!ini.isEmpty())
            QVERIFY(folder.write(folder.filePath("Zivera300.ini"), ini));
        ModalScript script;
        answerFailedConnection(script);
        // The bad value's box comes third, after the two connection dialogs, so its answer is
        // queued after theirs.
        if (message)
            script.then(ModalScript::close(QMessageBox::Ok));
        TDades dades;
        QCOMPARE(dades.Timer1.interval(), interval);
        QCOMPARE(dades.SenseAvisos, off);
        QCOMPARE(script.shown.size(), message ? 3 : 2);
        if (message)
            QVERIFY(script.shown.last().contains("abc"));
        QVERIFY(script.unexpected.isEmpty());
    }

    // The working directory is a different folder. The program must find its texts beside its
    // executable, make its guard file under XDG_RUNTIME_DIR, and leave the working directory
    // empty.
    void programStartedElsewhereUsesItsOwnFolder()
    {
        // The real program, copied into a fresh folder and started from another directory.
        QTemporaryDir program;
        QTemporaryDir elsewhere;
        QTemporaryDir runtime;
        QVERIFY(QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda"),
            program.filePath(QStringLiteral("vuzeda"))));
        // Owner read and execute, so the copied program can be started.
        QFile::setPermissions(program.filePath(QStringLiteral("vuzeda")),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        QVERIFY(QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cas.lng1"),
            program.filePath(QStringLiteral("Zivera300Cas.lng1"))));
        QProcess process;
        process.setWorkingDirectory(elsewhere.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        process.setProcessEnvironment(env);
        process.start(program.filePath(QStringLiteral("vuzeda")), {});
        QVERIFY(process.waitForStarted());
        // Without a database it stops at the connection message; by then the texts are copied.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(program.filePath(QStringLiteral("Zivera300.lng1"))), 20000);
        QVERIFY(QFile::exists(runtime.filePath(QStringLiteral("Vuvede360"))));
        // Without a database the program waits at a modal box, so it is killed once the checks are
        // done.
        process.kill();
        process.waitForFinished();
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList());
    }
};

QTEST_MAIN(TstArrencada)
#include "tst_arrencada.moc"
