/*
 * Keeps every row of a select in memory as an item model, with writes aimed at a single table.
 * open reads rows and column descriptions through the attachment source and works out which
 * columns come from that table and which of those are the key fields; a dataset without a table is
 * read-only. Calculated and lookup fields are numbered after the database columns and computed on
 * each read. Pending changes live in m_log: setSql refuses while it holds any, open and close
 * discard it and count each discard in m_logCuts, and refresh declines to reload over it.
 */
#include "data/tables/CachedDataset.h"

#include "data/Connexio.h"

#include <QPointer>

#include <stdexcept>

namespace vz {

CachedDataset::CachedDataset(const QString &sql, const QString &table, const QStringList &keyFields,
    AttachmentSource attachment, QObject *parent)
    : RecordBuffer(parent)
    , m_sql(sql)
    , m_table(table)
    , m_keyFields(keyFields)
    , m_attachment(std::move(attachment))
{
    // Accept the name with or without its SQL quotes.
    if (m_table.size() >= 2 && m_table.startsWith(u'"') && m_table.endsWith(u'"'))
        m_table = m_table.mid(1, m_table.size() - 2)
                      .replace(QLatin1String("\"\""), QLatin1String("\""));
}

CachedDataset::CachedDataset(const QString &sql, const QString &table, const QStringList &keyFields,
    Connexio &connexio, QObject *parent)
    : CachedDataset(
        sql, table, keyFields, [&connexio]() -> fb::Attachment & { return connexio.attachment(); },
        parent)
{ }

CachedDataset::~CachedDataset()
{
    dropFetch();
}

void CachedDataset::setSql(const QString &sql)
{
    if (!m_log.isEmpty())
        throw std::logic_error("the dataset has changes that are not applied");
    // Closing and clearing the column lists makes the next open read the description of the new
    // select.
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
        // Writable columns are those whose source relation is the dataset's table; columns from
        // other relations stay read-only.
        if (!m_table.isEmpty() && columns[i].relation == m_table)
            writable.append(i);
    }
    QList<int> keys;
    for (const QString &key : m_keyFields) {
        int found = -1;
        for (int i : writable) {
            // Keys are searched only among writable columns, and with two columns of the same name
            // the later one wins.
            if (columns[i].name == key)
                found = i;
        }
        if (found < 0)
            throw std::logic_error("key field " + key.toStdString() + " is not a column of "
                + m_table.toStdString() + " in the dataset's select");
        keys.append(found);
    }
    // Every check runs before the reset and before any member changes, so a failing open leaves
    // the model as it was.
    if (!m_table.isEmpty() && keys.isEmpty())
        throw std::logic_error("a dataset that writes needs key fields");
    beginResetModel();
    m_columns = std::move(columns);
    m_writable = std::move(writable);
    m_keys = std::move(keys);
    m_rows = std::move(rows);
    // Throwing away a log that still held changes adds one to m_logCuts.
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
    // Returns false instead of throwing while an edit or pending changes exist, and leaves the
    // rows as they are.
    if (isEditing() || !m_log.isEmpty())
        return false;
    QList<fb::Column> columns;
    // Only the rows are replaced and the freshly read columns are dropped, so the select's columns
    // are assumed unchanged.
    QList<Row> rows = load(columns, within);
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

QString CachedDataset::fieldName(int field) const
{
    checkField(field);
    // Database columns come first, then calculated ones: with three columns, field 4 is the second
    // calculated field.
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
    // Calculated values are computed on every read and never stored.
    if (isCalculated(field))
        return m_calculated[field - m_columns.size()].calculation(*this, row);
    return m_rows[row].values[field];
}

void CachedDataset::addCalculatedField(const QString &name, Calculation calculation)
{
    const int column = fieldCount();
    // The new field takes the next column index and is announced to views as an inserted column.
    beginInsertColumns({}, column, column);
    m_calculated.append({ name, std::move(calculation) });
    endInsertColumns();
}

void CachedDataset::addLookupField(const QString &name, const QString &keyField,
    CachedDataset &other, const QString &otherKey, const QString &otherResult)
{
    // QPointer turns null once the other dataset is destroyed, and the lookup then gives an
    // invalid value.
    QPointer<CachedDataset> source(&other);
    addCalculatedField(name, [=](const CachedDataset &self, int row) -> QVariant {
        if (!source || !source->isOpen())
            return {};
        // Each read runs locate on the other dataset, a linear scan over its rows.
        const int found = source->locate(otherKey, self.value(row, keyField));
        return found < 0 ? QVariant() : source->value(found, otherResult);
    });
    // The shown text follows changes in the other dataset.
    auto refreshColumn = [this, name]() {
        // Looked up by name at each signal rather than captured, so it follows the field's current
        // position.
        const int column = fieldIndex(name);
        if (column >= 0 && !m_rows.isEmpty())
            emit dataChanged(index(0, column), index(int(m_rows.size()) - 1, column));
    };
    connect(&other, &QAbstractItemModel::modelReset, this, refreshColumn);
    connect(&other, &QAbstractItemModel::dataChanged, this, refreshColumn);
    connect(&other, &QAbstractItemModel::rowsInserted, this, refreshColumn);
    connect(&other, &QAbstractItemModel::rowsRemoved, this, refreshColumn);
}

int CachedDataset::locate(const QString &field, const QVariant &value) const
{
    if (m_fetch)
        const_cast<CachedDataset *>(this)->fetchAll(); // a row not read yet may be the one
    const int index = fieldIndex(field);
    if (index < 0)
        throw std::invalid_argument("no field " + field.toStdString());
    QVariant wanted = value;
    // Calculated fields compare the value as given; database fields compare it after conversion to
    // the column's type.
    if (!isCalculated(index)) {
        try {
            wanted = coerceValue(value, m_columns[index].type);
        } catch (const std::invalid_argument &) {
            return -1; // no row can hold a value of another kind
        }
    }
    // A linear scan in which the first matching row wins, so later duplicates are never returned.
    for (int row = 0; row < m_rows.size(); ++row) {
        if (valueEqual(this->value(row, index), wanted))
            return row;
    }
    return -1;
}

void CachedDataset::checkOpen() const
{
    if (!m_open)
        throw std::logic_error("the dataset is not open");
}

void CachedDataset::checkEditable() const
{
    checkOpen();
    // A dataset without a table refuses every edit, even while it is open.
    if (m_table.isEmpty())
        throw std::logic_error("the dataset is read-only");
}

bool CachedDataset::isWritable(int field) const
{
    return m_writable.contains(field);
}

} // namespace vz
