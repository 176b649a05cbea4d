#include "Connexio.h"

#include "core/ModalSeam.h"

namespace vz {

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

void Connexio::open(const QString &server, const QString &folder, const QString &user,
                    const QString &password)
{
    close();
    m_server = server;
    m_folder = folder;
    m_user = user;
    m_password = password;
    connect();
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
    // After the engine reported a lost connection, a dead attachment is replaced by a new one
    // with the same values (a server restart must not need a restart of every desktop).
    const unsigned long lost = fb::connectionsLost();
    if (m_attachment && lost != m_lostSeen && !m_attachment->isAlive())
        close();
    m_lostSeen = lost;
    if (!m_attachment) {
        // An ending program stores what it can with the connection it has; it never waits
        // for a server again on its way out.
        if (ModalSeam::closing())
            throw fb::DbError(QStringLiteral("The program is ending"), 0, 0);
        connect();
    }
    return *m_attachment;
}

fb::ConnectParams Connexio::parametres() const
{
    fb::ConnectParams p;
    p.database = m_embedded ? m_folder + fileName() : textConnexio(m_server, m_folder);
    p.user = m_user;
    p.password = m_password;
    return p;
}

void Connexio::connect()
{
    if (m_bloquejada)
        throw fb::DbError(QStringLiteral("The database is being restored"), 0, 0);
    fb::ConnectParams p;
    p.database = textConnexio(m_server, m_folder);
    p.user = m_user;
    p.password = m_password;
    try {
        m_attachment = fb::Attachment::attach(p);
        m_embedded = false;
    } catch (const fb::DbError &e) {
        // A server that answered and refused is the answer; only silence means "no server".
        if (!isThisComputer(m_server) || !e.isNetworkError())
            throw;
        p.database = m_folder + fileName();
        m_attachment = fb::Attachment::attach(p);
        m_embedded = true;
    }
    if (onAttached)
        onAttached(*m_attachment, p);
}

} // namespace vz
