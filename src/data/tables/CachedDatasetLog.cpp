// The record buffer and the change log of CachedDataset.
#include "data/tables/CachedDataset.h"

#include <stdexcept>

namespace vz {

namespace {

// True when both lists have the same length and each pair is valueEqual, so a null matches only a
// null; posted uses it to skip logging an edit that changed nothing.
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

void CachedDataset::prepareAppend()
{
    fetchAll(); // new rows go after every row of the select
}

QVariantList CachedDataset::newRowValues() const
{
    QVariantList values;
    // Each column starts as a typed null, so an empty cell of a new row still reports its column's
    // type.
    for (const fb::Column &c : m_columns)
        values.append(nullValue(c.type));
    return values;
}

void CachedDataset::runOnNewRow(int row)
{
    if (onNewRow)
        onNewRow(*this, row);
}

void CachedDataset::runBeforePost(int row)
{
    if (beforePost)
        beforePost(*this, row);
}

QVariant CachedDataset::heldValue(int field, const QVariant &value) const
{
    // A calculated field is refused with std::logic_error before its value is coerced.
    if (isCalculated(field))
        throw std::logic_error("field " + fieldName(field).toStdString() + " is calculated");
    const fb::Column &column = m_columns[field];
    return coerceValue(value, column.type, column.length);
}

int CachedDataset::posted(int row, bool inserted, const QVariantList &before)
{
    const quint64 id = m_rows[row].id;
    // An insert is logged by id alone; an update only when the values differ from `before`, which
    // the entry keeps for undo. The returned index is found again by id, not taken from `row`.
    if (inserted)
        m_log.append({ Change::Insert, id, {}, {}, 0 });
    else if (!sameValues(m_rows[row].values, before))
        m_log.append({ Change::Update, id, before, {}, 0 });
    if (afterPost)
        afterPost(*this, row);
    return rowOfId(id);
}

void CachedDataset::removing(int row)
{
    // A delete keeps the whole row and where it stood, so undo can put both back.
    m_log.append({ Change::Delete, m_rows[row].id, {}, m_rows[row], row });
}

bool CachedDataset::undoLastChange()
{
    // An edit in progress is dropped first, so undo acts only on posted changes; with an empty log
    // it returns false.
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
        // Fewer rows may remain than the logged position: position 5 with 3 rows left puts the row
        // back at 3, the end.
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
