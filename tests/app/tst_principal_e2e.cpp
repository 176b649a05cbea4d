// From a fresh program folder to the day book, as scripts/run starts it: a copy of the built
// program folder, a database made by vuzeda-db, the login typed with the keyboard on the real
// window, the modules created in the program's own order, then what a new user tries first.
// The steps run in order on one session, as a person goes through them; the clock stands at
// a fixed moment, so what the program calls today is always the same day. Screenshots go to
// $VUZEDA_CAPTURES when it is set.
#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/Programa.h"
#include "backup/finestres/CopiaAutomatica.h"
#include "core/Clock.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "settings/Colors.h"
#include "settings/FinestraAjuda.h"
#include "settings/Idioma.h"
#include "users/Acces.h"
#include "users/Entorn.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>

using namespace vz;
using test::ModalScript;

namespace {

const QString kClau = QStringLiteral("Primera-Clau9");
// Today for the program: a Wednesday (the demo data leaves weekends empty), far from the
// days the demo fills around the real date.
const QDateTime kAra(QDate(2025, 3, 12), QTime(10, 0));

// Sends one key to whatever has the keyboard focus, as the keyboard would.
void tecla(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClick(focus, key, mods);
}

void escriure(const QString &text)
{
    QWidget *focus = QApplication::focusWidget();
    QVERIFY(focus);
    QTest::keyClicks(focus, text);
}

QString captures(const QTemporaryDir &fallback)
{
    const QString dir = qEnvironmentVariable("VUZEDA_CAPTURES");
    if (dir.isEmpty())
        return fallback.path();
    QDir().mkpath(dir);
    return dir;
}

QUrl pagina(QDialog &d)
{
    return dynamic_cast<TfrAjuda &>(d).paginaActual();
}

} // namespace

class TstPrincipalE2e : public QObject
{
    Q_OBJECT

    QTemporaryDir m_prog;
    QTemporaryDir m_runtime;
    QString m_out;
    QString m_db;
    std::unique_ptr<InstanciaUnica> m_guard;
    std::unique_ptr<ModalScript> m_script;
    std::unique_ptr<Programa> m_programa;
    int m_finals = 0;

    QString ini() const { return m_prog.filePath(QStringLiteral("Zivera300.ini")); }
    QString copies() const { return m_prog.filePath(QStringLiteral("Copies")); }

    // The main window of the session the login step opened; null (and the step failed) when
    // there is none.
    TFrPrincipal *principal()
    {
        if (!m_programa || !m_programa->FrPrincipal)
            QTest::qFail("no session: the login step failed", __FILE__, __LINE__);
        return m_programa ? m_programa->FrPrincipal.get() : nullptr;
    }

    // The window activated and saved as `name`.png, for the eye.
    void foto(QWidget &window, const QString &name)
    {
        window.activateWindow();
        (void)QTest::qWaitForWindowActive(&window);
        QVERIFY(window.grab().save(m_out + u'/' + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        setFixedDateTime(kAra);
        m_out = captures(m_prog);
        // The program folder as the build makes it, without the state of an earlier run.
        const QDir built(QStringLiteral(VUZEDA_PROGRAM_DIR));
        const QStringList state { QStringLiteral("Zivera300.ini"), QStringLiteral("Zivera300.lng1"),
            QStringLiteral("Zivera300.qch") };
        for (const QFileInfo &f : built.entryInfoList(QDir::Files)) {
            if (!state.contains(f.fileName()))
                QVERIFY(QFile::copy(f.filePath(), m_prog.filePath(f.fileName())));
        }
        QFile::setPermissions(m_prog.filePath(QStringLiteral("vuzeda-db")),
            QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }

    // The desktop entry of the folder starts its program and shows its icon.
    void theDesktopEntryStartsTheProgram()
    {
        const QByteArray desktop
            = test::ProgramFolder::read(m_prog.filePath(QStringLiteral("vuzeda.desktop")));
        QVERIFY(!desktop.isEmpty());
        QVERIFY(desktop.contains("\nExec=\"" VUZEDA_PROGRAM_DIR "/vuzeda\"\n"));
        QVERIFY(desktop.contains("\nIcon=" VUZEDA_PROGRAM_DIR "/vuzeda.png\n"));
        QVERIFY(QFile::exists(m_prog.filePath(QStringLiteral("vuzeda.png"))));
    }

    // What scripts/run does on a first start, demo users and a month of diary, then the login
    // typed with the keyboard: the missed alarm is listed and today's day book is on show.
    void theKeyboardLoginOpensTodaysDayBook()
    {
        const QString dades = m_prog.filePath(QStringLiteral("Dades"));
        const QString tool = m_prog.filePath(QStringLiteral("vuzeda-db"));
        const QProcessEnvironment env
            = test::ProgramRun::withVariable(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), kClau);
        m_db = dades + QStringLiteral("/AGENDAMORVEL.GDB");
        for (const QStringList &args : { QStringList { QStringLiteral("create"), dades },
                 QStringList { QStringLiteral("demo"), m_db } }) {
            const test::ProgramRun r = test::ProgramRun::vuzedaDb(args, env, 120000, tool);
            QVERIFY2(r.succeeded(), qPrintable(args.join(u' ') + QStringLiteral(": ") + r.err));
        }
        QFile ini(this->ini());
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Directoris]\r\nServidor=" + test::servidorLocal().toLatin1()
            + "\r\nDirServ=" + dades.toLocal8Bit() + "/\r\n");
        // The day's automatic backup goes to the program folder, not to the home of whoever
        // runs the tests.
        ini.write("[CopiaAutomatica]\r\nCarpeta=" + copies().toLocal8Bit() + "\r\n");
        ini.close();

        // Today: two notes of the administrator, and hourly slots as the schedule window
        // writes them.
        const QDate avui = kAra.date();
        {
            auto att = test::TestDb::attachFile(m_db);
            test::Sql::exec(*att,
                QStringLiteral(R"(delete from "Diari" where "Usuari" = 1 and "Dia" = ?)"),
                { avui });
            const QString ins = QStringLiteral(
                R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (1, ?, ?, ?, ?, ?))");
            test::Sql::exec(*att, ins,
                { avui, QTime(9, 0), QString::fromUtf8("Reunió de departament"), 0, "N" });
            test::Sql::exec(
                *att, ins, { avui, QTime(11, 30), QStringLiteral("Trucar al gestor"), 255, "N" });
            // An alarm that fell due yesterday, while the program was not running.
            test::Sql::exec(*att,
                QStringLiteral(
                    R"(delete from "Diari" where "Usuari" = 1 and "Dia" = ? and "Hora" = ?)"),
                { avui.addDays(-1), QTime(17, 0) });
            test::Sql::exec(*att, ins,
                { avui.addDays(-1), QTime(17, 0), QStringLiteral("Enviar l'informe"), 0, "S" });
        }
        LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
        hores.setFileName(dades + QStringLiteral("/Hores.Cds"));
        hores.createEmpty();
        for (int h = 8; h <= 18; ++h)
            hores.append({ QTime(h, 0) });
        hores.save();

        // The program's entry, as main() runs it.
        QApplication::setQuitOnLastWindowClosed(false);
        m_guard = std::make_unique<InstanciaUnica>(QStringLiteral("Vuvede360"), m_runtime.path());
        QVERIFY(comprovarInstancia(*m_guard));
        setDirAplicacio(m_prog.path());
        reiniciarFiPrograma();
        setAcabador([this] { ++m_finals; });

        QString loginPng;
        QString usuariTriat;
        m_script = std::make_unique<ModalScript>();
        ModalScript &script = *m_script;
        script.then([&](QDialog &d) {
            auto &acces = dynamic_cast<TfrAcces &>(d);
            d.activateWindow();
            QTest::qVerify(QTest::qWaitForWindowActive(&d), "login active", "", __FILE__, __LINE__);
            // The first user is selected and the focus waits in the password box: back to the
            // list, "a" picks "admin", Enter moves on as Tab does.
            acces.Edit1->setFocus();
            tecla(Qt::Key_Backtab, Qt::ShiftModifier);
            tecla(Qt::Key_A);
            usuariTriat = acces.DBL->currentText();
            tecla(Qt::Key_Return);
            escriure(kClau);
            loginPng = m_out + QStringLiteral("/login.png");
            d.grab().save(loginPng);
            tecla(Qt::Key_Return); // to the remember box
            tecla(Qt::Key_Return); // to "Acceptar"
            tecla(Qt::Key_Space); // press it
            QTest::qVerify(QTest::qWaitFor([&] { return !d.isVisible(); }, 20000), "login closed",
                "", __FILE__, __LINE__);
            return d.result();
        });
        // Then the alarms missed since the last session: all kept for now.
        QStringList avisosPerduts;
        script.then([&](QDialog &d) {
            auto *llista = d.findChild<QTreeWidget *>(QStringLiteral("Llista"));
            for (int i = 0; llista && i < llista->topLevelItemCount(); ++i)
                avisosPerduts << llista->topLevelItem(i)->text(3);
            return int(QDialog::Rejected);
        });
        m_programa = crearModuls();
        QCOMPARE(script.shown,
            (QStringList { QStringLiteral("frAcces"), QStringLiteral("frmAvisosPerduts") }));
        QVERIFY(avisosPerduts.contains(QStringLiteral("Enviar l'informe")));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(usuariTriat, QStringLiteral("admin"));
        QVERIFY(!programaAcabat());
        QCOMPARE(m_finals, 0);

        TDades &d = *m_programa->Dades;
        QCOMPARE(d.UsuariActiu, 1);
        QCOMPARE(d.UsuariVist, 1);
        QCOMPARE(d.DiaActiu, avui);
        const LocalTable &linies = *d.csDiari;
        QCOMPARE(linies.rowCount(), 12); // eleven hourly slots and the 11:30 note
        const int nou = linies.locate(QStringLiteral("Hora"), QTime(9, 0));
        QCOMPARE(linies.value(nou, QStringLiteral("Nota")).toString(),
            QString::fromUtf8("Reunió de departament"));

        TFrPrincipal &w = *m_programa->FrPrincipal;
        w.resize(1100, 760);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.frmDiari1->isVisible());
        const QString mainPng = m_out + QStringLiteral("/principal.png");
        QVERIFY(w.grab().save(mainPng));
        QVERIFY(QFile::exists(loginPng));
        qInfo("screenshots: %s %s", qPrintable(loginPng), qPrintable(mainPng));

        // The first login of the day made the day's backup behind the day book.
        auto *copia = w.findChild<CopiaAutomatica *>();
        QVERIFY(copia);
        QVERIFY(QTest::qWaitFor([&] { return !copia->enCurs(); }, 120000));
        QVERIFY2(copia->resultat().estat == EstatCopia::Feta, qPrintable(copia->resultat().error));
        QCOMPARE(QDir(copies()).entryList({ QStringLiteral("*.csa") }),
            QStringList { nomCopiaProgramada(kAra) });
    }

    // The other pages of the session, for the eye: F7, then "Gestió" and the edit form.
    void theSessionsPagesOpen()
    {
        TFrPrincipal *p = principal();
        if (!p)
            return;
        TFrPrincipal &w = *p;
        ModalScript &script = *m_script;
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.frmUsVis1->isVisible());
        QVERIFY(w.grab().save(m_out + QStringLiteral("/usuaris-visibles.png")));
        w.Lk->setCurrentIndex(1);
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
        QVERIFY(w.frmUsuaris1->isVisible());
        QVERIFY(w.grab().save(m_out + QStringLiteral("/usuaris.png")));
        script.then([&](QDialog &form) {
            QTest::qVerify(
                QTest::qWaitForWindowExposed(&form), "form shown", "", __FILE__, __LINE__);
            form.grab().save(m_out + QStringLiteral("/edicio-usuari.png"));
            return int(QDialog::Rejected);
        });
        w.frmUsuaris1->DBCDblClick();
        QCOMPARE(script.shown.value(2), QStringLiteral("FrEditUsuaris"));
    }

    // A colour chosen in the colour window is stored, and the daily view shows it the next
    // time it is shown.
    void aChosenColourShowsInTheDailyView()
    {
        TFrPrincipal *p = principal();
        if (!p)
            return;
        TFrPrincipal &w = *p;
        ModalScript &script = *m_script;
        w.Lk->setCurrentIndex(3);
        script.then([&](QDialog &d) {
            auto &colors = dynamic_cast<TfrColors &>(d);
            m_titols << colors.windowTitle();
            foto(d, QStringLiteral("colors-cas"));
            QTest::mouseClick(colors.mostres[2], Qt::LeftButton); // HS
            colors.Acceptar->trigger();
            return d.result();
        });
        script.then([](QDialog &d) {
            dynamic_cast<QColorDialog &>(d).setCurrentColor(QColor(0xC5, 0xF9, 0xD0));
            return int(QDialog::Accepted);
        });
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton3")), Qt::LeftButton);
        QVERIFY(test::ProgramFolder::read(ini()).contains("HS=13695429\r\n"));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(w.frmDiari1->ColorSeleccionat, QColor(0xC5, 0xF9, 0xD0));
    }

    // Catalan chosen in the language window: the colour window's title follows.
    void theLanguageSwitchRetitlesTheWindows()
    {
        TFrPrincipal *p = principal();
        if (!p)
            return;
        TFrPrincipal &w = *p;
        ModalScript &script = *m_script;
        script.then([&](QDialog &d) {
            foto(d, QStringLiteral("idioma"));
            QTest::mouseClick(dynamic_cast<TfrIdioma &>(d).SpeedButton1, Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton7")), Qt::LeftButton);
        script.then([&](QDialog &d) {
            m_titols << d.windowTitle();
            foto(d, QStringLiteral("colors-cat"));
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton3")), Qt::LeftButton);
        QCOMPARE(m_titols,
            (QStringList { QString::fromUtf8("Configuración de los colores"),
                QString::fromUtf8("Configuració dels colors") }));
    }

    // F1 in the user edit form and the side bar's help, in Catalan and then in Spanish.
    void helpOpensWhereAskedInBothLanguages()
    {
        TFrPrincipal *p = principal();
        if (!p)
            return;
        TFrPrincipal &w = *p;
        ModalScript &script = *m_script;
        for (const QString &lang : { QStringLiteral("cat"), QStringLiteral("cas") }) {
            w.Lk->setCurrentIndex(1);
            QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
            QUrl f1;
            script.then([&](QDialog &form) {
                form.activateWindow();
                QTest::qVerify(
                    QTest::qWaitForWindowActive(&form), "form active", "", __FILE__, __LINE__);
                tecla(Qt::Key_F1);
                return int(QDialog::Rejected);
            });
            script.then([&](QDialog &ajuda) {
                f1 = pagina(ajuda);
                foto(ajuda, QStringLiteral("ajuda-f1-") + lang);
                return int(QDialog::Rejected);
            });
            w.frmUsuaris1->DBCDblClick();
            QCOMPARE(f1.fileName() + u'#' + f1.fragment(), QStringLiteral("usuaris.html#fitxa"));

            QUrl inici;
            QString titol;
            script.then([&](QDialog &ajuda) {
                inici = pagina(ajuda);
                titol = ajuda.windowTitle();
                foto(ajuda, QStringLiteral("ajuda-inici-") + lang);
                return int(QDialog::Rejected);
            });
            w.Lk->setCurrentIndex(0);
            QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton12")), Qt::LeftButton);
            QCOMPARE(inici.fileName(), QStringLiteral("index.html"));
            QCOMPARE(titol,
                lang == QLatin1String("cat") ? QStringLiteral("Ajuda de Vuzeda")
                                             : QStringLiteral("Ayuda de Vuzeda"));

            // Back to Spanish for the second round.
            script.then([](QDialog &d) {
                QTest::mouseClick(dynamic_cast<TfrIdioma &>(d).SpeedButton2, Qt::LeftButton);
                return d.result();
            });
            w.Lk->setCurrentIndex(3);
            QTest::mouseClick(w.boto(QStringLiteral("LookOutButton7")), Qt::LeftButton);
        }
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(script.pending(), std::size_t(0));
    }

    // The run command's settings got the remembered user and never a password.
    void theSettingsKeepTheUserAndNeverThePassword()
    {
        const QByteArray settings = test::ProgramFolder::read(ini());
        QVERIFY(!settings.isEmpty());
        QVERIFY(settings.contains("Usuari=admin"));
        QVERIFY(!settings.contains(kClau.toLatin1()));
    }

    // However the program ends (window closed, a signal, the display gone), the line being
    // typed is stored before the modules go.
    void theLineBeingTypedIsStoredAtTheEnd()
    {
        TFrPrincipal *p = principal();
        if (!p)
            return;
        TFrPrincipal &w = *p;
        QTest::keyClick(&w, Qt::Key_F2);
        w.frmDiari1->DBEdit1->setFocus();
        QTest::keyClicks(w.frmDiari1->DBEdit1, QStringLiteral("Tancar la persiana"));
        prepararFi();
        QCOMPARE(m_finals, 1);
        auto att = test::TestDb::attachFile(m_db);
        const QList<QVariantList> rows = test::Sql::rows(*att,
            QStringLiteral(R"(select "Com1" from "Cometaris" where "Usuari" = 1 and "Dia" = ?)"),
            { kAra.date() });
        QVERIFY(!rows.isEmpty());
        QCOMPARE(rows[0].value(0).toString(), QStringLiteral("Tancar la persiana"));
    }

    void cleanupTestCase()
    {
        m_programa.reset();
        m_script.reset();
        m_guard.reset();
        setAcabador({});
        setDirAplicacio({});
        setFixedDateTime({});
    }

private:
    QStringList m_titols; // the colour window's titles, in Spanish and then in Catalan
};

QTEST_MAIN(TstPrincipalE2e)
#include "tst_principal_e2e.moc"
