// Attaching to the engine, and the life of attachments and transactions.
#include "FbPrivate.h"
#include "SqlText.h"

#include <algorithm>

namespace vz::fb {

using namespace Firebird;
using namespace detail;

namespace detail {

// Builds the master, util and dispatcher interfaces on the first call only, as a function-local
// static, so every caller in the process gets the same pointers.
const Api &Api::get()
{
    static const Api api = [] {
        Api a;
        a.master = fb_get_master_interface();
        a.util = a.master->getUtilInterface();
        a.provider = a.master->getDispatcher();
        return a;
    }();
    return api;
}

} // namespace detail

namespace {

// Owns a status object for the calls made before an attachment exists.
struct LocalStatus
{
    // The destructor disposes of the status even when connect leaves by an exception.
    IStatus *raw = Api::get().master->getStatus();
    ThrowStatusWrapper wrapper { raw };
    ~LocalStatus() { raw->dispose(); }
};

// Either name counts as UTF-8. Any other charset, the default ISO8859_1 included, gives false, and
// the result goes to AttachmentImpl with the engine handle.
bool isUtf8(const QString &charset)
{
    return charset.compare(QLatin1String("UTF8"), Qt::CaseInsensitive) == 0
        || charset.compare(QLatin1String("UNICODE_FSS"), Qt::CaseInsensitive) == 0;
}

// Builds the parameter block from ConnectParams and then attaches or creates. User and password go
// in only when non-empty. On either path the builder is disposed and engineLoaded runs; on failure
// the exception is thrown on.
std::unique_ptr<Attachment> connect(const ConnectParams &p, bool create, int pageSize)
{
    const Api &api = Api::get();
    LocalStatus st;
    IXpbBuilder *dpb = nullptr;
    IAttachment *att = nullptr;
    guarded([&] {
        try {
            dpb = api.util->getXpbBuilder(&st.wrapper, IXpbBuilder::DPB, nullptr, 0);
            if (!p.user.isEmpty())
                dpb->insertString(&st.wrapper, isc_dpb_user_name, p.user.toUtf8().constData());
            if (!p.password.isEmpty())
                dpb->insertString(&st.wrapper, isc_dpb_password, p.password.toUtf8().constData());
            dpb->insertString(&st.wrapper, isc_dpb_lc_ctype, p.charset.toLatin1().constData());
            dpb->insertInt(&st.wrapper, isc_dpb_sql_dialect, p.dialect);
            if (p.connectTimeout > 0)
                dpb->insertInt(&st.wrapper, isc_dpb_connect_timeout, p.connectTimeout);
            if (p.noDatabaseTriggers)
                dpb->insertInt(&st.wrapper, isc_dpb_no_db_triggers, 1);
            if (p.wireCryptRequired)
                dpb->insertString(&st.wrapper, isc_dpb_config, "WireCrypt = Required");
            // A new database always gets ISO8859_1 and dialect 3 with the given page size,
            // whatever charset the connection itself asks for.
            if (create) {
                dpb->insertInt(&st.wrapper, isc_dpb_page_size, pageSize);
                dpb->insertString(&st.wrapper, isc_dpb_set_db_charset, "ISO8859_1");
                dpb->insertInt(&st.wrapper, isc_dpb_set_db_sql_dialect, 3);
            }
            // The path is sent in the local 8-bit encoding, not in the connection's charset.
            const QByteArray name = p.database.toLocal8Bit();
            const unsigned len = dpb->getBufferLength(&st.wrapper);
            const unsigned char *buf = dpb->getBuffer(&st.wrapper);
            att = create ? api.provider->createDatabase(&st.wrapper, name.constData(), len, buf)
                         : api.provider->attachDatabase(&st.wrapper, name.constData(), len, buf);
        } catch (...) {
            if (dpb)
                dpb->dispose();
            engineLoaded();
            throw;
        }
        dpb->dispose();
        engineLoaded();
    });
    // The AttachmentImpl now holds the engine handle; its destructor detaches it.
    auto out = std::make_unique<AttachmentImpl>(att, isUtf8(p.charset));
    out->setRelations(p.relations);
    return out;
}

// In tpbWrite, the byte 1 after isc_tpb_lock_timeout is the length of the value that follows, so a
// write waits at most 15 seconds for a lock.
const unsigned char tpbRead[]
    = { isc_tpb_version3, isc_tpb_read, isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_wait };
// A write waits for a row that another desktop holds, but not for ever: a stuck client must
// not freeze the others; the conflict then reaches the reconcile handler.
const unsigned char tpbWrite[] = { isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed,
    isc_tpb_rec_version, isc_tpb_wait, isc_tpb_lock_timeout, 1, 15 };

} // namespace

std::unique_ptr<Attachment> Attachment::attach(const ConnectParams &params)
{
    return connect(params, false, 0);
}

std::unique_ptr<Attachment> Attachment::create(const ConnectParams &params, int pageSize)
{
    return connect(params, true, pageSize);
}

namespace detail {

AttachmentImpl::AttachmentImpl(IAttachment *att, bool utf8)
    : m_att(att)
    , m_utf8(utf8)
    , m_status(Api::get().master->getStatus())
{ }

AttachmentImpl::~AttachmentImpl()
{
    // The loop walks a copy because abandon calls transactionGone, which erases from
    // m_transactions. Each transaction is rolled back before the statements are deleted and the
    // attachment detached.
    for (TransactionImpl *t : std::vector<TransactionImpl *>(m_transactions))
        t->abandon();
    qDeleteAll(m_statements);
    try {
        if (m_att)
            m_att->detach(&m_status);
    } catch (const FbException &) {
        // The detach failed, so release still frees the handle.
        m_att->release(); // the connection is already gone
    }
    m_status.dispose();
}

void AttachmentImpl::dropDatabase()
{
    for (TransactionImpl *t : std::vector<TransactionImpl *>(m_transactions))
        t->abandon();
    // Clearing the map after deleting keeps the destructor from deleting the same statements
    // again.
    qDeleteAll(m_statements);
    m_statements.clear();
    guarded([&] { m_att->dropDatabase(&m_status); });
    // With m_att null, the destructor skips the detach.
    m_att = nullptr; // released by the drop
}

bool AttachmentImpl::isAlive()
{
    try {
        // Any DbError from the ping, whatever its code, makes the answer false.
        guarded([&] { m_att->ping(&m_status); });
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void AttachmentImpl::cancel()
{
    // m_status belongs to the thread that runs the statement.
    ThrowStatusWrapper status(Api::get().master->getStatus());
    try {
        m_att->cancelOperation(&status, fb_cancel_raise);
    } catch (const FbException &) {
        // Nothing was running, or the attachment is gone: there is nothing to stop.
    }
    status.dispose();
}

std::unique_ptr<Transaction> AttachmentImpl::begin(bool readOnly)
{
    return guarded([&] {
        const unsigned char *tpb = readOnly ? tpbRead : tpbWrite;
        const unsigned length = readOnly ? sizeof tpbRead : sizeof tpbWrite;
        ITransaction *tra = m_att->startTransaction(&m_status, length, tpb);
        auto t = std::make_unique<TransactionImpl>(this, tra);
        // Registering the transaction lets the attachment's destructor or dropDatabase roll it
        // back before detaching.
        m_transactions.push_back(t.get());
        return std::unique_ptr<Transaction>(std::move(t));
    });
}

// Statements are cached under the caller's SQL text, before the relations rewrite. The returned
// reference lives until the attachment is destroyed or dropDatabase runs.
Statement &AttachmentImpl::prepare(const QString &sql)
{
    auto it = m_statements.constFind(sql);
    if (it != m_statements.constEnd())
        return **it;
    auto s = std::make_unique<StatementImpl>(this, SqlText::withRelations(sql, m_relations));
    StatementImpl *raw = s.release();
    m_statements.insert(sql, raw);
    return *raw;
}

void AttachmentImpl::executeImmediate(Transaction &tr, const QString &sql)
{
    auto *t = static_cast<TransactionImpl *>(&tr);
    // A transaction already ended, or begun on another attachment, is refused before anything
    // reaches the engine.
    if (!t->isActive() || t->attachment() != this)
        throw DbError(QStringLiteral("The transaction is not active on this attachment"), 0, 0);
    const QByteArray text = encode(SqlText::withRelations(sql, m_relations));
    guarded([&] {
        // The 3 is the SQL dialect; the statement takes no parameters and returns no output.
        m_att->execute(&m_status, t->handle(), text.size(), text.constData(), 3, nullptr, nullptr,
            nullptr, nullptr);
    });
}

void AttachmentImpl::transactionGone(TransactionImpl *t)
{
    m_transactions.erase(
        std::remove(m_transactions.begin(), m_transactions.end(), t), m_transactions.end());
}

TransactionImpl::TransactionImpl(AttachmentImpl *att, ITransaction *tra)
    : m_att(att)
    , m_tra(tra)
{ }

TransactionImpl::~TransactionImpl()
{
    // A transaction already ended does nothing here. After abandon, m_att is null, so the
    // attachment is not called back.
    rollbackOrRelease();
    if (m_att)
        m_att->transactionGone(this);
}

// A rollback that cannot reach the engine (connection gone) still frees the handle.
void TransactionImpl::rollbackOrRelease()
{
    try {
        rollback();
    } catch (const DbError &) {
        // The rollback failed, so the handle is released and the transaction counts as inactive.
        if (m_tra)
            m_tra->release();
        m_tra = nullptr;
    }
}

void TransactionImpl::closeCursors()
{
    // Cursors are detached before the transaction ends.
    for (CursorImpl *c : std::vector<CursorImpl *>(m_cursors))
        c->detach();
    m_cursors.clear();
}

void TransactionImpl::removeCursor(CursorImpl *c)
{
    m_cursors.erase(std::remove(m_cursors.begin(), m_cursors.end(), c), m_cursors.end());
}

void TransactionImpl::commit()
{
    // Unlike rollback, which returns quietly, committing an ended transaction throws.
    if (!m_tra)
        throw DbError(QStringLiteral("The transaction is not active"), 0, 0);
    closeCursors();
    guarded([&] { m_tra->commit(m_att->status()); });
    m_tra = nullptr; // a successful commit releases the handle
}

void TransactionImpl::rollback()
{
    if (!m_tra)
        return;
    closeCursors();
    // If the rollback throws, m_tra stays set; rollbackOrRelease then releases it.
    guarded([&] { m_tra->rollback(m_att->status()); });
    m_tra = nullptr;
}

void TransactionImpl::abandon()
{
    rollbackOrRelease();
    m_att->transactionGone(this);
    // The attachment is going away, so the link is cut and the destructor no longer touches it.
    m_att = nullptr;
}

} // namespace detail
} // namespace vz::fb
