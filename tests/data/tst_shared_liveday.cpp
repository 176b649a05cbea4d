// The live day across a restart of the server (a private server of this test's own, restarted
// by scripts/fbserver as a system service restarts): an idle desktop notices the loss by
// itself, attaches again, and reads its day once more, since saves made meanwhile posted
// events that nobody heard.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/LiveDay.h"
#include "data/tables/LocalTable.h"

#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::Desktop;

namespace {

const QDate kDia = Desktop::day();
const int kUsuari = Desktop::kUser;
// How long the test waits for what must come "within seconds" before it gives up; how long it
// takes is not measured here.
const int kBound = 30000;
// A server away for half a minute (a restart that takes its time, a network down for a while).
const int kOutage = 32000;
// Once the server is back, the watch is to hear again within seconds; a watch that put its next
// try off further with every failed one while the server was away hears only much later.
const int kSoon = 5000;

struct Office
{
    test::OwnServer server;
    test::TestDb db;

    Office() { Desktop::addUser(*db.attach(QStringLiteral("SYSDBA"))); }

    fb::ConnectParams params() const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.info().server(), db.folder());
        p.user = test::PrivateServer::account();
        p.password = test::PrivateServer::accountPassword();
        return p;
    }
    // Another desktop's save, on a connection of its own.
    void save(const QTime &hora, const QString &nota) const
    {
        test::Sql::exec(*fb::Attachment::attach(params()),
            QStringLiteral(
                R"(update or insert into "Diari" values (?, ?, ?, ?, 0, 'N') matching ("Usuari", "Dia", "Hora"))"),
            { kUsuari, kDia, hora, nota });
    }
};

} // namespace

class TstSharedLiveDay : public QObject
{
    Q_OBJECT

private slots:
    // The watch alone: told again once it has attached anew, and hears the saves after that.
    void theWatchComesBackAfterARestart()
    {
        Office o;
        QVERIFY2(o.server.info().isRunning(), qPrintable(o.server.output()));
        LiveDay live;
        QSignalSpy heard(&live, &LiveDay::changed);
        live.start(o.params());
        live.watchUser(kUsuari);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound); // armed: told once
        heard.clear();
        o.save(QTime(9, 0), QStringLiteral("Abans"));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound);
        QCOMPARE(heard.first().first().toInt(), kUsuari);

        QVERIFY2(o.server.restart(), qPrintable(o.server.output()));
        heard.clear();
        o.save(QTime(9, 0), QStringLiteral("Mentrestant")); // posted to nobody
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound);
        heard.clear();
        o.save(QTime(10, 0), QStringLiteral("Despres"));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound);
        QCOMPARE(heard.first().first().toInt(), kUsuari);
    }

    // The watch keeps trying every few seconds while the server is away, and hears again soon
    // after it is back, however long it was gone.
    void theWatchComesBackSoonAfterALongOutage()
    {
        Office o;
        QVERIFY2(o.server.info().isRunning(), qPrintable(o.server.output()));
        LiveDay live;
        QSignalSpy heard(&live, &LiveDay::changed);
        live.start(o.params());
        live.watchUser(kUsuari);
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound);
        heard.clear();
        o.save(QTime(9, 0), QStringLiteral("Abans"));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kBound);

        QVERIFY2(o.server.stop(), qPrintable(o.server.output()));
        QTest::qWait(kOutage); // the outage itself
        QVERIFY2(o.server.startAgain(), qPrintable(o.server.output()));
        heard.clear();
        o.save(QTime(9, 0), QStringLiteral("Despres"));
        QTRY_VERIFY_WITH_TIMEOUT(!heard.isEmpty(), kSoon);
        QCOMPARE(heard.last().first().toInt(), kUsuari);
    }

    // A whole desktop that does nothing: the day on screen shows what was stored while the
    // server was away and after it came back, and the week is told to read again.
    void anIdleDesktopReadsItsDayAgain()
    {
        Office o;
        QVERIFY2(o.server.info().isRunning(), qPrintable(o.server.output()));
        test::ProgramFolder program(test::ProgramFolder::Empty);
        program.useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(program, o.server.info().server(), o.db.folder());

        const auto desk = Desktop::open(true);
        TDades &d = *desk;
        QVERIFY(!d.ConAgenda().usesEmbedded());
        QSignalSpy week(&d, &TDades::diaryChanged);
        o.save(QTime(9, 0), QStringLiteral("Abans"));
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::note(d, QTime(9, 0)), QStringLiteral("Abans"), kBound);

        QVERIFY2(o.server.restart(), qPrintable(o.server.output()));
        week.clear();
        o.save(QTime(9, 0), QStringLiteral("Mentrestant"));
        QTRY_COMPARE_WITH_TIMEOUT(
            Desktop::note(d, QTime(9, 0)), QStringLiteral("Mentrestant"), kBound);
        QVERIFY(!week.isEmpty());
        o.save(QTime(10, 0), QStringLiteral("Despres"));
        QTRY_COMPARE_WITH_TIMEOUT(
            Desktop::note(d, QTime(10, 0)), QStringLiteral("Despres"), kBound);
    }
};

QTEST_MAIN(TstSharedLiveDay)
#include "tst_shared_liveday.moc"
