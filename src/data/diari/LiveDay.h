#pragma once
// The day on show follows saves made on other desktops: triggers on "Diari" and "Cometaris"
// (data/esquema/Passos.cpp) post an event named after the user whose diary changed, and a
// watch on an attachment of its own hears it and tells the GUI thread.

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <mutex>

namespace vz {

namespace fb {
class Attachment;
class EventWatch;
struct ConnectParams;
} // namespace fb

class LiveDay : public QObject
{
    Q_OBJECT
public:
    explicit LiveDay(QObject *parent = nullptr);
    ~LiveDay() override;

    // The event that a change of this user's diary posts.
    static QString eventName(int user);
    // The triggers that post the events are there (the schema's step pas::DiaViu; without
    // them the day is read at each load, as it always was). Throws fb::DbError.
    static bool hasTriggers(fb::Attachment &att);

    // Starts watching through a new attachment made with these values (those of the program's
    // connection); any thread may call it. stop() ends the watch and detaches.
    void start(const fb::ConnectParams &params);
    void stop();
    bool isStarted() const;

    // Whose diary is on show: only its changes are heard. A negative code watches nothing.
    void watchUser(int user);
    // Several diaries on show at once (the team's day).
    void watchUsers(const QList<int> &users);

signals:
    // On the GUI thread: the diary of this user changed somewhere (or may have, right after
    // the watch started, since what came before it was not heard).
    void changed(int user);

private:
    void watchLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<fb::EventWatch> m_watch;
    QList<int> m_users;
};

} // namespace vz
