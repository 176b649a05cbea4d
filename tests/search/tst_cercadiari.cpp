// The search on a real database: accents and letter case, the levels and the user, dates,
// newest first, the same answer with and without the day indexes, and a search superseded
// while its results are still arriving.

#include "data/diari/CercaDiari.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"

#include "kit/TestDb.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

using namespace vz;

namespace {

// User codes shared by seed() and the expectations. Each user's level sits in its Usuaris row, so
// kCap's rows appear only when the level range reaches 9.
const int kMarta = 2; // level 3
const int kPere = 5; // level 5
const int kCap = 9; // level 9: not visible from levels 1..5

// (day, user, field, text) as the search returns it, one line per result.
QStringList linies(const QList<ResultatCerca> &rs)
{
    // The hour is empty for a comment, which leaves two spaces after the date, as in "2025-12-31
    // Pere 2|...". The text goes in last, as %5, after the other arguments are filled in. A "%"
    // inside it, as in "50%", is therefore never taken for a placeholder.
    QStringList out;
    for (const ResultatCerca &r : rs) {
        out << QStringLiteral("%1 %2 %3 %4|%5")
                   .arg(
                       r.dia.toString(Qt::ISODate), r.hora.toString(QStringLiteral("hh:mm")), r.nom)
                   .arg(int(r.camp))
                   .arg(r.text);
    }
    return out;
}

// Everything one search delivered. rows collects every batch of resultats. error and cut are the
// two arguments of acabada: an empty error means success, and cut means more rows matched than
// were returned.
struct Run
{
    QList<ResultatCerca> rows;
    QString error;
    bool cut = false;
};

// Forces the level range to 1..levelTo. Then it runs the search to its end, or for 20 s at most.
Run search(CercaDiari &cerca, CriterisCerca c, int levelTo = 5)
{
    c.nivellDe = 1;
    c.nivellFins = levelTo;
    Run run;
    // The receiver of the connection lives only in this call, so the connection goes when it
    // returns. A later search on the same CercaDiari, as in supersededSearch, then cannot write
    // into a Run that no longer exists.
    QObject context;
    QObject::connect(&cerca, &CercaDiari::resultats, &context,
        [&](const QList<ResultatCerca> &lot) { run.rows += lot; });
    QSignalSpy done(&cerca, &CercaDiari::acabada);
    cerca.cercar(c);
    // A search that never ends leaves "no end" as its error, so the caller's comparison with an
    // empty error fails and says why.
    if (!done.wait(20000))
        run.error = QStringLiteral("no end");
    else {
        run.error = done.at(0).at(0).toString();
        run.cut = done.at(0).at(1).toBool();
    }
    return run;
}

void seed(fb::Attachment &att)
{
    // All the fixture rows go in within one transaction and become visible together at the commit.
    auto tr = att.begin(false);
    const QString users
        = QStringLiteral(R"(insert into "Usuaris" values (?, ?, 'x', ?, '0.0.0.0', 0))");
    att.prepare(users).execute(*tr, { kMarta, QStringLiteral("Marta"), 3 });
    att.prepare(users).execute(*tr, { kPere, QStringLiteral("Pere"), 5 });
    att.prepare(users).execute(*tr, { kCap, QStringLiteral("Cap"), 9 });
    const QString diari = QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 0, 'N'))");
    const auto note = [&](int usuari, const QDate &dia, const QTime &hora, const QString &text) {
        att.prepare(diari).execute(*tr, { usuari, dia, hora, text });
    };
    // Marta's two notes and Pere's note on 2025-12-31 differ only in hour, so they test the
    // newest-first order within one day.
    note(kMarta, QDate(2025, 12, 31), QTime(9, 0), QString::fromUtf8("Cafè amb la Sílvia"));
    note(kMarta, QDate(2025, 12, 31), QTime(16, 30), QStringLiteral("CAFE i tancament"));
    note(kPere, QDate(2025, 12, 31), QTime(12, 0), QString::fromUtf8("Un cafè, un altre; i prou"));
    // Two notes that differ only in the "%", so "50%" must find one of them and not the other.
    note(kPere, QDate(2023, 3, 1), QTime(10, 0), QStringLiteral("Descompte del 50% a l'oficina"));
    note(kPere, QDate(2023, 3, 2), QTime(10, 0), QStringLiteral("Descompte del 50 per cent"));
    note(kMarta, QDate(2021, 6, 15), QTime(8, 0), QString::fromUtf8("Plaça del cafè vell"));
    // "p_n" must find camp_nou and not campanar. If "_" stood for any character, "pan" in campanar
    // would match too.
    note(kMarta, QDate(2021, 6, 16), QTime(8, 0), QStringLiteral("camp_nou"));
    note(kMarta, QDate(2021, 6, 17), QTime(8, 0), QStringLiteral("campanar"));
    // Cap is at level 9, so this note is hidden from levels 1..5.
    note(kCap, QDate(2025, 12, 31), QTime(9, 0), QStringLiteral("Cafe secret"));
    // The longest note, 100 characters. Searches of 100 and 101 characters test the limit against
    // it.
    note(kMarta, QDate(2026, 1, 2), QTime(9, 0), QString(100, u'x'));
    const QString comentaris
        = QStringLiteral(R"(insert into "Cometaris" values (?, ?, ?, ?, 'N', 'N'))");
    // A comment whose fourth column holds the word. It shows up with field 2 and heads its day in
    // the results.
    att.prepare(comentaris)
        .execute(*tr,
            { kPere, QDate(2025, 12, 31), QStringLiteral("Res"),
                QString::fromUtf8("Portar el cafè") });
    // Cap's comment has the word in its third column, so it shows up with field 1. Only a level
    // range reaching 9 shows it.
    att.prepare(comentaris)
        .execute(*tr, { kCap, QDate(2025, 12, 30), QStringLiteral("cafe"), QString() });
    tr->commit();
}

// The rows of seed() and more diary rows that `more` inserts.
void seedWithMore(
    const test::TestDb &db, const std::function<void(fb::Statement &, fb::Transaction &)> &more)
{
    // Seeds as the owner account. Then it hands `more` one prepared Diari insert and a second
    // transaction, and commits that transaction once `more` returns.
    auto att = db.attach(QStringLiteral("SYSDBA"));
    seed(*att);
    auto tr = att->begin(false);
    more(att->prepare(QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 0, 'N'))")), *tr);
    tr->commit();
}

} // namespace

class TstCercaDiari : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // One database for finds, maximum and levelsDecide, seeded once. None of these tests
        // writes to it.
        m_db = std::make_unique<test::TestDb>();
        seed(*m_db->attach(QStringLiteral("SYSDBA")));
    }

    void finds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("des");
        QTest::addColumn<QDate>("fins");
        QTest::addColumn<int>("usuari");
        QTest::addColumn<QStringList>("expected");
        // Newest first: the day's comment, then Marta 16:30, Pere 12:00 and Marta 09:00, then
        // 2021. Cap's two rows stay out because the levels stop at 5.
        const QStringList cafe {
            "2025-12-31  Pere 2|Portar el cafè",
            "2025-12-31 16:30 Marta 0|CAFE i tancament",
            "2025-12-31 12:00 Pere 0|Un cafè, un altre; i prou",
            "2025-12-31 09:00 Marta 0|Cafè amb la Sílvia",
            "2021-06-15 08:00 Marta 0|Plaça del cafè vell",
        };
        QTest::newRow("accents and case, newest first, comments head their day")
            << "cafe" << QDate() << QDate() << -1 << cafe;
        QTest::newRow("the accent typed finds the plain word too")
            << QString::fromUtf8("CAFÈ") << QDate() << QDate() << -1 << cafe;
        QTest::newRow("c with cedilla")
            << "placa" << QDate() << QDate() << -1
            << QStringList { "2021-06-15 08:00 Marta 0|Plaça del cafè vell" };
        // The lines of kMarta within cafe: items 1, 3 and 4.
        QTest::newRow("one user") << "cafe" << QDate() << QDate() << kMarta
                                  << QStringList { cafe[1], cafe[3], cafe[4] };
        // Naming the user does not get round the level range.
        QTest::newRow("a user of a level not viewable, asked for by code")
            << "cafe" << QDate() << QDate() << kCap << QStringList();
        // Both ends of the range are inclusive. The 2025-12-31 rows fall outside, and only the
        // 2021 note is left.
        QTest::newRow("a range of days")
            << "cafe" << QDate(2021, 1, 1) << QDate(2025, 12, 30) << -1 << QStringList { cafe[4] };
        // A start alone keeps everything from that day on: the four rows of 2025-12-31.
        QTest::newRow("only a start")
            << "cafe" << QDate(2025, 12, 31) << QDate() << -1 << cafe.mid(0, 4);
        // A start after the end gives no rows and no error.
        QTest::newRow("an empty range")
            << "cafe" << QDate(2025, 12, 31) << QDate(2025, 1, 1) << -1 << QStringList();
        QTest::newRow("a range with nothing in it")
            << "cafe" << QDate(2000, 1, 1) << QDate(2000, 12, 31) << -1 << QStringList();
        QTest::newRow("percent is a plain character")
            << "50%" << QDate() << QDate() << -1
            << QStringList { "2023-03-01 10:00 Pere 0|Descompte del 50% a l'oficina" };
        QTest::newRow("underscore is a plain character")
            << "p_n" << QDate() << QDate() << -1
            << QStringList { "2021-06-16 08:00 Marta 0|camp_nou" };
        QTest::newRow("a quote") << "l'of" << QDate() << QDate() << -1
                                 << QStringList {
                                        "2023-03-01 10:00 Pere 0|Descompte del 50% a l'oficina"
                                    };
        QTest::newRow("comma and semicolon")
            << ", un altre;" << QDate() << QDate() << -1 << QStringList { cafe[2] };
        // A character the database's text cannot store finds nothing and reports no error.
        QTest::newRow("a character the database cannot hold")
            << QString::fromUtf8("caf☃") << QDate() << QDate() << -1 << QStringList();
        QTest::newRow("longer than any note")
            << QString(101, u'x') << QDate() << QDate() << -1 << QStringList();
        // Upper case 'X' against the stored lower case 'x', at exactly the length of the note.
        QTest::newRow("a whole note of 100 characters")
            << QString(100, u'X') << QDate() << QDate() << -1
            << QStringList { "2026-01-02 09:00 Marta 0|" + QString(100, u'x') };
    }

    void finds()
    {
        QFETCH(QString, text);
        QFETCH(QDate, des);
        QFETCH(QDate, fins);
        QFETCH(int, usuari);
        QFETCH(QStringList, expected);
        // A new CercaDiari for each row, so no row depends on an earlier search.
        CercaDiari cerca(m_db->params());
        CriterisCerca c;
        c.text = text;
        c.des = des;
        c.fins = fins;
        c.usuari = usuari;
        const Run run = search(cerca, c);
        QCOMPARE(run.error, QString());
        QCOMPARE(linies(run.rows), expected);
    }

    // The newest so many, and whether more were there.
    void maximum_data()
    {
        // maxim limits the rows to the newest ones, and cut says whether any matches were left
        // out.
        QTest::addColumn<int>("maxim");
        QTest::addColumn<int>("usuari");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fewer than found") << 2 << -1 << 2 << true;
        // Exactly 5 of 5 is not cut, so cut means rows were left out, not that the limit was
        // reached.
        QTest::newRow("as many as found") << 5 << -1 << 5 << false;
        QTest::newRow("more than found") << 6 << -1 << 5 << false;
        // Marta has 3 matching lines, so 1 leaves 2 out.
        QTest::newRow("one user, fewer") << 1 << kMarta << 1 << true;
        QTest::newRow("no maximum") << 0 << -1 << 5 << false;
    }

    void maximum()
    {
        QFETCH(int, maxim);
        QFETCH(int, usuari);
        QFETCH(int, rows);
        QFETCH(bool, cut);
        CercaDiari cerca(m_db->params());
        CriterisCerca c;
        c.text = QStringLiteral("cafe");
        c.usuari = usuari;
        // The full answer without maxim. The limited run must be its first rows.
        const QStringList all = linies(search(cerca, c).rows);
        c.maxim = maxim;
        const Run run = search(cerca, c);
        QCOMPARE(linies(run.rows), all.mid(0, rows));
        QCOMPARE(run.cut, cut);
    }

    void levelsDecide()
    {
        CercaDiari cerca(m_db->params());
        CriterisCerca c;
        c.text = QStringLiteral("cafe");
        // Levels 1..3 leave only Marta (level 3). Pere (5) and Cap (9) drop out.
        const QStringList low = linies(search(cerca, c, 3).rows);
        QVERIFY(!low.isEmpty());
        for (const QString &line : low)
            QVERIFY2(line.contains(QLatin1String(" Marta ")), qPrintable(line));
        // Levels 1..10 take in Cap at level 9: both his note and his comment, which has an empty
        // hour and field 1.
        const QStringList all = linies(search(cerca, c, 10).rows);
        QVERIFY(all.contains(QStringLiteral("2025-12-31 09:00 Cap 0|Cafe secret")));
        QVERIFY(all.contains(QStringLiteral("2025-12-30  Cap 1|cafe")));
    }

    // Years of notes read in stretches give what one pass without the indexes gives, and an
    // older database gets its indexes only from an account that may make them.
    void sameWithoutTheIndexes()
    {
        // A database of its own, because this test drops indexes.
        test::TestDb db;
        seedWithMore(db, [](fb::Statement &diari, fb::Transaction &tr) {
            // One note every third day over five years, about 600 rows. Days of the year that
            // begin with 1 (1, 10 to 19, 100 to 199) are roughly a third of them, so "GESTOR 1"
            // matches well over 100.
            for (QDate d(2019, 1, 1); d <= QDate(2023, 12, 31); d = d.addDays(3))
                diari.execute(tr,
                    { kPere, d, QTime(11, 0),
                        QStringLiteral("Trucar al gestor %1").arg(d.dayOfYear()) });
        });
        CriterisCerca c;
        c.text = QStringLiteral("GESTOR 1");
        QStringList indexed;
        {
            CercaDiari cerca(db.params());
            indexed = linies(search(cerca, c).rows);
        }
        QVERIFY(indexed.size() > 100);
        // Each line starts with the ISO date, so comparing the strings compares the days. The
        // first line is the newest.
        QVERIFY(indexed.first() > indexed.last());
        {
            auto att = db.attach(QStringLiteral("SYSDBA"));
            auto tr = att->begin(false);
            att->executeImmediate(*tr, QStringLiteral("drop index IX_DIARI_DIA_DESC"));
            att->executeImmediate(*tr, QStringLiteral("drop index IX_COMETARIS_DIA_DESC"));
            tr->commit();
            // With the indexes gone, tePas reports the step as missing.
            QVERIFY(!tePas(*att, pas::IndexosCerca));
        }
        {
            CercaDiari cerca(db.params());
            // Without the indexes the search must give the same rows in the same order.
            QCOMPARE(linies(search(cerca, c).rows), indexed);
        }
        {
            auto att = db.attach(); // the program's account may not change the tables
            ampliarBaseDades(*att, db.params(), false);
            // After the upgrade attempt under the program's account, the step is still missing.
            QVERIFY(!tePas(*att, pas::IndexosCerca));
        }
        auto owner = db.attach(QStringLiteral("SYSDBA"));
        afegirAmpliacions(*owner, QString());
        // The owner's account adds the step.
        QVERIFY(tePas(*owner, pas::IndexosCerca));
    }

    // Once a new search starts, nothing of the old one arrives, however far it had gone.
    void supersededSearch()
    {
        // Ten years of six notes a day: 3652 days × 6 = 21912 matching rows. The first search is
        // therefore still sending when the next one starts.
        test::TestDb db;
        seedWithMore(db, [](fb::Statement &diari, fb::Transaction &tr) {
            for (QDate d(2016, 1, 1); d <= QDate(2025, 12, 30); d = d.addDays(1)) {
                for (int h = 8; h < 14; ++h)
                    diari.execute(
                        tr, { kPere, d, QTime(h, 15), QString::fromUtf8("Reunió de seguiment") });
            }
        });
        CercaDiari cerca(db.params());
        CriterisCerca old;
        old.text = QStringLiteral("reunio");
        old.nivellFins = 5;
        QList<ResultatCerca> arrived;
        bool ended = false;
        // Unlike search(), these connections last the whole test. Rows from every search on this
        // object land in arrived.
        connect(&cerca, &CercaDiari::resultats, this,
            [&](const QList<ResultatCerca> &lot) { arrived += lot; });
        connect(&cerca, &CercaDiari::acabada, this, [&] { ended = true; });
        cerca.cercar(old);
        // Rows have come and no end has: the old search is caught midway.
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 20000);
        QVERIFY(!ended);
        QVERIFY(cerca.enCurs());
        arrived.clear();
        CriterisCerca next = old;
        next.text = QStringLiteral("tancament");
        cerca.cercar(next);
        QTRY_VERIFY_WITH_TIMEOUT(ended, 20000);
        // Only the new search's row: none of the old one's later batches reached the receivers.
        QCOMPARE(linies(arrived), QStringList { "2025-12-31 16:30 Marta 0|CAFE i tancament" });
        QVERIFY(!cerca.enCurs());

        // Stopped: neither rows nor an end of it arrive any more. The worker sends in order,
        // so once the next search has ended, whatever the stopped one sent has come too.
        ended = false;
        arrived.clear();
        // The old search is started again, this time to stop it with aturar() rather than with a
        // new search.
        cerca.cercar(old);
        QTRY_VERIFY_WITH_TIMEOUT(!arrived.isEmpty(), 20000);
        cerca.aturar();
        const auto count = arrived.size();
        QVERIFY(!ended);
        // The helper's own connection ends with this search, but the row also comes through the
        // test's connection. That is the single row added to arrived.
        QCOMPARE(search(cerca, next).rows.size(), 1);
        // Exactly one more row, and it is the new search's: nothing of the stopped search came
        // after aturar().
        QCOMPARE(arrived.size(), count + 1);
        QCOMPARE(arrived.last().text, QStringLiteral("CAFE i tancament"));
    }

    // A server that takes the connection and never answers holds the search's thread in the
    // engine: the search (and its window) goes all the same, while the thread is still held.
    void aSilentServerDoesNotHoldTheClose()
    {
        // Port 0 lets the system pick a free port. The server accepts connections and never
        // replies.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        fb::ConnectParams p;
        p.database
            = QStringLiteral("127.0.0.1/%1:/nowhere/AGENDAMORVEL.GDB").arg(silent.serverPort());
        p.user = QStringLiteral("MORVEL");
        p.password = QStringLiteral("35");
        // Held in a unique_ptr so that it can be destroyed while its thread is blocked.
        auto cerca = std::make_unique<CercaDiari>(p);
        CriterisCerca c;
        c.text = QStringLiteral("reunio");
        cerca->cercar(c);
        QVERIFY(silent.waitForNewConnection(30000));
        QTcpSocket *client = silent.nextPendingConnection();
        // Data from the client means the engine is now waiting on this connection.
        QVERIFY(client->waitForReadyRead(30000)); // the engine asks, and waits for an answer

        // The CercaDiari is destroyed while its thread waits for a reply that never comes. The
        // next checks show this did not wait for the thread.
        cerca.reset();
        // Still held: had the close waited for the thread, the engine would have given up and
        // hung up by now.
        QVERIFY(!client->waitForDisconnected(200));
        // The connection is still open, so the thread is still inside the engine after the object
        // has gone.
        QCOMPARE(client->state(), QAbstractSocket::ConnectedState);

        client->abort(); // the network gives up: the thread ends by itself, telling nobody
        silent.close();
    }

private:
    // The shared seeded database of initTestCase.
    std::unique_ptr<test::TestDb> m_db;
};

QTEST_MAIN(TstCercaDiari)
#include "tst_cercadiari.moc"
