// The team's day on a real database: whose columns show, what a cell shows, the keys and the
// calendar that change the day, the columns kept in the settings, Enter on a cell, and notes
// typed into the cells.

#include "core/ColorsVistes.h"
#include "core/FitxerIni.h"
#include "data/Dades.h"
#include "data/diari/DiaEquip.h"
#include "data/tables/CachedDataset.h"
#include "diary/DiaEquip.h"
#include "diary/DiaEquipModel.h"
#include "diary/DiariCalendari.h"

#include "kit/DataFixture.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <functional>

using namespace vz;

namespace {

const QDate kDia(2025, 3, 12); // a Wednesday
enum { kAnna = 2, kBerta = 3, kCarles = 4, kDani = 5 };

struct Fixture : test::DataFixture
{
    std::unique_ptr<TfrmDiaEquip> frm;

    Fixture()
    {
        program.writeHours(QStringList { "09:00", "10:00", "11:00" });
        addUser(kAnna, QStringLiteral("Anna"), 1);
        addUser(kBerta, QStringLiteral("Berta"), 3);
        addUser(kCarles, QStringLiteral("Carles"), 5);
        addUser(kDani, QStringLiteral("Dani"), 7);
        addLine(kAnna, kDia, QTime(9, 0), "Visita 9h");
        addLine(kBerta, kDia, QTime(10, 0), "Reunió", 255, true);
        addLine(kBerta, kDia, QTime(10, 15), "Fora d'horari"); // no slot: a row of its own
        addLine(kCarles, kDia.addDays(1), QTime(11, 0), "Demà");
        addLine(kCarles, kDia.addDays(7), QTime(9, 0), "La setmana que ve");
        addLine(kDani, kDia, QTime(9, 0), "D'en Dani");
        sql(R"(insert into "Cometaris" values (?, ?, 'Tot el dia fora', '', 'S', 'N'))",
            { kCarles, kDia });

        DataFixture::open();
        dades->DiaActiu = kDia;
        dades->ObrirVisibles(1, 5); // a user of level 5: Dani's 7 is above him
        frm = std::make_unique<TfrmDiaEquip>(*dades);
        frm->resize(900, 640);
        frm->show();
        frm->Mostrar();
    }
    ~Fixture()
    {
        frm.reset();
        close();
    }
    TModelDiaEquip &model() const { return *frm->model(); }
    QStringList columns() const
    {
        QStringList out;
        for (int codi : frm->columnesVisibles())
            out << model().usuaris().value(model().columnaDe(codi)).nom;
        return out;
    }
    // The text of the cell of `usuari` at `hora` (null: the comments' row).
    QString cell(int usuari, const QTime &hora = {}) const
    {
        const int row = hora.isValid() ? model().filaDe(hora) : 0;
        return row < 0 ? QStringLiteral("<no row>") : model().text(row, model().columnaDe(usuari));
    }
    void select(int usuari, const QTime &hora)
    {
        frm->Graella->setCurrentIndex(
            model().index(hora.isValid() ? model().filaDe(hora) : 0, model().columnaDe(usuari)));
    }
    // Keys typed into the current cell, as a person types them: the first starts the box.
    void type(const QString &text)
    {
        for (const QChar c : text) {
            QWidget *target = QApplication::focusWidget();
            QTest::sendKeyEvent(QTest::Click, target ? target : frm->Graella,
                Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
        }
    }
    // "note|colour|S or N" of the stored line.
    QString stored(int usuari, const QDate &dia, const QTime &hora) const
    {
        return firstRow(
            R"(select "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)",
            { usuari, dia, hora });
    }
};

} // namespace

class TstDiaEquip : public QObject
{
    Q_OBJECT

private slots:
    void columnsFollowTheVisibilityRule()
    {
        Fixture fx;
        QCOMPARE(fx.columns(), (QStringList { "Anna", "Berta", "Carles" }));
        // A user of a lower level sees fewer columns.
        fx.dades->ObrirVisibles(1, 3);
        QCOMPARE(fx.columns(), (QStringList { "Anna", "Berta" }));
        fx.dades->ObrirVisibles(1, 1000);
        QCOMPARE(fx.columns(), (QStringList { "Anna", "Berta", "Carles", "Dani" }));
        // The read itself keeps to the levels, whoever is asked for.
        const DiaEquip dia
            = llegirDiaEquip(*fx.dades, { kAnna, kBerta, kCarles, kDani }, kDia, 1, 3);
        QVERIFY(dia.linies.contains(kAnna) && dia.linies.contains(kBerta));
        QVERIFY(!dia.linies.contains(kDani));
        QVERIFY(!dia.comentaris.contains(kCarles));
    }

    void cellsShowTheDay()
    {
        Fixture fx;
        TModelDiaEquip &m = fx.model();
        QCOMPARE(fx.frm->Label4->text(), QStringLiteral("Dimecres, 12/03/2025"));
        // The schedule's slots, and the stored line at a time that is none.
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows << m.headerData(r, Qt::Vertical).toString();
        QCOMPARE(rows, (QStringList { "Comentari", "09:00", "10:00", "10:15", "11:00" }));
        QCOMPARE(fx.cell(kAnna, QTime(9, 0)), QStringLiteral("Visita 9h"));
        QCOMPARE(fx.cell(kBerta, QTime(10, 15)), QStringLiteral("Fora d'horari"));
        QCOMPARE(fx.cell(kCarles), QStringLiteral("Tot el dia fora"));
        QCOMPARE(fx.cell(kCarles, QTime(11, 0)), QString());
        // Colour and alarm mark.
        const QModelIndex reunio = m.index(m.filaDe(QTime(10, 0)), m.columnaDe(kBerta));
        QCOMPARE(m.data(reunio).toString(), QStringLiteral("Reunió"));
        QCOMPARE(m.data(reunio, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        QVERIFY(!m.data(reunio, Qt::DecorationRole).isNull());
        QVERIFY(m.data(m.index(0, m.columnaDe(kCarles)), Qt::DecorationRole).isValid());
        QVERIFY(m.data(m.index(1, m.columnaDe(kAnna)), Qt::DecorationRole).isNull());
        // Every diary on show may be changed here, as in the day book: no read-only mark; the
        // comments' row joins two texts and is written in the day book.
        QVERIFY(!fx.frm->lbLectura->isVisible());
        for (int c = 0; c < m.columnCount(); ++c) {
            QVERIFY(m.flags(m.index(1, c)) & Qt::ItemIsEditable);
            QVERIFY(!(m.flags(m.index(0, c)) & Qt::ItemIsEditable));
        }
    }

    // A note typed into a cell is stored when the cell is left, however it is left, through the
    // day book's save: accents kept, the line's colour and alarm as they were.
    void typedNotesAreStoredOnLeavingTheCell()
    {
        Fixture fx;
        fx.frm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx.frm.get()));
        QTableView *g = fx.frm->Graella;
        QSignalSpy obrir(fx.frm.get(), &TfrmDiaEquip::obrirDia);
        const auto key = [g](Qt::Key k) {
            return [g, k] {
                QWidget *target = QApplication::focusWidget();
                QTest::keyClick(target ? target : g, k);
            };
        };
        const struct
        {
            const char *how;
            int usuari;
            QTime hora;
            QString nota;
            std::function<void()> leave;
            QString stored;
        } cases[] = {
            { "Enter", kAnna, QTime(9, 0), "Àlex, cita", key(Qt::Key_Return), "Àlex, cita|0|N" },
            { "Tab", kBerta, QTime(10, 0), "Reunió amb l'Úrsula", key(Qt::Key_Tab),
                "Reunió amb l'Úrsula|255|S" },
            { "arrow", kCarles, QTime(9, 0), "Ça va, Joël", key(Qt::Key_Down), "Ça va, Joël|0|N" },
            { "click", kAnna, QTime(11, 0), "Pèl·lícula",
                [&] {
                    const QRect r = g->visualRect(fx.model().index(
                        fx.model().filaDe(QTime(9, 0)), fx.model().columnaDe(kBerta)));
                    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
                },
                "Pèl·lícula|0|N" },
            { "day change", kBerta, QTime(11, 0), "Ortodòncia", key(Qt::Key_PageDown),
                "Ortodòncia|0|N" },
            { "closing", kCarles, QTime(11, 0), "Última", [&] { fx.frm->Amagar(); }, "Última|0|N" },
        };
        for (const auto &c : cases) {
            if (!fx.frm->isVisible())
                fx.frm->Mostrar();
            fx.frm->mostrarDia(kDia);
            fx.select(c.usuari, c.hora);
            fx.type(c.nota);
            QVERIFY2(qobject_cast<QLineEdit *>(QApplication::focusWidget()), c.how);
            c.leave();
            QTRY_COMPARE_WITH_TIMEOUT(fx.stored(c.usuari, kDia, c.hora), c.stored, 3000);
            fx.frm->mostrarDia(kDia);
            QCOMPARE(fx.cell(c.usuari, c.hora), c.nota);
            QCOMPARE(fx.frm->noDesats(), 0);
        }
        // The Enter that ends the typing opens no day.
        QCOMPARE(obrir.size(), 0);
        // Escape drops what was typed.
        fx.select(kAnna, QTime(10, 0));
        fx.type(QStringLiteral("Res"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTest::qWait(50);
        QCOMPARE(fx.stored(kAnna, kDia, QTime(10, 0)), QStringLiteral("<none>"));
        QCOMPARE(fx.cell(kAnna, QTime(10, 0)), QString());
    }

    void keysAndTheCalendarChangeTheDay()
    {
        Fixture fx;
        QTableView *g = fx.frm->Graella;
        const struct
        {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            QDate day;
        } steps[] = {
            { Qt::Key_PageDown, Qt::NoModifier, kDia.addDays(1) },
            { Qt::Key_PageUp, Qt::NoModifier, kDia },
            { Qt::Key_Right, Qt::ControlModifier, kDia.addDays(1) },
            { Qt::Key_Left, Qt::ControlModifier, kDia },
            { Qt::Key_Down, Qt::ControlModifier, kDia.addDays(7) },
            { Qt::Key_Up, Qt::ControlModifier, kDia },
        };
        for (const auto &s : steps) {
            QTest::keyClick(g, s.key, s.mods);
            QCOMPARE(fx.frm->dia(), s.day);
            QCOMPARE(fx.frm->Calendari->dataSeleccionada(), s.day);
        }
        // Plain arrows move the current cell, not the day.
        fx.select(kAnna, QTime(9, 0));
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(fx.frm->dia(), kDia);
        QCOMPARE(fx.model().hora(g->currentIndex().row()), QTime(10, 0));

        QTest::keyClick(g, Qt::Key_PageDown);
        QCOMPARE(fx.cell(kCarles, QTime(11, 0)), QStringLiteral("Demà"));
        QCOMPARE(fx.cell(kAnna, QTime(9, 0)), QString());
        // The current cell stays on its user and line.
        QCOMPARE(fx.model().hora(g->currentIndex().row()), QTime(10, 0));
        // A day picked on the calendar.
        TCalendariGrup &cal = *fx.frm->Calendari;
        QTest::mouseClick(&cal, Qt::LeftButton, {}, cal.rectDia(kDia.addDays(7)).center());
        QCOMPARE(fx.frm->dia(), kDia.addDays(7));
        QCOMPARE(fx.cell(kCarles, QTime(9, 0)), QStringLiteral("La setmana que ve"));
    }

    void enterOpensTheUsersDayOnTheLine()
    {
        Fixture fx;
        QSignalSpy obrir(fx.frm.get(), &TfrmDiaEquip::obrirDia);
        fx.select(kBerta, QTime(10, 15));
        QTest::keyClick(fx.frm->Graella, Qt::Key_Return);
        fx.select(kCarles, QTime());
        QTest::keyClick(fx.frm->Graella, Qt::Key_Enter);
        const QModelIndex anna
            = fx.model().index(fx.model().filaDe(QTime(9, 0)), fx.model().columnaDe(kAnna));
        const QRect r = fx.frm->Graella->visualRect(anna);
        QTest::mouseClick(fx.frm->Graella->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(fx.frm->Graella->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(obrir.size(), 3);
        QCOMPARE(obrir[0], (QVariantList { kBerta, kDia, QTime(10, 15) }));
        QCOMPARE(obrir[1], (QVariantList { kCarles, kDia, QTime() }));
        QCOMPARE(obrir[2], (QVariantList { kAnna, kDia, QTime(9, 0) }));
    }

    void columnsHiddenAndMovedAreKept()
    {
        Fixture fx;
        fx.frm->moureColumna(kCarles, 0);
        fx.frm->amagarColumna(kAnna, true);
        QCOMPARE(fx.columns(), (QStringList { "Carles", "Berta" }));
        const ColumnesEquip saved = llegirColumnesEquip(fx.ini());
        QCOMPARE(saved.ordre, (QList<int> { kCarles, kAnna, kBerta }));
        QCOMPARE(saved.amagats, QList<int> { kAnna });
        // Another session of a higher level: the new column comes after those kept.
        fx.frm.reset();
        fx.dades->ObrirVisibles(1, 1000);
        fx.frm = std::make_unique<TfrmDiaEquip>(*fx.dades);
        fx.frm->show();
        fx.frm->Mostrar();
        QCOMPARE(fx.columns(), (QStringList { "Carles", "Berta", "Dani" }));
        // The last column on show stays.
        fx.frm->amagarColumna(kCarles, true);
        fx.frm->amagarColumna(kBerta, true);
        fx.frm->amagarColumna(kDani, true);
        QCOMPARE(fx.columns(), QStringList { "Dani" });
        fx.frm->amagarColumna(kAnna, false);
        QCOMPARE(fx.columns(), (QStringList { "Anna", "Dani" }));
        QCOMPARE(llegirColumnesEquip(fx.ini()).amagats, (QList<int> { kBerta, kCarles }));
    }

    void aSaveElsewhereShowsAtOnce()
    {
        Fixture fx;
        // Stored past this data module, as another desktop stores.
        fx.addLine(kBerta, kDia, QTime(11, 0), "Nova visita");
        QTRY_COMPARE(fx.cell(kBerta, QTime(11, 0)), QStringLiteral("Nova visita"));
        // Hidden, it stops listening.
        fx.frm->Amagar();
        fx.addLine(kAnna, kDia, QTime(11, 0), "Sense ningú mirant");
        QTest::qWait(300);
        QCOMPARE(fx.cell(kAnna, QTime(11, 0)), QString());
    }
};

QTEST_MAIN(TstDiaEquip)
#include "tst_diaequip.moc"
