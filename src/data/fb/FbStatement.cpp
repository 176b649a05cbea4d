/*
 * Prepares an SQL statement once and runs it any number of times in transactions the caller
 * supplies, moving values through two fixed message buffers. The constructor turns named
 * parameters into positional ones, prepares the statement under a short-lived transaction and
 * calls describe. describe asks the engine to convert column types into the few the wrapper reads
 * and writes itself, and records where each field sits in the buffers. execute and open bind
 * parameters into m_inBuf, and results land in m_outBuf, which CursorImpl reads through the
 * statement. A statement keeps at most one cursor, and each execute or open detaches the previous
 * one first because they share the output buffer.
 */
#include "FbPrivate.h"
#include "SqlText.h"

namespace vz::fb::detail {

using namespace Firebird;

namespace {

// Bytes one character takes in the given character set id, used to turn a field's byte length into
// a character count; every set not listed counts as one byte per character.
unsigned bytesPerChar(unsigned charset)
{
    switch (charset) {
    case 3:
        return 3; // UNICODE_FSS
    case 4:
        return 4; // UTF8
    default:
        return 1;
    }
}

// Maps a wire type, after wantedType has coerced it, to the Qt type a column reports; SQL_FLOAT
// and scaled integers never reach here because they were already turned into SQL_DOUBLE.
QMetaType::Type metaTypeOf(unsigned sqlType)
{
    switch (sqlType) {
    case SQL_TEXT:
    case SQL_VARYING:
        return QMetaType::QString;
    case SQL_SHORT:
    case SQL_LONG:
        return QMetaType::Int;
    case SQL_INT64:
        return QMetaType::LongLong;
    case SQL_DOUBLE:
        return QMetaType::Double;
    case SQL_TYPE_DATE:
        return QMetaType::QDate;
    case SQL_TYPE_TIME:
        return QMetaType::QTime;
    case SQL_TIMESTAMP:
        return QMetaType::QDateTime;
    case SQL_BOOLEAN:
        return QMetaType::Bool;
    default:
        return QMetaType::UnknownType;
    }
}

// Types the wrapper converts itself; the engine converts the rest to these.
unsigned wantedType(unsigned type, int scale, bool input)
{
    switch (type) {
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // A scaled integer such as a NUMERIC with scale -2 is exchanged as a double, so a stored
        // 12345 arrives as 123.45.
        if (scale != 0)
            return SQL_DOUBLE;
        return input ? SQL_INT64 : type; // the engine checks the range of what is sent
    case SQL_FLOAT:
    case SQL_D_FLOAT:
        return SQL_DOUBLE;
    case SQL_TEXT:
        // Input text goes as VARYING so bindOne writes a length prefix; output keeps CHAR, whose
        // padding readOutput trims.
        return input ? SQL_VARYING : SQL_TEXT;
    default:
        return type;
    }
}

std::vector<Field> layout(IMessageMetadata *meta, ThrowStatusWrapper *st)
{
    const unsigned n = meta->getCount(st);
    std::vector<Field> fields(n);
    for (unsigned i = 0; i < n; ++i) {
        Field &f = fields[i];
        // Clearing the low bit, which the engine uses to flag a nullable field, lets the type
        // compare equal to the SQL_ constants.
        f.type = meta->getType(st, i) & ~1u;
        f.offset = meta->getOffset(st, i);
        f.nullOffset = meta->getNullOffset(st, i);
        f.length = meta->getLength(st, i);
        const unsigned cs = meta->getCharSet(st, i) & 0xFF;
        // A UTF8 field of 40 bytes gives a charLength of 10; UNICODE_FSS is also read and written
        // as UTF-8.
        f.charLength = f.length / bytesPerChar(cs);
        f.utf8 = bytesPerChar(cs) > 1;
    }
    return fields;
}

} // namespace

StatementImpl::StatementImpl(AttachmentImpl *att, const QString &sql)
    : m_att(att)
{
    const SqlText::Positional p = SqlText::positional(sql);
    m_paramNames = p.names;
    const QByteArray text = att->encode(p.sql);
    guarded([&] {
        ThrowStatusWrapper *st = att->status();
        // Preparing needs a transaction; the statement outlives it and runs in any other.
        static const unsigned char tpb[]
            = { isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version };
        // A read-only read-committed transaction is enough for preparing; it is committed as soon
        // as the prepare succeeds.
        ITransaction *tra = att->handle()->startTransaction(st, sizeof tpb, tpb);
        try {
            m_stmt = att->handle()->prepare(
                st, tra, text.size(), text.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        } catch (...) {
            // Rolled back so that a failed prepare does not leave the transaction open while the
            // error propagates.
            tra->rollback(st);
            throw;
        }
        tra->commit(st);
        try {
            describe();
        } catch (...) {
            // Undoes what describe had built, because when the constructor throws the destructor
            // never runs to release it.
            if (m_inMeta)
                m_inMeta->release();
            if (m_outMeta)
                m_outMeta->release();
            m_stmt->release();
            throw;
        }
    });
}

void StatementImpl::describe()
{
    ThrowStatusWrapper *st = m_att->status();
    // Statements with a cursor, such as a SELECT, must go through openCursor; all others go
    // through execute.
    m_hasCursor = m_stmt->getFlags(st) & IStatement::FLAG_HAS_CURSOR;

    auto coerce = [&](IMessageMetadata *meta, bool input, QList<Column> &cols) {
        const unsigned n = meta->getCount(st);
        // The builder starts as a copy of the engine's metadata and only changed types are
        // overwritten; its result becomes the message format for the buffers.
        IMetadataBuilder *b = meta->getBuilder(st);
        try {
            for (unsigned i = 0; i < n; ++i) {
                const unsigned type = meta->getType(st, i) & ~1u;
                const int scale = meta->getScale(st, i);
                const unsigned want = wantedType(type, scale, input);
                if (want != type) {
                    b->setType(st, i, want);
                    if (want == SQL_INT64 || want == SQL_DOUBLE) {
                        // INT64 and DOUBLE both take eight bytes, and the scale is cleared because
                        // the value is no longer scaled.
                        b->setLength(st, i, 8);
                        b->setScale(st, i, 0);
                    }
                }
                Column c;
                c.name = QString::fromUtf8(input ? "" : meta->getAlias(st, i));
                c.relation = m_att->tableOf(QString::fromUtf8(meta->getRelation(st, i)));
                c.type = metaTypeOf(want);
                if (want == SQL_TEXT || want == SQL_VARYING)
                    c.length = int(
                        meta->getLength(st, i) / bytesPerChar(meta->getCharSet(st, i) & 0xFF));
                c.nullable = meta->isNullable(st, i);
                // Output columns of an unhandled type fail here at prepare time; input parameters
                // of such a type are accepted and are rejected by bindOne only when given a
                // non-null value.
                if (!input && c.type == QMetaType::UnknownType) {
                    throw DbError(QStringLiteral("Column %1 has a type the program does not read")
                                      .arg(c.name),
                        isc_convert_error, -413);
                }
                cols << c;
            }
            IMessageMetadata *result = b->getMetadata(st);
            // The builder is released on both paths, while the metadata it returned now belongs to
            // the caller.
            b->release();
            return result;
        } catch (...) {
            b->release();
            throw;
        }
    };

    IMessageMetadata *in = m_stmt->getInputMetadata(st);
    try {
        m_inMeta = coerce(in, true, m_params);
    } catch (...) {
        in->release();
        throw;
    }
    // The engine's original metadata is no longer needed once the coerced copy exists.
    in->release();
    // Names come from SqlText::positional in marker order, and a bare ? keeps an empty name.
    for (qsizetype i = 0; i < m_params.size() && i < m_paramNames.size(); ++i)
        m_params[i].name = m_paramNames.at(i);

    IMessageMetadata *out = m_stmt->getOutputMetadata(st);
    try {
        m_outMeta = coerce(out, false, m_columns);
    } catch (...) {
        out->release();
        throw;
    }
    out->release();

    m_in = layout(m_inMeta, st);
    m_out = layout(m_outMeta, st);
    // Buffers are sized from the coerced formats and zero-filled before any value is bound.
    m_inBuf.assign(m_inMeta->getMessageLength(st), 0);
    m_outBuf.assign(m_outMeta->getMessageLength(st), 0);
}

StatementImpl::~StatementImpl()
{
    closeCursor();
    m_inMeta->release();
    m_outMeta->release();
    try {
        // free ends the statement on the server; if that throws, release still drops the local
        // reference so the destructor does not leak it.
        m_stmt->free(m_att->status());
    } catch (const FbException &) {
        m_stmt->release();
    }
}

ThrowStatusWrapper *StatementImpl::status() const
{
    return m_att->status();
}

void StatementImpl::closeCursor()
{
    // Detaching clears the cursor's own link back too, so a cursor the caller still holds reads
    // nothing afterwards.
    if (m_cursor)
        m_cursor->detach();
    m_cursor = nullptr;
}

ITransaction *StatementImpl::handle(Transaction &tr) const
{
    // The cast assumes every Transaction given here is a TransactionImpl; one that has ended or
    // belongs to another attachment is refused before any engine call.
    auto *t = static_cast<TransactionImpl *>(&tr);
    if (!t->isActive() || t->attachment() != m_att)
        throw DbError(QStringLiteral("The transaction is not active on this attachment"), 0, 0);
    return t->handle();
}

int StatementImpl::execute(Transaction &tr, const QVariantList &params)
{
    ITransaction *t = handle(tr);
    bind(params);
    // Running again overwrites m_outBuf, so any cursor still open on this statement is detached
    // first.
    closeCursor();
    return guarded([&] {
        ThrowStatusWrapper *st = m_att->status();
        IMessageMetadata *in = m_in.empty() ? nullptr : m_inMeta;
        if (m_hasCursor) {
            // A statement with a cursor that is run through execute is opened and closed at once,
            // without fetching, and reports zero rows.
            IResultSet *rs = m_stmt->openCursor(st, t, in, m_inBuf.data(), m_outMeta, 0);
            rs->close(st);
            return 0;
        }
        IMessageMetadata *out = m_out.empty() ? nullptr : m_outMeta;
        m_stmt->execute(st, t, in, m_inBuf.data(), out, m_outBuf.data());
        // Reports the affected rows; a statement with output but no cursor leaves its single row
        // in m_outBuf.
        return int(m_stmt->getAffectedRecords(st));
    });
}

std::unique_ptr<Cursor> StatementImpl::open(Transaction &tr, const QVariantList &params)
{
    ITransaction *t = handle(tr);
    bind(params);
    closeCursor();
    IResultSet *rs = guarded([&] {
        ThrowStatusWrapper *st = m_att->status();
        IMessageMetadata *in = m_in.empty() ? nullptr : m_inMeta;
        if (m_hasCursor)
            return m_stmt->openCursor(st, t, in, m_inBuf.data(), m_outMeta, 0);
        IMessageMetadata *out = m_out.empty() ? nullptr : m_outMeta;
        m_stmt->execute(st, t, in, m_inBuf.data(), out, m_outBuf.data());
        // No result set here: the row already sits in m_outBuf and the cursor hands it out once.
        return static_cast<IResultSet *>(nullptr);
    });
    auto *ti = static_cast<TransactionImpl *>(&tr);
    auto c = std::make_unique<CursorImpl>(this, ti, rs);
    m_cursor = c.get();
    // Registered with both the statement and the transaction; detach unregisters it from both.
    ti->addCursor(c.get());
    return c;
}

CursorImpl::CursorImpl(StatementImpl *statement, TransactionImpl *tr, IResultSet *rs)
    : m_statement(statement)
    , m_tr(tr)
    , m_rs(rs)
    , m_singletonPending(!rs && !statement->columns().isEmpty())
{ }

CursorImpl::~CursorImpl()
{
    detach();
}

bool CursorImpl::next()
{
    if (!m_rs) {
        const bool row = m_singletonPending;
        m_singletonPending = false;
        return row;
    }
    ThrowStatusWrapper *st = m_statement->status();
    // Each row overwrites the statement's output buffer and value reads from there, so a row's
    // values must be read before the next call.
    const int r = guarded([&] { return m_rs->fetchNext(st, m_statement->outBuffer()); });
    if (r == IStatus::RESULT_OK)
        return true;
    // At the end of the data the result set is closed and dropped, so later calls return false
    // without touching the engine.
    guarded([&] { m_rs->close(st); });
    m_rs = nullptr;
    return false;
}

QVariant CursorImpl::value(int column) const
{
    // After detach the statement pointer is null, so a read gives an invalid QVariant.
    return m_statement ? m_statement->readOutput(column) : QVariant();
}

int CursorImpl::columnCount() const
{
    return m_statement ? int(m_statement->columns().size()) : 0;
}

void CursorImpl::detach()
{
    if (m_rs) {
        try {
            // If closing fails with FbException, release frees the local object anyway.
            m_rs->close(m_statement->status());
        } catch (const FbException &) {
            m_rs->release();
        }
        m_rs = nullptr;
    }
    m_singletonPending = false;
    // Both owners are told and every pointer is cleared, so a second detach, such as the one from
    // the destructor, does nothing.
    if (m_statement)
        m_statement->cursorGone(this);
    m_statement = nullptr;
    if (m_tr)
        m_tr->removeCursor(this);
    m_tr = nullptr;
}

} // namespace vz::fb::detail
