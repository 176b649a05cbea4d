// Storing many new rows of a CachedDataset at once.
#include "data/CachedDataset.h"

#include <stdexcept>

namespace vz {

// Each row is inserted with its own statement, and up to `batch` rows share one transaction. A row
// the server refuses is kept in `refused` with its index in `rows` and skipped, while a lost
// connection or any other error outside a single insert ends the whole run. For example, 5 rows
// with batch 2 commit after rows 1–2, 3–4 and 5.
CachedDataset::BulkResult CachedDataset::insertRows(const QList<QVariantList> &rows, int batch,
                                                    const std::function<bool(int)> &progress)
{
    checkWritable();
    // Reading every remaining query row first puts the new rows after all of them and leaves no
    // fetch cursor open.
    fetchAll();
    if (isEditing())
        post();
    batch = qMax(1, batch);
    BulkResult result;
    QList<Row> stored;      // of the open batch
    QList<int> storedIndex; // their place in `rows`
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
        storedIndex.clear();
    };

    try {
        fb::Attachment &att = m_attachment();
        std::unique_ptr<fb::Transaction> tr;
        int inBatch = 0;
        for (int i = 0; i < rows.size(); ++i) {
            if (!tr)
                tr = att.begin(false);
            Row row;
            row.id = m_nextId++;
            for (int c = 0; c < m_columns.size(); ++c) {
                // Columns missing from a short list are read as null.
                const QVariant v = c < rows[i].size() ? rows[i][c] : QVariant();
                row.values.append(v.isNull() ? nullValue(m_columns[c].type)
                                             : coerceValue(v, m_columns[c].type, m_columns[c].length));
            }
            try {
                const QVariantList back = insertRow(att, *tr, row);
                for (int w = 0; w < m_writable.size(); ++w)
                    row.values[m_writable[w]] = back.at(w);
                row.original = row.values;
                stored.append(std::move(row));
                storedIndex.append(i);
            } catch (const fb::DbError &error) {
                if (error.isConnectionLost())
                    throw;
                refused.append({i, error});
            }
            // The last row closes its batch even when the batch is not full.
            if (++inBatch == batch || i == rows.size() - 1) {
                tr->commit();
                tr.reset();
                inBatch = 0;
                // Rows enter the model only after their transaction has committed.
                keep();
                result.refused.append(refused);
                refused.clear();
                result.handled = i + 1;
                // `progress` gets the number of rows handled so far; returning false stops the run
                // after the batch just committed.
                if (progress && !progress(result.handled))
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
