/*
 * Checks PlainQuery, which runs a select with named parameters on an attachment it gets from a
 * callback and reads the rows forward one at a time. The database holds one user with two lines on
 * kDia and one line the next day. Each test builds its own query, sets the parameters, opens it
 * and calls next until it returns false, after which the query is closed.
 */
#include "data/tables/PlainQuery.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QTest>

#include <memory>

using vz::PlainQuery;
namespace fb = vz::fb;
using vz::test::Sql;

namespace {

// Named parameters :Usuari and :Dia; rows come back ordered by Hora.
const QString kSetmanaSql = QStringLiteral(
    "select \"Hora\", \"Nota\" from \"Diari\" where \"Usuari\" = :Usuari and \"Dia\" = :Dia "
    "Order by \"Hora\"");
const QDate kDia(2024, 3, 12);

PlainQuery::AttachmentSource attachmentOf(fb::Attachment &att)
{
    // Captures att by reference, so the attachment must outlive every query built on it.
    return [&att]() -> fb::Attachment & { return att; };
}

QStringList readAll(PlainQuery &q)
{
    QStringList out;
    q.open();
    while (q.next())
        out << q.value(QStringLiteral("Hora")).toTime().toString(QStringLiteral("hh:mm")) + u' '
                + q.value(1).toString();
    return out;
}

} // namespace

class TestPlainQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_att = m_db.attach();
        Sql::exec(*m_att,
            QStringLiteral("insert into \"Usuaris\" values (1, 'Anna', 'x', 1, '0.0.0.0', 0)"));
        const QString line
            = QStringLiteral("insert into \"Diari\" (\"Usuari\", \"Dia\", \"Hora\", \"Nota\") "
                             "values (1, ?, ?, ?)");
        // 11:00 is inserted before 9:30, so the 9:30-first order comes from the query's Order by.
        Sql::exec(*m_att, line, { kDia, QTime(11, 0), QStringLiteral("Banc") });
        Sql::exec(*m_att, line, { kDia, QTime(9, 30), QStringLiteral("Correu") });
        Sql::exec(*m_att, line, { kDia.addDays(1), QTime(9, 0), QStringLiteral("Farmàcia") });
    }

    void rowsInOrderOneByOne()
    {
        PlainQuery q(kSetmanaSql, attachmentOf(*m_att));
        q.setParam(QStringLiteral("Usuari"), 1);
        // Set as "dia", yet it matches :Dia: parameter names are not case-sensitive.
        q.setParam(QStringLiteral("dia"), kDia);
        QCOMPARE(readAll(q), (QStringList { "09:30 Correu", "11:00 Banc" }));
        QVERIFY(!q.isOpen()); // the last row ends the transaction
        QVERIFY(!q.next());
        // Once the query is closed, value throws out_of_range, while the field names stay.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, q.value(0));
        QCOMPARE(q.fieldNames(), (QStringList { "Hora", "Nota" }));

        // Changing a parameter and reading again runs the query anew. A day with no lines gives an
        // empty list.
        q.setParam(QStringLiteral("Dia"), kDia.addDays(1));
        QCOMPARE(readAll(q), QStringList { "09:00 Farmàcia" });
        q.setParam(QStringLiteral("Dia"), kDia.addDays(2));
        QCOMPARE(readAll(q), QStringList());
    }

    void eachOpenSeesWhatOthersCommitted()
    {
        std::unique_ptr<fb::Attachment> other = m_db.attach();
        PlainQuery q(kSetmanaSql, attachmentOf(*m_att));
        q.setParam(QStringLiteral("Usuari"), 1);
        q.setParam(QStringLiteral("Dia"), kDia);
        const QStringList before = readAll(q);
        Sql::exec(*other,
            QStringLiteral("update \"Diari\" set \"Nota\" = 'Banc (fet)' where \"Hora\" = ?"),
            { QTime(11, 0) });
        // The update made through the other attachment shows at the next open.
        QCOMPARE(readAll(q), (QStringList { "09:30 Correu", "11:00 Banc (fet)" }));
        QVERIFY(before != readAll(q));
    }

    void closeMidwayAndFailures()
    {
        PlainQuery q(kSetmanaSql, attachmentOf(*m_att));
        q.setParam(QStringLiteral("Usuari"), 1);
        q.setParam(QStringLiteral("Dia"), kDia);
        q.open();
        QVERIFY(q.next());
        q.close();
        QVERIFY(!q.isOpen());
        QVERIFY(!q.next());

        PlainQuery bad(
            QStringLiteral("select \"Hora\" from \"NoSuchTable\""), attachmentOf(*m_att));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, bad.open());
        QVERIFY(!bad.isOpen());
    }

private:
    vz::test::TestDb m_db;
    std::unique_ptr<fb::Attachment> m_att;
};

QTEST_GUILESS_MAIN(TestPlainQuery)
#include "tst_plainquery.moc"
