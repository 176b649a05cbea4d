/*
 * Creates a fresh database for each TestDb in its own temporary folder, applying the schema from
 * the source tree and adding the LiveDay triggers, and attaches to it as any user. Also finds a
 * free local port and reads the settings of a private server kept beside the built program.
 */
#include "TestDb.h"

#include "data/Connexio.h"
#include "data/EsperaServidor.h"
#include "data/LiveDay.h"
#include "data/fb/Schema.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>

namespace vz::test {

namespace {

// A test meets the box of a slow server only where it asks for it (a loaded machine may take a
// second over a call).
[[maybe_unused]] const bool g_esperaLlarga = [] {
    // This runs once when the test binary loads, before any test; the lambda exists only so that
    // the assignment runs at start-up.
    esperaAbansCaixa() = 60000;
    return true;
}();

} // namespace

TestDb::TestDb(const QString &owner)
{
    // Without the folder there is nowhere to put the file, so construction fails with a DbError.
    if (!m_dir.isValid())
        throw fb::DbError(QStringLiteral("No temporary folder"), 0, 0);
    create(path(), QStringLiteral("MORVEL"), owner);
}

QString TestDb::folder() const
{
    // Ends with '/' so path() can append the file name directly.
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
    // The creator makes the file, and account is handed on to Schema::apply.
    auto att = fb::Attachment::create(p);
    fb::Schema::apply(*att, fb::Schema::load(schemaFile()), account);
    LiveDay::addMissingTriggers(*att);
}

QString TestDb::schemaFile()
{
    return QStringLiteral(VUZEDA_SOURCE_DIR "/share/") + fb::Schema::fileName();
}

int silentPort()
{
    // Port 0 lets the system pick a free port. probe closes when it goes out of scope, so the port
    // is returned with nothing listening on it. If listening fails, 1 is returned.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 1;
    return probe.serverPort();
}

QString PrivateServer::server(const QString &host) const
{
    return host + u'/' + QString::number(port);
}

PrivateServer PrivateServer::find()
{
    PrivateServer s;
    // The environment variable wins; otherwise the fbserver folder beside the built program's
    // folder is used.
    s.dir = qEnvironmentVariable("VUZEDA_FBSERVER_DIR");
    if (s.dir.isEmpty())
        s.dir = QDir::cleanPath(QStringLiteral(VUZEDA_PROGRAM_DIR "/../fbserver"));
    auto read = [&](const char *name) {
        QFile f(s.dir + u'/' + QLatin1String(name));
        // A missing file reads as empty, so port becomes 0 and the password empty.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    };
    s.port = read("port").toInt();
    s.sysdbaPassword = read("sysdba_password");
    return s;
}

} // namespace vz::test
