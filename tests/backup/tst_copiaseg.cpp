// The backup windows on a real program folder: restore through the window with its questions
// and messages, the backup-to-disc window's copy to a file and its recording on libburn's
// file-backed pseudo-drive, read back with xorriso.

#include "backup/Copia.h"
#include "backup/finestres/CopiaSeg.h"
#include "backup/finestres/CopiaSegCD.h"
#include "backup/finestres/Gravador.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Continuar.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include "BackupTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace vz;
using test::ModalScript;
using test::run;

namespace {

// Test data on a program folder of its own: every test starts from one database with user 1,
// "Anna", added before open(), so a restore or copy made at the start holds only her.
struct Fixture : test::DataFixture
{
    explicit Fixture(const QString &language = QStringLiteral("Cat"))
        : DataFixture(language)
    {
        addUser(1, QStringLiteral("Anna"));
        open();
    }
    void addUser(int code, const QString &name) { test::addUser(*owner(), code, name); }
    // Names of all users, sorted by name, so that a comparison with a list does not depend on
    // insertion order.
    QStringList users()
    {
        QStringList out;
        for (const QVariantList &r :
            rows(QStringLiteral("select \"Nom\" from \"Usuaris\" order by 1")))
            out << r.value(0).toString();
        return out;
    }
    // One key of one section of the language file, read through llegirTextos; an empty list of
    // results yields an empty string.
    QString text(const QString &section, const QString &key)
    {
        return llegirTextos(section, { key }).value(0);
    }
};

// The message-box record "title|text" for a text of the language file.
bool shows(const QString &entry, const QString &text)
{
    // The record is "title|text": section(u'|', 1) drops the title and keeps everything after the
    // first bar, so "T|Done. Kept at /x" matches the text "Done." and leaves room for what follows
    // it.
    return entry.section(u'|', 1).startsWith(text);
}

QByteArray readFile(const QString &path)
{
    return test::ProgramFolder::read(path);
}

// A file of the disc image's last session, read back by xorriso.
QByteArray discFile(const QString &disc, const QString &name, const QString &target)
{
    // -osirrox on lets xorriso copy out of the image, -indev opens the disc file, and -extract
    // copies /name from the disc's root to target.
    const QString log = run(QStringLiteral("xorriso"),
        { QStringLiteral("-osirrox"), QStringLiteral("on"), QStringLiteral("-indev"), disc,
            QStringLiteral("-extract"), u'/' + name, target });
    // The log is only printed when extraction left no file, so a failing comparison below comes
    // with xorriso's own words.
    if (!QFile::exists(target))
        qWarning("xorriso: %s", qPrintable(log));
    return readFile(target);
}

// A dialog step that answers the TFrContinuar question through BitBtn2 and reports Accepted; the
// reference dynamic_cast throws std::bad_cast if the dialog shown is of another type.
ModalScript::Step yes()
{
    return [](QDialog &d) {
        dynamic_cast<TFrContinuar &>(d).BitBtn2->click();
        return int(QDialog::Accepted);
    };
}

} // namespace

class TstCopiaSeg : public QObject
{
    Q_OBJECT

private slots:
    void languageSectionsAreComplete_data();
    void languageSectionsAreComplete();
    void restoreThroughTheWindow();
    void restoreDeclinedChangesNothing();
    void restoreRefusedWhileInUse();
    void nothingReachesTheDatabaseDuringARestore();
    void refusedArchiveSaysWhyAndNeverFinished();
    void copyToAFileTwiceAndBackupFolderEmptiedOnClose();
    void declinedReplacementKeepsTheEarlierFile();
    void twoWindowsKeepTheirOwnArchives();
    void copyFailureSaysWhyInTheUsersLanguage_data();
    void copyFailureSaysWhyInTheUsersLanguage();
    void failedBackupIsReportedAndNothingCopied();
    void recordsOnAFileBackedDrive();
    void withoutADiscWriterTheCopyStillWorks();
};

// Both language files are checked, since each fills the window texts on its own.
void TstCopiaSeg::languageSectionsAreComplete_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Catalan") << "Cat";
    QTest::newRow("Spanish") << "Cas";
}

void TstCopiaSeg::languageSectionsAreComplete()
{
    QFETCH(QString, language);
    Fixture f(language);
    TfrCopiaSeg window(*f.dades);
    // The restore window has eight messages, and none of them may be missing from the language
    // section.
    QCOMPARE(window.Missatges.size(), 8);
    for (const QString &m : window.Missatges)
        QVERIFY(!m.isEmpty());
    QVERIFY(!window.windowTitle().isEmpty());
    // The copy-and-restore button text is expected to span three lines, hence two line breaks.
    QCOMPARE(window.bFCS->text().count(u'\n'), 2);
    TFrCopiaSegCD cd(*f.dades);
    // Only these message indexes of the disc window are required to be present.
    for (int i : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 13, 14, 15, 16, 17, 18, 19 })
        QVERIFY2(!cd.Missatges.value(i).isEmpty(), qPrintable(QString::number(i)));
    // The three buttons are cast to QToolButton without a check, so each must really be one.
    for (QWidget *w : std::initializer_list<QWidget *> { cd.JvImgBtn2, cd.bCopia, cd.bBurn })
        QVERIFY(!static_cast<QToolButton *>(w)->text().isEmpty());
    QVERIFY(!cd.Regravable->text().isEmpty());
}

void TstCopiaSeg::restoreThroughTheWindow()
{
    Fixture f;
    // The archive is made while the database holds only Anna; Bernat is added after it, so a
    // restore that worked leaves Anna alone.
    const QString arxiu = f.program.filePath(QStringLiteral("copia.csa"));
    crearCopia(
        BaseDades::delsAjustos(f.dades->FitxerIni, QStringLiteral("MORVEL"), QStringLiteral("35")),
        arxiu);
    f.addUser(2, QStringLiteral("Bernat"));
    QVERIFY(f.dades->ConAgenda().isOpen());

    TfrCopiaSeg window(*f.dades);
    ModalScript script;
    // Three dialogs in order: the question answered yes, the file dialog given the archive, then
    // the final message closed.
    script.then(yes())
        .then(ModalScript::chooseFile(arxiu))
        .then(ModalScript::close(QDialog::Accepted));
    // The click returns only after the script has run every modal dialog, so everything below sees
    // the finished restore.
    window.bRCS->click();
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 3);
    // The second record is the open-file dialog, recorded as "OD".
    QCOMPARE(script.shown.at(1), QStringLiteral("OD"));
    QVERIFY2(shows(script.shown.at(2), window.Missatges.value(4)), qPrintable(script.shown.at(2)));
    // Where the database as it was is kept.
    const QStringList kept
        = QDir(f.db.folder()).entryList({ QStringLiteral("AgendaMorvel-anterior-*") }, QDir::Files);
    QCOMPARE(kept.size(), 1);
    // Message 7 takes the kept file's full path as %1, built here from the database folder and the
    // one file found.
    QVERIFY2(
        script.shown.at(2).contains(window.Missatges.value(7).arg(f.db.folder() + kept.first())),
        qPrintable(script.shown.at(2)));
    QCOMPARE(f.users(), QStringList { QStringLiteral("Anna") });
    QVERIFY(f.dades->ConAgenda().isOpen());
    QVERIFY(f.dades->sdVisUs->isOpen());
    QVERIFY(window.bRCS->isEnabled() && window.bFCS->isEnabled());
}

void TstCopiaSeg::restoreDeclinedChangesNothing()
{
    Fixture f;
    TfrCopiaSeg window(*f.dades);
    ModalScript script;
    // The opening question is refused, so neither the file dialog nor any final message should
    // follow it.
    script.then(ModalScript::close(QDialog::Rejected));
    window.bRCS->click();
    // Nothing done, and nothing said to be finished.
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 1);
    // Declined: the connection stays closed until the next login.
    QVERIFY(!f.dades->ConAgenda().isOpen());
    QCOMPARE(f.users(), QStringList { QStringLiteral("Anna") });
}

void TstCopiaSeg::restoreRefusedWhileInUse()
{
    Fixture f;
    const QString arxiu = f.program.filePath(QStringLiteral("copia.csa"));
    crearCopia(
        BaseDades::delsAjustos(f.dades->FitxerIni, QStringLiteral("MORVEL"), QStringLiteral("35")),
        arxiu);
    f.addUser(2, QStringLiteral("Bernat"));
    // Another desktop's program holds the database (and this one lets go of it).
    f.dades->ConAgenda().close();
    QProcess isql;
    QVERIFY(test::attachInOtherProcess(isql, f.db.path()));

    TfrCopiaSeg window(*f.dades);
    ModalScript script;
    script.then(yes()).then(ModalScript::chooseFile(arxiu)).then(ModalScript::close(0));
    window.bRCS->click();
    // The other process is ended only after the click has returned, so it held the database
    // throughout the restore.
    test::endOtherProcess(isql);
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 3);
    // Message 1 is the refusal, and message 6 is added to it.
    QVERIFY2(shows(script.shown.at(2), window.Missatges.value(1)), qPrintable(script.shown.at(2)));
    QVERIFY2(
        script.shown.at(2).contains(window.Missatges.value(6)), qPrintable(script.shown.at(2)));
    // Both users are still there: the refusal replaced nothing.
    QCOMPARE(f.users(), (QStringList { QStringLiteral("Anna"), QStringLiteral("Bernat") }));
}

void TstCopiaSeg::nothingReachesTheDatabaseDuringARestore()
{
    Fixture f;
    const QString arxiu = f.program.filePath(QStringLiteral("copia.csa"));
    crearCopia(
        BaseDades::delsAjustos(f.dades->FitxerIni, QStringLiteral("MORVEL"), QStringLiteral("35")),
        arxiu);
    f.addUser(2, QStringLiteral("Bernat"));
    QVERIFY(f.dades->ConAgenda().isOpen());
    QVERIFY(f.dades->liveDay().isStarted());
    // The alarm check ticks as often as it can; each tick while the archive is being restored
    // does what an answered notice does: it reaches the database (and so reconnects).
    TfrCopiaSeg window(*f.dades);
    // Ticks are counted to prove the timer is running, and "during" records each database access
    // made while the progress bar is visible; it must stay empty.
    int ticks = 0;
    QStringList during;
    QObject::connect(&f.dades->Timer1, &QTimer::timeout, f.dades.get(), [&] {
        ++ticks;
        // Ticks outside the restore, while Progres is hidden, are not checked.
        if (window.Progres->isHidden())
            return;
        try {
            f.dades->ConAgenda().attachment();
            during << QStringLiteral("reconnected");
        } catch (const fb::DbError &) {
            during << QStringLiteral("refused");
        }
    });
    // A 1 ms interval makes the timer fire as often as the event loop allows, and QTRY_VERIFY
    // waits until it has fired at least once.
    f.dades->Timer1.start(1);
    QTRY_VERIFY(ticks > 0);

    ModalScript script;
    // The three states print as 0 or 1, so "timer 0, live day 0, connection 0" means all three are
    // off.
    auto state = [&] {
        return QStringLiteral("timer %1, live day %2, connection %3")
            .arg(f.dades->Timer1.isActive())
            .arg(f.dades->liveDay().isStarted())
            .arg(f.dades->ConAgenda().isOpen());
    };
    QStringList seen;
    // The state is taken at the question and again at the file dialog, so all three must already
    // be stopped before the user has even said yes.
    script
        .then([&](QDialog &d) {
            seen << state();
            return yes()(d);
        })
        .then([&](QDialog &d) {
            seen << state();
            return ModalScript::chooseFile(arxiu)(d);
        })
        .then(ModalScript::close(0));
    window.bRCS->click();
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(during, QStringList());
    QVERIFY(window.Progres->isHidden());
    const QString off = QStringLiteral("timer 0, live day 0, connection 0");
    QCOMPARE(seen, (QStringList { off, off }));
    QVERIFY2(shows(script.shown.at(2), window.Missatges.value(4)), qPrintable(script.shown.at(2)));
    QCOMPARE(f.users(), QStringList { QStringLiteral("Anna") });
    // Afterwards all comes back as it was.
    QVERIFY(f.dades->Timer1.isActive());
    QVERIFY(f.dades->liveDay().isStarted());
    // The timer was started only by this test and is stopped here so it does not keep firing into
    // the fixture's teardown.
    f.dades->Timer1.stop();
}

void TstCopiaSeg::refusedArchiveSaysWhyAndNeverFinished()
{
    Fixture f;
    // A database of another program, zipped as the diary's.
    QTemporaryDir work;
    // The foreign database is given the member name of a real diary archive, and zip -j stores it
    // without its folder, so only its content can give it away.
    const QString gdb = work.filePath(membreFitxer());
    test::makeForeignDatabase(gdb);
    const QString arxiu = work.filePath(QStringLiteral("foreign.csa"));
    run(QStringLiteral("zip"), { QStringLiteral("-q"), QStringLiteral("-j"), arxiu, gdb });
    TfrCopiaSeg window(*f.dades);
    ModalScript script;
    script.then(yes()).then(ModalScript::chooseFile(arxiu)).then(ModalScript::close(0));
    window.bRCS->click();
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 3);
    const QString said = script.shown.at(2);
    // The refusal is message 3, and it carries both the NoEsDiari defect text and message 6.
    QVERIFY2(shows(said, window.Missatges.value(3)), qPrintable(said));
    QVERIFY2(
        said.contains(textDefecte(Defecte::NoEsDiari)) && said.contains(window.Missatges.value(6)),
        qPrintable(said));
    // Message 4 is the success message, so it must not appear beside the refusal.
    QVERIFY(!said.contains(window.Missatges.value(4)));
    QCOMPARE(f.users(), QStringList { QStringLiteral("Anna") });
    // Hidden files are listed too, so any kept copy or working file left by the refused restore
    // would show up here.
    QCOMPARE(QDir(f.db.folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
}

void TstCopiaSeg::copyToAFileTwiceAndBackupFolderEmptiedOnClose()
{
    Fixture f;
    // The Backup folder must be prepared before a disc window is built; every later test does the
    // same.
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    const QString name = nomFitxerCopia(QDate::currentDate());
    QTemporaryDir out;
    const QString desti = out.filePath(QStringLiteral("meva.csa"));
    {
        // The window lives in this block so that its destructor has run before the Backup folder
        // is checked below.
        TFrCopiaSegCD window(*f.dades);
        // Under Backup/ in a folder of the window's own, under the day's name.
        QCOMPARE(QFileInfo(window.FitxerCopia).fileName(), name);
        // Two levels up from the archive is DirAplicacio + "Backup/", which places the archive in
        // a subfolder of Backup/.
        QCOMPARE(QFileInfo(QFileInfo(window.FitxerCopia).path()).path() + u'/',
            f.dades->DirAplicacio + QStringLiteral("Backup/"));
        // Proposed where the user finds it, not in the program's own (hidden) folder.
        QVERIFY(window.Edit1->text().endsWith(u'/' + name));
        QVERIFY(QFileInfo(QFileInfo(window.Edit1->text()).path()).isDir());
        QVERIFY(!window.Edit1->text().startsWith(f.dades->DirAplicacio));
        ModalScript script;
        // The second copy asks before it replaces the first.
        script.then(ModalScript::chooseFile(desti))
            .then(ModalScript::close(0))
            .then(yes())
            .then(ModalScript::close(0));
        // The browse button runs the file dialog and writes the chosen path into Edit1.
        window.JvImgBtn2->click();
        QCOMPARE(window.Edit1->text(), desti);
        window.bCopia->click();
        QVERIFY(shows(script.shown.at(1), window.Missatges.value(13)));
        QVERIFY(window.Memo1->toPlainText().contains(window.Missatges.value(17).arg(desti)));
        QVERIFY(run(QStringLiteral("unzip"), { QStringLiteral("-t"), desti })
                    .contains(QLatin1String("No errors")));
        // ">=" also accepts an unchanged timestamp, since two quick copies may share one; the user
        // count read from the zip below is what proves the file was replaced.
        const QDateTime first = QFileInfo(desti).lastModified();
        f.addUser(2, QStringLiteral("Bernat"));
        window.bCopia->click();
        QCOMPARE(script.unexpected, QStringList());
        QCOMPARE(script.shown.size(), 4);
        QVERIFY(QFileInfo(desti).lastModified() >= first);
        QVERIFY(QFile::exists(window.FitxerCopia));
        // The window is shown first so that close() runs its close handling, which removes the
        // window's own archive.
        window.show();
        window.close();
        QVERIFY(!QFile::exists(window.FitxerCopia));
    }
    // Once the window is gone, neither its archive nor its own subfolder is left under Backup/.
    QCOMPARE(QDir(f.dades->DirAplicacio + QStringLiteral("Backup"))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    // The second copy replaced the first: it holds the second user.
    QTemporaryDir x;
    run(QStringLiteral("unzip"), { QStringLiteral("-q"), desti, QStringLiteral("-d"), x.path() });
    // The database extracted from the second copy counts two users, Anna and Bernat, which only
    // the second copy held.
    auto att = test::TestDb::attachFile(x.filePath(membreFitxer()));
    auto tr = att->begin(true);
    auto cur = att->prepare(QStringLiteral("select count(*) from \"Usuaris\"")).open(*tr);
    QVERIFY(cur->next());
    QCOMPARE(cur->value(0).toInt(), 2);
}

void TstCopiaSeg::declinedReplacementKeepsTheEarlierFile()
{
    Fixture f;
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    QTemporaryDir out;
    const QString desti = out.filePath(QStringLiteral("Agenda.csa"));
    QFile earlier(desti);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("this morning's backup");
    earlier.close();
    TFrCopiaSegCD window(*f.dades);
    window.Edit1->setText(desti);
    ModalScript script;
    QString asked;
    // The question is declined through BitBtn1, the other button to the one yes() uses, and its
    // text is saved for the comparison below.
    script.then([&asked](QDialog &d) {
        auto &question = dynamic_cast<TFrContinuar &>(d);
        asked = question.Label1->text();
        question.BitBtn1->click();
        return int(QDialog::Rejected);
    });
    window.bCopia->click();
    QCOMPARE(script.unexpected, QStringList());
    // Only the question: nothing was copied, and no "finished" says otherwise.
    QCOMPARE(script.shown.size(), 1);
    // Message 18 names the existing file with the platform's native separators.
    QCOMPARE(asked, window.Missatges.value(18).arg(QDir::toNativeSeparators(desti)));
    QCOMPARE(readFile(desti), QByteArray("this morning's backup"));
    // The earlier file keeps its bytes, and no working file is left beside it.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QStringLiteral("Agenda.csa") });
    QVERIFY(window.bCopia->isEnabled());
}

void TstCopiaSeg::twoWindowsKeepTheirOwnArchives()
{
    // Two users of this desktop share the program folder, and so Backup/.
    Fixture f;
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    QTemporaryDir out;
    // The first window is on the heap so that it can be closed and destroyed while the second one
    // still lives.
    auto first = std::make_unique<TFrCopiaSegCD>(*f.dades);
    TFrCopiaSegCD second(*f.dades);
    // Each window gets an archive path of its own, even though both share Backup/.
    QVERIFY(first->FitxerCopia != second.FitxerCopia);
    first->Edit1->setText(out.filePath(QStringLiteral("u1.csa")));
    second.Edit1->setText(out.filePath(QStringLiteral("u2.csa")));
    ModalScript script;
    // One close step each for the two final messages.
    script.then(ModalScript::close(0)).then(ModalScript::close(0));
    first->bCopia->click();
    second.bCopia->click();
    QCOMPARE(script.unexpected, QStringList());
    first->show();
    first->close();
    first.reset();
    // The other window's archive is still whole, for its recording.
    provarZip(second.FitxerCopia);
    QCOMPARE(readFile(second.FitxerCopia), readFile(out.filePath(QStringLiteral("u2.csa"))));
}

void TstCopiaSeg::copyFailureSaysWhyInTheUsersLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Catalan") << "Cat";
    QTest::newRow("Spanish") << "Cas";
}

void TstCopiaSeg::copyFailureSaysWhyInTheUsersLanguage()
{
    QFETCH(QString, language);
    Fixture f(language);
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    QTemporaryDir out;
    // The folder does not exist, so the copy cannot be written; its name holds an accent and an
    // apostrophe.
    const QString desti = out.filePath(QStringLiteral("Còpies d'abril/nit.csa")); // no such folder
    TFrCopiaSegCD window(*f.dades);
    window.Edit1->setText(desti);
    ModalScript script;
    script.then(ModalScript::close(0)).then(ModalScript::close(0));
    window.bCopia->click();
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 2);
    // Err5 of the CopiaSegCD section, read from the fixture's language file, so each row checks
    // its own language.
    const QString why = f.text(QStringLiteral("CopiaSegCD"), QStringLiteral("Err5"));
    QVERIFY(!why.isEmpty());
    QVERIFY2(script.shown.at(0).contains(why.arg(desti)), qPrintable(script.shown.at(0)));
    // No path containing ".vuzeda-" may appear in the message.
    QVERIFY(!script.shown.at(0).contains(QLatin1String(".vuzeda-")));
    QVERIFY(!QFile::exists(desti));
}

void TstCopiaSeg::failedBackupIsReportedAndNothingCopied()
{
    Fixture f;
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    // With the connection closed and the database file renamed away, the backup step has nothing
    // to read and fails.
    f.dades->ConAgenda().close();
    QVERIFY(QFile::rename(f.db.path(), f.db.path() + QStringLiteral(".away")));
    QTemporaryDir out;
    TFrCopiaSegCD window(*f.dades);
    window.Edit1->setText(out.filePath(QStringLiteral("x.csa")));
    ModalScript script;
    script.then(ModalScript::close(0)).then(ModalScript::close(0));
    window.bCopia->click();
    QCOMPARE(script.shown.size(), 2);
    // Message 14 reports the failure and message 13 follows it; neither the destination nor the
    // window's archive may exist.
    QVERIFY2(shows(script.shown.at(0), window.Missatges.value(14)), qPrintable(script.shown.at(0)));
    QVERIFY(shows(script.shown.at(1), window.Missatges.value(13)));
    QVERIFY(!QFile::exists(out.filePath(QStringLiteral("x.csa"))));
    QVERIFY(!QFile::exists(window.FitxerCopia));
    // The file is renamed back so the fixture finds its database again.
    QVERIFY(QFile::rename(f.db.path() + QStringLiteral(".away"), f.db.path()));
}

void TstCopiaSeg::recordsOnAFileBackedDrive()
{
    Fixture f;
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    QTemporaryDir out;
    const QString disc = out.filePath(QStringLiteral("disc.iso"));
    TFrCopiaSegCD window(*f.dades);
    window.show();
    // "stdio:" followed by a path makes libburn treat that file as the drive, so the recording
    // writes an image file.
    window.afegirUnitat(QStringLiteral("stdio:") + disc);
    window.Expulsar->setChecked(true);
    ModalScript script;
    script.then(ModalScript::close(0));
    // Recording runs without blocking; gravant() stays true until it ends, allowing up to 60 s,
    // and the final message may come some time after.
    window.bBurn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.gravant(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(script.shown.size(), 1, 10000);
    QCOMPARE(script.unexpected, QStringList());
    const QString memo = window.Memo1->toPlainText();
    QVERIFY2(memo.contains(window.Missatges.value(1)), qPrintable(memo));
    QVERIFY2(memo.contains(window.Missatges.value(4)), qPrintable(memo));
    // One of messages 2 and 3 must appear, either being accepted.
    QVERIFY2(memo.contains(window.Missatges.value(2)) || memo.contains(window.Missatges.value(3)),
        qPrintable(memo));
    QVERIFY(window.bBurn->isEnabled());

    // The disc holds the archive in its root, whole.
    const QString name = QFileInfo(window.FitxerCopia).fileName();
    // The archive is read back from the disc's root and compared byte for byte with the window's
    // archive.
    QCOMPARE(discFile(disc, name, out.filePath(QStringLiteral("back1.csa"))),
        readFile(window.FitxerCopia));
    const QByteArray first = readFile(window.FitxerCopia);

    // Again the same day, with more in the database: a second session; the first archive of
    // that name stays, the new one goes in beside it.
    f.addUser(2, QStringLiteral("Bernat"));
    // A second close step is added to the same script for the second recording's final message.
    script.then(ModalScript::close(0));
    window.Memo1->clear();
    window.bBurn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!window.gravant(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(script.shown.size(), 2, 10000);
    // The second archive takes the first name's base with "_2" before .csa; for "A.csa" that is
    // "A_2.csa".
    const QString second = QFileInfo(name).completeBaseName() + QStringLiteral("_2.csa");
    const QString memo2 = window.Memo1->toPlainText();
    QVERIFY2(memo2.contains(window.Missatges.value(4)), qPrintable(memo2));
    QVERIFY2(memo2.contains(window.Missatges.value(16).arg(second)), qPrintable(memo2));
    // The window's archive now holds the second copy, while the disc still keeps the first one
    // under the original name.
    QVERIFY(readFile(window.FitxerCopia) != first);
    QCOMPARE(discFile(disc, name, out.filePath(QStringLiteral("back2.csa"))), first);
    QCOMPARE(discFile(disc, second, out.filePath(QStringLiteral("back3.csa"))),
        readFile(window.FitxerCopia));
    const QString toc = run(
        QStringLiteral("xorriso"), { QStringLiteral("-indev"), disc, QStringLiteral("-toc") });
    // One "ISO session" line per recording, so the disc must list two of them.
    QCOMPARE(toc.count(QRegularExpression(QStringLiteral("(?m)^ISO session"))), 2);
}

void TstCopiaSeg::withoutADiscWriterTheCopyStillWorks()
{
    Fixture f;
    QVERIFY(TFrCopiaSegCD::prepararDirCopies(f.dades->DirAplicacio));
    // The drive list is empty while the window is built and shown; totesUnitats() restores it
    // right after, yet this window keeps no drive.
    Gravador::nomesUnitats({}); // as on a computer without a disc writer
    TFrCopiaSegCD window(*f.dades);
    window.show();
    Gravador::totesUnitats();
    QCOMPARE(window.cbDrives->count(), 0);
    QVERIFY(!window.bBurn->isEnabled());
    // Message 7 is all the memo says.
    QCOMPARE(window.Memo1->toPlainText().trimmed(), window.Missatges.value(7));

    QTemporaryDir out;
    window.Edit1->setText(out.filePath(QStringLiteral("copia.csa")));
    ModalScript script;
    script.then(ModalScript::close(0));
    window.bCopia->click();
    QCOMPARE(script.unexpected, QStringList());
    QCOMPARE(script.shown.size(), 1);
    QVERIFY(shows(script.shown.at(0), window.Missatges.value(13)));
    // Without a drive the copy still writes the destination, identical to the window's own
    // archive.
    QCOMPARE(readFile(out.filePath(QStringLiteral("copia.csa"))), readFile(window.FitxerCopia));
    QVERIFY(window.bCopia->isEnabled());
    // The burn button stays disabled even after a successful copy.
    QVERIFY(!window.bBurn->isEnabled()); // still nothing to record on
}

QTEST_MAIN(TstCopiaSeg)
#include "tst_copiaseg.moc"
