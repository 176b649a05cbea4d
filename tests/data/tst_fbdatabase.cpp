// The Firebird wrapper against the real embedded engine.

#include "data/fb/FbDatabase.h"
#include "data/fb/SqlText.h"
#include "kit/TestDb.h"

#include <QDateTime>
#include <QtTest>

using namespace vz;
using namespace vz::fb;

// Every test shares one database and one attachment made in initTestCase, so rows in "Tipus" pile
// up across tests; each test writes its own Id range (roundTrip from 1 upwards, then 1000s, 2000,
// 3000s, 4000s) so primary keys never clash.
class TstFbDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void createdDatabaseSettings();
    void roundTrip_data();
    void roundTrip();
    void namedParameters_data();
    void namedParameters();
    void splitScript_data();
    void splitScript();
    void withRelations_data();
    void withRelations();
    void statementReusedAcrossTransactions();
    void readOnlyTransactionRefusesWrites();
    void uncommittedWorkIsRolledBack();
    void engineErrorsCarryTheirMessage();
    void cursorEndsWithItsTransaction();
    void objectsMayOutliveTheirAttachment();
    void wrongParameterCountIsRefused();

private:
    // Declared before m_att, so it is destroyed after the attachment that uses it.
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Attachment> m_att;
};

void TstFbDatabase::initTestCase()
{
    m_db = std::make_unique<test::TestDb>();
    m_att = m_db->attach(QStringLiteral("SYSDBA"));
    auto tr = m_att->begin(false);
    // One column per engine type the round trip checks, keyed by Id so each row reads back only
    // its own value while its other columns stay null.
    m_att->executeImmediate(*tr,
        QStringLiteral(
            "create table \"Tipus\" (\"Id\" integer not null primary key, \"S\" smallint, "
            "\"I\" integer, \"B\" bigint, \"D\" date, \"T\" time, \"TS\" timestamp, "
            "\"F\" double precision, \"FL\" float, \"N\" numeric(9,2), \"V\" varchar(10), "
            "\"C\" char(5), \"BO\" boolean)"));
    // Later transactions can use the table only once this DDL is committed.
    tr->commit();
}

void TstFbDatabase::createdDatabaseSettings()
{
    auto tr = m_att->begin(true);
    // The character set name comes back as a padded CHAR, hence the trim before comparing it to
    // "ISO8859_1".
    auto cur = m_att
                   ->prepare(QStringLiteral(
                       "select trim(d.rdb$character_set_name), m.mon$sql_dialect, m.mon$page_size "
                       "from rdb$database d cross join mon$database m"))
                   .open(*tr);
    QVERIFY(cur->next());
    QCOMPARE(cur->value(0), QVariant(QStringLiteral("ISO8859_1")));
    QCOMPARE(cur->value(1).toInt(), 3);
    QCOMPARE(cur->value(2).toInt(), 8192);
}

// Each row writes sent into column and expects expected back, with the same type id, not only an
// equal value.
void TstFbDatabase::roundTrip_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("sent");
    QTest::addColumn<QVariant>("expected");

    const QDate d(2024, 2, 29);
    const QTime t(23, 59, 58, 987);
    QTest::newRow("smallint") << "S" << QVariant(-32768) << QVariant(-32768);
    QTest::newRow("integer") << "I" << QVariant(2147483647) << QVariant(2147483647);
    // 9007199254740993 is 2^53 + 1, which no double holds exactly, so any pass through a double
    // would come back as 9007199254740992.
    QTest::newRow("bigint") << "B" << QVariant(Q_INT64_C(9007199254740993))
                            << QVariant(Q_INT64_C(9007199254740993));
    // Text is converted to the column's type on the way in: "42" is stored as the integer 42.
    QTest::newRow("integer from text") << "I" << QVariant(QStringLiteral("42")) << QVariant(42);
    QTest::newRow("date") << "D" << QVariant(d) << QVariant(d);
    // 1858-11-17 is the day from which Firebird counts dates, so it is stored as day zero.
    QTest::newRow("date of epoch")
        << "D" << QVariant(QDate(1858, 11, 17)) << QVariant(QDate(1858, 11, 17));
    QTest::newRow("time ms") << "T" << QVariant(t) << QVariant(t);
    QTest::newRow("timestamp") << "TS" << QVariant(QDateTime(d, t)) << QVariant(QDateTime(d, t));
    // A date sent to a timestamp column reads back as midnight of that day.
    QTest::newRow("timestamp from date")
        << "TS" << QVariant(d) << QVariant(QDateTime(d, QTime(0, 0)));
    // -1234.5625, 0.5 and 12.25 are exact in binary, so exact equality holds after the trip.
    QTest::newRow("double") << "F" << QVariant(-1234.5625) << QVariant(-1234.5625);
    QTest::newRow("float") << "FL" << QVariant(0.5) << QVariant(0.5);
    QTest::newRow("numeric") << "N" << QVariant(12.25) << QVariant(12.25);
    QTest::newRow("boolean") << "BO" << QVariant(true) << QVariant(true);
    QTest::newRow("latin-1 text") << "V" << QVariant(QStringLiteral("Col·lè ñÿ"))
                                  << QVariant(QStringLiteral("Col·lè ñÿ"));
    QTest::newRow("windows-1252 beyond latin-1")
        << "V" << QVariant(QStringLiteral("5 € – Œ")) << QVariant(QStringLiteral("5 € – Œ"));
    // A character the connection's code page cannot hold comes back as '?', not as an error.
    QTest::newRow("outside windows-1252")
        << "V" << QVariant(QStringLiteral("5 Ω")) << QVariant(QStringLiteral("5 ?"));
    // Thirteen characters into varchar(10) are cut to the first ten rather than refused.
    QTest::newRow("overlong varchar cut") << "V" << QVariant(QStringLiteral("0123456789àbc"))
                                          << QVariant(QStringLiteral("0123456789"));
    // char(5) stores "ab" padded to five characters but reads it back without the trailing spaces.
    QTest::newRow("char loses padding")
        << "C" << QVariant(QStringLiteral("ab")) << QVariant(QStringLiteral("ab"));
    QTest::newRow("overlong char cut")
        << "C" << QVariant(QStringLiteral("àbcdefg")) << QVariant(QStringLiteral("àbcde"));
    QTest::newRow("empty text is not null")
        << "V" << QVariant(QString("")) << QVariant(QString(""));

    // An invalid QVariant is stored as SQL null and reads back as a null of the column's Qt type;
    // smallint S reads as Int, so the type ids still match.
    const struct
    {
        const char *column;
        QMetaType::Type type;
    } nulls[] = { { "S", QMetaType::Int }, { "B", QMetaType::LongLong }, { "D", QMetaType::QDate },
        { "T", QMetaType::QTime }, { "TS", QMetaType::QDateTime }, { "F", QMetaType::Double },
        { "V", QMetaType::QString }, { "C", QMetaType::QString }, { "BO", QMetaType::Bool } };
    for (const auto &n : nulls) {
        QTest::addRow("null %s", n.column) << n.column << QVariant() << QVariant(QMetaType(n.type));
    }
    // A typed null sent goes in as null too.
    QTest::newRow("typed null") << "I" << QVariant(QMetaType(QMetaType::Int))
                                << QVariant(QMetaType(QMetaType::Int));
}

void TstFbDatabase::roundTrip()
{
    QFETCH(QString, column);
    QFETCH(QVariant, sent);
    QFETCH(QVariant, expected);

    // Static, so each data row gets a fresh key in the table that persists across rows.
    static int id = 0;
    ++id;
    auto tr = m_att->begin(false);
    Statement &ins = m_att->prepare(
        QStringLiteral("insert into \"Tipus\" (\"Id\", \"%1\") values (:Id, :Value)").arg(column));
    // The list binds by position: id to :Id, sent to :Value; execute returns the rows affected.
    QCOMPARE(ins.execute(*tr, { id, sent }), 1);
    tr->commit();

    auto rd = m_att->begin(true);
    Statement &sel = m_att->prepare(
        QStringLiteral("select \"%1\" from \"Tipus\" where \"Id\" = :Id").arg(column));
    auto cur = sel.open(*rd, { id });
    QVERIFY(cur->next());
    const QVariant got = cur->value(0);
    QCOMPARE(got.typeId(), expected.typeId());
    QCOMPARE(got.isNull(), expected.isNull());
    QCOMPARE(got, expected);
    // The statement reports the same type for the column as the value read back, so callers know
    // it before fetching.
    QCOMPARE(sel.columns().at(0).type, QMetaType::Type(expected.typeId()));
    QVERIFY(!cur->next());
}

// positional turns each :name outside quotes, double quotes and comments into ?, listing the names
// in marker order; a bare ? gets an empty name and a repeated name is listed once per marker.
void TstFbDatabase::namedParameters_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("positional");
    QTest::addColumn<QStringList>("names");

    QTest::newRow("two names") << "select 1 from t where a = :Usuari and b=:Dia"
                               << "select 1 from t where a = ? and b=?"
                               << QStringList { "Usuari", "Dia" };
    QTest::newRow("inside quotes")
        << "select ':x', \"a:b\" from t where c = :C"
        << "select ':x', \"a:b\" from t where c = ?" << QStringList { "C" };
    QTest::newRow("doubled quote")
        << "select 'it''s :no' from t where d = :D1"
        << "select 'it''s :no' from t where d = ?" << QStringList { "D1" };
    QTest::newRow("comments") << "select 1 -- :a\nfrom t /* :b */ where e=:E"
                              << "select 1 -- :a\nfrom t /* :b */ where e=?" << QStringList { "E" };
    QTest::newRow("bare marker") << "insert into t values (?, :B)"
                                 << "insert into t values (?, ?)" << QStringList { "", "B" };
    QTest::newRow("repeated name") << "where a >= :Codi1 and a <= :Codi1"
                                   << "where a >= ? and a <= ?" << QStringList { "Codi1", "Codi1" };
}

void TstFbDatabase::namedParameters()
{
    QFETCH(QString, sql);
    QFETCH(QString, positional);
    QFETCH(QStringList, names);
    const SqlText::Positional p = SqlText::positional(sql);
    QCOMPARE(p.sql, positional);
    QCOMPARE(p.names, names);
}

// Statements split at ; outside text and comments, with terminators and blank lines dropped; a
// line of ^ ends a trigger whose body holds semicolons, a final statement needs no terminator, and
// a comment-only tail yields nothing.
void TstFbDatabase::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");

    QTest::newRow("plain") << "create table a (x int);\n\ncreate index i on a (x);"
                           << QStringList { "create table a (x int)", "create index i on a (x)" };
    QTest::newRow("semicolons in text and comments")
        << "-- first; not a statement\ninsert into a values (';');\n/* ; */"
        << QStringList { "insert into a values (';')" };
    QTest::newRow("trigger body")
        << "create trigger t for a before insert as\nbegin\n  new.x = 1;\nend\n^\ngrant all on a "
           "to u;"
        << QStringList { "create trigger t for a before insert as\nbegin\n  new.x = 1;\nend",
               "grant all on a to u" };
    QTest::newRow("missing last terminator")
        << "select 1 from rdb$database" << QStringList { "select 1 from rdb$database" };
}

void TstFbDatabase::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(SqlText::splitScript(script), statements);
}

// Only quoted names equal to a key are replaced; literals, comments and longer names such as
// "Diaris" stay; a plan clause is removed with its nested parentheses when a table is renamed,
// leaving the two spaces around it.
void TstFbDatabase::withRelations_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::newRow("quoted names only, not literals, comments or other names")
        << R"(select "Nota", 'Diari' from "Diari" d join "Usuaris" u on u."Codi" = d."Usuari" -- "Diari")"
        << R"(select "Nota", 'Diari' from "VDiari" d join "VUsuaris" u on u."Codi" = d."Usuari" -- "Diari")";
    QTest::newRow("a qualified column follows its table")
        << R"(select (select g."Grup" from "GrupX" g where g."Codi" = "Diari"."Nota") from "Diari")"
        << R"(select (select g."Grup" from "GrupX" g where g."Codi" = "VDiari"."Nota") from "VDiari")";
    QTest::newRow("a table's plan goes, parentheses counted")
        << R"(select 1 from "Diari" where "Dia" = ? plan ("Diari" index (PK_X)) union all select 2 from rdb$database)"
        << R"(select 1 from "VDiari" where "Dia" = ?  union all select 2 from rdb$database)";
    QTest::newRow("nothing renamed: the text as it was, its plan too")
        << R"(select "Planning" from "Altres" plan ("Altres" natural))"
        << R"(select "Planning" from "Altres" plan ("Altres" natural))";
    QTest::newRow("a name that only contains one") << R"(select 1 from "Diaris")"
                                                   << R"(select 1 from "Diaris")";
}

void TstFbDatabase::withRelations()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    const QHash<QString, QString> relations { { QStringLiteral("Diari"), QStringLiteral("VDiari") },
        { QStringLiteral("Usuaris"), QStringLiteral("VUsuaris") } };
    QCOMPARE(SqlText::withRelations(sql, relations), expected);
}

void TstFbDatabase::statementReusedAcrossTransactions()
{
    const QString sql = QStringLiteral("insert into \"Tipus\" (\"Id\", \"V\") values (:Id, :V)");
    // Preparing the same text again returns the same Statement object, not a new one.
    Statement &ins = m_att->prepare(sql);
    QCOMPARE(&m_att->prepare(sql), &ins);
    QCOMPARE(ins.paramNames(), (QStringList { "Id", "V" }));
    // The second parameter's length, 10, is taken from the varchar(10) column.
    QCOMPARE(ins.params().at(1).length, 10);
    // Each insert uses a new transaction, so the statement must stay usable after each commit.
    for (int i = 0; i < 3; ++i) {
        auto tr = m_att->begin(false);
        ins.execute(*tr, { 1000 + i, QStringLiteral("tr %1").arg(i) });
        tr->commit();
    }
    auto rd = m_att->begin(true);
    auto cur
        = m_att
              ->prepare(QStringLiteral(
                  "select \"V\" from \"Tipus\" where \"Id\" between 1000 and 1002 order by \"Id\""))
              .open(*rd);
    QStringList seen;
    while (cur->next())
        seen << cur->value(0).toString();
    QCOMPARE(seen, (QStringList { "tr 0", "tr 1", "tr 2" }));
}

void TstFbDatabase::readOnlyTransactionRefusesWrites()
{
    auto tr = m_att->begin(true);
    Statement &ins = m_att->prepare(QStringLiteral("insert into \"Tipus\" (\"Id\") values (:Id)"));
    try {
        // The engine refuses the write; the error carries its code and text and is not classed as
        // a network error.
        ins.execute(*tr, { 2000 });
        QFAIL("a read-only transaction wrote");
    } catch (const DbError &e) {
        QVERIFY2(e.message().contains(QLatin1String("read-only")), qPrintable(e.message()));
        QVERIFY(e.gdsCode() != 0);
        QVERIFY(!e.message().isEmpty());
        QVERIFY(!e.isNetworkError());
    }
}

void TstFbDatabase::uncommittedWorkIsRolledBack()
{
    Statement &ins = m_att->prepare(QStringLiteral("insert into \"Tipus\" (\"Id\") values (:Id)"));
    {
        auto tr = m_att->begin(false);
        ins.execute(*tr, { 3000 });
    }
    auto tr = m_att->begin(false);
    ins.execute(*tr, { 3001 });
    tr->rollback();
    QVERIFY(!tr->isActive());

    auto rd = m_att->begin(true);
    auto cur = m_att
                   ->prepare(QStringLiteral(
                       "select count(*) from \"Tipus\" where \"Id\" in (3000, 3001)"))
                   .open(*rd);
    QVERIFY(cur->next());
    // count(*) comes back as a 64-bit integer, hence qlonglong.
    QCOMPARE(cur->value(0), QVariant(qlonglong(0)));
}

void TstFbDatabase::engineErrorsCarryTheirMessage()
{
    try {
        m_att->prepare(QStringLiteral("select nothing from \"NoSuchTable\""));
        QFAIL("prepared a statement on a missing table");
    } catch (const DbError &e) {
        // -204 is the engine's SQL code for an unknown object, and the message names the table.
        QCOMPARE(e.sqlCode(), -204);
        QVERIFY2(e.message().contains(QLatin1String("NoSuchTable")), qPrintable(e.message()));
    }
    auto tr = m_att->begin(false);
    Statement &ins
        = m_att->prepare(QStringLiteral("insert into \"Tipus\" (\"Id\", \"S\") values (:Id, :S)"));
    // 70000 is above smallint's 32767, and "many" is not a number: both fail at execute, not at
    // prepare.
    QVERIFY_THROWS_EXCEPTION(DbError, ins.execute(*tr, { 4000, 70000 })); // out of smallint range
    QVERIFY_THROWS_EXCEPTION(DbError, ins.execute(*tr, { 4001, QStringLiteral("many") }));
    ConnectParams missing = m_db->params();
    missing.database = m_db->folder() + QStringLiteral("missing.fdb");
    try {
        // Attaching to a file that does not exist fails with the file's name in the message.
        Attachment::attach(missing);
        QFAIL("attached a missing file");
    } catch (const DbError &e) {
        QVERIFY(!e.isNetworkError());
        QVERIFY2(e.message().contains(QLatin1String("missing.fdb")), qPrintable(e.message()));
    }
}

// A statement has at most one open cursor: reopening ends the earlier one, and committing ends the
// current one, after which next is false and value is an invalid QVariant.
void TstFbDatabase::cursorEndsWithItsTransaction()
{
    Statement &sel = m_att->prepare(QStringLiteral("select \"Id\" from \"Tipus\""));
    auto tr = m_att->begin(true);
    auto first = sel.open(*tr);
    QVERIFY(first->next());
    auto second = sel.open(*tr); // reopening ends the first cursor
    QVERIFY(!first->next());
    QVERIFY(second->next());
    QCOMPARE(second->columnCount(), 1);
    tr->commit();
    QVERIFY(!second->next());
    QVERIFY(!second->value(0).isValid());
    // Opening on a committed transaction throws instead of starting a new one.
    QVERIFY_THROWS_EXCEPTION(DbError, sel.open(*tr));
}

void TstFbDatabase::objectsMayOutliveTheirAttachment()
{
    auto att = m_db->attach();
    auto tr = att->begin(true);
    auto cur = att->prepare(QStringLiteral("select 1 from rdb$database")).open(*tr);
    // Dropping the attachment ends its transaction and cursor, yet both still answer: the
    // transaction reports inactive and the cursor reports no row instead of throwing.
    att.reset();
    QVERIFY(!tr->isActive());
    QVERIFY(!cur->next());
}

void TstFbDatabase::wrongParameterCountIsRefused()
{
    auto tr = m_att->begin(true);
    Statement &sel = m_att->prepare(QStringLiteral("select 1 from rdb$database where 1 = :One"));
    // Too few values for the markers is refused with DbError, and the same statement still opens
    // with the right count.
    QVERIFY_THROWS_EXCEPTION(DbError, sel.open(*tr, {}));
    auto cur = sel.open(*tr, { 1 });
    QVERIFY(cur->next());
}

QTEST_GUILESS_MAIN(TstFbDatabase)
#include "tst_fbdatabase.moc"
