// The event watch on the embedded engine: an interest armed anew for every day switch to another
// user must leave the engine's other objects alone.

#include "data/fb/FbEvents.h"

#include "kit/TestDb.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace vz;

class TestFbEvents : public QObject
{
    Q_OBJECT

private slots:
    // A cancelled interest is released by the engine itself; releasing it once more freed it
    // twice, and some later object of another attachment (a cursor at its close) was found
    // invalid after a few hundred switches.
    void rearmingLeavesOtherCursorsAlone()
    {
        test::TestDb db;
        std::atomic<int> armed { 0 };
        // Several watches, as several windows' worth of day switches: more chances to meet.
        std::vector<std::unique_ptr<fb::EventWatch>> watches;
        for (int w = 0; w < 4; ++w)
            watches.push_back(std::make_unique<fb::EventWatch>(
                db.params(), [&](const QStringList &) { ++armed; }));
        auto att = db.attach();
        fb::Statement &empty
            = att->prepare(QStringLiteral(R"(select "Com1" from "Cometaris" where "Usuari" = ?)"));
        // The interest is armed anew on the watch's thread while cursors come and go here, as
        // a day switch does: the engine's memory is reused at once.
        for (int i = 0; i < 10000; ++i) {
            for (auto &watch : watches)
                watch->watch({ QStringLiteral("E%1").arg(i % 2) });
            auto tr = att->begin(true);
            for (int n = 0; n < 3; ++n) {
                auto cursor = empty.open(*tr, { i });
                QVERIFY(!cursor->next());
            }
            tr->commit();
        }
        QVERIFY2(
            armed > 100, qPrintable(QStringLiteral("armed anew only %1 times").arg(int(armed))));
    }
};

QTEST_GUILESS_MAIN(TestFbEvents)
#include "tst_fbevents.moc"
