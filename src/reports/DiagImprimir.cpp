/*
 * Dialog that asks, before a print or a save, for a printer or a destination file and for a page
 * range. In ModeDialeg 1 it lists the printers and opens the page setup; in mode 2 its combo holds
 * one entry, which shows the file chosen in a save-file dialog. Accept writes the range and the
 * destination to the shared globals that TAuxReport reads once the dialog is closed; the
 * constructor first sets the range to 0 so that any other way out reads as cancelled. The save
 * filter is kept as "description|pattern" pairs and turned into Qt's form, with its descriptions
 * taken from the screen texts when they exist.
 */
#include "reports/DiagImprimir.h"

#include "core/Idioma.h"
#include "reports/AuxReport.h"
#include "widgets/ModalSeam.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace vz {

const QString TfrDiagImprimir::kFiltre
    = QStringLiteral("Informes (*.ifm)|*.ifm|Adobe Acrobat (*.pdf)|*.pdf|Pàgina web (*.htm)|*.htm|"
                     "Text amb format (word *.doc)|*.doc;*.rtf|Text (*.txt)|*.txt|Tots (*.*)|*.*");

namespace {

// The filter's descriptions in the language of the screens, found by their patterns; a pattern
// without a text of its own keeps its description.
QString filtreTraduit(const QString &filtre)
{
    // Each pattern pairs with the text at the same place in t. "*.pdf" is not in this list, so its
    // description is never replaced.
    static const char *const kPatrons[] = { "*.ifm", "*.htm", "*.doc;*.rtf", "*.txt", "*.*" };
    const QStringList t = llegirTextos(
        QStringLiteral("DiagImprimir"), clausNumerades(QStringLiteral("Di"), 12, 16));
    QStringList parts = filtre.split(u'|');
    // Steps over description and pattern pairs; a last element with no partner is left as it is.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        for (int k = 0; k < 5; ++k) {
            if (parts[i + 1] == QLatin1String(kPatrons[k]) && !t.value(k).isEmpty())
                parts[i] = t.value(k);
        }
    }
    return parts.join(u'|');
}

} // namespace

QString filtreQt(const QString &filtre)
{
    // For example, "Text amb format (word *.doc)|*.doc;*.rtf" becomes "Text amb format (*.doc
    // *.rtf)": the text in the description's own parentheses is replaced by the patterns. A last
    // element with no pattern is dropped.
    const QStringList parts = filtre.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(u';', u' ');
        // Qt reads the patterns from the parentheses of the description.
        out << QStringLiteral("%1 (%2)").arg(parts[i].section(u'(', 0, 0).trimmed(), patterns);
    }
    return out.join(QStringLiteral(";;"));
}

namespace {

// The folder the save dialog opens in: the last one used in this run, else the user's
// documents.
QString &carpetaDesada()
{
    // Kept for the life of the program, never saved, so each run starts in the documents folder.
    static QString carpeta;
    return carpeta;
}

QString carpetaInicial()
{
    // A saved folder that has since been removed falls back to the documents folder, and then to
    // the home folder.
    if (!carpetaDesada().isEmpty() && QFileInfo(carpetaDesada()).isDir())
        return carpetaDesada();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileInfo(documents).isDir() ? documents : QDir::homePath();
}

// The extension of a Qt filter's first pattern ("Adobe Acrobat (*.pdf)": "pdf"); "ifm" for
// a filter that takes every file.
QString extensioDelFiltre(const QString &filtre)
{
    // "Text amb format (*.doc *.rtf)" gives "*.doc" and then "doc". "Tots (*.*)" gives "*", and a
    // filter with no parentheses gives an empty string; both of these become "ifm".
    const QString patro = filtre.section(u'(', 1).section(u')', 0, 0).section(u' ', 0, 0);
    const QString ext = patro.section(u'.', 1);
    return ext.isEmpty() || ext.contains(u'*') ? QStringLiteral("ifm") : ext;
}

} // namespace

TfrDiagImprimir::TfrDiagImprimir(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frDiagImprimir"));
    // Every way of closing other than Accept means "cancelled".
    PaginaInicial = 0;
    PaginaFinal = 0;
    setWindowTitle(QStringLiteral("frDiagImprimir"));
    QFont f = font();
    f.setBold(true);
    f.setPointSize(8);
    setFont(f);

    cbPrinters = new QComboBox(this);
    cbPrinters->setObjectName(QStringLiteral("cbPrinters"));
    cbPrinters->setMinimumWidth(280);
    RG = new QGroupBox(QStringLiteral("Imrimir "), this);
    RG->setObjectName(QStringLiteral("RG"));
    rbTot = new QRadioButton(QStringLiteral("Tot"), RG);
    rbPagines = new QRadioButton(QStringLiteral("Pàgines    de:             a:"), RG);
    rbTot->setChecked(true);
    edMin = new QLineEdit(QStringLiteral("1"), RG);
    edMin->setObjectName(QStringLiteral("edMin"));
    // Four characters keep a typed page number within the resting maximum of 9999.
    edMin->setMaxLength(4);
    edMin->setFixedWidth(48);
    edMax = new QLineEdit(QStringLiteral("9999"), RG);
    edMax->setObjectName(QStringLiteral("edMax"));
    edMax->setMaxLength(4);
    edMax->setFixedWidth(48);
    labelDe = new QLabel(RG);
    labelA = new QLabel(RG);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(rbPagines);
    rangeRow->addWidget(labelDe);
    rangeRow->addWidget(edMin);
    rangeRow->addWidget(labelA);
    rangeRow->addWidget(edMax);
    rangeRow->addStretch();
    auto *rgLayout = new QVBoxLayout(RG);
    rgLayout->addWidget(rbTot);
    rgLayout->addLayout(rangeRow);

    Button1 = new QPushButton(QStringLiteral("Propietats"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("Acceptar"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setDefault(true);
    Button3 = new QPushButton(QStringLiteral("Cancel·lar"), this);
    Button3->setObjectName(QStringLiteral("Button3"));

    auto *top = new QHBoxLayout;
    top->addWidget(cbPrinters, 1);
    top->addWidget(Button1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(RG);
    layout->addLayout(buttons);

    const QStringList t
        = llegirTextos(QStringLiteral("DiagImprimir"), clausNumerades(QStringLiteral("Di"), 0, 11));
    // The same control serves both modes: in a save it holds the single entry that names the file,
    // and Button1 opens the save dialog in place of the page setup.
    if (ModeDialeg == 2) {
        setWindowTitle(t.value(0));
        RG->setTitle(t.value(1));
        Button1->setText(t.value(2));
        cbPrinters->addItem(t.value(3));
        cbPrinters->setCurrentIndex(0);
    } else {
        setWindowTitle(t.value(4));
        RG->setTitle(t.value(11));
        omplirImpressores();
        Button1->setText(t.value(5));
    }
    Button2->setText(t.value(6));
    Button3->setText(t.value(7));
    rbTot->setText(t.value(8));
    // The choice's text leaves room for the two boxes: "Pàgines    de:    a:".
    const QStringList parts = t.value(9).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Only a text of exactly three words is spread over the radio button and the two labels; any
    // other text goes whole on the radio button and the labels stay blank.
    rbPagines->setText(parts.size() == 3 ? parts[0] : t.value(9));
    labelDe->setText(parts.size() == 3 ? parts[1] : QString());
    labelA->setText(parts.size() == 3 ? parts[2] : QString());

    connect(Button1, &QPushButton::clicked, this, &TfrDiagImprimir::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrDiagImprimir::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrDiagImprimir::Button3Click);
    connect(edMin, &QLineEdit::textEdited, this, &TfrDiagImprimir::edMinChange);
    connect(edMax, &QLineEdit::textEdited, this, &TfrDiagImprimir::edMinChange);
}

void TfrDiagImprimir::omplirImpressores()
{
    cbPrinters->clear();
    const QStringList names = QPrinterInfo::availablePrinterNames();
    cbPrinters->addItems(names);
    const QString actual = impressoraActual().printerName();
    // When the current printer is not in the list, indexOf gives -1 and the first printer is
    // selected.
    cbPrinters->setCurrentIndex(std::max<qsizetype>(0, names.indexOf(actual)));
}

void TfrDiagImprimir::Button1Click()
{
    if (ModeDialeg == 2) {
        QFileDialog sd(this);
        sd.setObjectName(QStringLiteral("SD"));
        sd.setOption(QFileDialog::DontUseNativeDialog);
        sd.setAcceptMode(QFileDialog::AcceptSave);
        sd.setDirectory(carpetaInicial());
        sd.setNameFilter(filtreQt(filtreTraduit(kFiltre)));
        // Each filter whose extension matches is selected in turn, so the last match wins.
        if (!ExtensioProposada.isEmpty())
            for (const QString &f : sd.nameFilters())
                if (extensioDelFiltre(f) == ExtensioProposada)
                    sd.selectNameFilter(f);
        // A bare name takes the extension of the kind the user chose.
        sd.setDefaultSuffix(extensioDelFiltre(sd.selectedNameFilter()));
        // Keeps the default suffix in step with the filter the user switches to.
        connect(&sd, &QFileDialog::filterSelected, &sd,
            [&sd](const QString &f) { sd.setDefaultSuffix(extensioDelFiltre(f)); });
        if (ModalSeam::exec(sd) == QDialog::Accepted && !sd.selectedFiles().isEmpty()) {
            FitxerTriat = sd.selectedFiles().constFirst();
            // A name still without an extension, for example "informe" with the PDF filter
            // selected, becomes "informe.pdf".
            if (QFileInfo(FitxerTriat).suffix().isEmpty())
                FitxerTriat += u'.' + extensioDelFiltre(sd.selectedNameFilter());
            carpetaDesada() = QFileInfo(FitxerTriat).absolutePath();
            cbPrinters->setItemText(0, QFileInfo(FitxerTriat).fileName());
        }
        // Whether or not a file was chosen, the combo's single entry stays selected.
        cbPrinters->setCurrentIndex(0);
        return;
    }
    // The page setup then works on the printer selected in the combo.
    if (!cbPrinters->currentText().isEmpty())
        impressoraActual().setPrinterName(cbPrinters->currentText());
    QPageSetupDialog psd(&impressoraActual(), this);
    psd.setObjectName(QStringLiteral("PSD"));
    // The list is filled again after an accepted setup, so the selection follows the printer the
    // setup left current.
    if (ModalSeam::exec(psd) == QDialog::Accepted)
        omplirImpressores();
}

void TfrDiagImprimir::edMinChange()
{
    // Typing in either box selects the page-range choice, so the typed range is the one that takes
    // effect.
    rbPagines->setChecked(true);
}

void TfrDiagImprimir::Button2Click()
{
    // FitxerTriat is empty when no file was confirmed in the save dialog; GuardarInforme then
    // saves nothing.
    if (ModeDialeg == 2)
        FitxerDesti = FitxerTriat;
    else if (!cbPrinters->currentText().isEmpty())
        impressoraActual().setPrinterName(cbPrinters->currentText());
    PaginaInicial = 1;
    PaginaFinal = 9999;
    if (rbPagines->isChecked()) {
        bool ok = false;
        // A box that does not hold a number falls back to its bound: "abc" as the first page gives
        // 1, and an empty last page gives 9999.
        const int min = edMin->text().toInt(&ok);
        PaginaInicial = ok ? min : 1;
        const int max = edMax->text().toInt(&ok);
        PaginaFinal = ok ? max : 9999;
    }
    accept();
}

void TfrDiagImprimir::Button3Click()
{
    reject();
}

} // namespace vz
