/*
 * Drives the engine's service manager, plus a few SQL statements, for backup work. Each services
 * function attaches a Service and builds a start parameter block through an Xpb. It then starts
 * the action and drains the service's output until a round brings nothing more; the Service
 * detaches when it leaves scope. A Status owns the status object that the Service and every Xpb
 * built for it report into, so an Xpb must not outlive the Service whose status it borrows.
 * restoreStream alone feeds the service data in answer to its requests, and the backuplock
 * functions work through an ordinary attachment.
 */
#include "FbServices.h"
#include "FbPrivate.h"

#include <cstring>

namespace vz::fb {

using namespace Firebird;
using namespace detail;

namespace {

// Prefix of the database comment that begin writes and owner reads back; the connection id follows
// it directly, so a comment of this prefix plus "42" gives owner 42.
const QString kOwnerMark = QStringLiteral("vuzeda backup lock ");

// Each Status gets its own status object from the master and disposes of it when it goes; calls
// made through the wrapper throw FbException on error instead of returning it.
struct Status
{
    IStatus *raw = Api::get().master->getStatus();
    ThrowStatusWrapper wrapper { raw };
    ~Status() { raw->dispose(); }
};

// Owns a builder of a parameter block.
struct Xpb
{
    // Borrowed status that every builder call reports into; it must outlive this Xpb.
    Status &st;
    IXpbBuilder *b;
    // `kind` chooses an attach or a start block; the builder starts empty.
    Xpb(Status &s, unsigned kind)
        : st(s)
        , b(Api::get().util->getXpbBuilder(&s.wrapper, kind, nullptr, 0))
    { }
    ~Xpb() { b->dispose(); }
    // Values go in as UTF-8 bytes, whatever the attachment's own charset.
    void string(unsigned char tag, const QString &value)
    {
        b->insertString(&st.wrapper, tag, value.toUtf8().constData());
    }
    unsigned length() { return b->getBufferLength(&st.wrapper); }
    const unsigned char *buffer() { return b->getBuffer(&st.wrapper); }
};

// One attachment to a service manager.
class Service
{
public:
    // Only non-empty credentials go into the block. An empty server names the embedded engine's
    // "service_mgr"; otherwise "host:service_mgr" is built, e.g. "db1/3051:service_mgr". If the
    // attach throws, the constructor exits by exception and the destructor never runs.
    explicit Service(const ServiceParams &p)
    {
        guarded([&] {
            Xpb spb(m_st, IXpbBuilder::SPB_ATTACH);
            if (!p.user.isEmpty())
                spb.string(isc_spb_user_name, p.user);
            if (!p.password.isEmpty())
                spb.string(isc_spb_password, p.password);
            if (!p.role.isEmpty())
                spb.string(isc_spb_sql_role_name, p.role);
            const QByteArray name = p.server.isEmpty()
                ? QByteArray("service_mgr")
                : (p.server + QStringLiteral(":service_mgr")).toUtf8();
            m_svc = Api::get().provider->attachServiceManager(
                &m_st.wrapper, name.constData(), spb.length(), spb.buffer());
        });
    }
    // Detach can throw on a lost connection; the handle is then only released, so no exception
    // leaves the destructor.
    ~Service()
    {
        try {
            m_svc->detach(&m_st.wrapper);
        } catch (const FbException &) {
            m_svc->release();
        }
    }
    Service(const Service &) = delete;
    Service &operator=(const Service &) = delete;

    void start(Xpb &spb)
    {
        guarded([&] { m_svc->start(&m_st.wrapper, spb.length(), spb.buffer()); });
    }

    // One answer of the service. `send` carries stdin data, `items` says what is asked.
    QByteArray query(const QByteArray &send, const QByteArray &items)
    {
        // Fixed answer buffer of 32000 bytes; drain and restoreStream treat a truncated marker as
        // a reason to ask again.
        QByteArray buffer(32000, '\0');
        guarded([&] {
            m_svc->query(&m_st.wrapper, unsigned(send.size()),
                reinterpret_cast<const unsigned char *>(send.constData()), unsigned(items.size()),
                reinterpret_cast<const unsigned char *>(items.constData()), unsigned(buffer.size()),
                reinterpret_cast<unsigned char *>(buffer.data()));
        });
        return buffer;
    }

    // Reads the service's output to its end; each piece goes to sink when given. Errors of
    // the service itself come back as exceptions of the query.
    void drain(const std::function<void(const QByteArray &)> &sink = {})
    {
        // Each round asks for all output the service has up to its end.
        const QByteArray items(1, char(isc_info_svc_to_eof));
        for (;;) {
            const QByteArray answer = query({}, items);
            const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
            const unsigned char *end = p + answer.size();
            qsizetype got = 0;
            bool more = false;
            // Clusters are a tag, then for output a 2-byte little-endian length and that many
            // bytes; e.g. bytes 05 00 followed by five bytes hand five bytes to sink.
            while (p < end && *p != isc_info_end) {
                const unsigned char tag = *p++;
                if (tag == isc_info_svc_to_eof) {
                    const int len = int(isc_portable_integer(p, 2));
                    p += 2;
                    if (sink && len > 0)
                        sink(QByteArray(reinterpret_cast<const char *>(p), len));
                    got += len;
                    p += len;
                } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready
                    || tag == isc_info_svc_timeout) {
                    more = true;
                } else {
                    // An unknown tag stops reading this answer; what was gathered so far still
                    // counts.
                    break;
                }
            }
            // Ends only after a round that gave no bytes and flagged nothing pending; a timeout or
            // not-ready answer keeps the loop asking.
            if (got == 0 && !more)
                return;
        }
    }

    IService *handle() { return m_svc; }
    Status &status() { return m_st; }

private:
    Status m_st;
    IService *m_svc = nullptr;
};

// The start block lives in an inner scope so it is disposed before draining; the output is read
// only to wait for the end and is thrown away. Engine errors inside fill become DbError.
void run(const ServiceParams &params, const std::function<void(Xpb &)> &fill)
{
    Service svc(params);
    {
        Xpb spb(svc.status(), IXpbBuilder::SPB_START);
        guarded([&] { fill(spb); });
        svc.start(spb);
    }
    svc.drain();
}

// Low `bytes` bytes of value, least significant first; e.g. 300 with 2 bytes gives 2C 01.
QByteArray portable(unsigned value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

} // namespace

namespace services {

void copyLockedFile(const ServiceParams &params, const QString &database, const QString &copy)
{
    // A restore of a single level-0 file copies it and clears the lock's mark in the copy;
    // the main file under the lock is such a file.
    run(params, [&](Xpb &spb) {
        // The nbackup restore action takes the level-0 file and the name of the file to write.
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_nrest);
        spb.string(isc_spb_nbk_file, database);
        spb.string(isc_spb_dbname, copy);
    });
}

void shutdownAlone(const ServiceParams &params, const QString &database)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_properties);
        spb.string(isc_spb_dbname, database);
        // Full shutdown with an attachment timeout of 0.
        const unsigned char full = isc_spb_prp_sm_full;
        spb.b->insertBytes(&spb.st.wrapper, isc_spb_prp_shutdown_mode, &full, 1);
        spb.b->insertInt(&spb.st.wrapper, isc_spb_prp_attachments_shutdown, 0);
    });
}

void bringOnline(const ServiceParams &params, const QString &database, bool single)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_properties);
        spb.string(isc_spb_dbname, database);
        // Online mode single or normal, given as one byte.
        const unsigned char mode = single ? isc_spb_prp_sm_single : isc_spb_prp_sm_normal;
        spb.b->insertBytes(&spb.st.wrapper, isc_spb_prp_online_mode, &mode, 1);
    });
}

QString validate(const ServiceParams &params, const QString &database)
{
    Service svc(params);
    {
        Xpb spb(svc.status(), IXpbBuilder::SPB_START);
        // Validation options: validate plus full, both set in one integer.
        guarded([&] {
            spb.b->insertTag(&spb.st.wrapper, isc_action_svc_repair);
            spb.string(isc_spb_dbname, database);
            spb.b->insertInt(
                &spb.st.wrapper, isc_spb_options, isc_spb_rpr_validate_db | isc_spb_rpr_full);
        });
        svc.start(spb);
    }
    QByteArray said;
    // All pieces are joined before decoding, so a UTF-8 sequence split across two answers still
    // decodes; trimming makes whitespace-only output count as empty.
    svc.drain([&](const QByteArray &piece) { said += piece; });
    return QString::fromUtf8(said).trimmed();
}

void backupStream(const ServiceParams &params, const QString &database,
    const std::function<void(const QByteArray &)> &sink, bool noDatabaseTriggers)
{
    Service svc(params);
    {
        Xpb spb(svc.status(), IXpbBuilder::SPB_START);
        guarded([&] {
            spb.b->insertTag(&spb.st.wrapper, isc_action_svc_backup);
            spb.string(isc_spb_dbname, database);
            // A backup file named "stdout" makes the service send the backup through its output,
            // which drain hands to sink piece by piece.
            spb.string(isc_spb_bkp_file, QStringLiteral("stdout"));
            if (noDatabaseTriggers)
                spb.b->insertInt(&spb.st.wrapper, isc_spb_options, isc_spb_bkp_no_triggers);
        });
        svc.start(spb);
    }
    svc.drain(sink);
}

void restoreStream(const ServiceParams &params, const QString &database,
    const std::function<QByteArray(int)> &source, bool replace)
{
    Service svc(params);
    {
        Xpb spb(svc.status(), IXpbBuilder::SPB_START);
        guarded([&] {
            spb.b->insertTag(&spb.st.wrapper, isc_action_svc_restore);
            spb.string(isc_spb_dbname, database);
            // A backup file named "stdin" makes the service ask for the backup through
            // isc_info_svc_stdin answers.
            spb.string(isc_spb_bkp_file, QStringLiteral("stdin"));
            spb.b->insertInt(&spb.st.wrapper, isc_spb_options,
                replace ? isc_spb_res_replace : isc_spb_res_create);
        });
        svc.start(spb);
    }
    // The service asks for stdin by size; the data goes back under isc_info_svc_line (with
    // isc_info_svc_to_eof the 3.0 service never ends).
    const char itemBytes[] = { char(isc_info_svc_stdin), char(isc_info_svc_line) };
    const QByteArray items(itemBytes, sizeof itemBytes);
    QByteArray send;
    for (;;) {
        const QByteArray answer = svc.query(send, items);
        // What was sent goes with exactly one query; the next round sends nothing unless the
        // service asks again.
        send.clear();
        const auto *p = reinterpret_cast<const unsigned char *>(answer.constData());
        const unsigned char *end = p + answer.size();
        // `wanted` is the byte count the service asks for (4-byte length); `lineLength` is the
        // length of a line of its text output, which is skipped unread.
        int wanted = 0;
        int lineLength = 0;
        bool more = false;
        while (p < end && *p != isc_info_end) {
            const unsigned char tag = *p++;
            if (tag == isc_info_svc_stdin) {
                wanted = int(isc_portable_integer(p, 4));
                p += 4;
            } else if (tag == isc_info_svc_line) {
                lineLength = int(isc_portable_integer(p, 2));
                p += 2 + lineLength;
            } else if (tag == isc_info_truncated || tag == isc_info_data_not_ready
                || tag == isc_info_svc_timeout) {
                more = true;
            } else {
                break;
            }
        }
        // At most 32 KiB are sent per request, e.g. wanted 100000 sends 32768 bytes with length
        // bytes 00 80. An empty array from source goes as a line of length 0.
        if (wanted > 0) {
            const QByteArray data = source(qMin(wanted, 32 * 1024));
            send.append(char(isc_info_svc_line));
            send.append(portable(unsigned(data.size()), 2));
            send.append(data);
        } else if (lineLength == 0 && !more) {
            return;
        }
    }
}

void addUser(const ServiceParams &params, const QString &name, const QString &password, bool admin)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_add_user);
        spb.string(isc_spb_sec_username, name);
        spb.string(isc_spb_sec_password, password);
        // The admin flag goes as integer 1 or 0.
        spb.b->insertInt(&spb.st.wrapper, isc_spb_sec_admin, admin ? 1 : 0);
    });
}

void modifyUser(const ServiceParams &params, const QString &name, const QString &password)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_modify_user);
        spb.string(isc_spb_sec_username, name);
        // Without a password tag the service leaves the stored password unchanged.
        if (!password.isEmpty())
            spb.string(isc_spb_sec_password, password);
    });
}

void setUserAdmin(const ServiceParams &params, const QString &name, bool admin)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_modify_user);
        spb.string(isc_spb_sec_username, name);
        spb.b->insertInt(&spb.st.wrapper, isc_spb_sec_admin, admin ? 1 : 0);
    });
}

void deleteUser(const ServiceParams &params, const QString &name)
{
    run(params, [&](Xpb &spb) {
        spb.b->insertTag(&spb.st.wrapper, isc_action_svc_delete_user);
        spb.string(isc_spb_sec_username, name);
    });
}

} // namespace services

namespace backuplock {

namespace {

// First column of the first row, or a null QVariant when there are no rows. The cursor is declared
// after the transaction, so it is destroyed first.
QVariant single(Attachment &att, const QString &sql, const QVariantList &params = {})
{
    auto tr = att.begin(true);
    auto cur = att.prepare(sql).open(*tr, params);
    return cur->next() ? cur->value(0) : QVariant();
}

} // namespace

int state(Attachment &att)
{
    // A null state converts to 0.
    return single(att, QStringLiteral("select mon$backup_state from mon$database")).toInt();
}

void begin(Attachment &att)
{
    // One transaction: a refused lock (held by someone else) leaves their record in place.
    auto tr = att.begin(false);
    att.executeImmediate(*tr, QStringLiteral("alter database begin backup"));
    // The connection id is read in a separate read-only transaction through single.
    const qint64 me
        = single(att, QStringLiteral("select current_connection from rdb$database")).toLongLong();
    // The comment becomes the mark plus the id, e.g. "...lock 42"; the commit applies the backup
    // lock and the comment together.
    att.executeImmediate(
        *tr, QStringLiteral("comment on database is '%1%2'").arg(kOwnerMark).arg(me));
    tr->commit();
}

void end(Attachment &att)
{
    // Ending the lock and clearing the comment share one transaction and commit together.
    auto tr = att.begin(false);
    att.executeImmediate(*tr, QStringLiteral("alter database end backup"));
    att.executeImmediate(*tr, QStringLiteral("comment on database is null"));
    tr->commit();
}

qint64 owner(Attachment &att)
{
    // The description is a blob, cast to varchar(200) so it reads as text. A null comment, a
    // comment without the mark or a non-number after it all give 0.
    const QString text = single(
        att, QStringLiteral("select cast(rdb$description as varchar(200)) from rdb$database"))
                             .toString();
    return text.startsWith(kOwnerMark) ? text.mid(kOwnerMark.size()).toLongLong() : 0;
}

bool attachmentExists(Attachment &att, qint64 id)
{
    // The id is passed as a parameter; any matching row means the attachment still exists.
    return single(att,
               QStringLiteral("select count(*) from mon$attachments where mon$attachment_id = ?"),
               { id })
               .toInt()
        > 0;
}

} // namespace backuplock

} // namespace vz::fb
