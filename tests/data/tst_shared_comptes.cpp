// Per-person accounts on the private server, wire encryption required: vuzeda-db accounts
// gives every user his account, and then each person, attached as himself as with any tool,
// may do what his level allows and nothing else. The server refuses the rest.

#include "data/ComptesPersonals.h"
#include "data/Connexio.h"
#include "data/diari/Historial.h"
#include "data/fb/FbDatabase.h"

#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QRegularExpression>
#include <QtTest>

using namespace vz;

namespace {

// Code, name, level, computers; each with two diary rows, a comment and a personal contact.
struct Persona
{
    int codi;
    const char *nom;
    int nivell;
    const char *ip;
};
// Six people at levels 10, 5, 3, 8, 5 and 1. Núria, at 5, reaches the four people of level 5 or
// below (codes 2, 3, 5 and 6), which the counts in access are built on.
const Persona kPersones[] = {
    { 1, "admin", 10, "0.0.0.0" },
    { 2, "Núria Col·lell", 5, "0.0.0.0" },
    { 3, "Anna", 3, "0.0.0.0" },
    { 4, "Cap", 8, "0.0.0.0" },
    { 5, "Remot", 5, "10.9." }, // never from 127.0.0.1
    { 6, "x'; DROP DATABASE --", 1, "0.0.0.0" },
};

// A linear search of kPersones. An unknown code, such as 20 or 21, gives an empty name.
QString nomDe(int codi)
{
    for (const Persona &p : kPersones) {
        if (p.codi == codi)
            return QString::fromUtf8(p.nom);
    }
    return {};
}

// What a statement came to: a number (the value read, or the rows written), "denied" (the
// access objects refused it) or "no right" (the engine refused a missing privilege).
QString outcome(fb::Attachment &att, const QString &sql)
{
    // A select gives its single value as text. Any other statement runs in its own write
    // transaction, is committed, and gives the number of rows it touched; a view that filters
    // every row out yields 0, as "cannot reach a higher one's" shows.
    try {
        if (sql.startsWith(u"select"))
            return test::Sql::value(att, sql).toString();
        auto tr = att.begin(false);
        const int n = att.prepare(sql).execute(*tr);
        tr->commit();
        return QString::number(n);
    } catch (const fb::DbError &e) {
        if (e.message().contains(u"ACCES_DENEGAT"))
            return QStringLiteral("denied");
        static const QRegularExpression noRight(QStringLiteral("no permission|privilege"));
        // A missing privilege is matched by the error's own flag or by its message text. Anything
        // else comes back as "error:" with the message, so an unexpected failure shows up in the
        // comparison.
        if (e.isRightMissing() || noRight.match(e.message()).hasMatch())
            return QStringLiteral("no right");
        return QStringLiteral("error: ") + e.message();
    }
}

} // namespace

class TstSharedComptes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Stops the whole test case when no private server runs; the message names m_server.dir.
        m_server = test::PrivateServer::find();
        QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
        m_db = std::make_unique<test::TestDb>(test::PrivateServer::account());
        // The list's account is the server's, not the database's: a run cut short left it.
        dropAccount(compteLlista());

        auto owner = attach(m_server.account(), m_server.accountPassword());
        for (const Persona &p : kPersones) {
            test::Sql::addUser(
                *owner, p.codi, QString::fromUtf8(p.nom), p.nivell, QString::fromLatin1(p.ip));
            for (const char *hora : { "09:00", "10:00" })
                test::Sql::exec(*owner,
                    QStringLiteral(R"(insert into "Diari" values (?, '2026-12-01', ?, ?, 0, 'N'))"),
                    { p.codi, QString::fromLatin1(hora), QStringLiteral("nota %1").arg(p.codi) });
            test::Sql::exec(*owner,
                QStringLiteral(
                    R"(insert into "Cometaris" values (?, '2026-12-01', 'c', '', 'N', 'N'))"),
                { p.codi });
            test::Sql::exec(*owner,
                QStringLiteral(R"(insert into "Contactes" ("Codi", "Nom", "Grup", "Usuari") )"
                               R"(values (-1, 'personal', 0, ?))"),
                { p.codi });
        }
        // Usuari 0 marks contacts of the shared book. These three plus her personal one make
        // Núria's four in VContactes.
        for (int i = 0; i < 3; ++i)
            test::Sql::exec(*owner,
                QStringLiteral(R"(insert into "Contactes" ("Codi", "Nom", "Grup", "Usuari") )"
                               R"(values (-1, 'shared', 0, 0))"));
        test::Sql::exec(*owner, QStringLiteral(R"(insert into "GrupContactes" values (-1, 'g'))"));

        const QStringList tables { "Usuaris", "Diari", "Cometaris", "Contactes", "GrupContactes" };
        // Row counts of the five tables, taken before and after the run to show that the
        // conversion adds and removes no row.
        auto counts = [&] {
            QStringList n;
            for (const QString &t : tables)
                n << test::Sql::value(*owner, QStringLiteral(R"(select count(*) from "%1")").arg(t))
                         .toString();
            return n;
        };
        const QStringList before = counts();
        const test::ProgramRun first = convert();
        QVERIFY2(first.succeeded(), qPrintable(first.err));
        // Matches each account line, such as "  Anna (code 3): account X, password Y". \w+ takes
        // only letters, digits and underscores for the account and password, and all six lines,
        // the quoted name's included, must match.
        const QRegularExpression line(
            QStringLiteral("^  (.*) \\(code (-?\\d+)\\): account (\\w+), password (\\w+)$"),
            QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(first.out); it.hasNext();) {
            const auto m = it.next();
            const int codi = m.captured(2).toInt();
            QCOMPARE(m.captured(1), nomDe(codi));
            m_comptes[codi] = { m.captured(3), m.captured(4) };
        }
        // One account per person: all six, the quoted name included.
        QCOMPARE(m_comptes.size(), int(std::size(kPersones)));
        QCOMPARE(counts(), before); // every row kept
        const QRegularExpression llista(
            QStringLiteral("^ClauLlista=(\\w+)$"), QRegularExpression::MultilineOption);
        const auto m = llista.match(first.out);
        QVERIFY2(m.hasMatch(), qPrintable(first.out));
        // The list account's password, printed on the first run and never again.
        m_clauLlista = m.captured(1);
    }

    void cleanupTestCase()
    {
        // Also covers codes 20 and 21, added by later tests; dropAccount skips any account already
        // gone.
        for (const auto &compte : std::as_const(m_comptes))
            dropAccount(compte.first);
        dropAccount(compteLlista());
    }

    // Each account is named after its user, stored beside him, and opens with its password
    // only; the name with a quote made no statement of its own.
    void accountsMade()
    {
        auto owner = attach(m_server.account(), m_server.accountPassword());
        for (auto it = m_comptes.cbegin(); it != m_comptes.cend(); ++it) {
            const QString compte = it.value().first;
            // esNomCompte accepts the name, and it starts with nomCompte of the person's name and
            // code. A suffix may follow, as _21 does later.
            QVERIFY2(esNomCompte(compte), qPrintable(compte));
            QVERIFY2(compte.startsWith(nomCompte(nomDe(it.key()), it.key())), qPrintable(compte));
            QCOMPARE(
                test::Sql::value(*owner,
                    QStringLiteral(R"(select "Compte" from "ComptesUsuaris" where "Usuari" = ?)"),
                    { it.key() })
                    .toString(),
                compte);
            // Attached with its own password, the account is what current_user reports, trimmed
            // before the compare.
            QCOMPARE(test::Sql::value(*attach(compte, it.value().second),
                         QStringLiteral("select current_user from rdb$database"))
                         .toString()
                         .trimmed(),
                compte);
            // One extra character in the password is refused.
            QVERIFY_THROWS_EXCEPTION(fb::DbError, attach(compte, it.value().second + u'x'));
        }
        // Still six users: the quoted name neither added nor removed any.
        QCOMPARE(
            test::Sql::value(*owner, QStringLiteral(R"(select count(*) from "Usuaris")")).toInt(),
            int(std::size(kPersones)));
    }

    // Run again: every user has his account, nobody gets a new password.
    void secondRunChangesNothing()
    {
        const test::ProgramRun again = convert();
        QVERIFY2(again.succeeded(), qPrintable(again.err));
        // No new account or list password is printed, and every password from the first run still
        // attaches.
        QVERIFY2(!again.out.contains(u"password") && !again.out.contains(u"ClauLlista"),
            qPrintable(again.out));
        QVERIFY(again.out.contains(u"nothing changed"));
        for (auto it = m_comptes.cbegin(); it != m_comptes.cend(); ++it)
            QVERIFY(attach(it.value().first, it.value().second)->isAlive());
    }

    void access_data()
    {
        QTest::addColumn<int>("who"); // a user's code; 0 for the list's account
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // Read by the database's owner afterwards, when the statement had an effect to see.
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("checkExpected");

        // Adds one data row, with check left empty when there is no effect to read back. Rows run
        // in this order on one database and their writes persist, so every read comes before the
        // writes, and later counts, such as the contacts and groups, build on earlier rows.
        auto row = [](const char *name, int who, const QString &sql, const char *expected,
                       const QString &check = {}, const char *checkExpected = "") {
            QTest::newRow(name) << who << sql << QString::fromUtf8(expected) << check
                                << QString::fromUtf8(checkExpected);
        };
        const QString diari
            = QStringLiteral(R"(select count(*) from "VDiari" where "Usuari" = %1)");
        // Núria, level 5: her own diary, Anna's (3) and the level 1 one; not Cap's (8) nor
        // the administrator's (10).
        row("own diary", 2, diari.arg(2), "2");
        row("lower colleague's diary", 2, diari.arg(3), "2");
        row("higher colleague's diary", 2, diari.arg(4), "0");
        row("administrator's diary", 2, diari.arg(1), "0");
        // Eight lines: two for each of the four people of level 5 or below.
        row("every diary she may read", 2, QStringLiteral(R"(select count(*) from "VDiari")"), "8");
        row("lower one reads higher", 3, diari.arg(2), "0");
        // Twelve: two lines for each of the six diaries.
        row("administrator reads all", 1, QStringLiteral(R"(select count(*) from "VDiari")"), "12");
        row("comments as the diary", 2, QStringLiteral(R"(select count(*) from "VCometaris")"),
            "4");
        // The same four people whose diaries she reads.
        row("users she may open", 2, QStringLiteral(R"(select count(*) from "VUsuaris")"), "4");
        row("administrator sees every user", 1,
            QStringLiteral(R"(select count(*) from "VUsuaris")"), "6");
        // Three shared contacts and her personal one.
        row("shared book and her own", 2, QStringLiteral(R"(select count(*) from "VContactes")"),
            "4");
        row("not a colleague's book", 4,
            QStringLiteral(R"(select count(*) from "VContactes" where "Usuari" = 2)"), "0");
        row("groups", 2, QStringLiteral(R"(select count(*) from "VGrupContactes")"), "1");
        // Remot, code 5, reads no line at all from this computer, not even his own.
        row("from a computer her row does not admit", 5,
            QStringLiteral(R"(select count(*) from "VDiari")"), "0");
        row("nobody from elsewhere", 5, QStringLiteral(R"(select count(*) from "VUsuaris")"), "0");

        // Each diary's history: its two lines and two comments as they were first stored.
        const QString historial
            = QStringLiteral(R"(select count(*) from "VHistorial" where "Usuari" = %1)");
        row("history of her own diary", 2, historial.arg(2), "4");
        row("history of a lower colleague's", 2, historial.arg(3), "4");
        row("no history of a higher colleague's", 2, historial.arg(4), "0");
        row("no history of the administrator's", 2, historial.arg(1), "0");
        row("lower one, no history of higher", 3, historial.arg(2), "0");
        // Four per diary over six diaries makes 24.
        row("administrator reads every history", 1,
            QStringLiteral(R"(select count(*) from "VHistorial")"), "24");
        row("list: no history", 0, QStringLiteral(R"(select count(*) from "VHistorial")"), "0");

        // Each base table refuses Núria for want of a privilege, so the views are her only way in.
        for (const char *table : { "Diari", "Cometaris", "Usuaris", "Contactes", "GrupContactes",
                 "ComptesUsuaris", "DarreresSessions", "Versions" })
            row(qPrintable(QStringLiteral("table %1 itself").arg(QLatin1String(table))), 2,
                QStringLiteral(R"(select count(*) from "%1")").arg(QLatin1String(table)),
                "no right");
        // Level 10 grants no right to the tables either.
        row("administrator neither", 1, QStringLiteral(R"(select count(*) from "Diari")"),
            "no right");

        // The list's account: the names and nothing else.
        row("list: names", 0, QStringLiteral(R"(select count(*) from "LlistaAcces")"), "6");
        row("list: no diary", 0, QStringLiteral(R"(select count(*) from "VDiari")"), "0");
        row("list: no users' levels", 0, QStringLiteral(R"(select count(*) from "VUsuaris")"), "0");
        row("list: no contacts", 0, QStringLiteral(R"(select count(*) from "VContactes")"), "0");
        row("list: no groups", 0, QStringLiteral(R"(select count(*) from "VGrupContactes")"), "0");
        row("list: no table", 0, QStringLiteral(R"(select count(*) from "Usuaris")"), "no right");
        // Writing through a view as the list account is refused by the access objects, not for
        // want of a right.
        row("list: writes nothing", 0,
            QStringLiteral(
                R"(insert into "VDiari" values (0, '2026-12-02', '09:00', 'x', 0, 'N'))"),
            "denied");

        // Writes.
        const QString nota = QStringLiteral(
            R"(select "Nota" from "Diari" where "Usuari" = %1 and "Dia" = '2026-12-01' and "Hora" = '09:00')");
        // She adds a 2026-12-02 line for herself; the check reads it back from the table as the
        // owner.
        row("writes her own", 2,
            QStringLiteral(
                R"(insert into "VDiari" values (2, '2026-12-02', '09:00', 'nova', 0, 'N'))"),
            "1",
            QStringLiteral(
                R"(select "Nota" from "Diari" where "Usuari" = 2 and "Dia" = '2026-12-02')"),
            "nova");
        // Anna is level 3, below her, so Anna's 09:00 line is rewritten.
        row("writes a lower colleague's", 2,
            QStringLiteral(
                R"(update "VDiari" set "Nota" = 'de la Núria' where "Usuari" = 3 and "Hora" = '09:00')"),
            "1", nota.arg(3), "de la Núria");
        // The view hides Cap's rows from her, so the update touches 0 rows and Cap's note stays
        // "nota 4".
        row("cannot reach a higher one's", 2,
            QStringLiteral(R"(update "VDiari" set "Nota" = 'no' where "Usuari" = 4)"), "0",
            nota.arg(4), "nota 4");
        // Adding a line for a higher person is refused outright, and Cap keeps his two.
        row("cannot add to a higher one's", 2,
            QStringLiteral(
                R"(insert into "VDiari" values (4, '2026-12-02', '09:00', 'no', 0, 'N'))"),
            "denied", QStringLiteral(R"(select count(*) from "Diari" where "Usuari" = 4)"), "2");
        // Moving her lines to the administrator is refused; he still has two.
        row("cannot move hers to a higher one", 2,
            QStringLiteral(R"(update "VDiari" set "Usuari" = 1 where "Usuari" = 2)"), "denied",
            QStringLiteral(R"(select count(*) from "Diari" where "Usuari" = 1)"), "2");
        // Deleting the administrator's lines touches 0 rows.
        row("cannot remove a higher one's", 2,
            QStringLiteral(R"(delete from "VDiari" where "Usuari" = 1)"), "0",
            QStringLiteral(R"(select count(*) from "Diari" where "Usuari" = 1)"), "2");
        row("her comment", 2,
            QStringLiteral(R"(update "VCometaris" set "Com1" = 'meu' where "Usuari" = 2)"), "1",
            QStringLiteral(R"(select "Com1" from "Cometaris" where "Usuari" = 2)"), "meu");
        row("not a higher one's comment", 2,
            QStringLiteral(
                R"(insert into "VCometaris" values (4, '2026-12-03', 'no', '', 'N', 'N'))"),
            "denied");
        // Her book grows from the personal contact made in initTestCase to two.
        row("a contact in her book", 2,
            QStringLiteral(
                R"(insert into "VContactes" ("Codi", "Nom", "Grup", "Usuari") values (-1, 'meu', 0, 2))"),
            "1", QStringLiteral(R"(select count(*) from "Contactes" where "Usuari" = 2)"), "2");
        row("not in a colleague's book", 2,
            QStringLiteral(
                R"(insert into "VContactes" ("Codi", "Nom", "Grup", "Usuari") values (-1, 'no', 0, 3))"),
            "denied");
        // One group from initTestCase plus this one.
        row("a group", 2, QStringLiteral(R"(insert into "VGrupContactes" values (-1, 'nou'))"), "1",
            QStringLiteral(R"(select count(*) from "GrupContactes")"), "2");
        row("list: no group", 0,
            QStringLiteral(R"(insert into "VGrupContactes" values (-1, 'no'))"), "denied");
        row("her last session", 2,
            QStringLiteral(R"(insert into "VDarreresSessions" values (2, '2026-12-01 08:00'))"),
            "1", QStringLiteral(R"(select count(*) from "DarreresSessions" where "Usuari" = 2)"),
            "1");
        row("not another's session", 2,
            QStringLiteral(R"(insert into "VDarreresSessions" values (3, '2026-12-01 08:00'))"),
            "denied");

        // Levels: the administrator's alone.
        const QString nivell
            = QStringLiteral(R"(select "Nivell" from "Usuaris" where "Codi" = %1)");
        // Neither she may raise her own level nor Cap lower Anna's; each check shows the level
        // unchanged.
        row("her own level", 2,
            QStringLiteral(R"(update "VUsuaris" set "Nivell" = 10 where "Codi" = 2)"), "denied",
            nivell.arg(2), "5");
        row("a lower one's level", 4,
            QStringLiteral(R"(update "VUsuaris" set "Nivell" = 1 where "Codi" = 3)"), "denied",
            nivell.arg(3), "3");
        row("a new user", 4,
            QStringLiteral(R"(insert into "VUsuaris" values (20, 'nou', 1, '0.0.0.0', 0))"),
            "denied");
        row("her account, stored", 2, QStringLiteral(R"(select count(*) from "VComptesUsuaris")"),
            "1");
        row("not her account to change", 2,
            QStringLiteral(
                R"(update "VComptesUsuaris" set "Compte" = 'SYSDBA' where "Usuari" = 2)"),
            "denied");
        // The table itself, even for her own row, fails for want of a right, not by a denial.
        row("her account's row", 2,
            QStringLiteral(R"(update "ComptesUsuaris" set "Compte" = 'SYSDBA' where "Usuari" = 2)"),
            "no right");
        // The administrator moves Anna from level 3 to 4, still below Núria's 5.
        row("administrator sets a level", 1,
            QStringLiteral(R"(update "VUsuaris" set "Nivell" = 4 where "Codi" = 3)"), "1",
            nivell.arg(3), "4");
        // User 20, nou, stays in the database; missingAccountsMade expects the next run to give
        // him his first account.
        row("administrator adds a user", 1,
            QStringLiteral(R"(insert into "VUsuaris" values (20, 'nou', 1, '0.0.0.0', 0))"), "1",
            QStringLiteral(R"(select "Nom" from "Usuaris" where "Codi" = 20)"), "nou");

        // Objects belong to the owner.
        row("drop a view", 2, QStringLiteral(R"(drop view "VDiari")"), "no right");
        // Changing or creating objects fails for want of a right for every person, the
        // administrator included.
        row("switch a trigger off", 2, QStringLiteral("alter trigger TRG_VDIARI_ESCRIURE inactive"),
            "no right");
        row("a trigger of her own", 2,
            QStringLiteral(R"(create trigger T_MEU for "Diari" before insert as begin end)"),
            "no right");
        row("a table of her own", 2, QStringLiteral("create table T_MEU (a integer)"), "no right");
        row("a view of her own", 2,
            QStringLiteral(R"(create view V_MEU as select "Codi" from "UsuariConnectat")"),
            "no right");
        row("pass a right on", 2, QStringLiteral(R"(grant select on "VDiari" to user SYSDBA)"),
            "no right");
        row("administrator drops nothing", 1, QStringLiteral("drop table \"ComptesUsuaris\""),
            "no right");
    }

    void access()
    {
        QFETCH(int, who);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QFETCH(QString, check);
        QFETCH(QString, checkExpected);
        // A cached attachment for who, or the list account when who is 0.
        fb::Attachment &att = person(who);
        QCOMPARE(outcome(att, sql), expected);
        if (!check.isEmpty()) {
            // Checked as the owner, since the person may have no right to the table.
            auto owner = attach(m_server.account(), m_server.accountPassword());
            QCOMPARE(test::Sql::value(*owner, check).toString(), checkExpected);
        }
    }

    // The program's history reads as a person: through the views, the rule of levels the
    // server's; the table itself is refused.
    void historyReadAsAPerson()
    {
        fb::Attachment &nuria = person(2);
        const QDate dia(2026, 12, 1);
        auto owner = attach(m_server.account(), m_server.accountPassword());
        // Anna's 10:00 line has one version, its first note; access changed only her 09:00 line.
        const QList<VersioHistorial> lower
            = versionsHistorial(nuria, 3, dia, kCampLinia, QTime(10, 0), 0, 10, true);
        QCOMPARE(lower.size(), 1);
        QCOMPARE(lower.first().nota, QStringLiteral("nota 3"));
        // Núria's list of the day's changes for Anna is as long as the owner's count in Versions
        // for code 3 on that day.
        QCOMPARE(canvisDelDia(nuria, 3, dia, 0, 10, true).size(),
            test::Sql::value(*owner,
                QStringLiteral(
                    R"(select count(*) from "Versions" where "Usuari" = 3 and "Dia" = ?)"),
                { dia })
                .toInt());
        // The history of a higher person comes back empty rather than failing.
        QVERIFY(versionsHistorial(nuria, 4, dia, kCampLinia, QTime(10, 0), 0, 10, true).isEmpty());
        QVERIFY(canvisDelDia(nuria, 1, dia, 0, 10, true).isEmpty());
        QVERIFY_THROWS_EXCEPTION(fb::DbError, canvisDelDia(nuria, 3, dia, 0, 10, false));
    }

    void noOneDropsTheDatabase()
    {
        // Neither the level 10 administrator nor Núria may drop the database, and the owner can
        // still attach afterwards.
        for (int who : { 1, 2 }) {
            const auto compte = m_comptes.value(who);
            auto att = attach(compte.first, compte.second);
            QVERIFY_THROWS_EXCEPTION(fb::DbError, att->dropDatabase());
        }
        QVERIFY(attach(m_server.account(), m_server.accountPassword())->isAlive());
    }

    // A user whose account went missing on the server gets it back under the same name, with
    // a new password; the user the administrator added gets his first.
    void missingAccountsMade()
    {
        // Anna's account is dropped on the server as SYSDBA; the run must make it again under the
        // same name.
        const QString anna = m_comptes.value(3).first;
        dropAccount(anna);
        const test::ProgramRun run = convert();
        QVERIFY2(run.succeeded(), qPrintable(run.err));
        const QRegularExpression back(
            QStringLiteral("^  Anna \\(code 3\\): account %1, password (\\w+)$").arg(anna),
            QRegularExpression::MultilineOption);
        const auto m = back.match(run.out);
        QVERIFY2(m.hasMatch(), qPrintable(run.out));
        // Kept so that later tests and cleanupTestCase use the new password.
        m_comptes[3].second = m.captured(1);
        const QRegularExpression nou(
            QStringLiteral("^  nou \\(code 20\\): account (\\w+), password (\\w+)$"),
            QRegularExpression::MultilineOption);
        const auto n = nou.match(run.out);
        QVERIFY2(n.hasMatch(), qPrintable(run.out));
        m_comptes[20] = { n.captured(1), n.captured(2) };
        // Just two passwords are printed, so no other account changed.
        QCOMPARE(run.out.count(u"password"), 3); // the heading and the two
        QVERIFY(attach(anna, m_comptes.value(3).second)->isAlive());
        QVERIFY(attach(m_comptes.value(20).first, m_comptes.value(20).second)->isAlive());
    }

    // The administrator, with his own account and its role, makes, changes and removes a
    // user's account through the service manager; a person of another level is refused and
    // nothing is made.
    void administrationThroughServices()
    {
        // The administrator's account, asking for the RDB$ADMIN role.
        const fb::ServiceParams admin = services(1);
        const QString nom = QString::fromUtf8(kPersones[1].nom); // taken by code 2
        const QString compte = crearCompte(admin, nom, 21, QStringLiteral("primera"), false);
        m_comptes[21] = { compte, QStringLiteral("primera") };
        // Code 21 takes a name already used by code 2, so the account is nomCompte's name for code
        // 2 followed by _21.
        QCOMPARE(compte, nomCompte(nom, 2) + QStringLiteral("_21"));
        QVERIFY(attach(compte, QStringLiteral("primera"))->isAlive());

        fb::Attachment &adm = person(1);
        // outcome takes no parameters, so the name goes into the text as a quoted literal.
        QCOMPARE(outcome(adm,
                     QStringLiteral(R"(insert into "VUsuaris" values (21, ?, 1, '0.0.0.0', 0))")
                         .replace(u'?', QStringLiteral("'homònima'"))),
            QStringLiteral("1"));
        // Links the account to user 21; attached as that account, UsuariConnectat then shows
        // homònima.
        QCOMPARE(
            outcome(adm,
                QStringLiteral(R"(insert into "VComptesUsuaris" values (21, '%1'))").arg(compte)),
            QStringLiteral("1"));
        QCOMPARE(test::Sql::value(*attach(compte, QStringLiteral("primera")),
                     QStringLiteral(R"(select "Nom" from "UsuariConnectat")"))
                     .toString(),
            QStringLiteral("homònima"));

        // The old password stops working once the new one is set.
        canviarClauCompte(admin, compte, QStringLiteral("segona"));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, attach(compte, QStringLiteral("primera")));
        QVERIFY(attach(compte, QStringLiteral("segona"))->isAlive());
        // sec$admin follows ferAdministrador on and then off.
        QVERIFY(!isServerAdmin(compte));
        ferAdministrador(admin, compte, true);
        QVERIFY(isServerAdmin(compte));
        ferAdministrador(admin, compte, false);
        QVERIFY(!isServerAdmin(compte));

        // Núria, level 5, with the role asked for and without it.
        for (const QString &role : { QStringLiteral("RDB$ADMIN"), QString() }) {
            fb::ServiceParams nuria = services(2);
            nuria.role = role;
            // Both with the role and without it the attempt fails for want of a right, and no
            // account is made.
            try {
                crearCompte(nuria, QStringLiteral("intrús"), 22, QStringLiteral("x"), true);
                QFAIL("a person of level 5 made an account");
            } catch (const fb::DbError &e) {
                QVERIFY2(e.isRightMissing(), qPrintable(e.message()));
            }
            QVERIFY(!accountExists(nomCompte(QStringLiteral("intrús"), 22)));
            QVERIFY_THROWS_EXCEPTION(fb::DbError, eliminarCompte(nuria, compte));
            QVERIFY_THROWS_EXCEPTION(
                fb::DbError, canviarClauCompte(nuria, compte, QStringLiteral("meva")));
            // The account made above still opens with its second password.
            QVERIFY(attach(compte, QStringLiteral("segona"))->isAlive());
        }
        // A name the program never makes goes nowhere near the server.
        QVERIFY_THROWS_EXCEPTION(
            fb::DbError, eliminarCompte(admin, QStringLiteral("VZ_A; DROP USER SYSDBA")));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, eliminarCompte(admin, QStringLiteral("SYSDBA ")));

        // Removed here, so cleanupTestCase finds it gone and skips it.
        eliminarCompte(admin, compte);
        QVERIFY(!accountExists(compte));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, attach(compte, QStringLiteral("segona")));
    }

    // Level 10 and the role for accounts go together, whoever changed the level since.
    void administratorsRoleFollowsTheLevel()
    {
        // The first run made code 1, at level 10, a server administrator, but not Cap at 8.
        QVERIFY(isServerAdmin(m_comptes.value(1).first));
        QVERIFY(!isServerAdmin(m_comptes.value(4).first));
        auto owner = attach(m_server.account(), m_server.accountPassword());
        // Cap is raised to 10 and then set back to 8. Each run reports a change for Cap's account,
        // and the role follows his level both times.
        for (int nivell : { 10, 8 }) {
            test::Sql::exec(*owner,
                QStringLiteral(R"(update "Usuaris" set "Nivell" = ? where "Codi" = 4)"),
                { nivell });
            const test::ProgramRun run = convert();
            QVERIFY2(run.succeeded(), qPrintable(run.err));
            QVERIFY2(run.out.contains(m_comptes.value(4).first + QStringLiteral(" may ")),
                qPrintable(run.out));
            QCOMPARE(isServerAdmin(m_comptes.value(4).first), nivell == 10);
        }
        // Code 1 keeps the role throughout.
        QVERIFY(isServerAdmin(m_comptes.value(1).first));
    }

    void refusesTheEmbeddedEngine()
    {
        // Given the database's file path instead of the server's connection text, the tool stops
        // with exit code 1.
        const test::ProgramRun run
            = test::ProgramRun::vuzedaDb({ QStringLiteral("accounts"), m_db->path() },
                test::ProgramRun::withVariable(
                    QStringLiteral("ISC_PASSWORD"), m_server.sysdbaPassword));
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"on a server"), qPrintable(run.err));
    }

private:
    // Connection text for the test database on the private server, built by Connexio::textConnexio
    // from the server and m_db's folder.
    QString database() const { return Connexio::textConnexio(m_server.server(), m_db->folder()); }

    std::unique_ptr<fb::Attachment> attach(const QString &user, const QString &password) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = user;
        p.password = password;
        return fb::Attachment::attach(p);
    }

    // Attaches each code once and keeps the attachment in m_attachments until the test object
    // goes, so data rows reuse it. Code 0 is the list account, opened with m_clauLlista.
    fb::Attachment &person(int who)
    {
        std::unique_ptr<fb::Attachment> &att = m_attachments[who];
        if (!att) {
            att = who == 0 ? attach(compteLlista(), m_clauLlista)
                           : attach(m_comptes.value(who).first, m_comptes.value(who).second);
        }
        return *att;
    }

    // Runs vuzeda-db accounts on the server database with the SYSDBA password in ISC_PASSWORD and
    // ISC_USER taken out of the environment.
    test::ProgramRun convert() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ISC_PASSWORD"), m_server.sysdbaPassword);
        env.remove(QStringLiteral("ISC_USER"));
        return test::ProgramRun::vuzedaDb({ QStringLiteral("accounts"), database() }, env);
    }

    // Server, account and password of who, asking for the RDB$ADMIN role; a caller may clear role
    // afterwards.
    fb::ServiceParams services(int who) const
    {
        return { m_server.server(), m_comptes.value(who).first, m_comptes.value(who).second,
            QStringLiteral("RDB$ADMIN") };
    }

    // Reads one value of sql, with its ? bound to compte, through a new SYSDBA attachment.
    QVariant securityValue(const QString &sql, const QString &compte) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        return test::Sql::value(*fb::Attachment::attach(p), sql, { compte });
    }
    bool accountExists(const QString &compte) const
    {
        return securityValue(
                   QStringLiteral("select count(*) from sec$users where sec$user_name = ?"), compte)
                   .toInt()
            > 0;
    }
    // The sec$admin flag of the account as listed in sec$users.
    bool isServerAdmin(const QString &compte) const
    {
        return securityValue(
            QStringLiteral("select sec$admin from sec$users where sec$user_name = ?"), compte)
            .toBool();
    }

    // Drops a server account only when sec$users lists it, so a name that is already gone is no
    // error.
    void dropAccount(const QString &compte) const
    {
        fb::ConnectParams p;
        p.database = database();
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        auto sysdba = fb::Attachment::attach(p);
        if (test::Sql::value(*sysdba,
                QStringLiteral("select count(*) from sec$users where sec$user_name = ?"),
                { compte })
                .toInt()
            > 0)
            test::Sql::exec(*sysdba, QStringLiteral("drop user %1").arg(compte));
    }

    test::PrivateServer m_server;
    std::unique_ptr<test::TestDb> m_db;
    QMap<int, QPair<QString, QString>> m_comptes; // code: account, password
    // The list account's password, read from the first run's ClauLlista line.
    QString m_clauLlista;
    // One attachment per person code, filled by person.
    std::map<int, std::unique_ptr<fb::Attachment>> m_attachments;
};

QTEST_GUILESS_MAIN(TstSharedComptes)

#include "tst_shared_comptes.moc"
