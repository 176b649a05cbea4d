// An office on one server: N desktop processes (20 in the full run), each a real data module
// logged in as its own user, load days of their own diary and of colleagues, save lines and
// comments, answer alarms, and now and then save a line of one day that all of them save. The
// conflict question is answered at random and logged. At the end the database is read
// directly: every save that reported success must be there, or have been seen (loaded, or
// shown in the question and answered "Yes") by the desktop that wrote over it. See bench/README.
//
//   build/bench/bench_oficina              the coordinator: server, database, desktops, checks
//   build/bench/bench_oficina --desktop I  one desktop (started by the coordinator)

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/PasswordHash.h"
#include "data/esquema/Ampliacions.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/Avisos.h"
#include "users/ReglesAcces.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/TestDb.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <limits>
#include <memory>

using namespace vz;
using namespace vz::bench;

namespace {

const QString kPassword = QStringLiteral("oficina");
const QTime kSharedSlot(12, 0);
// Both seed and each desktop's Hores table use this count, so they list the same half-hour times.
// Slot s is 09:00 plus s*1800 s, so the last one, s = 15, is 09:00 + 27000 s.
const int kSlots = 16; // 09:00 to 16:30
// kDays / 2 is 3 in integer division, so firstDay is three days back. The seed, randomDay and
// firstDay together cover today-3 through today+3.
const int kDays = 7; // the week around today: desktops meet on the same days
const QString kCom = QStringLiteral("com");
// The coordinator watches a desktop only if it kept showing the day past a save's end plus this
// many ms. A seen line counts as taking that save only if it falls by the same deadline.
const qint64 kWatchMs = 1000; // a desktop still showing the day this long after a save has it

// This is the wall clock, not a monotonic one. The coordinator compares these stamps across
// processes because every process reads the same machine clock.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// Returns the first three space-separated fields of /proc/loadavg, or "?" when the file cannot be
// opened.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2)
                                       : QStringLiteral("?");
}

// Computed from the current date at each call. The seed, the desktops' random days and the shared
// "today" therefore all count from the date when they run.
QDate firstDay()
{
    return QDate::currentDate().addDays(-kDays / 2);
}

// qEnvironmentVariableIntValue gives 0 for unset or non-numeric values. Those cases, and any value
// of 0 or less, take the fallback.
int env(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

// ---------------------------------------------------------------- one desktop
//
// Log lines, tab-separated, times in ms since the epoch (one clock for every process here):
//   ready  t
//   load   t  micros  user  day
//   save   t  micros  user  day  slot  text  before  outcome  stored  question=>S|N ...
//   seen   t  user  day  slot  text          (another desktop's change shown by the live day)
//   alarm  t  answered
//   error  t  what
//   end    t
// `slot` is hh:mm for a line, "com" for the first comment; t of a save is its end, just after
// its commit.
class Desktop : public QObject
{
public:
    // The RNG is seeded with 1000 + index, so each desktop's sequence of choices repeats from run
    // to run and differs from the other desktops. The responder is installed before the data
    // module is created. That way every modal raised from then on, including during logIn, goes
    // through answer().
    Desktop(int index, int user)
        : m_index(index)
        , m_user(user)
        , m_rnd(quint32(1000 + index))
    {
        // The log path comes from the coordinator's environment. A desktop that cannot open it
        // aborts through qFatal rather than running unlogged.
        m_log = std::fopen(qPrintable(qEnvironmentVariable("BENCH_OFFICE_LOG")), "w");
        if (!m_log)
            qFatal("no log file");
        // Line buffering pushes each finished line to the file at once. A desktop the coordinator
        // kills as hung still leaves every line it completed.
        std::setvbuf(m_log, nullptr, _IOLBF, 0);
        // An unset variable gives 0, which matches no seeded user, so the shared branches in act
        // never fire.
        m_sharedUser = qEnvironmentVariableIntValue("BENCH_OFFICE_SHARED_USER");
        m_think = env("BENCH_THINK_MS", 300);

        QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cat.lng1"),
            m_dir.filePath("Zivera300.lng1"));
        // Each desktop works in its own temporary folder, so their ini files and Dades tables
        // never collide.
        setDirAplicacio(m_dir.path());
        const QString ini = m_dir.filePath("Zivera300.ini");
        // Points this desktop's ini at the server and database folder the coordinator passed down.
        EscriureIni(ini, "Directoris", { "Servidor", "DirServ" },
            QStringList { qEnvironmentVariable("BENCH_OFFICE_SERVER"),
                qEnvironmentVariable("BENCH_OFFICE_FOLDER") });
        EscriureIni(ini, "Horari", { "So" }, QStringList { "1" }); // notices without sound
        QDir(m_dir.path()).mkpath("Dades");
        // One QTime column with kSlots rows. Row s holds 09:00 + s*30 min, e.g. s = 6 gives 12:00,
        // which is kSharedSlot.
        LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
        hores.setFileName(m_dir.filePath("Dades/Hores.Cds"));
        hores.createEmpty();
        for (int s = 0; s < kSlots; ++s)
            hores.append({ QTime(9, 0).addSecs(s * 1800) });
        hores.save();

        ModalSeam::setResponder([this](QDialog &d) { return answer(d); });
        m_d = std::make_unique<TDades>();
        setDades(m_d.get());
        // Only changes to the user on show are examined. While load runs, m_shownUser is -1, so
        // notifications arriving mid-load are not logged as seen.
        connect(m_d.get(), &TDades::diaryChanged, this, [this](int user) {
            if (user == m_shownUser)
                shown(true);
        });
        // A refused login throws out of the constructor; runDesktop catches it and exits with 1.
        logIn();
        // The working time is counted from after the login, so a slow login does not shorten the
        // run. The coordinator allows a minute beyond it.
        m_end = nowMs() + 1000 * qEnvironmentVariableIntValue("BENCH_OFFICE_SECONDS");
        // The coordinator takes the latest ready stamp of all desktops as the start of the window
        // in which all of them work.
        line("ready\t%lld", nowMs());
    }
    ~Desktop() override
    {
        // The data module is destroyed while still registered through setDades. The registration
        // is cleared only afterwards, and the log is closed last.
        m_d.reset();
        setDades(nullptr);
        std::fclose(m_log);
    }

    void start()
    {
        // A zero-delay timer defers the first step until QCoreApplication::exec has started the
        // event loop.
        QTimer::singleShot(0, this, [this] { step(); });
    }

private:
    // The arguments go to fprintf unchanged, so each one must match its conversion. QStrings must
    // arrive through qPrintable.
    template <typename... A> void line(const char *format, A... args)
    {
        std::fprintf(m_log, format, args...);
        std::fputc('\n', m_log);
    }

    // As the login window does for its user: the stored hash checked, the session set, the
    // users of the levels it may see read.
    void logIn()
    {
        // The stored hash of the row whose Codi equals m_user is checked against kPassword. A
        // missing row or a mismatch throws.
        CachedDataset &usuaris = *m_d->sdUsuaris;
        if (!usuaris.isOpen())
            usuaris.open();
        const int row = usuaris.locate(QStringLiteral("Codi"), m_user);
        if (row < 0
            || !verifyPassword(usuaris.value(row, QStringLiteral("Pass")).toString(), kPassword))
            throw std::runtime_error("the login was refused");
        m_d->UsuariActiu = m_user;
        m_d->NivellActiu = usuaris.value(row, QStringLiteral("Nivell")).toInt();
        m_d->VisibilitatActiva = usuaris.value(row, QStringLiteral("altres")).toInt();
        // The visible users in the level range are opened. Every one of them except this user and
        // codes of 1 or below becomes a colleague. With all seeded users on one level, each
        // desktop's list holds all the others.
        const RangNivells rang = rangVisible(m_user, m_d->NivellActiu);
        m_d->ObrirVisibles(rang.de, rang.fins);
        const CachedDataset &visibles = *m_d->sdVisUs;
        for (int r = 0; r < visibles.rowCount(); ++r) {
            const int codi = visibles.value(r, QStringLiteral("Codi")).toInt();
            if (codi != m_user && codi > 1)
                m_colleagues << codi;
        }
        // The first day on show is always the user's own today.
        load(m_user, QDate::currentDate());
    }

    // Returns the result for each modal the program raises. The conflict question is answered at
    // random, an alarm is answered "No", and anything else is rejected and kept as an error for
    // step to log.
    int answer(QDialog &d)
    {
        if (d.objectName() == QLatin1String("FrContinuar")) {
            // Another desktop's text since the load: overwrite it or keep it, at random.
            const bool yes = m_rnd.bounded(2) == 1;
            // The second CRLF-separated line of the question is logged with "=>S" or "=>N". The
            // coordinator looks for a saved text followed by "=>S" to accept that an overwrite was
            // agreed to. If the question has fewer lines, the entry is just "=>S" or "=>N".
            const QStringList parts = TextPregunta.split(QStringLiteral("\r\n"));
            m_questions << parts.value(1) + (yes ? QStringLiteral("=>S") : QStringLiteral("=>N"));
            return yes ? QDialog::Accepted : QDialog::Rejected;
        }
        if (d.objectName() == QLatin1String("frmAvisDia")) {
            if (auto *no = d.findChild<QPushButton *>(QStringLiteral("BitBtn2")))
                no->click(); // "No": the alarm is answered and stored off
            ++m_alarms;
            return QDialog::Rejected;
        }
        // Records the dialog's object name, plus the text when it is a message box. The error is
        // written as one log line by step.
        auto *box = qobject_cast<QMessageBox *>(&d);
        m_errors << d.objectName() + u' ' + (box ? box->text() : QString());
        return QDialog::Rejected;
    }

    // Each step acts once and writes any errors collected during the act, and those left earlier
    // by answer(). Then it schedules the next step.
    void step()
    {
        if (nowMs() >= m_end) {
            line("end\t%lld", nowMs());
            QCoreApplication::quit();
            return;
        }
        try {
            act();
        } catch (const std::exception &e) {
            m_errors << QString::fromUtf8(e.what());
        }
        // Tabs and newlines are replaced so each error stays one field of one log line.
        for (const QString &e : std::as_const(m_errors))
            line("error\t%lld\t%s", nowMs(),
                qPrintable(QString(e).replace(u'\t', u' ').replace(u'\n', u' ')));
        m_errors.clear();
        // The pause is uniform in [m_think/2, m_think/2 + m_think]. With the default 300 that is
        // 150 to 450 ms, a mean of 300.
        const int think = m_think / 2 + int(m_rnd.bounded(m_think + 1));
        QTimer::singleShot(think, this, [this] { step(); });
    }

    // Uniform over the seven days from firstDay, the same days the seed filled.
    QDate randomDay() { return firstDay().addDays(m_rnd.bounded(kDays)); }

    // r picks the action. Values 0-29 move to another day, 30-64 save a line, 65-79 save the
    // comment, 80-87 check alarms and 88-99 do nothing. A save acts on what is on show: 12:00 on
    // the shared user's today, a random slot on the desktop's own day, nothing on a colleague's
    // day. Desktop 0's own user is the shared one, so on its today the shared branch wins and it
    // saves only 12:00.
    void act()
    {
        const int r = int(m_rnd.bounded(100));
        const bool own = m_shownUser == m_user;
        const bool shared = m_shownUser == m_sharedUser && m_shownDay == QDate::currentDate();
        // While m_stay is positive, a move is used up reading the colleague's day instead.
        if (r < 30 && m_stay > 0) {
            --m_stay; // still reading a colleague's day
        } else if (r < 30) {
            // 20 in 100 go to the shared user's today and 40 to a random own day. The other 40 go
            // to a random colleague's random day, or to an own day when there are no colleagues.
            const int where = int(m_rnd.bounded(100));
            if (where < 20)
                load(m_sharedUser, QDate::currentDate());
            else if (where < 60 || m_colleagues.isEmpty())
                load(m_user, randomDay());
            else
                load(m_colleagues[m_rnd.bounded(int(m_colleagues.size()))], randomDay());
        } else if (r < 65) {
            if (shared)
                saveLine(kSharedSlot);
            else if (own)
                saveLine(QTime(9, 0).addSecs(int(m_rnd.bounded(kSlots)) * 1800));
            else if (m_stay > 0)
                --m_stay;
            else
                load(m_user, randomDay());
        } else if (r < 80) {
            if (own)
                saveComment();
            else if (m_stay > 0)
                --m_stay;
            else
                load(m_user, randomDay());
        } else if (r < 88) {
            if (own) {
                const int before = m_alarms;
                // The alarm check gets a clock that always returns 23:59. Each alarm raised is
                // counted by answer, and the difference is logged only when at least one was
                // answered.
                comprovarAvisos(*m_d, [] { return QTime(23, 59); });
                if (m_alarms > before)
                    line("alarm\t%lld\t%d", nowMs(), m_alarms - before);
            }
        } // else: reading what is on show
    }

    void load(int user, const QDate &day)
    {
        // m_shownUser is -1 during CarregarDia so that diaryChanged is ignored until the new day
        // is in place.
        m_d->UsuariVist = user;
        m_d->DiaActiu = day;
        m_shownUser = -1; // nothing is shown while it loads
        const auto t0 = Clock::now();
        m_d->CarregarDia();
        // The stamp is the end of the load and the second field its length in microseconds. The
        // coordinator subtracts the length to find when the previous day stopped being shown.
        line("load\t%lld\t%.0f\t%d\t%s", nowMs(), microsSince(t0), user,
            qPrintable(day.toString(Qt::ISODate)));
        m_shownUser = user;
        m_shownDay = day;
        // Another's day is read a while: the next few loads wait.
        m_stay = user == m_user ? 0 : 2 + int(m_rnd.bounded(4));
        // Takes the new day's texts as the baseline without logging them, so only later changes
        // count as seen.
        shown(false);
    }

    // What the day book shows now; with `log`, each change since the last look is logged as seen.
    void shown(bool log)
    {
        // Each row is keyed by its time as hh:mm. A text that differs from the last one recorded
        // for that key is logged when log is set, and the record is updated either way.
        const LocalTable &t = *m_d->csDiari;
        const QString day = m_shownDay.toString(Qt::ISODate);
        for (int r = 0; r < t.rowCount(); ++r) {
            const QString slot
                = t.value(r, QStringLiteral("Hora")).toTime().toString(QStringLiteral("hh:mm"));
            const QString nota = t.value(r, QStringLiteral("Nota")).toString();
            if (log && m_notes.value(slot) != nota)
                line("seen\t%lld\t%d\t%s\t%s\t%s", nowMs(), m_shownUser, qPrintable(day),
                    qPrintable(slot), qPrintable(nota));
            m_notes[slot] = nota;
        }
        const LocalTable &c = *m_d->csComentaris;
        // An empty text stands for a day with no comment row, so a row appearing later is logged
        // as a change.
        const QString com
            = c.rowCount() > 0 ? c.value(0, QStringLiteral("Com1")).toString() : QString();
        if (log && m_notes.value(kCom) != com)
            line("seen\t%lld\t%d\t%s\t%s\t%s", nowMs(), m_shownUser, qPrintable(day),
                qPrintable(kCom), qPrintable(com));
        m_notes[kCom] = com;
    }

    // Does nothing and logs nothing when the slot has no row in the day on show.
    void saveLine(const QTime &hora)
    {
        LocalTable &t = *m_d->csDiari;
        const int row = t.locate(QStringLiteral("Hora"), hora);
        if (row < 0)
            return;
        const QString before = t.value(row, QStringLiteral("Nota")).toString();
        // The text is "d", the desktop index, "-" and a per-desktop counter starting at 1. It is
        // unique across the run, so the coordinator can key saves by text.
        const QString text = QStringLiteral("d%1-%2").arg(m_index).arg(++m_seq);
        m_questions.clear();
        // Errors logged by answer during post are detected by the list growing past this count.
        const int errors = int(m_errors.size());
        const auto t0 = Clock::now();
        t.setValue(row, QStringLiteral("Nota"), text);
        // One save in five also sets the Avis flag, giving comprovarAvisos something to raise.
        if (m_rnd.bounded(5) == 0)
            t.setValue(row, QStringLiteral("Avis"), true); // for the alarms to answer
        t.post();
        const double us = microsSince(t0);
        // The row is located again after post, and its Nota is read then as the stored text.
        const int now = t.locate(QStringLiteral("Hora"), hora);
        const QString stored = t.value(now, QStringLiteral("Nota")).toString();
        logSave(us, hora.toString(QStringLiteral("hh:mm")), text, before, stored,
            int(m_errors.size()) > errors || m_d->liniaNoDesada(hora));
    }

    // Same as saveLine, for row 0 of the comment table. It returns unlogged when the day has no
    // comment row.
    void saveComment()
    {
        LocalTable &c = *m_d->csComentaris;
        if (c.rowCount() == 0)
            return;
        const QString before = c.value(0, QStringLiteral("Com1")).toString();
        const QString text = QStringLiteral("c%1-%2").arg(m_index).arg(++m_seq);
        m_questions.clear();
        const int errors = int(m_errors.size());
        const auto t0 = Clock::now();
        c.setValue(0, QStringLiteral("Com1"), text);
        c.post();
        const double us = microsSince(t0);
        logSave(us, kCom, text, before, c.value(0, QStringLiteral("Com1")).toString(),
            int(m_errors.size()) > errors || m_d->comentarisNoDesats());
    }

    void logSave(double us, const QString &slot, const QString &text, const QString &before,
        const QString &stored, bool failed)
    {
        // "failed" when post raised an error or the data module reports the text unsaved.
        // Otherwise "ok" if the row holds our text, else "declined": the other text was kept after
        // "No".
        const char *outcome = failed ? "failed" : stored == text ? "ok" : "declined";
        // The fields are 0 kind, 1 end time, 2 micros, 3 user, 4 day, 5 slot, 6 text, 7 before, 8
        // outcome, 9 stored, then one field per question from 10 on. With no questions, field 10
        // is empty.
        line("save\t%lld\t%.0f\t%d\t%s\t%s\t%s\t%s\t%s\t%s\t%s", nowMs(), us, m_shownUser,
            qPrintable(m_shownDay.toString(Qt::ISODate)), qPrintable(slot), qPrintable(text),
            qPrintable(before), outcome, qPrintable(stored), qPrintable(m_questions.join(u'\t')));
        shown(false); // our own save is not another desktop's change
    }

    int m_index;
    int m_user;
    QRandomGenerator m_rnd;
    std::FILE *m_log = nullptr;
    qint64 m_end = 0;
    int m_sharedUser = 0;
    int m_think = 300;
    QTemporaryDir m_dir;
    std::unique_ptr<TDades> m_d;
    QList<int> m_colleagues;
    // -1 means no day is on show, either before the first load or during one.
    int m_shownUser = -1;
    QDate m_shownDay;
    // Keys are hh:mm for lines and kCom for the comment. The map is never cleared, and each load
    // overwrites it with the new day.
    QHash<QString, QString> m_notes; // slot -> text on show
    QStringList m_questions; // of the save under way
    QStringList m_errors;
    int m_seq = 0;
    int m_alarms = 0;
    // Steps left to keep reading a colleague's day before moving on.
    int m_stay = 0;
};

int runDesktop(int index)
{
    // exec runs until step reaches m_end and quits. A throw while building the desktop returns 1,
    // which the coordinator counts as a failed desktop.
    const int user = qEnvironmentVariableIntValue("BENCH_OFFICE_USER");
    try {
        Desktop desktop(index, user);
        desktop.start();
        return QCoreApplication::exec();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "desktop %d: %s\n", index, e.what());
        return 1;
    }
}

// ---------------------------------------------------------------- the coordinator

// Users 2..n+1 of one level (each sees all the others), a week of lines around today.
void seed(const QString &path, int desktops)
{
    // Connects as SYSDBA by file path and inserts everything in one transaction, committed only
    // after the last row. Each user gets kDays * kSlots = 112 lines, 2240 in all with 20 desktops.
    fb::ConnectParams p;
    p.database = path;
    p.user = QStringLiteral("SYSDBA");
    auto att = fb::Attachment::attach(p);
    afegirAmpliacions(*att, QStringLiteral("MORVEL"));
    auto tr = att->begin(false);
    const QString hash = hashPassword(kPassword);
    fb::Statement &user = att->prepare(QStringLiteral(
        R"(insert into "Usuaris" ("Codi", "Nom", "Pass", "Nivell", "ip", "altres") values (?, ?, ?, 5, '0.0.0.0', 0))"));
    fb::Statement &entry = att->prepare(QStringLiteral(
        R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (?, ?, ?, ?, 0, ?))"));
    for (int u = 2; u < desktops + 2; ++u) {
        user.execute(*tr, { u, QStringLiteral("Despatx %1").arg(u), hash });
        for (int d = 0; d < kDays; ++d) {
            for (int s = 0; s < kSlots; ++s)
                entry.execute(*tr,
                    { u, firstDay().addDays(d), QTime(9, 0).addSecs(s * 1800),
                        QStringLiteral("Nota %1").arg(s),
                        (s % 5 == 0) ? QStringLiteral("S") : QStringLiteral("N") });
        }
    }
    tr->commit();
}

struct Save
{
    int desktop;
    qint64 t;
    double us;
    // "user day slot" in the same form as the keys built from the database rows, so the two can be
    // compared directly.
    QString key; // user day slot
    QString text;
    QString before;
    QString outcome;
    QStringList questions;
};

struct Seen
{
    int desktop;
    qint64 t;
    QString key;
    QString text;
};

// to stays at the largest qint64 if the log has neither a later load nor an end.
struct Shown // a desktop showed a user-day from `from` until `to`
{
    int desktop;
    QString userDay;
    qint64 from;
    qint64 to;
};

int coordinate(const char *self)
{
    // Smoke runs default to 4 desktops and always last 5 s; full runs default to 20 desktops and
    // 60 s.
    const int n = smoke() ? env("BENCH_DESKTOPS", 4) : env("BENCH_DESKTOPS", 20);
    const int seconds = smoke() ? 5 : env("BENCH_SECONDS", 60);
    std::printf(
        "office: %d desktops for %d s on one private server on 127.0.0.1, on the same cores "
        "(%d here); load average at the start %s\n",
        n, seconds, QThread::idealThreadCount(), qPrintable(loadAverage()));
    std::fflush(stdout);

    test::OwnServer server;
    if (!server.info().isRunning())
        throw std::runtime_error(
            "the private server did not start: " + server.output().toStdString());
    QTemporaryDir data;
    const QString folder = data.path() + u'/';
    // The database is created and seeded before any desktop starts, so every login finds its user.
    test::TestDb::create(folder + Connexio::fileName());
    seed(folder + Connexio::fileName(), n);

    QTemporaryDir logs;
    // User 2 belongs to desktop 0, so that desktop's own today is also the shared day.
    const int sharedUser = 2;
    if (qEnvironmentVariableIsSet("BENCH_OFFICE_KEEP"))
        logs.setAutoRemove(false), std::printf("logs in %s\n", qPrintable(logs.path()));
    const qint64 start = nowMs();
    std::vector<std::unique_ptr<QProcess>> desktops;
    for (int i = 0; i < n; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("BENCH_OFFICE_SERVER", server.info().server());
        e.insert("BENCH_OFFICE_FOLDER", folder);
        e.insert("BENCH_OFFICE_USER", QString::number(2 + i));
        e.insert("BENCH_OFFICE_SHARED_USER", QString::number(sharedUser));
        e.insert("BENCH_OFFICE_LOG", logs.filePath(QStringLiteral("%1.log").arg(i)));
        e.insert("BENCH_OFFICE_SECONDS", QString::number(seconds));
        p->setProcessEnvironment(e);
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // Each desktop re-runs this executable with --desktop and its index. ForwardedChannels
        // passes its stdout and stderr through to the coordinator's.
        p->start(QString::fromLocal8Bit(self), { QStringLiteral("--desktop"), QString::number(i) });
        desktops.push_back(std::move(p));
    }
    int hung = 0;
    int failed = 0;
    for (int i = 0; i < n; ++i) {
        QProcess &p = *desktops[i];
        // Each works for `seconds` once logged in; a minute more is plenty for a login.
        if (!p.waitForFinished(
                int(std::max<qint64>(1000, start + (seconds + 60) * 1000 - nowMs())))) {
            std::printf("desktop %d did not end a minute after its time: hung\n", i);
            ++hung;
            p.kill();
            p.waitForFinished(5000);
        } else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::printf("desktop %d ended with status %d\n", i, p.exitCode());
            ++failed;
        }
    }
    const QString loadAtEnd = loadAverage();

    // The logs.
    QList<Save> saves;
    QList<Seen> seen;
    QList<Shown> showns;
    std::vector<double> loads;
    qint64 lastReady = start;
    qint64 firstEnd = std::numeric_limits<qint64>::max();
    int alarms = 0;
    int errors = 0;
    int loadsAfterReady = 0;
    QList<qint64> loadTimes;
    // Parses each desktop's log into saves, seen changes and shown intervals. A missing log counts
    // as a failed desktop.
    for (int i = 0; i < n; ++i) {
        QFile f(logs.filePath(QStringLiteral("%1.log").arg(i)));
        if (!f.open(QIODevice::ReadOnly)) {
            std::printf("desktop %d left no log\n", i);
            ++failed;
            continue;
        }
        qint64 lastSuccess = 0;
        qint64 ended = 0;
        qsizetype showing = -1;
        // The final newline leaves an empty last piece, whose empty kind matches no branch.
        for (const QByteArray &raw : f.readAll().split('\n')) {
            const QStringList c = QString::fromUtf8(raw).split(u'\t');
            const QString &kind = c.value(0);
            const qint64 t = c.value(1).toLongLong();
            // The interval on show is closed before the new load opens its own. For an end line,
            // field 2 is empty and reads as 0, so the interval ends at the end stamp.
            if (showing >= 0 && (kind == QLatin1String("load") || kind == QLatin1String("end")))
                showns[showing].to
                    = t - qint64(c.value(2).toDouble() / 1000); // until the next load began
            if (kind == QLatin1String("ready")) {
                lastReady = std::max(lastReady, t);
            } else if (kind == QLatin1String("load")) {
                loads.push_back(c.value(2).toDouble());
                loadTimes << t;
                showns.append(
                    { i, c.value(3) + u' ' + c.value(4), t, std::numeric_limits<qint64>::max() });
                showing = showns.size() - 1;
                lastSuccess = t;
            } else if (kind == QLatin1String("save")) {
                // Fields 3-5 form the key, 6 is the text, 7 before and 8 outcome. The stored text
                // in field 9 is skipped, and the questions are everything from field 10 on.
                saves.append({ i, t, c.value(2).toDouble(),
                    c.value(3) + u' ' + c.value(4) + u' ' + c.value(5), c.value(6), c.value(7),
                    c.value(8), c.mid(10) });
                // Drops the empty field a save without questions leaves, so questions are counted
                // correctly.
                saves.last().questions.removeAll(QString());
                if (saves.last().outcome != QLatin1String("failed"))
                    lastSuccess = t;
            } else if (kind == QLatin1String("seen")) {
                seen.append(
                    { i, t, c.value(2) + u' ' + c.value(3) + u' ' + c.value(4), c.value(5) });
            } else if (kind == QLatin1String("alarm")) {
                alarms += c.value(2).toInt();
            } else if (kind == QLatin1String("error")) {
                ++errors;
                if (errors <= 10)
                    std::printf("desktop %d: error: %s\n", i, qPrintable(c.value(2)));
            } else if (kind == QLatin1String("end")) {
                ended = t;
                firstEnd = std::min(firstEnd, t);
            }
        }
        // A desktop counts as hung when it never wrote end, or when its last load or non-failed
        // save came more than 5 s before its end.
        if (ended == 0 || ended - lastSuccess > 5000) {
            std::printf("desktop %d: last success %.1f s before its end\n", i,
                (ended - lastSuccess) / 1000.0);
            ++hung;
        }
    }
    std::vector<double> saveUs;
    int ok = 0, declined = 0, failedSaves = 0, questions = 0, savesInWindow = 0;
    for (const Save &s : saves) {
        saveUs.push_back(s.us);
        questions += int(s.questions.size());
        if (s.outcome == QLatin1String("ok"))
            ++ok;
        else if (s.outcome == QLatin1String("declined"))
            ++declined;
        else
            ++failedSaves;
        // Rates count only saves and loads ending between the last ready and the first end, when
        // every desktop was working.
        savesInWindow += s.t >= lastReady && s.t <= firstEnd;
    }
    for (qint64 t : loadTimes)
        loadsAfterReady += t >= lastReady && t <= firstEnd;

    // What the database holds now, read directly.
    QHash<QString, QString> stored;
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.info().server(), folder);
        p.user = test::PrivateServer::account();
        p.password = test::PrivateServer::accountPassword();
        auto att = fb::Attachment::attach(p);
        auto tr = att->begin(true);
        auto cur
            = att->prepare(QStringLiteral(R"(select "Usuari", "Dia", "Hora", "Nota" from "Diari")"))
                  .open(*tr);
        while (cur->next())
            stored.insert(QStringLiteral("%1 %2 %3")
                              .arg(cur->value(0).toInt())
                              .arg(cur->value(1).toDate().toString(Qt::ISODate),
                                  cur->value(2).toTime().toString(QStringLiteral("hh:mm"))),
                cur->value(3).toString());
        cur = att->prepare(QStringLiteral(R"(select "Usuari", "Dia", "Com1" from "Cometaris")"))
                  .open(*tr);
        while (cur->next())
            stored.insert(QStringLiteral("%1 %2 %3")
                              .arg(cur->value(0).toInt())
                              .arg(cur->value(1).toDate().toString(Qt::ISODate), kCom),
                cur->value(2).toString());
    }
    // A stored text may be gone only under a later save that had it on show when typed over,
    // or that asked about it and was told "Yes".
    QHash<QString, QList<const Save *>> bySlot;
    for (const Save &s : saves)
        bySlot[s.key].append(&s);
    int lost = 0;
    // A save that reported "ok" but whose text is no longer stored is lost unless a later
    // non-failed save of the same key accounts for it. For example, "d1-5" overwritten by a save
    // whose before is "d1-5", or one that logged "d1-5=>S", is accounted for.
    for (const Save &s : saves) {
        if (s.outcome != QLatin1String("ok") || stored.value(s.key) == s.text)
            continue;
        bool accounted = false;
        for (const Save *later : bySlot.value(s.key)) {
            if (later->outcome == QLatin1String("failed") || later->t < s.t)
                continue;
            if (later->before == s.text
                || later->questions.contains(s.text + QStringLiteral("=>S")))
                accounted = true;
        }
        // lost is incremented only when the save is unaccounted, and only the first ten are
        // printed.
        if (!accounted && ++lost <= 10)
            std::printf("lost: desktop %d's \"%s\" at %s (the database holds \"%s\")\n", s.desktop,
                qPrintable(s.text), qPrintable(s.key), qPrintable(stored.value(s.key)));
    }

    // The live day: how soon a desktop showing the day took another's save. A desktop that
    // showed the day from before a save until 1 s after it missed the save when it took
    // neither that text nor a later one of the line within that second.
    QHash<QString, qint64> seenAt; // desktop text -> t
    // When a desktop saw the same text twice, insert keeps the later time.
    QHash<QString, QList<const Seen *>> seenOfSlot; // desktop key -> what it took there
    for (const Seen &s : seen) {
        seenAt.insert(QString::number(s.desktop) + u' ' + s.text, s.t);
        seenOfSlot[QString::number(s.desktop) + u' ' + s.key].append(&s);
    }
    QHash<QString, qint64> savedAt; // text -> end of its save
    for (const Save &s : saves)
        savedAt.insert(s.text, s.t);
    std::vector<double> events;
    int missed = 0;
    int watchedPairs = 0;
    // For each "ok" save and each interval of another desktop showing the same user-day from
    // before the save's end until past the end plus kWatchMs, that desktop must have seen, by the
    // deadline, a text of the slot saved at or after this one. For example, a save ending at t =
    // 1000 watched from 900 to 2500 is taken by a seen at 1400.
    for (const Save &s : saves) {
        if (s.outcome != QLatin1String("ok"))
            continue;
        const QString userDay = s.key.section(u' ', 0, 1);
        for (const Shown &w : showns) {
            if (w.desktop == s.desktop || w.userDay != userDay || w.from >= s.t
                || w.to <= s.t + kWatchMs)
                continue;
            ++watchedPairs;
            bool took = false;
            for (const Seen *t : seenOfSlot.value(QString::number(w.desktop) + u' ' + s.key))
                took = took || (savedAt.value(t->text, -1) >= s.t && t->t <= s.t + kWatchMs);
            if (!took && ++missed <= 10)
                std::printf("missed: desktop %d showed %s and never took desktop %d's \"%s\"\n",
                    w.desktop, qPrintable(userDay), s.desktop, qPrintable(s.text));
        }
        // Delays are stored in microseconds (ms * 1000) to match loads and saves; the printouts
        // divide by 1000 to show ms. A desktop that never saw the text adds nothing.
        for (int d = 0; d < n; ++d) {
            const auto at = seenAt.constFind(QString::number(d) + u' ' + s.text);
            if (d != s.desktop && at != seenAt.constEnd())
                events.push_back(double(*at - s.t) * 1000);
        }
    }
    std::sort(events.begin(), events.end());

    // The window runs from the last ready stamp to the first end, capped at now. It is never taken
    // below 1 s, so the rates never divide by zero.
    const double window = std::max(1.0, (std::min(firstEnd, nowMs()) - lastReady) / 1000.0);
    std::printf("\n%d desktops, %.0f s with all of them working; load average %s at the end (the "
                "server and "
                "the desktops share this machine's cores)\n",
        n, window, qPrintable(loadAtEnd));
    std::printf("loads: %zu, %.1f/s, p50 %.2f ms, p99 %.2f ms\n", loads.size(),
        loadsAfterReady / window, percentile(loads, 0.5) / 1000, percentile(loads, 0.99) / 1000);
    std::printf("saves: %lld, %.1f/s, p50 %.2f ms, p99 %.2f ms (%d stored, %d kept the other text "
                "after \"No\", "
                "%d failed; %d questions)\n",
        qlonglong(saves.size()), savesInWindow / window, percentile(saveUs, 0.5) / 1000,
        percentile(saveUs, 0.99) / 1000, ok, declined, failedSaves, questions);
    std::printf("alarms answered: %d\n", alarms);
    std::printf("events: %zu seen on other desktops, p50 %.1f ms, p99 %.1f ms\n", events.size(),
        percentile(events, 0.5) / 1000, percentile(events, 0.99) / 1000);
    std::printf(
        "events missed (a desktop showed the day 1 s after the save and never took it): %d of %d\n",
        missed, watchedPairs);
    std::printf("nothing lost: %s (%d lost), errors: %d, desktops hung: %d, failed: %d\n",
        lost == 0 ? "yes" : "NO", lost, errors, hung, failed);
    if (!smoke())
        std::printf("goals with 20 desktops: save p99 under 50 ms, load p99 under 20 ms, events "
                    "median under 1 s\n");
    // Success needs no loss, no errors, no failed saves, no hung or failed desktops and no missed
    // events. Declined saves and questions are allowed.
    return lost == 0 && errors == 0 && failedSaves == 0 && hung == 0 && failed == 0 && missed == 0
        ? 0
        : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Set only when unset, so a platform given by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Exactly two arguments after the program, "--desktop" and an index, select desktop mode.
    // Anything else runs the coordinator.
    if (args.size() == 3 && args[1] == QLatin1String("--desktop")) {
        QApplication::setQuitOnLastWindowClosed(false); // an answered notice is not the end
        return runDesktop(args[2].toInt());
    }
    answerDialogsOnStderr();
    try {
        // argv[0] is passed so the coordinator can start its desktops from the same executable.
        return coordinate(argv[0]);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
