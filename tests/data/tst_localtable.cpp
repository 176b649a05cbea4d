/*
 * Exercises LocalTable, an item model kept in memory with typed, width-limited fields, which is
 * saved to and read from a text file. Values reach the rows through an edit buffer: append or
 * setValue starts an edit, post commits it through the beforePost hook and, with an index field,
 * moves the row into Hora order, and cancel undoes it, while onNewRow fills a new row's defaults.
 * save writes only posted rows, open reads a file back and refuses the damaged files the data rows
 * build without touching them, and insertStoredRow and setStoredRow bring rows in around an edit
 * in progress. Most tests attach a QAbstractItemModelTester, so each change is also checked
 * against Qt's model rules.
 */
#include "data/tables/LocalTable.h"

#include <QAbstractItemModelTester>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

using vz::LocalField;
using vz::LocalTable;
using vz::LocalTableError;

namespace {

// Four fields in column order 0 to 3. Only Nota has a width, 100, and setValue cuts text to it;
// the other widths are 0.
QList<LocalField> diariFields()
{
    return { { QStringLiteral("Hora"), QMetaType::QTime, 0 },
        { QStringLiteral("Nota"), QMetaType::QString, 100 },
        { QStringLiteral("Color"), QMetaType::Int, 0 },
        { QStringLiteral("Avis"), QMetaType::Bool, 0 } };
}

QTime hm(int h, int m)
{
    return QTime(h, m);
}

// The hour in column 0 of each row, top to bottom.
QList<QTime> hores(const LocalTable &t)
{
    QList<QTime> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out.append(t.value(r, 0).toTime());
    return out;
}

// Gives an empty array when the file can't be opened, so a missing file compares as empty content.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Truncates first, so the file holds exactly bytes.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

class TestLocalTable : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function. The folder lives as long as the test object, so the file
    // left by the previous test is removed here and each test starts without Diari.Cds.
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("Diari.Cds"));
        QFile::remove(m_file);
    }

    void roundTripKeepsEveryType_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("value");
        // The type goes into an int column; roundTripKeepsEveryType casts it back with
        // QMetaType::Type(type).
        const auto t = [](QMetaType::Type type) { return int(type); };
        // Tab, newline, carriage return and backslash must all survive the file's escaping within
        // one value.
        QTest::newRow("text with separators")
            << t(QMetaType::QString) << QVariant(QStringLiteral("a\tb\nc\r\\N \\ end"));
        QTest::newRow("latin-1 and beyond")
            << t(QMetaType::QString) << QVariant(QStringLiteral("Dilluns: reunió amb l'àvia €"));
        // Empty text and null text must stay apart after the round trip.
        QTest::newRow("empty text is not null") << t(QMetaType::QString) << QVariant(QString(""));
        QTest::newRow("null text")
            << t(QMetaType::QString) << QVariant(QMetaType(QMetaType::QString));
        // The null mark stored as a value must read back as that text, not as null.
        QTest::newRow("the null mark as text")
            << t(QMetaType::QString) << QVariant(QStringLiteral("\\N"));
        QTest::newRow("negative int") << t(QMetaType::Int) << QVariant(-16777216);
        QTest::newRow("null int") << t(QMetaType::Int) << QVariant(QMetaType(QMetaType::Int));
        QTest::newRow("bigint") << t(QMetaType::LongLong) << QVariant(qlonglong(1) << 50);
        QTest::newRow("double") << t(QMetaType::Double) << QVariant(0.1 + 0.2);
        QTest::newRow("true") << t(QMetaType::Bool) << QVariant(true);
        QTest::newRow("false") << t(QMetaType::Bool) << QVariant(false);
        QTest::newRow("date") << t(QMetaType::QDate) << QVariant(QDate(2024, 2, 29));
        QTest::newRow("time with ms") << t(QMetaType::QTime) << QVariant(QTime(23, 59, 58, 123));
        QTest::newRow("null time") << t(QMetaType::QTime) << QVariant(QMetaType(QMetaType::QTime));
        QTest::newRow("datetime") << t(QMetaType::QDateTime)
                                  << QVariant(QDateTime(QDate(1999, 12, 31), QTime(8, 5, 1, 7)));
    }

    void roundTripKeepsEveryType()
    {
        QFETCH(int, type);
        QFETCH(QVariant, value);
        const QList<LocalField> fields { { QStringLiteral("n"), QMetaType::Int, 0 },
            { QStringLiteral("v"), QMetaType::Type(type), 0 } };
        LocalTable out(fields);
        out.setFileName(m_file);
        out.open();
        out.append({ 1, value });
        out.append({ 2, value });
        out.save();

        LocalTable in(fields);
        in.setFileName(m_file);
        in.open();
        QCOMPARE(in.rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const QVariant got = in.value(r, 1);
            // A null value must come back null and of the declared type; only non-null values are
            // compared by content.
            QCOMPARE(got.isNull(), value.isNull());
            QCOMPARE(got.typeId(), type);
            if (!value.isNull())
                QCOMPARE(got, value);
        }
        // save leaves nothing in the folder but Diari.Cds itself.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList { "Diari.Cds" });
    }

    void hoursKeepTheirOrderWithoutAnIndex()
    {
        const QList<LocalField> fields { { QStringLiteral("hora"), QMetaType::QTime, 0 } };
        const QString path = m_dir.filePath(QStringLiteral("Hores.Cds"));
        LocalTable out(fields);
        out.setFileName(path);
        out.open();
        out.empty();
        // Text values become QTime on append, as the comparison below shows. Without an index
        // field, rows keep the order they were added in, duplicates included.
        for (const QString &text : QStringList { "09:00", "08:30", "09:00", "23:45" })
            out.append({ text });
        out.save();
        out.close();

        LocalTable in(fields);
        in.setFileName(path);
        in.open();
        QCOMPARE(hores(in), (QList<QTime> { hm(9, 0), hm(8, 30), hm(9, 0), hm(23, 45) }));
        // locate finds 23:45 in row 3. A key given as text, 10:00, that matches no row gives -1.
        QCOMPARE(in.locate(QStringLiteral("hora"), hm(23, 45)), 3);
        QCOMPARE(in.locate(QStringLiteral("hora"), QStringLiteral("10:00")), -1);
    }

    void indexKeepsRowsInHoraOrder()
    {
        LocalTable t(diariFields());
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.setIndexField(QStringLiteral("Hora"));
        t.createEmpty();
        // Rows are placed by Hora as they are appended: 11:00, 9:00, 10:10 and 10:00 end up as
        // 9:00, 10:00, 10:10 and 11:00.
        for (const QTime &h : { hm(11, 0), hm(9, 0), hm(10, 10), hm(10, 0) })
            t.append({ h, QString(), 0, false });
        QCOMPARE(hores(t), (QList<QTime> { hm(9, 0), hm(10, 0), hm(10, 10), hm(11, 0) }));

        // A changed key moves the row when it is posted, not before.
        t.setValue(0, QStringLiteral("Hora"), hm(10, 30));
        QCOMPARE(t.value(0, 0).toTime(), hm(10, 30));
        // post returns the row's new place: 10:30 goes after 10:00 and 10:10, to row 2.
        QCOMPARE(t.post(), 2);
        QCOMPARE(hores(t), (QList<QTime> { hm(10, 0), hm(10, 10), hm(10, 30), hm(11, 0) }));

        // A new row appears at the end and takes its place on post.
        const int row = t.append();
        // An append with no values adds row 4 at the end; the post of 8:00 then moves it to row 0.
        QCOMPARE(row, 4);
        t.setValue(row, 0, hm(8, 0));
        QCOMPARE(t.post(), 0);
        // Row 4 is now the 11:00 row, so this starts an edit that turns it into 7:00.
        t.setValue(4, 0, hm(7, 0));
        // Editing another row posts the one in progress first, and finds its row again.
        t.setValue(3, QStringLiteral("Nota"), QStringLiteral("moved"));
        // Posting 7:00 moves it to row 0 and pushes the 10:30 row from 3 to 4, where the Nota
        // change lands. The 11:00 hour is gone.
        QCOMPARE(
            hores(t), (QList<QTime> { hm(7, 0), hm(8, 0), hm(10, 0), hm(10, 10), hm(10, 30) }));
        QCOMPARE(t.editRow(), 4);
        QCOMPARE(t.value(4, 1).toString(), QStringLiteral("moved"));
        QCOMPARE(t.value(4, 0).toTime(), hm(10, 30));
    }

    void fileRowsAreSortedOnOpen()
    {
        LocalTable out(diariFields());
        out.setFileName(m_file);
        out.createEmpty();
        // With no index field, the rows go in as appended: 12:00 before 9:00.
        out.append({ hm(12, 0) });
        out.append({ hm(9, 0) });
        out.save();
        LocalTable in(diariFields());
        in.setFileName(m_file);
        in.setIndexField(QStringLiteral("Hora"));
        in.open();
        QCOMPARE(hores(in), (QList<QTime> { hm(9, 0), hm(12, 0) }));
    }

    void recordBuffer()
    {
        LocalTable t(diariFields());
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.setIndexField(QStringLiteral("Hora"));
        t.setFileName(m_file);
        // Fills each new row's defaults; the first append's Color and Avis come from here.
        t.onNewRow = [](LocalTable &table, int row) {
            table.setValue(row, QStringLiteral("Color"), 0);
            table.setValue(row, QStringLiteral("Avis"), false);
        };
        int posts = 0;
        // Counts every post attempt. It refuses a row by throwing and may rewrite Nota before the
        // row is stored.
        t.beforePost = [&posts](LocalTable &table, int row) {
            ++posts;
            if (table.value(row, QStringLiteral("Nota")).toString() == u"refuse")
                throw std::runtime_error("refused");
            if (table.value(row, QStringLiteral("Nota")).toString() == u"theirs")
                table.setValue(row, QStringLiteral("Nota"), QStringLiteral("their note"));
        };
        t.open();
        t.append({ hm(9, 0), QStringLiteral("first") });
        QCOMPARE(t.value(0, QStringLiteral("Color")), QVariant(0));
        QCOMPARE(t.value(0, QStringLiteral("Avis")), QVariant(false));

        // Cancel of a new row drops it; cancel of an edit restores the row.
        t.append();
        // The empty append above adds a row but posts nothing, so posts does not count it.
        QCOMPARE(t.rowCount(), 2);
        t.cancel();
        QCOMPARE(t.rowCount(), 1);
        t.setValue(0, QStringLiteral("Nota"), QStringLiteral("changed"));
        t.cancel();
        QCOMPARE(t.value(0, 1).toString(), QStringLiteral("first"));

        // The hook may change what is posted, or refuse it and keep the edit.
        t.setValue(0, 1, QStringLiteral("theirs"));
        // The hook turns "theirs" into "their note", and that is what the row keeps.
        t.post();
        QCOMPARE(t.value(0, 1).toString(), QStringLiteral("their note"));
        t.setValue(0, 1, QStringLiteral("refuse"));
        // A refused post keeps the edit open, so cancel can still restore the last posted note.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.post());
        QVERIFY(t.isEditing());
        t.cancel();
        QCOMPARE(t.value(0, 1).toString(), QStringLiteral("their note"));
        // An append with values posts at once. When the hook refuses, the row is dropped and no
        // edit is left.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, t.append({ hm(8, 0), QStringLiteral("refuse") }));
        QCOMPARE(t.rowCount(), 1);
        QVERIFY(!t.isEditing());
        // Four posts ran: "first", "theirs", the refused edit and the refused append. The empty
        // append and the two cancels made none.
        QCOMPARE(posts, 4);

        // Text is cut to the field's width, a value of the wrong kind is refused.
        t.setValue(0, 1, QString(150, u'x'));
        // 150 x's are cut to Nota's width of 100.
        QCOMPARE(t.value(0, 1).toString().size(), 100);
        // Color is Int, so text throws through setValue. setData, the model's path, reports a time
        // it can't read as false instead.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.setValue(0, 2, QStringLiteral("red")));
        QVERIFY(!t.setData(t.index(0, 0), QStringLiteral("25:99")));
        QVERIFY(t.setData(t.index(0, 0), QStringLiteral("10:15")));
        QCOMPARE(t.value(0, 0).toTime(), hm(10, 15));

        // What is saved is what was posted: not the edit in progress, not an unposted row.
        t.append({ hm(11, 0) });
        t.setValue(0, 1, QStringLiteral("not posted"));
        // Saved while row 0's "not posted" edit is still open.
        t.save();
        t.cancel();
        // An empty new row, not posted, followed by a second save.
        t.append();
        t.save();
        LocalTable in(diariFields());
        in.setFileName(m_file);
        in.open();
        // Row 0 has 10:15 and 100 x's, so those edits were posted by the first save. The "not
        // posted" note and the empty row never reached the file.
        QCOMPARE(hores(in), (QList<QTime> { hm(10, 15), hm(11, 0) }));
        QCOMPARE(in.value(0, 1).toString(), QString(100, u'x'));
    }

    // A new row whose defaults cannot be set goes: no half-made row is left in the buffer.
    void failedNewRowIsDropped()
    {
        LocalTable t(diariFields());
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.createEmpty();
        t.append({ hm(9, 0), QStringLiteral("kept") });
        t.onNewRow = [](LocalTable &table, int row) {
            table.setValue(row, QStringLiteral("Color"), QStringLiteral("red"));
        };
        QSignalSpy finished(&t, &LocalTable::editFinished);
        // onNewRow throws, so append throws too and the half-made row goes.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, t.append());
        QVERIFY(!t.isEditing());
        QCOMPARE(hores(t), QList<QTime> { hm(9, 0) });
        // editFinished still fires once for the dropped row.
        QCOMPARE(finished.count(), 1);
    }

    // Rows stored elsewhere come in without disturbing the edit in progress: no post, no hook,
    // and the row being edited is found again after a row lands before it.
    void storedRowsLeaveTheEditAlone()
    {
        LocalTable t(diariFields());
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.setIndexField(QStringLiteral("Hora"));
        int posts = 0;
        t.beforePost = [&posts](LocalTable &, int) { ++posts; };
        QSignalSpy finished(&t, &LocalTable::editFinished);
        t.createEmpty();
        for (const QTime &h : { hm(9, 0), hm(10, 0), hm(11, 0) })
            t.append({ h, QString(), 0, false });
        // Posts and signals from filling the table are not counted.
        posts = 0;
        finished.clear();
        // Row 1, the 10:00 row, is now being edited.
        t.setValue(1, QStringLiteral("Nota"), QStringLiteral("typing"));

        // 8:30 goes in before the edited row, at 0, and the edit moves to row 2.
        QCOMPARE(t.insertStoredRow({ hm(8, 30), QStringLiteral("theirs"), 255, true }), 0);
        // Replaces row 3, the 11:00 row, without posting the edit.
        t.setStoredRow(3, { hm(11, 0), QStringLiteral("also theirs"), 0, false });
        // Row 2 is the row being edited, so replacing it is refused.
        QVERIFY_THROWS_EXCEPTION(
            std::logic_error, t.setStoredRow(2, { hm(10, 0), QStringLiteral("x") }));
        // 12:00 sorts after 11:00, so it lands at the end.
        QCOMPARE(t.insertStoredRow({ hm(12, 0) }), 4);
        QCOMPARE(hores(t), (QList<QTime> { hm(8, 30), hm(9, 0), hm(10, 0), hm(11, 0), hm(12, 0) }));
        QCOMPARE(t.editRow(), 2);
        QCOMPARE(t.value(2, 1).toString(), QStringLiteral("typing"));
        QCOMPARE(t.value(0, 2), QVariant(255));
        QCOMPARE(t.value(3, 1).toString(), QStringLiteral("also theirs"));
        QCOMPARE(posts, 0);
        QCOMPARE(finished.count(), 0);

        // cancel drops "typing", restores the empty note and emits editFinished once. The post
        // below emits it a second time.
        t.cancel();
        QCOMPARE(t.value(2, 1).toString(), QString());
        t.setValue(2, 1, QStringLiteral("again"));
        t.post();
        QCOMPARE(posts, 1);
        QCOMPARE(finished.count(), 2);
    }

    void removeAndEmpty()
    {
        LocalTable t(diariFields());
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        t.createEmpty();
        for (int h = 8; h < 12; ++h)
            t.append({ hm(h, 0) });
        // Removes the 9:00 row of 8:00 to 11:00.
        t.remove(1);
        QCOMPARE(hores(t), (QList<QTime> { hm(8, 0), hm(10, 0), hm(11, 0) }));
        const int row = t.append();
        t.remove(row); // the unposted row just goes
        QCOMPARE(t.rowCount(), 3);
        QVERIFY(!t.isEditing());
        // empty clears the rows but keeps the table open; after close, append throws logic_error.
        t.empty();
        QCOMPARE(t.rowCount(), 0);
        QVERIFY(t.isOpen());
        t.close();
        QVERIFY_THROWS_EXCEPTION(std::logic_error, t.append());
    }

    void missingFileOpensEmpty()
    {
        LocalTable t(diariFields());
        // The folder "none" does not exist.
        t.setFileName(m_dir.filePath(QStringLiteral("none/Diari.Cds")));
        t.open();
        QVERIFY(t.isOpen());
        QCOMPARE(t.rowCount(), 0);
        // Saving where no folder exists fails with the file's name in the message.
        try {
            t.save();
            QFAIL("save into a missing folder succeeded");
        } catch (const LocalTableError &e) {
            QVERIFY(QString::fromStdString(e.what()).contains(QStringLiteral("Diari.Cds")));
        }
    }

    void unreadableFileFails_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("reason");
        // Each bad file is the good file with one piece of text changed: the version, a field's
        // type, a time out of range, an unknown escape, the row count, trailing text, or bytes
        // that are not UTF-8. The reason column holds a piece the error message must contain.
        const QByteArray good = goodFile();
        QByteArray v2 = good;
        v2.replace("version 1", "version 2");
        QByteArray otherFields = good;
        otherFields.replace("Color\tint", "Color\ttext");
        QByteArray badValue = good;
        badValue.replace("09:00:00.000", "29:00:00.000");
        QByteArray badEscape = good;
        badEscape.replace("Hola", "Ho\\qla");
        QByteArray moreRows = good;
        moreRows.replace("rows 2", "rows 3");
        QTest::newRow("empty file") << QByteArray() << "not a local table";
        QTest::newRow("another kind of file")
            << QByteArray("PK\x03\x04 zip data") << "not a local table";
        QTest::newRow("other version") << v2 << "version 2";
        QTest::newRow("other fields") << otherFields << "fields";
        QTest::newRow("bad time") << badValue << "row 1";
        QTest::newRow("bad escape") << badEscape << "row 1";
        QTest::newRow("rows missing") << moreRows << "damaged";
        QTest::newRow("text after end") << good + "junk\n"
                                        << "after the end";
        QTest::newRow("not utf-8") << QByteArray(good).replace("Hola", "Ho\xff\xfe") << "UTF-8";
        // Every cut short of the last line end is noticed.
        for (qsizetype size = 1; size < good.size() - 1; size += 7)
            QTest::addRow("truncated at %d", int(size)) << good.left(size) << "";
    }

    void unreadableFileFails()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        writeAll(m_file, content);
        LocalTable t(diariFields());
        t.setFileName(m_file);
        try {
            t.open();
            QFAIL("a bad file was opened");
        } catch (const LocalTableError &e) {
            const QString message = QString::fromStdString(e.what());
            // The message starts with the file's path.
            QVERIFY2(message.startsWith(m_file), qPrintable(message));
            // For the truncated rows the reason is empty, so only the path at the start is
            // checked.
            QVERIFY2(message.contains(reason), qPrintable(message));
        }
        // A failed open leaves the table closed and empty.
        QVERIFY(!t.isOpen());
        QCOMPARE(t.rowCount(), 0);
        QCOMPARE(readAll(m_file), content); // never repaired or overwritten by a read
    }

private:
    // Bytes of a saved table of two rows, one of whose notes holds a backslash. The data rows edit
    // copies of this text.
    QByteArray goodFile()
    {
        LocalTable t(diariFields());
        t.setFileName(m_file);
        t.createEmpty();
        t.append({ hm(9, 0), QStringLiteral("Hola"), 255, true });
        t.append({ hm(10, 0), QStringLiteral("Ho\\la"), 0, false });
        t.save();
        return readAll(m_file);
    }

    // One folder for the whole run; init removes the file in it before each test.
    QTemporaryDir m_dir;
    QString m_file;
};

QTEST_GUILESS_MAIN(TestLocalTable)
#include "tst_localtable.moc"
