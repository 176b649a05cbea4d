// From a fresh program folder to today's day book, as scripts/run starts it: a copy of the
// built program folder, a database made by vuzeda-db, the login typed with the keyboard on the
// real window, the modules created in the program's own order. Screenshots of the login window
// and of the main window go to $VUZEDA_CAPTURES when it is set.
#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/Programa.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/LocalTable.h"
#include "data/fb/FbDatabase.h"
#include "diary/Diari.h"
#include "settings/Colors.h"
#include "settings/FinestraAjuda.h"
#include "settings/Idioma.h"
#include "users/Acces.h"
#include "users/Entorn.h"
#include "users/Usuaris.h"
#include "users/UsVis.h"

#include "ModalScript.h"
#include "support/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QToolBox>
#include <QToolButton>

using namespace vz;
using test::ModalScript;

namespace {

const QString kClau = QStringLiteral("Primera-Clau9");

bool executar(const QString &program, const QStringList &args, QString &error)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), kClau);
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("%1 %2: %3").arg(program, args.join(u' '), QString::fromLocal8Bit(p.readAllStandardError()));
        return false;
    }
    return true;
}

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

} // namespace

class TstPrincipalE2e : public QObject
{
    Q_OBJECT

private slots:
    void firstStartToTodaysDayBook()
    {
        // The program folder as the build makes it, without the state of an earlier run.
        QTemporaryDir prog;
        QTemporaryDir runtime;
        const QDir built(QStringLiteral(VUZEDA_PROGRAM_DIR));
        const QStringList state{QStringLiteral("Zivera300.ini"), QStringLiteral("Zivera300.lng1"),
                                QStringLiteral("Zivera300.qch")};
        for (const QFileInfo &f : built.entryInfoList(QDir::Files)) {
            if (!state.contains(f.fileName()))
                QVERIFY(QFile::copy(f.filePath(), prog.filePath(f.fileName())));
        }
        // The desktop entry of the folder starts its program and shows its icon.
        QFile entrada(prog.filePath(QStringLiteral("vuzeda.desktop")));
        QVERIFY(entrada.open(QIODevice::ReadOnly));
        const QByteArray desktop = entrada.readAll();
        QVERIFY(desktop.contains("\nExec=\"" VUZEDA_PROGRAM_DIR "/vuzeda\"\n"));
        QVERIFY(desktop.contains("\nIcon=" VUZEDA_PROGRAM_DIR "/vuzeda.png\n"));
        QVERIFY(QFile::exists(prog.filePath(QStringLiteral("vuzeda.png"))));
        QFile::setPermissions(prog.filePath(QStringLiteral("vuzeda-db")),
                              QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        // What scripts/run does on a first start, and demo users and a month of diary.
        const QString dades = prog.filePath(QStringLiteral("Dades"));
        QString error;
        QVERIFY2(executar(prog.filePath(QStringLiteral("vuzeda-db")), {QStringLiteral("create"), dades}, error),
                 qPrintable(error));
        const QString db = dades + QStringLiteral("/AGENDAMORVEL.GDB");
        QVERIFY2(executar(prog.filePath(QStringLiteral("vuzeda-db")), {QStringLiteral("demo"), db}, error),
                 qPrintable(error));
        QFile ini(prog.filePath(QStringLiteral("Zivera300.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[Directoris]\r\nServidor=" + test::servidorLocal().toLatin1() + "\r\nDirServ=" + dades.toLocal8Bit() + "/\r\n");
        ini.close();

        // Today (the demo leaves weekends empty): two notes of the administrator, and hourly
        // slots as the schedule window writes them.
        const QDate avui = QDate::currentDate();
        {
            fb::ConnectParams p;
            p.database = db;
            p.user = QStringLiteral("SYSDBA");
            auto att = fb::Attachment::attach(p);
            auto tr = att->begin(false);
            auto &del = att->prepare(QStringLiteral(R"(delete from "Diari" where "Usuari" = 1 and "Dia" = ?)"));
            del.execute(*tr, {avui});
            auto &ins = att->prepare(QStringLiteral(
                R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (1, ?, ?, ?, ?, 'N'))"));
            ins.execute(*tr, {avui, QTime(9, 0), QString::fromUtf8("Reunió de departament"), 0});
            ins.execute(*tr, {avui, QTime(11, 30), QStringLiteral("Trucar al gestor"), 255});
            // An alarm that fell due yesterday, while the program was not running.
            att->prepare(QStringLiteral(R"(delete from "Diari" where "Usuari" = 1 and "Dia" = ? and "Hora" = ?)"))
                .execute(*tr, {avui.addDays(-1), QTime(17, 0)});
            att->prepare(QStringLiteral(
                R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (1, ?, ?, ?, 0, 'S'))"))
                .execute(*tr, {avui.addDays(-1), QTime(17, 0), QStringLiteral("Enviar l'informe")});
            tr->commit();
        }
        LocalTable hores({{QStringLiteral("hora"), QMetaType::QTime, 0}});
        hores.setFileName(dades + QStringLiteral("/Hores.Cds"));
        hores.createEmpty();
        for (int h = 8; h <= 18; ++h)
            hores.append({QTime(h, 0)});
        hores.save();

        // The program's entry, as main() runs it.
        QApplication::setQuitOnLastWindowClosed(false);
        InstanciaUnica guard(QStringLiteral("Vuvede360"), runtime.path());
        QVERIFY(comprovarInstancia(guard));
        setDirAplicacio(prog.path());
        reiniciarFiPrograma();
        int finals = 0;
        setAcabador([&finals] { ++finals; });

        const QString out = captures(prog);
        QString loginPng;
        QString usuariTriat;
        ModalScript script;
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
            loginPng = out + QStringLiteral("/login.png");
            d.grab().save(loginPng);
            tecla(Qt::Key_Return);     // to the remember box
            tecla(Qt::Key_Return);     // to "Acceptar"
            tecla(Qt::Key_Space);      // press it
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
        auto programa = crearModuls();
        QCOMPARE(script.shown, (QStringList{QStringLiteral("frAcces"), QStringLiteral("frmAvisosPerduts")}));
        QVERIFY(avisosPerduts.contains(QStringLiteral("Enviar l'informe")));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(usuariTriat, QStringLiteral("admin"));
        QVERIFY(!programaAcabat());
        QCOMPARE(finals, 0);

        TDades &d = *programa->Dades;
        QCOMPARE(d.UsuariActiu, 1);
        QCOMPARE(d.UsuariVist, 1);
        QCOMPARE(d.DiaActiu, avui);
        const LocalTable &linies = *d.csDiari;
        QCOMPARE(linies.rowCount(), 12); // eleven hourly slots and the 11:30 note
        const int nou = linies.locate(QStringLiteral("Hora"), QTime(9, 0));
        QCOMPARE(linies.value(nou, QStringLiteral("Nota")).toString(), QString::fromUtf8("Reunió de departament"));

        TFrPrincipal &w = *programa->FrPrincipal;
        w.resize(1100, 760);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.frmDiari1->isVisible());
        const QString mainPng = out + QStringLiteral("/principal.png");
        QVERIFY(w.grab().save(mainPng));
        QVERIFY(QFile::exists(loginPng));
        qInfo("screenshots: %s %s", qPrintable(loginPng), qPrintable(mainPng));

        // The other pages of the session, for the eye: F7, then "Gestió" and the edit form.
        QTest::keyClick(&w, Qt::Key_F7);
        QVERIFY(w.frmUsVis1->isVisible());
        QVERIFY(w.grab().save(out + QStringLiteral("/usuaris-visibles.png")));
        w.Lk->setCurrentIndex(1);
        QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
        QVERIFY(w.frmUsuaris1->isVisible());
        QVERIFY(w.grab().save(out + QStringLiteral("/usuaris.png")));
        script.then([&](QDialog &form) {
            QTest::qVerify(QTest::qWaitForWindowExposed(&form), "form shown", "", __FILE__, __LINE__);
            form.grab().save(out + QStringLiteral("/edicio-usuari.png"));
            return int(QDialog::Rejected);
        });
        w.frmUsuaris1->DBCDblClick();
        QCOMPARE(script.shown.value(2), QStringLiteral("FrEditUsuaris"));

        // What a new user tries in the settings: the colours, Catalan, then F1 in the user
        // edit form and the side bar's help, in both languages.
        const auto pagina = [](QDialog &d) { return dynamic_cast<TfrAjuda &>(d).paginaActual(); };
        const auto foto = [&out](QWidget &window, const QString &name) {
            window.activateWindow();
            QTest::qWait(150);
            QVERIFY(window.grab().save(out + u'/' + name + QStringLiteral(".png")));
        };
        w.Lk->setCurrentIndex(3);
        QStringList titols;
        script.then([&](QDialog &d) {
            auto &colors = dynamic_cast<TfrColors &>(d);
            titols << colors.windowTitle();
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
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("HS=13695429\r\n"));
        ini.close();
        // The daily view shows the new colour the next time it is shown.
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(&w, Qt::Key_F2);
        QCOMPARE(w.frmDiari1->ColorSeleccionat, QColor(0xC5, 0xF9, 0xD0));

        script.then([&](QDialog &d) {
            foto(d, QStringLiteral("idioma"));
            QTest::mouseClick(dynamic_cast<TfrIdioma &>(d).SpeedButton1, Qt::LeftButton);
            return d.result();
        });
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton7")), Qt::LeftButton);
        script.then([&](QDialog &d) {
            titols << d.windowTitle();
            foto(d, QStringLiteral("colors-cat"));
            return int(QDialog::Rejected);
        });
        QTest::mouseClick(w.boto(QStringLiteral("LookOutButton3")), Qt::LeftButton);
        QCOMPARE(titols, (QStringList{QString::fromUtf8("Configuración de los colores"),
                                      QString::fromUtf8("Configuració dels colors")}));

        for (const QString &lang : {QStringLiteral("cat"), QStringLiteral("cas")}) {
            w.Lk->setCurrentIndex(1);
            QTest::mouseClick(w.boto(QStringLiteral("JvLookOutButton6")), Qt::LeftButton);
            QUrl f1;
            script.then([&](QDialog &form) {
                form.activateWindow();
                QTest::qVerify(QTest::qWaitForWindowActive(&form), "form active", "", __FILE__, __LINE__);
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
            QCOMPARE(titol, lang == QLatin1String("cat") ? QStringLiteral("Ajuda de Vuzeda")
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

        // The run command's settings got the remembered user and never a password.
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        QVERIFY(settings.contains("Usuari=admin"));
        QVERIFY(!settings.contains(kClau.toLatin1()));

        // However the program ends (window closed, a signal, the display gone), the line being
        // typed is stored before the modules go.
        QTest::keyClick(&w, Qt::Key_F2);
        w.frmDiari1->DBEdit1->setFocus();
        QTest::keyClicks(w.frmDiari1->DBEdit1, QStringLiteral("Tancar la persiana"));
        prepararFi();
        QCOMPARE(finals, 1);
        {
            fb::ConnectParams p;
            p.database = db;
            p.user = QStringLiteral("SYSDBA");
            auto att = fb::Attachment::attach(p);
            auto tr = att->begin(true);
            auto cursor = att->prepare(QStringLiteral(R"(select "Com1" from "Cometaris" where "Usuari" = 1 and "Dia" = ?)"))
                              .open(*tr, {avui});
            QVERIFY(cursor->next());
            QCOMPARE(cursor->value(0).toString(), QStringLiteral("Tancar la persiana"));
        }

        programa.reset();
        setAcabador({});
        setDirAplicacio({});
    }
};

QTEST_MAIN(TstPrincipalE2e)
#include "tst_principal_e2e.moc"
