// The remembered login password in a real Secret Service: a keyring daemon on a private
// session bus, started for the run by the keyring fixture (scripts/keyring).
#include "UsersFixture.h"

#include "data/tables/LocalTable.h"
#include "users/ContrasenyaRecordada.h"

#include <QApplication>
#include <QProcess>

using namespace vz;
using namespace vz::test;

namespace {

const QStringList kClausRecord { QStringLiteral("Usuari"), QStringLiteral("Psswrd"),
    QStringLiteral("Record") };

// What the store holds, read by the desktop's own tool rather than by the program.
QString guardat(const QString &servei, const QString &usuari)
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
        { QStringLiteral("lookup"), QStringLiteral("server"), servei, QStringLiteral("user"),
            usuari });
    if (!p.waitForFinished(10000))
        return QStringLiteral("<no answer>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct Vist
{
    bool ticked = false;
    QString user;
    QString password;
};

// Opens the login window, notes what it shows once the store has answered, and leaves.
ModalScript::Step mirar(Vist &vist)
{
    return [&vist](QDialog &d) {
        auto &acces = dynamic_cast<TfrAcces &>(d);
        ESPERAR(!acces.llegintContrasenya(), 10000);
        vist = { acces.CheckBox1->isChecked(), acces.DBL->currentText(), acces.Edit1->text() };
        QTest::mouseClick(acces.Button2, Qt::LeftButton);
        return d.result();
    };
}

} // namespace

class TstKeyringAcces : public QObject
{
    Q_OBJECT

private slots:
    void passwordIsRememberedInTheStoreOnly()
    {
        UsersFixture fx;
        const QString servei = ContrasenyaRecordada(fx.dades->DirAplicacio).servei();
        ModalScript script;
        script.then(entrar(QStringLiteral("Berta"), kContrasenya, true));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        QCOMPARE(fx.llegirIni(QStringLiteral("Directoris"), kClausRecord),
            QStringList({ "Berta", "", "True" }));
        QFile ini(fx.ini());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains(kContrasenya.toLatin1()));
        QCOMPARE(guardat(servei, QStringLiteral("Berta")), kContrasenya);

        // The next login window finds it, and it logs in.
        Vist vist;
        script.then(mirar(vist));
        obrirAcces();
        QVERIFY(vist.ticked);
        QCOMPARE(vist.user, QStringLiteral("Berta"));
        QCOMPARE(vist.password, kContrasenya);

        // Another program folder has entries of its own.
        QTemporaryDir altre;
        QString llegit = QStringLiteral("?");
        bool fet = false;
        QObject context;
        ContrasenyaRecordada(altre.path())
            .llegir(QStringLiteral("Berta"), &context, [&](const QString &c) {
                llegit = c;
                fet = true;
            });
        ESPERAR(fet, 10000);
        QCOMPARE(llegit, QString());
    }

    void untickingForgetsIt()
    {
        UsersFixture fx;
        const QString servei = ContrasenyaRecordada(fx.dades->DirAplicacio).servei();
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), kContrasenya, true));
        obrirAcces();
        QCOMPARE(guardat(servei, QStringLiteral("Anna")), kContrasenya);
        script.then(entrar(QStringLiteral("Anna"), kContrasenya, false));
        obrirAcces();
        QCOMPARE(fx.llegirIni(QStringLiteral("Directoris"), kClausRecord),
            QStringList({ "Anna", "", "False" }));
        QCOMPARE(guardat(servei, QStringLiteral("Anna")), QString());
        Vist vist;
        script.then(mirar(vist));
        obrirAcces();
        QVERIFY(!vist.ticked);
        QCOMPARE(vist.password, QString());
    }

    void onlyTheRememberedUsersPasswordIsKept()
    {
        UsersFixture fx;
        const QString servei = ContrasenyaRecordada(fx.dades->DirAplicacio).servei();
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), kContrasenya, true));
        obrirAcces();
        fx.dades->UsuariActiu = -1; // "Tancar": the next login opens a new session
        script.then(entrar(QStringLiteral("Montse"), kContrasenya, true));
        obrirAcces();
        QCOMPARE(fx.finals, 0);
        QCOMPARE(guardat(servei, QStringLiteral("Montse")), kContrasenya);
        QCOMPARE(guardat(servei, QStringLiteral("Anna")), QString());
    }

    void aRefusedLoginRemembersNothing()
    {
        UsersFixture fx;
        const QString servei = ContrasenyaRecordada(fx.dades->DirAplicacio).servei();
        ModalScript script;
        script.then(entrar(QStringLiteral("Anna"), QStringLiteral("wrong"), true));
        obrirAcces();
        QCOMPARE(fx.finals, 1);
        QCOMPARE(guardat(servei, QStringLiteral("Anna")), QString());
        // Nothing of the refused user's day was read.
        QVERIFY(!fx.dades->csDiari->isOpen());
    }
};

int main(int argc, char *argv[])
{
    // The private bus must be set before anything talks to a session bus.
    const QByteArray dir = qgetenv("VUZEDA_KEYRING_DIR");
    QFile bus(QString::fromLocal8Bit(dir) + QStringLiteral("/bus"));
    if (dir.isEmpty() || !bus.open(QIODevice::ReadOnly)) {
        fprintf(stderr,
            "No private keyring: run through ctest (fixture keyring) or set "
            "VUZEDA_KEYRING_DIR to a folder made by scripts/keyring start\n");
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());
    QApplication app(argc, argv);
    TstKeyringAcces test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keyring_acces.moc"
