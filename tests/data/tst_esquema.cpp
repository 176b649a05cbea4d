// The schema's numbered steps: a database made by an earlier version ends, once upgraded by the
// tool or at the program's connect, exactly as a new one, read through the system tables.

#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/Schema.h"

#include "kit/Metadata.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

using namespace vz;

namespace {

const QString kAccount = QStringLiteral("MORVEL");

QString fixture(const char *name)
{
    return QStringLiteral(VUZEDA_SOURCE_DIR "/tests/data/fixtures/") + QLatin1String(name);
}

// A database of an earlier version: its script, then what that version did not have yet.
struct OlderDb
{
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("older.fdb")); }

    OlderDb(const QString &script, const QStringList &drops)
    {
        fb::ConnectParams p;
        p.database = path();
        p.user = QStringLiteral("SYSDBA");
        auto att = fb::Attachment::create(p);
        fb::Schema::apply(*att, fb::Schema::load(script), kAccount);
        for (const QString &drop : drops)
            test::Sql::exec(*att, drop);
    }
    std::unique_ptr<fb::Attachment> attach(const QString &user = QStringLiteral("SYSDBA")) const
    {
        return test::TestDb::attachFile(path(), user);
    }
};

const QStringList kSearchAndSessions = {
    QStringLiteral("drop index IX_DIARI_DIA_DESC"),
    QStringLiteral("drop index IX_COMETARIS_DIA_DESC"),
    QStringLiteral(R"(drop table "DarreresSessions")"),
};
const QStringList kContactsAndOneTrigger = {
    QStringLiteral("drop index IX_CONTACTES_NOM_CI"),
    QStringLiteral("drop index IX_CONTACTES_ALIES_CI"),
    QStringLiteral("drop trigger TRG_COMETARIS_DIA_VIU"),
};

} // namespace

class TstEsquema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::TestDb fresh;
        m_new = test::metadata(*fresh.attach(QStringLiteral("SYSDBA")));
    }

    // Adding a step is one entry: its number follows the last one and its objects are new.
    void stepsFollowOneAnother()
    {
        QSet<QString> noms;
        int numero = 0;
        for (const PasEsquema &pas : passosEsquema()) {
            QCOMPARE(pas.numero, ++numero);
            QVERIFY(!pas.objectes.isEmpty());
            for (const ObjecteEsquema &o : pas.objectes) {
                const QString nom = QLatin1String(o.nom);
                // What a step takes away, an earlier one made.
                QVERIFY2(noms.contains(nom) == o.retirat, o.nom);
                QVERIFY2(o.tipus != TipusObjecte::Columna || nom.count(u'.') == 1, o.nom);
                noms.insert(nom);
            }
        }
    }

    void upgradedEndsAsNew_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("drops");
        QTest::addColumn<bool>("atConnect");
        const QString base = test::TestDb::schemaFile();
        const QString previous = fixture("schema-before-steps.sql");
        QTest::newRow("base schema, upgrade") << base << QStringList() << false;
        QTest::newRow("base schema, at connect") << base << QStringList() << true;
        QTest::newRow("before search and sessions, upgrade")
            << previous << kSearchAndSessions << false;
        QTest::newRow("before search and sessions, at connect")
            << previous << kSearchAndSessions << true;
        QTest::newRow("contacts' indexes and a trigger missing, at connect")
            << previous << kContactsAndOneTrigger << true;
    }

    void upgradedEndsAsNew()
    {
        QFETCH(QString, script);
        QFETCH(QStringList, drops);
        QFETCH(bool, atConnect);

        OlderDb older(script, drops);
        for (int run = 0; run < 2; ++run) { // the second finds everything there
            if (atConnect) {
                // The program's account on the embedded engine, as a desktop opens the file.
                fb::ConnectParams p;
                p.database = older.path();
                p.user = kAccount;
                ampliarBaseDades(*fb::Attachment::attach(p), p, true);
            } else {
                afegirAmpliacions(*older.attach(), kAccount);
            }
            const QStringList actual = test::metadata(*older.attach());
            QVERIFY2(actual == m_new, qPrintable(test::metadataDifference(m_new, actual)));
        }
        for (const PasEsquema &pas : passosEsquema())
            QVERIFY(tePas(*older.attach(kAccount), pas.numero));
    }

    // A later step adds a column to a table, gives a view a new shape (keeping its grant) and
    // takes away a trigger of an earlier step: a database that had the earlier step and a new
    // one end alike, the trigger is never made on the new one, and nothing runs twice.
    void laterStepChangesEarlierObjects()
    {
        const PasEsquema primer { 1, "primer",
            {
                { TipusObjecte::Taula, "ProvaPas", R"(CREATE TABLE "ProvaPas" ("A" INTEGER))" },
                { TipusObjecte::Trigger, "TRG_PROVA_PAS",
                    R"(CREATE TRIGGER TRG_PROVA_PAS FOR "ProvaPas" ACTIVE BEFORE INSERT AS
BEGIN NEW."A" = NEW."A" + 1; END)" },
                { TipusObjecte::Vista, "VProva",
                    R"(CREATE VIEW "VProva" AS SELECT "A" FROM "ProvaPas")", nullptr,
                    R"(GRANT SELECT ON "VProva" TO PUBLIC)" },
            } };
        const PasEsquema segon { 2, "segon",
            {
                { TipusObjecte::Columna, "ProvaPas.B",
                    R"(ALTER TABLE "ProvaPas" ADD "B" INTEGER)" },
                { TipusObjecte::Columna, "VProva.B",
                    R"(CREATE OR ALTER VIEW "VProva" AS SELECT "A", "B" FROM "ProvaPas")" },
                { TipusObjecte::Trigger, "TRG_PROVA_PAS", "DROP TRIGGER TRG_PROVA_PAS", nullptr,
                    nullptr, true },
            } };
        const QList<PasEsquema> tots { primer, segon };

        test::TestDb older;
        afegirPassos(*older.attach(QStringLiteral("SYSDBA")), { primer }, QString());
        QVERIFY(passosComplerts(*older.attach(QStringLiteral("SYSDBA")), { primer }));
        QVERIFY(!passosComplerts(*older.attach(QStringLiteral("SYSDBA")), tots));
        test::TestDb fresh;
        for (test::TestDb *db : { &older, &fresh }) {
            for (int run = 0; run < 2; ++run) {
                afegirPassos(*db->attach(QStringLiteral("SYSDBA")), tots, QString());
                QVERIFY(passosComplerts(*db->attach(QStringLiteral("SYSDBA")), tots));
            }
        }
        const QStringList expected = test::metadata(*fresh.attach(QStringLiteral("SYSDBA")));
        const QStringList actual = test::metadata(*older.attach(QStringLiteral("SYSDBA")));
        QVERIFY2(actual == expected, qPrintable(test::metadataDifference(expected, actual)));

        auto att = older.attach(QStringLiteral("SYSDBA"));
        test::Sql::exec(*att, R"(insert into "ProvaPas" ("A", "B") values (1, 2))");
        QCOMPARE(test::Sql::firstRow(*att, R"(select "A", "B" from "VProva")"),
            QStringLiteral("1|2")); // no trigger added one
        QCOMPARE(test::Sql::value(*att,
                     "select count(*) from RDB$USER_PRIVILEGES where RDB$RELATION_NAME = 'VProva' "
                     "and RDB$USER = 'PUBLIC' and RDB$PRIVILEGE = 'S'")
                     .toInt(),
            1);
    }

    // The history's first table, written by its triggers, is carried into the one that
    // replaced it, in its order (versions of one moment by their old key), once: the copy and
    // the drop commit together. Its triggers are gone, so a save is kept once.
    void historyCarriedOnce()
    {
        OlderDb older(test::TestDb::schemaFile(), {});
        afegirPassos(*older.attach(), passosEsquema().mid(0, pas::ComptesPersonals), kAccount);
        const QString versions = QStringLiteral(
            R"(select "Usuari", "Dia", "Camp", coalesce(cast("Hora" as varchar(13)), '-'),)"
            R"( "Nota", coalesce("NotaAbans", '-'), coalesce("Color", -1), "Compte",)"
            R"( "Moment" from "%1" order by "Moment", %2)");
        QList<QVariantList> before;
        {
            auto att = older.attach(kAccount);
            test::Sql::addUser(*att, 1, QStringLiteral("Montse"));
            test::Sql::exec(*att,
                QStringLiteral(
                    R"(insert into "Diari" values (1, '2026-12-01', '10:00', 'a', 0, 'N'))"));
            test::Sql::exec(*att,
                QStringLiteral(
                    R"(insert into "Cometaris" values (1, '2026-12-01', 'c', null, 'N', null))"));
            for (const char *nota : { "b", "c", "d" })
                test::Sql::exec(*att, QStringLiteral(R"(update "Diari" set "Nota" = ?)"),
                    { QString::fromLatin1(nota) });
            // Two of one moment: their order is the key's.
            test::Sql::exec(*att,
                QStringLiteral(
                    R"(update "Historial" set "Moment" = '2026-12-01 10:00' where "Id" > 3)"));
            before = test::Sql::rows(
                *att, versions.arg(QStringLiteral("Historial"), QStringLiteral(R"("Id")")));
        }
        QCOMPARE(before.size(), 6);
        for (int run = 0; run < 2; ++run) {
            afegirAmpliacions(*older.attach(), kAccount);
            auto att = older.attach(kAccount);
            QCOMPARE(test::Sql::rows(*att,
                         versions.arg(QStringLiteral("Versions"),
                             QStringLiteral(R"("Transaccio", "Ordre")"))),
                before);
        }
        const QStringList actual = test::metadata(*older.attach());
        QVERIFY2(actual == m_new, qPrintable(test::metadataDifference(m_new, actual)));

        auto att = older.attach(kAccount);
        test::Sql::exec(*att, QStringLiteral(R"(update "Diari" set "Nota" = 'e')"));
        QCOMPARE(test::Sql::value(
                     *att, QStringLiteral(R"(select count(*) from "Versions" where "Nota" = 'e')"))
                     .toInt(),
            1);
        QCOMPARE(test::Sql::value(*att,
                     QStringLiteral(R"(select "NotaAbans" from "Versions" where "Nota" = 'e')"))
                     .toString(),
            QStringLiteral("d"));
    }

    // The account of a server's database it does not own adds nothing and says nothing. An
    // index, tried again after some refusals, is refused for a missing right, which is not:
    // the connect stays quick.
    void refusedAtConnectLeftForTheOwner()
    {
        OlderDb older(test::TestDb::schemaFile(), {});
        auto att = older.attach(kAccount);
        fb::ConnectParams p;
        p.database = older.path();
        p.user = kAccount;
        ampliarBaseDades(*att, p, false);
        QSet<QString> retirats;
        for (const PasEsquema &pas : passosEsquema()) {
            for (const ObjecteEsquema &o : pas.objectes) {
                if (o.retirat)
                    retirats.insert(QLatin1String(o.nom));
            }
        }
        for (const PasEsquema &pas : passosEsquema()) {
            // A step whose every object a later one took away lacks nothing.
            const bool tot = std::all_of(pas.objectes.cbegin(), pas.objectes.cend(),
                [&](const ObjecteEsquema &o) { return retirats.contains(QLatin1String(o.nom)); });
            QVERIFY2(tePas(*att, pas.numero) == tot, pas.nom);
            // An index on a table of its own step finds no table, since that was refused.
            const bool ambTaula = std::any_of(pas.objectes.cbegin(), pas.objectes.cend(),
                [](const ObjecteEsquema &o) { return o.tipus == TipusObjecte::Taula; });
            for (const ObjecteEsquema &o : pas.objectes) {
                try {
                    test::Sql::exec(*att, QString::fromLatin1(o.crear));
                    QFAIL(o.nom);
                } catch (const fb::DbError &e) {
                    if (o.tipus == TipusObjecte::Index && !ambTaula)
                        QVERIFY2(e.isRightMissing(), qPrintable(e.message()));
                }
            }
        }
        QVERIFY_THROWS_EXCEPTION(fb::DbError, afegirAmpliacions(*att, QString()));
    }

private:
    QStringList m_new; // a new database's
};

QTEST_GUILESS_MAIN(TstEsquema)

#include "tst_esquema.moc"
