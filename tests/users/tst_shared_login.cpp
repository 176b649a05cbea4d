// A desktop of an office database converted to per-person accounts, on the private server
// with wire encryption required: the login window lists the users as the list's account,
// each person logs in as his own account through the program's own login and data module,
// and the server, not the desktop, decides what he reaches. An unconverted database logs in
// through the shared account as before.

#include "core/Ajustos.h"
#include "core/FitxerIni.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/diari/AvisosPendents.h"
#include "data/diari/DiesOcupats.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "users/Acces.h"
#include "users/ClauNova.h"
#include "users/Entorn.h"
#include "widgets/Finestres.h"

#include "kit/Desktop.h"
#include "kit/Login.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QtTest>

using namespace vz;
using namespace vz::test;

namespace {

// Desktop's user (1) is the higher one.
const int kCap = Desktop::kUser;
const int kPere = 2;
const QDate kDia = Desktop::day();
const int kNou3 = 3;
const QTime kNou(9, 0);

QString nom(int codi)
{
    return codi == kCap ? QStringLiteral("Cap")
                        : (codi == kPere ? QStringLiteral("Pere") : QStringLiteral("Nou"));
}

QString noteOf(int codi)
{
    return QStringLiteral("nota %1").arg(codi);
}

// Types the new password and its repetition and accepts, as a person would, once for each
// attempt: a box that an attempt brings is answered by the script's next step.
ModalScript::Step clauNova(const QList<std::pair<QString, QString>> &intents)
{
    return [=](QDialog &d) {
        auto &dialeg = dynamic_cast<DialegClauNova &>(d);
        for (const auto &[nova, repetida] : intents) {
            dialeg.Edit1->setText(nova);
            dialeg.Edit2->setText(repetida);
            QTest::mouseClick(dialeg.Button1, Qt::LeftButton);
        }
        ESPERAR(!d.isVisible(), 20000);
        return d.result();
    };
}

} // namespace

class TstSharedLogin : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server = PrivateServer::find();
        QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
        m_db = std::make_unique<TestDb>(PrivateServer::account());
        auto owner = ownerAtt();
        // The old hashes stay in the table; a per-person login never reads them.
        for (const auto &[codi, nom, nivell] : { std::tuple { kCap, "Cap", 8 },
                 std::tuple { kPere, "Pere", 3 }, std::tuple { kNou3, "Nou", 1 } }) {
            Sql::exec(*owner,
                QStringLiteral(R"(insert into "Usuaris" values (?, ?, ?, ?, '0.0.0.0', 0))"),
                { codi, QString::fromLatin1(nom), hashPassword(QStringLiteral("vella")), nivell });
            Sql::exec(*owner,
                QStringLiteral(R"(insert into "Diari" values (?, ?, '10:00', ?, 0, 'N'))"),
                { codi, kDia, noteOf(codi) });
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_PASSWORD"), m_server.sysdbaPassword);
        env.remove(QStringLiteral("ISC_USER"));
        const ProgramRun run
            = ProgramRun::vuzedaDb({ QStringLiteral("accounts"), database() }, env);
        QVERIFY2(run.succeeded(), qPrintable(run.err));
        const QRegularExpression line(
            QStringLiteral("^  (.*) \\(code (-?\\d+)\\): account (\\w+), password (\\w+)$"),
            QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(run.out); it.hasNext();) {
            const auto m = it.next();
            m_comptes[m.captured(2).toInt()] = { m.captured(3), m.captured(4) };
        }
        QCOMPARE(m_comptes.size(), 3);
        const auto m = QRegularExpression(
            QStringLiteral("^ClauLlista=(\\w+)$"), QRegularExpression::MultilineOption)
                           .match(run.out);
        QVERIFY2(m.hasMatch(), qPrintable(run.out));
        m_clauLlista = m.captured(1);
    }

    void cleanupTestCase()
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        auto sysdba = fb::Attachment::attach(p);
        QStringList comptes { QStringLiteral("VZLLISTA") };
        for (const auto &c : std::as_const(m_comptes))
            comptes << c.first;
        for (const QString &c : comptes) {
            if (Sql::value(*sysdba,
                    QStringLiteral("select count(*) from sec$users where sec$user_name = ?"), { c })
                    .toInt()
                > 0)
                Sql::exec(*sysdba, QStringLiteral("drop user %1").arg(c));
        }
    }

    void init()
    {
        reiniciarFiPrograma();
        m_finals = 0;
        setAcabador([this] { ++m_finals; });
    }

    void cleanup()
    {
        setDades(nullptr);
        m_dades.reset();
        setAcabador({});
        reiniciarFiPrograma();
    }

    // The conversion's one-time password opens no session until the person has chosen his
    // own, typed twice alike; the server then takes the new one and refuses the old one, and
    // the next login asks nothing.
    void firstLoginAsksForAPasswordOfHisOwn_data()
    {
        QTest::addColumn<int>("codi");
        QTest::newRow("higher") << kCap;
        QTest::newRow("lower") << kPere;
    }

    void firstLoginAsksForAPasswordOfHisOwn()
    {
        QFETCH(int, codi);
        const QString provisional = m_comptes.value(codi).second;
        const QString propia = QStringLiteral("propia %1").arg(codi);
        obrir();
        {
            ModalScript script;
            script.then(entrar(nom(codi), provisional))
                .then(clauNova({ { propia, propia + u'x' }, { propia, propia } }))
                .then(ModalScript::close(QDialog::Accepted)); // the first two differ
            TfrAcces *frAcces = nullptr;
            ObrirFinestra(frAcces);
            QCOMPARE(script.pending(), std::size_t(0));
        }
        QCOMPARE(m_finals, 0);
        QCOMPARE(m_dades->UsuariActiu, codi);
        QVERIFY_THROWS_EXCEPTION(fb::DbError, attachAs(codi, provisional));
        QVERIFY(attachAs(codi, propia)->isAlive());
        m_comptes[codi].second = propia;

        QVERIFY(entrarCom(codi, propia)); // no dialog asked for this time
        // His own change later, with no one-time mark left to drop.
        const QString altra = propia + QStringLiteral(" bis");
        m_dades->CanviarClauPropia(altra);
        QVERIFY(attachAs(codi, altra)->isAlive());
        m_comptes[codi].second = altra;
    }

    // Leaving the change for later leaves the one-time password unused: no session.
    void oneTimePasswordAloneOpensNothing()
    {
        // A third person's first login, never completed.
        TDades &d = obrir();
        ModalScript script;
        script.then(entrar(QStringLiteral("Nou"), m_comptes.value(kNou3).second))
            .then(ModalScript::close(QDialog::Rejected));
        TfrAcces *frAcces = nullptr;
        ObrirFinestra(frAcces);
        QCOMPARE(m_finals, 1);
        QVERIFY(!d.Timer1.isActive());
        QVERIFY(attachAs(kNou3, m_comptes.value(kNou3).second)->isAlive());
    }

    // Each person, through the login window, reaches his own day as his own account: loads
    // it, saves a line into it, and the line is stored.
    void eachPersonLogsInAsHimself_data()
    {
        QTest::addColumn<int>("codi");
        QTest::addColumn<int>("nivell");
        QTest::newRow("higher") << kCap << 8;
        QTest::newRow("lower") << kPere << 3;
    }

    void eachPersonLogsInAsHimself()
    {
        QFETCH(int, codi);
        QFETCH(int, nivell);
        TDades &d = obrir();
        QCOMPARE(noms(),
            (QStringList { QStringLiteral("Cap"), QStringLiteral("Nou"), QStringLiteral("Pere") }));
        QVERIFY(entrarCom(codi, m_comptes.value(codi).second));
        QCOMPARE(m_finals, 0);
        QCOMPARE(d.UsuariActiu, codi);
        QCOMPARE(d.NivellActiu, nivell);
        QCOMPARE(d.ConAgenda().parametres().user, m_comptes.value(codi).first);
        QCOMPARE(Desktop::note(d), noteOf(codi));
        // The shared account's password has left the settings.
        QCOMPARE(Ajustos(m_program->ini()).text(ajust::ClauBD), QString());
        // The users' list, as the users window opens it, without a password column.
        d.sdUsuaris->open();
        QVERIFY(d.sdUsuaris->rowCount() > 0);
        QCOMPARE(d.sdUsuaris->fieldIndex(QStringLiteral("Pass")), -1);
        d.sdUsuaris->close();
        const QString nova = QStringLiteral("desada per %1").arg(codi);
        Desktop::post(d, nova, kNou);
        QVERIFY(!d.liniaNoDesada(kNou));
        QCOMPARE(stored(codi, kNou), nova);

        // The calendar's marks and the last session go through the views as well.
        QVERIFY(marquesDies(d, codi, kDia, kDia).value(kDia) & 1);
        QVERIFY(
            marquesDies(d, codi == kCap ? kPere : kCap, kDia, kDia).isEmpty() == (codi == kPere));
        const QDateTime moment(kDia, QTime(8, 0));
        QVERIFY(registrarSessio(d, codi, moment));
        QCOMPARE(darreraSessio(d, codi), moment);
        QVERIFY(!registrarSessio(d, codi == kCap ? kPere : kCap, moment));
    }

    // Pere (3) is no one to read Cap's (8) diary: the program's own reads show him nothing of
    // it, a save into it is refused and stays unsaved, and his account read directly is
    // refused the table by the server.
    // Reached by "Registrar" after Cap's login: the connection is Pere's own from then on.
    void lowerCannotOpenHigher()
    {
        TDades &d = obrir();
        QVERIFY(entrarCom(kCap, m_comptes.value(kCap).second));
        QVERIFY(entrarCom(kPere, m_comptes.value(kPere).second, kCap));
        QCOMPARE(d.UsuariVist, kPere);
        QCOMPARE(d.ConAgenda().parametres().user, m_comptes.value(kPere).first);
        QCOMPARE(visibles(d), (QStringList { QStringLiteral("Nou"), QStringLiteral("Pere") }));

        d.UsuariVist = kCap;
        d.DiaActiu = kDia;
        d.CarregarDia();
        QCOMPARE(Desktop::note(d), QString());
        const QString abans = stored(kCap, kNou);
        {
            ModalScript refusal;
            refusal.then(ModalScript::close(QDialog::Accepted));
            Desktop::post(d, QStringLiteral("intrús"), kNou);
            QVERIFY2(
                refusal.shown.value(0).contains(u"ACCES"), qPrintable(refusal.shown.join(u'\n')));
        }
        QVERIFY(d.liniaNoDesada(kNou));
        QCOMPARE(stored(kCap, kNou), abans);

        auto directe = attachAs(kPere, m_comptes.value(kPere).second);
        QVERIFY_THROWS_EXCEPTION(
            fb::DbError, Sql::value(*directe, QStringLiteral(R"(select count(*) from "Diari")")));
        QCOMPARE(
            Sql::value(*directe,
                QStringLiteral(R"(select count(*) from "VDiari" where "Usuari" = ?)"), { kCap })
                .toInt(),
            0);
    }

    // A wrong password is the server's refusal: the program ends, as at any refused login,
    // and nothing was attached.
    void wrongPasswordIsRefused()
    {
        TDades &d = obrir();
        QVERIFY(!entrarCom(kPere, m_comptes.value(kPere).second + u'x'));
        QCOMPARE(m_finals, 1);
        QVERIFY(!d.ConAgenda().isOpen());
        QVERIFY(!d.Timer1.isActive());
    }

    // The same server, a database nobody converted: the shared account and the users' hashes,
    // as always.
    void unconvertedLogsInAsBefore()
    {
        TestDb vella(PrivateServer::account());
        {
            auto owner = ownerAtt(vella.folder());
            Sql::exec(*owner,
                QStringLiteral(R"(insert into "Usuaris" values (1, 'Cap', ?, 8, '0.0.0.0', 0))"),
                { hashPassword(QStringLiteral("vella")) });
            Sql::exec(*owner,
                QStringLiteral(R"(insert into "Diari" values (1, ?, '10:00', 'antiga', 0, 'N'))"),
                { kDia });
        }
        ProgramFolder program { ProgramFolder::Empty };
        program.useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(program, m_server.server(), vella.folder(), m_server.account(),
            m_server.accountPassword());
        m_dades = Desktop::open();
        setDades(m_dades.get());
        ModalScript script;
        script.then(entrar(QStringLiteral("Cap"), QStringLiteral("vella")));
        TfrAcces *frAcces = nullptr;
        ObrirFinestra(frAcces);
        QCOMPARE(m_finals, 0);
        QCOMPARE(m_dades->UsuariActiu, 1);
        QCOMPARE(m_dades->ConAgenda().parametres().user, m_server.account());
        QCOMPARE(Desktop::note(*m_dades), QStringLiteral("antiga"));
    }

private:
    QString database() const { return Connexio::textConnexio(m_server.server(), m_db->folder()); }

    std::unique_ptr<fb::Attachment> ownerAtt(const QString &folder = {}) const
    {
        fb::ConnectParams p;
        p.database
            = folder.isEmpty() ? database() : Connexio::textConnexio(m_server.server(), folder);
        p.user = m_server.account();
        p.password = m_server.accountPassword();
        return fb::Attachment::attach(p);
    }

    std::unique_ptr<fb::Attachment> attachAs(int codi, const QString &clau) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = m_comptes.value(codi).first;
        p.password = clau;
        return fb::Attachment::attach(p);
    }

    // A desktop whose settings name the converted database and the list's password only.
    TDades &obrir()
    {
        m_program.reset(); // the folder before gives the program folder up as it goes
        m_program = std::make_unique<ProgramFolder>(ProgramFolder::Empty);
        m_program->useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(*m_program, m_server.server(), m_db->folder());
        EscriureIni(m_program->ini(), QStringLiteral("Directoris"),
            QStringList { QStringLiteral("ClauLlista"), QStringLiteral("ClauBD") },
            QStringList { m_clauLlista, QStringLiteral("35") });
        m_dades = Desktop::open();
        setDades(m_dades.get());
        return *m_dades;
    }

    QStringList noms() const
    {
        TfrAcces acces;
        QStringList out;
        for (int i = 0; i < acces.DBL->count(); ++i)
            out << acces.DBL->itemText(i);
        return out;
    }

    // Through the login window; true when a session opened (by `actiu`, at a later login).
    bool entrarCom(int codi, const QString &clau, int actiu = -1)
    {
        ModalScript script;
        script.then(entrar(nom(codi), clau));
        TfrAcces *frAcces = nullptr;
        ObrirFinestra(frAcces);
        return m_finals == 0 && m_dades->UsuariActiu == (actiu == -1 ? codi : actiu);
    }

    static QStringList visibles(const TDades &d)
    {
        QStringList out;
        for (int r = 0; r < d.sdVisUs->rowCount(); ++r)
            out << d.sdVisUs->value(r, QStringLiteral("Nom")).toString();
        return out;
    }

    QString stored(int codi, QTime hora) const
    {
        return Sql::value(*ownerAtt(),
            QStringLiteral(
                R"(select "Nota" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)"),
            { codi, kDia, hora })
            .toString();
    }

    PrivateServer m_server;
    std::unique_ptr<TestDb> m_db;
    QMap<int, QPair<QString, QString>> m_comptes; // code: account, password
    QString m_clauLlista;
    std::unique_ptr<ProgramFolder> m_program;
    std::unique_ptr<TDades> m_dades;
    int m_finals = 0;
};

int main(int argc, char *argv[])
{
    // No secret store answers: nothing is remembered.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vuzeda-test-bus");
    QApplication app(argc, argv);
    TstSharedLogin test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_shared_login.moc"
