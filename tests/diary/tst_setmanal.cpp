// The weekly view on a real database: the week around the selected day, the seven boxes with
// their entries, their layout and their colour.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "diary/Setmanal.h"

#include "kit/ProgramFolder.h"
#include "kit/ProgramRun.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

using namespace vz;

namespace {

const int kMarta = 2;

// A program folder on a database that the cases share; `folder` is where AGENDAMORVEL.GDB
// lies.
struct Program
{
    test::ProgramFolder program;
    std::unique_ptr<TDades> dades;

    explicit Program(const QString &folder)
        : program(folder)
    {
        // Catalan is chosen so that the box headings carry the Catalan day names that
        // weekAroundTheDay and entriesOfEachDay compare against.
        program.useLanguage(QStringLiteral("Cat"));
    }
    QString ini() const { return program.ini(); }
    // Each call builds a fresh data module, and the assignment destroys any earlier one. The
    // viewed user is set to Marta, so Pere's rows must never show.
    TDades &open()
    {
        dades = std::make_unique<TDades>();
        dades->UsuariVist = kMarta;
        return *dades;
    }
};

// Marta's entries; Pere's 09:00 on the same Wednesday must not show.
void seed(const test::TestDb &db)
{
    // Rows are written through the owner's attachment, SYSDBA, before any case opens the program.
    auto att = db.attach(QStringLiteral("SYSDBA"));
    test::Sql::addUser(*att, kMarta, QStringLiteral("Marta"));
    test::Sql::addUser(*att, 5, QStringLiteral("Pere"));
    // The first four values are bound per row; the last two columns are fixed at 0 and 'N' for
    // every seeded line.
    const QString diari = QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 0, 'N'))");
    const auto add = [&](int usuari, const QDate &dia, const QTime &hora, const QVariant &nota) {
        test::Sql::exec(*att, diari, { usuari, dia, hora, nota });
    };
    // Wednesday's lines go in out of time order (16:30 before 09:00), so the expected "09:00,
    // 10:10, 16:30" text shows the box orders them by hour.
    add(kMarta, QDate(2025, 12, 31), QTime(16, 30), QStringLiteral("Tancament de caixa"));
    add(kMarta, QDate(2025, 12, 31), QTime(9, 0), QString::fromUtf8("Reunió"));
    // A null note still lists its hour, with a trailing space: "10:10 ".
    add(kMarta, QDate(2025, 12, 31), QTime(10, 10), QVariant(QMetaType(QMetaType::QString)));
    add(kMarta, QDate(2026, 1, 4), QTime(12, 0), QStringLiteral("Dinar"));
    add(5, QDate(2025, 12, 31), QTime(9, 0), QStringLiteral("Altre usuari"));
}

// The first text block of a box is its day heading; entries follow one per block.
QString heading(const QPlainTextEdit *memo)
{
    return memo->document()->firstBlock().text();
}

} // namespace

class TstSetmanal : public QObject
{
    Q_OBJECT

private slots:
    // A single database is seeded for the whole run and shared by every case that only reads.
    // followsSavesMadeElsewhere writes, so it seeds its own.
    void initTestCase()
    {
        m_db = std::make_unique<test::TestDb>();
        seed(*m_db);
    }

    // The week runs Monday to Sunday. For example, 2026-01-01 is a Thursday, so its Monday is
    // three days back, 2025-12-29; a Sunday still belongs to the week before it.
    void weekAroundTheDay_data()
    {
        QTest::addColumn<QDate>("dia");
        QTest::addColumn<QDate>("monday");
        QTest::newRow("Wednesday") << QDate(2025, 12, 10) << QDate(2025, 12, 8);
        QTest::newRow("Sunday ends its week") << QDate(2025, 12, 14) << QDate(2025, 12, 8);
        QTest::newRow("Monday starts it") << QDate(2025, 12, 8) << QDate(2025, 12, 8);
        QTest::newRow("Saturday") << QDate(2025, 12, 13) << QDate(2025, 12, 8);
        QTest::newRow("across a month end") << QDate(2025, 10, 1) << QDate(2025, 9, 29);
        QTest::newRow("across a year end") << QDate(2026, 1, 1) << QDate(2025, 12, 29);
        QTest::newRow("Sunday after the year end") << QDate(2026, 1, 4) << QDate(2025, 12, 29);
    }

    void weekAroundTheDay()
    {
        QFETCH(QDate, dia);
        QFETCH(QDate, monday);
        Program p(m_db->folder());
        TDades &d = p.open();
        d.DiaActiu = dia;
        TfrmSetmanal w(d);
        w.Mostrar();
        QCOMPARE(w.IniciSetmana, monday);
        const QStringList names { "Dilluns", "Dimarts", "Dimecres", "Dijous", "Divendres",
            "Dissabte", "Diumenge" };
        for (int n = 0; n < 7; ++n) {
            // The boxes are found by object name, Memo1 to Memo7, with Monday first.
            auto *memo = w.findChild<QPlainTextEdit *>(QStringLiteral("Memo%1").arg(n + 1));
            QVERIFY(memo);
            // A heading is the day name, two spaces, then dd/MM/yyyy, e.g. "Dimecres  10/12/2025".
            QCOMPARE(heading(memo), names[n] + "  " + monday.addDays(n).toString("dd/MM/yyyy"));
        }
    }

    void entriesOfEachDay()
    {
        Program p(m_db->folder());
        TDades &d = p.open();
        // Friday 2026-01-02 puts the shown week at 29/12/2025 to 04/01/2026, which covers both
        // seeded days. Wednesday is Memos[2] and Sunday is Memos[6].
        d.DiaActiu = QDate(2026, 1, 2);
        TfrmSetmanal w(d);
        w.Mostrar();
        QCOMPARE(w.Memos[2]->toPlainText(),
            QString::fromUtf8(
                "Dimecres  31/12/2025\n09:00 Reunió\n10:10 \n16:30 Tancament de caixa"));
        QCOMPARE(w.Memos[6]->toPlainText(), QStringLiteral("Diumenge  04/01/2026\n12:00 Dinar"));
        QCOMPARE(
            w.Memos[0]->toPlainText(), QStringLiteral("Dilluns  29/12/2025")); // nothing stored
        // Every box is read-only and opens with its first four characters selected from position
        // 0, e.g. "Dilu".
        for (QPlainTextEdit *memo : w.Memos) {
            QVERIFY(memo->isReadOnly());
            QCOMPARE(memo->textCursor().selectionStart(), 0);
            QCOMPARE(memo->textCursor().selectedText(), memo->toPlainText().left(4));
        }

        // Filled only when shown: a later change of day waits for the next Mostrar.
        d.DiaActiu = QDate(2025, 12, 10);
        // Changing DiaActiu alone leaves IniciSetmana on the old Monday.
        QCOMPARE(w.IniciSetmana, QDate(2025, 12, 29));
        w.Mostrar();
        QCOMPARE(w.IniciSetmana, QDate(2025, 12, 8));
        QCOMPARE(w.Memos[2]->toPlainText(), QStringLiteral("Dimecres  10/12/2025"));
    }

    // The width is halved, rounding down. Monday to Friday get a third of the height each, and
    // Saturday and Sunday split the last third of the right column. For 694 x 536: 347 wide, 536/3
    // = 178, and 178/2 = 89, so 2 pixel rows stay unused at the bottom.
    void layout_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QList<QRect>>("boxes");
        QTest::newRow("694 x 536")
            << QSize(694, 536)
            << QList<QRect> { { 0, 0, 347, 178 }, { 0, 178, 347, 178 }, { 0, 356, 347, 178 },
                   { 347, 0, 347, 178 }, { 347, 178, 347, 178 }, { 347, 356, 347, 89 },
                   { 347, 445, 347, 89 } };
        // For 501 x 301: 501/2 = 250, 301/3 = 100, 100/2 = 50. One column of pixels and one row
        // stay unused.
        QTest::newRow("odd sizes round down")
            << QSize(501, 301)
            << QList<QRect> { { 0, 0, 250, 100 }, { 0, 100, 250, 100 }, { 0, 200, 250, 100 },
                   { 250, 0, 250, 100 }, { 250, 100, 250, 100 }, { 250, 200, 250, 50 },
                   { 250, 250, 250, 50 } };
    }

    void layout()
    {
        QFETCH(QSize, size);
        QFETCH(QList<QRect>, boxes);
        Program p(m_db->folder());
        TfrmSetmanal w(p.open());
        w.resize(size);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        for (int n = 0; n < 7; ++n)
            QCOMPARE(w.Memos[n]->geometry(), boxes[n]);
    }

    // FS, under Colors in the ini file, is read as an integer with red in the lowest byte.
    // 0x00C08040 gives red 0x40, green 0x80 and blue 0xC0. A missing value or one that is not a
    // number leaves the boxes white.
    void colour_data()
    {
        QTest::addColumn<QString>("fs");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("missing: white") << QString() << QColor(Qt::white);
        QTest::newRow("not a number: white") << "groc" << QColor(Qt::white);
        QTest::newRow("red is the lowest byte") << "255" << QColor(255, 0, 0);
        QTest::newRow("0x00BBGGRR") << QString::number(0x00C08040) << QColor(0x40, 0x80, 0xC0);
    }

    void colour()
    {
        QFETCH(QString, fs);
        QFETCH(QColor, colour);
        Program p(m_db->folder());
        TDades &d = p.open();
        TfrmSetmanal w(d);
        w.Mostrar();
        // The value is written after a first Mostrar, so the expected colour can only come from a
        // second read of the file.
        EscriureIni(
            p.ini(), QStringLiteral("Colors"), { QStringLiteral("FS") }, QStringList { fs });
        w.Mostrar(); // a colour changed meanwhile shows on the next visit
        for (QPlainTextEdit *memo : w.Memos)
            QCOMPARE(memo->palette().color(QPalette::Base), colour);
    }

    // A save made elsewhere (another desktop's attachment) shows in the week on screen, on
    // whichever of its days it falls; the other boxes are left as they were.
    void followsSavesMadeElsewhere()
    {
        // This case gets its own database because it updates and inserts rows that the shared one
        // must not keep.
        test::TestDb db;
        seed(db);
        Program p(db.folder());
        TDades &d = p.open();
        d.DiaActiu = QDate(2025, 12, 31);
        d.CarregarDia(); // the day on show is the one whose user is followed
        TfrmSetmanal w(d);
        w.resize(694, 536);
        w.Mostrar();
        const QString monday = w.Memos[0]->toPlainText();
        {
            // Both changes go through a single transaction and reach the database together at the
            // commit.
            auto att = db.attach();
            auto tr = att->begin(false);
            att->executeImmediate(*tr,
                QStringLiteral(
                    R"(update "Diari" set "Nota" = 'Caixa tancada' where "Usuari" = 2 and "Hora" = '16:30')"));
            att->executeImmediate(*tr,
                QStringLiteral(
                    R"(insert into "Diari" values (2, '2026-01-01', '11:00', 'Any nou', 0, 'N'))"));
            tr->commit();
        }
        // Thursday's box changes only when the save made elsewhere is noticed, so this waits up to
        // ten seconds.
        QTRY_COMPARE_WITH_TIMEOUT(
            w.Memos[3]->toPlainText(), QStringLiteral("Dijous  01/01/2026\n11:00 Any nou"), 10000);
        QCOMPARE(w.Memos[2]->toPlainText(),
            QString::fromUtf8("Dimecres  31/12/2025\n09:00 Reunió\n10:10 \n16:30 Caixa tancada"));
        // Monday had nothing affected, and its text must match what it showed before the save.
        QCOMPARE(w.Memos[0]->toPlainText(), monday);
        // After the refresh, Wednesday's box still has its first four characters selected.
        QCOMPARE(w.Memos[2]->textCursor().selectedText(), QStringLiteral("Dime"));
    }

    // The demo data of the database tool, as a person would first see it. With
    // VUZEDA_SCREENSHOT set, the frame is also saved to that PNG file.
    void demoWeek()
    {
        QTemporaryDir folder;
        // The database tool reads the admin password from the environment, not from its arguments.
        const QProcessEnvironment env = test::ProgramRun::withVariable(
            QStringLiteral("VUZEDA_ADMIN_PASSWORD"), QStringLiteral("demo-admin"));
        // The tool is run twice in order: first it creates the database in the folder, then it
        // fills AGENDAMORVEL.GDB with demo data. Each run must finish within 60 seconds with exit
        // code 0.
        for (const QStringList &args : { QStringList { "create", folder.path() },
                 QStringList { "demo", folder.filePath("AGENDAMORVEL.GDB") } }) {
            const test::ProgramRun tool = test::ProgramRun::vuzedaDb(args, env, 60000);
            QVERIFY(tool.finished);
            QVERIFY2(tool.exitCode == 0, qPrintable(tool.err));
        }
        Program p(folder.path() + u'/');
        TDades &d = p.open();
        // The demo week is the one around today's date, so this case depends on the clock.
        d.DiaActiu = QDate::currentDate();
        TfrmSetmanal w(d);
        w.resize(694, 536);
        w.Mostrar();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        int entries = 0;
        // Each box holds one heading block plus one block per entry. Five working days with at
        // least three entries each give at least 15.
        for (int n = 0; n < 5; ++n)
            entries += w.Memos[n]->blockCount() - 1;
        QVERIFY2(entries >= 15, "every working day of the demo has three to six entries");
        // Saturday and Sunday hold only their headings, one block each, so the sum is 2.
        QCOMPARE(w.Memos[5]->blockCount() + w.Memos[6]->blockCount(), 2); // no weekend entries

        const QString shot = qEnvironmentVariable("VUZEDA_SCREENSHOT");
        if (!shot.isEmpty())
            QVERIFY(w.grab().save(shot));
    }

    // The shared database is released once the last case has run.
    void cleanupTestCase() { m_db.reset(); }

private:
    std::unique_ptr<test::TestDb> m_db;
};

QTEST_MAIN(TstSetmanal)
#include "tst_setmanal.moc"
