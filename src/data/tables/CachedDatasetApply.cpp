// Reading the rows of a CachedDataset and applying its change log.
#include "data/tables/CachedDataset.h"

#include <QSet>

#include <atomic>

#include <stdexcept>

namespace vz {

namespace {

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(u'"', QLatin1String("\"\""));
    return u'"' + text + u'"';
}

// Where the work of a call stands; shared by the caller and the work, which may outlive a
// caller that gave it up.
struct CallState
{
    std::atomic<bool> started { false };
    std::atomic<bool> done { false };
};

// Marks the work done however it ends.
struct Done
{
    CallState &state;
    ~Done() { state.done = true; }
};

} // namespace

struct CachedDataset::Fetch
{
    std::unique_ptr<fb::Cursor> cursor;
    std::unique_ptr<fb::Transaction> transaction;

    // Ending talks to the server: only the work does it.
    void end() noexcept
    {
        try {
            cursor.reset();
        } catch (...) { }
        try {
            if (transaction && transaction->isActive())
                transaction->commit();
        } catch (const fb::DbError &) {
            // A read-only transaction: nothing is lost with it.
        }
        try {
            transaction.reset();
        } catch (...) { }
    }
    // One never ended is left to its attachment, which ends it when it goes: the window's
    // thread must not wait on the server to drop it.
    ~Fetch()
    {
        (void)cursor.release();
        (void)transaction.release();
    }
};

struct CachedDataset::Unsettled
{
    std::shared_ptr<Sending> sending;
    std::shared_ptr<CallState> state;
    qsizetype logSize = 0;
    quint64 logCuts = 0;
};

void CachedDataset::run(std::function<void()> work, bool quiet)
{
    if (m_runner)
        m_runner(std::move(work), quiet);
    else
        work();
}

QList<CachedDataset::Row> CachedDataset::load(QList<fb::Column> &columns, fb::Transaction *within)
{
    struct Read
    {
        QList<fb::Column> columns;
        QList<Row> rows;
        std::shared_ptr<Fetch> fetch;
    };
    auto read = std::make_shared<Read>();
    auto work = [read, old = std::exchange(m_fetch, nullptr), sql = m_sql, params = m_params,
                    attachment = m_attachment, within, limit = within ? 0 : m_fetchSize] {
        if (old)
            old->end();
        // A read in a transaction of its own is simply read again on a new attachment when the
        // old one turns out to be cut; within the caller's transaction the caller decides.
        try {
            loadOnce(
                sql, params, attachment, within, limit, read->columns, read->rows, read->fetch);
            return;
        } catch (const fb::DbError &error) {
            if (within || !error.isConnectionLost())
                throw;
        }
        read->rows.clear();
        loadOnce(sql, params, attachment, within, limit, read->columns, read->rows, read->fetch);
    };
    // Within the caller's transaction the caller already talks to the server on this thread.
    if (within)
        work();
    else
        run(std::move(work));
    for (Row &row : read->rows)
        row.id = m_nextId++;
    columns = std::move(read->columns);
    m_fetch = std::move(read->fetch);
    return std::move(read->rows);
}

void CachedDataset::loadOnce(const QString &sql, const ParamValues &params,
    const AttachmentSource &attachment, fb::Transaction *within, int limit,
    QList<fb::Column> &columns, QList<Row> &rows, std::shared_ptr<Fetch> &fetch)
{
    fb::Attachment &att = attachment();
    fb::Statement &statement = att.prepare(sql);
    std::unique_ptr<fb::Transaction> own;
    if (!within)
        own = att.begin(true);
    fb::Transaction &tr = within ? *within : *own;
    std::unique_ptr<fb::Cursor> cursor = statement.open(tr, params.bind(statement.paramNames()));
    columns = statement.columns();
    // Only a transaction of our own can stay open for the rest.
    Row row;
    while ((limit == 0 || rows.size() < limit) && readRow(*cursor, row))
        rows.append(std::move(row));
    if (limit > 0 && rows.size() == limit) {
        fetch = std::make_shared<Fetch>();
        fetch->cursor = std::move(cursor);
        fetch->transaction = std::move(own);
        return;
    }
    cursor.reset();
    if (own)
        own->commit();
}

bool CachedDataset::readRow(fb::Cursor &cursor, Row &row)
{
    if (!cursor.next())
        return false;
    const int count = cursor.columnCount();
    row = Row();
    row.values.reserve(count);
    for (int i = 0; i < count; ++i)
        row.values.append(cursor.value(i));
    row.original = row.values;
    return true;
}

void CachedDataset::dropFetch()
{
    std::shared_ptr<Fetch> fetch = std::exchange(m_fetch, nullptr);
    if (!fetch)
        return;
    try {
        run([fetch] { fetch->end(); }, true);
    } catch (const fb::DbError &) {
        // Ended by the work once the server answers, or left to the attachment.
    }
}

bool CachedDataset::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_fetch != nullptr;
}

void CachedDataset::fetchMore(const QModelIndex &parent)
{
    // A view (or a model checker) may ask for more while rows are being inserted. What cannot
    // be read is not there for the view; whoever needs every row asks fetchAll.
    if (!parent.isValid())
        (void)fetchRows(qMax(1, m_fetchSize));
}

void CachedDataset::fetchAll()
{
    while (m_fetch && !m_fetching) {
        if (std::optional<fb::DbError> error = fetchRows(1 << 30))
            throw *error;
    }
}

std::optional<fb::DbError> CachedDataset::fetchRows(int count)
{
    if (!m_fetch || m_fetching)
        return std::nullopt;
    m_fetching = true;
    struct Read
    {
        CallState state;
        QList<Row> rows;
        std::optional<fb::DbError> error;
    };
    auto read = std::make_shared<Read>();
    std::shared_ptr<Fetch> fetch = m_fetch;
    try {
        run([read, fetch, count] {
            read->state.started = true;
            Row row;
            try {
                while (fetch->cursor && read->rows.size() < count) {
                    if (readRow(*fetch->cursor, row))
                        read->rows.append(std::move(row));
                    else
                        fetch->end();
                }
            } catch (const fb::DbError &error) {
                read->error = error;
                fetch->end(); // the rest cannot be read; what was read stays
            }
        });
    } catch (const fb::DbError &error) {
        // Never begun (another call holds the connection): asked again later. Given up: where
        // the cursor stands is not known, so the rest is not read.
        if (read->state.started)
            m_fetch.reset();
        m_fetching = false;
        return error;
    }
    if (!fetch->cursor)
        m_fetch.reset();
    if (!read->rows.isEmpty()) {
        for (Row &row : read->rows)
            row.id = m_nextId++;
        const int at = int(m_rows.size());
        beginInsertRows({}, at, at + int(read->rows.size()) - 1);
        m_rows.append(read->rows);
        endInsertRows();
    }
    m_fetching = false;
    return read->error;
}

void CachedDataset::settle()
{
    if (!m_unsettled || !m_unsettled->state->done)
        return;
    const std::shared_ptr<Unsettled> u = std::exchange(m_unsettled, nullptr);
    const Sending &s = *u->sending;
    // Only while the log still begins with what was sent: an undo since then has taken a
    // change off that the database holds now, and a re-read shows it.
    if (s.sent != Sent::Stored || !m_open || m_logCuts != u->logCuts || m_log.size() < u->logSize)
        return;
    m_log.remove(0, u->logSize);
    for (const Row &sent : s.rows) {
        const int r = rowOfId(sent.id);
        if (r < 0)
            continue;
        Row &row = m_rows[r];
        QVariantList stored = sent.values;
        const auto it = s.returned.constFind(sent.id);
        for (int w = 0; it != s.returned.constEnd() && w < s.schema.writable.size(); ++w)
            stored[s.schema.writable[w]] = it.value().at(w);
        // A value changed since stays as it is now, to be sent with its own change.
        for (int f = 0; f < row.values.size() && f < stored.size(); ++f) {
            if (valueEqual(row.values[f], sent.values[f]))
                row.values[f] = stored[f];
        }
        row.original = stored;
        emitRowChanged(r);
    }
}

bool CachedDataset::applyUpdates()
{
    settle();
    if (isEditing())
        post();
    if (m_log.isEmpty())
        return true;
    auto sending = std::make_shared<Sending>();
    sending->schema = schema();
    sending->rows = m_rows;
    sending->log = m_log;
    sending->companion = m_companion;
    auto state = std::make_shared<CallState>();
    try {
        run([sending, state, attachment = m_attachment] {
            state->started = true;
            const Done done { *state };
            send(*sending, attachment);
        });
    } catch (const fb::DbError &error) {
        // Given up while the server did not answer: what it stores after all is taken off the
        // log by the next apply.
        if (state->started)
            m_unsettled = std::make_shared<Unsettled>(
                Unsettled { sending, state, m_log.size(), m_logCuts });
        // No connection: reported like a refused row, every change stays logged.
        if (m_reconcile)
            m_reconcile(error, -1);
        return false;
    }
    if (sending->sent != Sent::Stored) {
        if (m_reconcile && sending->error)
            m_reconcile(*sending->error, sending->reportRow);
        return false;
    }
    for (Row &row : m_rows) {
        const auto it = sending->returned.constFind(row.id);
        if (it != sending->returned.constEnd()) {
            for (int i = 0; i < m_writable.size(); ++i)
                row.values[m_writable[i]] = it.value().at(i);
        }
        row.original = row.values;
    }
    m_log.clear();
    if (!sending->returned.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, fieldCount() - 1));
    return true;
}

void CachedDataset::send(Sending &sending, const AttachmentSource &attachment)
{
    fb::Attachment *att = nullptr;
    try {
        att = &attachment();
    } catch (const fb::DbError &error) {
        sending.error = error;
        return;
    }
    sending.sent = sendChanges(sending, *att, true);
    if (sending.sent == Sent::Cut) {
        // The first save after a server restart meets the dead attachment: attach again and
        // send once more; only a server that is still gone is reported.
        try {
            att = &attachment();
            sending.sent = sendChanges(sending, *att, false);
        } catch (const fb::DbError &error) {
            sending.sent = Sent::Refused;
            sending.error = error;
            sending.reportRow = -1;
        }
    }
}

// Deletes go first, so a key freed here can be taken by a row added here; then each row that
// was added or changed, once, with its values as they stand now, in the order of its first
// change.
CachedDataset::Sent CachedDataset::sendChanges(Sending &sending, fb::Attachment &att, bool mayRetry)
{
    const Schema &schema = sending.schema;
    QSet<quint64> added;
    QSet<quint64> seen;
    QList<const Change *> deletes;
    QList<quint64> order;
    for (const Change &change : std::as_const(sending.log)) {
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
    const auto rowOf = [&sending](quint64 id) {
        for (int i = 0; i < sending.rows.size(); ++i) {
            if (sending.rows[i].id == id)
                return i;
        }
        return -1;
    };

    QHash<quint64, QVariantList> &returned = sending.returned;
    std::unique_ptr<fb::Transaction> tr;
    int reportRow = -1;
    bool committing = false;
    std::function<void()> undoCompanion;
    const auto byName = [&schema](const QVariantList &values) {
        QVariantMap map;
        for (int f = 0; f < schema.columns.size() && f < values.size(); ++f)
            map.insert(schema.columns[f].name, values[f]);
        return map;
    };
    try {
        tr = att.begin(false);
        for (const Change *change : deletes)
            deleteRow(schema, att, *tr, change->removed);
        for (quint64 id : order) {
            reportRow = rowOf(id);
            if (reportRow < 0)
                continue; // added or changed, then deleted
            if (added.contains(id))
                returned.insert(id, insertRow(schema, att, *tr, sending.rows[reportRow]));
            else
                updateRow(schema, att, *tr, sending.rows[reportRow]);
        }
        reportRow = -1;
        if (sending.companion) {
            QList<SentChange> sent;
            for (const Change *change : deletes)
                sent.append({ byName(change->removed.original), {} });
            for (quint64 id : order) {
                const int r = rowOf(id);
                if (r < 0)
                    continue;
                const Row &row = sending.rows[r];
                QVariantList after = row.values;
                const auto it = returned.constFind(id);
                for (int w = 0; it != returned.constEnd() && w < schema.writable.size(); ++w)
                    after[schema.writable[w]] = it.value().at(w);
                sent.append(
                    { added.contains(id) ? QVariantMap() : byName(row.original), byName(after) });
            }
            undoCompanion = sending.companion(att, *tr, sent);
        }
        committing = true; // a cut during the commit leaves its outcome unknown: no retry
        tr->commit();
    } catch (const fb::DbError &error) {
        if (committing && undoCompanion)
            undoCompanion();
        returned.clear();
        try {
            if (tr && tr->isActive())
                tr->rollback();
        } catch (const fb::DbError &) {
            // The connection itself failed; the engine drops the transaction.
        }
        if (mayRetry && !committing && error.isConnectionLost())
            return Sent::Cut;
        sending.error = error;
        sending.reportRow = reportRow;
        return Sent::Refused;
    }
    return Sent::Stored;
}

QString CachedDataset::insertSql(const Schema &schema, const QList<bool> &given)
{
    // Columns not given are left out, so the table's defaults and triggers decide them.
    QStringList names;
    QStringList marks;
    QStringList all;
    for (int w = 0; w < schema.writable.size(); ++w) {
        all.append(quoted(schema.columns[schema.writable[w]].name));
        if (!given[w])
            continue;
        names.append(all.last());
        marks.append(QStringLiteral("?"));
    }
    QString sql = QStringLiteral("insert into %1 ").arg(quoted(schema.table));
    if (names.isEmpty())
        sql += QStringLiteral("default values");
    else
        sql += QStringLiteral("(%1) values (%2)").arg(names.join(u", "), marks.join(u", "));
    return sql + QStringLiteral(" returning ") + all.join(u", ");
}

QVariantList CachedDataset::insertRow(
    const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QList<bool> given;
    QVariantList params;
    for (int field : schema.writable) {
        given.append(!row.values[field].isNull());
        if (given.last())
            params.append(row.values[field]);
    }
    fb::Statement &insert = att.prepare(insertSql(schema, given));
    insert.execute(tr, params);
    QVariantList stored;
    for (int w = 0; w < schema.writable.size(); ++w)
        stored.append(insert.output(w));
    return stored;
}

void CachedDataset::updateRow(
    const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QStringList sets;
    QVariantList params;
    for (int field : schema.writable) {
        if (valueEqual(row.values[field], row.original[field]))
            continue;
        sets.append(quoted(schema.columns[field].name) + QStringLiteral(" = ?"));
        params.append(row.values[field]);
    }
    if (sets.isEmpty())
        return; // edited back to what the database holds
    const QString where = keyCondition(schema, params, row);
    const QString sql = QStringLiteral("update %1 set %2 where %3")
                            .arg(quoted(schema.table), sets.join(u", "), where);
    if (att.prepare(sql).execute(tr, params) == 0)
        throw fb::DbError(QStringLiteral("The row to update is no longer in %1: another user "
                                         "changed or deleted it.")
                              .arg(schema.table),
            0, 0);
}

void CachedDataset::deleteRow(
    const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row)
{
    QVariantList params;
    const QString where = keyCondition(schema, params, row);
    const QString sql = QStringLiteral("delete from %1 where %2").arg(quoted(schema.table), where);
    if (att.prepare(sql).execute(tr, params) == 0)
        throw fb::DbError(QStringLiteral("The row to delete is no longer in %1: another user "
                                         "changed or deleted it.")
                              .arg(schema.table),
            0, 0);
}

QString CachedDataset::keyCondition(const Schema &schema, QVariantList &params, const Row &row)
{
    QStringList parts;
    for (int field : schema.keys) {
        parts.append(quoted(schema.columns[field].name) + QStringLiteral(" = ?"));
        params.append(row.original[field]);
    }
    return parts.join(QLatin1String(" and "));
}

} // namespace vz
