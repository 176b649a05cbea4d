// The preview window's page and zoom rules and keys, and the print dialog, on a report of
// several pages.

#include "reports/Informes.h"

#include "ReportsFixture.h"

#include "core/Idioma.h"
#include "core/Missatges.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>
#include <QToolButton>

using namespace vz;
using namespace vz::test;

namespace {

class Preview : public TInformes
{
public:
    Preview()
    {
        NomInforme = QStringLiteral("Diari");
        crear();
    }
};

// The press is delivered at once through sendEvent, with no matching release. The text argument
// carries the typed character for keys that produce one, and stays empty for navigation keys such
// as PageUp or Home.
void press(QWidget *to, Qt::Key key, const QString &text = {})
{
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &event);
}

} // namespace

class TstPrevisualitzacio : public QObject
{
    Q_OBJECT

    std::unique_ptr<ProgramFolder> program;
    // aux lives for the whole test case because the tests read its FitxerPagines and rely on the
    // dscDiari connection it holds.
    std::unique_ptr<TAuxReport> aux;

private slots:
    void initTestCase()
    {
        // No print server: a closed port on this machine stands for a desktop without printers.
        qputenv("CUPS_SERVER", "127.0.0.1:9");
        program = std::make_unique<ProgramFolder>(ProgramFolder::Empty);
        QVERIFY(program->copyFromProgram(QStringLiteral("Aaux.arf")));
        QVERIFY(program->useLanguage(QStringLiteral("Cat")));
        aux = std::make_unique<TAuxReport>(program->path() + u'/');
        // 390 lines at 33 a page make 11 full pages of 363 lines plus 27 more, so the tests expect
        // 12 pages.
        aux->Connexions.insert(QStringLiteral("dscDiari"), longDay(390)); // 33 lines a page
    }
    void cleanupTestCase()
    {
        // aux is released before program, the reverse of their creation, so the report helper goes
        // away before the folder it was built on.
        aux.reset();
        program.reset();
    }

    void pagesStopAtTheEndsAndTheBoxFollows()
    {
        // Preview opens the report named "Diari" on creation, so each test starts on a freshly
        // built preview with its page counter at the first page.
        Preview w;
        QCOMPARE(w.Infor->pagines(), 12);
        QCOMPARE(w.Label2->text(), QString::fromUtf8("Pàgina \n1 de 12"));
        w.EdPag->setFocus();
        // PageUp on page 1 leaves the page at 1, which is the lower bound. PageDown then moves on
        // by one page and rewrites both the box and the label.
        press(w.EdPag, Qt::Key_PageUp);
        QCOMPARE(w.Infor->paginaActual(), 1);
        press(w.EdPag, Qt::Key_PageDown);
        QCOMPARE(w.Infor->paginaActual(), 2);
        QCOMPARE(w.EdPag->text(), QStringLiteral("2"));
        QCOMPARE(w.Label2->text(), QString::fromUtf8("Pàgina \n2 de 12"));
        // ToolButton4 jumps to the last page and ToolButton1 to the first. ToolButton3 and
        // ToolButton2 step forward and back, and do nothing at the ends.
        w.ToolButton4->click();
        QCOMPARE(w.Infor->paginaActual(), 12);
        QCOMPARE(w.EdPag->text(), QStringLiteral("12"));
        press(w.EdPag, Qt::Key_PageDown); // the last page stays
        QCOMPARE(w.Infor->paginaActual(), 12);
        w.ToolButton3->click();
        QCOMPARE(w.Infor->paginaActual(), 12);
        w.ToolButton2->click();
        QCOMPARE(w.Infor->paginaActual(), 11);
        QCOMPARE(w.EdPag->text(), QStringLiteral("11"));
        w.ToolButton1->click();
        QCOMPARE(w.Infor->paginaActual(), 1);
        QCOMPARE(w.EdPag->text(), QStringLiteral("1"));
        w.ToolButton2->click();
        QCOMPARE(w.Infor->paginaActual(), 1);

        // Setting the box text moves the page at once. A number past either end is clamped, so 50
        // gives page 12 and 0 gives page 1.
        w.EdPag->setText(QStringLiteral("50"));
        QCOMPARE(w.Infor->paginaActual(), 12);
        w.EdPag->setText(QStringLiteral("0"));
        QCOMPARE(w.Infor->paginaActual(), 1);
        w.EdPag->setText(QStringLiteral("7"));
        // Text that is not a number goes to page 1. It does not keep the 7 shown before.
        w.EdPag->setText(QStringLiteral("x"));
        QCOMPARE(w.Infor->paginaActual(), 1);

        // Typed characters reach the box; other keys stop at the window.
        w.EdPag->setText(QStringLiteral("1"));
        // With the cursor at the end, the typed 1 is appended to give "11", which turns to page
        // 11.
        w.EdPag->setCursorPosition(1);
        press(w.EdPag, Qt::Key_1, QStringLiteral("1"));
        QCOMPARE(w.EdPag->text(), QStringLiteral("11"));
        QCOMPARE(w.Infor->paginaActual(), 11);
        // Home stops at the window, so the cursor stays at the end. Backspace carries text and so
        // reaches the box, where it removes one character and leaves "1".
        press(w.EdPag, Qt::Key_Home);
        press(w.EdPag, Qt::Key_Backspace, QStringLiteral("\b"));
        QCOMPARE(w.EdPag->text(), QStringLiteral("1"));
    }

    void escapeCloses()
    {
        Preview w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.EdPag->setFocus();
        // Escape sent to the page box, not to the window itself, still closes the preview.
        press(w.EdPag, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
    }

    void zoomRules()
    {
        Preview w;
        QCOMPARE(w.CbZoom->currentText(), QStringLiteral("100"));
        QCOMPARE(w.Infor->zoom(), 100.0);
        // The zoom is kept between 10 and 200 and the combo text is rewritten to the value used.
        // "5" becomes 10, and "300" becomes 200.
        w.CbZoom->setEditText(QStringLiteral("5"));
        QCOMPARE(w.Infor->zoom(), 10.0);
        QCOMPARE(w.CbZoom->currentText(), QStringLiteral("10"));
        w.ToolButton6->click(); // zoom out at 10 does nothing
        QCOMPARE(w.Infor->zoom(), 10.0);
        w.CbZoom->setEditText(QStringLiteral("300"));
        QCOMPARE(w.Infor->zoom(), 200.0);
        QCOMPARE(w.CbZoom->currentText(), QStringLiteral("200"));
        w.CbZoom->setEditText(QStringLiteral("195"));
        // Zooming in from 195 is capped at 200 rather than going past the limit.
        w.ToolButton7->click();
        QCOMPARE(w.Infor->zoom(), 200.0);
        // Text that is not a number falls back to 100. Entry 1 of the list is 50.
        w.CbZoom->setEditText(QStringLiteral("abc"));
        QCOMPARE(w.Infor->zoom(), 100.0);
        w.CbZoom->setCurrentIndex(1);
        QCOMPARE(w.Infor->zoom(), 50.0);
        const QSize area(800, 600);
        const double whole = w.Infor->zoomPaginaSencera(area);
        const double width = w.Infor->zoomAmpladaPagina(area);
        QVERIFY(whole < width);
        // The whole-page zoom for an 800 by 600 area is smaller than the page-width zoom. Once
        // applied, the page fits inside that area.
        w.Infor->setZoom(whole);
        QVERIFY(w.Infor->height() <= 600 && w.Infor->width() <= 800);
    }

    void closedOnlyOnceShown()
    {
        Preview w;
        // Before the first show, PotTancar is false and close() refuses, returning false.
        QVERIFY(!w.PotTancar);
        QVERIFY(!w.close());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.PotTancar);
        QVERIFY(w.close());
    }

    void savedFromThePreview()
    {
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("sub/../informe.pdf"));
        Preview w;
        ModalScript script;
        script.then([&](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            // QCOMPARE returns from its function when it fails. Each check is wrapped in its own
            // void lambda so that the outer step can still return an int.
            [&] {
                QCOMPARE(dialog.windowTitle(), QString::fromUtf8("Desar l'informe"));
                QCOMPARE(dialog.cbPrinters->currentText(), QStringLiteral("(Trieu un fitxer)"));
            }();
            dialog.Button1Click();
            [&] { QCOMPARE(dialog.cbPrinters->currentText(), QStringLiteral("informe.pdf")); }();
            // Typing in a page box picks the page range.
            QTest::keyClicks(dialog.edMin, QStringLiteral("0"));
            [&] { QVERIFY(dialog.rbPagines->isChecked()); }();
            dialog.edMin->setText(QStringLiteral("11"));
            dialog.edMax->clear();
            dialog.Button2Click();
            return int(QDialog::Accepted);
        });
        script.then(ModalScript::chooseFile(out.filePath(QStringLiteral("informe.pdf"))));
        w.ToolButton10->click();
        // The values checked here are the module-level results the dialog left behind after
        // Button2Click accepted it.
        QCOMPARE(PaginaInicial, 11);
        QCOMPARE(PaginaFinal, 9999); // an empty box means the last page
        QCOMPARE(QFileInfo(FitxerDesti).absoluteFilePath(),
            QFileInfo(out.filePath(QStringLiteral("informe.pdf"))).absoluteFilePath());
        QVERIFY(QFileInfo(FitxerDesti).size() > 1000);
        // A file of pages different from the preview's own shows that only the chosen range was
        // generated again.
        QVERIFY(aux->FitxerPagines != w.FitxerInforme); // pages 11 and 12 were run again
        Q_UNUSED(file);
    }

    // Printing without a printer says so and offers the PDF; the save dialog opens in the
    // user's documents the first time and in the last folder used afterwards.
    void noPrinterOffersPdf()
    {
        // The CUPS_SERVER set in initTestCase leaves no printers, and the rest of this test
        // depends on that.
        QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());
        QTemporaryDir out;
        const QString documents
            = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // The first save is expected in Documents when that folder exists, and in the home folder
        // otherwise.
        const QString first = QFileInfo(documents).isDir() ? documents : QDir::homePath();
        Preview w;
        QString folder, filter, title;
        auto saveAs = [&](const QString &name) {
            // name is captured by value because the argument of saveAs is a temporary that is gone
            // by the time the step runs. The step records the folder and filter the dialog opened
            // with, then picks a file in the temporary folder.
            return [&, name](QDialog &d) {
                auto &sd = dynamic_cast<QFileDialog &>(d);
                folder = sd.directory().absolutePath();
                filter = sd.selectedNameFilter();
                sd.selectFile(out.filePath(name));
                return int(QDialog::Accepted);
            };
        };
        // Button1Click opens the file dialog, which takes the following scripted step, and
        // Button2Click then accepts the print dialog.
        auto dialogStep = [&](QDialog &d) {
            auto &dialog = dynamic_cast<TfrDiagImprimir &>(d);
            title = dialog.windowTitle();
            dialog.Button1Click();
            dialog.Button2Click();
            return int(QDialog::Accepted);
        };
        {
            ModalScript script;
            script.then(ModalScript::close(QDialog::Accepted)); // yes, as a PDF
            script.then(dialogStep);
            script.then(saveAs(QStringLiteral("sense-impressora")));
            w.ToolButton19->click();
            // Three modal dialogs are shown in order: the yes or no question, the print dialog and
            // the file dialog.
            QCOMPARE(script.shown.size(), 3);
        }
        QVERIFY2(TextPregunta.contains(QStringLiteral("impressora")), qPrintable(TextPregunta));
        QCOMPARE(title, QString::fromUtf8("Desar l'informe"));
        QVERIFY2(filter.startsWith(QStringLiteral("Adobe Acrobat")), qPrintable(filter));
        QCOMPARE(folder, QDir(first).absolutePath());
        // The .pdf suffix is added to the bare name "sense-impressora" and comes from the PDF
        // filter that was selected.
        QFile pdf(out.filePath(QStringLiteral("sense-impressora.pdf")));
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.readAll().startsWith("%PDF"));

        // "No" prints nothing and saves nothing.
        {
            ModalScript script;
            script.then(ModalScript::close(QDialog::Rejected));
            w.ToolButton19->click();
            // Answering no ends the action after the question, so only one dialog is shown.
            QCOMPARE(script.shown.size(), 1);
        }
        // A save afterwards opens where the last one went, with the first kind of file.
        {
            ModalScript script;
            script.then(dialogStep);
            script.then(saveAs(QStringLiteral("despres.txt")));
            w.ToolButton10->click();
        }
        // The second save opens in the folder used last, with the Informes filter. The explicit
        // .txt name is kept as given.
        QCOMPARE(folder, QDir(out.path()).absolutePath());
        QVERIFY2(filter.startsWith(QStringLiteral("Informes")), qPrintable(filter));
        QVERIFY(QFile::exists(out.filePath(QStringLiteral("despres.txt"))));
    }

    void printDialogCancelled()
    {
        // The mode is set before the dialogs are built. Accepting without changes gives the whole
        // report as pages 1 to 9999.
        ModeDialeg = 1;
        TfrDiagImprimir accepted;
        accepted.Button2Click();
        QCOMPARE(PaginaInicial, 1);
        QCOMPARE(PaginaFinal, 9999);
        TfrDiagImprimir closed; // closed with its close box
        closed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&closed));
        closed.close();
        // Closing with the close box counts as cancelling and sets both page values to 0.
        QCOMPARE(PaginaInicial, 0);
        QCOMPARE(PaginaFinal, 0);
    }

    void filterOfTheFileDialog()
    {
        // filtreQt joins the entries of kFiltre into the ";;"-separated filter string that
        // QFileDialog takes.
        QCOMPARE(filtreQt(TfrDiagImprimir::kFiltre),
            QString::fromUtf8("Informes (*.ifm);;Adobe Acrobat (*.pdf);;Pàgina web (*.htm);;"
                              "Text amb format (*.doc *.rtf);;Text (*.txt);;Tots (*.*)"));
    }
};

// QTEST_MAIN builds the application and runs the private slots in order, with initTestCase first
// and cleanupTestCase last. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TstPrevisualitzacio)
#include "tst_previsualitzacio.moc"
