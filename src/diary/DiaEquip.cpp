/*
 * Shows one day for a team: a column per user listed in sdVisUs, a row per time slot of the hours
 * table, and each user's note in its cell. A note typed in a cell reaches escriure through the
 * model's notaEscrita and is queued as a Pendent keyed by user, day and time. desarPendents stores
 * it once the box has closed, and a 3-second timer tries again while anything is left. Saves heard
 * from the LiveDay watch or from TDades restart a short timer that rereads the day; the reread
 * waits while a cell is being typed. Column order and hidden columns live in the settings as
 * comma-separated user codes.
 */
#include "diary/DiaEquip.h"

#include "core/Ajustos.h"
#include "core/Clock.h"
#include "core/ColorsVistes.h"
#include "core/Cp1252.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "core/UiHooks.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/diari/DiaEquip.h"
#include "data/diari/DiariCamps.h"
#include "data/diari/LiveDay.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/DiaEquipModel.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariLinia.h"
#include "widgets/EnterTabConv.h"
#include "widgets/LlargadaMaxima.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace vz {

namespace {

constexpr int kPanel1 = 24;
constexpr int kPanel3 = 184;
const QString kSeccio = QStringLiteral("DiaEquip");
constexpr int kReintentMs = 3000; // as the day book tries a failed save again

// A cell's note typed in a line box as long as the column holds; the view is told of the box,
// to close it (and store its note) before the day changes.
class TEditorCella : public QStyledItemDelegate
{
public:
    TEditorCella(int maxim, std::function<void(QLineEdit *)> obert, QObject *parent)
        : QStyledItemDelegate(parent)
        , m_maxim(maxim)
        , m_obert(std::move(obert))
    { }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        auto *editor = new QLineEdit(parent);
        editor->setFrame(false);
        editor->setProperty(kEnterPropi, true); // Enter ends the cell, as Tab does
        // A maximum of 0, from a day book without a nota field, leaves the box unlimited.
        if (m_maxim > 0)
            limitarLlargada(editor, m_maxim, avisLlargada());
        Q_UNUSED(option);
        Q_UNUSED(index);
        // Hands the new box to the view, which keeps it in m_editor until the box closes.
        m_obert(editor);
        return editor;
    }

private:
    int m_maxim;
    std::function<void(QLineEdit *)> m_obert;
};

TDades::LiniaDia liniaDia(const LiniaEquip &l)
{
    // Copies the note, colour and alarm into the form DesarLinia takes.
    return { l.nota, l.color, l.avis };
}

// Parses a stored code list, keeping the first order and skipping blanks, non-numbers and repeats:
// "3, 5,,x,3" gives 3 and 5.
QList<int> codis(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int codi = part.trimmed().toInt(&ok);
        if (ok && !out.contains(codi))
            out << codi;
    }
    return out;
}

// The inverse of codis: 3 and 5 give "3,5", and an empty list gives an empty text.
QString text(const QList<int> &codis)
{
    QStringList parts;
    for (int c : codis)
        parts << QString::number(c);
    return parts.join(u',');
}

} // namespace

ColumnesEquip llegirColumnesEquip(const QString &fitxerIni)
{
    const auto [ordre, amagats] = Ajustos(fitxerIni).valors(ajust::EquipOrdre, ajust::EquipAmagats);
    return { codis(ordre), codis(amagats) };
}

void desarColumnesEquip(const QString &fitxerIni, const ColumnesEquip &columnes)
{
    // The order and the hidden list are written in one go, in the text form codis reads back.
    Ajustos(fitxerIni)
        .escriure(ajust::EquipOrdre)
        .posar(ajust::EquipOrdre, text(columnes.ordre))
        .posar(ajust::EquipAmagats, text(columnes.amagats))
        .desar();
}

TfrmDiaEquip::TfrmDiaEquip(TDades &dades, QWidget *parent)
    : TMarc(parent)
    , m_dades(dades)
    , m_model(new TModelDiaEquip(this))
    , m_viu(std::make_unique<LiveDay>())
{
    setObjectName(QStringLiteral("frmDiaEquip1"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    crearControls();
    CarregarTextos();
    AplicarColors();

    // Saves heard from other desktops (and this one): read again once they stop coming.
    m_refrescar = new QTimer(this);
    m_refrescar->setSingleShot(true);
    // Each heard save restarts the 20 ms single shot, so a burst of saves ends in a single read.
    m_refrescar->setInterval(20);
    connect(m_refrescar, &QTimer::timeout, this, [this] {
        // A read resets the table, which would drop the note being typed: after it.
        if (m_editor)
            m_refrescar->start();
        else
            omplir(true);
    });
    connect(m_viu.get(), &LiveDay::changed, this, [this](int user) {
        // Acts only while the view is shown and only for a user with a column; a hidden view
        // rereads the day when it is next shown.
        if (isVisible() && m_model->columnaDe(user) >= 0)
            m_refrescar->start();
    });
    connect(&m_dades, &TDades::diaryChanged, this, [this](int user) {
        if (isVisible() && m_model->columnaDe(user) >= 0)
            m_refrescar->start();
    });

    connect(m_model, &TModelDiaEquip::notaEscrita, this, &TfrmDiaEquip::escriure);
    // Repeats rather than firing once: mostrarNoDesats starts it while notes wait and stops it
    // when none is left.
    m_reintent = new QTimer(this);
    m_reintent->setInterval(kReintentMs);
    connect(m_reintent, &QTimer::timeout, this, [this] {
        // Not under a box (a question of the save would come over it), nor while typing.
        if (!hiHaFinestraModal() && !m_editor)
            desarPendents(true);
    });
}

TfrmDiaEquip::~TfrmDiaEquip() = default;

void TfrmDiaEquip::crearControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(kPanel1);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setAutoFillBackground(true);
    auto *header = new QHBoxLayout(Panel1);
    header->setContentsMargins(8, 0, 8, 0);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label4 = new QLabel(Panel1);
    Label4->setObjectName(QStringLiteral("Label4"));
    QFont bold = Label4->font();
    bold.setBold(true);
    Label4->setFont(bold);
    QPalette blue = Label4->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    Label4->setPalette(blue);
    lbLectura = new QLabel(Panel1);
    lbLectura->setObjectName(QStringLiteral("lbLectura"));
    lbLectura->setStyleSheet(
        QStringLiteral("QLabel { color: #804000; border: 1px solid #c08040; padding: 0 4px; }"));
    header->addWidget(Label1);
    header->addWidget(Label4);
    header->addStretch();
    header->addWidget(lbLectura);
    bImprimir = new QToolButton(Panel1);
    bImprimir->setObjectName(QStringLiteral("bImprimir"));
    bImprimir->setAutoRaise(true);
    bImprimir->setFocusPolicy(Qt::NoFocus);
    connect(bImprimir, &QToolButton::clicked, this, &TfrmDiaEquip::imprimir);
    header->addWidget(bImprimir);
    layout->addWidget(Panel1);

    Graella = new QTableView(this);
    Graella->setObjectName(QStringLiteral("Graella"));
    Graella->setModel(m_model);
    // Typing or F2 opens the cell box; double-click is left out of the triggers because it opens
    // the user's day instead.
    Graella->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
    int maxim = 0; // as long as the day book's line takes
    for (const LocalField &f : m_dades.csDiari->fields()) {
        if (f.name == diari::kNota)
            maxim = f.maxLength;
    }
    auto *editor = new TEditorCella(
        maxim,
        [this](QLineEdit *e) {
            m_editor = e;
            // Also cleared on destruction, so m_editor never points at a deleted box.
            connect(e, &QObject::destroyed, this, [this, e] {
                if (m_editor == e)
                    m_editor = nullptr;
            });
        },
        Graella);
    // Cleared as soon as the box closes; the refresh and retry timers read that as the end of
    // typing.
    connect(editor, &QAbstractItemDelegate::closeEditor, this, [this](QWidget *e) {
        if (m_editor == e)
            m_editor = nullptr;
    });
    Graella->setItemDelegate(editor);
    Graella->setSelectionMode(QAbstractItemView::SingleSelection);
    Graella->setWordWrap(false);
    Graella->verticalHeader()->setDefaultSectionSize(22);
    Graella->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *columnes = Graella->horizontalHeader();
    // Dragged columns are stored at once through sectionMoved, except while aplicarColumnes
    // replays the saved order.
    columnes->setSectionsMovable(true);
    columnes->setDefaultSectionSize(140);
    columnes->setMinimumSectionSize(60);
    columnes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(columnes, &QHeaderView::customContextMenuRequested, this, &TfrmDiaEquip::menuColumnes);
    connect(columnes, &QHeaderView::sectionMoved, this, [this] {
        if (!m_aplicantColumnes)
            desarColumnes();
    });
    connect(Graella, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        Graella->setCurrentIndex(index);
        obrirCella();
    });
    Graella->installEventFilter(this);
    Graella->setProperty(kEnterPropi, true); // Enter opens the day, not the next control
    layout->addWidget(Graella, 1);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(kPanel3);
    Panel3->setAutoFillBackground(true);
    auto *baix = new QHBoxLayout(Panel3);
    baix->setContentsMargins(4, 2, 4, 2);
    bAvui = new QToolButton(Panel3);
    bAvui->setObjectName(QStringLiteral("bAvui"));
    bAvui->setFocusPolicy(Qt::NoFocus);
    Calendari = new TCalendariGrup(Panel3);
    baix->addWidget(bAvui, 0, Qt::AlignTop);
    baix->addStretch();
    baix->addWidget(Calendari);
    baix->addStretch();
    layout->addWidget(Panel3);
    connect(Calendari, &TCalendariGrup::daySelected, this, &TfrmDiaEquip::mostrarDia);
    connect(bAvui, &QToolButton::clicked, this, [this] { mostrarDia(currentDate()); });

    // The list of users changed (another login): the columns follow.
    connect(m_dades.sdVisUs.get(), &QAbstractItemModel::modelReset, this, [this] {
        if (isVisible())
            omplir(false);
    });
}

void TfrmDiaEquip::CarregarTextos()
{
    Textos = llegirTextos(kSeccio, clausNumerades(QStringLiteral("De"), 0, 9));
    bImprimir->setText(Textos.value(8));
    Label1->setText(Textos.value(1));
    lbLectura->setText(Textos.value(3));
    lbLectura->setToolTip(Textos.value(4));
    m_model->setTextComentari(Textos.value(2));
    m_model->setTextNomesLectura(Textos.value(4));
    m_model->setTextNoDesat(Textos.value(9));
    // Texts Di6..Di24: the first 12 and the next 7 go to the calendar's two name lists.
    const QStringList t
        = llegirTextos(QStringLiteral("Diari"), clausNumerades(QStringLiteral("Di"), 6, 24));
    Calendari->setNoms(t.mid(0, 12), t.mid(12, 7));
    bAvui->setText(currentDate().toString(QStringLiteral("dd/MM/yyyy")));
    // Listed from D7 so that dayOfWeek() % 7 indexes it: Sunday, 7, gives 0 and D7; Monday, 1,
    // gives D1.
    m_nomsDies = llegirTextos(QStringLiteral("Dades"),
        { QStringLiteral("D7"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"),
            QStringLiteral("D4"), QStringLiteral("D5"), QStringLiteral("D6") });
    // Rewrites Label4 with the newly loaded day names.
    if (m_dia.isValid())
        mostrarDia(m_dia);
}

void TfrmDiaEquip::AplicarColors()
{
    const QList<QColor> v = Ajustos(m_dades.FitxerIni)
                                .llista({ ajust::ColorCO, ajust::ColorDE, ajust::ColorFC,
                                    ajust::ColorTC, ajust::ColorRC, ajust::ColorMC });
    // The indices follow the six keys above: comments, header panel, bottom panel and calendar
    // backgrounds, calendar text, title text, title.
    m_model->setColorComentaris(v[0]);
    for (auto [w, c] : { std::pair<QWidget *, QColor> { Panel1, v[1] }, { Panel3, v[2] } }) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::Window, c);
        w->setPalette(pal);
    }
    TCalendariGrup::Colors c = Calendari->colors();
    c.fonsInici = c.fonsFinal = c.capcalera = v[2];
    c.text = v[3];
    c.textTitol = v[4];
    c.titol = v[5];
    Calendari->setColors(c);
}

void TfrmDiaEquip::Mostrar()
{
    CarregarTextos();
    AplicarColors();
    // Set only the first time; later showings return to the day last shown.
    if (!m_dia.isValid())
        m_dia = m_dades.DiaActiu.isValid() ? m_dades.DiaActiu : currentDate();
    // Shown before mostrarDia, which fills the table only when the view is visible.
    show();
    raise();
    try {
        m_viu->start(m_dades.ConAgenda().parametres());
    } catch (const std::exception &) {
        // Without the watch the day is read at each change of day, as the weekly view does.
    }
    mostrarDia(m_dia);
    Graella->setFocus(Qt::OtherFocusReason);
}

void TfrmDiaEquip::Amagar()
{
    // Commits a note still being typed, so it is queued before the view hides.
    acabarEdicio();
    m_viu->stop();
    hide();
}

void TfrmDiaEquip::mostrarDia(const QDate &dia)
{
    if (!dia.isValid())
        return;
    // Must run before m_dia moves on: escriure files a committed note under m_dia, so a later
    // commit would land on the new day.
    acabarEdicio();
    m_dia = dia;
    Calendari->setDataSeleccionada(dia);
    Label4->setText(m_nomsDies.value(dia.dayOfWeek() % 7) + QStringLiteral(", ")
        + dia.toString(QStringLiteral("dd/MM/yyyy")));
    if (isVisible())
        omplir(false);
}

void TfrmDiaEquip::canviarDia(int dies)
{
    mostrarDia(m_dia.addDays(dies));
}

void TfrmDiaEquip::omplir(bool enSegonPla)
{
    TDades &d = m_dades;
    QList<UsuariEquip> usuaris;
    const CachedDataset &vis = *d.sdVisUs;
    // A closed user list gives no columns.
    if (vis.isOpen()) {
        for (int r = 0; r < vis.rowCount(); ++r)
            usuaris.append({ vis.value(r, QStringLiteral("Codi")).toInt(),
                vis.value(r, QStringLiteral("Nom")).toString() });
    }
    QList<QTime> franges;
    try {
        // The hours table is opened on first use and left open.
        if (!d.csHores->isOpen())
            d.csHores->open();
        for (int r = 0; r < d.csHores->rowCount(); ++r)
            franges << d.csHores->value(r, 0).toTime();
    } catch (const std::exception &) {
        // The daily view tells of an unreadable schedule; the stored lines still show.
    }
    QList<int> codis;
    for (const UsuariEquip &u : usuaris)
        codis << u.codi;
    DiaEquip dia;
    dia.dia = m_dia;
    // Without users or an open database, the model gets an empty day that carries only its date.
    if (!codis.isEmpty() && d.ConAgenda().isOpen()) {
        try {
            dia = llegirDiaEquip(d, codis, m_dia, d.NivellVisibleDe, d.NivellVisibleFins,
                enSegonPla ? Espera::Silenciosa : Espera::AmbCaixa);
        } catch (const std::exception &e) {
            // A failed background reread leaves the table as it was; a failed foreground one
            // reports the error and shows the day empty.
            if (enSegonPla)
                return; // the next change reads again
            MissatgeErrorBD(e);
        }
    }
    // The current cell stays on its user and line.
    const QModelIndex actual = Graella->currentIndex();
    const int usuari = actual.isValid() ? m_model->usuari(actual.column()) : -1;
    const int fila = actual.isValid() ? actual.row() : 0;
    const QTime hora = m_model->hora(fila);
    QSet<int> editables;
    for (const UsuariEquip &u : usuaris) {
        if (d.PotEditarDiari(u.codi))
            editables.insert(u.codi);
    }
    m_model->setEditables(editables);
    // The saved layout is replayed only when the model's omplir returns true; otherwise the header
    // keeps its current order.
    if (m_model->omplir(usuaris, franges, dia))
        aplicarColumnes();
    mostrarNoDesats();
    // The watch follows the users now in columns.
    m_viu->watchUsers(codis);
    int columna = usuari >= 0 ? m_model->columnaDe(usuari) : -1;
    // When the old user has no column, the leftmost section by position is used.
    if (columna < 0)
        columna = Graella->horizontalHeader()->logicalIndex(0);
    // Row 0 stays row 0; any other row goes to the row of the same time in the new slots, and a
    // negative result clamps to the first row.
    const int novaFila = fila == 0 ? 0 : m_model->filaDe(hora);
    if (columna >= 0)
        Graella->setCurrentIndex(m_model->index(qMax(0, novaFila), columna));
}

void TfrmDiaEquip::aplicarColumnes()
{
    // Keeps the moves below from saving through sectionMoved.
    m_aplicantColumnes = true;
    const ColumnesEquip cols = llegirColumnesEquip(m_dades.FitxerIni);
    QHeaderView *h = Graella->horizontalHeader();
    // The model comes in name order; the saved order goes first, the rest after it.
    int posicio = 0;
    for (int codi : cols.ordre) {
        const int logical = m_model->columnaDe(codi);
        if (logical < 0)
            continue;
        // Example: columns for users 1, 2 and 3 in name order with saved order "3,1" put 3 first,
        // 1 second and 2 after them. Codes without a column are skipped and take no place.
        h->moveSection(h->visualIndex(logical), posicio++);
    }
    // Every column is shown or hidden by the stored list alone.
    for (int c = 0; c < m_model->columnCount(); ++c)
        h->setSectionHidden(c, cols.amagats.contains(m_model->usuari(c)));
    m_aplicantColumnes = false;
}

void TfrmDiaEquip::desarColumnes()
{
    // Read first so that the codes of users not on show survive the rewrite.
    ColumnesEquip cols = llegirColumnesEquip(m_dades.FitxerIni);
    QHeaderView *h = Graella->horizontalHeader();
    QList<int> ordre;
    // The visual order of all columns, hidden ones included.
    for (int v = 0; v < h->count(); ++v)
        ordre << m_model->usuari(h->logicalIndex(v));
    // Users not on show now (another login's list) keep their place after these.
    for (int codi : cols.ordre) {
        if (!ordre.contains(codi))
            ordre << codi;
    }
    QList<int> amagats;
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (h->isSectionHidden(c))
            amagats << m_model->usuari(c);
    }
    for (int codi : cols.amagats) {
        // A stored hidden code is kept only for a user without a column now; users with a column
        // take the header's state.
        if (m_model->columnaDe(codi) < 0 && !amagats.contains(codi))
            amagats << codi;
    }
    desarColumnesEquip(m_dades.FitxerIni, { ordre, amagats });
}

QList<int> TfrmDiaEquip::columnesVisibles() const
{
    // Codes of the shown columns from left to right.
    QList<int> out;
    const QHeaderView *h = Graella->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        if (!h->isSectionHidden(logical))
            out << m_model->usuari(logical);
    }
    return out;
}

void TfrmDiaEquip::amagarColumna(int usuari, bool amagar)
{
    const int c = m_model->columnaDe(usuari);
    if (c < 0)
        return;
    // One column at least stays: a table without any has nothing to click to get them back.
    if (amagar && columnesVisibles().size() <= 1)
        return;
    Graella->horizontalHeader()->setSectionHidden(c, amagar);
    desarColumnes();
}

void TfrmDiaEquip::moureColumna(int usuari, int posicio)
{
    const int c = m_model->columnaDe(usuari);
    if (c < 0)
        return;
    QHeaderView *h = Graella->horizontalHeader();
    // Out-of-range positions clamp to the ends; the move is stored through sectionMoved, as a drag
    // is.
    h->moveSection(h->visualIndex(c), qBound(0, posicio, h->count() - 1));
}

void TfrmDiaEquip::menuColumnes(const QPoint &pos)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menuColumnes"));
    menu.addSection(Textos.value(5));
    const QHeaderView *h = Graella->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int logical = h->logicalIndex(v);
        const int codi = m_model->usuari(logical);
        // One checkable entry per column, in screen order. A toggle goes through amagarColumna, so
        // the last visible column cannot be hidden.
        QAction *a = menu.addAction(m_model->usuaris().value(logical).nom);
        a->setCheckable(true);
        a->setChecked(!h->isSectionHidden(logical));
        connect(a, &QAction::toggled, this, [this, codi](bool on) { amagarColumna(codi, !on); });
    }
    menu.addSeparator();
    // Shows every column at once and stores the result.
    connect(menu.addAction(Textos.value(6)), &QAction::triggered, this, [this] {
        for (const UsuariEquip &u : m_model->usuaris())
            Graella->horizontalHeader()->setSectionHidden(m_model->columnaDe(u.codi), false);
        desarColumnes();
    });
    // Runs modally; the menu and its actions are gone when it returns.
    menu.exec(Graella->horizontalHeader()->mapToGlobal(pos));
}

void TfrmDiaEquip::obrirCella()
{
    const QModelIndex index = Graella->currentIndex();
    if (!index.isValid())
        return;
    // Tells the owner which user, day and slot time to open; the row's time comes from the model.
    emit obrirDia(m_model->usuari(index.column()), m_dia, m_model->hora(index.row()));
}

bool TfrmDiaEquip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Graella && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool ctrl = key->modifiers() & Qt::ControlModifier;
        // PageUp and PageDown move one day; Ctrl with Left or Right moves one day and with Up or
        // Down a week. Plain arrows stay with the table.
        int dies = 0;
        switch (key->key()) {
        case Qt::Key_PageUp:
            dies = -1;
            break;
        case Qt::Key_PageDown:
            dies = 1;
            break;
        case Qt::Key_Left:
            dies = ctrl ? -1 : 0;
            break;
        case Qt::Key_Right:
            dies = ctrl ? 1 : 0;
            break;
        case Qt::Key_Up:
            dies = ctrl ? -7 : 0;
            break;
        case Qt::Key_Down:
            dies = ctrl ? 7 : 0;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The cell's own Enter, come up from its box, only ends the typing.
            if (!m_editor)
                obrirCella();
            // Enter is always consumed, so it never reaches the view's own handling.
            return true;
        default:
            break;
        }
        if (dies != 0) {
            canviarDia(dies);
            return true;
        }
    }
    return TMarc::eventFilter(watched, event);
}

void TfrmDiaEquip::acabarEdicio()
{
    // Copied first, because closeEditor clears m_editor through the delegate's lambda.
    QLineEdit *editor = m_editor;
    if (!editor)
        return;
    QAbstractItemDelegate *delegat = Graella->itemDelegate();
    // commitData writes the box's text into the model, which reaches escriure through notaEscrita;
    // closeEditor then drops the box.
    emit delegat->commitData(editor);
    emit delegat->closeEditor(editor);
}

void TfrmDiaEquip::escriure(int usuari, const QTime &hora, const QString &nota)
{
    auto it = std::find_if(m_pendents.begin(), m_pendents.end(),
        [&](const Pendent &p) { return p.usuari == usuari && p.dia == m_dia && p.hora == hora; });
    // A note already waiting keeps its first loaded line as its base and takes only the newest
    // text.
    if (it != m_pendents.end()) {
        it->local.nota = nota;
    } else {
        // Otherwise the base is the line as loaded, which is passed to DesarLinia along with the
        // new text.
        const TDades::LiniaDia carregada = liniaDia(m_model->linia(usuari, hora));
        TDades::LiniaDia local = carregada;
        local.nota = nota;
        m_pendents.append({ usuari, m_dia, hora, local, carregada });
    }
    mostrarNoDesats();
    // After the box has closed: the save may ask, and a question inside the box's own commit
    // would come back to it.
    QTimer::singleShot(0, this, [this] { desarPendents(false); });
}

void TfrmDiaEquip::desarPendents(bool silenci)
{
    // m_desant keeps a timer or a second call from starting another pass while one is running.
    if (m_desant || m_pendents.isEmpty())
        return;
    const QScopedValueRollback<bool> desant(m_desant, true);
    // A copy is walked because entries in m_pendents are erased or changed along the way.
    const QList<Pendent> pendents = m_pendents;
    // Silent passes skip, without asking, any note that noCp1252 flags; an interactive pass leaves
    // the decision to TextDesable.
    for (const Pendent &p : pendents) {
        // A text that cannot be stored waits, marked, for the user to correct it.
        if (silenci ? !noCp1252(p.local.nota).isEmpty() : !TextDesable(p.local.nota))
            continue;
        TDades::LiniaDia guardada;
        try {
            guardada = m_dades.DesarLinia(p.usuari, p.dia, p.hora, p.local, p.carregada, silenci);
        } catch (const fb::DbError &e) {
            // The server still does not answer: the others wait for the next try.
            if (!silenci || classificar(e) == ErrorBD::Altre)
                MissatgeErrorBD(e);
            // In silent mode only errors classified as Altre are shown; in either mode the pass
            // stops at the first failure.
            break;
        }
        const auto it = std::find_if(m_pendents.begin(), m_pendents.end(), [&](const Pendent &q) {
            return q.usuari == p.usuari && q.dia == p.dia && q.hora == p.hora;
        });
        // Typed again while this was being stored: the newer note goes next, over this one.
        if (it != m_pendents.end() && it->local.nota != p.local.nota)
            it->carregada = guardada;
        else if (it != m_pendents.end())
            m_pendents.erase(it);
        // The model takes the stored line only when its day is the one on show.
        if (p.dia == m_dia)
            m_model->setLinia(p.usuari, p.hora, { guardada.nota, guardada.color, guardada.avis });
    }
    mostrarNoDesats();
}

void TfrmDiaEquip::mostrarNoDesats()
{
    TModelDiaEquip::NoDesats noDesats;
    for (const Pendent &p : m_pendents) {
        // Only the shown day's waiting notes are marked in the table.
        if (p.dia == m_dia)
            noDesats.insert({ p.usuari, p.hora }, p.local.nota);
    }
    m_model->setNoDesats(noDesats);
    if (m_pendents.isEmpty())
        m_reintent->stop();
    else if (!m_reintent->isActive())
        m_reintent->start();
    // The mark at the top only while some column on show is for reading.
    bool lectura = false;
    for (int c = 0; c < m_model->columnCount(); ++c)
        lectura = lectura || (!Graella->isColumnHidden(c) && !m_model->editable(c));
    lbLectura->setVisible(lectura);
}

void TfrmDiaEquip::changeEvent(QEvent *event)
{
    TMarc::changeEvent(event);
    // A language change reloads every text and redraws the day heading.
    if (event->type() == QEvent::LanguageChange)
        CarregarTextos();
}

} // namespace vz
