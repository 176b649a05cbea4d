// A desktop whose server stops, or hangs, while the user types: what failed to save stays on
// screen marked as not saved, is saved once the server answers again (before a refresh may
// replace it), is never dropped by leaving the day unseen, and a hung server never holds the
// window's thread. The server is one of this test's own, so stopping it disturbs no other test.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/EsperaServidor.h"
#include "data/diari/DiesOcupats.h"
#include "data/tables/LocalTable.h"

#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <thread>
#include <utility>

using namespace vz;
using test::Desktop;
using test::ModalScript;

namespace {

const QDate kDia = Desktop::day();
const int kUsuari = Desktop::kUser;
// How long the test waits for the background retry before it gives up (it runs every few
// seconds); no time is asserted.
const int kBound = 30000;

// What a message box or dialog was: "FrNoDesat", "FrEsperaServidor" or a message box's text.
QString what(const QDialog &d)
{
    if (qobject_cast<const QMessageBox *>(&d))
        return QStringLiteral("box");
    return d.objectName();
}

// The private server hung (SIGSTOP), with the wait box shown after 300 ms, until `despertar`.
// Before the mends a call waited here for the server: it is woken after a while anyway, so
// that the test fails instead of hanging.
struct ServidorPenjat
{
    explicit ServidorPenjat(pid_t p)
        : pid(p)
        , abans(std::exchange(esperaAbansCaixa(), 300))
        , penjat(p > 0 && ::kill(p, SIGSTOP) == 0)
    {
        if (penjat) {
            std::thread([p] {
                std::this_thread::sleep_for(std::chrono::seconds(20));
                ::kill(p, SIGCONT);
            }).detach();
        }
    }
    ~ServidorPenjat() { despertar(); }
    void despertar()
    {
        if (penjat)
            ::kill(pid, SIGCONT);
        esperaAbansCaixa() = abans;
    }

    pid_t pid;
    int abans;
    bool penjat;
};

} // namespace

class TstSharedNoDesat : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OwnServer> m_server;
    std::unique_ptr<test::ProgramFolder> m_program;
    std::unique_ptr<test::TestDb> m_db;
    QString m_servidor;

    void stopServer() { QVERIFY2(m_server->stop(), qPrintable(m_server->output())); }
    void startServer() { QVERIFY2(m_server->restart(), qPrintable(m_server->output())); }
    pid_t serverPid() const { return m_server->pid(); }
    std::unique_ptr<fb::Attachment> attach() const { return m_server->attach(*m_db); }

    QString stored(const QString &sql) const
    {
        return test::Sql::firstRow(*attach(), sql, { kUsuari, kDia });
    }
    QString storedLine(const QString &hora = QStringLiteral("10:00")) const
    {
        return stored(
            QStringLiteral(
                R"(select "Nota" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ')")
            + hora + u'\'');
    }
    QString storedComments() const
    {
        return stored(QStringLiteral(
            R"(select "Com1", "Com2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"));
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<test::OwnServer>();
        QVERIFY2(m_server->info().isRunning(), qPrintable(m_server->output()));
        // Not "localhost": with the server stopped, nothing may take its file meanwhile.
        m_servidor = m_server->info().server(QStringLiteral("127.0.0.1"));
        m_db = std::make_unique<test::TestDb>();

        m_program = std::make_unique<test::ProgramFolder>(test::ProgramFolder::Empty);
        m_program->useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(*m_program, m_servidor, m_db->folder(), test::PrivateServer::account(),
            test::PrivateServer::accountPassword());
        Desktop::addUser(*attach());
    }

    void init()
    {
        auto att = attach();
        auto tr = att->begin(false);
        att->executeImmediate(*tr, QStringLiteral(R"(delete from "Diari")"));
        att->executeImmediate(*tr, QStringLiteral(R"(delete from "Cometaris")"));
        tr->commit();
    }

    void cleanup()
    {
        // A case that failed half way leaves the server running for the next one.
        if (serverPid() > 0)
            ::kill(serverPid(), SIGCONT);
        else
            startServer();
    }

    void cleanupTestCase()
    {
        m_db.reset();
        m_server.reset();
        m_program.reset();
    }

    // The server stops: the line and the comment keep what was typed, marked; a refresh that
    // comes before the retry stores them first and then shows them as stored.
    void aFailedSaveStaysMarkedAndIsStoredWhenTheServerIsBack()
    {
        ModalScript script;
        auto d = Desktop::open(true);
        stopServer();

        script.then(ModalScript::close(QDialog::Accepted))
            .then(ModalScript::close(QDialog::Accepted));
        Desktop::post(*d, QStringLiteral("Typed while down"));
        d->csComentaris->setValue(0, QStringLiteral("Com1"), QStringLiteral("Comment while down"));
        d->csComentaris->post();
        QCOMPARE(script.shown.size(), 2); // told twice that the server does not answer
        QVERIFY(d->liniaNoDesada(QTime(10, 0)));
        QVERIFY(!d->liniaNoDesada(QTime(9, 0)));
        QVERIFY(d->comentarisNoDesats());
        QCOMPARE(Desktop::note(*d), QStringLiteral("Typed while down"));

        startServer();
        d->refreshDay();
        QCOMPARE(Desktop::note(*d), QStringLiteral("Typed while down"));
        QCOMPARE(d->csComentaris->value(0, QStringLiteral("Com1")).toString(),
            QStringLiteral("Comment while down"));
        QCOMPARE(storedLine(), QStringLiteral("Typed while down"));
        QCOMPARE(storedComments(), QStringLiteral("Comment while down|"));
        QVERIFY(!d->hiHaNoDesats());
        QCOMPARE(script.shown.size(), 2);
    }

    // Nothing else happens on the desktop: the background retry stores the line by itself.
    void theRetryNeedsNothingFromTheUser()
    {
        ModalScript script;
        auto d = Desktop::open(true);
        stopServer();
        script.then(ModalScript::close(QDialog::Accepted));
        Desktop::post(*d, QStringLiteral("Stored by the retry"));
        QVERIFY(d->liniaNoDesada(QTime(10, 0)));
        startServer();
        QTRY_VERIFY_WITH_TIMEOUT(!d->hiHaNoDesats(), kBound);
        QCOMPARE(storedLine(), QStringLiteral("Stored by the retry"));
        QCOMPARE(script.shown.size(), 1);
    }

    // Another day while a line is not stored: the user is told, and may stay, try again, or
    // take the text to the clipboard and go on.
    void leavingTheDayTellsTheUser()
    {
        ModalScript script;
        auto d = Desktop::open(true);
        stopServer();
        script.then(ModalScript::close(QDialog::Accepted));
        Desktop::post(*d, QStringLiteral("Not lost"));
        QCOMPARE(script.shown.size(), 1);

        // Stay: the day and the line stay as they were.
        script.then(ModalScript::close(QDialog::Rejected));
        d->DiaActiu = kDia.addDays(1);
        d->CarregarDia();
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(script.shown.last(), QStringLiteral("FrNoDesat"));
        QCOMPARE(d->DiaActiu, kDia);
        QCOMPARE(Desktop::note(*d), QStringLiteral("Not lost"));
        QVERIFY(d->liniaNoDesada(QTime(10, 0)));

        // Try again (the server is still down: asked again), then take the text and go on;
        // the load itself then meets the stopped server.
        script.then(ModalScript::close(QDialog::Accepted)).then(ModalScript::close(2));
        d->DiaActiu = kDia.addDays(1);
        QVERIFY_THROWS_EXCEPTION(fb::DbError, d->CarregarDia());
        QCOMPARE(script.shown.mid(2), (QStringList { "FrNoDesat", "FrNoDesat" }));
        QVERIFY(QApplication::clipboard()->text().contains(QStringLiteral("10:00 Not lost")));
        QVERIFY(!d->hiHaNoDesats());

        // With the server back, a line that failed is stored before the other day loads,
        // without a word.
        script.then(ModalScript::close(QDialog::Accepted));
        Desktop::post(*d, QStringLiteral("Stored on leaving"));
        QVERIFY(d->liniaNoDesada(QTime(10, 0)));
        startServer();
        d->DiaActiu = kDia.addDays(1);
        d->CarregarDia();
        QCOMPARE(d->DiaActiu, kDia.addDays(1));
        QCOMPARE(storedLine(), QStringLiteral("Stored on leaving"));
        QCOMPARE(script.shown.size(), 5);
    }

    // A hung server (SIGSTOP): the save waits on a thread of its own, the box offers to stop
    // waiting, the line stays not saved, the desktop goes on, and once the server wakes
    // everything is stored.
    void aHungServerNeverHoldsTheWindow()
    {
        auto d = Desktop::open(true);
        ServidorPenjat servidor(serverPid());
        QVERIFY(servidor.penjat);

        QStringList shown;
        ModalSeam::setResponder([&shown](QDialog &box) {
            shown << what(box);
            return int(QDialog::Rejected); // "Cancelar", or OK on a message
        });
        Desktop::post(*d, QStringLiteral("Typed while hung"));
        // The desktop goes on: another line fails at once (the call given up still holds the
        // connection) and is marked too.
        Desktop::post(*d, QStringLiteral("Second while hung"), QTime(9, 0));
        ModalSeam::setResponder(ModalScript::unexpectedDialog);
        QCOMPARE(shown, (QStringList { "FrEsperaServidor", "box", "box" }));
        QVERIFY(d->liniaNoDesada(QTime(10, 0)));
        QVERIFY(d->liniaNoDesada(QTime(9, 0)));
        QCOMPARE(Desktop::note(*d), QStringLiteral("Typed while hung"));

        servidor.despertar();
        QTRY_VERIFY_WITH_TIMEOUT(!d->hiHaNoDesats(), kBound);
        QCOMPARE(storedLine(), QStringLiteral("Typed while hung"));
        QCOMPARE(storedLine(QStringLiteral("09:00")), QStringLiteral("Second while hung"));
    }

    // The calendar's marks, read without a word, are given up on a hung server: the next day
    // load still waits with the box and fails as any load there does, and once the server
    // wakes the day loads.
    void aSilentReadGivenUpLetsTheNextLoadWait()
    {
        auto d = Desktop::open(true);
        ServidorPenjat servidor(serverPid());
        QVERIFY(servidor.penjat);

        QStringList shown;
        ModalSeam::setResponder([&shown](QDialog &box) {
            shown << what(box);
            return int(QDialog::Rejected);
        });
        QVERIFY_THROWS_EXCEPTION(
            std::exception, marquesDies(*d, kUsuari, kDia.addDays(-40), kDia.addDays(40)));
        QVERIFY(shown.isEmpty());
        d->DiaActiu = kDia.addDays(1);
        QVERIFY_THROWS_EXCEPTION(std::exception, d->CarregarDia());
        QCOMPARE(shown, QStringList { "FrEsperaServidor" });
        // Told once: the next call says so at once, as after any load given up.
        QVERIFY_THROWS_EXCEPTION(std::exception, d->CarregarDia());
        QCOMPARE(shown, QStringList { "FrEsperaServidor" });
        ModalSeam::setResponder(ModalScript::unexpectedDialog);

        servidor.despertar();
        QTRY_VERIFY_WITH_TIMEOUT(!d->ConAgenda().ocupada(), kBound);
        QCOMPARE(d->DiaActiu, kDia); // the day the tables still hold
        d->DiaActiu = kDia.addDays(1);
        d->CarregarDia();
        QCOMPARE(d->DiaActiu, kDia.addDays(1));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstSharedNoDesat test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shared_nodesat.moc"
