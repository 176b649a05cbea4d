#pragma once
// The only door to Firebird's object API. Nothing outside src/data/fb includes Firebird headers.

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>

namespace vz::fb {

// A refusal or failure reported by the engine, with the engine's own message text.
class DbError : public std::runtime_error
{
public:
    DbError(const QString &message, long gdsCode, int sqlCode);
    // noAnswer: the whole status vector says that nothing answered (set by the wrapper).
    DbError(const QString &message, long gdsCode, int sqlCode, bool noAnswer);
    const QString &message() const { return m_message; }
    long gdsCode() const { return m_gdsCode; } // first isc_* code of the status vector
    int sqlCode() const { return m_sqlCode; }
    bool isNetworkError() const; // nothing answered at the network address
    // The attachment behind the call is gone (server restarted, connection cut or shut down).
    bool isConnectionLost() const;
    bool isServerSilent() const; // something took the connection and never answered
    bool isShutDown() const; // the database is shut down to this attachment
    bool isMissingDatabase() const; // no file there, or not a database
    bool isAccessRefused() const; // account, password or privilege refused
    // Somewhere in the engine's answer a missing privilege or ownership is the reason.
    bool isRightMissing() const { return m_rightMissing; }
    void setRightMissing(bool on) { m_rightMissing = on; }
    bool isLockConflict() const; // another attachment holds the row
    // Another transaction wrote the same row first (update conflict or a key taken since).
    bool isWriteConflict() const;
    // The statement was stopped by Attachment::cancel.
    bool isCancelled() const;

private:
    QString m_message;
    long m_gdsCode;
    int m_sqlCode;
    bool m_noAnswer;
    bool m_rightMissing = false;
};

struct ConnectParams
{
    QString database; // "host:/path", "host/port:/path" or a plain path for the embedded engine
    QString user;
    QString password;
    QString charset = QStringLiteral("ISO8859_1");
    int dialect = 3;
    // Seconds to wait for a server to answer at all; the engine's own default is three minutes,
    // with nothing on screen meanwhile.
    int connectTimeout = 8;
    // ON CONNECT and transaction triggers stay off (the owner or SYSDBA only): a database of
    // unknown origin then runs nothing of its own with those rights.
    bool noDatabaseTriggers = false;
    // Refuse a server that would talk in the clear (the client's own setting may allow it).
    bool wireCryptRequired = false;
    // Names every statement of the attachment reads through another relation (SqlText::
    // withRelations): a table's quoted name and the view that stands for it.
    QHash<QString, QString> relations;
};

struct Column
{
    QString name; // alias as the statement returns it
    QString relation; // table, empty for an expression
    QMetaType::Type type = QMetaType::UnknownType;
    int length = 0; // characters for text columns, 0 otherwise
    bool nullable = true;
};

class Attachment;
class Transaction;
class Cursor;

// A prepared statement, owned by its attachment and reused across transactions.
// Parameters are positional; ":Name" markers in the SQL text are turned into "?" and their
// names kept in order of appearance (paramNames), so callers may bind by name.
class Statement
{
public:
    virtual ~Statement() = default;
    virtual const QList<Column> &columns() const = 0;
    virtual const QList<Column> &params() const = 0;
    virtual const QStringList &paramNames() const = 0;
    // Text longer than a parameter's width is cut to it. A single-byte connection carries
    // Windows-1252 text (the euro sign is byte 0x80); characters it cannot hold become '?',
    // so callers check typed text with TextDesable first.
    virtual int execute(Transaction &tr, const QVariantList &params = {}) = 0; // rows affected
    virtual std::unique_ptr<Cursor> open(Transaction &tr, const QVariantList &params = {}) = 0;
    // After execute() of a statement that gives back one row without a cursor ("insert ...
    // returning"): that row's value; valid until the statement runs again.
    virtual QVariant output(int column) const = 0;
};

// Forward-only rows of an open statement. NULL reads as a null QVariant of the column's type.
class Cursor
{
public:
    virtual ~Cursor() = default;
    virtual bool next() = 0;
    virtual QVariant value(int column) const = 0;
    virtual int columnCount() const = 0;
};

// Read committed, record version, wait on locks. Rolled back on destruction if still active.
class Transaction
{
public:
    virtual ~Transaction() = default;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool isActive() const = 0;
};

class Attachment
{
public:
    virtual ~Attachment() = default; // detaches
    static std::unique_ptr<Attachment> attach(const ConnectParams &params);
    static std::unique_ptr<Attachment> create(const ConnectParams &params, int pageSize = 8192);
    virtual std::unique_ptr<Transaction> begin(bool readOnly) = 0;
    virtual Statement &prepare(const QString &sql) = 0; // cached by SQL text
    virtual void executeImmediate(Transaction &tr, const QString &sql) = 0; // DDL and one-offs
    // One round trip to the engine: false when the attachment no longer works.
    virtual bool isAlive() = 0;
    // Deletes the database; the attachment is of no further use. Throws DbError.
    virtual void dropDatabase() = 0;
    // Called from another thread: the statement running on this attachment stops and fails
    // with an error for which isCancelled() holds. Nothing happens when none runs.
    virtual void cancel() = 0;
};

// Ends the engine for this process, once; attachments still open are cut. It runs on a thread
// of its own and gets boundMs: false when it had not finished by then (the engine was seen
// spinning for minutes in its shutdown, holding the database's locks, after the display went).
bool shutdownEngine(int boundMs);

// From the first attach on, a process exit (main returning, exit() called by the windowing
// layer when the display is gone) runs lastWork, ends the engine within a bound and ends the
// process with the code last set, before the engine's own exit handlers can run.
void boundEngineOnExit(std::function<void()> lastWork);
void setExitCode(int code);

// How many lost connections the engine has reported in this process so far; a holder of an
// attachment checks it (cheaply) before use and pings only when it has moved.
unsigned long connectionsLost();

} // namespace vz::fb
