// The main window on a database made by the program's own tool, in a program folder of its own.
#include "app/Principal.h"
#include "contacts/Contactes.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/Config.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/Setmanal.h"
#include "search/Cerca.h"
#include "search/ModelCerca.h"
#include "settings/Colors.h"
#include "settings/Idioma.h"
#include "users/Acces.h"
#include "users/Entorn.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"
#include "widgets/Ajuda.h"

#include "kit/Login.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include "AppFixture.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QToolButton>

#include <csignal>

using namespace vz;
using test::ModalScript;

namespace {

// Password given to every user of the model database: admin and the three added.
const QString kClau = QStringLiteral("Clau-Prova7");

// A database made by vuzeda-db (administrator "admin", code 1, level 10) and three more users
// added through the program's own users dataset; each test gets a copy.
test::ProgramFolder *g_model = nullptr;

// Builds the model once for the whole run; cleanupTestCase deletes it. On failure, `error` holds
// what the tool or the users dataset reported.
bool ferModel(QString &error)
{
    g_model = new test::ProgramFolder;
    error = test::AppFixture::createModel(*g_model, kClau);
    return error.isEmpty();
}

// A login step with the shared password. It must be queued before TFrPrincipal is built, because
// the constructor opens the login (recorded as "frAcces").
ModalScript::Step entrar(const QString &nom)
{
    return test::entrar(nom, kClau);
}

// A program folder with the Catalan texts, the icon and a copy of the model database.
struct Programa : test::AppFixture
{
    // The database is copied and the colours appended before start(), because start() builds the
    // data module on that folder and reads the settings then. Without the icon, creation stops
    // early (see withoutTheIconNothingElseIsDone).
    explicit Programa(bool icona = true, const QByteArray &colors = {})
        : AppFixture(icona)
    {
        QFile::copy(g_model->filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")),
            dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB")));
        if (!colors.isEmpty()) {
            // Append keeps whatever the ini already holds and adds the colour lines after it.
            QFile ini(dir.ini());
            if (ini.open(QIODevice::Append))
                ini.write(colors);
        }
        start();
    }
};

// The note box of the day book's current line has the keyboard.
bool noteHasTheKeyboard(TFrPrincipal &w)
{
    // True only when the focused widget is a QLineEdit inside the day book's control grid.
    QWidget *focus = QApplication::focusWidget();
    return focus && qobject_cast<QLineEdit *>(focus)
        && w.frmDiari1->DBCtrlGrid1->isAncestorOf(focus);
}

bool activa(TFrPrincipal &w)
{
    // Key clicks reach the window's shortcuts only when it is active; false if it never becomes
    // active.
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// What the views paint with: the day book's panels and calendars, the side bar, the
// contacts grid (current row and background).
QStringList coloursOnScreen(TFrPrincipal &w, ModalScript &script)
{
    // Colours are collected in a fixed order, so two calls can be compared element by element. The
    // last three are read from the contacts grid's palette by a queued step: Base, then active and
    // inactive Highlight.
    QStringList colours;
    TfrmDiari &d = *w.frmDiari1;
    // Reapplies the settings first, so the values read reflect the current ini.
    d.AplicarColors();
    const auto &c = d.Calendari->colors();
    colours << d.ColorSeleccionat.name() << d.ColorNormal.name() << d.ColorDescans.name()
            << d.Label4->parentWidget()->palette().color(QPalette::Window).name() << c.titol.name()
            << c.marca.name() << c.text.name() << c.textTitol.name() << w.Lk->styleSheet();
    script.then([&colours](QDialog &dialog) {
        auto &contactes = dynamic_cast<ContactsWindow &>(dialog);
        const QPalette p = contactes.DBGrid1->palette();
        colours << p.color(QPalette::Base).name() << p.color(QPalette::Highlight).name()
                << p.color(QPalette::Inactive, QPalette::Highlight).name();
        return int(QDialog::Rejected);
    });
    // F8 opens the contacts dialog as a modal. It runs and is answered inside keyClick, so the
    // list is complete on return.
    QTest::keyClick(&w, Qt::Key_F8);
    return colours;
}

} // namespace

class TstPrincipal : public QObject
{
    Q_OBJECT

private slots:
    // QVERIFY2 here stops the whole run, with the tool's own message, when no model could be made.
    void initTestCase()
    {
        QString error;
        QVERIFY2(ferModel(error), qPrintable(error));
    }

    void cleanupTestCase() { delete g_model; }

    // ML=255 is expected to show as #ff0000 in the side bar's style sheet.
    void creationLogsInAndShowsTheDay()
    {
        Programa p(true, "[Colors]\r\nML=255\r\n");
        ModalScript script;
        script.then(entrar(QStringLiteral("admin")));
        TFrPrincipal w;
        QVERIFY(w.creacioCompleta());
        QCOMPARE(script.shown, QStringList { QStringLiteral("frAcces") });
        // Nothing asked the program to end.
        QCOMPARE(p.finals, 0);
        QCOMPARE(p.dades->UsuariActiu, 1);
        QVERIFY(p.dades->sdVisUs->isOpen());
        QVERIFY(p.dades->Timer1.isActive());
        QVERIFY(!w.frmDiari1->isHidden());
        QVERIFY(w.frmSetmanal1->isHidden());
        QVERIFY(w.frmUsuaris1->isHidden());
        QVERIFY(w.frmUsVis1->isHidden());
        // Texts of section "Principal" and the side bar's colour.
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Vuzeda Morvel versió 3.00"));
        QCOMPARE(w.Lk->itemText(3), QString::fromUtf8("Configuració"));
        QCOMPARE(w.boto(QStringLiteral("JvLookOutButton8"))->text(), QStringLiteral("Tancar"));
        QCOMPARE(w.boto(QStringLiteral("LookOutButton7"))->text(), QStringLiteral("Idioma"));
        QCOMPARE(w.boto(QStringLiteral("JvLookOutButton3"))->toolTip(),
            QStringLiteral("Informe diari (F3)"));
        QCOMPARE(w.Diari->shortcut(), QKeySequence(Qt::Key_F2));
        QCOMPARE(w.Action1->shortcut(), QKeySequence(Qt::Key_F9));
        QCOMPARE(w.Sortir1->text(), QStringLiteral("Sortir"));
        QVERIFY(w.Lk->styleSheet().contains(QStringLiteral("#ff0000")));
        QVERIFY(hiHaAjuda());
    }

    // sortir leaves the login without a user. The fixture's acabador counts the end, and no view
    // is shown.
    void leavingTheLoginEndsTheProgram()
    {
        Programa p;
        ModalScript script;
        script.then(test::sortir());
        TFrPrincipal w;
        QVERIFY(p.finals >= 1);
        QVERIFY(programaAcabat());
        QCOMPARE(p.dades->UsuariActiu, -1);
        QVERIFY(w.frmDiari1->isHidden());
    }

    // Without the icon, one box names the missing file and creation stops before the login and the
    // tray icon. F2 then opens nothing because nobody is logged in.
    void withoutTheIconNothingElseIsDone()
    {
        Programa p(false);
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TFrPrincipal w;
        QVERIFY(!w.creacioCompleta());
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(script.shown.value(0).contains(QStringLiteral("Vuzeda.ico")));
        QVERIFY(w.Safata == nullptr);
        QCOMPARE(p.dades->UsuariActiu, -1);
        QVERIFY(activa(w));
        QTest::keyClick(&w, Qt::Key_F2);
        QVERIFY(w.frmDiari1->isHidden());
    }

    // Tancar closes the session: the alarm timer stops and the day's table closes. The active and
    // viewed users go to -1, but NivellActiu keeps 10 until the next login.
    void commandsNeedAUserAfterClosingTheSession()
    {
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("admin")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        QVERIFY(noteHasTheKeyboard(w)); // typing right after the login goes to the day book
        w.Lk->setCurrentIndex(1);
        QVERIFY(p.dades->Timer1.isActive());
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton8")), Qt::LeftButton); // Tancar
        // Nobody at the desk: no notices about the last user's day, nothing of it kept.
        QVERIFY(!p.dades->Timer1.isActive());
        QVERIFY(!p.dades->csDiari->isOpen());
        QCOMPARE(p.dades->UsuariActiu, -1);
        QCOMPARE(p.dades->UsuariVist, -1);
        QCOMPARE(p.dades->NivellActiu, 10); // kept until the next login
        QVERIFY(!p.dades->sdVisUs->isOpen());
        QVERIFY(w.frmDiari1->isHidden());
        // Not a blank window: it says the session is closed and how to start one.
        QVERIFY(w.lbSessioTancada->isVisible());
        QVERIFY(w.lbSessioTancada->text().contains(
            w.boto(QStringLiteral("JvLookOutButton5"))->toolTip()));

        // With nobody logged in these shortcuts and buttons do nothing. `shown` staying at one
        // entry (the first login) proves no dialog opened.
        for (Qt::Key key : { Qt::Key_F2, Qt::Key_F4, Qt::Key_F8, Qt::Key_F9 })
            QTest::keyClick(&w, key);
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton); // Gestió
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton3")), Qt::LeftButton); // Colors
        QVERIFY(w.frmDiari1->isHidden());
        QVERIFY(w.frmSetmanal1->isHidden());
        QVERIFY(w.frmUsuaris1->isHidden());
        QCOMPARE(script.shown.size(), 1);
        // The language and the help need nobody.
        script.then(ModalScript::close(QDialog::Rejected))
            .then(ModalScript::close(QDialog::Rejected));
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton7")), Qt::LeftButton); // Idioma
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton12")), Qt::LeftButton); // Ajuda
        QCOMPARE(script.shown.mid(1), (QStringList { "frIdioma", "frAjuda" }));

        // Registrar opens the login; after it F2 shows that user's day.
        script.then(entrar(QStringLiteral("Marta")));
        // Registrar opens the login. Marta has code 2, so she becomes both the active and the
        // viewed user.
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton5")), Qt::LeftButton);
        QCOMPARE(p.dades->UsuariActiu, 2);
        QCOMPARE(p.dades->UsuariVist, 2);
        QVERIFY(p.dades->sdVisUs->isOpen());
        QVERIFY(p.dades->Timer1.isActive());
        QVERIFY(activa(w));
        // The login shows the day book at once, the keyboard on its current line.
        QVERIFY(w.lbSessioTancada->isHidden());
        QVERIFY(!w.frmDiari1->isHidden());
        QVERIFY(noteHasTheKeyboard(w));
        // F2 keeps the day book, F4 shows the weekly view, and F2 brings the day book back.
        QTest::keyClick(&w, Qt::Key_F2);
        QVERIFY(!w.frmDiari1->isHidden());
        QTest::keyClick(&w, Qt::Key_F4);
        QVERIFY(!w.frmSetmanal1->isHidden());
        QTest::keyClick(&w, Qt::Key_F2);
        QVERIFY(w.frmSetmanal1->isHidden());
        QCOMPARE(p.finals, 0);
    }

    void contactsWindowsOpenAfterLogin()
    {
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("Marta")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        // Cleared so only the contacts windows are compared.
        script.shown.clear();
        // Four Rejected answers, one for each contacts window opened below.
        for (int i = 0; i < 4; ++i)
            script.then(ModalScript::close(QDialog::Rejected));
        QTest::keyClick(&w, Qt::Key_F8);
        // F8 opens the general contacts, marked by user 0; F9 opens the personal ones, marked by
        // the user's code 2.
        QCOMPARE(p.dades->UsuariContactes, 0);
        QTest::keyClick(&w, Qt::Key_F9);
        QCOMPARE(p.dades->UsuariContactes, 2);
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton5")), Qt::LeftButton);
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton9")), Qt::LeftButton);
        QCOMPARE(script.shown,
            (QStringList {
                "frContactes3", "frContactesPersonal", "frContactes3", "frContactesPersonal" }));
        // Once the windows are closed, their dataset is closed again.
        QVERIFY(!p.dades->sdCont->isOpen());
    }

    void acceptingTheUntouchedColourWindowChangesNoView()
    {
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("admin")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        const QStringList before = coloursOnScreen(w, script);
        {
            TfrColors colors(p.dir.ini());
            colors.AcceptarExecute();
        }
        QVERIFY(QFile::exists(p.dir.ini()));
        QCOMPARE(coloursOnScreen(w, script), before);
        QVERIFY(script.unexpected.isEmpty());
    }

    void theSelectedContactTakesItsColour()
    {
        // CS=255 and CN=65280 are expected as #ff0000 for the current row (active and inactive)
        // and #00ff00 for the grid's background.
        Programa p(true, "[Colors]\r\nCS=255\r\nCN=65280\r\n");
        ModalScript script;
        script.then(entrar(QStringLiteral("admin")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        const QStringList colours = coloursOnScreen(w, script);
        QCOMPARE(
            colours.mid(colours.size() - 3), (QStringList { "#00ff00", "#ff0000", "#ff0000" }));
    }

    void aLanguageSwitchReachesTheOpenWindows()
    {
        Programa p;
        // Both texts must be present for the language window to switch between them.
        p.dir.copyFromProgram(QStringLiteral("Zivera300Cat.lng1"));
        p.dir.copyFromProgram(QStringLiteral("Zivera300Cas.lng1"));
        ModalScript script;
        script.then(entrar(QStringLiteral("admin")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        // 14 December 2026 is a Monday, so the day book's header starts with that day's name.
        const QDate dilluns(2026, 12, 14);
        w.obrirDia(1, dilluns);
        QCOMPARE(
            w.boto(QStringLiteral("JvLookOutButton1"))->toolTip(), QStringLiteral("Diari (F2)"));
        QVERIFY(w.frmDiari1->Label4->text().startsWith(QStringLiteral("Dilluns")));
        {
            // The language window takes the program folder with a trailing '/'. Its switch must
            // reach the windows already open, without a restart.
            TfrIdioma idioma(p.dir.path() + u'/');
            idioma.SpeedButton2Click();
        }
        // The side bar, the day book's header and the data module's day names, without a restart.
        QCOMPARE(
            w.boto(QStringLiteral("JvLookOutButton1"))->toolTip(), QStringLiteral("Diario (F2)"));
        QCOMPARE(w.Lk->itemText(3), QStringLiteral("Configuración"));
        QVERIFY2(w.frmDiari1->Label4->text().startsWith(QStringLiteral("Lunes")),
            qPrintable(w.frmDiari1->Label4->text()));
        QCOMPARE(p.dades->NomsDies.value(2), QStringLiteral("Lunes"));
        // The weekly view's boxes name their days in the new language too.
        w.SetmanalExecute();
        QVERIFY(w.frmSetmanal1->Memos[0]->toPlainText().startsWith(QStringLiteral("Lunes")));
        {
            TfrIdioma idioma(p.dir.path() + u'/');
            idioma.SpeedButton1Click();
        }
        QVERIFY2(w.frmSetmanal1->Memos[0]->toPlainText().startsWith(QStringLiteral("Dilluns")),
            qPrintable(w.frmSetmanal1->Memos[0]->toPlainText()));
        QCOMPARE(
            w.boto(QStringLiteral("JvLookOutButton1"))->toolTip(), QStringLiteral("Diari (F2)"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void administrationNeedsLevel10_data()
    {
        // Jordi has level 9 and is refused; Marta has level 10 and gets the users list.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<bool>("llista");
        QTest::newRow("level 9") << "Jordi" << false;
        QTest::newRow("level 10") << "Marta" << true;
    }

    void administrationNeedsLevel10()
    {
        QFETCH(QString, nom);
        QFETCH(bool, llista);
        Programa p;
        ModalScript script;
        script.then(entrar(nom));
        TFrPrincipal w;
        QVERIFY(activa(w));
        w.Lk->setCurrentIndex(1);
        if (!llista)
            script.then(ModalScript::close(QMessageBox::Ok));
        // Gestió on page 1. A level below 10 gets one access box, and the users dataset stays
        // closed.
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
        QCOMPARE(w.frmUsuaris1->isVisible(), llista);
        QCOMPARE(p.dades->sdUsuaris->isOpen(), llista);
        if (!llista) {
            QCOMPARE(script.shown.size(), 2);
            QVERIFY(script.shown.value(1).endsWith(
                QString::fromUtf8("|No teniu nivell d'accés suficient per a aquesta funció.")));
            // "Copia Seguretat" has the same guard.
            script.then(ModalScript::close(QMessageBox::Ok));
            w.Lk->setCurrentIndex(3);
            QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton10")), Qt::LeftButton);
            QCOMPARE(script.shown.size(), 3);
        } else {
            // The backup window, then everyone logs in again.
            script.then(ModalScript::close(QDialog::Rejected)).then(entrar(nom));
            w.Lk->setCurrentIndex(3);
            QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton10")), Qt::LeftButton);
            QCOMPARE(script.shown.size(), 3);
            QCOMPARE(script.shown.at(1), QStringLiteral("frCopiaSeg"));
            QVERIFY(w.frmUsuaris1->isHidden());
            QVERIFY(p.dades->sdVisUs->isOpen());
            QVERIFY(w.frmDiari1->isVisible());
        }
        QVERIFY(script.unexpected.isEmpty());
    }

    void usersPageAndLeavingIt()
    {
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("Marta")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        QTest::keyClick(&w, Qt::Key_F4);
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.frmUsVis1->isVisible());
        QVERIFY(w.frmSetmanal1->isHidden());
        // One row for each user in the model: admin and the three added.
        QCOMPARE(w.frmUsVis1->DBC->model()->rowCount(), 4); // admin, Jordi, Marta, Pere

        // Another page of the side bar hides both user frames; the users page keeps them.
        w.Lk->setCurrentIndex(1);
        QVERIFY(w.frmUsVis1->isVisible());
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
        QVERIFY(w.frmUsuaris1->isVisible());
        QVERIFY(w.frmUsVis1->isHidden());
        w.Lk->setCurrentIndex(2);
        QVERIFY(w.frmUsuaris1->isHidden());
        QVERIFY(!p.dades->sdUsuaris->isOpen());
        QVERIFY(!w.frmDiari1->isHidden());

        // F7 on another page, then a click on that page's own header hides the list too.
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.frmUsVis1->isVisible());
        QList<QAbstractButton *> capcaleres;
        // QToolBox page headers are children with this object name. Only direct children of Lk are
        // kept, which gives its four headers.
        for (QAbstractButton *b :
            w.Lk->findChildren<QAbstractButton *>(QStringLiteral("qt_toolbox_toolboxbutton")))
            if (b->parentWidget() == w.Lk)
                capcaleres << b;
        QCOMPARE(capcaleres.size(), 4);
        // Page 2 is already current, so the click changes no page; the list must hide because of
        // the click itself.
        QTest::mouseClick(capcaleres[2], Qt::LeftButton);
        QCOMPARE(w.Lk->currentIndex(), 2);
        QVERIFY(w.frmUsVis1->isHidden());
    }

    // F7 while a comment is being typed in the daily view: it is stored to the day and user
    // it was typed for before the visible-users page opens.
    void changingUserStoresWhatIsBeingTyped()
    {
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("Marta")));
        TFrPrincipal w;
        QVERIFY(activa(w));
        // Text is typed into the comment box, then F7 changes the view before any other step.
        w.frmDiari1->DBEdit1->setFocus();
        QTest::keyClicks(w.frmDiari1->DBEdit1, QStringLiteral("Portar les claus"));
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.frmUsVis1->isVisible());
        // A separate SYSDBA attachment reads the database file itself, so the check sees only what
        // was written to it, for user 2 and today.
        fb::ConnectParams params;
        params.database = p.dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB"));
        params.user = QStringLiteral("SYSDBA");
        auto att = fb::Attachment::attach(params);
        auto tr = att->begin(true);
        auto cursor = att
                          ->prepare(QStringLiteral(
                              R"(select "Com1" from "Cometaris" where "Usuari" = 2 and "Dia" = ?)"))
                          .open(*tr, { QDate::currentDate() });
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0).toString(), QStringLiteral("Portar les claus"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void minimising_data()
    {
        QTest::addColumn<bool>("safata");
        QTest::newRow("with a notification area") << true;
        QTest::newRow("without one") << false;
    }

    void minimising()
    {
        QFETCH(bool, safata);
        Programa p;
        ModalScript script;
        script.then(entrar(QStringLiteral("Marta")));
        TFrPrincipal w;
        // Unary + turns each captureless lambda into a plain function pointer, so both branches of
        // ?: have the same type.
        w.hiHaSafata = safata ? +[] { return true; } : +[] { return false; };
        w.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.setWindowState(w.windowState() | Qt::WindowMinimized);
        // Hidden a moment later where an icon can bring it back; else never lost.
        QTRY_COMPARE(w.isVisible(), !safata);
        QVERIFY(w.isMinimized());
        if (safata)
            QVERIFY(w.Safata->isVisible());

        // Restoring brings back the maximised state the window had before it was minimised.
        w.Restaurar1->trigger(); // as a double click on the icon does
        QVERIFY(w.isVisible());
        QVERIFY(!w.isMinimized());
        QVERIFY(w.isMaximized());

        // Sortir counts one end and hides the tray icon.
        w.Sortir1->trigger();
        QCOMPARE(p.finals, 1);
        QVERIFY(!w.Safata->isVisible());
    }

    // Ctrl+F searches the diaries this user may view; Enter on a result shows that day.
    void searchOpensTheDayFound()
    {
        Programa p;
        {
            // Two diary lines are written straight into the copy, for Pere (code 5) and for Jordi
            // (code 3), and committed before the program reads them.
            fb::ConnectParams owner;
            owner.database = p.dir.filePath(QStringLiteral("Dades/AGENDAMORVEL.GDB"));
            owner.user = QStringLiteral("SYSDBA");
            auto att = fb::Attachment::attach(owner);
            auto tr = att->begin(false);
            const QString diari
                = QStringLiteral(R"(insert into "Diari" values (?, ?, '10:00', ?, 0, 'N'))");
            att->prepare(diari).execute(
                *tr, { 5, QDate(2024, 3, 4), QStringLiteral("Visita al client") });
            att->prepare(diari).execute(
                *tr, { 3, QDate(2024, 3, 5), QStringLiteral("Visita de Jordi") });
            tr->commit();
        }
        ModalScript script;
        script.then(entrar(QStringLiteral("Pere"))); // level 3: Jordi's level 9 is not his
        TFrPrincipal w;
        QVERIFY(activa(w));
        QCOMPARE(w.boto(QStringLiteral("JvLookOutButton13"))->toolTip(),
            QStringLiteral("Cercar (Ctrl+F)"));
        QStringList found;
        // "VISITA" in capitals must still find "Visita al client", and only Pere's line. Enter on
        // the result closes the search and opens that day.
        script.then([&](QDialog &d) {
            auto &cerca = dynamic_cast<TfrCerca &>(d);
            QTest::keyClicks(cerca.Edit1, QStringLiteral("VISITA"));
            // QTest::qVerify instead of QVERIFY, because the macro would return from this
            // int-returning lambda. It waits up to 10 s for results and for the search to finish.
            QTest::qVerify(
                QTest::qWaitFor(
                    [&] { return cerca.Resultats->rowCount() > 0 && !cerca.cerca().enCurs(); },
                    10000),
                "found", "", __FILE__, __LINE__);
            for (int r = 0; r < cerca.Resultats->rowCount(); ++r)
                found << cerca.Resultats->resultat(r).text;
            QTest::keyClick(cerca.Edit1, Qt::Key_Return);
            return d.result();
        });
        // From a line being typed.
        QTRY_VERIFY(noteHasTheKeyboard(w));
        // Sent to the focused note box, so Ctrl+F must work while a line is being typed.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(found, QStringList { "Visita al client" });
        // Opening the result shows Pere's diary on 4 March 2024 in the data module, the calendar
        // and the visible day book.
        QCOMPARE(p.dades->UsuariVist, 5);
        QCOMPARE(p.dades->DiaActiu, QDate(2024, 3, 4));
        QCOMPARE(w.frmDiari1->Calendari->dataSeleccionada(), QDate(2024, 3, 4));
        QVERIFY(w.frmDiari1->isVisible());
        const LocalTable &dia = *p.dades->csDiari;
        QStringList notes;
        // The notes of the day's table, so the grid's current row can be matched to the line
        // found.
        for (int r = 0; r < dia.rowCount(); ++r)
            notes << dia.value(r, QStringLiteral("Nota")).toString();
        // The line found is the current one.
        QCOMPARE(notes.value(w.frmDiari1->DBCtrlGrid1->filaActual()),
            QStringLiteral("Visita al client"));
    }
};

QTEST_MAIN(TstPrincipal)
#include "tst_principal.moc"
