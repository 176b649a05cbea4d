// The backup a desktop makes by itself after the login, on a real program folder: the window
// keeps working meanwhile, a failure stays in sight, an overdue backup is said at the login,
// and the backup window shows and keeps the settings and the last good backup.

#include "backup/CopiaProgramada.h"
#include "backup/finestres/CopiaAutomatica.h"
#include "backup/finestres/CopiaSeg.h"
#include "core/Clock.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "widgets/Finestres.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vz;
using test::ModalScript;

namespace {

struct Fixture : test::DataFixture
{
    explicit Fixture(const QString &language = QStringLiteral("Cat"))
        : DataFixture(language)
    {
        addUser(1, QStringLiteral("Anna"));
        open();
    }
    void settings(const QString &carpeta, const QDateTime &darrera = QDateTime())
    {
        QVERIFY(EscriureIni(ini(), QStringLiteral("CopiaAutomatica"),
            { QStringLiteral("Carpeta"), QStringLiteral("DarreraData") },
            QStringList {
                carpeta, darrera.isValid() ? darrera.toString(Qt::ISODate) : QString() }));
    }
    QString text(const QString &key)
    {
        return llegirTextos(QStringLiteral("CopiaSeg"), { key }).value(0);
    }
};

// What a text says before its first value; a missing text matches nothing.
QString prefix(const QString &text)
{
    const QString p = text.section(QStringLiteral("%1"), 0, 0);
    return p.isEmpty() ? QStringLiteral("\x01(no text)") : p;
}

} // namespace

class TstCopiaAutomatica : public QObject
{
    Q_OBJECT

private slots:
    // The program's clock stands still: a run across midnight sees the same day throughout.
    void init() { setFixedDateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 30))); }
    void cleanup() { setFixedDateTime(QDateTime()); }
    void backupRunsWhileTheWindowGoesOn();
    void failureStaysInSightAndOverdueIsSaidAtLogin();
    void notDueNothingStarts();
    void backupWindowShowsAndKeepsTheSettings();
    void closingStopsTheBackupUnderWay_data();
    void closingStopsTheBackupUnderWay();
};

void TstCopiaAutomatica::backupRunsWhileTheWindowGoesOn()
{
    Fixture f;
    QTemporaryDir out;
    f.settings(out.path());
    QMainWindow principal;
    principal.show();
    int ticks = 0;
    QTimer typing;
    connect(&typing, &QTimer::timeout, [&] { ++ticks; });
    typing.start(5);

    CopiaAutomatica *c = CopiaAutomatica::iniciar(*f.dades, principal);
    QVERIFY(c);
    QVERIFY(c->enCurs()); // returned at once: the backup goes on behind the day book
    QVERIFY(c->pbCopiaAuto->isVisible());
    QSignalSpy done(c, &CopiaAutomatica::acabada);
    // Another login meanwhile ("Registrar") finds this one: no second backup, no second place.
    QCOMPARE(CopiaAutomatica::iniciar(*f.dades, principal), c);
    QCOMPARE(principal.findChildren<QLabel *>(QStringLiteral("lbCopiaAuto")).size(), 1);
    {
        // Meanwhile a restore is put off, not refused as if another desktop held the database.
        setFinestraPrincipal(&principal);
        TfrCopiaSeg window(*f.dades);
        ModalScript script;
        script.then(ModalScript::close(QDialog::Accepted));
        window.bRCS->click();
        setFinestraPrincipal(nullptr);
        QVERIFY(!f.text(QStringLiteral("Auto13")).isEmpty());
        QCOMPARE(script.shown.size(), 1);
        QVERIFY2(script.shown.first().section(u'|', 1) == f.text(QStringLiteral("Auto13")),
            qPrintable(script.shown.first()));
    }
    QVERIFY(done.wait(120000));
    QVERIFY(ticks > 3); // the window's loop ran meanwhile
    QVERIFY2(c->resultat().estat == EstatCopia::Feta, qPrintable(c->resultat().error));
    QVERIFY(QFileInfo::exists(c->resultat().fitxer));
    QCOMPARE(QFileInfo(c->resultat().fitxer).absolutePath(), out.path());
    QVERIFY(c->lbCopiaAuto->text().startsWith(prefix(f.text(QStringLiteral("Auto1")))));
    QVERIFY(!c->pbCopiaAuto->isVisible());
    QVERIFY(llegirAjustosCopia(f.ini()).darreraData.isValid());

    // The next day's first login, the program left open: the same place shows the new one.
    setFixedDateTime(currentDateTime().addDays(1));
    QCOMPARE(CopiaAutomatica::iniciar(*f.dades, principal), c);
    QVERIFY(done.wait(120000));
    QVERIFY2(c->resultat().estat == EstatCopia::Feta, qPrintable(c->resultat().error));
    QCOMPARE(QDir(out.path()).entryList({ QStringLiteral("*.csa") }).size(), 2);
    QCOMPARE(principal.findChildren<QLabel *>(QStringLiteral("lbCopiaAuto")).size(), 1);
}

void TstCopiaAutomatica::failureStaysInSightAndOverdueIsSaidAtLogin()
{
    Fixture f;
    QTemporaryDir out;
    QFile plain(out.filePath(QStringLiteral("file")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QDateTime fa5dies = currentDateTime().addDays(-5);
    f.settings(out.filePath(QStringLiteral("file/copies")), fa5dies);
    QMainWindow principal;
    principal.show();

    ModalScript script;
    script.then(ModalScript::close(QDialog::Accepted));
    CopiaAutomatica *c = CopiaAutomatica::iniciar(*f.dades, principal);
    QCOMPARE(script.shown.size(), 1);
    QVERIFY2(
        script.shown.first().section(u'|', 1).startsWith(prefix(f.text(QStringLiteral("Auto3")))),
        qPrintable(script.shown.first()));
    QVERIFY(c);
    QSignalSpy done(c, &CopiaAutomatica::acabada);
    QVERIFY(done.wait(120000));
    QVERIFY(c->resultat().estat == EstatCopia::Fallada);
    QVERIFY(c->lbCopiaAuto->text().startsWith(prefix(f.text(QStringLiteral("Auto2")))));
    QTest::qWait(50);
    QVERIFY(c->lbCopiaAuto->isVisible());
    const AjustosCopia a = llegirAjustosCopia(f.ini());
    QCOMPARE(a.darreraData.toString(Qt::ISODate), fa5dies.toString(Qt::ISODate));
    QVERIFY(!a.darrerError.isEmpty());
}

void TstCopiaAutomatica::notDueNothingStarts()
{
    Fixture f;
    QTemporaryDir out;
    f.settings(out.path(), currentDateTime());
    QMainWindow principal;
    ModalScript script; // no box either
    QVERIFY(!CopiaAutomatica::iniciar(*f.dades, principal));
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList());
}

void TstCopiaAutomatica::backupWindowShowsAndKeepsTheSettings()
{
    Fixture f;
    f.settings(QString()); // the defaults
    {
        TfrCopiaSeg window(*f.dades);
        QCOMPARE(window.seCadaDies->value(), 1);
        QCOMPARE(window.seConservar->value(), 14);
        QVERIFY(window.edCarpeta->text().isEmpty());
        QVERIFY(!window.gbAuto->title().isEmpty());
        QCOMPARE(window.lbDarrera->text(), f.text(QStringLiteral("Auto10")));
        window.seCadaDies->setValue(7);
        window.seConservar->setValue(5);
        window.edCarpeta->setText(QStringLiteral("/srv/copies"));
        emit window.edCarpeta->editingFinished();
    }
    AjustosCopia a = llegirAjustosCopia(f.ini());
    QCOMPARE(a.cadaDies, 7);
    QCOMPARE(a.conservar, 5);
    QCOMPARE(a.carpeta, QStringLiteral("/srv/copies"));

    QTemporaryDir out;
    f.settings(out.path());
    const ResultatCopia r = ferCopiaProgramada(
        BaseDades::delsAjustos(f.ini(), QStringLiteral("MORVEL"), QStringLiteral("35")), f.ini());
    QVERIFY2(r.estat == EstatCopia::Feta, qPrintable(r.error));
    TfrCopiaSeg window(*f.dades);
    QCOMPARE(window.seCadaDies->value(), 7);
    QVERIFY2(window.lbDarrera->text().contains(r.fitxer), qPrintable(window.lbDarrera->text()));
    QVERIFY(window.lbDarrera->text().contains(QLocale().formattedDataSize(r.mida)));
}

void TstCopiaAutomatica::closingStopsTheBackupUnderWay_data()
{
    QTest::addColumn<bool>("archiving");
    // Another user's backup of the same database holds it: this one would wait for minutes.
    QTest::newRow("waiting for another backup") << false;
    // Stopped halfway through its archive: the copy and the half archive must go.
    QTest::newRow("while archiving") << true;
}

void TstCopiaAutomatica::closingStopsTheBackupUnderWay()
{
    QFETCH(bool, archiving);
    Fixture f;
    QTemporaryDir out;
    f.settings(out.path());
    const QString folder = f.db.folder();
    int other = -1;
    if (archiving) {
        // Enough that deflating it takes a while, little of it compressible.
        f.sql(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 40000) DO BEGIN "
            "INSERT INTO \"Contactes\" (\"Codi\", \"Nom\", \"Alies\", \"Empresa\", "
            "\"Poblacio\", \"Correu\", \"Grup\", \"Usuari\") VALUES (-1, "
            "UUID_TO_CHAR(GEN_UUID()), UUID_TO_CHAR(GEN_UUID()), UUID_TO_CHAR(GEN_UUID()), "
            "UUID_TO_CHAR(GEN_UUID()), UUID_TO_CHAR(GEN_UUID()), 0, 0); i = i + 1; END END"));
    } else {
        other = ::open(
            QFile::encodeName(folder + QStringLiteral(".AGENDAMORVEL.GDB.copia.lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(other >= 0);
        QCOMPARE(::flock(other, LOCK_EX), 0);
    }
    QMainWindow principal;
    principal.show();
    CopiaAutomatica *c = CopiaAutomatica::iniciar(*f.dades, principal);
    QVERIFY(c);
    if (archiving)
        QTRY_COMPARE_WITH_TIMEOUT(c->pbCopiaAuto->maximum(), 1000, 60000);

    // What the box says while the backup winds down.
    QString said;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("dlgAturantCopia") && w->isVisible())
                said = static_cast<QProgressDialog *>(w)->labelText();
    });
    CopiaAutomatica::aturarEnCurs(principal);
    if (other >= 0)
        ::close(other);
    QVERIFY(!c->enCurs());
    QCOMPARE(said, f.text(QStringLiteral("Auto14")));
    QVERIFY(!said.isEmpty());
    QVERIFY(c->resultat().estat == EstatCopia::Fallada);
    QCOMPARE(c->resultat().error, f.text(QStringLiteral("Atur1")));
    // Recorded as an attempt, still due: the next login makes it.
    const AjustosCopia a = llegirAjustosCopia(f.ini());
    QVERIFY(!a.darreraData.isValid());
    QCOMPARE(a.darrerError, f.text(QStringLiteral("Atur1")));
    QVERIFY(copiaPendent(a, currentDate()));
    // Nothing half made left: no archive, no working folder, no copy beside the database.
    QStringList left
        = QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left.removeAll(QStringLiteral(".vuzeda-copia.lock"));
    QCOMPARE(left, QStringList());
    QStringList beside = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    beside.removeAll(QStringLiteral(".AGENDAMORVEL.GDB.copia.lock"));
    QCOMPARE(beside, QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
}

QTEST_MAIN(TstCopiaAutomatica)
#include "tst_copiaautomatica.moc"
