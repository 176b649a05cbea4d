// The report module on a real day book: the daily report run into a page file, its texts and
// calendar, and every export read back by an outside reader.

#include "ReportsFixture.h"

#include "core/Missatges.h"
#include "data/tables/CachedDataset.h"
#include "reports/InfDiari.h"
#include "reports/Renderers.h"
#include "widgets/Finestres.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>

using namespace vz;
using namespace vz::test;

namespace {

// One ReportsFixture is shared by every slot. initTestCase builds the daily report once and keeps
// its page file; most slots export or print that file, until cleanUpLeavesOtherFiles deletes it.
// Page files are read into PageDoc pages of DrawOp items and searched with textsOf, findText and
// linesOf. save scripts the print dialog and returns the messages shown after it. readBack reads
// each export with pdftotext, a Python HTML parser, unrtf or as plain text. Some slots change the
// report day, the language file or a connection and set them back before returning.
QStringList textsOf(const PageDoc &doc, int page = 0)
{
    QStringList out;
    for (const DrawOp &op : doc.pages.value(page))
        if (op.kind == DrawOp::Text)
            out << op.text;
    return out;
}

// Returns the first text operation whose text matches exactly, searching pages in order, or
// nullptr. The pointer points into doc, so doc must outlive it.
const DrawOp *findText(const PageDoc &doc, const QString &text)
{
    for (const QList<DrawOp> &page : doc.pages)
        for (const DrawOp &op : page)
            if (op.kind == DrawOp::Text && op.text == text)
                return &op;
    return nullptr;
}

// The window as shown, saved for the eye when VUZEDA_SCREENSHOTS names a folder.
void screenshot(QWidget &window, const QString &name)
{
    // A fixed size makes saved images comparable between runs. The window is shown even when no
    // folder is named.
    window.resize(1100, 860);
    window.show();
    // A failing QVERIFY here returns only from this helper; the calling slot carries on.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString folder = qEnvironmentVariable("VUZEDA_SCREENSHOTS");
    if (!folder.isEmpty())
        QVERIFY(window.grab().save(folder + u'/' + name));
}

const QString kTitol = QString::fromUtf8("Dimecres 31 de Desembre de 2025");

// Saves the daily report through the preview's save path; the messages shown.
QStringList save(TAuxReport &aux, const QString &pageFile, const QString &file, int messages = 0)
{
    // Answers the print dialog with the file, then accepts as many further dialogs as messages
    // asks for.
    ModalScript script;
    answerPrintDialog(script, file);
    for (int i = 0; i < messages; ++i)
        script.then(ModalScript::close(QDialog::Accepted));
    aux.GuardarInforme(QStringLiteral("Diari"), pageFile, 1);
    // Drops the print dialog's own entry and every SD entry, so an empty list means the save
    // showed no message.
    QStringList shown = script.shown.mid(1);
    shown.removeAll(QStringLiteral("SD"));
    return shown;
}

// Prints each non-blank text node of the HTML file on its own line. Python's html.parser decodes
// entities such as &amp;, and htmlExport compares whole lines against this output.
QString htmlText(const QString &file)
{
    const QString script = QStringLiteral(
        "import sys, html.parser\n"
        "class P(html.parser.HTMLParser):\n"
        "    def handle_data(self, d):\n"
        "        if d.strip(): print(d)\n"
        "p = P(); p.feed(open(sys.argv[1], encoding='utf-8').read()); p.close()\n");
    return QString::fromUtf8(
        run(QStringLiteral("python3"), { QStringLiteral("-c"), script, file }));
}

// The permission bits of a file.
unsigned modeOf(const QString &file)
{
    // Keeps the permission bits together with the setuid, setgid and sticky bits, and drops the
    // file type. Returns 0 when stat fails, which equals none of the expected modes.
    struct stat st;
    return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? unsigned(st.st_mode & 07777)
                                                                 : 0u;
}

QByteArray readAll(const QString &file)
{
    QFile f(file);
    // A missing or unreadable file gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A saved report as an outside reader sees it, blanks and line ends folded into one blank.
QString readBack(const QString &file)
{
    // Picks the reader by the lower-cased extension, so Informe.Pdf is read as a PDF; .doc goes
    // through unrtf, like .rtf.
    const QString ext = QFileInfo(file).suffix().toLower();
    QString text;
    if (ext == QLatin1String("pdf"))
        text = QString::fromUtf8(run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") }));
    else if (ext == QLatin1String("htm") || ext == QLatin1String("html"))
        text = htmlText(file);
    else if (ext == QLatin1String("doc") || ext == QLatin1String("rtf"))
        text
            = QString::fromLatin1(run(QStringLiteral("unrtf"), { QStringLiteral("--text"), file }));
    else
        text = QString::fromUtf8(readAll(file));
    return text.simplified();
}

// The lines a text was broken into on the page, in order.
QList<DrawOp> linesOf(const PageDoc &doc, const QString &firstWords)
{
    // Finds the first text that starts with firstWords, then takes it and the texts right after it
    // that share its x and width, as the lines of one wrapped text. It stops at the first
    // operation that differs and searches no further pages.
    QList<DrawOp> out;
    for (const QList<DrawOp> &page : doc.pages)
        for (qsizetype i = 0; i < page.size(); ++i)
            if (page[i].kind == DrawOp::Text && page[i].text.startsWith(firstWords)) {
                for (qsizetype j = i; j < page.size() && page[j].kind == DrawOp::Text
                     && page[j].x == page[i].x && page[j].w == page[i].w;
                     ++j)
                    out << page[j];
                return out;
            }
    return out;
}

} // namespace

// QtTest runs the slots in declaration order, so the rows and files made by earlier slots are
// still there in later ones.
class TstInformes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ReportsFixture> fx;
    // Holds every exported file and is never emptied between slots; saveWithoutFileSavesNothing
    // counts its files before and after.
    QTemporaryDir out;
    QString pageFile; // of the daily report, made once

private slots:
    // The user and day are set before the window is built, because building it already runs the
    // report and writes the page file kept here.
    void initTestCase()
    {
        fx = std::make_unique<ReportsFixture>();
        UsuariInfDiari = QStringLiteral("Berta Sala");
        DiaInfDiari = kDia;
        TInfDiari window;
        pageFile = window.FitxerInforme;
        QVERIFY(!pageFile.isEmpty());
        QCOMPARE(window.Infor->pagines(), 1);
        // The page label has a line break between the word and the page count.
        QCOMPARE(window.Label2->text(), QString::fromUtf8("Pàgina \n1 de 1"));
        screenshot(window, QStringLiteral("informe-diari.png"));
    }
    void cleanupTestCase() { fx.reset(); }

    // Colours and positions are checked in the page file itself, not in an export.
    void dailyReportHoldsTheDayInItsColours()
    {
        const PageDoc doc = readPageFile(pageFile);
        const QStringList texts = textsOf(doc);
        for (const QString &t : { kTitol, QStringLiteral("Berta Sala"),
                 QStringLiteral("Desembre   2025"), QStringLiteral("Agenda del dia"),
                 QStringLiteral("Hora"), QString::fromUtf8("Anotació"), QStringLiteral("1 / 1") })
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
        // Text42 comes after the last day, so it stays empty.
        QCOMPARE(fx->aux->Reports.text("Diari", "Text42"), QString());
        // The module tracks exactly one temporary file, the page file of this run.
        QCOMPARE(fx->aux->temporals(), QStringList { pageFile });
    }

    // firstOne is the cell of day 1 in a 37-cell grid that starts on a Monday, and day d sits in
    // cell d − 1 + firstOne. For a month that starts on a Sunday, firstOne is 6, so day 29 is in
    // cell 34 and cells 35 and 36 are blank. 37 cells are the six leading blanks plus 31 days.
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
            // At cell 0, day is 1 − firstOne; any cell whose number falls outside 1..days must
            // hold an empty string.
            const int day = k - firstOne + 1;
            QCOMPARE(cells[k], day >= 1 && day <= days ? QString::number(day) : QString());
        }
    }

    // The same rule on the report page, where cell 0 is Text11. With day 1 in cell 6, Text17 holds
    // 1 and Text45, cell 34, holds 29.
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
        // Puts back the day set by initTestCase, since later slots build daily reports from it.
        DiaInfDiari = kDia;
    }

    // The weekly report of the week from `monday`, as its preview made it.
    PageDoc runWeek(const QDate &monday, QString *pageFileOut = nullptr)
    {
        // The week is loaded before the window is built, because building it runs the weekly
        // report.
        fx->week(monday);
        TinfSetmanal window;
        screenshot(
            window, QStringLiteral("informe-setmanal-%1.png").arg(monday.toString(Qt::ISODate)));
        // The page file is handed out only to callers that save it afterwards.
        if (pageFileOut)
            *pageFileOut = window.FitxerInforme;
        return readPageFile(window.FitxerInforme);
    }

    // Adds notes just outside both ends of the week, plus two comments on days without notes. Only
    // the comment with text gives its day a heading.
    void weeklyReport()
    {
        // 0xFF0000 is read back as blue, as the colour check below confirms.
        fx->addRow(QDate(2026, 1, 4), "12:00", "Dinar familiar", 0xFF0000); // blue, a Sunday
        fx->addRow(QDate(2026, 1, 5), "09:00", "Setmana següent", 0);
        fx->addRow(QDate(2025, 12, 28), "09:00", "Setmana anterior", 0);
        // A day with a comment and no notes, and a blank comment that makes no day.
        fx->sql(R"(insert into "Cometaris" values (?, '2026-01-02', 'Pont', null, 'N', 'N'))",
            { kBerta });
        fx->sql(
            R"(insert into "Cometaris" values (?, '2026-01-03', '  ', '', 'N', 'N'))", { kBerta });
        // Taken before the run, so the two datasets can be checked as closed after it.
        TDades &d = *fx->dades;
        const PageDoc doc = runWeek(QDate(2025, 12, 29));
        const ReportProject &r = fx->aux->Reports;
        // The title's dates are written as the rows', whatever the system's language.
        QCOMPARE(
            r.text("Setmanal", "Text52"), QStringLiteral("Setmana del 29/12/2025 al 04/01/2026"));
        // The calendar of the Monday's month.
        QCOMPARE(r.text("Setmanal", "Text4"), QStringLiteral("Desembre   2025"));
        QCOMPARE(r.text("Setmanal", "Text12"), QStringLiteral("1"));
        QCOMPARE(r.text("Setmanal", "Text42"), QStringLiteral("31"));
        QCOMPARE(r.text("Setmanal", "Text43"), QString());
        const QStringList texts = textsOf(doc);
        const QStringList days { QStringLiteral("Dimecres"), QStringLiteral("31/12/2025"),
            QStringLiteral("Diumenge"), QStringLiteral("04/01/2026") };
        for (const QString &t :
            days + QStringList { QStringLiteral("Berta Sala"), QStringLiteral("Dinar familiar") })
            QVERIFY2(texts.contains(t), qPrintable(t));
        // The notes from the day after the week and the day before it stay out.
        QVERIFY(!texts.contains(QString::fromUtf8("Setmana següent")));
        QVERIFY(!texts.contains(QStringLiteral("Setmana anterior")));
        QCOMPARE(findText(doc, QStringLiteral("Dinar familiar"))->colour, QColor(Qt::blue));
        // Each day's notes follow its heading.
        QVERIFY(findText(doc, QString::fromUtf8("Reunió de departament"))->y
            > findText(doc, QStringLiteral("Dimecres"))->y);
        QVERIFY(findText(doc, QStringLiteral("Dinar familiar"))->y
            > findText(doc, QStringLiteral("Diumenge"))->y);
        // Each day's comments under its heading, before its notes.
        const DrawOp *comentari = findText(doc, kComentari1);
        QVERIFY(comentari);
        QVERIFY(comentari->y > findText(doc, QStringLiteral("Dimecres"))->y);
        QVERIFY(comentari->y < findText(doc, QString::fromUtf8("Reunió de departament"))->y);
        QVERIFY(findText(doc, kComentari2)->y > comentari->y);
        // A day with only a comment still gets a heading, with the comment below it.
        QVERIFY(findText(doc, QStringLiteral("Pont"))->y
            > findText(doc, QStringLiteral("02/01/2026"))->y);
        // The blank comment's day gets no heading at all.
        QVERIFY(!texts.contains(QStringLiteral("03/01/2026")));
        QVERIFY(!texts.contains(QStringLiteral("(cont.)")));
        QVERIFY(!d.sdInfSetmanal1->isOpen()); // the run closes what it opened
        QVERIFY(!d.sdInfSetmanal2->isOpen());

        // A week without entries still gives its page.
        const PageDoc empty = runWeek(QDate(2026, 2, 2));
        QCOMPARE(empty.pages.size(), 1);
        QVERIFY(textsOf(empty).contains(QStringLiteral("Berta Sala")));
        // A week with neither notes nor comments draws no day heading.
        QVERIFY(!textsOf(empty).contains(QStringLiteral("Dilluns")));
    }

    // A day whose notes go on over the page has its heading again at the top of the next one.
    void weeklyDayContinuedOnTheNextPage()
    {
        // 45 notes, ten minutes apart from 07:00 to 14:20, run past the end of the first page.
        const QDate dissabte(2026, 12, 19);
        fx->addRow(dissabte.addDays(-1), "09:00", "Divendres curt", 0);
        for (int i = 0; i < 45; ++i)
            fx->addRow(dissabte,
                QTime(7, 0)
                    .addSecs(i * 600)
                    .toString(QStringLiteral("hh:mm"))
                    .toLatin1()
                    .constData(),
                QStringLiteral("Visita %1").arg(i + 1).toUtf8().constData(), 0);
        QString weekFile;
        // The page file is kept so the same run can be saved below.
        const PageDoc doc = runWeek(QDate(2026, 12, 14), &weekFile);
        QCOMPARE(doc.pages.size(), 2);
        QVERIFY(!textsOf(doc, 0).contains(QStringLiteral("(cont.)")));
        const QStringList second = textsOf(doc, 1);
        for (const QString &t : { QStringLiteral("Dissabte"), QStringLiteral("19/12/2026"),
                 QStringLiteral("(cont.)"), QStringLiteral("Visita 45") })
            QVERIFY2(second.contains(t), qPrintable(second.join(u'|')));
        // The heading comes before the day's first line on that page.
        int heading = -1, firstNote = -1;
        for (const DrawOp &op : doc.pages[1]) {
            if (op.kind != DrawOp::Text)
                continue;
            // heading records the y of the (cont.) marker, and firstNote the y of the first Visita
            // on the second page.
            if (op.text == QStringLiteral("(cont.)"))
                heading = op.y;
            else if (firstNote < 0 && op.text.startsWith(QStringLiteral("Visita")))
                firstNote = op.y;
        }
        // The marker must have been found and must lie above the day's first note on that page.
        QVERIFY(heading >= 0 && heading < firstNote);

        const QString file = out.filePath(QStringLiteral("setmana-llarga.pdf"));
        QCOMPARE(save(*fx->aux, weekFile, file), QStringList());
        // In the PDF, the marker is read as part of the heading line, after the day and its date.
        QVERIFY2(readBack(file).contains(QStringLiteral("Dissabte 19/12/2026 (cont.)")),
            qPrintable(readBack(file)));
    }

    // Long notes and the day's comments are printed whole, on as many lines as they need.
    void longNoteAndCommentsWhole_data()
    {
        // One row per export kind, so each reader in readBack is used.
        QTest::addColumn<QString>("name");
        for (const char *name :
            { "sencer.pdf", "sencer.htm", "sencer.doc", "sencer.rtf", "sencer.txt" })
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void longNoteAndCommentsWhole()
    {
        QFETCH(QString, name);
        const QString file = out.filePath(name);
        // No message shown means the export itself succeeded.
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        const QString text = readBack(file);
        for (const QString &t : { kNotaLlarga, kComentari1, kComentari2, kNotaRtf })
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" in ") + text));
        if (name.endsWith(QLatin1String(".htm"))) {
            // Only the page clips; a text box never hides its end.
            QCOMPARE(readAll(file).count("overflow: hidden"), 1);
        }
    }

    // On screen and on paper every line of the note fits its box, so nothing is clipped.
    void longNoteFitsItsBox_data()
    {
        // The layout must fit at each resolution, since font pixel sizes round differently at
        // each.
        QTest::addColumn<double>("dpi");
        QTest::newRow("screen") << 96.0;
        QTest::newRow("printer") << 300.0;
        QTest::newRow("large screen") << 144.0;
    }
    void longNoteFitsItsBox()
    {
        QFETCH(double, dpi);
        const PageDoc doc = readPageFile(pageFile);
        const QList<DrawOp> lines = linesOf(doc, QStringLiteral("Cal dur"));
        QVERIFY(lines.size() >= 2);
        QStringList texts;
        for (const DrawOp &op : lines) {
            texts << op.text;
            // Page units are tenths of a millimetre, so dpi / 254 gives pixels per unit; at 300
            // dpi a box 1000 units wide is about 1181 pixels.
            const double scale = dpi / 254.0;
            QFont font(reportFontFamily(op));
            // The formula treats op.size as tenths of a point. A size of 100 is about 35.3 units,
            // 13 pixels at 96 dpi, and never less than 1 pixel.
            font.setPixelSize(std::max(1, int(std::lround(op.size / 72.0 * 25.4 * scale))));
            QVERIFY2(QFontMetricsF(font).horizontalAdvance(op.text) <= op.w * scale,
                qPrintable(op.text));
        }
        // Joining the lines with single blanks gives back the note, so no word of it was cut or
        // lost.
        QCOMPARE(texts.join(u' '), kNotaLlarga);
        // The lines take room of their own: the next note comes below the last one.
        QVERIFY(findText(doc, kNotaRtf)->y > lines.last().y);
        // The comments come under the day's heading, before the first note.
        const DrawOp *comentari = findText(doc, kComentari1);
        QVERIFY(comentari);
        QVERIFY(comentari->y > findText(doc, kTitol)->y);
        QVERIFY(comentari->y < findText(doc, QStringLiteral("09:00"))->y);
        QVERIFY(findText(doc, kComentari2)->y > comentari->y);
    }

    // An empty lines column means only the shape of the result is checked.
    void wrapping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width"); // tenths of a millimetre
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("fits") << QStringLiteral("Curta") << 500
                              << QStringList { QStringLiteral("Curta") };
        // Empty text still gives one empty line.
        QTest::newRow("empty") << QString() << 500 << QStringList { QString() };
        QTest::newRow("line ends kept") << QStringLiteral("Una\r\nDues\nTres") << 500
                                        << QStringList { QStringLiteral("Una"),
                                               QStringLiteral("Dues"), QStringLiteral("Tres") };
        // A 40-character word in a 10 mm box must be cut into pieces that join back into it.
        QTest::newRow("one long word cut") << QString(40, u'W') << 100 << QStringList();
    }
    void wrapping()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QStringList, lines);
        DrawOp op;
        op.w = width;
        op.size = 100;
        const QStringList got = wrapReportText(text, op);
        if (!lines.isEmpty()) {
            QCOMPARE(got, lines);
            return;
        }
        // At least two pieces, with no character added or lost.
        QVERIFY(got.size() > 1);
        QCOMPARE(got.join(QString()), text);
    }

    void pdfExport()
    {
        const QString file = out.filePath(QStringLiteral("Informe.Pdf")); // the test ignores case
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        int rc = -1;
        // qpdf --check exits with 0 only when it finds no problem, and rc receives that exit code.
        run(QStringLiteral("qpdf"), { QStringLiteral("--check"), file }, &rc);
        QCOMPARE(rc, 0);
        const QString text
            = QString::fromUtf8(run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") }));
        // The ampersand and braces check that characters with a meaning in RTF or HTML come
        // through as text.
        for (const QString &t :
            { kTitol, QStringLiteral("Berta Sala"), QString::fromUtf8("Reunió de departament"),
                QStringLiteral("Trucar al gestor"), QStringLiteral("Pressupost & {factures}") })
            QVERIFY2(text.contains(t), qPrintable(text));
        // The document's title is the report's, in the language of the screens.
        const QString info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), { file }));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title: +Informe diari\n"))),
            qPrintable(info));
    }

    void htmlExport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("htm") << QStringLiteral("informe.htm");
        QTest::newRow("html") << QStringLiteral("informe.HTML");
    }
    void htmlExport()
    {
        QFETCH(QString, name);
        const QString file = out.filePath(name);
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        // Whole text nodes are compared, so a text split across elements or merged with another
        // fails.
        const QStringList lines = htmlText(file).split(u'\n');
        for (const QString &t :
            { kTitol, QStringLiteral("Berta Sala"), QString::fromUtf8("Reunió de departament"),
                QStringLiteral("Pressupost & {factures}"), QStringLiteral("09:00") })
            QVERIFY2(lines.contains(t), qPrintable(lines.join(u'|')));
        // The red note is written with an inline CSS colour.
        QVERIFY(readAll(file).contains("color:#ff0000;"));
        QVERIFY(readAll(file).contains("<title>Informe diari</title>"));
    }

    // In the Spanish screens nothing of the preview, the print dialog or the save dialog is
    // Catalan.
    void spanishScreens()
    {
        // The active language file is replaced with the Spanish copy, which the windows and
        // dialogs built after this use.
        const QString active = fx->program.filePath(QStringLiteral("Zivera300.lng1"));
        QVERIFY(QFile::remove(active));
        QVERIFY(fx->program.copyFromProgram(
            QStringLiteral("Zivera300Cas.lng1"), QStringLiteral("Zivera300.lng1")));
        {
            TInfDiari daily;
            QCOMPARE(daily.windowTitle(), QStringLiteral("Informe diario"));
            QCOMPARE(daily.Label1->text(), QString::fromUtf8("Ir a pág."));
            QCOMPARE(daily.Label2->text(), QString::fromUtf8("Página \n1 de 1"));
            QCOMPARE(daily.ToolButton10->toolTip(), QStringLiteral("Guardar"));
            TinfSetmanal weekly;
            QCOMPARE(weekly.windowTitle(), QStringLiteral("Informe semanal de anotaciones"));
        }
        QStringList filters;
        QString group;
        {
            // With ModeDialeg 2, Button1 opens the file dialog. Its filters are read and both
            // dialogs are rejected.
            ModalScript script;
            ModeDialeg = 2;
            script.then([&](QDialog &d) {
                dynamic_cast<TfrDiagImprimir &>(d).Button1Click();
                return int(QDialog::Rejected);
            });
            script.then([&](QDialog &d) {
                filters = dynamic_cast<QFileDialog &>(d).nameFilters();
                return int(QDialog::Rejected);
            });
            TfrDiagImprimir *dialeg = nullptr;
            ObrirFinestra(dialeg);
            // ModeDialeg is global; the second opening, with 1, only reads the group box title,
            // and the value stays 1 after this slot.
            ModeDialeg = 1;
            script.then([&](QDialog &d) {
                group = dynamic_cast<TfrDiagImprimir &>(d).RG->title();
                return int(QDialog::Rejected);
            });
            ObrirFinestra(dialeg);
        }
        QCOMPARE(filters,
            (QStringList { "Informes (*.ifm)", "Adobe Acrobat (*.pdf)",
                QString::fromUtf8("Página web (*.htm)"), "Texto con formato (*.doc *.rtf)",
                "Texto (*.txt)", "Todos (*.*)" }));
        QCOMPARE(group, QStringLiteral(" Imprimir "));
        {
            // A failure says so in Spanish.
            ModalScript script;
            script.then(ModalScript::close(QDialog::Accepted));
            fx->aux->PosarTextos(QStringLiteral("NoSuchReport"), { "A" }, { "a" });
            // section(u'|', 1) keeps what follows the first bar of the recorded entry.
            QCOMPARE(script.shown.value(0).section(u'|', 1),
                QStringLiteral("No se han podido poner los textos en el informe."));
        }
        // The Catalan file is put back so later slots, which expect Catalan messages, find it.
        QVERIFY(QFile::remove(active));
        QVERIFY(fx->program.copyFromProgram(
            QStringLiteral("Zivera300Cat.lng1"), QStringLiteral("Zivera300.lng1")));
    }

    void rtfExport_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("doc") << QStringLiteral("informe.doc");
        QTest::newRow("rtf") << QStringLiteral("informe.rtf");
    }
    void rtfExport()
    {
        QFETCH(QString, name);
        const QString file = out.filePath(name);
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        // unrtf writes Latin-1 and folds runs of blanks.
        const QString text
            = QString::fromLatin1(run(QStringLiteral("unrtf"), { QStringLiteral("--text"), file }));
        for (const QString &t :
            { kTitol, QStringLiteral("Berta Sala"), QString::fromUtf8("Reunió de departament"),
                QStringLiteral("Pressupost & {factures}"), QStringLiteral("Desembre 2025") })
            QVERIFY2(text.contains(t), qPrintable(text));
        // Every drawing object 250 wider than the renderer wrote it.
        QList<int> written, widened;
        // Only the control words count: the note's "dpxsize" stays text.
        static const QRegularExpression width(QStringLiteral("(?<!\\\\)\\\\dpxsize(\\d+)"));
        // written holds the widths in the renderer's own RTF for the page file, and widened holds
        // the saved file's widths less 250. Equal lists mean every object grew by exactly 250 and
        // none was added or lost.
        for (const auto &m : width.globalMatch(QString::fromLatin1(rtfOf(readPageFile(pageFile)))))
            written << m.captured(1).toInt();
        for (const auto &m : width.globalMatch(QString::fromLatin1(readAll(file))))
            widened << m.captured(1).toInt() - 250;
        // More than 40 objects, so two empty lists cannot pass the comparison.
        QVERIFY(written.size() > 40);
        QCOMPARE(widened, written);
        QVERIFY(text.contains(kNotaRtf));
    }

    void textExport()
    {
        const QString file = out.filePath(QStringLiteral("informe.txt"));
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        const QStringList lines = QString::fromUtf8(readAll(file)).split(u'\n');
        auto lineWith = [&](const QString &t) {
            for (const QString &l : lines)
                if (l.contains(t))
                    return l;
            return QString();
        };
        // 10 characters an inch: the note's column (22 mm from a 15 mm margin) is 15.
        QCOMPARE(lineWith(QStringLiteral("Reuni")),
            QString::fromUtf8("      09:00    Reunió de departament"));
        QVERIFY(
            lineWith(QStringLiteral("Dimecres")).startsWith(QStringLiteral("       ") + kTitol));
        QVERIFY(lineWith(QStringLiteral("Berta Sala")).size() > 0);
        // The file ends with a line end and then a form feed, so the last piece of the split is
        // the form feed alone.
        QVERIFY(lines.constLast() == QStringLiteral("\f"));
    }

    void pageFileExport()
    {
        const QString file = out.filePath(QStringLiteral("copia.ifm"));
        QCOMPARE(save(*fx->aux, pageFile, file), QStringList());
        // Saving as .ifm copies the page file byte for byte.
        QCOMPARE(readAll(file), readAll(pageFile));
    }

    // A saved report holds the diary: only its owner reads it (and the group, in a folder
    // the group shares), whatever the file was before and however open the process's umask.
    void savedFilesArePrivate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<unsigned>("folderMode");
        QTest::addColumn<bool>("replacing");
        QTest::addColumn<unsigned>("expected");
        for (const char *name : { "informe.pdf", "informe.html", "informe.rtf", "informe.doc",
                 "informe.txt", "informe.ifm" })
            QTest::newRow(name) << QString::fromLatin1(name) << 0700u << false << 0600u;
        // A setgid folder the group can write gives 0660.
        QTest::newRow("in the group's folder")
            << QStringLiteral("informe.pdf") << 02770u << false << 0660u;
        // A sticky folder anybody can write still gives 0600.
        QTest::newRow("in a folder anybody writes")
            << QStringLiteral("informe.pdf") << 01777u << false << 0600u;
        // A file already there with mode 0644 must end up 0600.
        QTest::newRow("replacing a file anybody reads")
            << QStringLiteral("informe.txt") << 0700u << true << 0600u;
    }
    void savedFilesArePrivate()
    {
        QFETCH(QString, name);
        QFETCH(unsigned, folderMode);
        QFETCH(bool, replacing);
        QFETCH(unsigned, expected);
        QTemporaryDir base;
        const QString folder = base.filePath(QStringLiteral("desti"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);
        const QString file = folder + u'/' + name;
        if (replacing) {
            QFile old(file);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.close();
            QVERIFY(::chmod(QFile::encodeName(file).constData(), 0644) == 0);
        }
        // With umask 0, only the module's own choice of bits decides the mode; the previous mask
        // is put back right after the save.
        const mode_t umask = ::umask(0);
        const QStringList shown = save(*fx->aux, pageFile, file);
        ::umask(umask);
        QCOMPARE(shown, QStringList());
        QVERIFY(!readAll(file).isEmpty());
        // Compared as octal text, so a failure prints modes as they are usually written.
        QCOMPARE(QString::number(modeOf(file), 8), QString::number(expected, 8));
    }

    void unknownKindIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("no extension") << QStringLiteral("informe");
        QTest::newRow("other extension") << QStringLiteral("informe.odt");
    }
    void unknownKindIsRefused()
    {
        QFETCH(QString, name);
        const QString file = out.filePath(name);
        ModalScript script;
        script.then([&](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            dialog.FitxerTriat = file; // the file dialog would add ".ifm" to a bare name
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        script.then(ModalScript::close(QDialog::Accepted));
        fx->aux->GuardarInforme(QStringLiteral("Diari"), pageFile, 1);
        // After the print dialog, exactly one message: the refusal, which must name the accepted
        // extensions.
        const QStringList shown = script.shown.mid(1);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(
            shown[0].contains(QStringLiteral(".pdf")) && shown[0].contains(QStringLiteral(".html")),
            qPrintable(shown[0]));
        QVERIFY(!QFile::exists(file));
    }

    void saveWithoutFileSavesNothing()
    {
        // An empty file name from the dialog must write no file and show no message.
        const int files = int(QDir(out.path()).entryList(QDir::Files).size());
        QCOMPARE(save(*fx->aux, pageFile, QString()), QStringList());
        QCOMPARE(QDir(out.path()).entryList(QDir::Files).size(), files);
    }

    void damagedPageFile_data()
    {
        QTest::addColumn<QByteArray>("data");
        const QByteArray good = readAll(pageFile);
        QTest::newRow("missing") << QByteArray();
        // The cut and newer-version rows are built from the good page file, so each differs from
        // it only in length or in the version field.
        QTest::newRow("cut short") << good.left(good.size() / 2);
        QTest::newRow("another file") << QByteArray("%PDF-1.4\n");
        QTest::newRow("newer version") << QByteArray(good).replace("VZIFM\t1", "VZIFM\t2");
        QTest::newRow("huge number") << QByteArray("VZIFM\t1\nSIZE\t2100\t99999999999\nEND\n");
        QTest::newRow("bad text record")
            << QByteArray("VZIFM\t1\nSIZE\t2100\t2970\nPAGE\nT\t1\t2\nEND\n");
        QTest::newRow("drawing before a page")
            << QByteArray("VZIFM\t1\nSIZE\t2100\t2970\nL\t0\t0\t1\t1\t1\t#000000\nEND\n");
        QTest::newRow("binary noise") << QByteArray(4096, '\xff');
    }
    void damagedPageFile()
    {
        QFETCH(QByteArray, data);
        const QString damaged = out.filePath(QStringLiteral("damaged.ifm"));
        // Removed first so the missing row really has no file, since an earlier row wrote one.
        QFile::remove(damaged);
        if (!data.isEmpty()) {
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        }
        const QString file = out.filePath(QStringLiteral("from-damaged.pdf"));
        // One message is expected and accepted, the export failure, and no PDF may be left behind.
        const QStringList shown = save(*fx->aux, damaged, file, 1);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].endsWith(QString::fromUtf8("|No s'ha pogut exportar l'informe.")),
            qPrintable(shown[0]));
        QVERIFY(!QFile::exists(file));
    }

    // Swaps in a day of 120 notes, prints pages 2 to 3 into a PDF through the shared printer, and
    // checks that the module ran the report again for just those pages.
    void printedPagesOfALongerReport()
    {
        const ReportConnection kept = fx->aux->Connexions.value(QStringLiteral("dscDiari"));
        fx->aux->Connexions.insert(QStringLiteral("dscDiari"), longDay(120));
        // 1 to 9999 lays out every page; FitxerEscrit names the file that run wrote.
        fx->aux->ExecutarInforme(QStringLiteral("Diari"), 1, 9999);
        const QString whole = fx->aux->FitxerEscrit;
        const int pages = int(readPageFile(whole).pages.size());
        QVERIFY(pages >= 4);

        const QString printed = out.filePath(QStringLiteral("printed.pdf"));
        QPrinter &printer = impressoraActual();
        // With PdfFormat and a file name, the job is written to a PDF instead of a print queue.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(printed);
        ModalScript script;
        // No file name from the dialog, and pages 2 to 3.
        answerPrintDialog(script, QString(), 2, 3);
        fx->aux->ImprimirInforme(QStringLiteral("Diari"), whole, pages);
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(fx->aux->FitxerPagines != whole); // run again for those pages
        QCOMPARE(readPageFile(fx->aux->FitxerPagines).pages.size(), 2);
        // After printing, PrimeraPagina and DarreraPagina read 1 and 9999, the range of the whole
        // report.
        QCOMPARE(fx->aux->PrimeraPagina, 1);
        QCOMPARE(fx->aux->DarreraPagina, 9999);
        // pdftotext drops the blanks around the slash.
        const QString text
            = QString::fromUtf8(run(QStringLiteral("pdftotext"), { printed, QStringLiteral("-") }));
        // With five pages, for example, the second page's footer reads 2/5 on a line of its own.
        QVERIFY(text.contains(QStringLiteral("\n2/%1\n").arg(pages)));
        QVERIFY(text.contains(QStringLiteral("\n3/%1\n").arg(pages)));
        QVERIFY(!text.contains(QStringLiteral("\n1/%1\n").arg(pages)));
        // Pages of 33 notes put notes 34 to 66 on page 2, so Nota 40 shows the second page was
        // printed.
        QVERIFY(text.contains(QStringLiteral("Nota 40"))); // 33 notes a page
        QCOMPARE(text.count(u'\f'), 2);

        // The whole report prints the shown file without a new run.
        const int runs = int(fx->aux->temporals().size());
        answerPrintDialog(script, QString());
        fx->aux->ImprimirInforme(QStringLiteral("Diari"), whole, pages);
        QCOMPARE(fx->aux->FitxerPagines, whole);
        QCOMPARE(fx->aux->temporals().size(), runs);
        // The normal connection is put back for later slots.
        fx->aux->Connexions.insert(QStringLiteral("dscDiari"), kept);
    }

    void rangesOutsideTheReportDoNothing_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        // Each range lies outside the 4 pages passed to GuardarInforme: no page 0, nothing from
        // page 5, or a last page before the first.
        QTest::newRow("first page 0") << 0 << 1;
        QTest::newRow("first beyond the end") << 5 << 9;
        QTest::newRow("last before first") << 3 << 2;
    }
    void rangesOutsideTheReportDoNothing()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        const QString file = out.filePath(QStringLiteral("range.pdf"));
        ModalScript script;
        script.then([&](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            dialog.edMin->setText(QString::number(first));
            dialog.edMax->setText(QString::number(last));
            dialog.rbPagines->setChecked(true);
            dialog.FitxerTriat = file;
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        // A range that is turned down must not make a new run.
        const int runs = int(fx->aux->temporals().size());
        fx->aux->GuardarInforme(QStringLiteral("Diari"), pageFile, 4);
        // Only the print dialog was shown, so the range is dropped without any message.
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(fx->aux->temporals().size(), runs);
    }

    void ajustarRtf_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QByteArray>("adjusted"); // empty: the conversion fails
        // Each \dpxsize control word gets 250 added to its number: 1200 gives 1450, 0 gives 250
        // and 99999 gives 100249. \dpysize, the longer word \dpxsizes and words in text are left
        // alone.
        QTest::newRow("1200") << QByteArray("{\\do\\dpxsize1200\\dpysize300}")
                              << QByteArray("{\\do\\dpxsize1450\\dpysize300}");
        QTest::newRow("0") << QByteArray("\\dpxsize0\\dpysize0 x")
                           << QByteArray("\\dpxsize250\\dpysize0 x");
        QTest::newRow("two objects") << QByteArray("a\\dpxsize1\\dpysize2 b\\dpxsize99999\\c")
                                     << QByteArray("a\\dpxsize251\\dpysize2 b\\dpxsize100249\\c");
        QTest::newRow("none") << QByteArray("{\\rtf1 plain}") << QByteArray("{\\rtf1 plain}");
        // A note's words, an escaped backslash before them, an accent: text, left alone.
        QTest::newRow("in the text") << QByteArray(
            "{\\dptxbxtext dpxsize12 \\\\dpxsize5 \\'e9dpxsize x\\par}\\dpxsize10\\dpysize2")
                                     << QByteArray("{\\dptxbxtext dpxsize12 \\\\dpxsize5 "
                                                   "\\'e9dpxsize x\\par}\\dpxsize260\\dpysize2");
        QTest::newRow("a longer word")
            << QByteArray("\\dpxsizes12\\dpxsize1 ") << QByteArray("\\dpxsizes12\\dpxsize251 ");
        // A \dpxsize without a number, or with one too long to read, must make the conversion
        // throw.
        QTest::newRow("no number") << QByteArray("\\dpxsize\\dpy") << QByteArray();
        QTest::newRow("at the end") << QByteArray("\\dpxsize") << QByteArray();
        QTest::newRow("too long a number")
            << QByteArray("\\dpxsize123456789012\\dpy") << QByteArray();
    }
    void ajustarRtf()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QByteArray, adjusted);
        QByteArray got;
        bool failed = false;
        try {
            got = TAuxReport::AjustarRtf(rtf);
        } catch (const std::exception &) {
            failed = true;
        }
        // An empty expected value requires a throw, and a throw is allowed only then.
        QCOMPARE(failed, adjusted.isEmpty());
        if (!failed)
            QCOMPARE(got, adjusted);
    }

    // A bare name takes the extension of the kind chosen in the file dialog.
    void bareNameTakesTheChosenKind_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QByteArray>("starts");
        QTest::newRow("pdf") << QStringLiteral("Adobe Acrobat") << QStringLiteral("pdf")
                             << QByteArray("%PDF");
        QTest::newRow("htm") << QString::fromUtf8("Pàgina web") << QStringLiteral("htm")
                             << QByteArray("<!DOCTYPE html>");
        QTest::newRow("doc") << QStringLiteral("Text amb format") << QStringLiteral("doc")
                             << QByteArray("{\\rtf1");
        // The prefix Text ( keeps the plain text kind apart from Text amb format, which Text alone
        // would also match.
        QTest::newRow("txt") << QStringLiteral("Text (") << QStringLiteral("txt")
                             << QByteArray("\n");
    }
    void bareNameTakesTheChosenKind()
    {
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        QFETCH(QByteArray, starts);
        const QString base = out.filePath(QStringLiteral("sense-extensio-") + ext);
        ModalScript script;
        script.then([](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            // Button1 opens the file dialog scripted next; Button2 then confirms with the file
            // chosen there.
            dialog.Button1Click();
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        script.then([&](QDialog &d) {
            auto &sd = dynamic_cast<QFileDialog &>(d);
            // As a person picks the kind: from the dialog's list of kinds.
            auto *kinds = sd.findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
            // A failing QVERIFY in the lambda returns only from the lambda, and the loop tests
            // kinds again so a missing combo box is not used.
            [&] { QVERIFY(kinds); }();
            for (int i = 0; kinds && i < kinds->count(); ++i)
                if (kinds->itemText(i).startsWith(filter)) {
                    kinds->setCurrentIndex(i);
                    // setCurrentIndex does not emit activated or textActivated, so both are
                    // emitted by hand to act like a person's choice.
                    emit kinds->activated(i);
                    emit kinds->textActivated(kinds->itemText(i));
                }
            // A bare name; the extension has to come from the chosen kind.
            sd.selectFile(base);
            return int(QDialog::Accepted);
        });
        fx->aux->GuardarInforme(QStringLiteral("Diari"), pageFile, 1);
        QCOMPARE(script.shown.size(), 2);
        // Neither the bare name nor the name with .ifm may be written, only the name with the
        // chosen extension.
        QVERIFY(!QFile::exists(base + QStringLiteral(".ifm")));
        QVERIFY(!QFile::exists(base));
        const QByteArray saved = readAll(base + u'.' + ext);
        QVERIFY2(
            ext == QLatin1String("txt") ? saved.contains("Berta Sala") : saved.startsWith(starts),
            saved.left(40).constData());
    }

    // The refusal speaks the screens' language.
    void refusalInSpanish()
    {
        QVERIFY(fx->program.copyFromProgram(
            QStringLiteral("Zivera300Cas.lng1"), QStringLiteral("Zivera300.lng1")));
        const QString file = out.filePath(QStringLiteral("informe.odt"));
        ModalScript script;
        script.then([&](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            dialog.FitxerTriat = file;
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        script.then(ModalScript::close(QDialog::Accepted));
        fx->aux->GuardarInforme(QStringLiteral("Diari"), pageFile, 1);
        // Catalan is put back before the checks, so a failing check does not leave later slots in
        // Spanish.
        QVERIFY(fx->program.copyFromProgram(
            QStringLiteral("Zivera300Cat.lng1"), QStringLiteral("Zivera300.lng1")));
        QCOMPARE(script.shown.size(), 2);
        QVERIFY2(script.shown[1].contains(QStringLiteral("No se ha guardado el informe"))
                && script.shown[1].contains(QStringLiteral(".rtf")),
            qPrintable(script.shown[1]));
        QVERIFY(!QFile::exists(file));
    }

    // A file of another process in the system temporary folder must survive NetejarTemporals,
    // while a file left in the program's Temp folder must be removed.
    void cleanUpLeavesOtherFiles()
    {
        QFile other(QDir::temp().filePath(
            QStringLiteral("another-program-%1.tmp").arg(QCoreApplication::applicationPid())));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        QDir(fx->program.path()).mkpath(QStringLiteral("Temp"));
        QFile inTemp(fx->program.filePath(QStringLiteral("Temp/left.idx")));
        QVERIFY(inTemp.open(QIODevice::WriteOnly));
        inTemp.close();
        fx->aux->ExecutarInforme(QStringLiteral("Diari"), 1, 9999);
        const QStringList ours = fx->aux->temporals();
        // At least two temporaries must be tracked before the clean-up, so the check below has
        // files to look for.
        QVERIFY(ours.size() >= 2);
        fx->aux->NetejarTemporals();
        for (const QString &f : ours)
            QVERIFY2(!QFile::exists(f), qPrintable(f));
        QVERIFY(other.exists());
        QVERIFY(!inTemp.exists());
        other.remove();
        // The page file has been deleted, so no later slot may use pageFile.
        pageFile.clear();
    }

    void failuresOfTheModule()
    {
        // A run that fails shows its message, unless the engine says "unidirectional".
        TAuxReport &aux = *fx->aux;
        const ReportConnection kept = aux.Connexions.value(QStringLiteral("dscDiari"));
        ReportConnection failing;
        // rowCount throws, so the run fails before any page is laid out; value is never reached.
        failing.rowCount = []() -> int { throw ReportError("cursor is unidirectional"); };
        failing.value = [](int, const QString &) { return QVariant(); };
        aux.Connexions.insert(QStringLiteral("dscDiari"), failing);
        {
            ModalScript script;
            aux.ExecutarInforme(QStringLiteral("Diari"), 2, 3);
            QCOMPARE(script.shown, QStringList());
        }
        failing.rowCount = []() -> int { throw ReportError("lost connection"); };
        aux.Connexions.insert(QStringLiteral("dscDiari"), failing);
        {
            ModalScript script;
            script.then(ModalScript::close(QDialog::Accepted));
            aux.ExecutarInforme(QStringLiteral("Diari"), 2, 3);
            QVERIFY(script.shown.value(0).endsWith(
                QString::fromUtf8("|No s'ha pogut preparar l'informe.")));
        }
        // After the failed runs the range reads 1 to 9999, not the 2 to 3 asked for.
        QCOMPARE(aux.PrimeraPagina, 1);
        QCOMPARE(aux.DarreraPagina, 9999);
        aux.Connexions.insert(QStringLiteral("dscDiari"), kept);

        // A name that is no text item stops the texts; an unknown one is skipped.
        aux.Reports.loadXml(
            R"(<reports format="vuzeda-reports" version="1"><report name="R"><page name="MainPage">
            <band kind="title" height="10"><text name="A"/><line name="L" x1="0" y1="0" x2="1" y2="1"/><text name="B"/></band>
            </page></report></reports>)");
        {
            ModalScript script;
            script.then(ModalScript::close(QDialog::Accepted));
            aux.PosarTextos(
                QStringLiteral("R"), { "A", "Nobody", "L", "B" }, { "a", "n", "l", "b" });
            QVERIFY(script.shown.value(0).endsWith(
                QString::fromUtf8("|No s'han pogut posar els textos a l'informe.")));
        }
        QCOMPARE(aux.Reports.text("R", "A"), QStringLiteral("a"));
        QCOMPARE(aux.Reports.text("R", "B"), QString());
    }

    void missingOrDamagedProject_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not XML") << QByteArray(
            "<reports format=\"vuzeda-reports\" version=\"1\"><report");
        QTest::newRow("newer version")
            << QByteArray("<reports format=\"vuzeda-reports\" version=\"7\"/>");
        QTest::newRow("unknown band") << QByteArray(
            "<reports format=\"vuzeda-reports\" version=\"1\"><report name=\"Diari\"><page "
            "name=\"MainPage\"><band kind=\"side\"/></page></report></reports>");
    }
    // The module is built on a folder holding only Aaux.arf, or nothing. Its first message names
    // that file, and a later run fails with the preparation message.
    void missingOrDamagedProject()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir folder;
        if (!content.isEmpty()) {
            QFile f(folder.filePath(QStringLiteral("Aaux.arf")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        ModalScript script;
        script.then(ModalScript::close(QDialog::Accepted));
        // Two dialogs are accepted: the load failure and the failed run.
        script.then(ModalScript::close(QDialog::Accepted));
        {
            TAuxReport aux(folder.path() + u'/');
            QVERIFY2(script.shown.value(0).contains(folder.filePath(QStringLiteral("Aaux.arf"))),
                qPrintable(script.shown.value(0)));
            aux.ExecutarInforme(QStringLiteral("Diari"), 1, 9999);
            QVERIFY(script.shown.value(1).endsWith(
                QString::fromUtf8("|No s'ha pogut preparar l'informe.")));
        }
        // Once aux is destroyed, AuxReport returns nullptr.
        QCOMPARE(AuxReport(), nullptr);
    }
};

QTEST_MAIN(TstInformes)
#include "tst_informes.moc"
