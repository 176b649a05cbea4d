#pragma once
// The program's one connection to its database, ConAgenda.

#include "data/fb/FbDatabase.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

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
    // Attaches through the server named. Only for the plain name "localhost" (any letter case,
    // no port), when nothing answers there and the file is not one that a server keeps, is the
    // file opened with the embedded engine; the reconnects of this session then stay with
    // the engine they began with.
    void open(
        const QString &server, const QString &folder, const QString &user, const QString &password);
    bool isOpen() const { return m_attachment != nullptr; }
    // The password for the reconnects after one changed on the server.
    void setPassword(const QString &password) { m_password = password; }
    void close();
    // Connects with the last values when closed. Throws fb::DbError.
    fb::Attachment &attachment();
    bool usesEmbedded() const { return m_embedded; }
    // A database whose users are server accounts: the values given to open() are a person's
    // account, every attach requires wire encryption and never falls back to the embedded
    // engine, and statements read the tables through the views that check who asks
    // (relacionsPersonals). Takes effect at the next open().
    void setComptesPersonals(bool on) { m_comptesPersonals = on; }
    bool comptesPersonals() const { return m_comptesPersonals; }
    // Each table the program reads and the view a person reads it through. The history's
    // view comes with the history's own schema step: before it, a read of the history fails
    // as a relation the database does not know.
    static const QHash<QString, QString> &relacionsPersonals();
    // While on (a restore replacing the database), nothing connects: open() and attachment() throw.
    void bloquejar(bool on) { m_bloquejada = on; }
    bool bloquejada() const { return m_bloquejada; }
    // How the open attachment was made, for a second one to the same database (a search on a
    // thread of its own). Only meaningful while open.
    fb::ConnectParams parametres() const;

    static bool isThisComputer(const QString &server);
    // The server text for which the embedded engine may stand in: "localhost" alone.
    static bool mayFallBack(const QString &server);
    // A database file that a server on this computer keeps: owned by the server's account, or
    // in a folder of that account's. The embedded engine must never open it.
    static bool serverKeeps(const QString &file);
    // Tests only: one more server text treated as the plain name "localhost" (a closed port,
    // so that a server on the standard port never stands between a test and its file). Kept
    // in the environment (VUZEDA_TEST_LOCALHOST), so the processes a test starts share it.
    static void setLocalNameForTests(const QString &server);
    static QString localNameForTests();

    // A call on a thread that nobody waits for any more (EsperaServidor) holds the connection
    // until it ends: meanwhile any other thread's use fails at once, as a server that does not
    // answer, rather than share the attachment with it.
    void setOcupant(std::thread::id thread) { m_ocupant = thread; }
    bool ocupada() const
    {
        const std::thread::id ocupant = m_ocupant;
        return ocupant != std::thread::id() && ocupant != std::this_thread::get_id();
    }

    // Told after every attach, with the values that reached the database (on whichever thread
    // attached), and before every detach. A failure inside them is theirs to handle.
    std::function<void(fb::Attachment &, const fb::ConnectParams &)> onAttached;
    std::function<void()> onDetaching;

private:
    enum class Via { None, Server, Embedded };
    void connect(bool atOpen);

    QString m_server;
    QString m_folder;
    QString m_user;
    QString m_password;
    std::unique_ptr<fb::Attachment> m_attachment;
    unsigned long m_lostSeen = 0; // fb::connectionsLost() when last checked
    bool m_embedded = false;
    std::atomic<std::thread::id> m_ocupant {};
    Via m_via = Via::None; // how this session first attached; kept across reconnects
    bool m_bloquejada = false;
    bool m_comptesPersonals = false;
    bool m_personalsOberta = false; // as m_comptesPersonals at the last open()
};

} // namespace vz
