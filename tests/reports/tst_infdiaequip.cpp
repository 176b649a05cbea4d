// The team's day printed: columns split over landscape pages, every page with the slots, and
// the same pages as PDF (read back with pdftotext) and plain text.

#include "reports/InfDiaEquip.h"
#include "reports/Renderers.h"

#include "ReportsFixture.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::ModalScript;

namespace {

// Lays out the team's day with paginesDiaEquip for different numbers of users, then runs the same
// kind of day through TInfDiaEquip and the report module's save path. textsOf collects one page's
// text operations in drawing order; the tests use it to count the user headings on each page and
// to check that every page repeats the slots and the comment heading. Each document is also
// written as PDF and read back with pdftotext, whose form feeds count the pages. It is checked
// once more as text, HTML and RTF.
QStringList textsOf(const QList<DrawOp> &page)
{
    QStringList out;
    for (const DrawOp &op : page)
        if (op.kind == DrawOp::Text)
            out << op.text;
    return out;
}

} // namespace

class TstInfDiaEquip : public QObject
{
    Q_OBJECT

private slots:
    // The boundary rows check that exactly kColumnesPerPagina users still fit one page and one
    // more user opens a second.
    void columnsSplitOverPages_data()
    {
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("pages");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("a page full") << kColumnesPerPagina << 1;
        QTest::newRow("one more") << kColumnesPerPagina + 1 << 2;
        QTest::newRow("fifty") << 50 << 8;
    }
    void columnsSplitOverPages()
    {
        QFETCH(int, users);
        QFETCH(int, pages);
        // The page counts in the rows are written for a page of at least six columns.
        QVERIFY(kColumnesPerPagina >= 6);
        DiaEquip dia;
        dia.dia = QDate(2025, 3, 12);
        QList<QPair<int, QString>> usuaris;
        for (int u = 0; u < users; ++u) {
            usuaris.append({ u + 1, QStringLiteral("Usuari %1").arg(u + 1) });
            // Each user gets one note at 10:00. Only the first user's note has its flag set, and
            // the text output shows it with the (!) prefix checked at the end.
            dia.linies[u + 1].insert(
                QTime(10, 0), { QStringLiteral("Nota %1").arg(u + 1), 255, u == 0 });
        }
        const QList<QTime> hores { QTime(9, 0), QTime(10, 0), QTime(11, 0) };
        const PageDoc doc = paginesDiaEquip(dia, usuaris, hores, { "Dia de l'equip", "Comentari" });
        QVERIFY(doc.width > doc.height); // landscape
        QCOMPARE(doc.pages.size(), pages);
        QStringList seen;
        for (const auto &page : doc.pages) {
            const QStringList t = textsOf(page);
            // Every page repeats the first and last slot and the comment heading, whichever users
            // it holds.
            QVERIFY(t.contains("09:00") && t.contains("11:00") && t.contains("Comentari"));
            int onPage = 0;
            for (const QString &s : t)
                if (s.startsWith("Usuari ")) {
                    seen << s;
                    ++onPage;
                }
            // No page may be left without a user column or hold more than the limit.
            QVERIFY(onPage >= 1 && onPage <= kColumnesPerPagina);
            // Every drawing must start at or right of the left edge and end within the page's
            // width and height.
            for (const DrawOp &op : page)
                QVERIFY(op.x >= 0 && op.x + op.w <= doc.width && op.y + op.h <= doc.height);
        }
        QCOMPARE(seen.size(), users); // every column once, in order
        QCOMPARE(seen.first(), QStringLiteral("Usuari 1"));
        QCOMPARE(seen.last(), QStringLiteral("Usuari %1").arg(users));

        // The same pages as the outside readers see them.
        QTemporaryDir dir;
        const QString pdf = dir.filePath("equip.pdf");
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        writePdf(doc, f);
        f.close();
        QProcess p;
        p.start("pdftotext", { pdf, "-" });
        // A pdftotext that is missing or hangs fails here, before the text is read.
        QVERIFY(p.waitForFinished(30000));
        const QString text = QString::fromUtf8(p.readAllStandardOutput());
        QVERIFY2(text.contains(QStringLiteral("Nota %1").arg(users)), qPrintable(text.left(400)));
        // pdftotext ends each page with a form feed, so their number equals the page count.
        QCOMPARE(text.count(QChar('\f')), pages);
        QVERIFY(QString::fromLatin1(textOf(doc)).contains(QStringLiteral("(!) Nota 1")));
        QVERIFY(htmlOf(doc).contains("Usuari 1"));
        QVERIFY(rtfOf(doc).contains("Usuari 1"));
    }

    // Through the report module: the preview shows the pages, a saved PDF holds them, and a
    // range of pages is laid out again for those pages only.
    void previewAndSaveAsTheOtherReports()
    {
        test::ReportsFixture fx;
        DiaEquip dia;
        dia.dia = test::kDia;
        QList<QPair<int, QString>> usuaris;
        for (int u = 1; u <= 10; ++u) {
            usuaris.append({ u, QStringLiteral("Usuari %1").arg(u) });
            dia.linies[u].insert(QTime(9, 0), { QStringLiteral("Visita %1").arg(u), 0, false });
        }
        // Ten users with two slots give two pages, and the save below picks from them.
        TInfDiaEquip informe(dia, usuaris, { QTime(9, 0), QTime(10, 0) }, { "Equip", "Comentari" });
        QCOMPARE(informe.Infor->pagines(), 2);
        QCOMPARE(informe.objectName(), QStringLiteral("frInfDiaEquip"));

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("equip.PDF"));
        ModalScript script;
        // Answers the print dialog with the PDF file and a range from page 2 to page 2.
        test::answerPrintDialog(script, pdf, 2, 2);
        fx.aux->GuardarInforme(QStringLiteral("DiaEquip"), informe.FitxerInforme, 2);
        // PrimeraPagina reads 1 once the save of page 2 alone is done.
        QCOMPARE(fx.aux->PrimeraPagina, 1);
        const QString text = QString::fromUtf8(
            test::run(QStringLiteral("pdftotext"), { pdf, QStringLiteral("-") }));
        QVERIFY2(text.contains(QStringLiteral("Visita 10")), qPrintable(text));
        // A line ending right after Visita 1 could only come from page 1; Visita 10 does not match
        // because of its 0.
        QVERIFY(!text.contains(QStringLiteral("Visita 1\n")));
        // One form feed: only the chosen page was written.
        QCOMPARE(text.count(QChar(u'\f')), 1);
    }
};

QTEST_MAIN(TstInfDiaEquip)
#include "tst_infdiaequip.moc"
