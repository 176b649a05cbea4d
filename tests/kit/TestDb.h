#pragma once
// Databases of the tests: a fresh one made from share/schema.sql in a temporary folder
// (embedded engine), the private Firebird server of the test run, and one of a test's own.

#include "data/fb/FbDatabase.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

#include <sys/types.h>

namespace vz::test {

// A new database AGENDAMORVEL.GDB in its own temporary folder, removed with the object.
// Made by SYSDBA with the program's grants for account MORVEL. Throws fb::DbError.
class TestDb
{
public:
    // Owned by SYSDBA, as an administrator would make it; or by the given account.
    explicit TestDb(const QString &owner = QStringLiteral("SYSDBA"));
    QString folder() const; // ends with '/', as the program's data folder setting does
    QString path() const;
    fb::ConnectParams params(const QString &user = QStringLiteral("MORVEL")) const;
    std::unique_ptr<fb::Attachment> attach(const QString &user = QStringLiteral("MORVEL")) const;

    // Makes the database file `path` from the shipped schema, owned by `creator`.
    static void create(const QString &path, const QString &account = QStringLiteral("MORVEL"),
        const QString &creator = QStringLiteral("SYSDBA"));
    static QString schemaFile();
    // Any database file, opened by `user` with the embedded engine.
    static std::unique_ptr<fb::Attachment> attachFile(
        const QString &path, const QString &user = QStringLiteral("SYSDBA"));

private:
    QTemporaryDir m_dir;
};

// A port on 127.0.0.1 where nothing answers, the same for the whole test executable. The
// connection treats "localhost/<port>" as the plain name "localhost" (Connexio::
// setLocalNameForTests): it falls back to the embedded engine, whatever runs on the standard
// port. Any other "localhost/<port>" never does.
int silentPort();

// The server started by the fbserver test fixture (scripts/fbserver) on 127.0.0.1.
// Its folder is $VUZEDA_FBSERVER_DIR or <build>/fbserver.
struct PrivateServer
{
    QString dir;
    int port = 0;
    QString sysdbaPassword;
    bool isRunning() const { return port > 0; }
    // "localhost/<port>" (or another host name) for database texts.
    QString server(const QString &host = QStringLiteral("localhost")) const;
    static PrivateServer find(); // port 0 when no server was started
    static QString account() { return QStringLiteral("MORVEL"); }
    static QString accountPassword() { return QStringLiteral("35"); }
};

// A private server of the test's own (scripts/fbserver in a temporary folder), for a test that
// stops or restarts its server without disturbing the run's shared one. Stopped with the object.
class OwnServer
{
public:
    OwnServer(); // started; info().isRunning() says whether it is
    ~OwnServer();
    OwnServer(const OwnServer &) = delete;
    OwnServer &operator=(const OwnServer &) = delete;

    bool stop();
    bool start();
    bool restart(); // keeps its port, as a system service restarts
    bool startAgain(); // after stop(): on the port it had, as a system service starts
    const PrivateServer &info() const { return m_server; }
    QString output() const { return m_output; } // what the script said last
    // The server process (0 when it is not running), for a test that freezes or kills it.
    pid_t pid() const;
    // `db` through this server on 127.0.0.1, as the program's account. Throws fb::DbError.
    std::unique_ptr<fb::Attachment> attach(const TestDb &db) const;

private:
    bool run(const QString &command, bool keepPort = false);

    QTemporaryDir m_dir;
    PrivateServer m_server;
    QString m_output;
};

} // namespace vz::test
