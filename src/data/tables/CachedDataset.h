#pragma once
// The rows of a select held in memory, with a log of local changes that applyUpdates() sends
// to the database in one transaction. Rows keep the order the select gave them; a row appended
// here goes to the end until the next refresh. Editing goes through the record buffer
// (RecordBuffer); applying posts an edit in progress first.

#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDatasetValue.h"
#include "data/tables/RecordBuffer.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace vz {

class Connexio;

class CachedDataset : public RecordBuffer
{
    Q_OBJECT

public:
    using AttachmentSource = std::function<fb::Attachment &()>;
    using Hook = std::function<void(CachedDataset &dataset, int row)>;
    using Calculation = std::function<QVariant(const CachedDataset &dataset, int row)>;
    using ReconcileHandler = std::function<void(const fb::DbError &error, int row)>;

    // `table` is the name the schema gives the table ("Diari"); empty makes the dataset
    // read-only. Only columns that come from that table are written; the key fields find the
    // row to update or delete. The connection is reached only when the dataset opens.
    CachedDataset(const QString &sql, const QString &table, const QStringList &keyFields,
        Connexio &connexio, QObject *parent = nullptr);
    CachedDataset(const QString &sql, const QString &table, const QStringList &keyFields,
        AttachmentSource attachment, QObject *parent = nullptr);
    ~CachedDataset() override; // ends a read left open

    const QString &sql() const { return m_sql; }
    // Closes the dataset; refused (std::logic_error) while changes wait to be applied.
    void setSql(const QString &sql);
    void setParam(const QString &name, const QVariant &value) { m_params.set(name, value); }
    QVariant param(const QString &name) const { return m_params.get(name); }

    // Every call that reaches the database goes through the runner: it runs `work` and returns
    // once it has finished, or throws fb::DbError (a server that does not answer: the window's
    // thread must not wait on one without bound). `quiet`: nothing the user asked for (ending a
    // read), so nothing to show while waiting. The work reaches nothing of the caller's stack
    // and changes nothing of the dataset: what it read is taken on the calling thread after it
    // returned. Without a runner, and for a read within the caller's transaction, the work
    // runs in place.
    using Runner = std::function<void(std::function<void()> work, bool quiet)>;
    void setRunner(Runner runner) { m_runner = std::move(runner); }

    // Runs the select in a read-only transaction of its own, or in `within` (left open), so
    // that several datasets can read one consistent moment with one round of begin/commit.
    // No-op when open; fb::DbError.
    void open(fb::Transaction *within = nullptr);
    void close(); // drops the rows, an edit in progress and the change log
    // Runs the select again. Returns false, doing nothing, while an edit is in progress or
    // changes are logged: apply or undo them first. Throws fb::DbError, keeping the old rows.
    bool refresh(fb::Transaction *within = nullptr);

    // With a fetch size, open and refresh read that many rows and keep the select's cursor (in
    // its read-only transaction) for the rest, which views ask for as they scroll (fetchMore);
    // appending, locating and storing rows read the rest first. 0 reads everything at once.
    void setFetchSize(int rows) { m_fetchSize = qMax(0, rows); }
    bool canFetchMore(const QModelIndex &parent = {}) const override;
    void fetchMore(const QModelIndex &parent = {}) override;
    // Throws fb::DbError when the rest could not be read (the rows read so far stay).
    void fetchAll();

    // Fields: the select's columns, then calculated and look-up fields in the order added.
    int fieldCount() const override { return int(m_columns.size() + m_calculated.size()); }
    QStringList fieldNames() const;
    QString fieldName(int field) const override;
    QMetaType::Type fieldType(int field) const;
    int fieldLength(int field) const; // characters of a text column, else 0
    bool isCalculated(int field) const { return field >= m_columns.size(); }
    using RecordBuffer::value;
    QVariant value(int row, int field) const override;
    void addCalculatedField(const QString &name, Calculation calculation);
    // `name` shows other's `otherResult` in the row whose `otherKey` equals this `keyField`.
    void addLookupField(const QString &name, const QString &keyField, CachedDataset &other,
        const QString &otherKey, const QString &otherResult);
    // The first row holding `value`, or -1; the rows not read yet are read first (fetchAll).
    int locate(const QString &field, const QVariant &value) const;

    // Record buffer (RecordBuffer): a post that changed the row logs it, then runs afterPost;
    // a remove logs a delete. Only columns of the table are written.

    // Change log: one entry per post that changed the row, per appended row and per delete.
    int changeCount() const { return int(m_log.size()); }
    // Drops an edit in progress, then reverts the last logged change; false when none.
    bool undoLastChange();
    // Every logged change in one read-write transaction. On the first refused row the
    // transaction is rolled back, the handler gets the error and the row (-1 for a deleted
    // row), every change stays logged and the result is false. Rows appended here get the
    // values the database stored (codes given by triggers). Posts an edit in progress first.
    // An apply given up while the server did not answer may still be stored when it wakes:
    // the next apply first takes what it stored off the log, so that nothing goes twice.
    bool applyUpdates();
    void setReconcileHandler(ReconcileHandler handler) { m_reconcile = std::move(handler); }

    // Work outside the table that must stand or fall with an apply (the server's accounts of
    // the users). It runs on the apply's thread, inside its transaction, after every row was
    // sent and before the commit, with the changes sent (values by field name: `before` empty
    // for a new row, `after` empty for a deleted one). A throw rolls the apply back and is
    // reported as a refused row (-1). What it returns is called when the commit then fails,
    // to undo what it did.
    struct SentChange
    {
        QVariantMap before;
        QVariantMap after;
    };
    using Companion = std::function<std::function<void()>(
        fb::Attachment &, fb::Transaction &, const QList<SentChange> &)>;
    void setCompanion(Companion companion) { m_companion = std::move(companion); }

    // Many new rows straight to the database, for imports. Each row is a list of values in
    // field order (missing or null values are left to the table's defaults and triggers; text
    // is cut to its column's width; the hooks do not run). The rows go in one transaction per
    // `batch` rows; every insert runs under the engine's statement savepoint, so a refused row
    // is undone alone, listed in `refused` with its index and the engine's error, and the rest
    // go on. `progress` gets the number of rows handled after each commit and every 1000 rows
    // between commits; false stops there, with the rows handled so far committed.
    // Committed rows are appended to the dataset as applied rows, in the given order. A failure
    // of the transaction itself ends the run: `failure` holds it, and the rows of the batch
    // that was not committed count neither as stored nor as refused.
    struct BulkResult
    {
        int stored = 0;
        int handled = 0; // stored + refused
        QList<QPair<int, fb::DbError>> refused;
        std::optional<fb::DbError> failure;
    };
    BulkResult insertRows(const QList<QVariantList> &rows, int batch,
        const std::function<bool(int handled)> &progress = {});

    Hook onNewRow;
    Hook beforePost;
    Hook afterPost;

protected:
    void checkOpen() const override;
    void checkEditable() const override;
    QVariant heldValue(int field, const QVariant &value) const override;
    QVariantList newRowValues() const override;
    bool isEditableField(int field) const override { return isWritable(field); }
    void prepareAppend() override;
    void runOnNewRow(int row) override;
    void runBeforePost(int row) override;
    int posted(int row, bool inserted, const QVariantList &before) override;
    void removing(int row) override;
    void valueSet(int row, int) override { emitRowChanged(row); } // calculated fields follow

private:
    // Row::original is the row as the database holds it: it finds the row to update or delete.
    struct Change
    {
        enum Kind { Insert, Update, Delete } kind;
        quint64 id;
        QVariantList before; // Update: the values before the post
        Row removed; // Delete: the row as it was
        int position = 0; // Delete: where it was
    };
    struct Calculated
    {
        QString name;
        Calculation calculation;
    };

    // The rest of a select being read (its cursor and read-only transaction), shared with the
    // work that reads it.
    struct Fetch;
    // The table's columns as an apply needs them.
    struct Schema
    {
        QString table;
        QList<fb::Column> columns;
        QList<int> writable;
        QList<int> keys;
    };
    struct Unsettled;

    void run(std::function<void()> work, bool quiet = false);
    QList<Row> load(QList<fb::Column> &columns, fb::Transaction *within);
    static void loadOnce(const QString &sql, const ParamValues &params,
        const AttachmentSource &attachment, fb::Transaction *within, int limit,
        QList<fb::Column> &columns, QList<Row> &rows, std::shared_ptr<Fetch> &fetch);
    static bool readRow(fb::Cursor &cursor, Row &row);
    std::optional<fb::DbError> fetchRows(int count); // what stopped the read, if anything
    void dropFetch();
    void settle(); // what an apply given up stored after all
    Schema schema() const { return { m_table, m_columns, m_writable, m_keys }; }
    bool isWritable(int field) const;
    enum class Sent { Stored, Refused, Cut };
    // What one apply sent and what came of it; shared with the work that sends it.
    struct Sending
    {
        Schema schema;
        QList<Row> rows;
        QList<Change> log;
        Sent sent = Sent::Refused;
        QHash<quint64, QVariantList> returned; // of the rows inserted
        std::optional<fb::DbError> error;
        int reportRow = -1;
        Companion companion;
    };
    static void send(Sending &sending, const AttachmentSource &attachment);
    // Cut: the connection was found cut before the commit (a server restart); nothing was
    // stored and nothing reported, so the caller may attach again and send once more.
    static Sent sendChanges(Sending &sending, fb::Attachment &attachment, bool mayRetry);
    // The insert of the writable columns marked given, returning every writable column.
    static QString insertSql(const Schema &schema, const QList<bool> &given);
    static QVariantList insertRow(
        const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row);
    static void updateRow(
        const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row);
    static void deleteRow(
        const Schema &schema, fb::Attachment &att, fb::Transaction &tr, const Row &row);
    static QString keyCondition(const Schema &schema, QVariantList &params, const Row &row);

    Companion m_companion;
    QString m_sql;
    QString m_table;
    QStringList m_keyFields;
    AttachmentSource m_attachment;
    ParamValues m_params;
    QList<fb::Column> m_columns;
    QList<int> m_writable; // columns that come from m_table
    QList<int> m_keys;
    QList<Calculated> m_calculated;
    QList<Change> m_log;
    ReconcileHandler m_reconcile;
    int m_fetchSize = 0;
    bool m_fetching = false;
    std::shared_ptr<Fetch> m_fetch; // while rows of the select remain to be read
    Runner m_runner;
    std::shared_ptr<Unsettled> m_unsettled;
    quint64 m_logCuts = 0; // changes taken off the log other than by an apply
};

} // namespace vz
