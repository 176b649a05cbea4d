/*
 * Checks the data-location dialog TfrConfigDir against a settings file in a new program folder for
 * each case: init builds that folder with the Catalan language and cleanup drops it. The helpers
 * stored and store read and write the Servidor and DirServ keys of the Directoris section
 * directly, so a case can set up the file before building the dialog and check it afterwards. The
 * cases cover what opening shows, what accepting stores, refused folders, and closing without
 * writing anything.
 */
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "settings/ConfigDir.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace vz;
using test::ModalScript;

class TstConfigDir : public QObject
{
    Q_OBJECT

private:
    // Returns Servidor then DirServ, in the order of the key list.
    QStringList stored()
    {
        QStringList v;
        LlegirIni(m_ini, QStringLiteral("Directoris"),
            { QStringLiteral("Servidor"), QStringLiteral("DirServ") }, v);
        return v;
    }
    void store(const QString &server, const QString &folder)
    {
        // QVERIFY in a void helper only returns from store, but QTest still records the failure
        // for the case.
        QVERIFY(EscriureIni(m_ini, QStringLiteral("Directoris"),
            { QStringLiteral("Servidor"), QStringLiteral("DirServ") },
            QStringList { server, folder }));
    }

private slots:
    // Each case on a program folder of its own, with no settings yet.
    void init()
    {
        m_program = std::make_unique<test::ProgramFolder>(test::ProgramFolder::Empty);
        m_program->useLanguage(QStringLiteral("Cat"));
        m_ini = m_program->ini();
    }
    void cleanup() { m_program.reset(); }

    void opening_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("shown");
        // No server, or "localhost" in any letter case, leaves the box unticked and the field
        // disabled, showing "local". Only a named server ticks it.
        QTest::newRow("none") << "" << false << "local";
        QTest::newRow("localhost") << "localhost" << false << "local";
        QTest::newRow("LocalHost") << "LocalHost" << false << "local";
        QTest::newRow("named server") << "OFICINA" << true << "OFICINA";
    }

    void opening()
    {
        QFETCH(QString, server);
        QFETCH(bool, ticked);
        QFETCH(QString, shown);
        if (!server.isEmpty())
            store(server, QStringLiteral("/srv/dades/"));
        TfrConfigDir dialog(m_ini, dirAplicacio());
        QCOMPARE(dialog.ckLoc->isChecked(), ticked);
        QCOMPARE(dialog.Edit1->text(), shown);
        QCOMPARE(dialog.Edit1->isEnabled(), ticked);
        // With no settings, the folder is shown as dirAplicacio() + "Dades/". Otherwise it is the
        // stored "/srv/dades/".
        QCOMPARE(dialog.Edit2->text(),
            server.isEmpty() ? dirAplicacio() + "Dades/" : QStringLiteral("/srv/dades/"));
        QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Localització de les dades"));
    }

    void accepting_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("expected");
        // Unticked stores "localhost" whatever the server field holds, and "/srv/d" gets a
        // trailing slash, giving "/srv/d/". A backslash-ended Windows folder is kept as typed,
        // with no slash added.
        QTest::newRow("this computer") << false << ""
                                       << "/srv/d" << QStringList { "localhost", "/srv/d/" };
        QTest::newRow("named server") << true << "SERVIDOR1"
                                      << "/srv/d/" << QStringList { "SERVIDOR1", "/srv/d/" };
        QTest::newRow("windows folder kept")
            << true << "SRV"
            << "C:\\Dades\\" << QStringList { "SRV", "C:\\Dades\\" };
    }

    void accepting()
    {
        QFETCH(bool, tick);
        QFETCH(QString, server);
        QFETCH(QString, folder);
        QFETCH(QStringList, expected);
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrConfigDir dialog(m_ini, dirAplicacio());
        dialog.show();
        if (tick) {
            QTest::mouseClick(dialog.ckLoc, Qt::LeftButton, {},
                QPoint(dialog.ckLoc->width() - 8, dialog.ckLoc->height() / 2));
            QVERIFY(dialog.Edit1->isEnabled());
            dialog.Edit1->clear();
            QTest::keyClicks(dialog.Edit1, server);
        }
        dialog.Edit2->clear();
        QTest::keyClicks(dialog.Edit2, folder);
        dialog.Acceptar->trigger();
        QCOMPARE(stored(), expected);
        QCOMPARE(script.shown.size(), 1); // the notice that it takes effect at the next start
        QVERIFY(script.shown[0].contains(QString::fromUtf8("propera vegada")));
        QVERIFY(dialog.isHidden());
    }

    // Opened, the folder has the keyboard: typed and Enter stores it, as "Aceptar" does.
    void folderTypedAndEnter()
    {
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrConfigDir dialog(m_ini, dirAplicacio());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // The folder field has focus on opening. Ctrl+A selects its text, so the typing replaces
        // it.
        QCOMPARE(QApplication::focusWidget(), dialog.Edit2);
        QTest::keyClick(dialog.Edit2, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dialog.Edit2, QStringLiteral("/srv/agenda"));
        QTest::keyClick(dialog.Edit2, Qt::Key_Return);
        QCOMPARE(stored(), QStringList({ "localhost", "/srv/agenda/" }));
        QVERIFY(dialog.isHidden());
    }

    void emptyFolderIsRefused()
    {
        store(QStringLiteral("localhost"), QStringLiteral("/srv/d/"));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrConfigDir dialog(m_ini, dirAplicacio());
        dialog.show();
        // Spaces alone count as empty. Nothing is stored, one box is shown, and the dialog stays
        // open.
        dialog.Edit2->setText(QStringLiteral("  "));
        dialog.Acceptar->trigger();
        QCOMPARE(stored(), QStringList({ "localhost", "/srv/d/" }));
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(dialog.isVisible());
    }

    // The settings file holds Windows-1252: a folder it cannot hold is refused with the
    // characters named, instead of being stored with "?" and reported as saved.
    void folderTheFileCannotHoldIsRefused()
    {
        store(QStringLiteral("localhost"), QStringLiteral("/srv/d/"));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrConfigDir dialog(m_ini, dirAplicacio());
        dialog.show();
        // Cyrillic letters are outside Windows-1252. The box lists them separated by spaces, and
        // the field keeps the text so it can be corrected.
        dialog.Edit2->setText(QString::fromUtf8("/srv/дані/"));
        dialog.Acceptar->trigger();
        QCOMPARE(stored(), QStringList({ "localhost", "/srv/d/" }));
        QCOMPARE(script.shown.size(), 1);
        QVERIFY2(script.shown[0].contains(QString::fromUtf8("no es poden desar: д а н і.")),
            qPrintable(script.shown[0]));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.Edit2->text(), QString::fromUtf8("/srv/дані/"));

        // What Windows-1252 holds is stored as typed.
        script.then(ModalScript::close(QMessageBox::Ok));
        // Œ, the en dash and € all exist in Windows-1252, so this folder is stored unchanged.
        dialog.Edit2->setText(QString::fromUtf8("/srv/Œuvres–€/"));
        dialog.Acceptar->trigger();
        QCOMPARE(stored(), QStringList({ "localhost", QString::fromUtf8("/srv/Œuvres–€/") }));
    }

    void cancelEscapeAndTitleBarCloseWritingNothing_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel·lar") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("title bar, Alt+F4") << 2;
    }

    void cancelEscapeAndTitleBarCloseWritingNothing()
    {
        QFETCH(int, way);
        TfrConfigDir dialog(m_ini, dirAplicacio());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.Edit2->setText(QStringLiteral("/elsewhere/"));
        // 0 is Cancel, 1 is Escape in the folder field, and 2 is close(). Since init wrote no
        // settings, the file must still not exist afterwards.
        if (way == 0)
            dialog.Cancellar->trigger();
        else if (way == 1)
            QTest::keyClick(dialog.Edit2, Qt::Key_Escape);
        else
            QVERIFY(dialog.close());
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(m_ini));
    }

    void reasonIsShownWhenGiven()
    {
        // With no reason given, the label stays hidden. Given a third argument, it is shown with
        // that text unchanged.
        TfrConfigDir quiet(m_ini, dirAplicacio());
        QVERIFY(quiet.lbMotiu->isHidden());
        TfrConfigDir dialog(m_ini, dirAplicacio(), QStringLiteral("I/O error for file"));
        dialog.show();
        QVERIFY(dialog.lbMotiu->isVisible());
        QCOMPARE(dialog.lbMotiu->text(), QStringLiteral("I/O error for file"));
    }

private:
    std::unique_ptr<test::ProgramFolder> m_program;
    QString m_ini;
};

QTEST_MAIN(TstConfigDir)
#include "tst_configdir.moc"
