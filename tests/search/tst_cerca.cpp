// The search window on a real database: typing searches, the users offered, the marked text,
// a search superseded by typing on, the messages of the status line, and Enter or a
// double-click choosing a day.

#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "search/Cerca.h"
#include "search/ModelCerca.h"

#include "kit/DataFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace vz;

using Marques = QList<std::pair<int, int>>;
Q_DECLARE_METATYPE(Marques)

namespace {

const int kMarta = 2; // level 3
const int kPere = 5; // level 5
const int kCap = 9; // level 9

struct Program : test::DataFixture
{
    Program()
    {
        addUser(kMarta, QStringLiteral("Marta"), 3);
        addUser(kPere, QStringLiteral("Pere"), 5);
        addUser(kCap, QStringLiteral("Cap"), 9);
        addLine(kMarta, QDate(2025, 12, 31), QTime(9, 0), QString::fromUtf8("Cafè amb la Sílvia"));
        addLine(
            kPere, QDate(2024, 5, 6), QTime(12, 30), QStringLiteral("Un cafe, i un altre CAFE"));
        addLine(kCap, QDate(2025, 12, 31), QTime(9, 0), QStringLiteral("Cafe secret"));
        addLine(kMarta, QDate(2020, 1, 1), QTime(9, 0), QStringLiteral("Tancament"));
        sql(QStringLiteral(R"(insert into "Cometaris" values (?, ?, ?, ?, 'N', 'N'))"),
            { kPere, QDate(2025, 1, 7), QString::fromUtf8("Portar cafè"), QString() });
        open();
        // The visible users of a session at level 5.
        dades->sdVisUs->setParam(QStringLiteral("Codi1"), 1);
        dades->sdVisUs->setParam(QStringLiteral("Codi2"), 5);
        dades->sdVisUs->open();
    }
};

QStringList rows(const TfrCerca &w)
{
    QStringList out;
    const QAbstractItemModel *m = w.Grid1->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->index(r, c).data().toString();
        out << cells.join(u'|');
    }
    return out;
}

// The window on the program's data, shown, for a session of levels 1 to 5.
struct Finestra
{
    Program p;
    DiaTriat triat;
    TfrCerca w { *p.dades, 1, 5, triat };

    bool shown()
    {
        w.show();
        return QTest::qWaitForWindowExposed(&w);
    }
};

bool idle(const TfrCerca &w)
{
    return !const_cast<TfrCerca &>(w).cerca().enCurs()
        && !w.Label3->text().startsWith(QStringLiteral("Cercant"));
}

} // namespace

class TstCerca : public QObject
{
    Q_OBJECT

private slots:
    void marks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cerca");
        QTest::addColumn<Marques>("expected");
        using L = Marques;
        QTest::newRow("accent and case")
            << QString::fromUtf8("Un Cafè") << "CAFE" << L { { 3, 4 } };
        QTest::newRow("accent typed") << "cafe" << QString::fromUtf8("càfé") << L { { 0, 4 } };
        QTest::newRow("each time, not overlapping") << "aaaa"
                                                    << "aa" << L { { 0, 2 }, { 2, 2 } };
        QTest::newRow("cedilla") << QString::fromUtf8("Plaça") << "placa" << L { { 0, 5 } };
        QTest::newRow("n tilde is its own letter") << QString::fromUtf8("Añada") << "ana" << L {};
        QTest::newRow("nothing to find") << "abc"
                                         << "" << L {};
    }

    void marks()
    {
        QFETCH(QString, text);
        QFETCH(QString, cerca);
        QFETCH(Marques, expected);
        QCOMPARE(coincidencies(text, cerca), expected);
    }

    void typingFindsAndEnterChooses()
    {
        Finestra f;
        QVERIFY(f.shown());
        TfrCerca &w = f.w;
        DiaTriat &triat = f.triat;
        // Only the users of the viewable levels are offered.
        QStringList offered;
        for (int i = 0; i < w.ComboBox1->count(); ++i)
            offered << w.ComboBox1->itemText(i);
        QCOMPARE(offered, (QStringList { "(Tots)", "Marta", "Pere" }));
        QCOMPARE(w.Label3->text(), QStringLiteral("Escriviu almenys dues lletres per cercar."));

        QTest::keyClicks(w.Edit1, QStringLiteral("c"));
        QTest::qWait(TfrCerca::kEspera * 2);
        QCOMPARE(w.Resultats->rowCount(), 0); // one letter is not searched
        QTest::keyClicks(w.Edit1, QStringLiteral("afe"));
        QTRY_VERIFY_WITH_TIMEOUT(idle(w) && w.Resultats->rowCount() > 0, 10000);
        QCOMPARE(rows(w),
            (QStringList {
                QString::fromUtf8("31/12/2025|09:00|Marta|Cafè amb la Sílvia"),
                QString::fromUtf8("07/01/2025|Comentari|Pere|Portar cafè"),
                QStringLiteral("06/05/2024|12:30|Pere|Un cafe, i un altre CAFE"),
            }));
        QCOMPARE(w.Label3->text(),
            QStringLiteral("3 resultats, els més recents primer. Premeu Retorn per obrir el dia."));
        QCOMPARE(w.Grid1->currentIndex().row(), 0);

        // Down goes to the list, Enter there opens the day of the line chosen.
        QTest::keyClick(w.Edit1, Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), w.Grid1);
        QTest::keyClick(w.Grid1, Qt::Key_Down);
        QTest::keyClick(w.Grid1, Qt::Key_Down);
        QTest::keyClick(w.Grid1, Qt::Key_Return);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(triat.usuari, kPere);
        QCOMPARE(triat.dia, QDate(2024, 5, 6));
    }

    void filtersAndMessages()
    {
        Finestra f;
        QVERIFY(f.shown());
        TfrCerca &w = f.w;
        DiaTriat &triat = f.triat;
        w.Edit1->setText(QStringLiteral("  CAFE "));
        QTRY_VERIFY_WITH_TIMEOUT(idle(w) && w.Resultats->rowCount() == 3, 10000);

        w.ComboBox1->setCurrentIndex(w.ComboBox1->findText(QStringLiteral("Pere")));
        QTRY_VERIFY_WITH_TIMEOUT(idle(w) && w.Resultats->rowCount() == 2, 10000);

        w.CheckBox1->setChecked(true);
        w.DateEdit1->setDate(QDate(2025, 1, 1));
        QTRY_VERIFY_WITH_TIMEOUT(idle(w) && w.Resultats->rowCount() == 1, 10000);
        QCOMPARE(w.Resultats->resultat(0).dia, QDate(2025, 1, 7));

        w.CheckBox2->setChecked(true);
        w.DateEdit2->setDate(QDate(2024, 12, 31));
        QTRY_COMPARE_WITH_TIMEOUT(
            w.Label3->text(), QStringLiteral("La data inicial és posterior a la final."), 10000);
        QCOMPARE(w.Resultats->rowCount(), 0);
        QVERIFY(!w.bObrir->isEnabled());

        w.DateEdit2->setDate(QDate(2025, 1, 6));
        QTRY_COMPARE_WITH_TIMEOUT(w.Label3->text(), QStringLiteral("No s'ha trobat res."), 10000);
        // Enter with nothing found chooses nothing and keeps the window open.
        QTest::keyClick(w.Edit1, Qt::Key_Return);
        QVERIFY(w.isVisible());
        QCOMPARE(triat.usuari, -1);
    }

    // What was asked before a key never shows after it, however late it comes.
    void typingOnSupersedes()
    {
        Finestra f;
        QVERIFY(f.shown());
        TfrCerca &w = f.w;
        DiaTriat &triat = f.triat;
        w.Edit1->setText(QStringLiteral("cafe"));
        QTRY_VERIFY_WITH_TIMEOUT(w.cerca().enCurs() || w.Resultats->rowCount() > 0, 10000);
        w.Edit1->setText(QStringLiteral("tanca"));
        // The old search's rows were sent before the new one ended: they would be here.
        QTRY_VERIFY_WITH_TIMEOUT(idle(w) && w.Resultats->rowCount() > 0, 10000);
        QCOMPARE(rows(w), QStringList { "01/01/2020|09:00|Marta|Tancament" });
        QCOMPARE(w.Label3->text(), QStringLiteral("1 resultat. Premeu Retorn per obrir el dia."));

        // A double-click chooses too.
        const QRect cell = w.Grid1->visualRect(w.Resultats->index(0, ModelCerca::Text));
        // A view takes a double-click only on the cell its first click pressed.
        QTest::mouseClick(w.Grid1->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(w.Grid1->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(triat.usuari, kMarta);
        QCOMPARE(triat.dia, QDate(2020, 1, 1));
    }

private:
};

QTEST_MAIN(TstCerca)
#include "tst_cerca.moc"
