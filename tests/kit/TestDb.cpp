/*
 * Provides the databases and Firebird servers the tests use. TestDb makes a database file from the
 * shipped schema in its own temporary folder with the embedded engine. silentPort picks, once per
 * executable, a local port with no listener and hands it to the connection. PrivateServer reads
 * the run's shared server from the files in its folder. OwnServer runs the fbserver script over a
 * temporary folder of its own and rereads the same files after each command.
 */
#include "kit/TestDb.h"

#include "data/Connexio.h"
#include "data/EsperaServidor.h"
#include "data/esquema/Ampliacions.h"
#include "data/fb/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>

namespace vz::test {

namespace {

// A test meets the box of a slow server only where it asks for it (a loaded machine may take a
// second over a call).
[[maybe_unused]] const bool g_esperaLlarga = [] {
    // This runs during static initialization, so every test already has this value before its
    // first connection.
    esperaAbansCaixa() = 60000;
    return true;
}();

} // namespace

TestDb::TestDb(const QString &owner)
{
    // A folder that could not be made is reported as a DbError, the same error type the header
    // gives for a failed create.
    if (!m_dir.isValid())
        throw fb::DbError(QStringLiteral("No temporary folder"), 0, 0);
    create(path(), QStringLiteral("MORVEL"), owner);
}

QString TestDb::folder() const
{
    return m_dir.path() + u'/';
}

QString TestDb::path() const
{
    return folder() + Connexio::fileName();
}

fb::ConnectParams TestDb::params(const QString &user) const
{
    fb::ConnectParams p;
    p.database = path();
    p.user = user;
    return p;
}

std::unique_ptr<fb::Attachment> TestDb::attach(const QString &user) const
{
    return fb::Attachment::attach(params(user));
}

void TestDb::create(const QString &path, const QString &account, const QString &creator)
{
    fb::ConnectParams p;
    p.database = path;
    p.user = creator;
    auto att = fb::Attachment::create(p);
    // The schema is read from the source tree's share folder on every call and applied with the
    // grants for `account`.
    crearEsquema(*att, fb::Schema::load(schemaFile()), account);
}

std::unique_ptr<fb::Attachment> TestDb::attachFile(const QString &path, const QString &user)
{
    fb::ConnectParams p;
    p.database = path;
    p.user = user;
    return fb::Attachment::attach(p);
}

QString TestDb::schemaFile()
{
    return QStringLiteral(VUZEDA_SOURCE_DIR "/share/") + fb::Schema::fileName();
}

int silentPort()
{
    // One port for the whole test executable, which the connection takes for the plain name
    // "localhost": the fallback to the embedded engine stays what the tests go through.
    // A process started by a test (the program, or the test itself in another role) inherits
    // the port with the environment.
    static const int port = [] {
        const QString inherited = Connexio::localNameForTests();
        // A parent test process may already have set the name. "localhost/" has 10 characters, so
        // "localhost/40123" gives 40123; any other form gives 0.
        int p = inherited.startsWith(QLatin1String("localhost/")) ? inherited.mid(10).toInt() : 0;
        if (p <= 0) {
            QTcpServer probe;
            // Port 0 lets the system choose a free port. The probe closes it when it leaves scope,
            // so the port is left with nothing listening.
            p = probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 1;
        }
        // The name is set even when it was inherited, so this process passes the same port on to
        // its children.
        Connexio::setLocalNameForTests(QStringLiteral("localhost/%1").arg(p));
        return p;
    }();
    return port;
}

QString PrivateServer::server(const QString &host) const
{
    return host + u'/' + QString::number(port);
}

PrivateServer PrivateServer::find()
{
    PrivateServer s;
    s.dir = qEnvironmentVariable("VUZEDA_FBSERVER_DIR");
    if (s.dir.isEmpty())
        s.dir = QDir::cleanPath(QStringLiteral(VUZEDA_PROGRAM_DIR "/../fbserver"));
    auto read = [&](const char *name) {
        QFile f(s.dir + u'/' + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    // A missing or unreadable file reads as empty, so port becomes 0 and isRunning() is false.
    s.port = read("port").toInt();
    s.sysdbaPassword = read("sysdba_password");
    return s;
}

OwnServer::OwnServer()
{
    start();
}

OwnServer::~OwnServer()
{
    // The server is stopped here, before m_dir, which is destroyed after this body, removes its
    // folder.
    stop();
}

bool OwnServer::start()
{
    return run(QStringLiteral("start"));
}

bool OwnServer::stop()
{
    return run(QStringLiteral("stop"));
}

bool OwnServer::restart()
{
    return run(QStringLiteral("restart"));
}

bool OwnServer::startAgain()
{
    return run(QStringLiteral("start"), true);
}

pid_t OwnServer::pid() const
{
    QFile f(m_server.dir + QStringLiteral("/pid"));
    // A missing file, or text that is not a number, gives 0.
    return f.open(QIODevice::ReadOnly) ? pid_t(f.readAll().trimmed().toInt()) : 0;
}

std::unique_ptr<fb::Attachment> OwnServer::attach(const TestDb &db) const
{
    fb::ConnectParams p;
    p.database = Connexio::textConnexio(m_server.server(QStringLiteral("127.0.0.1")), db.folder());
    p.user = PrivateServer::account();
    p.password = PrivateServer::accountPassword();
    return fb::Attachment::attach(p);
}

bool OwnServer::run(const QString &command, bool keepPort)
{
    QProcess script;
    // With merged channels, output() holds both of the script's streams in the order they were
    // written.
    script.setProcessChannelMode(QProcess::MergedChannels);
    if (keepPort) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Only startAgain passes keepPort, which adds keep_config=1 to the script's environment.
        env.insert(QStringLiteral("keep_config"), QStringLiteral("1"));
        script.setProcessEnvironment(env);
    }
    script.start(QStringLiteral(VUZEDA_SOURCE_DIR "/scripts/fbserver"), { command, m_dir.path() });
    const bool ended = script.waitForFinished(120000);
    m_output = QString::fromLocal8Bit(script.readAll());
    const QString dir = m_dir.path();
    auto read = [&](const char *name) {
        QFile f(dir + u'/' + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    // These are reread after every command, even a failed one, so info() reflects the files the
    // script last left.
    m_server.dir = dir;
    m_server.port = read("port").toInt();
    m_server.sysdbaPassword = read("sysdba_password");
    // Success requires all three: the script ended within 120000 ms, exited normally and returned
    // 0.
    return ended && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

} // namespace vz::test
