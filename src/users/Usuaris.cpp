/*
 * Shows the shared users dataset sdUsuaris in a single-selection, read-only table and opens the
 * edit form on the current row when a row is double-clicked. Mostrar opens the dataset and, on a
 * connection where usaComptesPersonals holds, builds a GestioComptes that the edit form receives;
 * Amagar drops it again and closes the dataset. Column visibility and widths are applied again on
 * each model reset, because the dataset's columns are only known once it has opened. Row height
 * follows the frame: resizeEvent works out how many rows fit, and ajustarFiles shares the height
 * among them.
 */
#include "users/Usuaris.h"

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/GestioComptes.h"
#include "data/tables/CachedDataset.h"
#include "users/EditUsuaris.h"
#include "widgets/Finestres.h"

#include <QHeaderView>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>

#include <exception>

namespace vz {

TfrmUsuaris::TfrmUsuaris(QWidget *parent)
    : TMarc(parent)
{
    setObjectName(QStringLiteral("frmUsuaris1"));
    // The table only views this dataset; setModel does not take ownership, and the same dataset is
    // opened and closed by Mostrar and Amagar.
    CachedDataset &usuaris = *Dades()->sdUsuaris;
    DBC = new QTableView(this);
    DBC->setObjectName(QStringLiteral("DBC"));
    DBC->setModel(&usuaris);
    DBC->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBC->setSelectionMode(QAbstractItemView::SingleSelection);
    DBC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBC->setShowGrid(false);
    DBC->setFrameShape(QFrame::NoFrame);
    DBC->horizontalHeader()->hide();
    DBC->verticalHeader()->hide();
    DBC->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBC->setWordWrap(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBC);

    // Code, name and computer; the columns follow the dataset when it opens.
    auto columnes = [this, &usuaris] {
        const QStringList shown { QStringLiteral("Codi"), QStringLiteral("Nom"),
            QStringLiteral("ip") };
        for (int c = 0; c < usuaris.columnCount(); ++c)
            DBC->setColumnHidden(c, !shown.contains(usuaris.fieldName(c)));
        // A negative index from fieldIndex means the field is missing, and that column's width is
        // then left as it is.
        const int codi = usuaris.fieldIndex(QStringLiteral("Codi"));
        const int nom = usuaris.fieldIndex(QStringLiteral("Nom"));
        if (codi >= 0)
            DBC->setColumnWidth(codi, 64);
        if (nom >= 0)
            DBC->setColumnWidth(nom, 180);
        DBC->horizontalHeader()->setStretchLastSection(true);
    };
    connect(&usuaris, &QAbstractItemModel::modelReset, this, columnes);
    // After each reset the row heights are set again from the last row count that resizeEvent
    // computed.
    connect(&usuaris, &QAbstractItemModel::modelReset, this, &TfrmUsuaris::ajustarFiles);
    connect(DBC, &QTableView::doubleClicked, this, [this] { DBCDblClick(); });
    // Run once now, for a dataset that is already open when the frame is built.
    columnes();
    AplicarColors();
}

TfrmUsuaris::~TfrmUsuaris() = default;

void TfrmUsuaris::AplicarColors()
{
    m_colors = llegirColorsLlista(Dades()->FitxerIni);
    pintarLlista(*DBC, m_colors);
}

void TfrmUsuaris::Mostrar()
{
    AplicarColors();
    // If opening the dataset or the account checks throw, m_comptes stays empty, the error is
    // shown and the page is still shown.
    m_comptes.reset();
    try {
        Dades()->sdUsuaris->open();
        Connexio &con = Dades()->ConAgenda();
        if (usaComptesPersonals(con))
            m_comptes = std::make_unique<GestioComptes>(
                *Dades()->sdUsuaris, con, paramsAdministrador(con));
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
    // The first row is picked only when there is no current row and there are rows, so a double
    // click always has a row to edit.
    if (!DBC->currentIndex().isValid() && DBC->model()->rowCount() > 0)
        DBC->selectRow(0);
    show();
    raise();
}

void TfrmUsuaris::Amagar()
{
    // The account manager is built on sdUsuaris, so it is dropped before the dataset closes.
    m_comptes.reset();
    Dades()->sdUsuaris->close();
    hide();
}

int TfrmUsuaris::filaActual() const
{
    return DBC->currentIndex().row();
}

void TfrmUsuaris::DBCDblClick()
{
    CachedDataset &usuaris = *Dades()->sdUsuaris;
    if (!usuaris.isOpen())
        return;
    int fila = filaActual();
    // FrEditUsuaris points at the form only while it is open. m_comptes.get() is null when the
    // server has no personal accounts.
    ObrirFinestra(FrEditUsuaris, usuaris, fila, &fila, m_comptes.get());
    // The row handed back through &fila is selected only if it lies inside the dataset, so -1
    // leaves the selection alone.
    if (fila >= 0 && fila < usuaris.rowCount())
        DBC->selectRow(fila);
}

void TfrmUsuaris::resizeEvent(QResizeEvent *event)
{
    TMarc::resizeEvent(event);
    // For a height of 300, 300 / 28 gives 10 rows, and ajustarFiles then makes each row 300 / 10 =
    // 30 px high. For a height of 20 the row count is 1, so the single row is 20 px high.
    m_files = qMax(1, height() / 28);
    ajustarFiles();
}

void TfrmUsuaris::ajustarFiles()
{
    // qMax keeps a frame with zero height from giving rows of zero size.
    DBC->verticalHeader()->setDefaultSectionSize(qMax(1, height() / m_files));
}

} // namespace vz
