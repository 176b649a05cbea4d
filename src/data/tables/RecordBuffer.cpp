/*
 * Keeps an in-memory table model's rows together with the single edit in progress over them.
 * append, edit, setValue and remove first post any other row being edited. They then call the
 * subclass hooks (heldValue, runOnNewRow, runBeforePost, posted, removing) around changes to
 * m_rows, which are wrapped in the model's begin/end insert and remove calls so views stay in
 * step. Each row carries an id from m_nextId that survives reordering, so a row index taken before
 * a post is found again through rowOfId. The model overrides map DisplayRole and EditRole reads to
 * value and writes to setValue, turning exceptions into empty results or false.
 */
#include "data/tables/RecordBuffer.h"

#include "data/tables/CachedDatasetValue.h"

#include <stdexcept>
#include <utility>

namespace vz {

// Two passes: an exact match anywhere beats a match that differs only in letter case.
int RecordBuffer::fieldIndex(const QString &name) const
{
    const int count = fieldCount();
    for (int i = 0; i < count; ++i) {
        if (fieldName(i) == name)
            return i;
    }
    for (int i = 0; i < count; ++i) {
        if (fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant RecordBuffer::value(int row, int field) const
{
    checkRow(row);
    checkField(field);
    // Each row's values list is indexed by field, so it must hold fieldCount entries.
    return m_rows[row].values[field];
}

QVariant RecordBuffer::value(int row, const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    return value(row, index);
}

void RecordBuffer::setDisplayFormat(const QString &field, const QString &format)
{
    // Keyed by the name as given; data looks it up by fieldName exactly, so a name differing in
    // case finds no format.
    m_formats.insert(field, format);
}

int RecordBuffer::append()
{
    // prepareAppend runs before the previous edit is posted, so a table can refuse the append
    // without having posted anything.
    checkEditable();
    prepareAppend();
    if (isEditing())
        post();
    Row row;
    // The counter only grows, so an id names one row for the buffer's life even as rows move.
    row.id = m_nextId++;
    row.values = newRowValues();
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
    // The edit state is set only after the row is in the model, so cancel can remove it if the
    // hook throws.
    m_editRow = at;
    m_inserting = true;
    // An empty m_before marks the row as new; posted receives it as the empty `before`.
    m_before.clear();
    try {
        runOnNewRow(at);
    } catch (...) {
        cancel(); // no half-made row stays behind
        throw;
    }
    return at;
}

void RecordBuffer::edit(int row)
{
    checkEditable();
    checkRow(row);
    if (m_editRow == row)
        return;
    if (isEditing()) {
        const quint64 id = m_rows[row].id; // posting may move rows, and its hooks change them
        post();
        // Example: editing row 3 with id 17 while another row is posted ahead of it, so row 17
        // ends up at index 2 and the edit goes to 2.
        row = rowOfId(id);
        if (row < 0)
            throw std::logic_error("the row to edit went away while the previous one was posted");
    }
    m_editRow = row;
    m_inserting = false;
    // This snapshot is what cancel restores.
    m_before = m_rows[row].values;
}

void RecordBuffer::setValue(int row, int field, const QVariant &value)
{
    checkEditable();
    checkRow(row);
    checkField(field);
    // Converting first means a value the field cannot hold throws before any edit starts or any
    // other row is posted.
    const QVariant v = heldValue(field, value);
    if (m_editRow != row) {
        edit(row);
        // edit may have posted another row and moved this one, so the row is re-read from
        // m_editRow.
        row = m_editRow;
    }
    m_rows[row].values[field] = v;
    // Virtual: the default only emits dataChanged for this cell.
    valueSet(row, field);
}

void RecordBuffer::setValue(int row, const QString &field, const QVariant &value)
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    setValue(row, index, value);
}

int RecordBuffer::post()
{
    if (!isEditing())
        return -1;
    // The hook runs while m_editRow is still set, so its setValue calls join this edit instead of
    // starting another; if it throws, the edit stays open.
    runBeforePost(m_editRow);
    const int row = m_editRow;
    const QVariantList before = std::exchange(m_before, {});
    // Cleared before posted runs, so the subclass sees a free buffer and a throw from posted
    // leaves no edit behind.
    m_editRow = -1;
    int place = row;
    try {
        place = posted(row, m_inserting, before);
    } catch (...) {
        emit editFinished(); // the row is posted all the same
        throw;
    }
    emit editFinished();
    return place;
}

int RecordBuffer::posted(int row, bool, const QVariantList &)
{
    // Without a store or an index the row keeps its place.
    return row;
}

void RecordBuffer::cancel()
{
    if (!isEditing())
        return;
    const int row = m_editRow;
    m_editRow = -1;
    // A new row leaves the model entirely, while an existing row gets back the values it held
    // before the edit.
    if (m_inserting) {
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    } else {
        m_rows[row].values = m_before;
        emitRowChanged(row);
    }
    m_before.clear();
    emit editFinished();
}

void RecordBuffer::remove(int row)
{
    checkEditable();
    checkRow(row);
    // When the row being removed is the one being edited, its edit is cancelled first; a new row
    // is already gone after cancel.
    if (m_editRow == row) {
        const bool wasNew = m_inserting;
        cancel();
        if (wasNew)
            return;
    } else if (isEditing()) {
        const quint64 id = m_rows[row].id;
        post();
        // The post may have moved this row or dropped it; when it is gone there is nothing left to
        // remove.
        row = rowOfId(id);
        if (row < 0)
            return;
    }
    // The hook sees the row while it is still in place, before views are told.
    removing(row);
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void RecordBuffer::valueSet(int row, int field)
{
    const QModelIndex cell = index(row, field);
    emit dataChanged(cell, cell);
}

void RecordBuffer::checkRow(int row) const
{
    checkOpen();
    if (row < 0 || row >= m_rows.size())
        throw std::out_of_range("no row " + std::to_string(row));
}

void RecordBuffer::checkField(int field) const
{
    if (field < 0 || field >= fieldCount())
        throw std::out_of_range("no field " + std::to_string(field));
}

int RecordBuffer::rowOfId(quint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return i;
    }
    return -1;
}

void RecordBuffer::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, fieldCount() - 1));
}

int RecordBuffer::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RecordBuffer::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fieldCount();
}

QVariant RecordBuffer::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= fieldCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    QVariant v;
    try {
        // value is virtual, so a computed field may throw here.
        v = value(index.row(), index.column());
    } catch (const std::exception &) {
        return {}; // a calculation that fails shows nothing rather than unwinding through a view
    }
    if (role == Qt::EditRole)
        return v;
    // The format is found by the column's field name; a field without one gets an empty format.
    return displayValue(v, m_formats.value(fieldName(index.column())));
}

bool RecordBuffer::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    try {
        setValue(index.row(), index.column(), value);
        return true;
    } catch (const std::exception &) {
        // false tells the view the edit was refused, for example when heldValue cannot convert the
        // value.
        return false;
    }
}

Qt::ItemFlags RecordBuffer::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only fields the table marks as editable get the editable flag in views.
    if (index.isValid() && isEditableField(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant RecordBuffer::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < fieldCount())
        return fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordBuffer::submit()
{
    try {
        // With nothing being edited, post returns -1 and submit still succeeds.
        post();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void RecordBuffer::revert()
{
    cancel();
}

} // namespace vz
