// The daily view's part in the history of changes: the history window (Ctrl+H and the line's
// menu), Ctrl+Z on what this session just stored, and who stored each text last.

#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/Historial.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"
#include "diary/Historial.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolTip>

#include <exception>

namespace vz {

namespace {

// Tooltips of the grid's lines: who stored each one last.
class AutorsLinies : public QObject
{
public:
    // Parented to the grid, so it is deleted with it; the filter sits on the viewport because the
    // list view's tooltip events arrive there.
    AutorsLinies(TGraellaDiari *grid, std::function<QString(int row)> text)
        : QObject(grid)
        , m_grid(grid)
        , m_text(std::move(text))
    {
        grid->viewport()->installEventFilter(this);
    }

protected:
    // Turns each tooltip request into a row under the pointer and asks the callback for that row's
    // text. An empty text hides any tooltip on show. Returning true on every tooltip event keeps
    // the view's own tooltip from appearing; all other events pass through untouched.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_grid->viewport() && event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QModelIndex index = m_grid->indexAt(help->pos());
            const QString text = index.isValid() ? m_text(index.row()) : QString();
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), text, m_grid->viewport());
            return true;
        }
        return false;
    }

private:
    TGraellaDiari *m_grid;
    // Given a row, returns who stored it last, or an empty string when nobody is known.
    std::function<QString(int row)> m_text;
};

} // namespace

// Both shortcuts fire only while the focus is inside this window. The grid's filter swallows
// Undo's shortcut override when the table is not editing, so Ctrl+Z in an unchanged note box
// reaches desferLinia here instead of the box.
void TfrmDiari::prepararHistorial()
{
    auto *historial = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), this);
    historial->setContext(Qt::WidgetWithChildrenShortcut);
    connect(historial, &QShortcut::activated, this, &TfrmDiari::obrirHistorial);
    auto *desfer = new QShortcut(QKeySequence::Undo, this);
    desfer->setContext(Qt::WidgetWithChildrenShortcut);
    connect(desfer, &QShortcut::activated, this, &TfrmDiari::desferLinia);
    connect(DBCtrlGrid1, &TGraellaDiari::menuLinia, this, &TfrmDiari::menuLinia);
    m_textHistorial
        = llegirTextos(QStringLiteral("Historial"), { QStringLiteral("Hi17") }).value(0);

    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    // Label5 joins the header only when Panel1's layout is a horizontal one; otherwise it stays an
    // unplaced child of Panel1.
    if (auto *header = qobject_cast<QHBoxLayout *>(Panel1->layout()))
        header->addWidget(Label5);
    // Lines are identified by their time, so the author map is keyed by field and time, and the
    // comment uses a null time.
    new AutorsLinies(DBCtrlGrid1, [this](int row) {
        const QTime hora = m_dades->csDiari->value(row, QStringLiteral("Hora")).toTime();
        return m_autors.value({ kCampLinia, hora });
    });
    // A load, a save here or one heard from another desktop: the names follow.
    connect(
        m_dades->csDiari.get(), &QAbstractItemModel::modelReset, this, &TfrmDiari::mostrarAutors);
    // Changes to another user's diary leave the names alone.
    connect(m_dades, &TDades::diaryChanged, this, [this](int user) {
        if (user == m_dades->UsuariVist)
            mostrarAutors();
    });
    connect(DBCtrlGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &TfrmDiari::mostrarAutorActual);
}

void TfrmDiari::mostrarAutors()
{
    // Cleared first, so a hidden window, a closed table or a failed read leaves no stale names
    // behind.
    m_autors.clear();
    if (isVisible() && m_dades->csDiari->isOpen() && m_dades->ConAgenda().isOpen()) {
        try {
            for (const VersioHistorial &v : darreresVersions(*m_dades))
                m_autors.insert({ v.camp, v.hora }, v.resum());
        } catch (const std::exception &) {
            // The day book works without the names; the next load tries again.
        }
    }
    DBEdit1->setToolTip(m_autors.value({ kCampComentari1, QTime() }));
    mostrarAutorActual();
}

// The label follows the focus: the comment's author while DBEdit1 has it, else the current line's.
// The row is bounds-checked because the current index may outlive a reload.
void TfrmDiari::mostrarAutorActual()
{
    QString text;
    if (DBEdit1->hasFocus()) {
        text = m_autors.value({ kCampComentari1, QTime() });
    } else {
        const int row = DBCtrlGrid1->filaActual();
        if (row >= 0 && row < m_dades->csDiari->rowCount())
            text = m_autors.value(
                { kCampLinia, m_dades->csDiari->value(row, QStringLiteral("Hora")).toTime() });
    }
    Label5->setText(text);
}

void TfrmDiari::obrirHistorial()
{
    // A negative UsuariVist means no diary is on show.
    if (!m_dades->csDiari->isOpen() || m_dades->UsuariVist < 0)
        return;
    const bool comentari = DBEdit1->hasFocus();
    const int row = DBCtrlGrid1->filaActual();
    if (!comentari && (row < 0 || row >= m_dades->csDiari->rowCount()))
        return;
    const QTime hora
        = comentari ? QTime() : m_dades->csDiari->value(row, QStringLiteral("Hora")).toTime();
    // What is being typed is stored first: it is the newest version.
    if (!publicarTot())
        return;
    // The names are read again afterwards.
    vz::obrirHistorial(*m_dades, comentari ? kCampComentari1 : kCampLinia, hora, this);
    mostrarAutors();
}

// Refuses while either table holds unsaved typing, so the undo only acts on stored changes. A null
// time goes to desferCanvi when no line is current. It beeps when nothing was undone, including
// after an error.
void TfrmDiari::desferLinia()
{
    if (!m_dades->csDiari->isOpen() || m_dades->csDiari->isEditing()
        || m_dades->csComentaris->isEditing())
        return;
    const bool comentari = DBEdit1->hasFocus();
    const int row = DBCtrlGrid1->filaActual();
    const QTime hora = row >= 0 && row < m_dades->csDiari->rowCount()
        ? m_dades->csDiari->value(row, QStringLiteral("Hora")).toTime()
        : QTime();
    bool fet = false;
    try {
        fet = comentari ? desferComentari(*m_dades, kCampComentari1) : desferCanvi(*m_dades, hora);
    } catch (const std::exception &e) {
        informarError(e);
    }
    if (!fet)
        QApplication::beep();
    // The undone text may belong to any visible line, so the whole viewport is repainted.
    DBCtrlGrid1->viewport()->update();
    mostrarAutors();
}

void TfrmDiari::menuLinia(int row, QLineEdit *editor, const QPoint &global)
{
    // A right-click on another line makes it current first: obrirHistorial reads the current row,
    // not the clicked one.
    if (row >= 0 && row != DBCtrlGrid1->filaActual())
        DBCtrlGrid1->setFilaActual(row);
    // From the note box the menu keeps the box's own edit actions and adds the history entry below
    // a separator.
    QMenu *menu = editor ? editor->createStandardContextMenu() : new QMenu(this);
    if (editor)
        menu->addSeparator();
    // The caption names the key already.
    QAction *historial = menu->addAction(m_textHistorial);
    connect(historial, &QAction::triggered, this, &TfrmDiari::obrirHistorial);
    // popup does not block; the menu frees itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

} // namespace vz
