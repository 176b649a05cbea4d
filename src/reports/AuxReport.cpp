#include "reports/AuxReport.h"

#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/CachedDataset.h"
#include "data/Dades.h"
#include "data/LocalTable.h"
#include "reports/DiagImprimir.h"
#include "reports/Renderers.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryFile>

namespace vz {

int ModeDialeg = 1;
int PaginaInicial = 0;
int PaginaFinal = 0;
QString FitxerDesti;

namespace {

TAuxReport *g_auxReport = nullptr;

// Read at each use: the language may have changed since the module was made.
QString textInformes(int n)
{
    return llegirTextos(QStringLiteral("Informes"), clausNumerades(QStringLiteral("In"), 0, 9)).value(n);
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
    if (nom == QLatin1String("Setmanal"))
        return llegirTextos(QStringLiteral("InfSet"), {QStringLiteral("Text5")}).value(0);
    return llegirTextos(QStringLiteral("InfDiari"), {QStringLiteral("Text5")}).value(0);
}

void escriure(const QString &fileName, const QByteArray &data)
{
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        throw PageFileError("cannot write the destination");
}

template <class Table>
ReportConnection connexioDe(std::function<Table *()> lookup)
{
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
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

TAuxReport *AuxReport()
{
    return g_auxReport;
}

TAuxReport::TAuxReport(const QString &dirAplicacio, QObject *parent)
    : QObject(parent)
    , FitxerProjecte(dirAplicacio + QStringLiteral("Aaux.arf"))
{
    setObjectName(QStringLiteral("AuxReport"));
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
    NetejarTemporals();
    if (g_auxReport == this)
        g_auxReport = nullptr;
}

void TAuxReport::connectarDades()
{
    Connexions.insert(QStringLiteral("dscDiari"),
                      connexioDe<LocalTable>([] { return Dades()->csDiari.get(); }));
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
        const PageDoc doc = Reports.run(nom, Connexions, PrimeraPagina, DarreraPagina);
        QTemporaryFile file(QDir::tempPath() + QStringLiteral("/vuzeda-XXXXXX.tmp"));
        file.setAutoRemove(false);
        if (!file.open())
            throw ReportError("cannot create the page file");
        m_temporals.append(file.fileName());
        const QByteArray data = writePages(doc);
        if (file.write(data) != data.size() || !file.flush())
            throw ReportError("cannot write the page file");
        FitxerEscrit = file.fileName();
    } catch (const std::exception &e) {
        if (!QString::fromUtf8(e.what()).contains(QLatin1String("unidirectional")))
            MissatgeError(errorExecutant());
    }
    PrimeraPagina = 1;
    DarreraPagina = 9999;
}

void TAuxReport::PosarTextos(const QString &nom, const QStringList &items, const QStringList &textos)
{
    try {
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
    const int primera = PaginaInicial;
    const int darrera = PaginaFinal;
    if (primera > pagines || primera < 1)
        return false;
    if (darrera < primera)
        return false;
    if (primera <= 1 && darrera >= pagines)
        return true;
    const QString abans = FitxerEscrit;
    ExecutarInforme(InformeActual, primera, darrera);
    // A failed run leaves no new file; the old one would print the wrong pages.
    if (FitxerEscrit == abans)
        return false;
    FitxerPagines = FitxerEscrit;
    return true;
}

void TAuxReport::ImprimirInforme(const QString &nom, const QString &fitxer, int pagines)
{
    InformeActual = nom;
    FitxerPagines = fitxer;
    if (!DemanarRang(1, pagines))
        return;
    try {
        paintPages(impressoraActual(), readPageFile(FitxerPagines));
    } catch (const std::exception &) {
        MissatgeError(errorExportant());
    }
}

QString TAuxReport::tipusDesti(const QString &fitxer)
{
    const QString ext = QFileInfo(fitxer).suffix().toUpper();
    if (ext == QLatin1String("HTML"))
        return QStringLiteral(".HTM");
    for (const char *known : {"IFM", "TXT", "HTM", "PDF", "DOC"})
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
    if (FitxerDesti.isEmpty())
        return;
    const QString tipus = tipusDesti(FitxerDesti);
    if (tipus.isEmpty()) {
        // Saying nothing here let the user believe the report had been saved.
        MissatgeError(QStringLiteral("No s'ha desat l'informe: el nom ha d'acabar en .ifm, .pdf, "
                                     ".htm, .html, .doc o .txt."));
        return;
    }
    try {
        QFile in(FitxerPagines);
        if (!in.open(QIODevice::ReadOnly))
            throw PageFileError("cannot read the page file");
        const QByteArray pagesData = in.readAll();
        in.close();
        PageDoc doc = readPages(pagesData); // a damaged file is never passed on
        doc.title = titolInforme(InformeActual);
        if (tipus == QLatin1String(".IFM")) {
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
            escriure(FitxerDesti, rtfOf(doc));
            AjustarRtf(FitxerDesti);
        }
    } catch (const std::exception &) {
        MissatgeError(errorExportant());
    }
}

void TAuxReport::AjustarRtf(const QString &fitxer)
{
    QFile in(fitxer);
    if (!in.open(QIODevice::ReadOnly))
        throw PageFileError("cannot read the RTF file");
    const QByteArray s = in.readAll();
    in.close();
    static const QByteArray kWord = "dpxsize";
    QByteArray o;
    o.reserve(s.size() + s.size() / 50);
    qsizetype from = 0;
    for (;;) {
        const qsizetype p = s.indexOf(kWord, from);
        if (p < 0)
            break;
        const qsizetype digits = p + kWord.size();
        qsizetype e = -1;
        for (qsizetype k = digits; k < digits + 7 && k < s.size(); ++k)
            if (s[k] == '\\')
                e = k;
        bool ok = false;
        const int n = e < 0 ? 0 : s.mid(digits, e - digits).toInt(&ok);
        if (!ok)
            throw PageFileError("a drawing width that is not a number");
        o += s.mid(from, digits - from);
        o += QByteArray::number(qint64(n) + 250);
        from = e;
    }
    o += s.mid(from);
    escriure(fitxer, o);
}

void TAuxReport::NetejarTemporals()
{
    for (const QString &f : std::as_const(m_temporals))
        QFile::remove(f);
    m_temporals.clear();
    QDir temp(QFileInfo(FitxerProjecte).absolutePath() + QStringLiteral("/Temp"));
    if (!temp.exists())
        return;
    for (const QString &f : temp.entryList(QDir::Files | QDir::Hidden))
        temp.remove(f);
}

} // namespace vz
