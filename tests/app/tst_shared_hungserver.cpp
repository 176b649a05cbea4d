// A server that hangs (SIGSTOP, as a frozen server or a lost network does) while a desktop is
// used: every call the window's thread makes comes back while the server is still frozen,
// with the waiting box for what the user asked and without it for what runs by itself, says
// that the server does not answer, and everything works again once the server wakes. The
// server is one of this test's own, so freezing it disturbs no other test.

#include "contacts/Contactes.h"
#include "core/Clock.h"
#include "core/FitxerIni.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/EsperaServidor.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "diary/Avisos.h"
#include "diary/AvisosPerduts.h"
#include "diary/Setmanal.h"
#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"
#include "widgets/ModalSeam.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <utility>

using namespace vz;

namespace {

using test::Desktop;

const QDate kDia = Desktop::day(); // a Monday
const int kUsuari = Desktop::kUser;
// How long a frozen server may hold a call before the test wakes it itself: a window that
// waited for the server then fails the test instead of hanging it. No time is asserted.
const auto kDespertador = std::chrono::seconds(10);
// How long the test waits for a call given up to end once the server is awake.
const int kBound = 30000;

// The server stopped as a hung one is; woken by the test, or by its alarm clock when the
// window's thread is still waiting on it then.
class Freeze
{
public:
    explicit Freeze(pid_t pid)
        : m_pid(pid)
    {
        if (m_pid <= 0) // never the test's own process group
            qFatal("no server to freeze");
        ::kill(m_pid, SIGSTOP);
        m_alarm = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (!m_woken.wait_for(lock, kDespertador, [this] { return m_thawed; })) {
                m_heldTheWindow = true;
                ::kill(m_pid, SIGCONT);
            }
        });
    }
    ~Freeze() { thaw(); }
    // True when the server had to be woken for the window's thread to come back.
    bool heldTheWindow() const { return m_heldTheWindow; }
    void thaw()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_thawed = true;
        }
        m_woken.notify_all();
        if (m_alarm.joinable())
            m_alarm.join();
        ::kill(m_pid, SIGCONT);
    }

private:
    pid_t m_pid;
    std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_thawed = false;
    std::atomic<bool> m_heldTheWindow { false };
    std::thread m_alarm;
};

} // namespace

class TstSharedHungServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::OwnServer> m_server;
    std::unique_ptr<test::TestDb> m_db;
    std::unique_ptr<test::ProgramFolder> m_program;
    QString m_noAnswer; // the program's words for a server that does not answer
    QStringList m_shown;
    int m_abans = 0;

    pid_t serverPid() const { return m_server->pid(); }
    std::unique_ptr<fb::Attachment> attach() const { return m_server->attach(*m_db); }
    void sql(const QString &text, const QVariantList &values = {}) const
    {
        test::Sql::exec(*attach(), text, values);
    }
    QStringList column(const QString &text) const
    {
        QStringList out;
        for (const QVariantList &row : test::Sql::rows(*attach(), text))
            out << row.value(0).toString();
        return out;
    }

    std::unique_ptr<TDades> desktop()
    {
        auto d = Desktop::open();
        setDades(d.get());
        d->UsuariActiu = kUsuari;
        QSignalSpy heard(&d->liveDay(), &LiveDay::changed);
        d->CarregarDia();
        // The watch tells once that it is armed, and the day is read again then: that read
        // comes before the server is frozen, not in the middle of a case.
        if (heard.isEmpty() && !heard.wait(kBound))
            qWarning("the live day did not start");
        QCoreApplication::processEvents();
        return d;
    }

    // Every box shown while the server is frozen is answered at once: "Cancelar" on the
    // waiting box, OK on a message, "No" on an alarm notice.
    void answerEverything()
    {
        m_shown.clear();
        ModalSeam::setResponder([this](QDialog &box) {
            if (auto *m = qobject_cast<QMessageBox *>(&box))
                m_shown << (m->text() == m_noAnswer ? QStringLiteral("no answer") : m->text());
            else
                m_shown << box.objectName();
            if (auto *avis = qobject_cast<TfrmAvisDia *>(&box)) {
                avis->BitBtn2Click();
                return int(NoticeWindow::No);
            }
            return int(QDialog::Rejected);
        });
    }

    // A call given up ends once the server answers: the desktop is free again.
    static bool released(TDades &d)
    {
        return QTest::qWaitFor([&d] { return !d.ConAgenda().ocupada(); }, kBound);
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<test::OwnServer>();
        QVERIFY2(m_server->info().isRunning(), qPrintable(m_server->output()));
        m_db = std::make_unique<test::TestDb>();
        m_program = std::make_unique<test::ProgramFolder>(test::ProgramFolder::Empty);
        QVERIFY(m_program->useLanguage(QStringLiteral("Cat")));
        // Not "localhost": nothing may take the frozen server's file meanwhile.
        Desktop::prepare(*m_program, m_server->info().server(QStringLiteral("127.0.0.1")),
            m_db->folder(), test::PrivateServer::account(), test::PrivateServer::accountPassword());
        EscriureIni(m_program->ini(), QStringLiteral("Horari"), { QStringLiteral("So") },
            QStringList { QStringLiteral("1") });
        // Yesterday's missed alarm counts from a fixed now.
        setFixedDateTime(QDateTime(kDia.addDays(1), QTime(12, 0)));

        Desktop::addUser(*attach());
        sql(QStringLiteral(R"(insert into "Diari" values (1, ?, '10:00', 'Visita', 0, 'S'))"),
            { kDia });
        sql(QStringLiteral(
            R"(insert into "Contactes" ("Codi", "Nom", "Grup", "Usuari") values (-1, 'Anna', 0, 0))"));
        m_noAnswer = textError(fb::DbError(QStringLiteral("x"), 0, 0, true));
        m_abans = std::exchange(esperaAbansCaixa(), 300);
    }

    void cleanup()
    {
        ModalSeam::setResponder(test::ModalScript::unexpectedDialog);
        if (serverPid() > 0)
            ::kill(serverPid(), SIGCONT); // a case that failed half way leaves the server running
    }

    void cleanupTestCase()
    {
        esperaAbansCaixa() = m_abans;
        setFixedDateTime({});
        setDades(nullptr);
        m_db.reset();
        m_server.reset();
        m_program.reset();
    }

    // A change heard from elsewhere reads the week without a box.
    void theWeekFollowingAChange()
    {
        auto d = desktop();
        TfrmSetmanal week(*d);
        week.Mostrar();
        QVERIFY(week.Memos[0]->toPlainText().contains(QStringLiteral("10:00 Visita")));
        {
            Freeze freeze(serverPid());
            answerEverything();
            week.followChange(kUsuari);
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, QStringList());
            QVERIFY(week.Memos[0]->toPlainText().contains(QStringLiteral("10:00 Visita")));
        }
        QVERIFY(released(*d));
        sql(QStringLiteral(
            R"(update "Diari" set "Nota" = 'Visita llarga' where "Hora" = '10:00')"));
        week.followChange(kUsuari);
        QVERIFY(week.Memos[0]->toPlainText().contains(QStringLiteral("10:00 Visita llarga")));
        sql(QStringLiteral(R"(update "Diari" set "Nota" = 'Visita' where "Hora" = '10:00')"));
    }

    // Opening the weekly view waits with the box, then says why the week is empty.
    void theWeekOpened()
    {
        auto d = desktop();
        TfrmSetmanal week(*d);
        {
            Freeze freeze(serverPid());
            answerEverything();
            week.Mostrar();
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, (QStringList { "FrEsperaServidor", "no answer" }));
            QCOMPARE(week.Memos[0]->toPlainText(), QString());
            // A call given up holds the connection: the next one says so at once.
            m_shown.clear();
            week.Mostrar();
            QCOMPARE(m_shown, QStringList { "no answer" });
            QVERIFY(!freeze.heldTheWindow());
        }
        QVERIFY(released(*d));
        ModalSeam::setResponder(test::ModalScript::unexpectedDialog);
        week.Mostrar();
        QVERIFY(week.Memos[0]->toPlainText().contains(QStringLiteral("10:00 Visita")));
    }

    // The shared address book opened while the server is frozen.
    void theAddressBookOpened()
    {
        auto d = desktop();
        {
            Freeze freeze(serverPid());
            answerEverything();
            TfrContactes3 book;
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, (QStringList { "FrEsperaServidor", "no answer" }));
            QCOMPARE(d->sdCont->rowCount(), 0);
        }
        QVERIFY(released(*d));
        ModalSeam::setResponder(test::ModalScript::unexpectedDialog);
        TfrContactes3 book;
        QCOMPARE(d->sdCont->rowCount(), 1);
    }

    // A contact stored while the server is frozen: the save is given up and stays to be sent;
    // it reached the server when it woke, and sending again stores nothing twice.
    void aContactStored()
    {
        auto d = desktop();
        TfrContactes3 book;
        CachedDataset &cont = *d->sdCont;
        QCOMPARE(cont.rowCount(), 1);
        {
            Freeze freeze(serverPid());
            answerEverything();
            const int row = cont.append();
            cont.setValue(row, QStringLiteral("Nom"), QStringLiteral("Bernat"));
            cont.post(); // stored at once, as the grid does when the row is left
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, (QStringList { "FrEsperaServidor", "no answer" }));
            QVERIFY(book.HiHaCanvis());
        }
        QVERIFY(released(*d));
        ModalSeam::setResponder(test::ModalScript::unexpectedDialog);
        QVERIFY(cont.applyUpdates());
        QVERIFY(!book.HiHaCanvis());
        QCOMPARE(column(QStringLiteral(R"(select "Nom" from "Contactes" order by "Nom")")),
            (QStringList { "Anna", "Bernat" }));
        const int bernat = cont.locate(QStringLiteral("Nom"), QStringLiteral("Bernat"));
        QVERIFY(bernat >= 0);
        QVERIFY(cont.value(bernat, QStringLiteral("Codi")).toInt() > 0); // the code it was given
        sql(QStringLiteral(R"(delete from "Contactes" where "Nom" = 'Bernat')"));
    }

    // A file imported while the server is frozen: the import is given up and says so, none of
    // its contacts turns up once the server wakes, and imported again each is stored once.
    void aFileImported()
    {
        auto d = desktop();
        const QString path = m_db->folder() + QStringLiteral("importats.csv");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("Carme\r\nDavid\r\n");
        file.close();
        TfrContactes3 book;
        QCOMPARE(d->sdCont->rowCount(), 1);
        {
            Freeze freeze(serverPid());
            m_shown.clear();
            ModalSeam::setResponder([this, path](QDialog &box) {
                if (auto *dialog = qobject_cast<QFileDialog *>(&box)) {
                    m_shown << QStringLiteral("file");
                    dialog->selectFile(path);
                    return int(QDialog::Accepted);
                }
                auto *m = qobject_cast<QMessageBox *>(&box);
                m_shown << (m ? m->text() : box.objectName());
                return int(QDialog::Rejected);
            });
            book.ImportarExecute();
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown.mid(0, 2), (QStringList { "file", "FrEsperaServidor" }));
            QVERIFY2(
                m_shown.size() >= 3 && m_shown[2] == m_noAnswer, qPrintable(m_shown.join(u'|')));
        }
        QVERIFY(released(*d));
        QCOMPARE(column(QStringLiteral(R"(select "Nom" from "Contactes" order by "Nom")")),
            QStringList { "Anna" });
        QCOMPARE(d->sdCont->rowCount(), 1);
        m_shown.clear();
        ModalSeam::setResponder([this, path](QDialog &box) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&box)) {
                dialog->selectFile(path);
                return int(QDialog::Accepted);
            }
            m_shown << box.objectName();
            return int(QDialog::Accepted);
        });
        book.ImportarExecute();
        QCOMPARE(m_shown.size(), 1); // the count of contacts stored
        QCOMPARE(column(QStringLiteral(R"(select "Nom" from "Contactes" order by "Nom")")),
            (QStringList { "Anna", "Carme", "David" }));
        QCOMPARE(d->sdCont->rowCount(), 3);
        sql(QStringLiteral(R"(delete from "Contactes" where "Nom" <> 'Anna')"));
    }

    // The alarm check's notice is answered while the server is frozen: the answer waits with
    // the box, stays marked as not saved, and is stored once the server answers.
    void theAlarmCheck()
    {
        auto d = desktop();
        {
            Freeze freeze(serverPid());
            answerEverything();
            comprovarAvisos(*d, [] { return QTime(23, 0); });
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, (QStringList { "frmAvisDia", "FrEsperaServidor", "no answer" }));
            QVERIFY(d->liniaNoDesada(QTime(10, 0)));
        }
        QVERIFY(released(*d));
        ModalSeam::setResponder(test::ModalScript::unexpectedDialog);
        QTRY_VERIFY_WITH_TIMEOUT(!d->hiHaNoDesats(), kBound);
        QCOMPARE(column(QStringLiteral(R"(select "Avis" from "Diari" where "Hora" = '10:00')")),
            QStringList { "N" });
        sql(QStringLiteral(R"(update "Diari" set "Avis" = 'S' where "Hora" = '10:00')"));
    }

    // The list of missed alarms from the side bar.
    void theMissedAlarms()
    {
        auto d = desktop();
        {
            Freeze freeze(serverPid());
            answerEverything();
            avisosPendentsUsuari(*d, kUsuari, currentDateTime());
            QVERIFY2(!freeze.heldTheWindow(), "the window waited for the server");
            QCOMPARE(m_shown, (QStringList { "FrEsperaServidor", "no answer" }));
        }
        QVERIFY(released(*d));
        answerEverything();
        avisosPendentsUsuari(*d, kUsuari, currentDateTime());
        QCOMPARE(m_shown, QStringList { "frmAvisosPerduts" });
    }
};

QTEST_MAIN(TstSharedHungServer)
#include "tst_shared_hungserver.moc"
