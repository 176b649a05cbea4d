// The engine's failures as DbError: what a status vector says, read once, in one place.
#include "FbPrivate.h"

#include <QRegularExpression>

#include <atomic>

namespace vz::fb {

using namespace Firebird;
using namespace detail;

DbError::DbError(const QString &message, long gdsCode, int sqlCode)
    : DbError(message, gdsCode, sqlCode,
        gdsCode == isc_network_error || gdsCode == isc_net_connect_err
            || gdsCode == isc_net_connect_listen_err || gdsCode == isc_net_lookup_err)
{ }

DbError::DbError(const QString &message, long gdsCode, int sqlCode, bool noAnswer)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_gdsCode(gdsCode)
    , m_sqlCode(sqlCode)
    , m_noAnswer(noAnswer)
{ }

bool DbError::isNetworkError() const
{
    return m_noAnswer;
}

namespace {

bool isLostCode(long code)
{
    return code == isc_network_error || code == isc_net_read_err || code == isc_net_write_err
        || code == isc_lost_db_connection || code == isc_conn_lost || code == isc_att_shutdown
        || code == isc_shutdown;
}

std::atomic<unsigned long> g_connectionsLost { 0 };

} // namespace

bool DbError::isConnectionLost() const
{
    return !m_noAnswer && isLostCode(m_gdsCode);
}

bool DbError::isServerSilent() const
{
    // What the client reports when the connect timeout runs out without a word from the host.
    return m_gdsCode == isc_connect_reject;
}

bool DbError::isShutDown() const
{
    return m_gdsCode == isc_shutdown;
}

bool DbError::isMissingDatabase() const
{
    return m_gdsCode == isc_io_error || m_gdsCode == isc_bad_db_format;
}

bool DbError::isAccessRefused() const
{
    return m_gdsCode == isc_login || m_gdsCode == isc_no_priv;
}

bool DbError::isLockConflict() const
{
    return m_gdsCode == isc_deadlock || m_gdsCode == isc_lock_conflict
        || m_gdsCode == isc_update_conflict || m_gdsCode == isc_lock_timeout;
}

bool DbError::isCancelled() const
{
    return m_gdsCode == isc_cancelled;
}

bool DbError::isWriteConflict() const
{
    return m_gdsCode == isc_deadlock || m_gdsCode == isc_update_conflict
        || m_gdsCode == isc_unique_key_violation || m_gdsCode == isc_no_dup;
}

unsigned long connectionsLost()
{
    return g_connectionsLost.load();
}

namespace detail {

namespace {

QString decodeMessage(const char *text)
{
    // The engine mixes texts of the connection's character set with system texts.
    const QString s = QString::fromUtf8(text);
    return s.contains(QChar::ReplacementCharacter) ? decodeCp1252(QByteArray(text)) : s;
}

// Connection refused, no listener or unknown host: nothing answered at the address.
bool nothingAnswered(const intptr_t *v)
{
    bool network = false;
    for (const intptr_t *p = v; *p != isc_arg_end; p += (*p == isc_arg_cstring ? 3 : 2)) {
        if (*p != isc_arg_gds)
            continue;
        const intptr_t code = p[1];
        if (code == isc_net_connect_err || code == isc_net_connect_listen_err
            || code == isc_net_lookup_err)
            return true;
        if (code == isc_network_error)
            network = true;
        else if (network)
            return false; // the server answered and then something else went wrong
    }
    return network;
}

bool hasCode(const intptr_t *v, intptr_t wanted)
{
    for (const intptr_t *p = v; *p != isc_arg_end; p += (*p == isc_arg_cstring ? 3 : 2)) {
        if (*p == isc_arg_gds && p[1] == wanted)
            return true;
    }
    return false;
}

// The engine quotes the names of key constraints but not of check constraints; quoting them
// too lets every refusal be read the same way (the readable words end at the quote).
QString quoteCheckConstraint(const QString &message)
{
    static const QRegularExpression pattern(
        QStringLiteral("CHECK constraint ([^\\s\"]+) on view or table ([^\\s\"]+)"));
    QString out = message;
    out.replace(pattern, QStringLiteral("CHECK constraint \"\\1\" on view or table \"\\2\""));
    return out;
}

} // namespace

DbError errorFrom(IStatus *status)
{
    char buffer[4096];
    Api::get().util->formatStatus(buffer, sizeof buffer, status);
    const intptr_t *v = status->getErrors();
    const long gds = v[0] == isc_arg_gds ? long(v[1]) : 0;
    const int sqlCode = int(isc_sqlcode(v));
    QString message = decodeMessage(buffer).trimmed();
    if (hasCode(v, isc_check_constraint))
        message = quoteCheckConstraint(message);
    const bool noAnswer = nothingAnswered(v);
    if (!noAnswer && isLostCode(gds))
        ++g_connectionsLost;
    DbError error(message, gds, sqlCode, noAnswer);
    error.setRightMissing(hasCode(v, isc_no_priv) || hasCode(v, isc_adm_task_denied)
        || hasCode(v, isc_insufficient_svc_privileges) || hasCode(v, isc_dyn_user_not_role_member));
    return error;
}

DbError conversionError(const QString &what)
{
    return DbError(QStringLiteral("Conversion error: ") + what, isc_convert_error, -413, false);
}

} // namespace detail
} // namespace vz::fb
