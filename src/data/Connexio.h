#pragma once
// The program's one connection to its database, ConAgenda.

#include "data/fb/FbDatabase.h"

#include <QString>

#include <functional>
#include <memory>

namespace vz {

class Connexio
{
public:
    Connexio();
    ~Connexio();
    Connexio(const Connexio &) = delete;
    Connexio &operator=(const Connexio &) = delete;

    // Database text: server + ":" + folder + "AGENDAMORVEL.GDB" (folder ends with a separator).
    static QString textConnexio(const QString &server, const QString &folder);
    static QString fileName() { return QStringLiteral("AGENDAMORVEL.GDB"); }

    // Closes first; keeps the values for later implicit reconnects. Throws fb::DbError.
    // "localhost[/port]" (any letter case) attaches through that server; only when no server
    // answers there, the file is opened with the embedded engine.
    void open(const QString &server, const QString &folder, const QString &user,
              const QString &password);
    bool isOpen() const { return m_attachment != nullptr; }
    void close();
    // Connects with the last values when closed. Throws fb::DbError.
    fb::Attachment &attachment();
    bool usesEmbedded() const { return m_embedded; }
    // While on (a restore replacing the database), nothing connects: open() and attachment() throw.
    void bloquejar(bool on) { m_bloquejada = on; }
    bool bloquejada() const { return m_bloquejada; }
    // How the open attachment was made, for a second one to the same database (a search on a
    // thread of its own). Only meaningful while open.
    fb::ConnectParams parametres() const;

    static bool isThisComputer(const QString &server);

    // Told after every attach, with the values that reached the database (on whichever thread
    // attached), and before every detach. A failure inside them is theirs to handle.
    std::function<void(fb::Attachment &, const fb::ConnectParams &)> onAttached;
    std::function<void()> onDetaching;

private:
    void connect();

    QString m_server;
    QString m_folder;
    QString m_user;
    QString m_password;
    std::unique_ptr<fb::Attachment> m_attachment;
    unsigned long m_lostSeen = 0; // fb::connectionsLost() when last checked
    bool m_embedded = false;
    bool m_bloquejada = false;
};

} // namespace vz
