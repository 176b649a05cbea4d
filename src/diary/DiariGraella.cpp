#include "diary/DiariGraella.h"

#include "core/Missatges.h"
#include "data/ErrorsBD.h"
#include "data/tables/LocalTable.h"
#include "diary/DiariLinia.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>

namespace vz {

void informarError(const std::exception &error)
{
    MissatgeErrorBD(error);
}

TGraellaDiari::TGraellaDiari(QWidget *parent)
    : QListView(parent)
{
    setObjectName(QStringLiteral("DBCtrlGrid1"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::ClickFocus); // not a tab stop
    setSpacing(0);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex index = indexAt(pos);
        if (index.isValid())
            emit menuLinia(index.row(), nullptr, viewport()->mapToGlobal(pos));
    });
}

void TGraellaDiari::setTaula(LocalTable *taula)
{
    m_taula = taula;
    setModel(taula);
    setModelColumn(taula->fieldIndex(QStringLiteral("Hora")));
    auto *old = m_pintor;
    m_pintor = new TPintorLinies(taula->fieldIndex(QStringLiteral("Nota")),
        taula->fieldIndex(QStringLiteral("Color")), taula->fieldIndex(QStringLiteral("Avis")),
        this);
    if (old)
        m_pintor->setLineHeight(old->lineHeight());
    setItemDelegate(m_pintor);
    delete old;

    // The view repaints only its own column; a note, colour or flag changes another one.
    connect(taula, &QAbstractItemModel::dataChanged, this, &TGraellaDiari::canviDades);
    // A load by another window (login, visible users) leaves no current line: pick one once
    // the rows are in.
    connect(taula, &QAbstractItemModel::modelReset, this, [this] {
        if (m_recuperant)
            return;
        m_recuperant = true;
        QMetaObject::invokeMethod(this, &TGraellaDiari::recuperarFila, Qt::QueuedConnection);
    });
}

void TGraellaDiari::setLineHeight(int height)
{
    if (!m_pintor || m_pintor->lineHeight() == height)
        return;
    m_pintor->setLineHeight(height);
    if (TPanellLinia *editor = editorActual())
        editor->setLineHeight(height);
    doItemsLayout();
}

int TGraellaDiari::filaActual() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TGraellaDiari::setFilaActual(int row)
{
    if (!model() || model()->rowCount() == 0)
        return;
    row = qBound(0, row, model()->rowCount() - 1);
    const QModelIndex index = model()->index(row, modelColumn());
    setCurrentIndex(index);
    scrollTo(index);
}

void TGraellaDiari::recuperarFila()
{
    m_recuperant = false;
    if (!m_taula || !m_taula->isOpen() || m_taula->rowCount() == 0 || currentIndex().isValid())
        return;
    int row
        = m_horaDesitjada.isValid() ? m_taula->locate(QStringLiteral("Hora"), m_horaDesitjada) : -1;
    setFilaActual(qMax(row, 0));
}

TPanellLinia *TGraellaDiari::editorActual() const
{
    const QModelIndex current = currentIndex();
    return current.isValid() ? qobject_cast<TPanellLinia *>(indexWidget(current)) : nullptr;
}

void TGraellaDiari::publicar()
{
    if (!m_taula || !m_taula->isEditing())
        return;
    // From here on the table's text is the one to show, including another user's after "no".
    if (TPanellLinia *editor = editorActual())
        editor->DBEdit2->setModified(false);
    m_taula->post();
}

void TGraellaDiari::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    TPanellLinia *old = nullptr;
    for (const QModelIndex &i : { previous, current }) {
        if (!old && i.isValid())
            old = qobject_cast<TPanellLinia *>(indexWidget(i));
    }
    const bool hadFocus = old && old->isAncestorOf(QApplication::focusWidget());
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
    try {
        // Moving away from an edited line stores it, as a data-aware grid does.
        publicar();
    } catch (const std::exception &e) {
        informarError(e);
    }
    // Posting may have moved rows: find every open editor again and keep only the current one.
    for (int row = 0; row < model()->rowCount(); ++row) {
        const QModelIndex i = model()->index(row, modelColumn());
        if (i != currentIndex() && indexWidget(i)) {
            closePersistentEditor(i);
            update(i);
        }
    }
    const QModelIndex now = currentIndex();
    // Remembered now: a load may refill the table before the view hears of it.
    if (now.isValid())
        m_horaDesitjada = now.data(Qt::EditRole).toTime();
    if (now.isValid() && !indexWidget(now))
        obrirEditor(now);
    if (now.isValid())
        update(now);
    if (hadFocus) {
        if (TPanellLinia *editor = editorActual())
            editor->DBEdit2->setFocus(Qt::OtherFocusReason);
    }
}

void TGraellaDiari::obrirEditor(const QModelIndex &index)
{
    openPersistentEditor(index);
    auto *editor = qobject_cast<TPanellLinia *>(indexWidget(index));
    if (!editor)
        return;
    editor->DBEdit2->installEventFilter(this);
    editor->DBCB1->installEventFilter(this);
    editor->DBEdit2->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(editor->DBEdit2, &QWidget::customContextMenuRequested, this,
        [this, edit = editor->DBEdit2](
            const QPoint &pos) { emit menuLinia(filaActual(), edit, edit->mapToGlobal(pos)); });
    connect(editor->DBEdit2, &QLineEdit::textEdited, this,
        [this](const QString &text) { escriure(QStringLiteral("Nota"), text); });
    connect(editor->DBCB1, &QCheckBox::clicked, this,
        [this](bool checked) { escriure(QStringLiteral("Avis"), checked); });
}

void TGraellaDiari::escriure(const QString &field, const QVariant &value)
{
    const int row = filaActual();
    if (row < 0)
        return;
    try {
        m_taula->setValue(row, field, value);
    } catch (const std::exception &e) {
        informarError(e);
    }
}

void TGraellaDiari::canviDades(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model()->index(row, modelColumn());
        update(index);
        if (QWidget *editor = indexWidget(index))
            m_pintor->setEditorData(editor, index);
    }
}

bool TGraellaDiari::tecla(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F6:
        return true;
    default:
        return false;
    }
}

void TGraellaDiari::keyPressEvent(QKeyEvent *event)
{
    if (tecla(event->key())) {
        emit keyDown(event->key());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

bool TGraellaDiari::eventFilter(QObject *watched, QEvent *event)
{
    TPanellLinia *editor = editorActual();
    if (!editor || (watched != editor->DBEdit2 && watched != editor->DBCB1))
        return QListView::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (tecla(key->key())) {
            emit keyDown(key->key());
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride
        && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Undo) && m_taula
        && !m_taula->isEditing()) {
        // Nothing typed since the line was stored: the undo is the day book's, not the box's.
        return true;
    } else if (event->type() == QEvent::FocusOut) {
        // A notice or a question taking the window is not leaving the line.
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            emit sortida();
    }
    return QListView::eventFilter(watched, event);
}

void TGraellaDiari::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A list of fixed-height rows is not laid out again when a scroll bar narrows it; the open
    // editor would keep its old width and hide its alarm box under the bar.
    updateEditorGeometries();
}

void TGraellaDiari::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    QListView::mousePressEvent(event);
    if (event->button() != Qt::LeftButton || !indexAt(pos).isValid())
        return;
    // The click that makes a line current also reaches the box it fell on.
    TPanellLinia *editor = editorActual();
    if (!editor || !editor->geometry().contains(pos))
        return;
    const QPoint inside = editor->mapFrom(viewport(), pos);
    if (editor->DBCB1->geometry().contains(inside)) {
        editor->DBCB1->setFocus(Qt::MouseFocusReason);
        editor->DBCB1->click();
    } else if (editor->DBEdit2->geometry().contains(inside)) {
        editor->DBEdit2->setFocus(Qt::MouseFocusReason);
        editor->DBEdit2->setCursorPosition(
            editor->DBEdit2->cursorPositionAt(editor->DBEdit2->mapFrom(editor, inside)));
    }
}

void TGraellaDiari::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (index.isValid() && pos.x() - visualRect(index).left() < LineGeometry::kTimeWidth) {
        emit horaDobleClic(index.row());
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

} // namespace vz
