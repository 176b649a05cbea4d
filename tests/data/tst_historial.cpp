// The history's pruning, by the data layer and by vuzeda-db: old versions go, the newest of
// each line and comment stays, whatever its age.

#include "data/diari/Historial.h"
#include "data/fb/FbDatabase.h"

#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QtTest>

using namespace vz;

namespace {

// The day every write lands on, bound to the single ? of each statement that fill runs.
const QDate kDia(2025, 6, 2);

// "slot or comment:note" of every version left, oldest first.
QStringList left(fb::Attachment &att)
{
    QStringList out;
    // The hour is cut by left(5) to hh:mm, as in "10:00:d"; comment versions have no hour and show
    // "com" and their field number instead, as in "com1:vell".
    for (const QVariantList &r :
        test::Sql::rows(att,
            QStringLiteral(
                R"(select coalesce(cast("Hora" as varchar(13)), 'com' || "Camp"), "Nota" from "Versions" order by "Moment", "Transaccio", "Ordre")")))
        out << r.at(0).toString().left(5) + u':' + r.at(1).toString();
    return out;
}

// A day with texts of several ages: each write becomes a version, then aged by `days`.
void write(fb::Attachment &att, const QString &sql, int days)
{
    test::Sql::exec(att, sql, { kDia });
    // Only the last version made is aged: the one that no other beats on Transaccio and then on
    // Ordre. Of the two versions the comment insert makes, the earlier one keeps the current time.
    test::Sql::exec(att,
        QStringLiteral(
            R"(update "Versions" v set "Moment" = dateadd(? day to current_timestamp) where not exists )"
            R"((select 1 from "Versions" n where n."Transaccio" > v."Transaccio")"
            R"( or n."Transaccio" = v."Transaccio" and n."Ordre" > v."Ordre"))"),
        { -days });
}

// Leaves eight versions: the 10:00 line's a, b, c and d at 500, 450, 10 and 2 days, the 09:00
// line's x and y at 480 and 470 days, then com2, empty, at 900 days and com1:vell at the current
// time.
void fill(fb::Attachment &att)
{
    test::Sql::addUser(att, 1, QStringLiteral("Montse"));
    write(att, QStringLiteral(R"(insert into "Diari" values (1, ?, '10:00', 'a', 0, 'N'))"), 500);
    write(att,
        QStringLiteral(R"(update "Diari" set "Nota" = 'b' where "Dia" = ? and "Hora" = '10:00')"),
        450);
    write(att,
        QStringLiteral(R"(update "Diari" set "Nota" = 'c' where "Dia" = ? and "Hora" = '10:00')"),
        10);
    write(att,
        QStringLiteral(R"(update "Diari" set "Nota" = 'd' where "Dia" = ? and "Hora" = '10:00')"),
        2);
    write(att, QStringLiteral(R"(insert into "Diari" values (1, ?, '09:00', 'x', 0, 'N'))"), 480);
    write(att,
        QStringLiteral(R"(update "Diari" set "Nota" = 'y' where "Dia" = ? and "Hora" = '09:00')"),
        470);
    write(att, QStringLiteral(R"(insert into "Cometaris" values (1, ?, 'vell', null, 'N', null))"),
        900);
}

} // namespace

class TstHistorial : public QObject
{
    Q_OBJECT

private slots:
    void pruneKeepsTheNewestOfEachText()
    {
        test::TestDb db;
        auto att = db.attach(QStringLiteral("SYSDBA"));
        fill(*att);
        // The comment's insert made one version for each comment.
        QCOMPARE(left(*att).size(), 8);
        // a, b and x go, since each is old and its line has a newer version. c, at 10 days, is
        // within the limit. y and com2 stay however old, because each is the newest of its own
        // line or field.
        QCOMPARE(podarHistorial(*att, kDiesHistorial), 3);
        QCOMPARE(
            left(*att), (QStringList { "com2:", "09:00:y", "10:00:c", "10:00:d", "com1:vell" }));
        // Nothing is left that may go.
        QCOMPARE(podarHistorial(*att, kDiesHistorial), 0);
    }

    void pruneByTheTool()
    {
        test::TestDb db;
        // The attachment is a temporary and is closed before the tool runs.
        fill(*db.attach(QStringLiteral("SYSDBA")));
        const auto env
            = test::ProgramRun::withVariable(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
        const test::ProgramRun bad
            = test::ProgramRun::vuzedaDb({ QStringLiteral("prune-history"), db.path(),
                                             QStringLiteral("--days"), QStringLiteral("0") },
                env);
        // Zero days is refused. The run with five days below still removes four, so nothing went
        // here.
        QCOMPARE(bad.exitCode, 1);
        QVERIFY(bad.err.contains(QLatin1String("--days")));

        const test::ProgramRun r
            = test::ProgramRun::vuzedaDb({ QStringLiteral("prune-history"), db.path(),
                                             QStringLiteral("--days"), QStringLiteral("5") },
                env);
        QVERIFY2(r.succeeded(), qPrintable(r.err));
        // Five days take c as well: a, b, c and x make the four.
        QVERIFY(r.out.contains(QLatin1String(": 4 versions")));
        QCOMPARE(left(*db.attach(QStringLiteral("SYSDBA"))),
            (QStringList { "com2:", "09:00:y", "10:00:d", "com1:vell" }));
    }

    void theSettingOfDays_data()
    {
        QTest::addColumn<QString>("ini");
        QTest::addColumn<int>("days");
        // An empty file, a zero and a word all give kDiesHistorial.
        QTest::newRow("none") << QString() << kDiesHistorial;
        QTest::newRow("given") << QStringLiteral("[Historial]\r\nDies=30\r\n") << 30;
        QTest::newRow("zero") << QStringLiteral("[Historial]\r\nDies=0\r\n") << kDiesHistorial;
        QTest::newRow("not a number")
            << QStringLiteral("[Historial]\r\nDies=molts\r\n") << kDiesHistorial;
    }
    void theSettingOfDays()
    {
        QFETCH(QString, ini);
        QFETCH(int, days);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Zivera300.ini"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ini.toLatin1());
        f.close();
        QCOMPARE(diesHistorial(file), days);
    }
};

QTEST_GUILESS_MAIN(TstHistorial)

#include "tst_historial.moc"
