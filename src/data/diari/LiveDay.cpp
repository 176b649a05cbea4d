#include "data/diari/LiveDay.h"

#include "data/fb/FbEvents.h"

namespace vz {

namespace {

const QString kEventPrefix = QStringLiteral("VZ_DIA_");

struct Trigger
{
    const char *name;
    const char *table;
};

// One event name per user keeps the names few; the desktop re-reads its day to see what moved.
const Trigger kTriggers[] = {
    {"TRG_DIARI_DIA_VIU", "Diari"},
    {"TRG_COMETARIS_DIA_VIU", "Cometaris"},
};

QString triggerStatement(const Trigger &t)
{
    return QStringLiteral("CREATE TRIGGER %1 FOR \"%2\"\n"
                          "ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10\n"
                          "AS\n"
                          "BEGIN\n"
                          "    IF (NOT INSERTING) THEN POST_EVENT '%3' || OLD.\"Usuari\";\n"
                          "    IF (NOT DELETING) THEN POST_EVENT '%3' || NEW.\"Usuari\";\n"
                          "END")
        .arg(QLatin1String(t.name), QLatin1String(t.table), kEventPrefix);
}

} // namespace

LiveDay::LiveDay(QObject *parent)
    : QObject(parent)
{
}

LiveDay::~LiveDay()
{
    stop();
}

QString LiveDay::eventName(int user)
{
    return kEventPrefix + QString::number(user);
}

namespace {

QStringList presentTriggers(fb::Attachment &att)
{
    QStringList present;
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select trim(RDB$TRIGGER_NAME) from RDB$TRIGGERS "
                                          "where RDB$TRIGGER_NAME starting with 'TRG_'"))
                   .open(*tr);
    while (cur->next())
        present << cur->value(0).toString();
    return present;
}

} // namespace

bool LiveDay::hasTriggers(fb::Attachment &att)
{
    const QStringList present = presentTriggers(att);
    for (const Trigger &t : kTriggers) {
        if (!present.contains(QLatin1String(t.name)))
            return false;
    }
    return true;
}

void LiveDay::addMissingTriggers(fb::Attachment &att)
{
    const QStringList present = presentTriggers(att);
    for (const Trigger &t : kTriggers) {
        if (present.contains(QLatin1String(t.name)))
            continue;
        auto tr = att.begin(false);
        att.executeImmediate(*tr, triggerStatement(t));
        tr->commit();
    }
}

bool LiveDay::ensureTriggers(fb::Attachment &att)
{
    try {
        addMissingTriggers(att);
        return true;
    } catch (const fb::DbError &) {
        // Not ours to change: saves are seen at the next load, as they always were.
        return false;
    }
}

void LiveDay::start(const fb::ConnectParams &params)
{
    auto watch = std::make_unique<fb::EventWatch>(params, [this](const QStringList &names) {
        for (const QString &name : names) {
            bool ok = false;
            const int user = name.mid(kEventPrefix.size()).toInt(&ok);
            if (ok)
                QMetaObject::invokeMethod(this, [this, user] { emit changed(user); }, Qt::QueuedConnection);
        }
    });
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
    std::lock_guard<std::mutex> lock(m_mutex);
    m_user = user;
    watchLocked();
}

void LiveDay::watchLocked()
{
    if (m_watch)
        m_watch->watch(m_user >= 0 ? QStringList{eventName(m_user)} : QStringList{});
}

} // namespace vz
