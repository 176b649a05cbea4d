#include "Connexio.h"

#include "core/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vz {

namespace {

// The account that Debian's Firebird server runs as; its home is the server's folder.
constexpr char kServerAccount[] = "firebird";

// Tests only: a server text that stands for the plain name "localhost"; in the environment,
// so that the program and test executables that a test starts share it.
constexpr char kLocalNameForTests[] = "VUZEDA_TEST_LOCALHOST";

#ifdef Q_OS_UNIX
struct ServerAccount
{
    uid_t uid = 0;
    QString home;
};

std::optional<ServerAccount> serverAccount()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd pw {};
    passwd *found = nullptr;
    if (::getpwnam_r(kServerAccount, &pw, buffer.data(), buffer.size(), &found) != 0 || !found)
        return std::nullopt;
    return ServerAccount { pw.pw_uid, QFile::decodeName(pw.pw_dir) };
}

bool ownedBy(const QString &path, uid_t uid)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && st.st_uid == uid;
}
#endif

} // namespace

Connexio::Connexio() = default;

Connexio::~Connexio() = default;

QString Connexio::textConnexio(const QString &server, const QString &folder)
{
    return server + u':' + folder + fileName();
}

bool Connexio::isThisComputer(const QString &server)
{
    const QString host = server.section(u'/', 0, 0);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool Connexio::mayFallBack(const QString &server)
{
    if (server.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QString forTests = localNameForTests();
    return !forTests.isEmpty() && server.compare(forTests, Qt::CaseInsensitive) == 0;
}

QString Connexio::localNameForTests()
{
    return qEnvironmentVariable(kLocalNameForTests);
}

void Connexio::setLocalNameForTests(const QString &server)
{
    if (server.isEmpty())
        qunsetenv(kLocalNameForTests);
    else
        qputenv(kLocalNameForTests, server.toLocal8Bit());
}

bool Connexio::serverKeeps(const QString &file)
{
#ifdef Q_OS_UNIX
    const std::optional<ServerAccount> account = serverAccount();
    if (!account)
        return false;
    const QFileInfo info(file);
    const QString folder = info.absolutePath();
    if (ownedBy(file, account->uid) || ownedBy(folder, account->uid))
        return true;
    const QString home = QDir(account->home).canonicalPath();
    const QString here = QDir(folder).canonicalPath();
    return home.size() > 1 && !here.isEmpty() && (here == home || here.startsWith(home + u'/'));
#else
    Q_UNUSED(file);
    return false; // no such account to tell a server's files by
#endif
}

void Connexio::open(
    const QString &server, const QString &folder, const QString &user, const QString &password)
{
    close();
    m_server = server;
    m_folder = folder;
    m_user = user;
    m_password = password;
    m_via = Via::None;
    m_personalsOberta = m_comptesPersonals;
    connect(true);
}

const QHash<QString, QString> &Connexio::relacionsPersonals()
{
    static const QHash<QString, QString> relacions {
        { QStringLiteral("Diari"), QStringLiteral("VDiari") },
        { QStringLiteral("Cometaris"), QStringLiteral("VCometaris") },
        { QStringLiteral("Usuaris"), QStringLiteral("VUsuaris") },
        { QStringLiteral("Contactes"), QStringLiteral("VContactes") },
        { QStringLiteral("GrupContactes"), QStringLiteral("VGrupContactes") },
        { QStringLiteral("DarreresSessions"), QStringLiteral("VDarreresSessions") },
        { QStringLiteral("ComptesUsuaris"), QStringLiteral("VComptesUsuaris") },
        { QStringLiteral("Versions"), QStringLiteral("VHistorial") },
    };
    return relacions;
}

void Connexio::close()
{
    if (m_attachment && onDetaching)
        onDetaching();
    m_attachment.reset();
    m_embedded = false;
}

fb::Attachment &Connexio::attachment()
{
    if (ocupada())
        throw fb::DbError(QStringLiteral("The database server does not answer"), 0, 0, true);
    // After the engine reported a lost connection, a dead attachment is replaced by a new one
    // with the same values (a server restart must not need a restart of every desktop).
    const unsigned long lost = fb::connectionsLost();
    if (m_attachment && lost != m_lostSeen && !m_attachment->isAlive())
        close();
    m_lostSeen = lost;
    if (!m_attachment) {
        // An ending program stores what it can with the connection it has; it never waits
        // for a server again on its way out.
        if (uiClosing())
            throw fb::DbError(QStringLiteral("The program is ending"), 0, 0);
        connect(false);
    }
    return *m_attachment;
}

fb::ConnectParams Connexio::parametres() const
{
    fb::ConnectParams p;
    p.database = m_embedded ? m_folder + fileName() : textConnexio(m_server, m_folder);
    p.user = m_user;
    p.password = m_password;
    if (m_personalsOberta) {
        p.wireCryptRequired = true;
        p.relations = relacionsPersonals();
    }
    return p;
}

void Connexio::connect(bool atOpen)
{
    if (m_bloquejada)
        throw fb::DbError(QStringLiteral("The database is being restored"), 0, 0);
    fb::ConnectParams p;
    p.user = m_user;
    p.password = m_password;
    if (m_personalsOberta) {
        p.wireCryptRequired = true;
        p.relations = relacionsPersonals();
    }
    if (m_via == Via::Embedded) {
        // A session begun on the file stays on it: a server that came meanwhile is not mixed in.
        p.database = m_folder + fileName();
        m_attachment = fb::Attachment::attach(p);
        m_embedded = true;
    } else {
        p.database = textConnexio(m_server, m_folder);
        try {
            m_attachment = fb::Attachment::attach(p);
            m_embedded = false;
            m_via = Via::Server;
        } catch (const fb::DbError &e) {
            // A server that answered and refused is the answer; only silence means "no server".
            // Then only the first attach, for "localhost" alone, may take the file itself, and
            // never a file that a server keeps: the server could not open it while we hold it,
            // and what we stored would be seen by nobody else.
            if (!atOpen || m_via != Via::None || m_personalsOberta || !e.isNetworkError()
                || !mayFallBack(m_server) || serverKeeps(m_folder + fileName()))
                throw;
            p.database = m_folder + fileName();
            m_attachment = fb::Attachment::attach(p);
            m_embedded = true;
            m_via = Via::Embedded;
        }
    }
    if (onAttached)
        onAttached(*m_attachment, p);
}

} // namespace vz
