/*
 * Runs the named reports and then prints them or saves them to a file. ExecutarInforme makes the
 * pages, either from a generator in Generats or from the layout project through the data
 * connections, and writes them to a temporary page file. ImprimirInforme and GuardarInforme open
 * the print dialog through DemanarRang, which reads the page range the dialog leaves in the shared
 * globals and runs the report again when only part of it is wanted. The page file is then painted
 * on the current printer, or read back and written in the format that the destination's extension
 * selects.
 */
#include "reports/AuxReport.h"

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "reports/DiagImprimir.h"
#include "reports/Renderers.h"
#include "widgets/Finestres.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

namespace vz {

// The print dialog reads ModeDialeg when it is built and writes the other four on Accept;
// DemanarRang and GuardarInforme read them right after it closes.
int ModeDialeg = 1;
int PaginaInicial = 0;
int PaginaFinal = 0;
QString FitxerDesti;
QString ExtensioProposada;

namespace {

// Set by the constructor and cleared by the destructor only if it still points to that instance.
TAuxReport *g_auxReport = nullptr;

// Read at each use: the language may have changed since the module was made.
QString textInformes(int n)
{
    // Entry n of the "Informes" texts, or an empty string when there is no such entry.
    return llegirTextos(QStringLiteral("Informes"), clausNumerades(QStringLiteral("In"), 0, 9))
        .value(n);
}

QString errorExecutant()
{
    return textInformes(7);
}

QString errorObrint()
{
    return textInformes(8);
}

QString errorExportant()
{
    return textInformes(9);
}

// The title that a PDF, HTML or RTF file carries: the report window's.
QString titolInforme(const QString &nom)
{
    // Any name other than "Setmanal" takes the daily report's title.
    if (nom == QLatin1String("Setmanal"))
        return llegirTextos(QStringLiteral("InfSet"), { QStringLiteral("Text5") }).value(0);
    return llegirTextos(QStringLiteral("InfDiari"), { QStringLiteral("Text5") }).value(0);
}

void escriure(const QString &fileName, const QByteArray &data)
{
    try {
        // A write failure becomes a PageFileError, so GuardarInforme's catch shows the export
        // message for it.
        EscriureFitxerPrivat(fileName, data); // a report holds the diary
    } catch (const std::runtime_error &) {
        throw PageFileError("cannot write the destination");
    }
}

template <class Table> ReportConnection connexioDe(std::function<Table *()> lookup)
{
    // The table is looked up again on each call, never when the connection is made, so the
    // connection follows whatever table the data module holds at that moment; a missing module or
    // table throws ReportError to the report run.
    auto table = [lookup] {
        Table *t = Dades() ? lookup() : nullptr;
        if (!t)
            throw ReportError("the data module is not there");
        return t;
    };
    ReportConnection c;
    c.isOpen = [table] { return table()->isOpen(); };
    c.open = [table] { table()->open(); };
    c.close = [table] { table()->close(); };
    c.rowCount = [table] { return table()->rowCount(); };
    c.value = [table](int row, const QString &field) { return table()->value(row, field); };
    return c;
}

} // namespace

QPrinter &impressoraActual()
{
    // Made on first use and shared by the print dialog, the page setup and the painting of pages,
    // so a choice made in one is seen by the others.
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

TAuxReport *AuxReport()
{
    return g_auxReport;
}

TAuxReport::TAuxReport(const QString &dirAplicacio, QObject *parent)
    : QObject(parent)
    // The layouts ship with the program: beside the executable when the writable folder is
    // apart (the package), else in the program folder given.
    , FitxerProjecte(
          (dirFitxersPrograma() == vz::dirAplicacio() ? dirAplicacio : dirFitxersPrograma())
          + QStringLiteral("Aaux.arf"))
    , m_dirTemp(dirAplicacio + QStringLiteral("Temp"))
{
    setObjectName(QStringLiteral("AuxReport"));
    // Registered before the project loads: a layout file that fails to load shows a message but
    // still leaves the module in place, with its connections set.
    g_auxReport = this;
    connectarDades();
    try {
        Reports.load(FitxerProjecte);
    } catch (const std::exception &e) {
        MissatgeError(QString::fromUtf8(e.what()));
    }
}

TAuxReport::~TAuxReport()
{
    // Removes the page files of this run before the instance is unregistered.
    NetejarTemporals();
    if (g_auxReport == this)
        g_auxReport = nullptr;
}

void TAuxReport::connectarDades()
{
    // Each lookup runs on every use of the connection, not here.
    Connexions.insert(
        QStringLiteral("dscDiari"), connexioDe<LocalTable>([] { return Dades()->csDiari.get(); }));
    Connexions.insert(QStringLiteral("dscSet1"),
        connexioDe<CachedDataset>([] { return Dades()->sdInfSetmanal1.get(); }));
    Connexions.insert(QStringLiteral("dscSet2"),
        connexioDe<CachedDataset>([] { return Dades()->sdInfSetmanal2.get(); }));
}

void TAuxReport::ExecutarInforme(const QString &nom, int primera, int darrera)
{
    PrimeraPagina = primera;
    DarreraPagina = darrera;
    try {
        PageDoc doc;
        // A generated report makes all of its pages and is then cut to the range. The project run
        // gets the range itself.
        if (const auto generat = Generats.find(nom); generat != Generats.end()) {
            doc = generat->second();
            // The range is 1-based. For example, pages 2 to 3 give mid(1, 2), and the resting
            // 1..9999 gives mid(0, 9999), which keeps every page.
            doc.pages = doc.pages.mid(PrimeraPagina - 1, DarreraPagina - PrimeraPagina + 1);
        } else {
            doc = Reports.run(nom, Connexions, PrimeraPagina, DarreraPagina);
        }
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vuzeda-XXXXXX.tmp"));
        // The file must outlive this object: its path is handed on through FitxerEscrit and
        // deleted only by NetejarTemporals.
        file.setAutoRemove(false);
        if (!file.open())
            throw ReportError("cannot create the page file");
        // Recorded before the write, so a file whose write fails is still deleted at clean-up.
        m_temporals.append(file.fileName());
        const QByteArray data = writePages(doc);
        if (file.write(data) != data.size() || !file.flush())
            throw ReportError("cannot write the page file");
        FitxerEscrit = file.fileName();
    } catch (const std::exception &e) {
        // An error whose text contains "unidirectional" is passed over with no message. Any
        // failure leaves FitxerEscrit as it was.
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("unidirectional")))
            MissatgeError(errorExecutant());
    }
    // The range goes back to its resting value after each run, whether it succeeded or not.
    PrimeraPagina = 1;
    DarreraPagina = 9999;
}

void TAuxReport::PosarTextos(
    const QString &nom, const QStringList &items, const QStringList &textos)
{
    try {
        // Pairs items with texts up to the shorter list; extra entries in either list are ignored.
        const QString pagina = nom + QStringLiteral(".MainPage");
        for (qsizetype i = 0; i < items.size() && i < textos.size(); ++i)
            Reports.setText(pagina, items[i], textos[i]);
    } catch (const std::exception &) {
        MissatgeError(errorObrint());
    }
}

bool TAuxReport::DemanarRang(int mode, int pagines)
{
    ModeDialeg = mode;
    TfrDiagImprimir *dialeg = nullptr;
    ObrirFinestra(dialeg);
    // A cancelled dialog leaves both values at 0, so the first check below returns false.
    const int primera = PaginaInicial;
    const int darrera = PaginaFinal;
    if (primera > pagines || primera < 1)
        return false;
    if (darrera < primera)
        return false;
    // With 5 pages, a choice of 1..9999 keeps the page file already given; a choice of 2..3 or
    // 3..9999 runs the report again for those pages.
    if (primera <= 1 && darrera >= pagines)
        return true;
    const QString abans = FitxerEscrit;
    ExecutarInforme(InformeActual, primera, darrera);
    // A failed run leaves no new file; the old one would print the wrong pages.
    if (FitxerEscrit == abans)
        return false;
    // From here on, printing and saving read the new file that holds only the chosen pages.
    FitxerPagines = FitxerEscrit;
    return true;
}

QString TAuxReport::textModul(int clau)
{
    return llegirTextos(QStringLiteral("AuxReport"), clausNumerades(QStringLiteral("Text"), 0, 1))
        .value(clau);
}

void TAuxReport::ImprimirInforme(const QString &nom, const QString &fitxer, int pagines)
{
    InformeActual = nom;
    FitxerPagines = fitxer;
    // A printer chosen through the print setup (a file) still prints; only an empty list
    // leaves nothing to choose from.
    if (QPrinterInfo::availablePrinterNames().isEmpty()
        && impressoraActual().outputFileName().isEmpty()) {
        // Offers to save the report as a PDF file instead of printing it.
        if (DemanarContinuar(textModul(1))) {
            // Makes the save dialog start on the PDF filter; it is cleared afterwards so later
            // saves start on the first filter.
            ExtensioProposada = QStringLiteral("pdf");
            GuardarInforme(nom, fitxer, pagines);
            ExtensioProposada.clear();
        }
        return;
    }
    if (!DemanarRang(1, pagines))
        return;
    try {
        // FitxerPagines is either the file passed in or the one that DemanarRang produced for a
        // partial range.
        paintPages(impressoraActual(), readPageFile(FitxerPagines));
    } catch (const std::exception &) {
        MissatgeError(errorExportant());
    }
}

QString TAuxReport::tipusDesti(const QString &fitxer)
{
    // The check ignores case: "a.html" gives ".HTM", "a.rtf" gives ".DOC", "a.Pdf" gives ".PDF",
    // and "a.xls" or a name with no extension gives an empty string.
    const QString ext = QFileInfo(fitxer).suffix().toUpper();
    if (ext == QLatin1String("HTML"))
        return QStringLiteral(".HTM");
    if (ext == QLatin1String("RTF"))
        return QStringLiteral(".DOC");
    for (const char *known : { "IFM", "TXT", "HTM", "PDF", "DOC" })
        if (ext == QLatin1String(known))
            return u'.' + ext;
    return {};
}

void TAuxReport::GuardarInforme(const QString &nom, const QString &fitxer, int pagines)
{
    InformeActual = nom;
    FitxerPagines = fitxer;
    if (!DemanarRang(2, pagines))
        return;
    // Empty when the dialog was accepted without a file being chosen in it.
    if (FitxerDesti.isEmpty())
        return;
    const QString tipus = tipusDesti(FitxerDesti);
    if (tipus.isEmpty()) {
        // Saying nothing here let the user believe the report had been saved.
        MissatgeError(textModul(0));
        return;
    }
    try {
        QFile in(FitxerPagines);
        if (!in.open(QIODevice::ReadOnly))
            throw PageFileError("cannot read the page file");
        const QByteArray pagesData = in.readAll();
        in.close();
        // The page file is parsed before the destination is touched, so a file that fails to parse
        // throws here and writes nothing.
        PageDoc doc = readPages(pagesData); // a damaged file is never passed on
        doc.title = titolInforme(InformeActual);
        if (tipus == QLatin1String(".IFM")) {
            // The native format is saved byte for byte as read, not rebuilt from the parsed pages.
            escriure(FitxerDesti, pagesData);
        } else if (tipus == QLatin1String(".TXT")) {
            escriure(FitxerDesti, textOf(doc));
        } else if (tipus == QLatin1String(".HTM")) {
            escriure(FitxerDesti, htmlOf(doc));
        } else if (tipus == QLatin1String(".PDF")) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            writePdf(doc, buffer);
            buffer.close();
            escriure(FitxerDesti, buffer.data());
        } else if (tipus == QLatin1String(".DOC")) {
            // Finished in memory and written once: a failure leaves no file behind.
            escriure(FitxerDesti, AjustarRtf(rtfOf(doc)));
        }
    } catch (const std::exception &) {
        MissatgeError(errorExportant());
    }
}

QByteArray TAuxReport::AjustarRtf(const QByteArray &s)
{
    // Copies the RTF text unchanged except for the number that follows each \dpxsize control word,
    // which grows by 250. Scanning stays on control words, so the same letters inside a note's
    // text are never touched.
    static const QByteArray kWord = "dpxsize";
    QByteArray o;
    o.reserve(s.size() + s.size() / 50);
    qsizetype i = 0;
    const qsizetype n = s.size();
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < n) {
        if (s[i] != '\\') {
            o += s[i++];
            continue;
        }
        // A control symbol (\\ \{ \} \'hh ...) is copied as it is: its next character
        // is text, never the start of a control word.
        if (i + 1 >= n || !isLetter(s[i + 1])) {
            // A backslash at the very end is copied alone: mid returns what is left, and the jump
            // past n ends the loop.
            o += s.mid(i, 2);
            i += 2;
            continue;
        }
        // A control word is a backslash followed by a run of letters. "\dpxsizex" reads as the
        // word "dpxsizex" and is left as it is.
        qsizetype e = i + 1;
        while (e < n && isLetter(s[e]))
            ++e;
        const QByteArray word = s.mid(i + 1, e - i - 1);
        o += s.mid(i, e - i);
        i = e;
        if (word != kWord)
            continue;
        qsizetype d = i;
        // The parameter may be negative: "\dpxsize-300" becomes "\dpxsize-50".
        if (d < n && s[d] == '-')
            ++d;
        while (d < n && isDigit(s[d]))
            ++d;
        bool ok = false;
        const qint64 width = s.mid(i, d - i).toLongLong(&ok);
        // A missing number, as in "\dpxsize " or "\dpxsize-", fails to parse. More than 10
        // characters, the sign included, is refused as well.
        if (!ok || d - i > 10)
            throw PageFileError("a drawing width that is not a number");
        // "\dpxsize1200" becomes "\dpxsize1450". Any delimiter after the digits is copied on the
        // next pass.
        o += QByteArray::number(width + 250);
        i = d;
    }
    return o;
}

void TAuxReport::NetejarTemporals()
{
    // Only the page files this instance recorded are removed from the system temporary folder.
    for (const QString &f : std::as_const(m_temporals))
        QFile::remove(f);
    m_temporals.clear();
    QDir temp(m_dirTemp);
    if (!temp.exists())
        return;
    // Every file in the program's Temp folder goes, hidden files included; subfolders are kept.
    for (const QString &f : temp.entryList(QDir::Files | QDir::Hidden))
        temp.remove(f);
}

} // namespace vz
