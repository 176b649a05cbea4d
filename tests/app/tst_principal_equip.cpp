// The team's day in the main window: F11 and its button show it for the users the login may
// view, another page puts it away, and Enter on a cell opens that user's day on that line.
#include "app/Principal.h"
#include "core/Clock.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/DiaEquip.h"
#include "diary/DiaEquipModel.h"
#include "diary/Diari.h"
#include "diary/DiariGraella.h"
#include "diary/Setmanal.h"
#include "reports/AuxReport.h"
#include "reports/InfDiaEquip.h"

#include "kit/Login.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include "AppFixture.h"

#include <QFile>
#include <QTableView>
#include <QTest>
#include <QToolBox>
#include <QToolButton>

using namespace vz;
using test::ModalScript;

namespace {

// The one password given both to the model's users when it is built and to each login that the
// tests answer.
const QString kClau = QStringLiteral("Clau-Prova7");
// The day that both diary lines are written on; the grid is moved to it, and it is the day the
// diary is expected to open on.
const QDate kDia(2024, 3, 4);

// vuzeda-db's database (administrator "admin", code 1, level 10) with Marta (10), Jordi (9) and
// Pere (3), and a few lines; each test gets a copy.
test::ProgramFolder *g_model = nullptr;

// Builds the shared model once for all tests. createModel reports a failure as non-empty text, and
// the function returns at once in that case. Otherwise two lines are written straight into the
// model's database file as SYSDBA and committed, so every copy made later already holds them.
bool ferModel(QString &error)
{
    g_model = new test::ProgramFolder;
    error = test::AppFixture::createModel(*g_model, kClau);
    if (!error.isEmpty())
        return false;
    fb::ConnectParams owner;
    owner.database = g_model->filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB"));
    owner.user = QStringLiteral("SYSDBA");
    auto att = fb::Attachment::attach(owner);
    auto tr = att->begin(false);
    // The four parameters are a user code, the day, the hour and the note, in that order; the last
    // two columns are the same for both lines.
    const QString diari = QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 0, 'N'))");
    att->prepare(diari).execute(*tr, { 5, kDia, QTime(10, 0), QStringLiteral("Visita al client") });
    att->prepare(diari).execute(*tr, { 3, kDia, QTime(11, 0), QStringLiteral("Comitè") });
    tr->commit();
    return error.isEmpty();
}

// A program folder for one test: the model's database file is copied into the fixture's own folder
// before start() runs, so what one test writes never reaches another.
struct Programa : test::AppFixture
{
    Programa()
    {
        QFile::copy(g_model->filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")),
            dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")));
        start();
    }
};

// The names of the visible columns, in display order. Each visible user code is turned into its
// column through the model, and usuaris() gives that column's name. An unknown column yields
// QList::value's default entry, which has an empty name, so a wrong mapping shows up as an empty
// string in the comparison.
QStringList columns(TfrmDiaEquip &e)
{
    QStringList out;
    for (int codi : e.columnesVisibles())
        out << e.model()->usuaris().value(e.model()->columnaDe(codi)).nom;
    return out;
}

} // namespace

class TstPrincipalEquip : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(ferModel(error), qPrintable(error));
    }
    // g_model was made by initTestCase and lives until every test has copied from it.
    void cleanupTestCase() { delete g_model; }

    void f11ShowsTheTeamAndEnterOpensTheDay()
    {
        Programa p;
        ModalScript script;
        // The script answers the login dialog; under Jordi's login the team's columns are his and
        // Pere's, and Marta's is left out.
        script.then(test::entrar(QStringLiteral("Jordi"), kClau)); // level 9
        TFrPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // F11 is bound on the action itself, and the button with that object name sits on the
        // first page of the side bar.
        QCOMPARE(w.DiaEquip->shortcut(), QKeySequence(Qt::Key_F11));
        QVERIFY(w.Lk->widget(0)->findChild<QToolButton *>(QStringLiteral("bDiaEquip")));

        QTest::keyClick(&w, Qt::Key_F11);
        TfrmDiaEquip &e = *w.frmDiaEquip1;
        QVERIFY(e.isVisible());
        QCOMPARE(columns(e), (QStringList { "Jordi", "Pere" }));
        e.mostrarDia(kDia);
        // The column of user code 5 and the row of 10:00; the model's text where they cross is the
        // note that ferModel wrote for that user and hour.
        const int pere = e.model()->columnaDe(5);
        const int fila = e.model()->filaDe(QTime(10, 0));
        QCOMPARE(e.model()->text(fila, pere), QStringLiteral("Visita al client"));

        // Its report, as the preview shows it.
        p.dir.copyFromProgram(QStringLiteral("Aaux.arf"));
        // Aaux.arf is copied into the program folder before the TAuxReport is built on that
        // folder's path, which ends in '/'.
        TAuxReport aux(p.dir.path() + u'/');
        QString titol;
        int pagines = 0;
        // The next modal dialog shown is taken as the report's preview. The handler reads its
        // title and page count, then closes it as Rejected so that the click returns.
        script.then([&](QDialog &d) {
            auto &informe = dynamic_cast<TInfDiaEquip &>(d);
            titol = informe.windowTitle();
            pagines = informe.Infor->pagines();
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(e.bImprimir, Qt::LeftButton);
        // script.shown records each dialog it handled by object name, so its last entry is the one
        // that the print button opened.
        QCOMPARE(script.shown.last(), QStringLiteral("frInfDiaEquip"));
        QCOMPARE(pagines, 1);
        QCOMPARE(titol, QStringLiteral("Dia de l'equip - Dilluns, 04/03/2024"));

        // Selecting the cell and pressing Enter must hide the team's page, show the diary, and set
        // the viewed user and active day from that cell.
        e.Graella->setCurrentIndex(e.model()->index(fila, pere));
        QTest::keyClick(e.Graella, Qt::Key_Return);
        QVERIFY(!e.isVisible());
        QVERIFY(w.frmDiari1->isVisible());
        QCOMPARE(p.dades->UsuariVist, 5);
        QCOMPARE(p.dades->DiaActiu, kDia);
        const LocalTable &dia = *p.dades->csDiari;
        // The diary grid's current row must hold that same note, which shows that Enter put the
        // diary on that line and not merely on that day.
        QCOMPARE(
            dia.value(w.frmDiari1->DBCtrlGrid1->filaActual(), QStringLiteral("Nota")).toString(),
            QStringLiteral("Visita al client"));

        // Back to the team, then the weekly view puts it away.
        QTest::keyClick(&w, Qt::Key_F11);
        QVERIFY(e.isVisible());
        // F4 brings up the weekly view, and doing so hides the team's page.
        QTest::keyClick(&w, Qt::Key_F4);
        QVERIFY(!e.isVisible());
        QVERIFY(w.frmSetmanal1->isVisible());
    }

    void aLowerLevelSeesFewerColumns()
    {
        Programa p;
        ModalScript script;
        script.then(test::entrar(QStringLiteral("Pere"), kClau)); // level 3
        TFrPrincipal w;
        w.show();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The action's handler is called directly instead of through F11; a level-3 login leaves
        // only Pere's own column.
        w.DiaEquipExecute();
        QCOMPARE(columns(*w.frmDiaEquip1), QStringList { "Pere" });
    }
};

QTEST_MAIN(TstPrincipalEquip)
#include "tst_principal_equip.moc"
