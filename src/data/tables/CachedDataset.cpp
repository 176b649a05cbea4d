#include "data/tables/CachedDataset.h"

#include "data/Connexio.h"

#include <QPointer>

#include <stdexcept>

namespace vz {

CachedDataset::CachedDataset(const QString &sql, const QString &table,
                             const QStringList &keyFields, AttachmentSource attachment,
                             QObject *parent)
    : QAbstractTableModel(parent), m_sql(sql), m_table(table), m_keyFields(keyFields),
      m_attachment(std::move(attachment))
{
    // Accept the name with or without its SQL quotes.
    if (m_table.size() >= 2 && m_table.startsWith(u'"') && m_table.endsWith(u'"'))
        m_table = m_table.mid(1, m_table.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
}

CachedDataset::CachedDataset(const QString &sql, const QString &table,
                             const QStringList &keyFields, Connexio &connexio, QObject *parent)
    : CachedDataset(sql, table, keyFields, [&connexio]() -> fb::Attachment & {
          return connexio.attachment();
      }, parent)
{
}

CachedDataset::~CachedDataset()
{
    dropFetch();
}

void CachedDataset::setSql(const QString &sql)
{
    if (!m_log.isEmpty())
        throw std::logic_error("the dataset has changes that are not applied");
    close();
    beginResetModel();
    m_sql = sql;
    m_columns.clear();
    m_writable.clear();
    m_keys.clear();
    endResetModel();
}

void CachedDataset::open(fb::Transaction *within)
{
    if (m_open)
        return;
    QList<fb::Column> columns;
    QList<Row> rows = load(columns, within);
    QList<int> writable;
    for (int i = 0; i < columns.size(); ++i) {
        if (!m_table.isEmpty() && columns[i].relation == m_table)
            writable.append(i);
    }
    QList<int> keys;
    for (const QString &key : m_keyFields) {
        int found = -1;
        for (int i : writable) {
            if (columns[i].name == key)
                found = i;
        }
        if (found < 0)
            throw std::logic_error("key field " + key.toStdString() + " is not a column of "
                                   + m_table.toStdString() + " in the dataset's select");
        keys.append(found);
    }
    if (!m_table.isEmpty() && keys.isEmpty())
        throw std::logic_error("a dataset that writes needs key fields");
    beginResetModel();
    m_columns = std::move(columns);
    m_writable = std::move(writable);
    m_keys = std::move(keys);
    m_rows = std::move(rows);
    if (!m_log.isEmpty())
        ++m_logCuts;
    m_log.clear();
    m_editRow = -1;
    m_open = true;
    endResetModel();
}

void CachedDataset::close()
{
    dropFetch();
    beginResetModel();
    m_rows.clear();
    if (!m_log.isEmpty())
        ++m_logCuts;
    m_log.clear();
    m_editRow = -1;
    m_before.clear();
    m_open = false;
    endResetModel();
}

bool CachedDataset::refresh(fb::Transaction *within)
{
    if (!m_open) {
        open(within);
        return true;
    }
    if (isEditing() || !m_log.isEmpty())
        return false;
    QList<fb::Column> columns;
    QList<Row> rows = load(columns, within);
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

int CachedDataset::fieldIndex(const QString &name) const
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

const QString &CachedDataset::fieldName(int field) const
{
    checkField(field);
    return isCalculated(field) ? m_calculated[field - m_columns.size()].name
                               : m_columns[field].name;
}

QStringList CachedDataset::fieldNames() const
{
    QStringList names;
    for (const fb::Column &c : m_columns)
        names.append(c.name);
    for (const Calculated &c : m_calculated)
        names.append(c.name);
    return names;
}

QMetaType::Type CachedDataset::fieldType(int field) const
{
    checkField(field);
    return isCalculated(field) ? QMetaType::UnknownType : m_columns[field].type;
}

int CachedDataset::fieldLength(int field) const
{
    checkField(field);
    return isCalculated(field) ? 0 : m_columns[field].length;
}

QVariant CachedDataset::value(int row, int field) const
{
    checkRow(row);
    checkField(field);
    if (isCalculated(field))
        return m_calculated[field - m_columns.size()].calculation(*this, row);
    return m_rows[row].values[field];
}

QVariant CachedDataset::value(int row, const QString &field) const
{
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    return value(row, index);
}

void CachedDataset::addCalculatedField(const QString &name, Calculation calculation)
{
    const int column = fieldCount();
    beginInsertColumns({}, column, column);
    m_calculated.append({name, std::move(calculation)});
    endInsertColumns();
}

void CachedDataset::addLookupField(const QString &name, const QString &keyField,
                                   CachedDataset &other, const QString &otherKey,
                                   const QString &otherResult)
{
    QPointer<CachedDataset> source(&other);
    addCalculatedField(name, [=](const CachedDataset &self, int row) -> QVariant {
        if (!source || !source->isOpen())
            return {};
        const int found = source->locate(otherKey, self.value(row, keyField));
        return found < 0 ? QVariant() : source->value(found, otherResult);
    });
    // The shown text follows changes in the other dataset.
    auto refreshColumn = [this, name]() {
        const int column = fieldIndex(name);
        if (column >= 0 && !m_rows.isEmpty())
            emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
    };
    connect(&other, &QAbstractItemModel::modelReset, this, refreshColumn);
    connect(&other, &QAbstractItemModel::dataChanged, this, refreshColumn);
    connect(&other, &QAbstractItemModel::rowsInserted, this, refreshColumn);
    connect(&other, &QAbstractItemModel::rowsRemoved, this, refreshColumn);
}

void CachedDataset::setDisplayFormat(const QString &field, const QString &format)
{
    m_formats.insert(field, format);
}

int CachedDataset::locate(const QString &field, const QVariant &value) const
{
    if (m_fetch)
        const_cast<CachedDataset *>(this)->fetchAll(); // a row not read yet may be the one
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    QVariant wanted = value;
    if (!isCalculated(index)) {
        try {
            wanted = coerceValue(value, m_columns[index].type);
        } catch (const std::invalid_argument &) {
            return -1; // no row can hold a value of another kind
        }
    }
    for (int row = 0; row < m_rows.size(); ++row) {
        if (valueEqual(this->value(row, index), wanted))
            return row;
    }
    return -1;
}

void CachedDataset::checkWritable() const
{
    if (!m_open)
        throw std::logic_error("the dataset is not open");
    if (m_table.isEmpty())
        throw std::logic_error("the dataset is read-only");
}

void CachedDataset::checkRow(int row) const
{
    if (!m_open)
        throw std::logic_error("the dataset is not open");
    if (row < 0 || row >= m_rows.size())
        throw std::out_of_range("no row " + std::to_string(row));
}

void CachedDataset::checkField(int field) const
{
    if (field < 0 || field >= fieldCount())
        throw std::out_of_range("no field " + std::to_string(field));
}

int CachedDataset::rowOfId(quint64 id) const
{
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return i;
    }
    return -1;
}

bool CachedDataset::isWritable(int field) const
{
    return m_writable.contains(field);
}

void CachedDataset::emitRowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, fieldCount() - 1));
}

int CachedDataset::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CachedDataset::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : fieldCount();
}

QVariant CachedDataset::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size() || index.column() >= fieldCount())
        return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return {};
    QVariant v;
    try {
        v = value(index.row(), index.column());
    } catch (const std::exception &) {
        return {}; // a calculation that fails shows nothing rather than unwinding through a view
    }
    if (role == Qt::EditRole)
        return v;
    return displayValue(v, m_formats.value(fieldName(index.column())));
}

bool CachedDataset::setData(const QModelIndex &index, const QVariant &value, int role)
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

Qt::ItemFlags CachedDataset::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && isWritable(index.column()))
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant CachedDataset::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0
        && section < fieldCount())
        return fieldName(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CachedDataset::submit()
{
    try {
        post();
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void CachedDataset::revert()
{
    cancel();
}

} // namespace vz
