// The daily view on a real database and real files: what it shows and paints, its keys, the
// calendar, and what reaches the database when the user types, moves, picks a colour or a day.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"
#include "widgets/EnterTabConv.h"

#include "data/Connexio.h"
#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace vz;
using test::ModalScript;

namespace {

// The whole fixture is keyed to this day: its next day, 13/03/2025, is a Thursday, which the tests
// expect in the header as "Dijous, 13/03/2025".
const QDate kDia(2025, 3, 12); // a Wednesday
// User code whose diary every seeded row, every query and the view's UsuariVist refer to.
const int kBerta = 2;
// Sixteen slots with a gap between 14:00 and 16:00, so 14:30 is no slot (breakLines skips it
// because locate gives a negative row). A day with no stored lines shows exactly these rows.
const QStringList kFranges = { "09:00", "09:30", "10:00", "10:30", "11:00", "11:30", "12:00",
    "12:30", "13:00", "13:30", "14:00", "16:00", "16:30", "17:00", "17:30", "18:00" };

// Builds the settings, the schedule, one user, three lines and a comment in the database before
// the data opens, then points the data at that user and kDia; the view itself is made only by
// open().
struct Fixture : test::DataFixture
{
    // Reset in the destructor before close(), so the view goes before the data it was built on.
    std::unique_ptr<TfrmDiari> frm;

    // `ini`: "Section/Key=value" lines of the settings file.
    explicit Fixture(const QStringList &ini = {})
    {
        // Each line splits at its first '/' into section and rest, and the rest at its first '='
        // into key and value: "Colors/HS=255" writes key HS with value 255 in section Colors, and
        // a value that itself holds '=' stays whole.
        for (const QString &line : ini) {
            const QString section = line.section(u'/', 0, 0);
            const QString rest = line.section(u'/', 1);
            EscriureIni(this->ini(), section, { rest.section(u'=', 0, 0) },
                QStringList { rest.section(u'=', 1) });
        }
        // Written before the data opens, so the days loaded later are laid out on these slots.
        program.writeHours(kFranges);

        // Seeds two lines on kDia, a plain 10:00 and a 10:10 in colour 255 with its alarm flag
        // set, a 09:00 line on the next day, and a comment row for kDia whose text and first alarm
        // flag read back as "Portar la documentació|S".
        addUser(kBerta, QStringLiteral("Berta"));
        addRow(kDia, "10:00", "Reunió de departament", 0, "N");
        addRow(kDia, "10:10", "Trucar al gestor", 255, "S");
        addRow(kDia.addDays(1), "09:00", "Factures", 0, "N");
        sql(R"(insert into "Cometaris" values (?, ?, 'Portar la documentació', '', 'S', 'N'))",
            { kBerta, kDia });

        DataFixture::open(); // open() here shows the view
        // The viewed user and active day are set only after the data is opened, and the
        // visible-users dataset gets both parameters before it is opened.
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->sdVisUs->setParam("Codi1", 0);
        dades->sdVisUs->setParam("Codi2", 10);
        dades->sdVisUs->open();
    }
    ~Fixture()
    {
        // The view is destroyed before close(), as it holds a reference to the fixture's data.
        frm.reset();
        close();
    }

    // The hour is parsed as "hh:mm" and the note as UTF-8, so accented notes are stored as
    // written; the alarm is set only for exactly "S", any other text gives no alarm.
    void addRow(const QDate &day, const char *hora, const char *nota, int color, const char *avis)
    {
        addLine(kBerta, day, QTime::fromString(hora, "hh:mm"), QString::fromUtf8(nota), color,
            qstrcmp(avis, "S") == 0);
    }

    // The daily view in a window, showing kDia.
    TfrmDiari &open(int height = 640)
    {
        // Each call makes a new view and drops the previous one; the height is what
        // layoutFollowsTheHeight varies.
        frm = std::make_unique<TfrmDiari>(*dades);
        frm->resize(900, height);
        frm->show();
        frm->activateWindow();
        // Failing to activate only warns, so the test goes on, though checks on keyboard focus may
        // then fail.
        if (!QTest::qWaitForWindowActive(frm.get()))
            qWarning("the daily view's window did not become active");
        // Texts and colours are applied before the day is selected, so the header and the painted
        // lines use them.
        frm->CarregarTextos();
        frm->AplicarColors();
        frm->CalendariDaySelect(kDia);
        return *frm;
    }

    int row(const char *hora) const
    {
        // The row of that time in the loaded day, or a negative value when the day has no such
        // line, which breakLines uses to skip 14:30.
        return dades->csDiari->locate("Hora", QTime::fromString(hora, "hh:mm"));
    }

    // The database's rows of a day: "hh:mm|note|colour|flag".
    QStringList stored(const QDate &day = kDia) const
    {
        // Read from the database, not the view's dataset, so a note typed but not yet stored is
        // absent: right after the fixture, kDia gives "10:00|Reunió de departament|0|N" and
        // "10:10|Trucar al gestor|255|S", two entries.
        QStringList out;
        for (const QVariantList &r :
            rows(
                QStringLiteral(
                    R"(select "Hora", "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? order by "Hora")"),
                { kBerta, day }))
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r[0].toTime().toString("hh:mm"), r[1].toString(), r[2].toString(),
                           r[3].toString());
        return out;
    }
    QString storedComment() const
    {
        // The comment's text and first alarm flag as one "text|flag" string, as the tests compare
        // it.
        return firstRow(
            QStringLiteral(
                R"(select "Com1", "Avis1" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"),
            { kBerta, kDia });
    }
};

// The colour painted in the time column of a line, away from its text and bevel.
QColor lineColour(TfrmDiari &frm, int row)
{
    // Samples 5 px right of the line's left edge and halfway down at most 19 px: a 27 px line is
    // sampled at top + 9, so a tall line is still read in its upper part, away from the note text.
    TGraellaDiari &grid = *frm.DBCtrlGrid1;
    const QRect r = grid.visualRect(grid.model()->index(row, grid.modelColumn()));
    const QImage img = grid.viewport()->grab().toImage();
    return img.pixelColor(r.left() + 5, r.top() + qMin(r.height(), 19) / 2);
}

QLineEdit *noteBox(TfrmDiari &frm)
{
    // Null when the grid has no open editor; callers that dereference it rely on a current line
    // being set.
    TPanellLinia *editor = frm.DBCtrlGrid1->editorActual();
    return editor ? editor->DBEdit2 : nullptr;
}

// Key by key, as typed; QTest::keyClicks knows only ASCII.
void typeText(QWidget *w, const QString &text)
{
    // Each character goes out as Key_A carrying that character as its text; the line edit inserts
    // the text, so characters such as 'ï' or 'ó' arrive as typed.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_A, QString(ch), Qt::NoModifier);
}

void typeNote(TfrmDiari &frm, int row, const QString &text)
{
    // Making the row current opens its editor; selectAll makes the typed text replace the old note
    // rather than add to it.
    frm.DBCtrlGrid1->setFilaActual(row);
    QLineEdit *box = noteBox(frm);
    // QVERIFY returns from this helper only, so the calling test goes on and fails on its own
    // later checks.
    QVERIFY(box);
    box->setFocus();
    box->selectAll();
    typeText(box, text);
}

} // namespace

class TstDiari : public QObject
{
    Q_OBJECT

private slots:
    // A day 30 days back is selected first, so landing on today can only come from Mostrar; today
    // has no lines, so the row count equals the number of slots.
    void mostrarLandsOnTodayWithItsHeader()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        frm.CalendariDaySelect(kDia.addDays(-30));
        frm.Mostrar();

        const QDate today = QDate::currentDate();
        QCOMPARE(fx.dades->DiaActiu, today);
        QCOMPARE(frm.Calendari->dataSeleccionada(), today);
        QCOMPARE(frm.Calendari->esdeveniments(), QList<QDate> { today });
        QCOMPARE(frm.bAvui->text(), today.toString("dd/MM/yyyy"));
        // Indexed as dayOfWeek() % 7 + 1 because Qt counts Monday as 1 and Sunday as 7: Sunday
        // gives 7 % 7 + 1 = 1, "Diumenge", and a Wednesday gives 3 + 1 = 4, "Dimecres".
        const QStringList dies { "", "Diumenge", "Dilluns", "Dimarts", "Dimecres", "Dijous",
            "Divendres", "Dissabte" };
        QCOMPARE(frm.Label4->text(),
            dies[today.dayOfWeek() % 7 + 1] + ", " + today.toString("dd/MM/yyyy"));
        QCOMPARE(frm.DBText3->text(), QStringLiteral("Berta"));
        QCOMPARE(frm.Label2->text(), QStringLiteral("Comentari"));
        QCOMPARE(frm.DBCtrlGrid1->filaActual(), 0);
        QCOMPARE(fx.dades->csDiari->rowCount(), kFranges.size());
    }

    void coloursFromTheSettings_data()
    {
        QTest::addColumn<QStringList>("ini");
        QTest::addColumn<int>("seleccionat");
        QTest::addColumn<int>("descans");
        QTest::addColumn<int>("titol");
        QTest::addColumn<int>("marca");
        // With no setting, or with words that are not numbers, the same defaults appear; in the
        // third row the MC value sets both the calendar's title and mark colours.
        QTest::newRow("defaults") << QStringList() << 16579013 << 13564667 << 16711680 << 65535;
        QTest::newRow("a word falls back") << QStringList { "Colors/HD=abc", "Colors/HS=blau" }
                                           << 16579013 << 13564667 << 16711680 << 65535;
        QTest::newRow("stored values")
            << QStringList { "Colors/HS=255", "Colors/HD=65280", "Colors/MC=8421376" } << 255
            << 65280 << 8421376 << 8421376;
    }
    void coloursFromTheSettings()
    {
        QFETCH(QStringList, ini);
        QFETCH(int, seleccionat);
        QFETCH(int, descans);
        // D3=14 is added to every row so that the 14:00 line is painted in the break colour.
        Fixture fx(ini << "Descans/D3=14");
        TfrmDiari &frm = fx.open();
        frm.Mostrar();
        frm.CalendariDaySelect(kDia);
        // Row 0 is made current so it is painted in the selected colour; QTRY waits for the
        // repaint.
        frm.DBCtrlGrid1->setFilaActual(0);
        QTRY_COMPARE(lineColour(frm, 0), colourFromValue(seleccionat));
        QCOMPARE(lineColour(frm, fx.row("14:00")), colourFromValue(descans));
        QFETCH(int, titol);
        QFETCH(int, marca);
        QCOMPARE(frm.Calendari->colors().titol, colourFromValue(titol));
        QCOMPARE(frm.Calendari->colors().marca, colourFromValue(marca));
        // The calendar's selection colour is black whatever the settings say.
        QCOMPARE(frm.Calendari->colors().seleccio, QColor(Qt::black));
    }

    void breakLines_data()
    {
        QTest::addColumn<QStringList>("ini");
        QTest::addColumn<QStringList>("breaks"); // lines painted in the break colour
        QTest::newRow("no section") << QStringList() << QStringList();
        QTest::newRow("14 and 18")
            << QStringList { "Descans/D3=14", "Descans/D5=18" } << QStringList { "14:00", "18:00" };
        // -1, a word and 24 make no break line, and 0 matches none because the schedule has no
        // 00:00 slot.
        QTest::newRow("-1, a word, 24") << QStringList { "Descans/D1=-1", "Descans/D3=catorze",
            "Descans/D5=24" } << QStringList();
        QTest::newRow("hour zero matches no slot")
            << QStringList { "Descans/D1=0" } << QStringList();
    }
    void breakLines()
    {
        QFETCH(QStringList, ini);
        QFETCH(QStringList, breaks);
        Fixture fx(ini);
        TfrmDiari &frm = fx.open();
        frm.Mostrar();
        frm.CalendariDaySelect(kDia);
        frm.DBCtrlGrid1->setFilaActual(0);
        // 09:30, 13:30 and 16:00 are never breaks in these rows, and they check that the other
        // lines keep the normal colour.
        for (const char *hora : { "09:30", "13:30", "14:00", "14:30", "16:00", "18:00" }) {
            const int row = fx.row(hora);
            if (row < 0)
                continue; // 14:30 is no slot of this schedule
            const QColor want
                = breaks.contains(QLatin1String(hora)) ? frm.ColorDescans : frm.ColorNormal;
            QCOMPARE(lineColour(frm, row), want);
        }
        // A break line that is the current line shows as the current line.
        if (!breaks.isEmpty()) {
            // The current line's colour wins over the break colour.
            frm.DBCtrlGrid1->setFilaActual(fx.row("14:00"));
            QTRY_COMPARE(lineColour(frm, fx.row("14:00")), frm.ColorSeleccionat);
        }
        // A break hour marks only its whole-hour slot: with 14 set, 14:30 is still no break.
        QVERIFY(!frm.DBCtrlGrid1->pintor()->isBreak(QTime(14, 30)));
    }

    void noteInItsOwnColour()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        // 10:10 is not a slot, yet the stored line at that time is located as its own row.
        const int red = fx.row("10:10");
        QVERIFY(red > 0);
        // Row 0 is current, so the red line is painted by the grid and not shown in an editor.
        frm.DBCtrlGrid1->setFilaActual(0);
        TGraellaDiari &grid = *frm.DBCtrlGrid1;
        const QRect r = grid.visualRect(grid.model()->index(red, grid.modelColumn()));
        const QImage img = grid.viewport()->grab().toImage();
        int reds = 0;
        // Only the note area between the time column and the check box is scanned; more than 20
        // strongly red pixels count as red text.
        for (int x = r.left() + LineGeometry::kTimeWidth; x < r.right() - LineGeometry::kCheckWidth;
             ++x)
            for (int y = r.top(); y < r.bottom(); ++y) {
                const QColor c = img.pixelColor(x, y);
                reds += c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY2(reds > 20, "the note of a line with colour 255 is not painted red");
        // Once current, the same line opens in an editor whose text colour is the line's colour.
        frm.DBCtrlGrid1->setFilaActual(red);
        QCOMPARE(noteBox(frm)->palette().color(QPalette::Text), QColor(Qt::red));
        QCOMPARE(noteBox(frm)->text(), QStringLiteral("Trucar al gestor"));
    }

    void layoutFollowsTheHeight_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("rows");
        // 536 px gives 19 rows, 640 px gives 23 and 320 px gives 10; the line height follows from
        // them.
        QTest::newRow("536") << 536 << 19;
        QTest::newRow("640") << 640 << 23;
        QTest::newRow("low") << 320 << 10;
    }
    void layoutFollowsTheHeight()
    {
        QFETCH(int, height);
        QFETCH(int, rows);
        Fixture fx;
        TfrmDiari &frm = fx.open(height);
        QTRY_COMPARE(frm.height(), height);
        QCOMPARE(frm.filesGraella(), rows);
        const int line = frm.DBCtrlGrid1->pintor()->lineHeight();
        // Line height is the grid's height divided by the rows, at least 1, and the note box is 8
        // px shorter but never under 19 px.
        QCOMPARE(line, qMax(1, frm.DBCtrlGrid1->height() / rows));
        QCOMPARE(frm.DBCtrlGrid1->sizeHintForRow(0), line);
        QCOMPARE(noteBox(frm)->height(), qMax(19, line - 8));
        const int w = frm.Panel2->width();
        // The comment box stops 78 px before the panel's right edge, where its check box starts.
        QCOMPARE(frm.DBEdit1->width(), w - frm.DBEdit1->x() - 78);
        QCOMPARE(frm.DBCB2->x(), w - 78);
        // The calendar is centred in its panel: x = round(panel width / 2 - calendar width / 2).
        QCOMPARE(
            frm.Calendari->x(), qRound(frm.Panel3->width() / 2.0 - frm.Calendari->width() / 2.0));
        QCOMPARE(frm.bAvui->pos(), QPoint(4, 4));
    }

    void keysMoveTheCurrentLine_data()
    {
        QTest::addColumn<int>("from"); // negative: counted from the end
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // Page keys move five lines and stop on the first or last; arrows stop there too. Page Up
        // from 12 gives 7, from 3 gives 0.
        QTest::newRow("Page Down on the third-last stops on the last")
            << -3 << int(Qt::Key_PageDown) << -1;
        QTest::newRow("Page Down moves five") << 0 << int(Qt::Key_PageDown) << 5;
        QTest::newRow("Page Up stops on the first") << 3 << int(Qt::Key_PageUp) << 0;
        QTest::newRow("Page Up moves five") << 12 << int(Qt::Key_PageUp) << 7;
        QTest::newRow("Up on the first") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("Down on the last") << -1 << int(Qt::Key_Down) << -1;
        QTest::newRow("Down") << 2 << int(Qt::Key_Down) << 3;
    }
    void keysMoveTheCurrentLine()
    {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        Fixture fx;
        TfrmDiari &frm = fx.open();
        const int n = fx.dades->csDiari->rowCount();
        // A negative start counts back from the row count n: -3 is row n - 3.
        frm.DBCtrlGrid1->setFilaActual(from < 0 ? n + from : from);
        QLineEdit *box = noteBox(frm);
        box->setFocus();
        QTest::keyClick(box, Qt::Key(key));
        QCOMPARE(frm.DBCtrlGrid1->filaActual(), to < 0 ? n + to : to);
        QVERIFY(noteBox(frm)->hasFocus()); // typing goes on in the new line
    }

    void leavingALineStoresIt_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Enter") << "enter";
        QTest::newRow("arrow down") << "down";
        QTest::newRow("click on the comment") << "comment";
        QTest::newRow("click on another line") << "click";
    }
    void leavingALineStoresIt()
    {
        QFETCH(QString, how);
        Fixture fx;
        TfrmDiari &frm = fx.open();
        const int row = fx.row("11:30");
        // Typing only edits the dataset: it is in edit mode and the database still holds just the
        // two seeded lines.
        typeNote(frm, row, QStringLiteral("Visita al client"));
        QVERIFY(fx.dades->csDiari->isEditing());
        QCOMPARE(fx.stored().size(), 2); // nothing yet
        if (how == "enter")
            QTest::keyClick(noteBox(frm), Qt::Key_Return);
        else if (how == "down")
            QTest::keyClick(noteBox(frm), Qt::Key_Down);
        else if (how == "comment")
            frm.DBEdit1->setFocus(Qt::MouseFocusReason);
        else {
            TGraellaDiari &grid = *frm.DBCtrlGrid1;
            const QRect r = grid.visualRect(grid.model()->index(0, grid.modelColumn()));
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, r.center());
            QCOMPARE(grid.filaActual(), 0);
        }
        QVERIFY(!fx.dades->csDiari->isEditing());
        QVERIFY(fx.stored().contains("11:30|Visita al client|0|N"));
        // Enter and Down also move to the next line, a click moves to the clicked row 0, and focus
        // on the comment leaves the current line where it was.
        QCOMPARE(frm.DBCtrlGrid1->filaActual(),
            how == "enter" || how == "down" ? row + 1
                : how == "click"            ? 0
                                            : row);
    }

    // In the main window Enter moves between controls; in a line's note it stores the line
    // and the typing goes on in the next line's note, not in its alarm box.
    void enterInANoteGoesOnInTheNextNote()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        // With Enter turned into moving between controls, this checks that in a note Enter still
        // stores the line and goes to the next note.
        new TEnterTabConv(&frm);
        const int row = fx.row("11:30");
        typeNote(frm, row, QStringLiteral("Visita"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(fx.stored().contains("11:30|Visita|0|N"));
        QCOMPARE(frm.DBCtrlGrid1->filaActual(), row + 1);
        QCOMPARE(QApplication::focusWidget(), noteBox(frm));
        typeText(QApplication::focusWidget(), QStringLiteral("Dinar"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(fx.stored().contains("11:30|Visita|0|N"));
        // The next line's time is read from the dataset, as it depends on the schedule and the
        // seeded lines.
        const QString next = fx.dades->csDiari->value(row + 1, QStringLiteral("Hora"))
                                 .toTime()
                                 .toString(QStringLiteral("hh:mm"));
        QVERIFY2(fx.stored().contains(next + "|Dinar|0|N"), qPrintable(fx.stored().join(u',')));
        QCOMPARE(frm.DBCtrlGrid1->filaActual(), row + 2);
    }

    void anotherUsersNoteKeptOnNo()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        // Somebody else stores a note at 10:00 after this view loaded the day.
        fx.sql(R"(update "Diari" set "Nota" = 'Canviat per l''Anna' where "Hora" = '10:00')");
        typeNote(frm, fx.row("10:00"), QStringLiteral("El meu text"));
        ModalScript script;
        script.then(ModalScript::close(QDialog::Rejected)); // "no": keep the stored note
        // Storing over a note that changed meanwhile asks a question whose text, TextPregunta,
        // quotes the other text; rejecting it puts that text back in the dataset and leaves the
        // database as it was.
        QTest::keyClick(noteBox(frm), Qt::Key_Return);
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(TextPregunta.contains(QStringLiteral("Canviat per l'Anna")));
        QCOMPARE(fx.dades->csDiari->value(fx.row("10:00"), QStringLiteral("Nota")).toString(),
            QStringLiteral("Canviat per l'Anna"));
        QVERIFY(fx.stored().contains("10:00|Canviat per l'Anna|0|N"));
    }

    // Another desktop stores notes while one is being typed here: the other lines show them
    // at once, the note being typed stays as typed and keeps the keyboard, and leaving it asks
    // about the other text.
    void savesElsewhereLeaveTheTypedLineAlone()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        typeNote(frm, fx.row("11:30"), QStringLiteral("Visita"));
        // One line changes and a line appears at 11:30, the very time being typed.
        fx.sql(R"(update "Diari" set "Nota" = 'Canviat per l''Anna' where "Hora" = '10:00')");
        fx.addRow(kDia, "11:30", "Dinar amb l'Anna", 0, "N");
        // The other lines take the stored text within 10 s while the typed line keeps its text and
        // focus.
        QTRY_COMPARE_WITH_TIMEOUT(
            fx.dades->csDiari->value(fx.row("10:00"), QStringLiteral("Nota")).toString(),
            QStringLiteral("Canviat per l'Anna"), 10000);
        QCOMPARE(noteBox(frm)->text(), QStringLiteral("Visita"));
        QCOMPARE(QApplication::focusWidget(), noteBox(frm));
        QCOMPARE(fx.dades->csDiari->value(fx.row("11:30"), QStringLiteral("Nota")).toString(),
            QStringLiteral("Visita"));

        ModalScript script;
        script.then(ModalScript::close(QDialog::Rejected));
        // Leaving the typed line asks about the 11:30 text stored meanwhile; rejecting takes that
        // text.
        QTest::keyClick(noteBox(frm), Qt::Key_Down);
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(TextPregunta.contains(QStringLiteral("Dinar amb l'Anna")));
        QCOMPARE(fx.dades->csDiari->value(fx.row("11:30"), QStringLiteral("Nota")).toString(),
            QStringLiteral("Dinar amb l'Anna"));
    }

    // A day whose load fails is not shown: header and calendar stay on the day the lines
    // belong to, and a note typed there is stored on that day.
    void failedLoadShowsTheDayTheLinesBelongTo()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        const QString header = frm.Label4->text();
        QVERIFY(header.contains(kDia.toString("dd/MM/yyyy")));
        QTemporaryDir elsewhere;
        // The agenda connection is opened on an empty directory, which throws, and the next day
        // selection is expected to show one message instead of loading.
        QVERIFY_THROWS_EXCEPTION(fb::DbError,
            fx.dades->ConAgenda().open(
                test::servidorLocal(), elsewhere.path() + "/", "MORVEL", "35"));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        frm.CalendariDaySelect(kDia.addDays(1));
        QCOMPARE(script.shown.size(), 1);
        // Day, header and calendar stay on kDia and the comment box stays enabled, as the lines
        // shown are still that day's.
        QCOMPARE(fx.dades->DiaActiu, kDia);
        QCOMPARE(frm.Label4->text(), header);
        QCOMPARE(frm.Calendari->dataSeleccionada(), kDia);
        QVERIFY(frm.DBEdit1->isEnabled());
    }

    // Before any day is loaded there is no comment row: the comment boxes take no typing.
    void noCommentBoxWithoutADay()
    {
        Fixture fx;
        // Built but never shown or given a day: both comment controls start disabled and are
        // enabled only once CarregarDia has loaded a day.
        TfrmDiari frm(*fx.dades);
        QVERIFY(!frm.DBEdit1->isEnabled());
        QVERIFY(!frm.DBCB2->isEnabled());
        fx.dades->CarregarDia();
        QVERIFY(frm.DBEdit1->isEnabled());
        QVERIFY(frm.DBCB2->isEnabled());
    }

    void choosingADayWhileTypingSavesToTheOldDay()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        typeNote(frm, fx.row("12:00"), QStringLiteral("Dinar amb el proveïdor"));
        const QDate next = kDia.addDays(1);
        const QRect cell = frm.Calendari->rectDia(next);
        QVERIFY(!cell.isEmpty());
        // A click on the next day's calendar cell while a note is being typed.
        QTest::mouseClick(frm.Calendari, Qt::LeftButton, {}, cell.center());

        // The note goes to the day it was typed on, and the new day gets nothing at 12:00.
        QVERIFY(fx.stored(kDia).contains(QString::fromUtf8("12:00|Dinar amb el proveïdor|0|N")));
        QVERIFY(fx.stored(next).filter("12:00").isEmpty());
        QCOMPARE(fx.dades->DiaActiu, next);
        QCOMPARE(fx.dades->csDiari->value(fx.row("09:00"), "Nota").toString(),
            QStringLiteral("Factures"));
        QCOMPARE(frm.Label4->text(), QStringLiteral("Dijous, 13/03/2025"));
        // The current line keeps the same time on the new day; there it has no note, so the editor
        // is empty.
        QCOMPARE(frm.DBCtrlGrid1->filaActual(), fx.row("12:00")); // the same time on the new day
        QCOMPARE(noteBox(frm)->text(), QString());
    }

    // The note as loaded is this desktop's own: replaced without a question.
    void doubleClickOnTheTimeWritesArrows_data()
    {
        QTest::addColumn<QString>("hora");
        QTest::newRow("stored note") << "10:00";
        QTest::newRow("empty slot") << "09:30";
    }
    void doubleClickOnTheTimeWritesArrows()
    {
        QFETCH(QString, hora);
        Fixture fx;
        TfrmDiari &frm = fx.open();
        ModalScript script;
        TGraellaDiari &grid = *frm.DBCtrlGrid1;
        const int row = fx.row(hora.toLatin1());
        const QRect r = grid.visualRect(grid.model()->index(row, grid.modelColumn()));
        // A double click 20 px into the line lands on the time column; for a stored note and for
        // an empty slot alike, the arrows are stored at once with no dialog.
        QTest::mouseDClick(
            grid.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 20, r.center().y()));

        const QString arrows = QStringLiteral("          <<          <<          <<");
        QVERIFY(fx.stored().contains(hora + "|" + arrows + "|0|N"));
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(noteBox(frm)->text(), arrows);
    }

    void colourOfTheCurrentLine()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        frm.DBCtrlGrid1->setFilaActual(fx.row("10:00"));
        QColor opened;
        ModalScript script;
        // The script records the colour the dialog opened with and answers blue.
        script.then([&](QDialog &d) {
            auto &cd = static_cast<QColorDialog &>(d);
            opened = cd.currentColor();
            cd.setCurrentColor(QColor(0, 0, 255));
            return int(QDialog::Accepted);
        });
        // F6 in the note opens the colour dialog; the 10:00 line has colour 0 and opens on black.
        QTest::keyClick(noteBox(frm), Qt::Key_F6);
        QCOMPARE(opened, QColor(Qt::black));
        // A colour change alone is stored without a question.
        QCOMPARE(script.shown, QStringList { "CD" });
        // Blue is stored as 16711680 while the seeded 255 paints red, so red sits in the low byte
        // of the stored value and blue in the high one.
        QVERIFY(fx.stored().contains(QString::fromUtf8("10:00|Reunió de departament|16711680|N")));
        QCOMPARE(noteBox(frm)->palette().color(QPalette::Text), QColor(0, 0, 255));

        // Cancelled: nothing changes; the dialog opened on the colour it last returned.
        script.then([&](QDialog &d) {
            opened = static_cast<QColorDialog &>(d).currentColor();
            return int(QDialog::Rejected);
        });
        // The second dialog, for the 09:00 line, opens on the blue last returned, not on that
        // line's colour; cancelled, nothing is stored for 09:00.
        frm.DBCtrlGrid1->setFilaActual(fx.row("09:00"));
        frm.TriarColor();
        QCOMPARE(opened, QColor(0, 0, 255));
        QVERIFY(fx.stored().filter("09:00").isEmpty());
        QVERIFY(script.unexpected.isEmpty());
    }

    // A note or a comment takes at most its column's characters and says so; what the box
    // shows is what is stored, never a text cut without a word.
    void notesAndCommentsNeverCut_data()
    {
        QTest::addColumn<bool>("comment");
        QTest::addColumn<bool>("paste");
        QTest::newRow("note typed") << false << false;
        QTest::newRow("note pasted") << false << true;
        QTest::newRow("comment typed") << true << false;
        QTest::newRow("comment pasted") << true << true;
    }
    // Both boxes take at most 100 characters: typing stops at the 100th, and a paste that would go
    // over is refused whole, keeping what was there.
    void notesAndCommentsNeverCut()
    {
        QFETCH(bool, comment);
        QFETCH(bool, paste);
        Fixture fx;
        TfrmDiari &frm = fx.open();
        ModalScript script;
        QLineEdit *box = nullptr;
        if (comment) {
            box = frm.DBEdit1;
            box->setFocus();
        } else {
            frm.DBCtrlGrid1->setFilaActual(fx.row("11:30"));
            box = noteBox(frm);
            QVERIFY(box);
            box->setFocus();
        }
        box->selectAll();
        // Hidden first so that the tooltip read later can only come from the limit being hit.
        QToolTip::hideText();
        const QString llarg
            = QString::fromUtf8("Reunió amb l'equip de vendes per preparar la fira de "
                                "primavera, i després trucar al proveïdor de paper.");
        QVERIFY(llarg.size() > 100);
        if (paste) {
            typeText(box, QStringLiteral("Reunió"));
            QApplication::clipboard()->setText(llarg);
            box->selectAll();
            box->paste();
            QCOMPARE(box->text(), QStringLiteral("Reunió")); // all or nothing
        } else {
            typeText(box, llarg);
            QCOMPARE(box->text(), llarg.left(100));
        }
        // The warning is the "Diari" text "Text2" with 100 put in, and it is shown as the tooltip.
        const QString avis
            = llegirTextos(QStringLiteral("Diari"), { QStringLiteral("Text2") }).value(0).arg(100);
        QVERIFY(avis.contains(QStringLiteral("100")));
        QCOMPARE(QToolTip::text(), avis);
        const QString shown = box->text();
        QTest::keyClick(box, Qt::Key_Return);
        if (comment) {
            // Return in the comment box does not store it; moving focus to the grid does, with the
            // loaded flag S kept.
            frm.DBCtrlGrid1->setFocus(Qt::MouseFocusReason);
            QCOMPARE(fx.storedComment(), shown + QStringLiteral("|S"));
        } else {
            QVERIFY2(fx.stored().contains("11:30|" + shown + "|0|N"),
                qPrintable(fx.stored().join(u',')));
        }
        QVERIFY(script.shown.isEmpty());
    }

    // A long note on the current line shows its start, as on every other line, until the
    // keyboard enters it: then typing goes on at its end, as before.
    void currentLineShowsTheStartOfALongNote()
    {
        Fixture fx;
        // Over 80 characters, which in a 600 px wide window does not fit the note box.
        const QString llarga
            = QString::fromUtf8("Reunió amb l'equip de vendes per preparar la fira de "
                                "primavera i després trucar al proveïdor");
        fx.addRow(kDia, "11:00", llarga.toUtf8().constData(), 0, "N");
        TfrmDiari &frm = fx.open(640);
        frm.resize(600, 640);
        QApplication::processEvents();
        frm.DBCtrlGrid1->setFilaActual(fx.row("11:00"));
        QLineEdit *box = noteBox(frm);
        QVERIFY(box);
        QCOMPARE(box->text(), llarga);
        QVERIFY(box->fontMetrics().horizontalAdvance(llarga) > box->width()); // it does not fit
        QVERIFY(!box->hasFocus());
        // Without focus the box shows the note's start; focus given as the grid gives it moves the
        // cursor to the end, so "!" is appended.
        QCOMPARE(box->cursorPosition(), 0);
        box->setFocus(Qt::OtherFocusReason); // as the grid gives it on Enter or the arrows
        QCOMPARE(box->cursorPosition(), int(llarga.size()));
        typeText(box, QStringLiteral("!"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY2(
            fx.stored().contains("11:00|" + llarga + "!|0|N"), qPrintable(fx.stored().join(u'\n')));
    }

    void commentLine()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        // The seeded comment and its set alarm flag are shown on load.
        QCOMPARE(frm.DBEdit1->text(), QString::fromUtf8("Portar la documentació"));
        QVERIFY(frm.DBCB2->isChecked());

        ModalScript script; // the comment as loaded: replaced without a question
        frm.DBEdit1->setFocus();
        frm.DBEdit1->selectAll();
        typeText(frm.DBEdit1, QStringLiteral("Trucar a Girona"));
        QVERIFY(fx.dades->csComentaris->isEditing());
        QCOMPARE(fx.storedComment(), QString::fromUtf8("Portar la documentació|S"));
        // Leaving the box for its alarm box stores the text; leaving that stores the flag.
        QTest::mouseClick(frm.DBCB2, Qt::LeftButton);
        QCOMPARE(fx.storedComment(), QStringLiteral("Trucar a Girona|S"));
        QVERIFY(fx.dades->csComentaris->isEditing());
        frm.DBCtrlGrid1->setFocus(Qt::MouseFocusReason);
        QCOMPARE(fx.storedComment(), QStringLiteral("Trucar a Girona|N"));
        QVERIFY(script.shown.isEmpty());

        // The next day has no comment row, so both controls clear; back on kDia the stored text
        // returns.
        frm.CalendariDaySelect(kDia.addDays(1));
        QCOMPARE(frm.DBEdit1->text(), QString());
        QVERIFY(!frm.DBCB2->isChecked());
        frm.CalendariDaySelect(kDia);
        QCOMPARE(frm.DBEdit1->text(), QStringLiteral("Trucar a Girona"));
    }

    void avuiAndMostrarStoreACommentBeingTyped()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        ModalScript script;
        frm.DBEdit1->setFocus();
        frm.DBEdit1->selectAll();
        typeText(frm.DBEdit1, QStringLiteral("Trucar a Girona"));
        QVERIFY(fx.dades->csComentaris->isEditing());
        // Called directly, with no focus leaving the box, and the comment is still stored.
        frm.bAvuiClick(); // a click on the button leaves the comment box without an exit
        QCOMPARE(fx.storedComment(), QStringLiteral("Trucar a Girona|S"));

        frm.CalendariDaySelect(kDia);
        frm.DBEdit1->setFocus();
        frm.DBEdit1->selectAll();
        typeText(frm.DBEdit1, QStringLiteral("Visita a Reus"));
        // Mostrar stores the typed comment before moving to today, with no question.
        frm.Mostrar(); // F2 while typing
        QCOMPARE(fx.storedComment(), QStringLiteral("Visita a Reus|S"));
        QVERIFY(script.shown.isEmpty());
    }

    void aLoadByAnotherWindowIsShown()
    {
        Fixture fx;
        TfrmDiari &frm = fx.open();
        frm.DBCtrlGrid1->setFilaActual(fx.row("10:10"));
        // The visible-users page or the login loads a day without this view.
        fx.dades->DiaActiu = kDia.addDays(1);
        fx.dades->CarregarDia();
        QCOMPARE(frm.Label4->text(), QStringLiteral("Dijous, 13/03/2025"));
        // No 10:10 on that day: the view lands on the first line.
        QTRY_COMPARE(frm.DBCtrlGrid1->filaActual(), 0);
        QVERIFY(frm.DBCtrlGrid1->editorActual());
        QCOMPARE(noteBox(frm)->text(), QStringLiteral("Factures"));
    }
};

// QTEST_MAIN creates the application and runs each slot with its data rows; the moc include is
// needed because the test class is declared in this source file.
QTEST_MAIN(TstDiari)
#include "tst_diari.moc"
