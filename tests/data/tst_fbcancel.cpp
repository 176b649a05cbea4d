// Stopping a statement from another thread: it fails as cancelled, and the attachment works on.

#include "data/fb/FbDatabase.h"

#include "kit/TestDb.h"

#include <QTest>

#include <atomic>
#include <thread>

using namespace vz;

class TstFbCancel : public QObject
{
    Q_OBJECT

private slots:
    void cancelStopsTheRunningStatement()
    {
        test::TestDb db;
        auto att = db.attach();
        att->cancel(); // nothing runs: nothing happens, and nothing is left to stop the next one

        std::atomic<bool> cancelled { false };
        std::atomic<bool> finished { false };
        std::thread worker([&] {
            try {
                auto tr = att->begin(true);
                auto cursor = att
                                  ->prepare(QStringLiteral(
                                      "select count(*) from RDB$TYPES a, RDB$TYPES b, RDB$TYPES c"))
                                  .open(*tr);
                cursor->next();
            } catch (const fb::DbError &e) {
                cancelled = e.isCancelled();
            }
            finished = true;
        });
        // A cancel before the statement starts stops nothing, so it is repeated until it
        // ends; the count (some seconds) ends by itself if cancelling did not work.
        QVERIFY(QTest::qWaitFor(
            [&] {
                att->cancel();
                return finished.load();
            },
            60000));
        worker.join();
        QVERIFY(cancelled);

        auto tr = att->begin(true);
        auto cursor = att->prepare(QStringLiteral("select count(*) from RDB$DATABASE")).open(*tr);
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0).toInt(), 1);
    }
};

QTEST_MAIN(TstFbCancel)
#include "tst_fbcancel.moc"
