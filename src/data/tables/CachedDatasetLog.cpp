// The record buffer and the change log of CachedDataset.
#include "data/tables/CachedDataset.h"

#include <stdexcept>

namespace vz {

namespace {

bool sameValues(const QVariantList &a, const QVariantList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!valueEqual(a[i], b[i]))
            return false;
    }
    return true;
}

} // namespace

int CachedDataset::append()
{
    checkWritable();
    fetchAll(); // new rows go after every row of the select
    if (isEditing())
        post();
    Row row;
    row.id = m_nextId++;
    for (const fb::Column &c : m_columns)
        row.values.append(nullValue(c.type));
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
    m_editRow = at;
    m_inserting = true;
    m_before.clear();
    if (onNewRow) {
        try {
            onNewRow(*this, at);
        } catch (...) {
            cancel();
            throw;
        }
    }
    return at;
}

void CachedDataset::edit(int row)
{
    checkWritable();
    checkRow(row);
    if (m_editRow == row)
        return;
    if (isEditing()) {
        const quint64 id = m_rows[row].id; // the after-post hook may change the rows
        post();
        row = rowOfId(id);
        if (row < 0)
            throw std::logic_error("the row to edit went away while the previous one was posted");
    }
    m_editRow = row;
    m_inserting = false;
    m_before = m_rows[row].values;
}

void CachedDataset::setValue(int row, int field, const QVariant &value)
{
    checkWritable();
    checkRow(row);
    checkField(field);
    if (isCalculated(field))
        throw std::logic_error("field " + fieldName(field).toStdString() + " is calculated");
    const fb::Column &column = m_columns[field];
    const QVariant v = coerceValue(value, column.type, column.length);
    if (m_editRow != row) {
        edit(row);
        row = m_editRow;
    }
    m_rows[row].values[field] = v;
    emitRowChanged(row); // calculated fields may follow the value
}

void CachedDataset::setValue(int row, const QString &field, const QVariant &value)
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    setValue(row, index, value);
}

void CachedDataset::post()
{
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this, m_editRow);
    const int row = m_editRow;
    const Row &r = m_rows[row];
    if (m_inserting)
        m_log.append({Change::Insert, r.id, {}, {}, 0});
    else if (!sameValues(r.values, m_before))
        m_log.append({Change::Update, r.id, m_before, {}, 0});
    m_editRow = -1;
    m_before.clear();
    if (afterPost)
        afterPost(*this, row);
}

void CachedDataset::cancel()
{
    if (!isEditing())
        return;
    const int row = m_editRow;
    m_editRow = -1;
    if (m_inserting) {
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
    } else {
        m_rows[row].values = m_before;
        emitRowChanged(row);
    }
    m_before.clear();
}

void CachedDataset::remove(int row)
{
    checkWritable();
    checkRow(row);
    if (m_editRow == row) {
        const bool wasNew = m_inserting;
        cancel();
        if (wasNew)
            return;
    } else if (isEditing()) {
        const quint64 id = m_rows[row].id;
        post();
        row = rowOfId(id);
        if (row < 0)
            return;
    }
    m_log.append({Change::Delete, m_rows[row].id, {}, m_rows[row], row});
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

bool CachedDataset::undoLastChange()
{
    cancel();
    if (m_log.isEmpty())
        return false;
    const Change change = m_log.takeLast();
    ++m_logCuts;
    switch (change.kind) {
    case Change::Insert: {
        const int row = rowOfId(change.id);
        beginRemoveRows({}, row, row);
        m_rows.removeAt(row);
        endRemoveRows();
        break;
    }
    case Change::Update: {
        const int row = rowOfId(change.id);
        m_rows[row].values = change.before;
        emitRowChanged(row);
        break;
    }
    case Change::Delete: {
        const int row = std::min(change.position, int(m_rows.size()));
        beginInsertRows({}, row, row);
        m_rows.insert(row, change.removed);
        endInsertRows();
        break;
    }
    }
    return true;
}

} // namespace vz
