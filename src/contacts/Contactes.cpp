#include "contacts/Contactes.h"

#include "contacts/ColumnesContactes.h"
#include "contacts/ModelContactes.h"
#include "contacts/PanelGrups.h"
#include "core/Ajustos.h"
#include "core/ColorsVistes.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Icones.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

const QString kSeccio = QStringLiteral("Contactes");

bool dins(QWidget *widget, QWidget *area)
{
    // Parents across windows too: a drop-down's list is a window of its own.
    for (; widget; widget = widget->parentWidget()) {
        if (widget == area)
            return true;
    }
    return false;
}

void informar(const std::exception &e)
{
    MissatgeErrorBD(e); // a database failure in the program's words
}

} // namespace

void publicarEditor(QTableView *view)
{
    const QModelIndex index = view->currentIndex();
    QWidget *editor = index.isValid() ? view->indexWidget(index) : nullptr;
    if (!editor)
        return;
    QAbstractItemDelegate *delegate = view->itemDelegateForIndex(index);
    emit delegate->commitData(editor);
    emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
}

ContactsWindow::ContactsWindow(int propietari, const QString &fitxerProposat, QWidget *parent)
    : QDialog(parent, Qt::Window)
    , m_cont(*Dades()->sdCont)
    , m_grup(*Dades()->sdGrup)
    , m_propietari(propietari)
    , m_fitxerProposat(fitxerProposat)
{
    setWindowTitle(kSeccio);
    setWindowState(Qt::WindowMaximized);
    try {
        m_grup.open(); // the day-book load opens it; a window opened before that still works
    } catch (const std::exception &e) {
        informar(e);
    }
    crearControls();
    CarregarTextos();
    AplicarColors();
    m_cont.setFetchSize(kFilesPerLectura);
    try {
        obrirContactes(1);
    } catch (const std::exception &e) {
        informar(e);
    }
    AplicarColumnes();
    DBGrid1->setFocus(); // taken when the window shows
    connect(qApp, &QApplication::focusChanged, this, &ContactsWindow::focusCanviat);
}

ContactsWindow::~ContactsWindow()
{
    if (m_cont.changeCount() == 0 && !m_cont.isEditing())
        m_cont.close();
}

void ContactsWindow::crearControls()
{
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setAutoFillBackground(true);
    auto accio = [this](QToolBar *bar, const char *name, const QString &caption, const char *icon,
                     void (ContactsWindow::*handler)()) {
        return accioBarra(bar, this, name, caption, icon, handler);
    };
    Nou = accio(
        ToolBar1, "Nou", QStringLiteral("&Nou"), "document-new", &ContactsWindow::NouExecute);
    Borrar = accio(ToolBar1, "Borrar", QStringLiteral("&Borrar"), "edit-delete",
        &ContactsWindow::BorrarExecute);
    Correu = accio(ToolBar1, "Correu", QStringLiteral("&Correu"), "mail-message-new",
        &ContactsWindow::CorreuExecute);
    CorreuGrup = accio(ToolBar1, "CorreuGrup", QStringLiteral("&Grup"), "mail-reply-all",
        &ContactsWindow::CorreuGrupExecute);
    Config = accio(ToolBar1, "Config", QString::fromUtf8("C&onfiguració"), "preferences-system",
        &ContactsWindow::ConfigExecute);
    Exportar = accio(ToolBar1, "Exportar", QStringLiteral("&Exportar"), "document-save-as",
        &ContactsWindow::ExportarExecute);
    Importar = accio(ToolBar1, "Importar", QStringLiteral("Importar"), "document-open",
        &ContactsWindow::ImportarExecute);
    ExportarVCard = accio(ToolBar1, "ExportarVCard", QStringLiteral("Exportar vCard"),
        "x-office-address-book", &ContactsWindow::ExportarVCardExecute);
    ImportarVCard = accio(ToolBar1, "ImportarVCard", QStringLiteral("Importar vCard"),
        "contact-new", &ContactsWindow::ImportarVCardExecute);
    Sortir = accio(ToolBar1, "Sortir", QStringLiteral("&Sortir"), "application-exit",
        &ContactsWindow::SortirExecute);
    teclesMnemotecniques(ToolBar1);

    Panel1 = new QWidget(ToolBar1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAutoFillBackground(true);
    auto *ordre = new QHBoxLayout(Panel1);
    ordre->setContentsMargins(8, 0, 4, 0);
    Label15 = new QLabel(QStringLiteral("Ordenar per:"), Panel1);
    Label15->setObjectName(QStringLiteral("Label15"));
    ComboBox1 = new QComboBox(Panel1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setMaxVisibleItems(14);
    ComboBox1->setMinimumWidth(150);
    ordre->addWidget(Label15);
    ordre->addWidget(ComboBox1);
    Panel1->setFixedHeight(23);
    ToolBar1->addWidget(Panel1);
    connect(ComboBox1, &QComboBox::activated, this, &ContactsWindow::ComboBox1Change);

    Panel2 = new TPanelGrups(m_grup, this);
    connect(Panel2, &TPanelGrups::abansDeBorrarGrup, this, [this] { publicarIAplicar(m_cont); });
    connect(Panel2, &TPanelGrups::grupBorrat, this, &ContactsWindow::refrescarContactes);
    crearGraellaContactes();

    auto *cos = new QHBoxLayout;
    cos->setSpacing(2);
    cos->addWidget(Panel2);
    cos->addWidget(DBGrid1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(ToolBar1);
    layout->addLayout(cos, 1);
}

void ContactsWindow::crearGraellaContactes()
{
    dsCont = new ContactsModel(m_cont, this);
    dsCont->setSenseRevertir(true);
    DBGrid1 = new QTableView(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setModel(dsCont);
    DBGrid1->setShowGrid(false);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(20);
    DBGrid1->verticalHeader()->setFixedWidth(12);
    auto *delegat = new TextDelegate(DBGrid1);
    DBGrid1->setItemDelegate(delegat);
    connect(delegat, &TextDelegate::textRefusat, this, &ContactsWindow::textRefusat);
    DBGrid1->installEventFilter(this);
    connect(dsCont, &ContactsModel::valorEscrit, this, [this](int fila) {
        if (fila == m_filaNova)
            m_filaNova = -1;
    });
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this](const QModelIndex &, const QModelIndex &previous) { filaCanviada(previous.row()); });
    connect(&m_cont, &QAbstractItemModel::modelReset, this, &ContactsWindow::AplicarColumnes);
}

void ContactsWindow::CarregarTextos()
{
    const QStringList co = llegirTextos(kSeccio, clausNumerades(QStringLiteral("Co"), 0, 31));
    const QStringList text = llegirTextos(kSeccio, clausNumerades(QStringLiteral("Text"), 0, 58));
    // Both books are one window: the title says which one is open, and whose.
    if (m_propietari == 0) {
        setWindowTitle(text[48]);
    } else {
        const CachedDataset &usuaris = *Dades()->sdVisUs;
        const int fila
            = usuaris.isOpen() ? usuaris.locate(QStringLiteral("Codi"), m_propietari) : -1;
        const QString nom
            = fila < 0 ? QString() : usuaris.value(fila, QStringLiteral("Nom")).toString();
        setWindowTitle(nom.isEmpty() ? text[50] : text[49].arg(nom));
    }
    Label15->setText(co[1]);
    const QList<QAction *> accions { Nou, Borrar, Sortir, Correu, CorreuGrup, Config };
    for (int i = 0; i < accions.size(); ++i)
        accions[i]->setText(co[3 + i]);
    Exportar->setText(co[23]);
    ExportarVCard->setText(co[30]);
    ImportarVCard->setText(co[31]);

    // Titles by field: grid columns 1 to 13, then the group code and its name.
    QHash<QString, QString> titols;
    for (int i = 0; i < 13; ++i)
        titols.insert(campColumna(i), co[9 + i]);
    titols.insert(QStringLiteral("Grup"), co[22]);
    titols.insert(QStringLiteral("NGrup"), co[22]);
    dsCont->setTitols(titols);
    Panel2->dsGrup->setTitols({ { QStringLiteral("Grup"), co[22] } });

    Missatges = { text[0], text[1], text[2], text[16], text[17], text[18], text[19], text[21],
        text[22], text[23], text[24], text[25], text[26], text[27] };
    Missatges << text.mid(28); // Missatges[14] is "Text28", Missatges[44] "Text58"
    Panel2->posarTextos(co[22], co.mid(24, 5), Missatges.value(25), Missatges.value(24));
    m_titolsCamps = co.mid(9, 13);
    m_titolsCamps << text[20];
    ComboBox1->clear();
    for (int i = 3; i <= 15; ++i)
        ComboBox1->addItem(text[i]);
    ComboBox1->addItem(text[20]);
    ComboBox1->setCurrentIndex(1);
}

void ContactsWindow::AplicarColors()
{
    const auto [normal, seleccionat]
        = Ajustos(Dades()->FitxerIni).valors(ajust::ColorCN, ajust::ColorCS);
    ColorCN = normal;
    for (QWidget *w :
        { static_cast<QWidget *>(DBGrid1), static_cast<QWidget *>(ToolBar1), Panel1 }) {
        QPalette p = w->palette();
        p.setColor(QPalette::Base, ColorCN);
        p.setColor(QPalette::Window, ColorCN);
        p.setColor(QPalette::Button, ColorCN);
        w->setPalette(p);
    }
    // The selected contact's row, whether or not the grid has the focus; its text stays readable.
    QPalette p = DBGrid1->palette();
    for (const QPalette::ColorGroup g : { QPalette::Active, QPalette::Inactive }) {
        p.setColor(g, QPalette::Highlight, seleccionat);
        p.setColor(g, QPalette::HighlightedText, p.color(g, QPalette::Text));
    }
    DBGrid1->setPalette(p);
}

void ContactsWindow::AplicarColumnes()
{
    if (m_cont.fieldCount() == 0)
        return;
    mostrarColumnes(
        *DBGrid1, m_cont, Ajustos(Dades()->FitxerIni).llista(ajust::kColumnesContactes));
    const int grup = dsCont->columnaGrup();
    if (grup >= 0)
        DBGrid1->setItemDelegateForColumn(grup, new GroupDelegate(m_grup, DBGrid1));
    DBGrid1->viewport()->update();
}

void ContactsWindow::obrirContactes(int ordre)
{
    // Items 0..12 are fields 1..13 of the book; item 13 is the group, by its name.
    Dades()->ObrirContactes(m_propietari, TDades::OrdreContactes(qBound(0, ordre, 13)));
    // The first contact is the current one, as in a freshly opened book: the keys, Borrar
    // and Correu act on a contact the user can see.
    if (m_cont.rowCount() > 0)
        DBGrid1->setCurrentIndex(dsCont->index(0, columnaActual()));
}

int ContactsWindow::columnaActual() const
{
    // After a re-read the grid has no current cell; a hidden column would hide the mark.
    const int actual = DBGrid1->currentIndex().column();
    if (actual >= 0 && !DBGrid1->isColumnHidden(actual))
        return actual;
    for (int visual = 0; visual < dsCont->columnCount(); ++visual) {
        const int columna = DBGrid1->horizontalHeader()->logicalIndex(visual);
        if (!DBGrid1->isColumnHidden(columna))
            return columna;
    }
    return 0;
}

bool ContactsWindow::HiHaCanvis() const
{
    return m_cont.isEditing() || m_cont.changeCount() > 0;
}

int ContactsWindow::filaActual() const
{
    const int fila = DBGrid1->currentIndex().row();
    return fila < m_cont.rowCount() ? fila : -1;
}

void publicarIAplicar(CachedDataset &dataset)
{
    try {
        dataset.post();
        dataset.applyUpdates(); // a refusal is shown by the reconcile handler and stays logged
    } catch (const std::exception &e) {
        informar(e);
    }
}

void ContactsWindow::seleccionarCodi(const QVariant &codi)
{
    // Among the rows read so far first: a long book is read only as far as the row is.
    int fila = -1;
    const int camp = m_cont.fieldIndex(QStringLiteral("Codi"));
    for (int r = 0; !codi.isNull() && camp >= 0 && fila < 0; ++r) {
        if (r == m_cont.rowCount()) {
            if (!m_cont.canFetchMore())
                break;
            m_cont.fetchMore();
            if (r == m_cont.rowCount())
                break;
        }
        if (m_cont.value(r, camp) == codi)
            fila = r;
    }
    if (fila >= 0)
        DBGrid1->setCurrentIndex(dsCont->index(fila, columnaActual()));
}

void ContactsWindow::refrescarContactes()
{
    const int fila = filaActual();
    const QVariant codi = fila >= 0 ? m_cont.value(fila, QStringLiteral("Codi")) : QVariant();
    try {
        if (m_cont.refresh())
            seleccionarCodi(codi);
    } catch (const std::exception &e) {
        informar(e);
    }
}

void ContactsWindow::ComboBox1Change()
{
    if (HiHaCanvis()) {
        MissatgeAtencio(Missatges.value(1));
        return;
    }
    const int i = ComboBox1->currentIndex();
    if (i < 0 || i > 13)
        return;
    try {
        obrirContactes(i);
    } catch (const std::exception &e) {
        informar(e);
    }
}

bool ContactsWindow::senseNom() const
{
    return m_cont.isEditing() && m_cont.editRow() != m_filaNova
        && m_cont.value(m_cont.editRow(), QStringLiteral("Nom")).toString().trimmed().isEmpty();
}

bool ContactsWindow::nomRefusat()
{
    // As the form and the import refuse it: said, kept in the grid with its name cell open.
    if (!senseNom())
        return false;
    const int fila = m_cont.editRow();
    MissatgeError(Missatges.value(37));
    QTimer::singleShot(0, this, [this, fila] {
        if (!isVisible() || !m_cont.isEditing() || m_cont.editRow() != fila)
            return;
        const QModelIndex cell = dsCont->index(fila, m_cont.fieldIndex(QStringLiteral("Nom")));
        DBGrid1->setFocus();
        DBGrid1->setCurrentIndex(cell);
        DBGrid1->edit(cell);
    });
    return true;
}

void ContactsWindow::DBGrid1Enter()
{
    if (!senseNom()) // back from its refusal: still to be named
        publicarIAplicar(m_cont);
    // Entered by a click, the click first makes its row current: re-read the book after it,
    // keeping that contact, so a re-sort never leaves another one under the mark.
    QTimer::singleShot(0, this, [this] {
        const QModelIndex actual = DBGrid1->currentIndex();
        if (!actual.isValid() || !DBGrid1->indexWidget(actual)) // not while a cell is typed in
            refrescarContactes();
    });
}

void ContactsWindow::textRefusat(const QModelIndex &index, const QString &text, qsizetype at)
{
    avisCaracterNoDesable(text, at);
    // The text comes back in its cell with the character selected, to be mended rather than
    // typed again; after the box, once the focus has settled.
    QTimer::singleShot(0, this, [this, cell = QPersistentModelIndex(index), text, at] {
        if (!cell.isValid() || !isVisible())
            return;
        DBGrid1->setCurrentIndex(cell);
        DBGrid1->edit(cell);
        if (auto *line = qobject_cast<QLineEdit *>(DBGrid1->indexWidget(cell))) {
            line->setText(text);
            line->setSelection(int(at), text[at].isHighSurrogate() ? 2 : 1);
        }
    });
}

void ContactsWindow::DBGrid1Exit()
{
    if (!nomRefusat())
        publicarIAplicar(m_cont);
}

void ContactsWindow::focusCanviat(QWidget *, QWidget *ara)
{
    if (!isVisible())
        return;
    // Only moves within this window count: another window taking the keyboard (a box, the
    // contact form, another program) is no exit from the grid, else the form's new row would
    // be posted empty the moment the form shows.
    if (!ara || ara->window() != this)
        return;
    static bool ocupat = false;
    const bool contactes = dins(ara, DBGrid1);
    const bool grups = dins(ara, Panel2->DBGrid2);
    // Focus that moves while a handler runs (a message box and back) starts nothing new.
    if (ocupat) {
        m_dinsContactes = contactes;
        m_dinsGrups = grups;
        return;
    }
    ocupat = true;
    if (m_dinsContactes && !contactes) {
        m_dinsContactes = false;
        DBGrid1Exit();
    }
    if (m_dinsGrups && !grups) {
        m_dinsGrups = false;
        Panel2->DBGrid2Exit();
    }
    if (!m_dinsGrups && grups) {
        m_dinsGrups = true;
        Panel2->DBGrid2Enter();
    }
    if (!m_dinsContactes && contactes) {
        m_dinsContactes = true;
        DBGrid1Enter();
    }
    ocupat = false;
}

void ContactsWindow::filaCanviada(int anterior)
{
    if (!m_cont.isEditing() || m_cont.editRow() != anterior || anterior < 0)
        return;
    try {
        if (anterior == m_filaNova) {
            m_filaNova = -1;
            m_cont.cancel(); // a row added and left untouched goes away
        } else if (!nomRefusat()) {
            m_cont.post();
        }
    } catch (const std::exception &e) {
        informar(e);
    }
}

void ContactsWindow::afegirFilaGraella()
{
    try {
        const int fila = m_cont.append();
        m_filaNova = fila;
        const QModelIndex index = dsCont->index(fila, m_cont.fieldIndex(QStringLiteral("Nom")));
        DBGrid1->setCurrentIndex(index);
        DBGrid1->edit(index);
    } catch (const std::exception &e) {
        informar(e);
    }
}

bool ContactsWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int fila = DBGrid1->currentIndex().row();
        if (key->key() == Qt::Key_Insert
            || (key->key() == Qt::Key_Down && fila == m_cont.rowCount() - 1)) {
            // Down past the last row starts a new one, as Insert does.
            if (!(m_cont.isEditing() && m_filaNova >= 0 && m_cont.editRow() == m_filaNova))
                afegirFilaGraella();
            return true;
        }
        // The grid's own delete key: the current contact, after the same question as Borrar.
        if (key->key() == Qt::Key_Delete
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            BorrarExecute();
            return true;
        }
        if (key->key() == Qt::Key_Escape && m_cont.isEditing()) {
            m_filaNova = -1;
            m_cont.cancel();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ContactsWindow::SortirExecute()
{
    publicarEditor(DBGrid1);
    if (nomRefusat())
        return;
    publicarIAplicar(m_cont);
    done(QDialog::Accepted);
}

void ContactsWindow::done(int result)
{
    publicarEditor(DBGrid1);
    if (m_filaNova >= 0 && m_cont.isEditing() && m_cont.editRow() == m_filaNova) {
        m_filaNova = -1;
        m_cont.cancel();
    }
    // FormCloseQuery.
    if (HiHaCanvis()) {
        MissatgeAtencio(Missatges.value(2));
        return;
    }
    // FormClose.
    disconnect(qApp, &QApplication::focusChanged, this, &ContactsWindow::focusCanviat);
    m_cont.close();
    QDialog::done(result);
}

TfrContactes3::TfrContactes3(QWidget *parent)
    : ContactsWindow(0, QStringLiteral("Contactos.csv"), parent)
{
    setObjectName(QStringLiteral("frContactes3"));
}

TfrContactesPersonal::TfrContactesPersonal(QWidget *parent)
    : ContactsWindow(Dades()->UsuariVist, QStringLiteral("Personal.csv"), parent)
{
    setObjectName(QStringLiteral("frContactesPersonal"));
}

} // namespace vz
