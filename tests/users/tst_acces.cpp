// The login window on a real database, with no secret store on the session bus: the password
// is then never remembered, and never written to a file either.
#include "UsersFixture.h"

#include "data/tables/LocalTable.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sodium.h>

using namespace vz;
using namespace vz::test;

namespace {

// Names from the dataset's "Nom" column in row order, so comparisons check the order as well.
QStringList noms(const CachedDataset &ds)
{
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.value(r, QStringLiteral("Nom")).toString();
    return out;
}

// The three [Directoris] keys, read and written together and in this order: name, password and
// remember flag.
const QStringList kClausRecord { QStringLiteral("Usuari"), QStringLiteral("Psswrd"),
    QStringLiteral("Record") };

} // namespace

// Login tests. Each test builds its own fixture, so the seeded users and settings start afresh
// every time.
class TstAcces : public QObject
{
    Q_OBJECT

private slots:
    void computerCheck_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("ipLocal");
        QTest::addColumn<QString>("nomEquip");
        QTest::addColumn<bool>("admes");
        // Berta: "192.168.1."; Carles: "recepcio"; Anna: "0.0.0.0".
        QTest::newRow("address prefix") << "Berta"
                                        << "192.168.1.23"
                                        << "x" << true;
        QTest::newRow("address outside the prefix") << "Berta"
                                                    << "192.168.10.5"
                                                    << "x" << false;
        QTest::newRow("name prefix, other case") << "Carles"
                                                 << "10.1.1.1"
                                                 << "RECEPCIO-2" << true;
        QTest::newRow("name prefix, lower case") << "Carles"
                                                 << "10.1.1.1"
                                                 << "recepcio-2" << true;
        QTest::newRow("name shorter than the pattern") << "Carles"
                                                       << "10.1.1.1"
                                                       << "recep" << false;
        QTest::newRow("name of another computer") << "Carles"
                                                  << "10.1.1.1"
                                                  << "magatzem" << false;
        QTest::newRow("any computer") << "Anna"
                                      << "172.16.0.9"
                                      << "qualsevol" << true;
    }

    void computerCheck()
    {
        QFETCH(QString, nom);
        QFETCH(QString, ipLocal);
        QFETCH(QString, nomEquip);
        QFETCH(bool, admes);
        UsersFixture fx;
        fx.dades->IpLocal = ipLocal;
        fx.dades->NomEquip = nomEquip;
        ModalScript script;
        script.then(entrar(nom, kContrasenya));
        obrirAcces();
        // A refused login ends the program exactly once.
        QCOMPARE(fx.finals, admes ? 0 : 1);
        // The session is opened before the outcome is acted on.
        QCOMPARE(fx.dades->sdUsuaris->isOpen(), false);
        // The user is recorded even when the login is refused.
        QVERIFY(fx.dades->UsuariActiu != -1);
        QCOMPARE(fx.dades->Timer1.isActive(), admes); // a refused login starts nothing
        // No dialog other than the ones scripted appeared.
        QVERIFY(script.unexpected.isEmpty());
    }

    void scheduleWithoutAlarmsKeepsTheCheckOff()
    {
        UsersFixture fx;
        // The login succeeds, but the timer must stay stopped.
        fx.dades->SenseAvisos = true;
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), kContrasenya));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        QVERIFY(!fx.dades->Timer1.isActive());
    }

    void passwordDifferingInCaseIsRefused()
    {
        UsersFixture fx;
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), kContrasenya.toLower()));
        obrirAcces();
        // "secret1" against "Secret1": refused, yet Anna's code 4 is still recorded as the active
        // user.
        QCOMPARE(fx.finals, 1);
        QCOMPARE(fx.dades->UsuariActiu, 4);
    }

    void checkRunsOffTheWindowsThread()
    {
        UsersFixture fx;
        int ticks = 0;
        bool comprovant = false;
        ModalScript script;
        // A 1 ms timer counts ticks while the login button is pressed. Right after the click, the
        // window must report that it is checking and must have disabled the button. Ticks can only
        // grow if the event loop runs between the click and the window closing.
        script.then([&](QDialog &d) {
            auto &acces = dynamic_cast<TfrAcces &>(d);
            acces.DBL->setCurrentIndex(acces.DBL->findText(QStringLiteral("Anna")));
            QTest::keyClicks(acces.Edit1, kContrasenya);
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
            tick.start(1);
            QTest::mouseClick(acces.Button1, Qt::LeftButton);
            comprovant = acces.comprovant() && !acces.Button1->isEnabled();
            // The script waits up to 20 s for the check to finish and close the window.
            ESPERAR(!d.isVisible(), 20000);
            return d.result();
        });
        obrirAcces();
        QVERIFY(comprovant);
        QVERIFY(ticks > 0); // the window's loop kept running while the hash was checked
        QCOMPARE(fx.finals, 0);
        QCOMPARE(fx.dades->UsuariActiu, 4);
    }

    void firstLoginUsesTheLevelFromBefore()
    {
        UsersFixture fx;
        ModalScript script;
        // Jordi (level 9) from a computer his "10.0.0." does not admit: the session level is
        // still 0, so the level does not let him in.
        script.then(entrar(QStringLiteral("Jordi"), kContrasenya));
        obrirAcces();
        QCOMPARE(fx.finals, 1);
        // The refused login still records Jordi's level.
        QCOMPARE(fx.dades->NivellActiu, 9);
    }

    void laterLoginKeepsTheSession()
    {
        UsersFixture fx;
        ModalScript script;
        script.then(entrar(QStringLiteral("Montse"), kContrasenya));
        obrirAcces();
        // Montse's login opens the session.
        QCOMPARE(fx.dades->UsuariActiu, 1);
        QCOMPARE(fx.dades->UsuariVist, 1);
        // Jordi's computer check passes now: the session's level is 10.
        script.then(entrar(QStringLiteral("Jordi"), kContrasenya));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        // The session's user and levels stay Montse's; only the user being viewed moves to Jordi,
        // code 7.
        QCOMPARE(fx.dades->UsuariActiu, 1);
        QCOMPARE(fx.dades->NivellActiu, 10);
        QCOMPARE(fx.dades->VisibilitatActiva, 10);
        QCOMPARE(fx.dades->UsuariVist, 7);
        // The list now is Jordi's: levels 1 to 9.
        QCOMPARE(noms(*fx.dades->sdVisUs), QStringList({ "Anna", "Berta", "Carles", "Jordi" }));
    }

    void laterLoginAboveTheSessionsVisibilityEndsTheProgram()
    {
        UsersFixture fx;
        // This computer name matches Carles's "recepcio", so his login opens the session.
        fx.dades->NomEquip = QStringLiteral("recepcio-2");
        ModalScript script;
        script.then(entrar(QStringLiteral("Carles"), kContrasenya)); // altres 5
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        script.then(entrar(QStringLiteral("Montse"), kContrasenya)); // altres 10
        obrirAcces();
        // Montse's value of 10 exceeds the session's 5, so the program is told to end, and the
        // session stays with Carles, code 3.
        QCOMPARE(fx.finals, 1);
        QCOMPARE(fx.dades->UsuariActiu, 3);
    }

    // Each row lists the users in name order whose level lies from 1 up to the user's own level.
    // The user with code 0 reaches 1000. Dolors, at level 0, sees nobody.
    void visibleUsers_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QStringList>("visibles");
        QTest::newRow("code 0 sees levels 1 to 1000")
            << "Zero"
            << QStringList({ "Anna", "Berta", "Carles", "Gran", "Jordi", "Montse", "Zero" });
        QTest::newRow("level 3") << "Berta" << QStringList({ "Anna", "Berta" });
        QTest::newRow("level 10") << "Montse"
                                  << QStringList(
                                         { "Anna", "Berta", "Carles", "Jordi", "Montse", "Zero" });
        QTest::newRow("level 0 sees nobody") << "Dolors" << QStringList();
    }

    void visibleUsers()
    {
        QFETCH(QString, nom);
        QFETCH(QStringList, visibles);
        UsersFixture fx;
        ModalScript script;
        script.then(entrar(nom, kContrasenya));
        obrirAcces();
        // Every row's user is admitted by the fixture's computer.
        QCOMPARE(fx.finals, 0);
        QVERIFY(fx.dades->sdVisUs->isOpen());
        QCOMPARE(noms(*fx.dades->sdVisUs), visibles);
    }

    void loginLoadsTheDayAndShowsTheCommentNotice_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("avisos");
        QTest::newRow("comment with alarm") << "Anna" << 1;
        // The user with code 0 opens a session without loading a day book.
        QTest::newRow("code 0") << "Zero" << 0;
    }

    void loginLoadsTheDayAndShowsTheCommentNotice()
    {
        QFETCH(QString, nom);
        QFETCH(int, avisos);
        UsersFixture fx;
        // Users 0 and 4 each get a comment for today, with the first alarm set and the second not.
        for (int codi : { 0, 4 })
            fx.sql(
                QStringLiteral(
                    R"(insert into "Cometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2") values (?, ?, 'Portar el contracte', 'A les deu', 'S', 'N'))"),
                { codi, QDate::currentDate() });
        ModalScript script;
        script.then(entrar(nom, kContrasenya));
        obrirAcces();
        QCOMPARE(fx.avisos.size(), avisos);
        if (avisos) {
            // The notice joins both comment lines with CR LF.
            QCOMPARE(fx.avisos.value(0), QStringLiteral("Portar el contracte\r\nA les deu"));
            QCOMPARE(fx.dades->csComentaris->value(0, QStringLiteral("Com1")).toString(),
                QStringLiteral("Portar el contracte"));
        }
    }

    void exitEndsTheProgramAndRemembersTheName()
    {
        UsersFixture fx;
        ModalScript script;
        script.then(entrar(QStringLiteral("Montse"), kContrasenya));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        script.then([](QDialog &d) {
            auto &acces = dynamic_cast<TfrAcces &>(d);
            acces.DBL->setCurrentIndex(acces.DBL->findText(QStringLiteral("Carles")));
            QTest::mouseClick(acces.Button2, Qt::LeftButton);
            return d.result();
        });
        obrirAcces();
        QCOMPARE(fx.finals, 1);
        // The exit button ends the program and stores the selected name, with an empty password
        // and no remember flag. The session stays Montse's, code 1.
        QCOMPARE(fx.llegirIni(QStringLiteral("Directoris"), kClausRecord),
            QStringList({ "Carles", "", "False" }));
        QCOMPARE(fx.dades->UsuariActiu, 1);
    }

    void openingSelectsTheRememberedUser_data()
    {
        QTest::addColumn<QString>("usuari");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("mostrat");
        // The name must match exactly, case included. When it does not, the window shows Anna, the
        // first name in the list.
        QTest::newRow("remembered") << "Carles"
                                    << "True"
                                    << "Carles";
        QTest::newRow("only exact case") << "carles"
                                         << "False"
                                         << "Anna";
        QTest::newRow("unknown") << "Ningú"
                                 << "False"
                                 << "Anna";
    }

    void openingSelectsTheRememberedUser()
    {
        QFETCH(QString, usuari);
        QFETCH(QString, record);
        QFETCH(QString, mostrat);
        UsersFixture fx;
        // An old settings file may still hold a password in the clear: it is not used.
        EscriureIni(fx.ini(), QStringLiteral("Directoris"), kClausRecord,
            QStringList { usuari, QStringLiteral("vella"), record });
        ModalScript script;
        QString shown;
        bool ticked = false;
        // Starts as "?", so a field that was never read cannot pass as empty.
        QString typed = QStringLiteral("?");
        script.then([&](QDialog &d) {
            auto &acces = dynamic_cast<TfrAcces &>(d);
            shown = acces.DBL->currentText();
            ticked = acces.CheckBox1->isChecked();
            // The window looks for a stored password in the background, so the field is read only
            // after that finishes.
            ESPERAR(!acces.llegintContrasenya(), 10000);
            typed = acces.Edit1->text();
            QTest::mouseClick(acces.Button2, Qt::LeftButton);
            return d.result();
        });
        obrirAcces();
        QCOMPARE(shown, mostrat);
        QCOMPARE(ticked, record == QLatin1String("True"));
        QCOMPARE(typed, QString());
        // The old clear-text password is gone from the file once the window has run.
        QCOMPARE(fx.llegirIni(QStringLiteral("Directoris"), { QStringLiteral("Psswrd") }).value(0),
            QString());
    }

    void rememberBox_data()
    {
        QTest::addColumn<QString>("contrasenya");
        QTest::addColumn<bool>("recordar");
        QTest::addColumn<QString>("record");
        // A ticked box with an empty password still stores "False".
        QTest::newRow("ticked, empty password") << "" << true << "False";
        QTest::newRow("ticked") << kContrasenya << true << "True";
        QTest::newRow("not ticked") << kContrasenya << false << "False";
    }

    // Without a secret store the box remembers the name only; the password goes nowhere.
    void rememberBox()
    {
        QFETCH(QString, contrasenya);
        QFETCH(bool, recordar);
        QFETCH(QString, record);
        UsersFixture fx;
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), contrasenya, recordar));
        obrirAcces();
        // The name is stored, and the password key is left empty.
        QCOMPARE(fx.llegirIni(QStringLiteral("Directoris"), kClausRecord),
            QStringList({ "Anna", "", record }));
        QFile ini(fx.ini());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The password appears nowhere in the settings file.
        QVERIFY(!ini.readAll().contains(kContrasenya.toLatin1()));

        // The next start's window ticks the box, and has no password to put in it.
        reiniciarFiPrograma();
        // Starts as "?", so a field that was never read cannot pass as empty.
        QString typed = QStringLiteral("?");
        bool ticked = false;
        script.then([&](QDialog &d) {
            auto &acces = dynamic_cast<TfrAcces &>(d);
            ticked = acces.CheckBox1->isChecked();
            ESPERAR(!acces.llegintContrasenya(), 10000);
            typed = acces.Edit1->text();
            QTest::mouseClick(acces.Button2, Qt::LeftButton);
            return d.result();
        });
        obrirAcces();
        QCOMPARE(ticked, record == QLatin1String("True"));
        QCOMPARE(typed, QString());
        QVERIFY(script.unexpected.isEmpty());
    }

    void weakHashIsRenewedAfterAGoodLogin()
    {
        UsersFixture fx;
        // An Argon2id hash of the same password at the library's lowest costs.
        // crypto_pwhash_str_alg returns 0 on success.
        char weak[crypto_pwhash_STRBYTES];
        const QByteArray pw = kContrasenya.toUtf8();
        QCOMPARE(crypto_pwhash_str_alg(weak, pw.constData(), quint64(pw.size()),
                     crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                     crypto_pwhash_ALG_ARGON2ID13),
            0);
        const QString select = QStringLiteral(R"(select "Pass" from "Usuaris" where "Codi" = ?)");
        // Anna (4) and Berta (2) get the weak hash.
        fx.sql(QStringLiteral(R"(update "Usuaris" set "Pass" = ? where "Codi" in (4, 2))"),
            { QString::fromLatin1(weak) });

        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), kContrasenya));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        // After Anna's good login her hash is replaced by one that needs no renewal and still
        // verifies.
        const QString renewed = fx.valor(select, { 4 }).toString();
        QVERIFY(renewed != QString::fromLatin1(weak));
        QVERIFY(!passwordNeedsRehash(renewed));
        QVERIFY(verifyPassword(renewed, kContrasenya));

        // A refused login leaves the stored hash alone.
        fx.dades->IpLocal = QStringLiteral("10.0.0.1");
        script.then(entrar(QStringLiteral("Berta"), kContrasenya));
        // Clearing the session makes Berta's login a first login, judged on its own.
        fx.dades->UsuariActiu = -1;
        fx.dades->NivellActiu = 0;
        obrirAcces();
        QCOMPARE(fx.finals, 1);
        QCOMPARE(fx.valor(select, { 2 }).toString(), QString::fromLatin1(weak));
    }
};

// A main of its own sets the environment before QApplication is built.
int main(int argc, char *argv[])
{
    // A bus that does not exist: no secret store answers, whatever the machine runs.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vuzeda-test-bus");
    // Built after the bus address is replaced.
    QApplication app(argc, argv);
    TstAcces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_acces.moc"
