// Storing many new rows of a CachedDataset at once.
#include "data/tables/CachedDataset.h"

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vz {

namespace {

constexpr int kProgressStep = 1000;

// One batch's transaction, shared by the caller and the work of its steps: a step given up
// (a server that does not answer) still holds it, and rolls the batch back once the server
// answers, so that nothing the caller reported as not stored turns up later.
struct BulkBatch
{
    std::unique_ptr<fb::Transaction> tr;
    std::atomic<bool> givenUp { false };
};

// The rows of one step: prepared by the caller, sent by the work, read back by the caller
// only once the work returned.
struct BulkStep
{
    QList<QString> sql;
    QList<QVariantList> params;
    bool commit = false;
    QList<QVariantList> outputs; // per row; empty when refused
    QList<std::optional<fb::DbError>> errors; // per row
};

} // namespace

CachedDataset::BulkResult CachedDataset::insertRows(
    const QList<QVariantList> &rows, int batch, const std::function<bool(int)> &progress)
{
    checkEditable();
    fetchAll();
    if (isEditing())
        post();
    batch = qMax(1, batch);
    BulkResult result;
    QList<Row> stored; // of the open batch
    QList<QPair<int, fb::DbError>> refused;
    std::shared_ptr<BulkBatch> open;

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

    // Sends one step of the open batch through the runner, so that the window's thread never
    // waits on the server without bound; commits the batch when `commit`.
    auto send = [&](QList<Row> &pending, int first, bool commit) {
        auto step = std::make_shared<BulkStep>();
        step->commit = commit;
        QList<bool> given(m_writable.size());
        QString sql;
        QList<bool> sqlGiven;
        for (const Row &row : std::as_const(pending)) {
            QVariantList params;
            for (int w = 0; w < m_writable.size(); ++w) {
                const QVariant &v = row.values[m_writable[w]];
                given[w] = !v.isNull();
                if (given[w])
                    params.append(v);
            }
            // An import gives every row the same columns: its one insert is prepared once
            // (the attachment keeps it by its text) and run again with each row's values.
            if (sql.isEmpty() || given != sqlGiven) {
                sql = insertSql(schema(), given);
                sqlGiven = given;
            }
            step->sql.append(sql);
            step->params.append(std::move(params));
        }
        step->outputs.resize(pending.size());
        step->errors.resize(pending.size());
        if (!open)
            open = std::make_shared<BulkBatch>();
        auto work
            = [batch = open, step, attachment = m_attachment, outputs = int(m_writable.size())] {
                  fb::Attachment &att = attachment();
                  if (!batch->tr)
                      batch->tr = att.begin(false);
                  for (int i = 0; i < step->sql.size() && !batch->givenUp; ++i) {
                      try {
                          fb::Statement &insert = att.prepare(step->sql[i]);
                          insert.execute(*batch->tr, step->params[i]);
                          QVariantList out;
                          for (int w = 0; w < outputs; ++w)
                              out.append(insert.output(w));
                          step->outputs[i] = std::move(out);
                      } catch (const fb::DbError &error) {
                          if (error.isConnectionLost())
                              throw;
                          step->errors[i] = error;
                      }
                  }
                  if (batch->givenUp) {
                      try {
                          batch->tr->rollback();
                      } catch (const fb::DbError &) { }
                      batch->tr.reset();
                      return;
                  }
                  if (step->commit) {
                      batch->tr->commit();
                      batch->tr.reset();
                  }
              };
        try {
            run(std::move(work));
        } catch (const fb::DbError &) {
            open->givenUp = true;
            open.reset();
            throw;
        }
        for (int i = 0; i < pending.size(); ++i) {
            if (step->errors[i]) {
                refused.append({ first + i, *step->errors[i] });
                continue;
            }
            Row &row = pending[i];
            for (int w = 0; w < m_writable.size(); ++w)
                row.values[m_writable[w]] = step->outputs[i].value(w);
            row.original = row.values;
            stored.append(std::move(row));
        }
        pending.clear();
        if (commit)
            open.reset();
    };

    try {
        QList<Row> pending;
        int inBatch = 0;
        for (int i = 0; i < rows.size(); ++i) {
            Row row;
            row.id = m_nextId++;
            row.values.reserve(m_columns.size());
            for (int c = 0; c < m_columns.size(); ++c) {
                const QVariant v = c < rows[i].size() ? rows[i][c] : QVariant();
                row.values.append(v.isNull()
                        ? nullValue(m_columns[c].type)
                        : coerceValue(v, m_columns[c].type, m_columns[c].length));
            }
            pending.append(std::move(row));
            ++inBatch;
            const bool last = i == rows.size() - 1;
            const int first = i + 1 - int(pending.size());
            if (inBatch == batch || last) {
                send(pending, first, true);
                inBatch = 0;
                keep();
                result.refused.append(refused);
                refused.clear();
                result.handled = i + 1;
                if (progress && !progress(result.handled))
                    break;
            } else if ((i + 1) % kProgressStep == 0) {
                // Between commits too, so that a stop comes soon; it commits the open batch.
                send(pending, first, false);
                if (progress && !progress(i + 1)) {
                    send(pending, i + 1, true);
                    keep();
                    result.refused.append(refused);
                    refused.clear();
                    result.handled = i + 1;
                    break;
                }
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
