/*
 * Builds the groups panel: a title, a toolbar of five actions and a grid that shows the groups
 * dataset through a ContactsModel. The actions work on the grid. Adding appends a row and opens
 * its Grup cell. Accepting hands the open editor's text to the model, then posts and applies.
 * Cancelling closes the editor, then cancels. The toolbar is enabled only from DBGrid2Enter to
 * DBGrid2Exit, and both of these post, apply and refresh. Removing a group that has contacts asks
 * first, using the questions set by posarTextos.
 */
#include "contacts/PanelGrups.h"

#include "contacts/ModelContactes.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "widgets/Icones.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include <exception>

namespace vz {

namespace {

QString text(const QVariant &value)
{
    // A null value reads as an empty text.
    return value.isNull() ? QString() : value.toString();
}

} // namespace

TPanelGrups::TPanelGrups(CachedDataset &grups, QWidget *parent)
    : QWidget(parent)
    , m_grup(grups)
{
    setObjectName(QStringLiteral("Panel2"));
    setFixedWidth(162);
    Contactes = new QLabel(QStringLiteral("Grups"), this);
    Contactes->setObjectName(QStringLiteral("Contactes"));
    Contactes->setAlignment(Qt::AlignCenter);
    QFont titol(QStringLiteral("Verdana"));
    titol.setPixelSize(21);
    titol.setBold(true);
    Contactes->setFont(titol);

    DBNavigator1 = new QToolBar(this);
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    DBNavigator1->setIconSize(QSize(22, 22));
    // Makes a toolbar action with a theme icon and the hint as its tooltip, and wires its trigger
    // to the handler.
    auto boto = [this](const char *name, const char *icon, const QString &hint, auto handler) {
        auto *a = DBNavigator1->addAction(iconaTema(QLatin1String(icon)), hint);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    NavInsert = boto("NavInsert", "list-add", QStringLiteral("Afegir"), [this] {
        // append gives the new row, and editing opens in its Grup column so the name can be typed
        // at once.
        const int fila = m_grup.append();
        const QModelIndex index
            = DBGrid2->model()->index(fila, m_grup.fieldIndex(QStringLiteral("Grup")));
        DBGrid2->setCurrentIndex(index);
        DBGrid2->edit(index);
    });
    NavDelete
        = boto("NavDelete", "list-remove", QStringLiteral("Borrar"), [this] { borrarGrup(); });
    NavEdit = boto("NavEdit", "document-edit", QStringLiteral("Editar"), [this] {
        const QModelIndex current = DBGrid2->currentIndex();
        if (current.isValid())
            DBGrid2->edit(current.siblingAtColumn(m_grup.fieldIndex(QStringLiteral("Grup"))));
    });
    NavPost = boto("NavPost", "object-select", QStringLiteral("Acceptar"), [this] {
        publicarEditor(DBGrid2);
        publicarIAplicar(m_grup);
    });
    // Closes the open cell editor without handing its text to the model, so nothing typed there is
    // written after the cancel.
    NavCancel = boto("NavCancel", "process-stop", QString::fromUtf8("Cancel.lar"), [this] {
        const QModelIndex index = DBGrid2->currentIndex();
        if (QWidget *editor = index.isValid() ? DBGrid2->indexWidget(index) : nullptr)
            emit DBGrid2->itemDelegateForIndex(index)->closeEditor(
                editor, QAbstractItemDelegate::NoHint);
        m_grup.cancel();
    });
    for (QAction *a : DBNavigator1->actions()) {
        if (QWidget *w = DBNavigator1->widgetForAction(a))
            w->setFocusPolicy(Qt::NoFocus); // the buttons act on the grid that has the focus
    }
    // Stays off until the grid is entered (DBGrid2Enter).
    DBNavigator1->setEnabled(false);

    DBGrid2 = new QTableView(this);
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    dsGrup = new ContactsModel(m_grup, this);
    DBGrid2->setModel(dsGrup);
    DBGrid2->setShowGrid(false);
    DBGrid2->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid2->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid2->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
        | QAbstractItemView::AnyKeyPressed);
    DBGrid2->verticalHeader()->setDefaultSectionSize(20);
    DBGrid2->verticalHeader()->setFixedWidth(12);
    // The code column is hidden and the name column widened after every reset of the dataset, and
    // once now if it is already open.
    auto columnesGrup = [this] {
        DBGrid2->setColumnHidden(m_grup.fieldIndex(QStringLiteral("Codi")), true);
        DBGrid2->setColumnWidth(m_grup.fieldIndex(QStringLiteral("Grup")), 125);
    };
    connect(&m_grup, &QAbstractItemModel::modelReset, DBGrid2, columnesGrup);
    if (m_grup.isOpen())
        columnesGrup();

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    v->addWidget(Contactes);
    v->addWidget(DBNavigator1);
    v->addWidget(DBGrid2, 1);
}

void TPanelGrups::posarTextos(const QString &titol, const QStringList &navegador,
    const QString &preguntaUn, const QString &preguntaMolts)
{
    Contactes->setText(titol);
    // Captions go by position: navegador[0] to Insert and so on to [4] for Cancel. value(i) gives
    // an empty caption when the list is shorter.
    const QList<QAction *> botons { NavInsert, NavDelete, NavEdit, NavPost, NavCancel };
    for (int i = 0; i < botons.size(); ++i) {
        botons[i]->setText(navegador.value(i));
        botons[i]->setToolTip(navegador.value(i));
    }
    m_preguntaUn = preguntaUn;
    m_preguntaMolts = preguntaMolts;
}

void TPanelGrups::refrescar()
{
    // A failed refresh is shown to the user here rather than thrown to the caller.
    try {
        m_grup.refresh();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
}

void TPanelGrups::DBGrid2Enter()
{
    DBNavigator1->setEnabled(true);
    publicarIAplicar(m_grup);
    refrescar();
}

void TPanelGrups::DBGrid2Exit()
{
    publicarIAplicar(m_grup);
    refrescar();
    DBNavigator1->setEnabled(false);
}

void TPanelGrups::borrarGrup()
{
    if (DBGrid2->currentIndex().row() < 0)
        return;
    // Any pending cell text is posted before the row is read. The row is then checked again
    // against the dataset's size.
    publicarEditor(DBGrid2);
    const int fila = DBGrid2->currentIndex().row();
    if (fila < 0 || fila >= m_grup.rowCount())
        return;
    try {
        const QVariant codi = m_grup.value(fila, QStringLiteral("Codi"));
        const QString nom = text(m_grup.value(fila, QStringLiteral("Grup")));
        // A group typed here and not stored yet has no contacts: it just goes.
        const int n = codi.toInt() < 0 ? 0 : Dades()->ContactesDelGrup(codi);
        // With no contacts, the row goes from the dataset and is applied at once, with no question
        // and neither signal.
        if (n == 0) {
            m_grup.remove(qMin(fila, m_grup.rowCount() - 1));
            m_grup.applyUpdates();
            return;
        }
        // For example, one contact asks preguntaUn with %1 as the name. Three contacts ask
        // preguntaMolts with %1 as the name and %2 as 3. Declining leaves everything as it is.
        if (!DemanarContinuar(n == 1 ? m_preguntaUn.arg(nom) : m_preguntaMolts.arg(nom).arg(n)))
            return;
        // Lets the book store what it holds before the database removes the group.
        emit abansDeBorrarGrup();
        Dades()->BorrarGrup(codi);
        m_grup.refresh();
    } catch (const std::exception &e) {
        MissatgeError(QString::fromUtf8(e.what()));
    }
    // Also reached after an error has been shown, so the book reads its contacts again even then.
    emit grupBorrat();
}

} // namespace vz
