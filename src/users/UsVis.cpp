/*
 * Shows the users the current user may see as a grid of name panels, drawn by a private delegate.
 * Picking a panel stores its code as the viewed user, reloads the day, shows the day-comment
 * notice when it is flagged, and hides the page. Colours are read again on each Mostrar, and the
 * cell size follows the frame on each resize. The current panel follows UsuariVist on every reset
 * and on every show.
 */
#include "users/UsVis.h"

#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "users/Entorn.h"

#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

// A name at the bottom of its panel, centred and bold; the current panel in colour US.
class PanellNom : public QStyledItemDelegate
{
public:
    explicit PanellNom(TfrmUsVis *frame)
        : QStyledItemDelegate(frame)
        , m_frame(frame)
    { }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        const ColorsLlista colors = m_frame->colors();
        // Only selection is drawn: hover and focus get no look of their own.
        const bool actual = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect, actual ? colors.actual : colors.fons);
        QFont font = option.font;
        font.setBold(true);
        font.setPixelSize(19);
        painter->setFont(font);
        painter->setPen(option.palette.color(QPalette::Text));
        // Two pixels of side margin and four at the bottom keep the name off the panel's edges; a
        // name that is too long ends in an ellipsis.
        const QRect text = option.rect.adjusted(2, 0, -2, -4);
        painter->drawText(text, Qt::AlignHCenter | Qt::AlignBottom,
            QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
    }

    // Each panel fills its cell of the grid.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return m_frame->DBC->gridSize();
    }

private:
    TfrmUsVis *m_frame;
};

} // namespace

TfrmUsVis::TfrmUsVis(QWidget *parent)
    : TMarc(parent)
{
    setObjectName(QStringLiteral("frmUsVis1"));
    DBC = new QListView(this);
    DBC->setObjectName(QStringLiteral("DBC"));
    DBC->setModel(Dades()->sdVisUs.get());
    // qMax keeps column 0 while Nom cannot be found on an unopened dataset; the reset handler sets
    // the real column later.
    DBC->setModelColumn(qMax(0, Dades()->sdVisUs->fieldIndex(QStringLiteral("Nom"))));
    // Panels fill each column from the top, three columns to the width; more scroll sideways.
    DBC->setFlow(QListView::TopToBottom);
    DBC->setWrapping(true);
    DBC->setResizeMode(QListView::Adjust);
    DBC->setUniformItemSizes(true);
    DBC->setSelectionMode(QAbstractItemView::SingleSelection);
    DBC->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBC->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    DBC->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DBC->setFrameShape(QFrame::NoFrame);
    DBC->setItemDelegate(new PanellNom(this));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DBC);

    // A click and keyboard activation both pick a user.
    connect(DBC, &QListView::clicked, this, &TfrmUsVis::triar);
    connect(DBC, &QListView::activated, this, &TfrmUsVis::triar);
    // After a reload, the column may have moved and the selection is lost, so both are set again.
    connect(Dades()->sdVisUs.get(), &QAbstractItemModel::modelReset, this, [this] {
        const CachedDataset &visibles = *Dades()->sdVisUs;
        if (visibles.isOpen())
            DBC->setModelColumn(visibles.fieldIndex(QStringLiteral("Nom")));
        seleccionarVist();
    });
    AplicarColors();
}

void TfrmUsVis::AplicarColors()
{
    m_colors = llegirColorsLlista(Dades()->FitxerIni);
    pintarLlista(*DBC, m_colors);
    DBC->viewport()->update();
}

void TfrmUsVis::Mostrar()
{
    AplicarColors();
    TDades &d = *Dades();
    // Rows still in edit in the two diary tables are posted before the page shows; a failure is
    // only reported.
    for (LocalTable *taula : { d.csDiari.get(), d.csComentaris.get() }) {
        if (!taula->isEditing())
            continue;
        try {
            taula->post();
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
        }
    }
    seleccionarVist();
    show();
    raise();
}

// The viewed user's panel is the current one.
void TfrmUsVis::seleccionarVist()
{
    const CachedDataset &visibles = *Dades()->sdVisUs;
    if (!visibles.isOpen())
        return;
    // A negative row means the viewed user is not in the list, and the selection is left as it is.
    const int fila = visibles.locate(QStringLiteral("Codi"), Dades()->UsuariVist);
    if (fila >= 0)
        DBC->setCurrentIndex(DBC->model()->index(fila, DBC->modelColumn()));
}

void TfrmUsVis::Amagar()
{
    hide();
}

void TfrmUsVis::triar(const QModelIndex &index)
{
    // A hidden page ignores picks, and an invalid index picks nothing.
    if (!isVisible() || !index.isValid())
        return;
    DBC->setCurrentIndex(index);
    DBText1DblClick();
}

void TfrmUsVis::DBText1DblClick()
{
    TDades &d = *Dades();
    const int fila = DBC->currentIndex().row();
    if (fila < 0 || fila >= d.sdVisUs->rowCount())
        return;
    d.UsuariVist = d.sdVisUs->value(fila, QStringLiteral("Codi")).toInt();
    try {
        // A failed load is reported; UsuariVist is already set, and the page still hides.
        d.CarregarDia();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
    // The day book's own table: a load given up may still be filling the datasets.
    const LocalTable &comentaris = *d.csComentaris;
    // Only row 0 of the comment table is read; its Avis1 flag opens the notice with both comment
    // lines.
    if (comentaris.rowCount() > 0 && comentaris.value(0, QStringLiteral("Avis1")).toBool()) {
        mostrarAvisComentari(comentaris.value(0, QStringLiteral("Com1")).toString()
            + QStringLiteral("\r\n") + comentaris.value(0, QStringLiteral("Com2")).toString());
    }
    Amagar();
}

void TfrmUsVis::resizeEvent(QResizeEvent *event)
{
    TMarc::resizeEvent(event);
    // Gives one row per 38 pixels of height, at least one; for example, 200 pixels give 5 rows.
    m_files = qMax(1, height() / 38);
    ajustarPanells();
}

// Three columns share the width and the rows share the height; for example, 600 by 200 with 5 rows
// gives cells of 200 by 40.
void TfrmUsVis::ajustarPanells()
{
    // From the frame's size: the list's own size may not have followed yet.
    DBC->setGridSize(QSize(qMax(1, width() / 3), qMax(1, height() / m_files)));
}

} // namespace vz
