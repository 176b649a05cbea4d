#pragma once
// Inside of the Firebird wrapper: the classes behind the interfaces of FbDatabase.h.
// Only files of src/data/fb include this header.

#include "FbDatabase.h"
#include "core/Cp1252.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QHash>

#include <vector>

namespace vz::fb::detail {

using Firebird::IAttachment;
using Firebird::IMessageMetadata;
using Firebird::IResultSet;
using Firebird::IStatement;
using Firebird::ITransaction;
using Firebird::IUtil;
using Firebird::ThrowStatusWrapper;

// The process-wide entry points of the client library.
struct Api
{
    Firebird::IMaster *master;
    Firebird::IUtil *util;
    Firebird::IProvider *provider;
    static const Api &get();
};

DbError errorFrom(Firebird::IStatus *status);
// Called after every attach or create attempt: the engine is loaded from then on.
void engineLoaded();
DbError conversionError(const QString &what);

// Runs f, turning the engine's exceptions into DbError.
template <typename F> decltype(auto) guarded(F &&f)
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw errorFrom(e.getStatus());
    }
}

class AttachmentImpl;
class TransactionImpl;
class StatementImpl;

// One field of a message: where it lives in the buffer and how to convert it.
struct Field
{
    unsigned type = 0; // SQL_* without the nullable bit
    unsigned offset = 0;
    unsigned nullOffset = 0;
    unsigned length = 0; // bytes of data
    unsigned charLength = 0;
    bool utf8 = false;
};

class CursorImpl : public Cursor
{
public:
    CursorImpl(StatementImpl *statement, TransactionImpl *tr, IResultSet *rs);
    ~CursorImpl() override;
    bool next() override;
    QVariant value(int column) const override;
    int columnCount() const override;
    void detach(); // transaction or statement went away: the rows end here

private:
    StatementImpl *m_statement;
    TransactionImpl *m_tr;
    IResultSet *m_rs;
    bool m_singletonPending; // a statement that returns one row without a cursor
};

class StatementImpl : public Statement
{
public:
    StatementImpl(AttachmentImpl *att, const QString &sql);
    ~StatementImpl() override;
    const QList<Column> &columns() const override { return m_columns; }
    const QList<Column> &params() const override { return m_params; }
    const QStringList &paramNames() const override { return m_paramNames; }
    int execute(Transaction &tr, const QVariantList &params) override;
    std::unique_ptr<Cursor> open(Transaction &tr, const QVariantList &params) override;
    QVariant output(int column) const override { return readOutput(column); }

    // For the cursor.
    QVariant readOutput(int column) const;
    ThrowStatusWrapper *status() const;
    unsigned char *outBuffer() { return m_outBuf.data(); }
    IMessageMetadata *outMeta() const { return m_outMeta; }
    void cursorGone(CursorImpl *c)
    {
        if (m_cursor == c)
            m_cursor = nullptr;
    }
    void closeCursor();

private:
    void describe();
    void bind(const QVariantList &values);
    void bindOne(const Field &f, const QVariant &v);
    ITransaction *handle(Transaction &tr) const;

    AttachmentImpl *m_att;
    IStatement *m_stmt = nullptr;
    IMessageMetadata *m_inMeta = nullptr;
    IMessageMetadata *m_outMeta = nullptr;
    std::vector<Field> m_in;
    std::vector<Field> m_out;
    std::vector<unsigned char> m_inBuf;
    std::vector<unsigned char> m_outBuf;
    QList<Column> m_columns;
    QList<Column> m_params;
    QStringList m_paramNames;
    bool m_hasCursor = false;
    CursorImpl *m_cursor = nullptr;
};

class TransactionImpl : public Transaction
{
public:
    TransactionImpl(AttachmentImpl *att, ITransaction *tra);
    ~TransactionImpl() override;
    void commit() override;
    void rollback() override;
    bool isActive() const override { return m_tra != nullptr; }

    ITransaction *handle() const { return m_tra; }
    AttachmentImpl *attachment() const { return m_att; }
    void addCursor(CursorImpl *c) { m_cursors.push_back(c); }
    void removeCursor(CursorImpl *c);
    void abandon(); // the attachment is going away

private:
    void closeCursors();
    void rollbackOrRelease();
    void finished();

    AttachmentImpl *m_att;
    ITransaction *m_tra;
    std::vector<CursorImpl *> m_cursors;
};

class AttachmentImpl : public Attachment
{
public:
    AttachmentImpl(IAttachment *att, bool utf8);
    ~AttachmentImpl() override;
    std::unique_ptr<Transaction> begin(bool readOnly) override;
    Statement &prepare(const QString &sql) override;
    void executeImmediate(Transaction &tr, const QString &sql) override;
    bool isAlive() override;
    void dropDatabase() override;
    void cancel() override;

    IAttachment *handle() const { return m_att; }
    ThrowStatusWrapper *status() { return &m_status; }
    bool utf8() const { return m_utf8; }
    QByteArray encode(const QString &text) const
    {
        return m_utf8 ? text.toUtf8() : encodeCp1252(text);
    }
    void transactionGone(TransactionImpl *t);
    void setRelations(const QHash<QString, QString> &relations) { m_relations = relations; }
    // A column read through a relation that stands for a table is the table's to its readers.
    QString tableOf(const QString &relation) const
    {
        const QString table = m_relations.key(relation);
        return table.isEmpty() ? relation : table;
    }

private:
    IAttachment *m_att;
    QHash<QString, QString> m_relations;
    bool m_utf8;
    ThrowStatusWrapper m_status;
    QHash<QString, StatementImpl *> m_statements;
    std::vector<TransactionImpl *> m_transactions;
};

} // namespace vz::fb::detail
