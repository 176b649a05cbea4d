/*
 * A search dialog: the user types a text, may bound it by a from date, a to date and a user, and
 * picks one result. Every filter change goes to canviat, which stops the running CercaDiari
 * search, empties the ModelCerca model and restarts a single-shot timer. When the timer fires,
 * cercar starts a new search, whose batches arrive in rebre and whose end arrives in acabada.
 * After each of these steps mostrarEstat rebuilds the status line and the Open button from the
 * shared state. Opening a result writes its user, day and time into the caller's DiaTriat and
 * accepts the dialog.
 */
#include "search/Cerca.h"

#include "core/Clock.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "search/ModelCerca.h"
#include "widgets/EnterTabConv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace vz {

namespace {

// Indexes into m_textos, in the order of the numbered keys read in CarregarTextos. NTextos is the
// count the static_assert checks.
enum Text {
    Titol,
    Etiqueta,
    Des,
    Fins,
    EtiquetaUsuari,
    Tots,
    ColDia,
    ColHora,
    ColUsuari,
    ColNota,
    Obrir,
    Tancar,
    Comentari,
    MassaCurt,
    Cercant,
    CercantN,
    CapResultat,
    UnResultat,
    NResultats,
    RangBuit,
    Error,
    BotoBarra,
    Accio,
    Tallada,
    NTextos
};

} // namespace

// The order matters here. The controls must exist before CarregarTextos labels them, and
// omplirUsuaris needs m_textos[Tots]. The signals are connected before mostrarEstat, which asks
// m_cerca->enCurs().
TfrCerca::TfrCerca(TDades &dades, int nivellDe, int nivellFins, DiaTriat &triat, QWidget *parent)
    : QDialog(parent)
    , m_triat(triat)
    , m_nivellDe(nivellDe)
    , m_nivellFins(nivellFins)
    , m_cerca(std::make_unique<CercaDiari>(dades.ConAgenda().parametres()))
{
    setObjectName(QStringLiteral("frCerca"));
    new TEnterTabConv(this);
    crearControls();
    CarregarTextos();
    omplirUsuaris(dades);
    connect(m_cerca.get(), &CercaDiari::resultats, this, &TfrCerca::rebre);
    connect(m_cerca.get(), &CercaDiari::acabada, this, &TfrCerca::acabada);
    mostrarEstat();
}

TfrCerca::~TfrCerca() = default;

void TfrCerca::crearControls()
{
    Label1 = new QLabel(this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setClearButtonEnabled(true);
    Edit1->setProperty(kEnterPropi, true);
    // The event filter moves Down from this box to the results, and the grid's filter turns Return
    // into opening.
    Edit1->installEventFilter(this);
    Label1->setBuddy(Edit1);

    const QDate avui = currentDate();
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    // The date range defaults to one year back up to today. Both edits stay disabled until their
    // checkbox is ticked, through the toggled connections below.
    DateEdit1 = new QDateEdit(avui.addYears(-1), this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    CheckBox2 = new QCheckBox(this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    DateEdit2 = new QDateEdit(avui, this);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    for (QDateEdit *d : { DateEdit1, DateEdit2 }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setEnabled(false);
    }
    Label2 = new QLabel(this);
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMinimumContentsLength(16);
    Label2->setBuddy(ComboBox1);

    Resultats = new ModelCerca(this);
    Grid1 = new QTableView(this);
    Grid1->setObjectName(QStringLiteral("Grid1"));
    Grid1->setModel(Resultats);
    Grid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    Grid1->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Grid1->setWordWrap(false);
    Grid1->setAlternatingRowColors(true);
    Grid1->verticalHeader()->hide();
    Grid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Grid1->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    Grid1->horizontalHeader()->setStretchLastSection(true);
    Grid1->setProperty(kEnterPropi, true);
    Grid1->installEventFilter(this);
    // The delegate draws the text column and is given the searched text in cercar.
    m_marca = new MarcaCerca(Grid1);
    Grid1->setItemDelegateForColumn(ModelCerca::Text, m_marca);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    bObrir = new QPushButton(this);
    bObrir->setObjectName(QStringLiteral("bObrir"));
    bTancar = new QPushButton(this);
    bTancar->setObjectName(QStringLiteral("bTancar"));

    auto *filtres = new QGridLayout;
    filtres->addWidget(Label1, 0, 0);
    filtres->addWidget(Edit1, 0, 1, 1, 5);
    filtres->addWidget(CheckBox1, 1, 0);
    filtres->addWidget(DateEdit1, 1, 1);
    filtres->addWidget(CheckBox2, 1, 2);
    filtres->addWidget(DateEdit2, 1, 3);
    filtres->addWidget(Label2, 1, 4, Qt::AlignRight);
    filtres->addWidget(ComboBox1, 1, 5);
    filtres->setColumnStretch(5, 1);
    auto *botons = new QHBoxLayout;
    botons->addWidget(Label3, 1);
    botons->addWidget(bObrir);
    botons->addWidget(bTancar);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(filtres);
    layout->addWidget(Grid1, 1);
    layout->addLayout(botons);
    resize(760, 520);

    // The timer debounces the search. Each change restarts it, so quick typing starts one search
    // only, kEspera after the last change.
    m_espera = new QTimer(this);
    m_espera->setSingleShot(true);
    m_espera->setInterval(kEspera);
    connect(m_espera, &QTimer::timeout, this, &TfrCerca::cercar);
    connect(Edit1, &QLineEdit::textChanged, this, &TfrCerca::canviat);
    connect(Edit1, &QLineEdit::returnPressed, this, &TfrCerca::bObrirClick);
    for (QCheckBox *c : { CheckBox1, CheckBox2 })
        connect(c, &QCheckBox::toggled, this, &TfrCerca::canviat);
    connect(CheckBox1, &QCheckBox::toggled, DateEdit1, &QWidget::setEnabled);
    connect(CheckBox2, &QCheckBox::toggled, DateEdit2, &QWidget::setEnabled);
    for (QDateEdit *d : { DateEdit1, DateEdit2 })
        connect(d, &QDateEdit::dateChanged, this, &TfrCerca::canviat);
    // Adding the first user in omplirUsuaris moves the index from -1 to 0, so canviat already runs
    // once during construction.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TfrCerca::canviat);
    connect(Grid1, &QAbstractItemView::doubleClicked, this, &TfrCerca::bObrirClick);
    connect(bObrir, &QPushButton::clicked, this, &TfrCerca::bObrirClick);
    connect(bTancar, &QPushButton::clicked, this, &QDialog::reject);
    // With autoDefault off, Return is not taken by a button. It reaches bObrirClick only through
    // returnPressed or the event filter.
    bObrir->setAutoDefault(false);
    bTancar->setAutoDefault(false);
}

void TfrCerca::CarregarTextos()
{
    // This ties the enum's count to the 24 numbered keys, 0 to 23, read next.
    static_assert(NTextos == 24);
    m_textos = llegirTextos(QStringLiteral("Cerca"), clausNumerades(QStringLiteral("Ce"), 0, 23));
    setWindowTitle(m_textos[Titol]);
    Label1->setText(m_textos[Etiqueta]);
    CheckBox1->setText(m_textos[Des]);
    CheckBox2->setText(m_textos[Fins]);
    Label2->setText(m_textos[EtiquetaUsuari]);
    Resultats->setCapcaleres(
        { m_textos[ColDia], m_textos[ColHora], m_textos[ColUsuari], m_textos[ColNota] });
    Resultats->setTextComentari(m_textos[Comentari]);
    bObrir->setText(m_textos[Obrir]);
    bTancar->setText(m_textos[Tancar]);
    const QFontMetrics fm(Grid1->font());
    // Each width is the pixel width of a sample string plus padding. The time column takes
    // whichever is wider, the sample time or the comment text.
    Grid1->setColumnWidth(
        ModelCerca::Dia, fm.horizontalAdvance(QStringLiteral("00/00/00000")) + 12);
    Grid1->setColumnWidth(ModelCerca::Hora,
        qMax(fm.horizontalAdvance(QStringLiteral("00:000")),
            fm.horizontalAdvance(m_textos[Comentari]))
            + 16);
    Grid1->setColumnWidth(ModelCerca::Usuari, fm.horizontalAdvance(QStringLiteral("M")) * 12);
}

void TfrCerca::omplirUsuaris(TDades &dades)
{
    // The "all users" entry, with data -1, always comes first. When the user dataset is not open,
    // it is the only entry.
    ComboBox1->addItem(m_textos[Tots], -1);
    const CachedDataset &visibles = *dades.sdVisUs;
    if (!visibles.isOpen())
        return;
    for (int row = 0; row < visibles.rowCount(); ++row) {
        ComboBox1->addItem(visibles.value(row, QStringLiteral("Nom")).toString(),
            visibles.value(row, QStringLiteral("Codi")).toInt());
    }
}

void TfrCerca::canviat()
{
    // What is on screen no longer answers what is asked: nothing of it may stay or arrive.
    m_cerca->aturar();
    Resultats->buidar();
    m_error.clear();
    m_tallada = false;
    m_espera->start();
    mostrarEstat();
}

// No search starts when the trimmed text is shorter than kMinimLletres, or when both dates are set
// with from after to. canviat has already emptied the results, so only the status changes. An
// unticked date leaves an invalid QDate, which means no bound.
void TfrCerca::cercar()
{
    CriterisCerca c;
    c.text = Edit1->text().trimmed();
    if (c.text.size() < kMinimLletres)
        return mostrarEstat();
    if (CheckBox1->isChecked())
        c.des = DateEdit1->date();
    if (CheckBox2->isChecked())
        c.fins = DateEdit2->date();
    if (c.des.isValid() && c.fins.isValid() && c.des > c.fins)
        return mostrarEstat();
    c.usuari = ComboBox1->currentData().toInt();
    c.nivellDe = m_nivellDe;
    c.nivellFins = m_nivellFins;
    c.maxim = kMaxim;
    // The delegate gets the text before the search starts, so the first batch is already marked.
    m_marca->setCerca(c.text);
    m_cerca->cercar(c);
    mostrarEstat();
}

void TfrCerca::rebre(const QList<ResultatCerca> &lot)
{
    // The first batch selects row 0, so Return or Open acts on a result without a click.
    const bool primer = Resultats->rowCount() == 0;
    Resultats->afegir(lot);
    if (primer)
        Grid1->selectRow(0);
    mostrarEstat();
}

// The error and the tallada flag stay set until the next change, when canviat clears them.
void TfrCerca::acabada(const QString &error, bool tallada)
{
    m_error = error;
    m_tallada = tallada;
    mostrarEstat();
}

// The status is picked in this priority: error, empty date range, text too short, still searching
// (timer pending or search running), no results, cut short, then the count. For example, 3 rows
// while the search runs shows CercantN with 3.
void TfrCerca::mostrarEstat()
{
    const QString text = Edit1->text().trimmed();
    const int n = Resultats->rowCount();
    QString estat;
    if (!m_error.isEmpty())
        estat = m_textos[Error].arg(m_error);
    else if (CheckBox1->isChecked() && CheckBox2->isChecked()
        && DateEdit1->date() > DateEdit2->date())
        estat = m_textos[RangBuit];
    else if (text.size() < kMinimLletres)
        estat = m_textos[MassaCurt];
    else if (m_espera->isActive() || m_cerca->enCurs())
        estat = n == 0 ? m_textos[Cercant] : ambNombre(m_textos[CercantN], n);
    else if (n == 0)
        estat = m_textos[CapResultat];
    else if (m_tallada)
        estat = m_textos[Tallada].arg(n);
    else
        estat = n == 1 ? m_textos[UnResultat] : m_textos[NResultats].arg(n);
    Label3->setText(estat);
    Label3->setStyleSheet(
        m_error.isEmpty() ? QString() : QStringLiteral("QLabel { color: #b00000; }"));
    bObrir->setEnabled(n > 0);
}

void TfrCerca::bObrirClick()
{
    if (Resultats->rowCount() == 0)
        return;
    // With no current index, row() is -1, so qMax falls back to the first result.
    const int row = qMax(0, Grid1->currentIndex().row());
    const ResultatCerca &r = Resultats->resultat(row);
    m_triat.usuari = r.usuari;
    m_triat.dia = r.dia;
    m_triat.hora = r.hora;
    accept();
}

// Return or Enter in the grid opens the current result. Down in the text box moves focus to the
// grid only when there are rows. Everything else goes on to QDialog.
bool TfrCerca::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            bObrirClick();
            return true;
        }
    }
    // Down from the text goes to the results, as in other search boxes.
    if (watched == Edit1 && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && Resultats->rowCount() > 0) {
        Grid1->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vz
