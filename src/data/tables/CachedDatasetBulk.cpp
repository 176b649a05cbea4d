// Storing many new rows of a CachedDataset at once.
#include "data/tables/CachedDataset.h"

#include <stdexcept>

namespace vz {

namespace {

constexpr int kProgressStep = 1000;

} // namespace

CachedDataset::BulkResult CachedDataset::insertRows(const QList<QVariantList> &rows, int batch,
                                                    const std::function<bool(int)> &progress)
{
    checkEditable();
    fetchAll();
    if (isEditing())
        post();
    batch = qMax(1, batch);
    BulkResult result;
    QList<Row> stored; // of the open batch
    QList<QPair<int, fb::DbError>> refused;

    auto keep = [&] {
        if (stored.isEmpty())
            return;
        const int at = int(m_rows.size());
        beginInsertRows({}, at, at + int(stored.size()) - 1);
        m_rows.append(stored);
        endInsertRows();
        result.stored += int(stored.size());
        stored.clear();
    };

    try {
        fb::Attachment &att = m_attachment();
        std::unique_ptr<fb::Transaction> tr;
        // An import gives every row the same columns: its one insert is prepared once and
        // run again with each row's values.
        fb::Statement *insert = nullptr;
        QList<bool> insertGiven;
        QList<bool> given(m_writable.size());
        QVariantList params;
        int inBatch = 0;
        for (int i = 0; i < rows.size(); ++i) {
            if (!tr)
                tr = att.begin(false);
            Row row;
            row.id = m_nextId++;
            row.values.reserve(m_columns.size());
            for (int c = 0; c < m_columns.size(); ++c) {
                const QVariant v = c < rows[i].size() ? rows[i][c] : QVariant();
                row.values.append(v.isNull() ? nullValue(m_columns[c].type)
                                             : coerceValue(v, m_columns[c].type, m_columns[c].length));
            }
            params.clear();
            for (int w = 0; w < m_writable.size(); ++w) {
                const QVariant &v = row.values[m_writable[w]];
                given[w] = !v.isNull();
                if (given[w])
                    params.append(v);
            }
            try {
                if (!insert || given != insertGiven) {
                    insert = &att.prepare(insertSql(schema(), given));
                    insertGiven = given;
                }
                insert->execute(*tr, params);
                for (int w = 0; w < m_writable.size(); ++w)
                    row.values[m_writable[w]] = insert->output(w);
                row.original = row.values;
                stored.append(std::move(row));
            } catch (const fb::DbError &error) {
                if (error.isConnectionLost())
                    throw;
                refused.append({i, error});
            }
            ++inBatch;
            const bool last = i == rows.size() - 1;
            // Between commits too, so that a stop comes soon; it commits the open batch.
            const bool stop = progress && !last && inBatch != batch
                && (i + 1) % kProgressStep == 0 && !progress(i + 1);
            if (inBatch == batch || last || stop) {
                tr->commit();
                tr.reset();
                inBatch = 0;
                keep();
                result.refused.append(refused);
                refused.clear();
                result.handled = i + 1;
                if (stop || (progress && !progress(result.handled)))
                    break;
            }
        }
    } catch (const fb::DbError &error) {
        // The open batch went with its transaction.
        stored.clear();
        result.failure = error;
    }
    return result;
}

} // namespace vz
