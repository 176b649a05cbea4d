/*
 * Turns database events named "VZ_DIA_" plus a user's code into a changed(user) signal on this
 * object's thread. start() builds an EventWatch whose callback reads the code back from each event
 * name. m_mutex guards the watch and the list of users, so start() and watchUsers() may come from
 * different threads. watchLocked() hands the current names to the watch whenever either one
 * changes, so users set before start() are watched as soon as it starts.
 */
#include "data/diari/LiveDay.h"

#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbEvents.h"

namespace vz {

namespace {

// The triggers of the schema's step pas::DiaViu post these names.
const QString kEventPrefix = QStringLiteral("VZ_DIA_");

} // namespace

LiveDay::LiveDay(QObject *parent)
    : QObject(parent)
{ }

LiveDay::~LiveDay()
{
    stop();
}

QString LiveDay::eventName(int user)
{
    return kEventPrefix + QString::number(user);
}

bool LiveDay::hasTriggers(fb::Attachment &att)
{
    return tePas(att, pas::DiaViu);
}

void LiveDay::start(const fb::ConnectParams &params)
{
    auto watch = std::make_unique<fb::EventWatch>(params, [this](const QStringList &names) {
        for (const QString &name : names) {
            bool ok = false;
            // A name whose suffix is not a number is ignored.
            const int user = name.mid(kEventPrefix.size()).toInt(&ok);
            if (ok)
                QMetaObject::invokeMethod(
                    this, [this, user] { emit changed(user); }, Qt::QueuedConnection);
        }
    });
    // Declared before the lock, so the old watch is destroyed only after the lock has been
    // released.
    std::unique_ptr<fb::EventWatch> old;
    std::lock_guard<std::mutex> lock(m_mutex);
    old = std::exchange(m_watch, std::move(watch));
    watchLocked();
}

void LiveDay::stop()
{
    std::unique_ptr<fb::EventWatch> old;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        old = std::move(m_watch);
    }
    // Ended outside the lock: its thread may be calling back meanwhile.
}

bool LiveDay::isStarted() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_watch != nullptr;
}

void LiveDay::watchUser(int user)
{
    watchUsers(user >= 0 ? QList<int> { user } : QList<int> {});
}

void LiveDay::watchUsers(const QList<int> &users)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_users = users;
    watchLocked();
}

void LiveDay::watchLocked()
{
    if (!m_watch)
        return;
    QStringList names;
    // Negative codes are dropped, so an empty list passes no names and nothing is heard.
    for (int user : m_users) {
        if (user >= 0)
            names << eventName(user);
    }
    m_watch->watch(names);
}

} // namespace vz
