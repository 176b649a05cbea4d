#pragma once
// Named events that committed transactions post (POST_EVENT in a trigger), heard through the
// engine's event callback on an attachment and a thread of the watch's own.

#include "FbDatabase.h"

#include <QStringList>

#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace vz::fb {

class EventWatch
{
public:
    // Called on the watch's thread with the names whose counts moved. The interest is armed
    // again before the call, so a read made after it sees every commit that posted them.
    using Handler = std::function<void(const QStringList &names)>;

    // Attaches on the watch's thread; a failed or lost attachment is tried again a few
    // seconds later for as long as names are watched.
    EventWatch(const ConnectParams &params, Handler handler);
    ~EventWatch(); // cancels the interest, detaches and ends the thread
    EventWatch(const EventWatch &) = delete;
    EventWatch &operator=(const EventWatch &) = delete;

    // Replaces the watched names (plain identifiers); an empty list watches nothing. Once the
    // new names are armed, and again after a lost attachment was made anew, the handler hears
    // of all of them: what was posted before the interest was armed went uncounted.
    void watch(const QStringList &names);

    struct State;

private:
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::future<void> m_ended;
};

} // namespace vz::fb
