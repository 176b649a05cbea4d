/*
 * Builds and runs the daily view of one user's day book. The constructor builds the widgets, binds
 * them to the data module, loads texts and colours, then adds the calendar marks. It lays out a
 * header showing the user and the day, a comment line with a warning check box, the line grid, and
 * a bottom panel holding the "Avui" button and the calendar. A QDataWidgetMapper with a read-only
 * delegate shows row 0 of csComentaris. Typing is written through escriureComentari and posted
 * only when the box is left. Resets of csDiari and of the user tables refresh the header.
 * FrameResize places the comment widgets by hand and shares the grid's height among its lines.
 */
#include "diary/Diari.h"

#include "core/Ajustos.h"
#include "core/Clock.h"
#include "core/ColorsVistes.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"
#include "diary/DiariMarques.h"
#include "widgets/LlargadaMaxima.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDataWidgetMapper>
#include <QEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace vz {

namespace {

// Fixed heights of the header, comment and bottom panels; FrameResize and minimumSizeHint both
// work out the room left for lines from these three values.
constexpr int kPanel1 = 24;
constexpr int kPanel2 = 21;
constexpr int kPanel3 = 184;

// Throws std::logic_error when Dades() is null, so the parameterless constructor fails before any
// widget exists rather than dereferencing a null module.
TDades &dadesActives()
{
    if (!Dades())
        throw std::logic_error("the daily view needs the data module");
    return *Dades();
}

// The comment line's binding: shows the table's values without overwriting what the user is
// typing, and leaves writing and posting to the frame.
class EnllacComentari : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Reloads an editor only when its text or state differs from the model. A QLineEdit the user
    // has modified keeps its text, so a reset arriving mid-typing does not wipe what has not been
    // stored yet.
    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto *edit = qobject_cast<QLineEdit *>(editor)) {
            if (!edit->isModified() && edit->text() != v.toString())
                edit->setText(v.toString());
        } else if (auto *box = qobject_cast<QCheckBox *>(editor)) {
            if (box->isChecked() != v.toBool())
                box->setChecked(v.toBool());
        }
    }
    // Left empty, so the mapper never writes into the table; values reach it only through
    // escriureComentari.
    void setModelData(QWidget *, QAbstractItemModel *, const QModelIndex &) const override { }

protected:
    // Returning false turns off the base delegate's editor filtering, so Enter or losing focus
    // commits nothing through the delegate; the frame's own eventFilter decides when to post.
    bool eventFilter(QObject *, QEvent *) override { return false; }
};

// Changes only the Window role, which shows only on widgets with autoFillBackground set, as each
// panel here is.
void pintarFons(QWidget *w, const QColor &colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
}

// The object name lets the label be found by name; blue recolours only its text, as the two value
// labels in the header use.
QLabel *etiqueta(QWidget *parent, const char *name, const QString &text, bool blue = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    if (blue) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, Qt::blue);
        label->setPalette(pal);
    }
    return label;
}

} // namespace

TfrmDiari::TfrmDiari(QWidget *parent)
    : TfrmDiari(dadesActives(), parent)
{ }

TfrmDiari::TfrmDiari(TDades &dades, QWidget *parent)
    : TMarc(parent)
    , m_dades(&dades)
{
    setObjectName(QStringLiteral("frmDiari1"));
    // The frame is bold so its children inherit bold; the calendar turns it off for itself.
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
    setAutoFillBackground(true);
    pintarFons(this, Qt::white);
    // Pre-sized so that indexed reads have slots before any text or setting is loaded: day names
    // 1..7, five break hours and two messages.
    NomsDies = QStringList(8);
    HoresDescans = QStringList(5);
    Missatges = QStringList(2);
    // The order matters: binding needs the controls, CarregarTextos reads csComentaris fields and
    // lays out Panel2, and Marques needs the finished calendar.
    crearControls();
    enllacar();
    CarregarTextos();
    AplicarColors();
    prepararHistorial();
    Marques = new TMarquesCalendari(dades, *Calendari, this);
}

void TfrmDiari::crearControls()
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
    header->setSpacing(6);
    Label1 = etiqueta(Panel1, "Label1", QStringLiteral("Usuari sel·leccionat:"));
    DBText3 = etiqueta(Panel1, "DBText3", QString(), true);
    Label3 = etiqueta(Panel1, "Label3", QStringLiteral("Dia sel·leccionat:"));
    Label4 = etiqueta(Panel1, "Label4", QStringLiteral("_"), true);
    header->addWidget(Label1);
    header->addWidget(DBText3);
    header->addSpacing(40);
    header->addWidget(Label3);
    header->addWidget(Label4);
    header->addStretch();
    layout->addWidget(Panel1);

    // Panel2 and the line panels are placed by FrameResize, as the resize rules say.
    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(kPanel2);
    Panel2->setAutoFillBackground(true);
    Label2 = etiqueta(Panel2, "Label2", QStringLiteral("Comentari"));
    // Only an initial width: FrameResize later resizes the label to its size hint.
    Label2->setGeometry(8, 0, LineGeometry::kTimeWidth - 10, kPanel2);
    DBEdit1 = new QLineEdit(Panel2);
    DBEdit1->setObjectName(QStringLiteral("DBEdit1"));
    DBEdit1->move(LineGeometry::kTimeWidth, 1);
    DBEdit1->setFixedHeight(kPanel2 - 2);
    DBCB2 = new QCheckBox(QStringLiteral("Avisar"), Panel2);
    DBCB2->setObjectName(QStringLiteral("DBCB2"));
    // Right-to-left puts the box after its text, so the control ends flush with the panel's right
    // edge, where FrameResize places it.
    DBCB2->setLayoutDirection(Qt::RightToLeft);
    layout->addWidget(Panel2);

    DBCtrlGrid1 = new TGraellaDiari(this);
    // Stretch factor 1 gives the grid all the height the three fixed panels leave.
    layout->addWidget(DBCtrlGrid1, 1);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(kPanel3);
    Panel3->setAutoFillBackground(true);
    bAvui = new QToolButton(Panel3);
    bAvui->setObjectName(QStringLiteral("bAvui"));
    bAvui->setText(QStringLiteral("Avui"));
    bAvui->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bAvui->setIconSize(QSize(32, 32));
    bAvui->setGeometry(4, 4, 96, 64);
    // An icon file in the program directory wins; otherwise the theme's icon is used.
    const QString icon = m_dades->DirPrograma + QStringLiteral("Vuzeda.ico");
    bAvui->setIcon(
        QFile::exists(icon) ? QIcon(icon) : QIcon::fromTheme(QStringLiteral("go-jump-today")));
    Calendari = new TCalendariGrup(Panel3);
    // Centred vertically here; FrameResize centres it horizontally from the panel's width.
    Calendari->move(0, (kPanel3 - Calendari->height()) / 2);
    layout->addWidget(Panel3);

    CD = new QColorDialog(this);
    CD->setObjectName(QStringLiteral("CD"));

    connect(bAvui, &QToolButton::clicked, this, &TfrmDiari::bAvuiClick);
    connect(Calendari, &TCalendariGrup::daySelected, this, &TfrmDiari::CalendariDaySelect);
    connect(DBCtrlGrid1, &TGraellaDiari::keyDown, this, &TfrmDiari::DBCtrlGrid1KeyDown);
    connect(DBCtrlGrid1, &TGraellaDiari::horaDobleClic, this, &TfrmDiari::DBText1DblClick);
    connect(DBCtrlGrid1, &TGraellaDiari::sortida, this, &TfrmDiari::DBEdit2Exit);
    // Each keystroke is written straight into row 0; posting waits until the box is left or the
    // day changes.
    connect(DBEdit1, &QLineEdit::textEdited, this,
        [this](const QString &text) { escriureComentari(QStringLiteral("Com1"), text); });
    connect(DBCB2, &QCheckBox::clicked, this,
        [this](bool checked) { escriureComentari(QStringLiteral("Avis1"), checked); });
    // Both filters serve eventFilter: the undo override and posting on focus loss.
    DBEdit1->installEventFilter(this);
    DBCB2->installEventFilter(this);
}

void TfrmDiari::enllacar()
{
    TDades &d = *m_dades;
    DBCtrlGrid1->setTaula(d.csDiari.get());

    m_mapper = new QDataWidgetMapper(this);
    // ManualSubmit together with the read-only delegate means the mapper only displays.
    m_mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
    m_mapper->setItemDelegate(new EnllacComentari(m_mapper));
    m_mapper->setModel(d.csComentaris.get());
    m_mapper->addMapping(DBEdit1, d.csComentaris->fieldIndex(QStringLiteral("Com1")));
    m_mapper->addMapping(DBCB2, d.csComentaris->fieldIndex(QStringLiteral("Avis1")));
    // A load empties the table and appends its one row: show that row again.
    auto primera = [this] {
        // Clearing the modified flag first lets setEditorData replace the text with the new row's
        // value; otherwise the old typing would stay on screen.
        DBEdit1->setModified(false);
        m_mapper->toFirst();
        // Without a comment row (no day loaded yet) there is nothing to type into.
        const bool fila = m_dades->csComentaris->rowCount() > 0;
        DBEdit1->setEnabled(fila);
        DBCB2->setEnabled(fila);
    };
    // Run once now, so the state is right before any reset arrives.
    primera();
    connect(d.csComentaris.get(), &QAbstractItemModel::modelReset, this, primera);
    connect(d.csComentaris.get(), &QAbstractItemModel::rowsInserted, this, primera);

    // What failed to save shows so until it is stored.
    DBCtrlGrid1->pintor()->noDesada
        = [this](const QTime &hora) { return m_dades->liniaNoDesada(hora); };
    const QString noDesat
        = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text23") }).value(0);
    // The tooltip text is read once, here. On every change of the unsaved set the grid repaints to
    // mark unsaved lines, and the comment box turns pink with that tooltip while comments remain
    // unsaved.
    connect(&d, &TDades::noDesatsChanged, this, [this, noDesat] {
        DBCtrlGrid1->viewport()->update();
        const bool comentaris = m_dades->comentarisNoDesats();
        DBEdit1->setStyleSheet(
            comentaris ? QStringLiteral("QLineEdit { background: #ffc8c8; }") : QString());
        DBEdit1->setToolTip(comentaris ? noDesat : QString());
    });

    // Whoever loads a day (this view, the login, the visible users), the header follows.
    connect(d.csDiari.get(), &QAbstractItemModel::modelReset, this, [this] {
        Calendari->setDataSeleccionada(m_dades->DiaActiu);
        MostrarDia();
        mostrarUsuari();
    });
    // Both user tables refresh the header on a reset or an edit, because either can change the
    // name shown.
    for (CachedDataset *ds : { d.sdVisUs.get(), d.sdUsuaris.get() }) {
        connect(ds, &QAbstractItemModel::modelReset, this, &TfrmDiari::mostrarUsuari);
        connect(ds, &QAbstractItemModel::dataChanged, this, &TfrmDiari::mostrarUsuari);
    }
}

void TfrmDiari::mostrarUsuari()
{
    // The viewed user is the row of sdVisUs with its code; sdUsuaris serves when the
    // visible users were never opened.
    const TDades &d = *m_dades;
    QString nom;
    // sdVisUs is searched first; the first open table holding the code gives the name.
    for (const CachedDataset *ds : { d.sdVisUs.get(), d.sdUsuaris.get() }) {
        if (!ds->isOpen())
            continue;
        const int row = ds->locate(QStringLiteral("Codi"), d.UsuariVist);
        if (row >= 0) {
            nom = ds->value(row, QStringLiteral("Nom")).toString();
            break;
        }
    }
    // Empty when no open table has a row for UsuariVist.
    DBText3->setText(nom);
}

void TfrmDiari::MostrarDia()
{
    // For example, Sunday gives 7 % 7 + 1 = 1 and Saturday gives 6 % 7 + 1 = 7, which matches the
    // layout of NomsDies.
    const QDate day = m_dades->DiaActiu;
    // Qt counts Monday as 1; the names start with Sunday at 1.
    Label4->setText(NomsDies.value(day.dayOfWeek() % 7 + 1) + QStringLiteral(", ")
        + day.toString(QStringLiteral("dd/MM/yyyy")));
}

void TfrmDiari::CarregarTextos()
{
    // Positions in t: 0..3 are the captions used below, 6..17 the twelve month names, 18..24 the
    // seven day names, and 25..26 the two messages.
    QStringList keys = clausNumerades(QStringLiteral("Di"), 0, 24);
    keys << QStringLiteral("Text0") << QStringLiteral("Text1");
    const QStringList t = llegirTextos(QStringLiteral("Diari"), keys);
    Label1->setText(t.value(0));
    Label3->setText(t.value(1));
    Panel2->setAccessibleName(t.value(2)); // the panel's caption lies under the comment box
    Label2->setText(t.value(3));
    FrameResize(); // the label's width places the comment box
    Calendari->setNoms(t.mid(6, 12), t.mid(18, 7));
    Missatges = t.mid(25, 2);
    const int com1 = m_dades->csComentaris->fieldIndex(QStringLiteral("Com1"));
    // The comment box takes the maximum length of the Com1 field definition.
    limitarLlargada(DBEdit1, m_dades->csComentaris->fields().value(com1).maxLength, avisLlargada());

    QStringList dayKeys { QStringLiteral("D7") };
    dayKeys << clausNumerades(QStringLiteral("D"), 1, 6);
    // The leading empty string puts D7 at index 1 and D1..D6 at indexes 2..7, the layout
    // MostrarDia reads.
    NomsDies = QStringList { QString() } + llegirTextos(QStringLiteral("Dades"), dayKeys);
}

void TfrmDiari::LlegirDescansos()
{
    const QList<int> v = Ajustos(m_dades->FitxerIni).llista(ajust::kDescans);
    for (int n = 0; n < 5; ++n) {
        // An hour of 13 becomes "13:00:00"; 24, -1 or a non-number gives an empty text.
        const int h = v[n];
        // -1, a word or an hour outside the day means no break.
        HoresDescans[n]
            = (h >= 0 && h <= 23) ? QTime(h, 0).toString(QStringLiteral("hh:mm:ss")) : QString();
    }
    // The style is copied, changed and set back, and the grid is repainted to show it.
    TPintorLinies::Style style = DBCtrlGrid1->pintor()->style();
    style.horesDescans = HoresDescans;
    DBCtrlGrid1->pintor()->setStyle(style);
    DBCtrlGrid1->viewport()->update();
}

void TfrmDiari::AplicarColors()
{
    const Ajustos ajustos(m_dades->FitxerIni);
    // By position: 0..2 are line colours, 3 the comment panel, 4 the header, 5 the bottom panel
    // and calendar backgrounds, 6 calendar text, 8 title text and 9 title bar.
    const QList<QColor> v = ajustos.llista(
        { ajust::ColorHS, ajust::ColorHN, ajust::ColorHD, ajust::ColorCO, ajust::ColorDE,
            ajust::ColorFC, ajust::ColorTC, ajust::ColorAC, ajust::ColorRC, ajust::ColorMC });
    ColorSeleccionat = v[0];
    ColorNormal = v[1];
    ColorDescans = v[2];
    pintarFons(Panel2, v[3]);
    pintarFons(Panel1, v[4]);
    const QColor fons = v[5];
    pintarFons(Panel3, fons);

    TCalendariGrup::Colors c = Calendari->colors();
    // The calendar's gradient ends and day-name row share Panel3's colour, so the calendar blends
    // into its panel.
    c.fonsInici = c.fonsFinal = c.capcalera = fons;
    c.text = v[6];
    c.textTitol = v[8];
    c.titol = v[9];
    // Today's marker stays yellow until someone picks a highlight of his own: blue on the
    // blue of the default would hide it.
    c.marca = ajustos.triat(ajust::ColorMC) ? v[9] : QColor(Qt::yellow);
    // Selection colours are fixed and do not come from the settings.
    c.seleccio = Qt::black;
    c.textSeleccio = Qt::white;
    Calendari->setColors(c);

    TPintorLinies::Style style = DBCtrlGrid1->pintor()->style();
    style.seleccionat = ColorSeleccionat;
    style.normal = ColorNormal;
    style.descans = ColorDescans;
    DBCtrlGrid1->pintor()->setStyle(style);
    DBCtrlGrid1->viewport()->update();
}

void TfrmDiari::resizeEvent(QResizeEvent *event)
{
    TMarc::resizeEvent(event);
    FrameResize();
}

void TfrmDiari::changeEvent(QEvent *event)
{
    TMarc::changeEvent(event);
    // A language switch reloads every caption and rebuilds the day label with the new day names.
    if (event->type() == QEvent::LanguageChange) {
        CarregarTextos();
        MostrarDia();
    }
}

QSize TfrmDiari::minimumSizeHint() const
{
    constexpr int kLiniaMinima = 15;
    // With "Avui" at x 4 and 96 wide, each side keeps 108 pixels, giving 216 plus the calendar's
    // width, so the centred calendar clears the button.
    const int amplada = 2 * (bAvui->x() + bAvui->width() + 8) + Calendari->width();
    // Lines are shared out by FrameResize's rule; find the first height that leaves them readable.
    int h = kPanel1 + kPanel2 + kPanel3 + kLiniaMinima;
    // With these heights the loop starts at 244 and stops at 469: (469 - 229) / ((469 - 66) / 24)
    // = 240 / 16 = 15, whereas 468 gives 239 / 16 = 14.
    while ((h - kPanel1 - kPanel2 - kPanel3) / qMax(1, (h - kPanel1 - 2 * kPanel2) / 24)
        < kLiniaMinima)
        ++h;
    return QSize(amplada, h);
}

void TfrmDiari::FrameResize()
{
    const int h = height();
    // Centres the calendar in Panel3 and keeps the y coordinate set at build time.
    Calendari->move(qRound(Panel3->width() / 2.0 - Calendari->width() / 2.0), Calendari->y());

    // Example: a height of 600 gives (600 - 24 - 42) / 24 = 22 rows; a very small height still
    // yields 1.
    m_files = qMax(1, (h - Panel1->height() - 2 * Panel2->height()) / 24);
    // The grid divides its height among its rows, so lines shrink when the calendar takes room.
    DBCtrlGrid1->setLineHeight(qMax(1, DBCtrlGrid1->height() / m_files));

    // The comment box lines up with the notes unless its label needs more room.
    Label2->resize(Label2->sizeHint().width(), kPanel2);
    // The box starts at the notes column, or 6 pixels after a wider label.
    DBEdit1->move(qMax(LineGeometry::kTimeWidth, Label2->x() + Label2->width() + 6), 1);
    const int w = Panel2->width();
    // Clamped at 0 so a narrow panel cannot give a negative width; the check box column stays
    // free.
    DBEdit1->setFixedWidth(qMax(0, w - DBEdit1->x() - LineGeometry::kCheckWidth));
    DBCB2->setGeometry(w - LineGeometry::kCheckWidth, 0, LineGeometry::kCheckWidth - 4, kPanel2);

    bAvui->move(4, 4);
    // The button shows the current date and is refreshed on every layout pass.
    bAvui->setText(currentDate().toString(QStringLiteral("dd/MM/yyyy")));
}

void TfrmDiari::escriureComentari(const QString &field, const QVariant &value)
{
    LocalTable &t = *m_dades->csComentaris;
    // Nothing is written while no day is loaded.
    if (!t.isOpen() || t.rowCount() == 0)
        return;
    try {
        // Row 0 is the only comment row; failures are reported, not rethrown.
        t.setValue(0, field, value);
    } catch (const std::exception &e) {
        informarError(e);
    }
}

bool TfrmDiari::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps the event from the line edit, so it does not claim Ctrl+Z for its own
    // undo.
    if (watched == DBEdit1 && event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo)
        && !m_dades->csComentaris->isEditing()) {
        // Nothing typed since the comment was stored: the undo is the day book's, not the box's.
        return true;
    }
    // Posting is skipped when focus leaves only because another window was activated or a popup
    // opened, so the edit stays open underneath.
    if ((watched == DBEdit1 || watched == DBCB2) && event->type() == QEvent::FocusOut) {
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            DBEdit1Exit();
    }
    // Every event then still reaches the base filter.
    return TMarc::eventFilter(watched, event);
}

} // namespace vz
