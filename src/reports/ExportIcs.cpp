/*
 * Dialog that exports one user's diary for a range of days as an iCalendar file. The constructor
 * fills the user list with the visible users, selects the one being viewed, and offers the month
 * of the active day. On Accept the days are checked, the range is read from the data module, and
 * only when it holds appointments or comments is a file asked for and written. A failure at any
 * step shows a message and keeps the dialog open, so the user can try again.
 */
#include "reports/ExportIcs.h"

#include "core/Clock.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/diari/DiariInterval.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "reports/Icalendar.h"
#include "widgets/EnterTabConv.h"
#include "widgets/ModalSeam.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace vz {

namespace {

// The folder of the last export, for the next one in this run.
QString g_carpeta;

QList<QTime> horesConfigurades(TDades &dades)
{
    // Empty when the hours table is closed. Rows without a valid time are skipped, and the rest
    // are sorted because the table's order is not relied on.
    QList<QTime> hores;
    const LocalTable &t = *dades.csHores;
    if (!t.isOpen())
        return hores;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QTime h = t.value(r, QStringLiteral("hora")).toTime();
        if (h.isValid())
            hores << h;
    }
    std::sort(hores.begin(), hores.end());
    return hores;
}

QDateEdit *nouDia(QWidget *parent, const char *name, const QDate &dia)
{
    auto *edit = new QDateEdit(dia, parent);
    edit->setObjectName(QLatin1String(name));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return edit;
}

} // namespace

TfrExportIcs::TfrExportIcs(TDades &dades, QWidget *parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_dades(dades)
{
    setObjectName(QStringLiteral("frExportIcs"));
    setModal(true);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    CBUsuari = new QComboBox(this);
    CBUsuari->setObjectName(QStringLiteral("CBUsuari"));
    const CachedDataset &visibles = *m_dades.sdVisUs;
    if (visibles.isOpen()) {
        for (int r = 0; r < visibles.rowCount(); ++r)
            CBUsuari->addItem(visibles.value(r, QStringLiteral("Nom")).toString(),
                visibles.value(r, QStringLiteral("Codi")));
    }
    // A viewed user who is not in the list gives -1 from findData, so the first user is selected.
    // An empty list leaves the index at -1, which BitBtn1Click refuses.
    CBUsuari->setCurrentIndex(std::max(0, CBUsuari->findData(m_dades.UsuariVist)));

    const QDate dia = m_dades.DiaActiu.isValid() ? m_dades.DiaActiu : currentDate();
    const QDate primer(dia.year(), dia.month(), 1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    DTInici = nouDia(this, "DTInici", primer);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    // The last day of the start date's month. For a day in February of a leap year, the range runs
    // from 1 to 29 February.
    DTFi = nouDia(this, "DTFi", primer.addMonths(1).addDays(-1));

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CBUsuari, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(DTInici, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(DTFi, 2, 1);
    grid->setColumnStretch(1, 1);
    auto *botons = new QHBoxLayout;
    botons->addStretch(1);
    botons->addWidget(BitBtn1);
    botons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(botons);
    Label1->setBuddy(CBUsuari);
    Label2->setBuddy(DTInici);
    Label3->setBuddy(DTFi);

    CarregarTextos();
    setMinimumWidth(380);
    // Measured after CarregarTextos, so the fixed height fits the translated labels.
    setFixedHeight(sizeHint().height());

    // Enter moves on between the boxes and F1 opens the help here, as in the program's forms.
    new TEnterTabConv(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrExportIcs::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrExportIcs::CarregarTextos()
{
    const QStringList t
        = llegirTextos(QStringLiteral("ExportIcs"), clausNumerades(QStringLiteral("Ex"), 0, 6));
    setWindowTitle(t.value(0));
    Label1->setText(t.value(1));
    Label2->setText(t.value(2));
    Label3->setText(t.value(3));
    BitBtn1->setText(t.value(4));
    BitBtn2->setText(t.value(5));
    Missatges = llegirMissatges(QStringLiteral("ExportIcs"), 7);
}

QString TfrExportIcs::nomProposat() const
{
    // The name keeps its letters, accented ones too; only what no file name can hold (on any
    // desktop the file may travel to), and blanks, become one "_" between its words.
    static const QRegularExpression senseLloc(
        QStringLiteral("[\\s/\\\\:*?\"<>|\\x00-\\x1f\\x7f]+"));
    // For example, " Sala 2/B " becomes "Sala 2/B" and then "Sala_2_B"; a run such as " / "
    // becomes a single "_". The file name is then "Agenda_Sala_2_B_" followed by both days as
    // yyyyMMdd and ".ics".
    QString nom = CBUsuari->currentText().trimmed();
    nom.replace(senseLloc, QStringLiteral("_"));
    return QStringLiteral("Agenda_%1_%2_%3.ics")
        .arg(nom, DTInici->date().toString(QStringLiteral("yyyyMMdd")),
            DTFi->date().toString(QStringLiteral("yyyyMMdd")));
}

QString TfrExportIcs::triarFitxer()
{
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SD"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Asked below through the program's own question, which a test can answer.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("ics"));
    dialog.setNameFilter(Missatges.value(5) + QStringLiteral(" (*.ics)"));
    dialog.setDirectory(g_carpeta.isEmpty() ? QDir::homePath() : g_carpeta);
    dialog.selectFile(nomProposat());
    // An empty string means cancelled. Overwriting an existing file is asked about by the caller.
    if (ModalSeam::exec(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void TfrExportIcs::BitBtn1Click()
{
    if (CBUsuari->currentIndex() < 0) {
        MissatgeError(Missatges.value(0));
        return;
    }
    const QDate de = DTInici->date();
    const QDate fins = DTFi->date();
    if (fins < de) {
        MissatgeError(Missatges.value(1));
        return;
    }
    CalendariIcs calendari;
    calendari.usuari = CBUsuari->currentData().toInt();
    calendari.nomUsuari = CBUsuari->currentText();
    try {
        // Any failure in the read is shown as a database error and nothing is written.
        calendari.diari = llegirDiariInterval(m_dades, calendari.usuari, de, fins);
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return;
    }
    // With no appointments and no comments in the range, no file dialog is opened at all.
    if (citesIcs(calendari.diari) == 0 && calendari.diari.comentaris.isEmpty()) {
        MissatgeAtencio(Missatges.value(2));
        return;
    }
    calendari.hores = horesConfigurades(m_dades);

    const QString fitxer = triarFitxer();
    if (fitxer.isEmpty())
        return;
    // Declining leaves the dialog open with its choices.
    if (QFileInfo::exists(fitxer)
        && !DemanarContinuar(Missatges.value(3).arg(QDir::toNativeSeparators(fitxer))))
        return;
    // Taken just before writing, in UTC.
    calendari.marcaTemps = QDateTime::currentDateTimeUtc();
    try {
        EscriureFitxerPrivat(fitxer, escriureIcs(calendari));
    } catch (const std::exception &e) {
        MissatgeError(Missatges.value(4).arg(QDir::toNativeSeparators(fitxer)),
            QString::fromLocal8Bit(e.what()));
        return;
    }
    // The folder is remembered only after a successful write.
    g_carpeta = QFileInfo(fitxer).absolutePath();
    // The confirmation carries the number of appointments and of comments and the file's path; the
    // dialog closes only after this message.
    MissatgeAtencio(ambNombres(
        Missatges.value(6), { citesIcs(calendari.diari), calendari.diari.comentaris.size() })
                        .arg(QDir::toNativeSeparators(fitxer)));
    accept();
}

} // namespace vz
