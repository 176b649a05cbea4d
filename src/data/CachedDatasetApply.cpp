// Reading the rows of a CachedDataset and applying its change log.
#include "data/CachedDataset.h"

#include <QSet>

#include <stdexcept>

namespace vz {

namespace {

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(u'"', QLatin1String("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QList<CachedDataset::Row> CachedDataset::load(QList<fb::Column> &columns, fb::Transaction *within)
{
    dropFetch();
    // A read in a transaction of its own is simply read again on a new attachment when the
    // old one turns out to be cut; within the caller's transaction the caller decides.
    if (within)
        return loadOnce(columns, within);
    try {
        return loadOnce(columns, nullptr);
    } catch (const fb::DbError &error) {
        if (!error.isConnectionLost())
            throw;
    }
    return loadOnce(columns, nullptr);
}

QList<CachedDataset::Row> CachedDataset::loadOnce(QList<fb::Column> &columns, fb::Transaction *within)
{
    fb::Attachment &att = m_attachment();
    fb::Statement &statement = att.prepare(m_sql);
    std::unique_ptr<fb::Transaction> own;
    if (!within)
        own = att.begin(true);
    fb::Transaction &tr = within ? *within : *own;
    std::unique_ptr<fb::Cursor> cursor = statement.open(tr, m_params.bind(statement.paramNames()));
    columns = statement.columns();
    QList<Row> rows;
    // Only a transaction of our own can stay open for the rest.
    const int limit = within ? 0 : m_fetchSize;
    Row row;
    while ((limit == 0 || rows.size() < limit) && readRow(*cursor, row))
        rows.append(std::move(row));
    if (limit > 0 && rows.size() == limit) {
        m_fetchTr = std::move(own);
        m_fetchCursor = std::move(cursor);
        return rows;
    }
    cursor.reset();
    if (own)
        own->commit();
    return rows;
}

bool CachedDataset::readRow(fb::Cursor &cursor, Row &row)
{
    if (!cursor.next())
        return false;
    const int count = cursor.columnCount();
    row = Row();
    row.id = m_nextId++;
    row.values.reserve(count);
    for (int i = 0; i < count; ++i)
        row.values.append(cursor.value(i));
    row.original = row.values;
    return true;
}

void CachedDataset::dropFetch()
{
    m_fetchCursor.reset();
    if (m_fetchTr) {
        try {
            if (m_fetchTr->isActive())
                m_fetchTr->commit();
        } catch (const fb::DbError &) {
            // A read-only transaction: nothing is lost with it.
        }
        m_fetchTr.reset();
    }
}

bool CachedDataset::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_fetchCursor != nullptr;
}

void CachedDataset::fetchMore(const QModelIndex &parent)
{
    // A view (or a model checker) may ask for more while rows are being inserted.
    if (parent.isValid() || !m_fetchCursor || m_fetching)
        return;
    m_fetching = true;
    QList<Row> rows;
    bool end = false;
    try {
        Row row;
        while (rows.size() < qMax(1, m_fetchSize)) {
            if (!readRow(*m_fetchCursor, row)) {
                end = true;
                break;
            }
            rows.append(std::move(row));
        }
    } catch (const fb::DbError &) {
        end = true; // the rest cannot be read; what was read stays
    }
    if (end)
        dropFetch();
    if (!rows.isEmpty()) {
        const int at = int(m_rows.size());
        beginInsertRows({}, at, at + int(rows.size()) - 1);
        m_rows.append(rows);
        endInsertRows();
    }
    m_fetching = false;
}

void CachedDataset::fetchAll()
{
    const int size = m_fetchSize;
    m_fetchSize = 1 << 30;
    while (m_fetchCursor)
        fetchMore();
    m_fetchSize = size;
}

bool CachedDataset::applyUpdates()
{
    if (isEditing())
        post();
    if (m_log.isEmpty())
        return true;
    QHash<quint64, QVariantList> returned;
    fb::Attachment *att = nullptr;
    try {
        att = &m_attachment();
    } catch (const fb::DbError &error) {
        // No connection: reported like a refused row, every change stays logged.
        if (m_reconcile)
            m_reconcile(error, -1);
        return false;
    }
    Sent sent = sendChanges(*att, returned, true);
    if (sent == Sent::Cut) {
        // The first save after a server restart meets the dead attachment: attach again and
        // send once more; only a server that is still gone is reported.
        try {
            att = &m_attachment();
            sent = sendChanges(*att, returned, false);
        } catch (const fb::DbError &error) {
            if (m_reconcile)
                m_reconcile(error, -1);
            return false;
        }
    }
    if (sent != Sent::Stored)
        return false;
    for (Row &row : m_rows) {
        const auto it = returned.constFind(row.id);
        if (it != returned.constEnd()) {
            for (int i = 0; i < m_writable.size(); ++i)
                row.values[m_writable[i]] = it.value().at(i);
        }
        row.original = row.values;
    }
    m_log.clear();
    if (!returned.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, fieldCount() - 1));
    return true;
}

// Deletes go first, so a key freed here can be taken by a row added here; then each row that
// was added or changed, once, with its values as they stand now, in the order of its first
// change.
CachedDataset::Sent CachedDataset::sendChanges(fb::Attachment &att,
                                               QHash<quint64, QVariantList> &returned, bool mayRetry)
{
    QSet<quint64> added;
    QSet<quint64> seen;
    QList<const Change *> deletes;
    QList<quint64> order;
    for (const Change &change : m_log) {
        if (change.kind == Change::Insert)
            added.insert(change.id);
        if (change.kind == Change::Delete) {
            if (!added.contains(change.id))
                deletes.append(&change);
        } else if (!seen.contains(change.id)) {
            seen.insert(change.id);
            order.append(change.id);
        }
    }

    std::unique_ptr<fb::Transaction> tr;
    int reportRow = -1;
    bool committing = false;
    try {
        tr = att.begin(false);
        for (const Change *change : deletes)
            deleteRow(att, *tr, change->removed);
        for (quint64 id : order) {
            reportRow = rowOfId(id);
            if (reportRow < 0)
                continue; // added or changed, then deleted
            if (added.contains(id))
                returned.insert(id, insertRow(att, *tr, m_rows[reportRow]));
            else
                updateRow(att, *tr, m_rows[reportRow]);
        }
        reportRow = -1;
        committing = true; // a cut during the commit leaves its outcome unknown: no retry
        tr->commit();
    } catch (const fb::DbError &error) {
        returned.clear();
        try {
            if (tr && tr->isActive())
                tr->rollback();
        } catch (const fb::DbError &) {
            // The connection itself failed; the engine drops the transaction.
        }
        if (mayRetry && !committing && error.isConnectionLost())
            return Sent::Cut;
        if (m_reconcile)
            m_reconcile(error, reportRow);
        return Sent::Refused;
    }
    return Sent::Stored;
}

QString CachedDataset::insertSql(const QList<bool> &given) const
{
    // Columns not given are left out, so the table's defaults and triggers decide them.
    QStringList names;
    QStringList marks;
    QStringList all;
    for (int w = 0; w < m_writable.size(); ++w) {
        all.append(quoted(m_columns[m_writable[w]].name));
        if (!given[w])
            continue;
        names.append(all.last());
        marks.append(QStringLiteral("?"));
    }
    QString sql = QStringLiteral("insert into %1 ").arg(quoted(m_table));
    if (names.isEmpty())
        sql += QStringLiteral("default values");
    else
        sql += QStringLiteral("(%1) values (%2)").arg(names.join(u", "), marks.join(u", "));
    return sql + QStringLiteral(" returning ") + all.join(u", ");
}

QVariantList CachedDataset::insertRow(fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QList<bool> given;
    QVariantList params;
    for (int field : m_writable) {
        given.append(!row.values[field].isNull());
        if (given.last())
            params.append(row.values[field]);
    }
    fb::Statement &insert = att.prepare(insertSql(given));
    insert.execute(tr, params);
    QVariantList stored;
    for (int w = 0; w < m_writable.size(); ++w)
        stored.append(insert.output(w));
    return stored;
}

void CachedDataset::updateRow(fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QStringList sets;
    QVariantList params;
    for (int field : m_writable) {
        if (valueEqual(row.values[field], row.original[field]))
            continue;
        sets.append(quoted(m_columns[field].name) + QStringLiteral(" = ?"));
        params.append(row.values[field]);
    }
    if (sets.isEmpty())
        return; // edited back to what the database holds
    const QString where = keyCondition(params, row);
    const QString sql = QStringLiteral("update %1 set %2 where %3")
                            .arg(quoted(m_table), sets.join(u", "), where);
    if (att.prepare(sql).execute(tr, params) == 0)
        throw fb::DbError(QStringLiteral("The row to update is no longer in %1: another user "
                                         "changed or deleted it.").arg(m_table), 0, 0);
}

void CachedDataset::deleteRow(fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QVariantList params;
    const QString where = keyCondition(params, row);
    const QString sql = QStringLiteral("delete from %1 where %2").arg(quoted(m_table), where);
    if (att.prepare(sql).execute(tr, params) == 0)
        throw fb::DbError(QStringLiteral("The row to delete is no longer in %1: another user "
                                         "changed or deleted it.").arg(m_table), 0, 0);
}

QString CachedDataset::keyCondition(QVariantList &params, const Row &row) const
{
    QStringList parts;
    for (int field : m_keys) {
        parts.append(quoted(m_columns[field].name) + QStringLiteral(" = ?"));
        params.append(row.original[field]);
    }
    return parts.join(QLatin1String(" and "));
}

} // namespace vz
