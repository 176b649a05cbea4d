// The shipped schema: keys, checks and triggers as the program's account meets them.

#include "data/fb/FbDatabase.h"
#include "data/fb/Schema.h"
#include "kit/TestDb.h"

#include <QtTest>

using namespace vz;
using namespace vz::fb;

// All slots share one database and one attachment made in initTestCase; the rows seeded there are
// what the refusal rows collide with, so that seed and the data rows must change together.
class TstFbSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void refusalsNameTheirConstraint_data();
    void refusalsNameTheirConstraint();
    void everyConstraintIsNamedForTheUser();
    void newCodesComeFromTheDatabase_data();
    void newCodesComeFromTheDatabase();
    void contactGroupHasNoForeignKey();
    void onlyTheProgramAccountIsGranted();
    void accountMustBePlainIdentifier_data();
    void accountMustBePlainIdentifier();

private:
    // Executes one statement in its own transaction and commits it at once, so the seed rows are
    // visible to every later slot.
    void run(const QString &sql, const QVariantList &params = {});

    // Members are destroyed in reverse order of declaration, so m_att goes before the database it
    // belongs to.
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<Attachment> m_att;
};

void TstFbSchema::initTestCase()
{
    m_db = std::make_unique<test::TestDb>();
    m_att = m_db->attach(); // the program's account, through its grants
    // User 1 gets both a diary entry and a comment; user 2 gets only a comment, so deleting user 2
    // can trip only the comments key. Contact 500 and group 500 exist for the duplicate-code rows.
    run(QStringLiteral("insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", "
                       "\"altres\") values (1, 'admin', 'x', 10, '0.0.0.0', 0)"));
    run(QStringLiteral("insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\") "
                       "values (1, date '2024-03-01', time '09:00', 'Reunió')"));
    run(QStringLiteral("insert into \"Cometaris\" (\"Usuari\", \"Dia\", \"Com1\") "
                       "values (1, date '2024-03-01', 'Trucar')"));
    run(QStringLiteral("insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", "
                       "\"altres\") values (2, 'Berta', 'x', 1, '0.0.0.0', 0)"));
    run(QStringLiteral("insert into \"Cometaris\" (\"Usuari\", \"Dia\", \"Com2\") "
                       "values (2, date '2024-03-01', 'Només un comentari')"));
    run(QStringLiteral("insert into \"Contactes\" (\"Codi\", \"Nom\", \"Grup\", \"Usuari\") "
                       "values (500, 'Anna', 0, 0)"));
    run(QStringLiteral(
        "insert into \"GrupContactes\" (\"Codi\", \"Grup\") values (500, 'Clients')"));
}

void TstFbSchema::run(const QString &sql, const QVariantList &params)
{
    auto tr = m_att->begin(false);
    m_att->prepare(sql).execute(*tr, params);
    tr->commit();
}

void TstFbSchema::refusalsNameTheirConstraint_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("constraint");

    // %1 is the code, %2 the level, %3 the visibility; code 1 is taken by the seed, code 3 is
    // free, so the level and visibility rows reach their checks instead of the key.
    const QString user = QStringLiteral(
        "insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", \"altres\") "
        "values (%1, 'u', 'x', %2, '0.0.0.0', %3)");
    QTest::newRow("user code") << user.arg(1).arg(1).arg(0) << "PK_CODI_D_USUARI_REPETIT";
    QTest::newRow("negative level") << user.arg(3).arg(-1).arg(0) << "CHK_NIVELL_NO_NEGATIU";
    QTest::newRow("negative visibility") << user.arg(3).arg(1).arg(-1) << "CHK_ALTRES_NO_NEGATIU";

    const QString diary
        = QStringLiteral("insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Avis\") "
                         "values (%1, date '2024-03-01', time '%2', %3)");
    // arg with two strings fills %2 and %3; 09:00 for user 1 repeats the seeded slot, user 9 does
    // not exist, and a lowercase 's' at a free hour is refused by the alarm check.
    QTest::newRow("diary slot") << diary.arg(1).arg("09:00", "null")
                                << "PK_HORA_DEL_DIARI_REPETIDA";
    QTest::newRow("diary of no user")
        << diary.arg(9).arg("10:00", "null") << "FK_USUARI_AMB_AGENDA";
    QTest::newRow("diary alarm") << diary.arg(1).arg("11:00", "'s'") << "CHK_AVIS_S_O_N";
    // User 1 has both a diary entry and a comment, and the expected name is the diary key.
    QTest::newRow("user with diary") << "delete from \"Usuaris\" where \"Codi\" = 1"
                                     << "FK_USUARI_AMB_AGENDA";
    QTest::newRow("user with comments") << "delete from \"Usuaris\" where \"Codi\" = 2"
                                        << "FK_USUARI_AMB_COMENTARIS";

    const QString comment
        = QStringLiteral("insert into \"Cometaris\" (\"Usuari\", \"Dia\", \"Avis1\", \"Avis2\") "
                         "values (%1, date '%2', %3, %4)");
    // 2024-03-01 repeats user 1's seeded comment day; the other rows use the free day 2024-03-02
    // so only the named check can fire, and an empty string is refused like 'X'.
    QTest::newRow("comment day") << comment.arg(1).arg("2024-03-01", "null", "null")
                                 << "PK_COMENTARI_DEL_DIA_REPETIT";
    QTest::newRow("comment of no user")
        << comment.arg(9).arg("2024-03-02", "null", "null") << "FK_USUARI_AMB_COMENTARIS";
    QTest::newRow("comment alarm 1")
        << comment.arg(1).arg("2024-03-02", "'X'", "'N'") << "CHK_AVIS_1_S_O_N";
    QTest::newRow("comment alarm 2")
        << comment.arg(1).arg("2024-03-02", "'S'", "''") << "CHK_AVIS_2_S_O_N";

    QTest::newRow("contact code") << "insert into \"Contactes\" (\"Codi\", \"Nom\", \"Grup\", "
                                     "\"Usuari\") values (500, 'B', 0, 0)"
                                  << "PK_CODI_DE_CONTACTE_REPETIT";
    QTest::newRow("group code")
        << "insert into \"GrupContactes\" (\"Codi\", \"Grup\") values (500, 'Altres')"
        << "PK_CODI_DE_GRUP_REPETIT";
}

void TstFbSchema::refusalsNameTheirConstraint()
{
    QFETCH(QString, sql);
    QFETCH(QString, constraint);
    // The transaction is never committed.
    auto tr = m_att->begin(false);
    try {
        m_att->prepare(sql).execute(*tr);
        QFAIL("the database accepted the row");
    } catch (const DbError &e) {
        // Keys quote the name; checks do not (the engine's own wording).
        const QRegularExpression name(QStringLiteral("(^|[\\s\"])%1($|[\\s\"])").arg(constraint));
        QVERIFY2(e.message().contains(name), qPrintable(e.message()));
    }
}

// Reads every primary key, foreign key and check from the system table and requires its type's
// prefix followed by non-empty words with no double underscore.
void TstFbSchema::everyConstraintIsNamedForTheUser()
{
    auto tr = m_att->begin(true);
    auto cur = m_att
                   ->prepare(QStringLiteral(
                       "select trim(rdb$constraint_name), trim(rdb$constraint_type) from "
                       "rdb$relation_constraints "
                       "where rdb$constraint_type in ('PRIMARY KEY', 'FOREIGN KEY', 'CHECK')"))
                   .open(*tr);
    const QHash<QString, QString> prefixes { { "PRIMARY KEY", "PK_" }, { "FOREIGN KEY", "FK_" },
        { "CHECK", "CHK_" } };
    int count = 0;
    while (cur->next()) {
        const QString name = cur->value(0).toString();
        const QString prefix = prefixes.value(cur->value(1).toString());
        QVERIFY2(name.startsWith(prefix), qPrintable(name));
        const QString words = name.mid(prefix.size());
        QVERIFY2(!words.isEmpty() && !words.contains(QLatin1String("__")), qPrintable(name));
        ++count;
    }
    // Guards against a query that matches nothing and so checks nothing.
    QVERIFY(count > 0);
}

void TstFbSchema::newCodesComeFromTheDatabase_data()
{
    QTest::addColumn<QString>("insert");
    const QString contact
        = QStringLiteral("insert into \"Contactes\" (\"Codi\", \"Nom\", \"Grup\", \"Usuari\") "
                         "values (:Codi, 'Nou', 0, 0) returning \"Codi\"");
    const QString group = QStringLiteral("insert into \"GrupContactes\" (\"Codi\", \"Grup\") "
                                         "values (:Codi, 'Nou') returning \"Codi\"");
    QTest::newRow("contact") << contact;
    QTest::newRow("group") << group;
}

// Sending -1 or null for the code must yield a database-assigned code, rising with each insert,
// while a real code such as 7000 is stored as sent.
void TstFbSchema::newCodesComeFromTheDatabase()
{
    QFETCH(QString, insert);
    auto tr = m_att->begin(false);
    Statement &st = m_att->prepare(insert);
    // Reopens the same prepared statement with one parameter; -99 when no row comes back makes the
    // first > 0 check fail.
    auto codeFor = [&](const QVariant &sent) {
        auto cur = st.open(*tr, { sent });
        return cur->next() ? cur->value(0).toInt() : -99;
    };
    const int first = codeFor(-1);
    const int second = codeFor(-1);
    const int fromNull = codeFor(QVariant());
    QVERIFY(first > 0);
    QVERIFY(second > first);
    QVERIFY(fromNull > second);
    QCOMPARE(codeFor(7000), 7000); // a real code is kept
    tr->commit();
}

// Group 12345 exists nowhere, yet the insert must not throw, because no key ties contacts to
// groups.
void TstFbSchema::contactGroupHasNoForeignKey()
{
    run(QStringLiteral("insert into \"Contactes\" (\"Codi\", \"Nom\", CP, \"Grup\", \"Usuari\") "
                       "values (-1, 'Sense grup', '08001', :Grup, 1)"),
        { 12345 });
}

void TstFbSchema::onlyTheProgramAccountIsGranted()
{
    // An account other than the program's can attach but must get DbError when reading Usuaris.
    auto other = m_db->attach(QStringLiteral("INTRUS"));
    auto tr = other->begin(true);
    QVERIFY_THROWS_EXCEPTION(
        DbError, other->prepare(QStringLiteral("select \"Nom\" from \"Usuaris\"")).open(*tr));
}

// Only plain identifiers are accepted: letters, digits and underscore not led by a digit; empty,
// blanks, semicolons, quotes and 32 characters are refused.
void TstFbSchema::accountMustBePlainIdentifier_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("default") << "MORVEL" << true;
    QTest::newRow("digits and underscore") << "Agenda_2" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("statement") << "MORVEL; DROP TABLE \"Usuaris\"" << false;
    QTest::newRow("quoted") << "\"MORVEL\"" << false;
    QTest::newRow("leading digit") << "1MORVEL" << false;
    QTest::newRow("blank") << "MOR VEL" << false;
    QTest::newRow("too long") << QString(32, u'A') << false;
}

void TstFbSchema::accountMustBePlainIdentifier()
{
    QFETCH(QString, account);
    QFETCH(bool, accepted);
    // Schema::forAccount replaces %ACCOUNT% with the account as given, unquoted, which is why
    // anything but a plain identifier must throw.
    const QString script = QStringLiteral("GRANT ALL ON \"Diari\" TO %ACCOUNT%;");
    if (accepted) {
        QCOMPARE(Schema::forAccount(script, account),
            QStringLiteral("GRANT ALL ON \"Diari\" TO ") + account + u';');
    } else {
        QVERIFY_THROWS_EXCEPTION(DbError, Schema::forAccount(script, account));
    }
}

QTEST_GUILESS_MAIN(TstFbSchema)
#include "tst_fbschema.moc"
