/*
 * Keeps a table of typed rows in memory and, when an index field is set, in that field's order by
 * valueLess, nulls first. open, createEmpty, close and empty replace the rows under a model reset.
 * Edits go through RecordBuffer, whose overrides here give new rows typed nulls, coerce each value
 * to its field and, after a post, move the row to its place by the index. setStoredRow and
 * insertStoredRow take values without an edit or hooks and coerce them directly; the first leaves
 * the row where it is, and the second inserts it in order.
 */
#include "data/tables/LocalTable.h"

#include "data/tables/CachedDatasetValue.h"

#include <algorithm>

namespace vz {

namespace {

// The types encode and decode can write to the file; the constructor refuses any other.
bool supportedType(QMetaType::Type type)
{
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return true;
    default:
        return false;
    }
}

} // namespace

LocalTable::LocalTable(const QList<LocalField> &fields, QObject *parent)
    : RecordBuffer(parent)
    , m_fields(fields)
{
    for (const LocalField &f : m_fields) {
        if (!supportedType(f.type))
            throw std::invalid_argument(
                "local table field " + f.name.toStdString() + " has a type that cannot be stored");
        // Tab and line feed separate the parts of a field line in the file, so names holding them
        // are refused, as is an empty name.
        if (f.name.isEmpty() || f.name.contains(u'\t') || f.name.contains(u'\n'))
            throw std::invalid_argument("unusable local table field name");
    }
}

void LocalTable::setIndexField(const QString &field)
{
    // An empty name clears the index (-1); an unknown name throws before anything changes.
    const int index = field.isEmpty() ? -1 : fieldIndex(field);
    if (!field.isEmpty() && index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    // A pending edit is posted first, so it is settled before the rows are re-sorted under the
    // model reset.
    if (isEditing())
        post();
    beginResetModel();
    m_indexField = index;
    sortRows();
    endResetModel();
}

void LocalTable::sortRows()
{
    if (m_indexField < 0)
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Row &a, const Row &b) {
        return valueLess(a.values[m_indexField], b.values[m_indexField]);
    });
}

void LocalTable::open()
{
    if (m_open)
        return;
    const QList<QVariantList> values = readFile(); // throws, leaving the table closed and empty
    beginResetModel();
    m_rows.clear();
    for (const QVariantList &v : values)
        m_rows.append(Row { m_nextId++, v, {} });
    sortRows();
    m_editRow = -1;
    m_open = true;
    endResetModel();
}

void LocalTable::createEmpty()
{
    beginResetModel();
    m_rows.clear();
    m_editRow = -1;
    m_open = true;
    endResetModel();
}

void LocalTable::close()
{
    beginResetModel();
    m_rows.clear();
    m_editRow = -1;
    m_open = false;
    endResetModel();
}

void LocalTable::empty()
{
    checkOpen();
    beginResetModel();
    m_rows.clear();
    m_editRow = -1;
    endResetModel();
}

int LocalTable::locate(const QString &field, const QVariant &value) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    // The sought value is coerced like a stored one, so text "5" finds an Int 5; a value that
    // cannot be coerced throws.
    const QVariant wanted = coerceValue(value, m_fields[index].type, m_fields[index].maxLength);
    for (int row = 0; row < m_rows.size(); ++row) {
        if (valueEqual(m_rows[row].values[index], wanted))
            return row;
    }
    return -1;
}

int LocalTable::append(const QVariantList &values)
{
    if (values.size() > m_fields.size())
        throw std::invalid_argument("more values than fields");
    const int row = append();
    // Any failure, in coercion or in beforePost, cancels the new row and rethrows, so no
    // half-filled row stays.
    try {
        for (int i = 0; i < values.size(); ++i)
            setValue(row, i, values[i]);
        return post();
    } catch (...) {
        cancel();
        throw;
    }
}

QVariantList LocalTable::newRowValues() const
{
    QVariantList values;
    for (const LocalField &f : m_fields)
        values.append(nullValue(f.type));
    return values;
}

void LocalTable::runOnNewRow(int row)
{
    if (onNewRow)
        onNewRow(*this, row);
}

void LocalTable::runBeforePost(int row)
{
    if (beforePost)
        beforePost(*this, row);
}

QVariant LocalTable::heldValue(int field, const QVariant &value) const
{
    return coerceValue(value, m_fields[field].type, m_fields[field].maxLength);
}

int LocalTable::posted(int row, bool, const QVariantList &)
{
    // Only the index matters here: the posted row moves to its place, and its new number is
    // returned.
    const int place = placeFor(row);
    moveRow(row, place);
    return place;
}

QVariantList LocalTable::coerced(const QVariantList &values) const
{
    if (values.size() > m_fields.size())
        throw std::invalid_argument("more values than fields");
    QVariantList out;
    // Missing trailing values are coerced from an invalid QVariant, so they become typed nulls.
    for (int i = 0; i < m_fields.size(); ++i)
        out.append(coerceValue(
            i < values.size() ? values[i] : QVariant(), m_fields[i].type, m_fields[i].maxLength));
    return out;
}

void LocalTable::setStoredRow(int row, const QVariantList &values)
{
    checkRow(row);
    if (row == m_editRow)
        throw std::logic_error("the row is being edited");
    // Overwritten without hooks and without moving, even when its index key changes.
    m_rows[row].values = coerced(values);
    emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
}

int LocalTable::insertStoredRow(const QVariantList &values)
{
    checkOpen();
    const Row r { m_nextId++, coerced(values), {} };
    int place = m_rows.size();
    if (m_indexField >= 0) {
        place = 0;
        for (const Row &other : m_rows) {
            // Counts every row whose key is not greater, so the new row goes after equal keys:
            // keys 1, 2, 2, 3 and a new 2 give place 3.
            if (!valueLess(r.values[m_indexField], other.values[m_indexField]))
                ++place;
        }
    }
    beginInsertRows({}, place, place);
    m_rows.insert(place, r);
    // The row being edited shifts down when the new row goes at or before it, so m_editRow still
    // names the same row.
    if (m_editRow >= place)
        ++m_editRow;
    endInsertRows();
    return place;
}

void LocalTable::checkOpen() const
{
    if (!m_open)
        throw std::logic_error("local table " + m_fileName.toStdString() + " is not open");
}

// Where the row belongs among the others (which are in order): after every row whose key is
// not greater, so equal keys keep the order they were posted in.
int LocalTable::placeFor(int row) const
{
    if (m_indexField < 0)
        return row;
    const QVariant &key = m_rows[row].values[m_indexField];
    int place = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        // Keys 4, 3, 5 after row 0 was changed to 4: only the 3 is not greater, so the place is 1.
        if (i != row && !valueLess(key, m_rows[i].values[m_indexField]))
            ++place;
    }
    return place;
}

void LocalTable::moveRow(int from, int to)
{
    if (from == to)
        return;
    // Qt counts the destination before the row is taken out, so a move down passes to + 1: from 0
    // to 2 gives 3.
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_rows.move(from, to);
    endMoveRows();
}

} // namespace vz
