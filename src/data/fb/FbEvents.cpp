#include "FbEvents.h"
#include "FbPrivate.h"

#include <QByteArray>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace vz::fb {

using namespace Firebird;
using namespace detail;

struct EventWatch::State
{
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    bool renamed = false;
    QStringList names;
    bool delivered = false;
    QByteArray result; // the counts as the engine last delivered them
};

namespace {

// A lost attachment (a server restarted, a network gone) is noticed by this round trip when no
// delivery comes for a while: an idle desktop must not miss other desktops' saves for long.
constexpr auto kPingEvery = std::chrono::seconds(3);
// A server that does not answer (restarting) is tried again this often. After a failure once
// it answered (an event port that a firewall closes), the next try waits twice as long after
// each further failure, up to the last.
constexpr auto kAttachAgainAfter = std::chrono::seconds(2);
constexpr int kLongestWait = 40; // times kAttachAgainAfter
constexpr auto kEndBound = std::chrono::seconds(5);

// Event parameter block: a version byte, then for each name its length, its bytes and its
// count as four bytes, lowest first.
constexpr unsigned char kBlockVersion = 1;

QByteArray eventBlock(const QStringList &names)
{
    QByteArray block(1, char(kBlockVersion));
    for (const QString &name : names) {
        const QByteArray n = name.toLatin1().left(255);
        block.append(char(n.size()));
        block.append(n);
        block.append(4, '\0');
    }
    return block;
}

struct Counted
{
    QByteArray name;
    quint32 count = 0;
};

// The names and counts of a block; empty when it is not one.
QList<Counted> readBlock(const QByteArray &block)
{
    QList<Counted> out;
    if (block.isEmpty() || quint8(block[0]) != kBlockVersion)
        return {};
    for (qsizetype at = 1; at < block.size();) {
        const int length = quint8(block[at]);
        if (at + 1 + length + 4 > block.size())
            return {};
        Counted c;
        c.name = block.mid(at + 1, length);
        const auto *n = reinterpret_cast<const uchar *>(block.constData() + at + 1 + length);
        c.count
            = quint32(n[0]) | (quint32(n[1]) << 8) | (quint32(n[2]) << 16) | (quint32(n[3]) << 24);
        out.append(c);
        at += 1 + length + 4;
    }
    return out;
}

// The names whose counts differ between what was armed and what was delivered; none when
// the delivery belongs to other names (a late call of an interest armed before).
std::optional<QStringList> moved(const QByteArray &armed, const QByteArray &delivered)
{
    const QList<Counted> before = readBlock(armed);
    const QList<Counted> after = readBlock(delivered);
    if (before.isEmpty() || before.size() != after.size())
        return std::nullopt;
    QStringList names;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (before[i].name != after[i].name)
            return std::nullopt;
        if (before[i].count != after[i].count)
            names << QString::fromLatin1(after[i].name);
    }
    return names;
}

// The engine's callback: it runs on a thread of the engine, which must not wait on us, so it
// only copies the counts and wakes the watch's thread.
class Delivery final : public IEventCallbackImpl<Delivery, ThrowStatusWrapper>
{
public:
    explicit Delivery(std::shared_ptr<EventWatch::State> state)
        : m_state(std::move(state))
    { }

    void addRef() override { ++m_refs; }
    int release() override
    {
        if (--m_refs == 0) {
            delete this;
            return 0;
        }
        return 1;
    }

    void eventCallbackFunction(unsigned length, const unsigned char *events) override
    {
        // A call without counts comes when the interest is cancelled or the attachment goes.
        if (length == 0 || !events)
            return;
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->result = QByteArray(reinterpret_cast<const char *>(events), int(length));
        m_state->delivered = true;
        m_state->wake.notify_all();
    }

private:
    std::shared_ptr<EventWatch::State> m_state;
    std::atomic<int> m_refs { 1 };
};

// What the watch's thread holds: the attachment and the interest armed on it.
class Watcher
{
public:
    Watcher(
        std::shared_ptr<EventWatch::State> state, ConnectParams params, EventWatch::Handler handler)
        : m_state(std::move(state))
        , m_params(std::move(params))
        , m_handler(std::move(handler))
        , m_delivery(new Delivery(m_state))
    { }
    ~Watcher()
    {
        drop();
        m_delivery->release();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        for (;;) {
            const auto wait = m_attachment
                ? kPingEvery
                : kAttachAgainAfter * std::min(1 << std::min(m_failures, 6), kLongestWait);
            const bool woken = m_state->wake.wait_for(lock, wait,
                [this] { return m_state->stop || m_state->renamed || m_state->delivered; });
            if (m_state->stop)
                return;
            const bool renamed = m_state->renamed;
            const bool delivered = m_state->delivered;
            const QStringList names = m_state->names;
            const QByteArray result = m_state->result;
            m_state->renamed = false;
            m_state->delivered = false;
            lock.unlock();
            const QStringList heard
                = round(names, renamed, delivered ? result : QByteArray(), !woken);
            lock.lock();
            // Under the lock: once the owner has said stop, nothing reaches it any more.
            if (!heard.isEmpty() && !m_state->stop)
                m_handler(heard);
        }
    }

private:
    QStringList round(const QStringList &names, bool renamed, const QByteArray &result, bool idle)
    {
        try {
            if (names.isEmpty()) {
                drop();
                return {};
            }
            if (!m_attachment) {
                m_attachment = Attachment::attach(m_params);
                renamed = true;
            } else if (idle && !m_attachment->isAlive()) {
                drop();
                return {};
            }
            if (renamed || m_block.isEmpty()) {
                arm(eventBlock(names));
                m_failures = 0;
                return names;
            }
            if (result.isEmpty())
                return {};
            const std::optional<QStringList> heard = moved(m_block, result);
            if (!heard)
                return {};
            forget(); // a delivered interest is spent
            arm(result); // counted from the delivered counts on
            return *heard;
        } catch (const DbError &e) {
            if (m_attachment || !e.isNetworkError())
                ++m_failures;
            drop(); // made anew at the next round
            return {};
        }
    }

    void arm(const QByteArray &block)
    {
        cancel();
        auto *att = static_cast<AttachmentImpl *>(m_attachment.get());
        m_block = block;
        guarded([&] {
            m_events = att->handle()->queEvents(att->status(), m_delivery, unsigned(block.size()),
                reinterpret_cast<const unsigned char *>(block.constData()));
        });
    }

    void cancel()
    {
        if (!m_events)
            return;
        auto *att = static_cast<AttachmentImpl *>(m_attachment.get());
        try {
            // Like a cursor's close, a cancel that succeeds releases the interface: released
            // once more, the engine's memory behind it was freed twice.
            m_events->cancel(att->status());
            m_events = nullptr;
        } catch (const FbException &) {
            // The attachment is gone, and the interest with it; the interface is still ours.
            forget();
        }
    }

    void forget()
    {
        if (m_events)
            m_events->release();
        m_events = nullptr;
    }

    void drop()
    {
        if (m_attachment)
            cancel();
        forget();
        m_attachment.reset();
        m_block.clear();
    }

    std::shared_ptr<EventWatch::State> m_state;
    ConnectParams m_params;
    EventWatch::Handler m_handler;
    Delivery *m_delivery;
    std::unique_ptr<Attachment> m_attachment;
    IEvents *m_events = nullptr;
    QByteArray m_block; // what is armed, with the counts it was armed with
    int m_failures = 0;
};

} // namespace

EventWatch::EventWatch(const ConnectParams &params, Handler handler)
    : m_state(std::make_shared<State>())
{
    std::promise<void> ended;
    m_ended = ended.get_future();
    m_thread = std::thread([state = m_state, params, handler = std::move(handler),
                               ended = std::move(ended)]() mutable {
        Watcher(state, params, handler).run();
        ended.set_value();
    });
}

EventWatch::~EventWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    // An engine call that hangs (a server gone silent) must not hold the program up: that
    // thread is left to end by itself, and calls nobody once stopped.
    if (m_ended.wait_for(kEndBound) == std::future_status::ready)
        m_thread.join();
    else
        m_thread.detach();
}

void EventWatch::watch(const QStringList &names)
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    if (names == m_state->names)
        return;
    m_state->names = names;
    m_state->renamed = true;
    m_state->wake.notify_all();
}

} // namespace vz::fb
