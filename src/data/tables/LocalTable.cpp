#include "data/tables/LocalTable.h"

#include "data/tables/CachedDatasetValue.h"

#include <algorithm>

namespace vz {

namespace {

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
    : QAbstractTableModel(parent), m_fields(fields)
{
    for (const LocalField &f : m_fields) {
        if (!supportedType(f.type))
            throw std::invalid_argument("local table field " + f.name.toStdString()
                                        + " has a type that cannot be stored");
        if (f.name.isEmpty() || f.name.contains(u'\t') || f.name.contains(u'\n'))
            throw std::invalid_argument("unusable local table field name");
    }
}

void LocalTable::setIndexField(const QString &field)
{
    const int index = field.isEmpty() ? -1 : fieldIndex(field);
    if (!field.isEmpty() && index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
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

void LocalTable::setDisplayFormat(const QString &field, const QString &format)
{
    m_formats.insert(field, format);
}

void LocalTable::open()
{
    if (m_open)
        return;
    const QList<QVariantList> values = readFile(); // throws, leaving the table closed and empty
    beginResetModel();
    m_rows.clear();
    for (const QVariantList &v : values)
        m_rows.append(Row{m_nextId++, v});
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

int LocalTable::fieldIndex(const QString &name) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name == name)
            return i;
    }
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant LocalTable::value(int row, int field) const
{
    checkRow(row);
    if (field < 0 || field >= m_fields.size())
        throw std::out_of_range("no field " + std::to_string(field));
    return m_rows[row].values[field];
}

QVariant LocalTable::value(int row, const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    return value(row, index);
}

int LocalTable::locate(const QString &field, const QVariant &value) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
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
    try {
        for (int i = 0; i < values.size(); ++i)
            setValue(row, i, values[i]);
        return post();
    } catch (...) {
        cancel();
        throw;
    }
}

int LocalTable::append()
{
    checkOpen();
    if (isEditing())
        post();
    const int row = m_rows.size();
    Row r{m_nextId++, {}};
    for (const LocalField &f : m_fields)
        r.values.append(nullValue(f.type));
    beginInsertRows({}, row, row);
    m_rows.append(r);
    endInsertRows();
    m_editRow = row;
    m_inserting = true;
    m_before.clear();
    if (onNewRow)
        onNewRow(*this, row);
    return row;
}

void LocalTable::edit(int row)
{
    checkRow(row);
    if (m_editRow == row)
        return;
    if (isEditing()) {
        const quint64 id = m_rows[row].id; // posting may move rows
        post();
        row = rowOfId(id);
    }
    m_editRow = row;
    m_inserting = false;
    m_before = m_rows[row].values;
}

void LocalTable::setValue(int row, int field, const QVariant &value)
{
    checkRow(row);
    if (field < 0 || field >= m_fields.size())
        throw std::out_of_range("no field " + std::to_string(field));
    const QVariant v = coerceValue(value, m_fields[field].type, m_fields[field].maxLength);
    if (m_editRow != row) {
        const quint64 id = m_rows[row].id;
        edit(row);
        row = rowOfId(id);
    }
    m_rows[row].values[field] = v;
    const QModelIndex cell = index(row, field);
    emit dataChanged(cell, cell);
}

void LocalTable::setValue(int row, const QString &field, const QVariant &value)
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    setValue(row, index, value);
}

int LocalTable::post()
{
    if (!isEditing())
        return -1;
    if (beforePost)
        beforePost(*this, m_editRow);
    const int row = m_editRow;
    m_editRow = -1;
    m_before.clear();
    const int place = placeFor(row);
    moveRow(row, place);
    emit editFinished();
    return place;
}

void LocalTable::cancel()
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
        emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
    }
    m_before.clear();
    emit editFinished();
}

QVariantList LocalTable::coerced(const QVariantList &values) const
{
    if (values.size() > m_fields.size())
        throw std::invalid_argument("more values than fields");
    QVariantList out;
    for (int i = 0; i < m_fields.size(); ++i)
        out.append(coerceValue(i < values.size() ? values[i] : QVariant(), m_fields[i].type,
                               m_fields[i].maxLength));
    return out;
}

void LocalTable::setStoredRow(int row, const QVariantList &values)
{
    checkRow(row);
    if (row == m_editRow)
        throw std::logic_error("the row is being edited");
    m_rows[row].values = coerced(values);
    emit dataChanged(index(row, 0), index(row, m_fields.size() - 1));
}

int LocalTable::insertStoredRow(const QVariantList &values)
{
    checkOpen();
    const Row r{m_nextId++, coerced(values)};
    int place = m_rows.size();
    if (m_indexField >= 0) {
        place = 0;
        for (const Row &other : m_rows) {
            if (!valueLess(r.values[m_indexField], other.values[m_indexField]))
                ++place;
        }
    }
    beginInsertRows({}, place, place);
    m_rows.insert(place, r);
    if (m_editRow >= place)
        ++m_editRow;
    endInsertRows();
    return place;
}

void LocalTable::remove(int row)
{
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
    }
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void LocalTable::checkOpen() const
{
    if (!m_open)
        throw std::logic_error("local table " + m_fileName.toStdString() + " is not open");
}

void LocalTable::checkRow(int row) const
{
    checkOpen();
    if (row < 0 || row >= m_rows.size())
        throw std::out_of_range("no row " + std::to_string(row));
}

int LocalTable::rowOfId(quint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return i;
    }
    return -1;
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
        if (i != row && !valueLess(key, m_rows[i].values[m_indexField]))
            ++place;
    }
    return place;
}

void LocalTable::moveRow(int from, int to)
{
    if (from == to)
        return;
    beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_rows.move(from, to);
    endMoveRows();
}

int LocalTable::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LocalTable::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant LocalTable::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= m_fields.size())
        return {};
    const QVariant &v = m_rows[index.row()].values[index.column()];
    if (role == Qt::EditRole)
        return v;
    if (role == Qt::DisplayRole)
        return displayValue(v, m_formats.value(m_fields[index.column()].name));
    return {};
}

bool LocalTable::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    try {
        setValue(index.row(), index.column(), value);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

Qt::ItemFlags LocalTable::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return QAbstractTableModel::flags(index);
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

QVariant LocalTable::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < m_fields.size())
        return m_fields[section].name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool LocalTable::submit()
{
    try {
        post();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void LocalTable::revert()
{
    cancel();
}

} // namespace vz
