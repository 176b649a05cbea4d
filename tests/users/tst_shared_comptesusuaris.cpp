// The users' edit form on the private server (wire encryption required) with a database whose
// users have accounts of their own: the administrator, attached as himself, adds, renames,
// gives a new password, changes the level of and removes users, and each change reaches the
// account, checked by attaching as it. A refusal of the server changes neither the table nor
// the server.

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "data/GestioComptes.h"
#include "data/tables/CachedDataset.h"
#include "users/EditUsuaris.h"
#include "widgets/Continuar.h"
#include "widgets/Finestres.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace vz;
using namespace vz::test;

namespace {

// Replaces whatever the box holds the way a person would: focus, select all, Delete, then typed
// keys. The form therefore sees real key events and edits rather than a direct setText.
void teclejar(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// This script step answers the confirmation dialog by clicking its BitBtn2 and returning the
// dialog's result so the script can go on. It is queued before Borrar, whose confirmation has to
// be answered for the delete to go ahead.
ModalScript::Step respondreSi()
{
    return [](QDialog &d) {
        QTest::mouseClick(dynamic_cast<TFrContinuar &>(d).BitBtn2, Qt::LeftButton);
        return d.result();
    };
}

// The query behind the form's dataset: the edited columns from the VUsuaris view, ordered by name.
// Codi, given to CachedDataset below, is its key.
const QString kVista = QStringLiteral(
    R"(select "Codi", "Nom", "Nivell", "ip", "altres" from "VUsuaris" order by "Nom")");

} // namespace

// All slots share the server found in initTestCase, with users 1 (admin, level 10) and 2 (Berta,
// level 5) and their personal accounts. Each slot must therefore leave the Usuaris table and the
// server's VZ accounts as it found them.
class TstSharedComptesUsuaris : public QObject
{
    Q_OBJECT

private slots:
    // The order is needed: the owner adds the user rows first, and crearComptesPersonals then
    // makes an account for each and returns code, account and password. The connection is then
    // opened with user 1's own account, so the form acts with the administrator's rights, not the
    // owner's.
    void initTestCase()
    {
        m_server = PrivateServer::find();
        QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
        m_db = std::make_unique<TestDb>(PrivateServer::account());
        {
            auto owner = attach(m_server.account(), m_server.accountPassword());
            Sql::addUser(*owner, 1, QStringLiteral("admin"), 10, QStringLiteral("0.0.0.0"));
            Sql::addUser(*owner, 2, QStringLiteral("Berta"), 5, QStringLiteral("0.0.0.0"));
        }
        for (const CompteCreat &c : crearComptesPersonals(*sysdba()))
            m_comptes[c.codi] = { c.compte, c.clau };
        // There is one account per added user. m_comptes[1] is the administrator's and
        // m_comptes[2] Berta's, and the later slots rely on both.
        QCOMPARE(m_comptes.size(), 2);
        m_con.open(m_server.server(), m_db->folder(), m_comptes[1].first, m_comptes[1].second);
        // The connection must reach the server rather than the embedded engine, and the database
        // must report personal accounts; every check that follows depends on both.
        QVERIFY(!m_con.usesEmbedded());
        QVERIFY(usaComptesPersonals(m_con));
        // The administrator's own account and password, asking for the role.
        QCOMPARE(paramsAdministrador(m_con).user, m_comptes[1].first);
        QCOMPARE(paramsAdministrador(m_con).server, m_server.server());
    }

    // Drops every server account whose name starts with VZ, including those the conversion made.
    // comptesVz marks administrators with a trailing '*', which is chopped off to get the bare
    // name for drop user.
    void cleanupTestCase()
    {
        m_con.close();
        auto s = sysdba();
        for (QString compte : comptesVz(*s)) {
            if (compte.endsWith(u'*'))
                compte.chop(1);
            Sql::exec(*s, QStringLiteral("drop user %1").arg(compte));
        }
    }

    // One path with the keys a person types: each change reaches the account.
    void administratorChangesUsers()
    {
        const LanguageFolder textos;
        // Someone else holds the name the new user would get: he gets the next one.
        crearAlServidor(QStringLiteral("VZ_PAU_RIUS"), QStringLiteral("aliena"));
        // With no service parameters given, Formulari falls back to paramsAdministrador(m_con),
        // which initTestCase checked.
        Formulari f(*this);
        QVERIFY(f.comptes);

        // Adds user 30, "Pau Rius", password Primera-1, level 3. Because VZ_PAU_RIUS already
        // exists on the server, the account gets the code appended (VZ_PAU_RIUS_30), as the next
        // check shows.
        f.obrir([&](TFrEditUsuaris &e) {
            e.Nou->trigger();
            teclejar(e.DBEdit1, QStringLiteral("30"));
            teclejar(e.DBEdit2, QStringLiteral("Pau Rius"));
            teclejar(e.DBEdit3, QStringLiteral("Primera-1"));
            teclejar(e.DBEdit4, QStringLiteral("3"));
            e.Acceptar->trigger();
        });
        const QString compte = compteDe(30);
        QCOMPARE(compte, QStringLiteral("VZ_PAU_RIUS_30"));
        // Attaching with the new account and reading UsuariConnectat gives the user's name, so the
        // account is tied to row 30.
        QCOMPARE(nomConnectat(compte, QStringLiteral("Primera-1")), QStringLiteral("Pau Rius"));
        // The account that already held the base name still opens with its own password: it was
        // neither taken over nor changed.
        QVERIFY(obre(QStringLiteral("VZ_PAU_RIUS"), QStringLiteral("aliena")));
        QVERIFY(!esAdmin(compte));
        QVERIFY2(owner("Pass", 30) == QStringLiteral("!"), "no hash of the password is kept");

        // Renamed: the same account; a new password: only it opens; level 10: the role.
        const QList<std::pair<QLineEdit * TFrEditUsuaris::*, QString>> canvis {
            { &TFrEditUsuaris::DBEdit2, QStringLiteral("Pau R.") },
            { &TFrEditUsuaris::DBEdit3, QStringLiteral("Segona-2") },
            { &TFrEditUsuaris::DBEdit4, QStringLiteral("10") },
        };
        // Each change reopens the form on row 30, types into one box and accepts. caixa is a
        // pointer to member, so e.*caixa picks that box in the dialog the script is handed.
        // Init-captures are used because structured bindings cannot be captured directly before
        // C++20.
        for (const auto &[caixa, text] : canvis) {
            f.obrir(
                [&, caixa = caixa, text = text](TFrEditUsuaris &e) {
                    teclejar(e.*caixa, text);
                    e.Acceptar->trigger();
                },
                30);
        }
        // After the rename, the new password and level 10, the account name is unchanged. The old
        // password no longer opens it, the new one shows the new name, and the account carries the
        // admin flag on the server.
        QCOMPARE(compteDe(30), compte);
        QVERIFY(!obre(compte, QStringLiteral("Primera-1")));
        QCOMPARE(nomConnectat(compte, QStringLiteral("Segona-2")), QStringLiteral("Pau R."));
        QVERIFY(esAdmin(compte));
        f.obrir(
            [&](TFrEditUsuaris &e) {
                teclejar(e.DBEdit4, QStringLiteral("4"));
                e.Acceptar->trigger();
            },
            30);
        // Lowering the level to 4 removes the admin flag again, and the table row stores 4.
        QVERIFY(!esAdmin(compte));
        QCOMPARE(owner("Nivell", 30), QStringLiteral("4"));

        // The confirmation step is queued inside the form's step, just before Borrar raises that
        // dialog; Sortir then closes the form. Afterwards the row and the account are gone, and no
        // dialog came that the script was not told of.
        f.obrir(
            [&](TFrEditUsuaris &e) {
                f.script.then(respondreSi());
                e.Borrar->trigger();
                e.Sortir->trigger();
            },
            30);
        QVERIFY(owner("Nom", 30).isEmpty());
        QVERIFY(!existeix(compte));
        QVERIFY(f.script.unexpected.isEmpty());
    }

    // "no right" (message 0) and "no server" (message 1) cover all four operations in both
    // languages. "name taken" add expects message 2 and "no account" password expects message 5.
    // "code taken" add runs once, with text -1 standing for the table's own error. Example: "no
    // server, level, Cas" expects message 1 of Comptes in Cas.
    void refusalChangesNothing_data()
    {
        QTest::addColumn<QString>(
            "why"); // "no right", "no server", "no account", "name taken", "code taken"
        QTest::addColumn<QString>("operation"); // add, password, level, delete
        QTest::addColumn<int>("text"); // the message of section "Comptes"
        QTest::addColumn<QString>("idioma"); // each refusal is said in both languages
        for (const char *why : { "no right", "no server" }) {
            const int text = QByteArray(why) == "no right" ? 0 : 1;
            for (const char *op : { "add", "password", "level", "delete" }) {
                for (const char *idioma : { "Cat", "Cas" })
                    QTest::addRow("%s, %s, %s", why, op, idioma) << QString::fromLatin1(
                        why) << QString::fromLatin1(op) << text << QString::fromLatin1(idioma);
            }
        }
        for (const char *idioma : { "Cat", "Cas" })
            QTest::addRow("name taken, add, %s", idioma)
                << QStringLiteral("name taken") << QStringLiteral("add") << 2
                << QString::fromLatin1(idioma);
        // A user the conversion has not reached: his password has nowhere to go.
        for (const char *idioma : { "Cat", "Cas" })
            QTest::addRow("no account, password, %s", idioma)
                << QStringLiteral("no account") << QStringLiteral("password") << 5
                << QString::fromLatin1(idioma);
        // The table refuses first (a code taken): no account is made for a row not written.
        QTest::newRow("code taken, add")
            << QStringLiteral("code taken") << QStringLiteral("add") << -1 << QStringLiteral("Cat");
    }

    // Snapshots the table and the VZ accounts, sets up one refusal, then either acts on Berta (row
    // 2) or adds Jan as code 40. It checks the expected message was shown and nothing is pending,
    // then that the table, the accounts and Berta's password are as before.
    void refusalChangesNothing()
    {
        QFETCH(QString, why);
        QFETCH(QString, operation);
        QFETCH(int, text);
        QFETCH(QString, idioma);
        const LanguageFolder textos(idioma);
        const QString berta = m_comptes[2].first;
        const QString clauBerta = m_comptes[2].second;
        QStringList presos; // the whole series a new "Jan" would take
        const QList<QVariantList> abans = taula();
        const QStringList comptesAbans = comptesVz(*sysdba());
        fb::ServiceParams admin = params();
        if (why == QLatin1String("no server")) {
            // The service parameters point at silentPort() on the local host instead of the test
            // server, while the form's own connection stays on the real one.
            admin.server = QStringLiteral("127.0.0.1/%1").arg(silentPort());
        } else if (why == QLatin1String("no right")) {
            // A level 10 user whose account lacks the role (set with a tool, say).
            ferAdministrador(sysdbaParams(), m_comptes[1].first, false);
        } else if (why == QLatin1String("no account")) {
            // Removes Berta's link row so her code has no account to send a password to. The
            // insert after the form restores it with the same account name.
            Sql::exec(*attach(m_server.account(), m_server.accountPassword()),
                QStringLiteral(R"(delete from "ComptesUsuaris" where "Usuari" = 2)"));
        } else if (why == QLatin1String("name taken")) {
            // All five are created with password aliena. After the form they are checked to still
            // open with it, then dropped.
            presos = { "VZ_JAN", "VZ_JAN_40", "VZ_JAN_40_2", "VZ_JAN_40_3", "VZ_JAN_40_4" };
            for (const QString &c : std::as_const(presos))
                crearAlServidor(c, QStringLiteral("aliena"));
        }

        {
            Formulari f(*this, admin);
            f.obrir(
                [&](TFrEditUsuaris &e) {
                    // Each refusal raises a message box that the script closes with Ok. For delete
                    // the confirmation comes first, so that branch queues the refusal after
                    // respondreSi instead.
                    const ModalScript::Step refusal = ModalScript::close(QMessageBox::Ok);
                    if (operation != QLatin1String("delete"))
                        f.script.then(refusal);
                    if (operation == QLatin1String("add")) {
                        e.Nou->trigger();
                        // "code taken" reuses code 2, Berta's, so the table write fails before any
                        // account is tried.
                        teclejar(e.DBEdit1,
                            why == QLatin1String("code taken") ? QStringLiteral("2")
                                                               : QStringLiteral("40"));
                        teclejar(e.DBEdit2, QStringLiteral("Jan"));
                        teclejar(e.DBEdit3, QStringLiteral("Clau-40"));
                        e.Acceptar->trigger();
                    } else if (operation == QLatin1String("password")) {
                        teclejar(e.DBEdit3, QStringLiteral("Robada-1"));
                        e.Acceptar->trigger();
                    } else if (operation == QLatin1String("level")) {
                        teclejar(e.DBEdit4, QStringLiteral("10"));
                        e.Acceptar->trigger();
                    } else {
                        f.script.then(respondreSi()).then(refusal);
                        e.Borrar->trigger();
                    }
                    // The form shows what is stored, and leaves without a word more.
                    e.Sortir->trigger();
                },
                2);
            // The script saw two dialogs, or three with the delete's confirmation.
            QCOMPARE(f.script.shown.size(), operation == QLatin1String("delete") ? 3 : 2);
            // Text -1 expects "Error|"; any other value picks that entry of the six Comptes
            // messages in the language set above. An empty entry would make the search below match
            // anything, hence the check.
            const QString esperat = text < 0
                ? QStringLiteral("Error|")
                : llegirMissatges(QStringLiteral("Comptes"), 6).value(text);
            QVERIFY(!esperat.isEmpty());
            bool dit = false;
            for (const QString &s : std::as_const(f.script.shown))
                dit = dit || s.contains(esperat);
            QVERIFY2(dit, qPrintable(f.script.shown.join(u'\n')));
            // The refused change is not left pending in the dataset.
            QCOMPARE(f.usuaris->changeCount(), 0);
        }
        // Undoes the setups that altered the shared state, so later rows start from what
        // initTestCase built.
        if (why == QLatin1String("no right"))
            ferAdministrador(sysdbaParams(), m_comptes[1].first, true);
        if (why == QLatin1String("no account"))
            Sql::exec(*attach(m_server.account(), m_server.accountPassword()),
                QStringLiteral(R"(insert into "ComptesUsuaris" values (2, ?))"), { berta });

        for (const QString &c : std::as_const(presos)) {
            QVERIFY(obre(c, QStringLiteral("aliena")));
            Sql::exec(*sysdba(), QStringLiteral("drop user %1").arg(c));
        }
        // The table, the VZ accounts with their admin marks, and Berta's password all match the
        // snapshot taken before the form.
        QCOMPARE(taula(), abans);
        QCOMPARE(comptesVz(*sysdba()), comptesAbans);
        QVERIFY(obre(berta, clauBerta));
        QVERIFY(!obre(berta, QStringLiteral("Robada-1")));
    }

private:
    // The edit form over the users as the administrator sees them, attached as himself.
    struct Formulari
    {
        TstSharedComptesUsuaris &t;
        std::unique_ptr<CachedDataset> usuaris;
        std::unique_ptr<GestioComptes> comptes;
        ModalScript script;

        // An empty admin.user means the administrator's own parameters; refusalChangesNothing
        // passes altered ones.
        explicit Formulari(TstSharedComptesUsuaris &test, fb::ServiceParams admin = {})
            : t(test)
        {
            usuaris = std::make_unique<CachedDataset>(kVista, QStringLiteral("VUsuaris"),
                QStringList { QStringLiteral("Codi") }, t.m_con);
            // As the program's data module reports a refused row.
            usuaris->setReconcileHandler(
                [](const fb::DbError &e, int) { MissatgeError(textError(e)); });
            // As the program's data module starts a new user.
            usuaris->onNewRow = [](CachedDataset &ds, int row) {
                // Defaults for a new row, so a user entered with only code, name and password is
                // complete; a typed level replaces Nivell 1.
                ds.setValue(row, QStringLiteral("ip"), QStringLiteral("0.0.0.0"));
                ds.setValue(row, QStringLiteral("Nivell"), 1);
                ds.setValue(row, QStringLiteral("altres"), 0);
            };
            usuaris->open();
            comptes = std::make_unique<GestioComptes>(
                *usuaris, t.m_con, admin.user.isEmpty() ? paramsAdministrador(t.m_con) : admin);
        }

        // Reopens the dataset so it shows what is stored now, and finds the row for codi. It then
        // queues feina as the step for the edit dialog and opens that dialog through
        // ObrirFinestra.
        void obrir(const std::function<void(TFrEditUsuaris &)> &feina, int codi = 1)
        {
            usuaris->close();
            usuaris->open();
            int fila = usuaris->locate(QStringLiteral("Codi"), codi);
            script.then([&feina](QDialog &d) {
                feina(dynamic_cast<TFrEditUsuaris &>(d));
                return d.result();
            });
            TFrEditUsuaris *obert = nullptr;
            ObrirFinestra(obert, *usuaris, fila, &fila, comptes.get());
        }
    };

    // The connection string for the test database on the private server, used by every helper
    // attach.
    QString database() const { return Connexio::textConnexio(m_server.server(), m_db->folder()); }

    std::unique_ptr<fb::Attachment> attach(const QString &user, const QString &password) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = user;
        p.password = password;
        return fb::Attachment::attach(p);
    }
    std::unique_ptr<fb::Attachment> sysdba() const
    {
        return attach(QStringLiteral("SYSDBA"), m_server.sysdbaPassword);
    }
    fb::ServiceParams params() const
    {
        return { m_server.server(), m_comptes[1].first, m_comptes[1].second,
            QStringLiteral("RDB$ADMIN") };
    }
    fb::ServiceParams sysdbaParams() const
    {
        return { m_server.server(), QStringLiteral("SYSDBA"), m_server.sysdbaPassword };
    }

    // Returns true when the account can attach with that password. A refused attach throws
    // fb::DbError, which counts as false.
    bool obre(const QString &compte, const QString &clau) const
    {
        try {
            return attach(compte, clau)->isAlive();
        } catch (const fb::DbError &) {
            return false;
        }
    }
    QString nomConnectat(const QString &compte, const QString &clau) const
    {
        return Sql::value(
            *attach(compte, clau), QStringLiteral(R"(select "Nom" from "UsuariConnectat")"))
            .toString();
    }
    // Reads the account linked to a user code, as the owner, trimmed before it is compared with
    // names.
    QString compteDe(int codi) const
    {
        return Sql::value(*attach(m_server.account(), m_server.accountPassword()),
            QStringLiteral(R"(select "Compte" from "ComptesUsuaris" where "Usuari" = ?)"), { codi })
            .toString()
            .trimmed();
    }
    // Reads one column of a Usuaris row as the owner. camp is pasted into the SQL text, so only
    // fixed column names are passed.
    QString owner(const char *camp, int codi) const
    {
        return Sql::value(*attach(m_server.account(), m_server.accountPassword()),
            QStringLiteral(R"(select "%1" from "Usuaris" where "Codi" = ?)")
                .arg(QLatin1String(camp)),
            { codi })
            .toString()
            .trimmed();
    }
    // Every user with code, name, Pass, level and linked account, ordered by code; this is the
    // snapshot compared before and after a refusal.
    QList<QVariantList> taula() const
    {
        return Sql::rows(*attach(m_server.account(), m_server.accountPassword()),
            QStringLiteral(R"(select u."Codi", u."Nom", u."Pass", u."Nivell", c."Compte" )"
                           R"(from "Usuaris" u left join "ComptesUsuaris" c )"
                           R"(on c."Usuari" = u."Codi" order by 1)"));
    }
    // Lists the server's users starting with VZ, appending '*' to those with sec$admin; an
    // administrator VZ_X comes back as "VZ_X*".
    static QStringList comptesVz(fb::Attachment &s)
    {
        QStringList comptes;
        for (const QVariantList &r : Sql::rows(s,
                 QStringLiteral("select trim(sec$user_name), sec$admin from sec$users "
                                "where sec$user_name starting with 'VZ' order by 1")))
            comptes << r.value(0).toString()
                    + (r.value(1).toBool() ? QStringLiteral("*") : QString());
        return comptes;
    }
    bool existeix(const QString &compte) const
    {
        return Sql::value(*sysdba(),
                   QStringLiteral("select count(*) from sec$users where sec$user_name = ?"),
                   { compte })
                   .toInt()
            > 0;
    }
    bool esAdmin(const QString &compte) const
    {
        return Sql::value(*sysdba(),
            QStringLiteral("select sec$admin from sec$users where sec$user_name = ?"), { compte })
            .toBool();
    }
    // Drops any leftover account of that name first, so the create cannot fail on a duplicate.
    void crearAlServidor(const QString &compte, const QString &clau) const
    {
        // A run cut short may have left it.
        if (existeix(compte))
            Sql::exec(*sysdba(), QStringLiteral("drop user %1").arg(compte));
        auto s = sysdba();
        crearCompteServidor(*s, compte, clau);
    }

    PrivateServer m_server;
    std::unique_ptr<TestDb> m_db;
    QMap<int, QPair<QString, QString>> m_comptes; // code: account, password
    Connexio m_con; // the administrator's, as his desktop has it
};

QTEST_MAIN(TstSharedComptesUsuaris)

#include "tst_shared_comptesusuaris.moc"
