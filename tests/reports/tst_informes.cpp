// The report module on a real day book: the daily report run into a page file, its texts and
// calendar, and every export read back by an outside reader.

#include "ReportsFixture.h"

#include "reports/InfDiari.h"
#include "reports/Renderers.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vz;
using namespace vz::test;

namespace {

QStringList textsOf(const PageDoc &doc, int page = 0)
{
    QStringList out;
    for (const DrawOp &op : doc.pages.value(page))
        if (op.kind == DrawOp::Text)
            out << op.text;
    return out;
}

const DrawOp *findText(const PageDoc &doc, const QString &text)
{
    for (const QList<DrawOp> &page : doc.pages)
        for (const DrawOp &op : page)
            if (op.kind == DrawOp::Text && op.text == text)
                return &op;
    return nullptr;
}

const QString kTitol = QString::fromUtf8("Dimecres 31 de Desembre de 2025");

} // namespace

class TstInformes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReportsFixture> fx;
    QTemporaryDir out;
    QString pageFile; // of the daily report, made once

private slots:
    void initTestCase()
    {
        fx = std::make_unique<ReportsFixture>();
        UsuariInfDiari = QStringLiteral("Berta Sala");
        DiaInfDiari = kDia;
        TInfDiari window;
        pageFile = window.FitxerInforme;
        QVERIFY(!pageFile.isEmpty());
        QCOMPARE(window.Infor->pagines(), 1);
        QCOMPARE(window.Label2->text(), QString::fromUtf8("Pàgina \n1 de 1"));
    }
    void cleanupTestCase()
    {
        fx.reset();
    }

    void dailyReportHoldsTheDayInItsColours()
    {
        const PageDoc doc = readPageFile(pageFile);
        const QStringList texts = textsOf(doc);
        for (const QString &t : {kTitol, QStringLiteral("Berta Sala"), QStringLiteral("Desembre   2025"),
                                 QStringLiteral("Agenda del dia"), QStringLiteral("Hora"),
                                 QString::fromUtf8("Anotació"), QStringLiteral("1 / 1")})
            QVERIFY2(texts.contains(t), qPrintable(t));
        const DrawOp *reunio = findText(doc, QString::fromUtf8("Reunió de departament"));
        QVERIFY(reunio);
        QCOMPARE(reunio->colour, QColor(Qt::red));
        const DrawOp *gestor = findText(doc, QStringLiteral("Trucar al gestor"));
        QVERIFY(gestor);
        QCOMPARE(gestor->colour, QColor(0, 0x80, 0));
        QVERIFY(findText(doc, QStringLiteral("09:00")));
        // Each note on the line of its time.
        const DrawOp *nou = findText(doc, QStringLiteral("09:00"));
        QCOMPARE(nou->y, reunio->y);
        // December 2025 begins on a Monday: the first cell holds 1, the 31st the cell 31.
        QCOMPARE(fx->aux->Reports.text("Diari", "Text11"), QStringLiteral("1"));
        QCOMPARE(fx->aux->Reports.text("Diari", "Text41"), QStringLiteral("31"));
        QCOMPARE(fx->aux->Reports.text("Diari", "Text42"), QString());
        QCOMPARE(fx->aux->temporals(), QStringList{pageFile});
    }

    void calendarCells_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("firstOne"); // cell index of day 1
        QTest::addColumn<int>("days");
        QTest::newRow("February 2004, from a Sunday") << 2 << 2004 << 6 << 29;
        QTest::newRow("September 2025, from a Monday") << 9 << 2025 << 0 << 30;
        QTest::newRow("March 2026, 31 days from a Sunday") << 3 << 2026 << 6 << 31;
    }
    void calendarCells()
    {
        QFETCH(int, month);
        QFETCH(int, year);
        QFETCH(int, firstOne);
        QFETCH(int, days);
        const QStringList cells = cellesCalendari(month, year);
        QCOMPARE(cells.size(), 37);
        for (int k = 0; k < 37; ++k) {
            const int day = k - firstOne + 1;
            QCOMPARE(cells[k], day >= 1 && day <= days ? QString::number(day) : QString());
        }
    }

    void februaryOnTheReportPage()
    {
        DiaInfDiari = QDate(2004, 2, 29);
        ModalScript script; // the run shows nothing
        TInfDiari window;
        const ReportProject &r = fx->aux->Reports; // the cells stay on the loaded report
        QCOMPARE(r.text("Diari", "Text16"), QString());
        QCOMPARE(r.text("Diari", "Text17"), QStringLiteral("1"));
        QCOMPARE(r.text("Diari", "Text45"), QStringLiteral("29"));
        QCOMPARE(r.text("Diari", "Text46"), QString());
        QCOMPARE(r.text("Diari", "Text47"), QString());
        QCOMPARE(r.text("Diari", "Text52"), QString::fromUtf8("Diumenge 29 de Febrer de 2004"));
        DiaInfDiari = kDia;
    }
};

QTEST_MAIN(TstInformes)
#include "tst_informes.moc"
