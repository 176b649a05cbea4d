// Backup and restore beside the private test server: a server connection keeps a restore out,
// and a named server's database is backed up as a logical stream that restores here.

#include "backup/Copia.h"
#include "data/Connexio.h"
#include "data/RestauracioPendent.h"
#include "data/fb/FbServices.h"
#include "kit/TestDb.h"

#include "BackupTestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <mutex>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vz;

using test::addUser;
using test::run;

namespace {

// The mode of every file made in the watched folders, taken the moment it appears: the
// temporary copies of a restore live only while it runs.
class CreatedFiles
{
public:
    explicit CreatedFiles(const QStringList &folders)
    {
        m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        for (const QString &folder : folders)
            m_dirs.insert(
                inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE), folder);
        m_thread = std::thread([this] { watch(); });
    }
    ~CreatedFiles()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    // "name mode" of each file seen, mode in octal.
    QStringList modes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_modes;
    }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[8192];
        while (!m_stop) {
            pollfd p { m_fd, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buffer + i);
                i += ssize_t(sizeof(inotify_event) + e->len);
                if (!e->len || (e->mask & IN_ISDIR))
                    continue;
                const QString path = m_dirs.value(e->wd) + u'/' + QFile::decodeName(e->name);
                struct stat st
                {
                };
                if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                    continue;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_modes << QStringLiteral("%1 %2")
                               .arg(QFile::decodeName(e->name))
                               .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
            }
        }
    }

    int m_fd = -1;
    QHash<int, QString> m_dirs;
    std::atomic<bool> m_stop { false };
    std::mutex m_mutex;
    QStringList m_modes;
    std::thread m_thread;
};

} // namespace

class TstSharedCopia : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void restoreRefusedWhileAServerConnectionHoldsTheDatabase();
    void namedServerGivesALogicalBackupThatRestoresHere();
    void namedServerBackupOfAnUnsoundDatabaseIsRefused_data();
    void namedServerBackupOfAnUnsoundDatabaseIsRefused();
    void ownerBacksUpAndRestoresThroughTheServerHere();
    void accountThatDoesNotOwnTheDatabaseIsToldSo();
    void namedServerRestoreGoesThroughItsServices_data();
    void namedServerRestoreGoesThroughItsServices();
    void namedServerRestoreRefusedWhileSomebodyIsAttached();
    void namedServerRestoreOfADamagedBackupChangesNothing();
    void namedServerRestoreWithoutTheRightToCreateChangesNothing();
    void shutDownDatabaseIsMendedOnlyWithTheNote_data();
    void shutDownDatabaseIsMendedOnlyWithTheNote();
    void halfReplacedDatabaseNamesTheOldOne();
    void killedNamedServerRestoreIsMendedAtTheNextConnect();
    void checkDatabaseOfAKilledRestoreIsDroppedLater_data();
    void checkDatabaseOfAKilledRestoreIsDroppedLater();

private:
    BaseDades local(const test::TestDb &db) const
    {
        return BaseDades { QStringLiteral("localhost/%1").arg(test::silentPort()), db.folder(),
            QStringLiteral("MORVEL"), QStringLiteral("35") };
    }
    // The database file on this computer, held by the server that answers on localhost.
    BaseDades throughLocalServer(const test::TestDb &db) const
    {
        return BaseDades { m_server.server(), db.folder(), m_server.account(),
            m_server.accountPassword() };
    }
    fb::ConnectParams throughServer(const test::TestDb &db) const
    {
        fb::ConnectParams p;
        p.database = m_server.server() + u':' + db.path();
        p.user = m_server.account();
        p.password = m_server.accountPassword();
        return p;
    }

    void addThroughServer(const test::TestDb &db, int code) const
    {
        auto att = fb::Attachment::attach(throughServer(db));
        addUser(*att, code);
    }
    // An account of the server that owns its databases and may create them, as the office
    // server's account does; made once per run.
    QString restorer()
    {
        if (m_restorerMade)
            return kRestorer;
        fb::ConnectParams p;
        p.database = m_server.server() + QStringLiteral(":security.db");
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        auto att = fb::Attachment::attach(p);
        for (const QString &sql : { QStringLiteral("create or alter user %1 password '%2'")
                                        .arg(kRestorer, kRestorerPassword),
                 QStringLiteral("grant create database to user %1").arg(kRestorer) }) {
            auto tr = att->begin(false);
            att->executeImmediate(*tr, sql);
            tr->commit();
        }
        m_restorerMade = true;
        return kRestorer;
    }
    BaseDades named(const test::TestDb &db, const QString &user, const QString &password) const
    {
        return BaseDades { m_server.server(QStringLiteral("127.0.0.1")), db.folder(), user,
            password, m_program.filePath(QStringLiteral("Dades/")) };
    }
    // What the folder of a database holds besides it, and what a restore left in the
    // temporary folder or the program's data folder.
    QStringList leftovers(const test::TestDb &db) const
    {
        QStringList names = QDir(db.folder()).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(db.path()).fileName());
        const QString mine = QStringLiteral("-%1.tmp").arg(QCoreApplication::applicationPid());
        for (const QString &name : QDir::temp().entryList(QDir::Files | QDir::Hidden)) {
            if (name.startsWith(QLatin1String(".AgendaMorvel-")) && name.contains(mine))
                names << name;
        }
        names << QDir(m_program.filePath(QStringLiteral("Dades")))
                     .entryList(QDir::Files | QDir::Hidden);
        // The old databases that finished restores keep on purpose, named by their moment.
        static const QRegularExpression kept(
            QStringLiteral("^AgendaMorvel-anterior-\\d{8}-\\d{6}(-\\d+)?\\.fbk$"));
        names.removeIf([](const QString &name) { return kept.match(name).hasMatch(); });
        return names;
    }

    // A database of the restoring account with two users, and its values as the settings give
    // them, the program's data folder included.
    BaseDades namedWithTwoUsers(const test::TestDb &db, const QString &dirDades)
    {
        BaseDades bd = named(db, restorer(), kRestorerPassword);
        bd.dirDades = dirDades;
        addThroughServer(db, 1);
        addThroughServer(db, 2);
        return bd;
    }
    // Connects as the program does at its start.
    static std::unique_ptr<Connexio> connectAsTheProgram(const BaseDades &bd)
    {
        auto con = std::make_unique<Connexio>();
        obrirConnexio(*con, bd.dirDades, bd.servidor, bd.dirServ, bd.usuari, bd.contrasenya);
        return con;
    }
    // What a connect says, empty when it opens.
    static QString connectError(const BaseDades &bd, bool *shutDown = nullptr)
    {
        try {
            connectAsTheProgram(bd);
        } catch (const fb::DbError &e) {
            if (shutDown)
                *shutDown = e.isShutDown();
            return e.message();
        }
        return QString();
    }
    static void noteOfADeadRestore(
        const BaseDades &bd, RestauracioPendent::Fase fase, const QString &vella = {})
    {
        RestauracioPendent nota = RestauracioPendent::daquest(bd.servidor, bd.fitxer());
        nota.pid = 0; // its process is gone
        nota.fase = fase;
        nota.vella = vella;
        QVERIFY(nota.escriure(bd.dirDades));
    }

    // A restore of `arxiu` into `bd` in a process of its own (main below).
    static void startRestore(QProcess &child, const BaseDades &bd, const QString &arxiu)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TST_SHARED_COPIA_RESTORE"),
            QStringList { arxiu, bd.servidor, bd.dirServ, bd.usuari, bd.contrasenya, bd.dirDades }
                .join(u'|'));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
    }
    // Whether the server has let go of the database `path`: nobody else is attached to it (a
    // restore service that outlived its client holds it until it ends).
    bool serverLetGo(const QString &path) const
    {
        fb::ConnectParams p;
        p.database = m_server.server() + u':' + path;
        p.user = QStringLiteral("SYSDBA");
        p.password = m_server.sysdbaPassword;
        try {
            auto att = fb::Attachment::attach(p);
            return test::count(*att,
                       QStringLiteral(
                           "select count(*) from mon$attachments where mon$system_flag = 0 "
                           "and mon$attachment_id <> current_connection"))
                == 0;
        } catch (const fb::DbError &) {
            return false; // shut down to all but the one attachment that holds it
        }
    }

    static inline const QString kRestorer = QStringLiteral("VZRESTORER");
    static inline const QString kRestorerPassword = QStringLiteral("r3st0re");
    bool m_restorerMade = false;
    test::PrivateServer m_server;
    QTemporaryDir m_out;
    QTemporaryDir m_program;
};

void TstSharedCopia::initTestCase()
{
    m_server = test::PrivateServer::find();
    QVERIFY2(m_server.isRunning(), qPrintable("no test server in " + m_server.dir));
}

void TstSharedCopia::restoreRefusedWhileAServerConnectionHoldsTheDatabase()
{
    test::TestDb db;
    {
        auto att = db.attach();
        addUser(*att, 1);
    }
    const QString arxiu = m_out.filePath(QStringLiteral("a.csa"));
    crearCopia(local(db), arxiu);

    auto other = fb::Attachment::attach(throughServer(db));
    addUser(*other, 2);
    const ResultatRestaurar r = restaurar(local(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::EnUs, qPrintable(r.detall));
    // The server's user goes on working on the old database.
    addUser(*other, 3);
    QCOMPARE(test::count(*other), 3);
}

void TstSharedCopia::namedServerGivesALogicalBackupThatRestoresHere()
{
    test::TestDb source;
    {
        auto att = source.attach();
        addUser(*att, 1);
        addUser(*att, 2);
    }
    // Not "localhost": a server elsewhere, reached only through its service manager.
    const BaseDades remote { m_server.server(QStringLiteral("127.0.0.1")), source.folder(),
        QStringLiteral("SYSDBA"), m_server.sysdbaPassword };
    const QString arxiu = m_out.filePath(QStringLiteral("remote.csa"));
    crearCopia(remote, arxiu);
    QVERIFY(run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu })
                .contains(QLatin1String("No errors")));
    QCOMPARE(
        run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), arxiu }).trimmed(), membreLogic());

    test::TestDb target;
    const ResultatRestaurar r = restaurar(local(target), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    auto att = target.attach();
    QCOMPARE(test::count(*att), 2);
}

void TstSharedCopia::namedServerBackupOfAnUnsoundDatabaseIsRefused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("defecte");
    QTest::newRow("foreign database") << "foreign" << int(Defecte::NoEsDiari);
    QTest::newRow("diary without a column") << "missing column" << int(Defecte::NoEsDiari);
    QTest::newRow("read-only") << "read-only" << int(Defecte::NomesLectura);
}

void TstSharedCopia::namedServerBackupOfAnUnsoundDatabaseIsRefused()
{
    QFETCH(QString, kind);
    QFETCH(int, defecte);
    // Made unsound here, before the server opens it; the server's own look at it finds
    // nothing wrong, and the logical backup streams as usual.
    const QString user = restorer();
    test::TestDb db(user);
    fb::ConnectParams p = db.params(QStringLiteral("SYSDBA"));
    if (kind == u"foreign") {
        QVERIFY(QFile::remove(db.path()));
        p.user = user;
        auto att = fb::Attachment::create(p);
        auto tr = att->begin(false);
        att->executeImmediate(*tr, QStringLiteral("create table T (i integer)"));
        tr->commit();
    } else if (kind == u"missing column") {
        auto att = fb::Attachment::attach(p);
        // The per-person view reads the column: it goes first.
        for (const char *sql : { "drop trigger TRG_VCONTACTES_ESCRIURE", "drop view \"VContactes\"",
                 "alter table \"Contactes\" drop \"Web\"" }) {
            auto tr = att->begin(false);
            att->executeImmediate(*tr, QString::fromLatin1(sql));
            tr->commit();
        }
    } else {
        int rc = -1;
        const QString said = run(QStringLiteral("gfix"),
            { QStringLiteral("-mode"), QStringLiteral("read_only"), QStringLiteral("-user"),
                QStringLiteral("SYSDBA"), db.path() },
            &rc);
        QVERIFY2(rc == 0, qPrintable(said));
    }
    const BaseDades bd = named(db, user, kRestorerPassword);
    QVERIFY(!bd.local());
    QTemporaryDir out;
    const QString arxiu = out.filePath(QStringLiteral("unsound.csa"));
    try {
        crearCopia(bd, arxiu);
        QFAIL("an unsound database was archived as a backup");
    } catch (const ErrorVerificacio &e) {
        QVERIFY2(int(e.defecte()) == defecte, qPrintable(e.text()));
        QVERIFY(e.text().startsWith(textDefecte(e.defecte())));
    }
    // Nothing at the destination, nor a working copy beside it.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::ownerBacksUpAndRestoresThroughTheServerHere()
{
    test::TestDb db(m_server.account());
    addThroughServer(db, 1);
    const QString arxiu = m_out.filePath(QStringLiteral("owner.csa"));
    crearCopia(throughLocalServer(db), arxiu);
    QVERIFY(run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu })
                .contains(QLatin1String("No errors")));
    QCOMPARE(
        run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), arxiu }).trimmed(), membreFitxer());
    addThroughServer(db, 2);
    const ResultatRestaurar r = restaurar(throughLocalServer(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
}

void TstSharedCopia::accountThatDoesNotOwnTheDatabaseIsToldSo()
{
    test::TestDb db; // made by an administrator: the account works in it but does not own it
    addThroughServer(db, 1);
    const QString arxiu = m_out.filePath(QStringLiteral("notowner.csa"));
    try {
        crearCopia(throughLocalServer(db), arxiu);
        QFAIL("backup made without the right to");
    } catch (const ErrorCopia &e) {
        QVERIFY2(e.senseDrets(), qPrintable(e.text()));
    }
    QVERIFY(!QFile::exists(arxiu));

    crearCopia(local(db), arxiu); // the embedded engine asks no rights
    addThroughServer(db, 2);
    const ResultatRestaurar r = restaurar(throughLocalServer(db), arxiu);
    QVERIFY2(r.resultat == Restauracio::SenseDrets, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 2);
}

void TstSharedCopia::namedServerRestoreGoesThroughItsServices_data()
{
    QTest::addColumn<bool>("logical");
    QTest::newRow("backup of a named server") << true;
    QTest::newRow("file copy") << false;
}

void TstSharedCopia::namedServerRestoreGoesThroughItsServices()
{
    QFETCH(bool, logical);
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    addThroughServer(db, 1);
    addThroughServer(db, 2);
    const QString arxiu = m_out.filePath(QStringLiteral("named.csa"));
    QFile::remove(arxiu);
    crearCopia(logical ? bd : local(db), arxiu);
    QCOMPARE(run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), arxiu }).trimmed(),
        logical ? membreLogic() : membreFitxer());
    addThroughServer(db, 3);

    // Whatever the umask, the copies of the diary on the way are the user's alone.
    QDir().mkpath(m_program.filePath(QStringLiteral("Dades")));
    const mode_t umaskBefore = ::umask(0);
    ResultatRestaurar r;
    QStringList made;
    {
        CreatedFiles watch({ QDir::tempPath(), m_program.filePath(QStringLiteral("Dades")) });
        r = restaurar(bd, arxiu);
        made = watch.modes();
    }
    ::umask(umaskBefore);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    QCOMPARE(r.avisos, QStringList());
    const QString pid = QString::number(QCoreApplication::applicationPid());
    const QStringList copies
        = made.filter(QRegularExpression(QStringLiteral("AgendaMorvel-.*-%1[.]").arg(pid)));
    QVERIFY2(!copies.isEmpty(), qPrintable(made.join(u',')));
    for (const QString &copy : copies)
        QVERIFY2(copy.endsWith(QLatin1String(" 600")), qPrintable(copy));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 2);
    addUser(*att, 4); // open to everyone again, and writable
    QCOMPARE(test::count(*att), 3);
    QCOMPARE(leftovers(db), QStringList());
    // The database as it was is kept, whole, in the program's data folder.
    QVERIFY2(r.anterior.startsWith(bd.dirDades) && QFileInfo(r.anterior).size() > 0,
        qPrintable(r.anterior));
    QVERIFY(QFile::remove(r.anterior));
}

void TstSharedCopia::namedServerRestoreRefusedWhileSomebodyIsAttached()
{
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    const QString arxiu = m_out.filePath(QStringLiteral("busy.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);

    auto other = fb::Attachment::attach(throughServer(db));
    addUser(*other, 1);
    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::EnUs, qPrintable(r.detall));
    addUser(*other, 2);
    QCOMPARE(test::count(*other), 2);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::namedServerRestoreOfADamagedBackupChangesNothing()
{
    const QString user = restorer();
    test::TestDb db(user);
    const BaseDades bd = named(db, user, kRestorerPassword);
    addThroughServer(db, 1);
    // A logical backup cut short, zipped whole by the standard tool: the archive is sound,
    // its database is not.
    QTemporaryDir work;
    const QString fbk = work.filePath(membreLogic());
    {
        QFile out(fbk);
        QVERIFY(out.open(QIODevice::WriteOnly));
        fb::services::backupStream({ bd.servidor, user, kRestorerPassword }, db.path(),
            [&](const QByteArray &piece) { out.write(piece); });
        out.resize(out.size() / 2);
    }
    const QString arxiu = work.filePath(QStringLiteral("cut.csa"));
    run(QStringLiteral("zip"),
        { QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), arxiu, fbk });

    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::namedServerRestoreWithoutTheRightToCreateChangesNothing()
{
    // The program's account owns this database but may not create databases on the server.
    test::TestDb db(m_server.account());
    const BaseDades bd = named(db, m_server.account(), m_server.accountPassword());
    const QString arxiu = m_out.filePath(QStringLiteral("nocreate.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);
    addThroughServer(db, 1);
    const ResultatRestaurar r = restaurar(bd, arxiu);
    QVERIFY2(r.resultat == Restauracio::SenseDrets, qPrintable(r.detall));
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), 1);
    QCOMPARE(leftovers(db), QStringList());
}

void TstSharedCopia::shutDownDatabaseIsMendedOnlyWithTheNote_data()
{
    QTest::addColumn<int>("note"); // 0 none, 1 of a restore that died, 2 of one still running
    QTest::newRow("restore cut short") << 1;
    QTest::newRow("shut down by an administrator") << 0;
    QTest::newRow("restore still running") << 2;
}

void TstSharedCopia::shutDownDatabaseIsMendedOnlyWithTheNote()
{
    QFETCH(int, note);
    QTemporaryDir program;
    test::TestDb db(restorer());
    const BaseDades bd = namedWithTwoUsers(db, program.path() + QStringLiteral("/Dades/"));
    if (note == 1)
        noteOfADeadRestore(bd, RestauracioPendent::Fase::Aturada);
    if (note == 2)
        QVERIFY(RestauracioPendent::daquest(bd.servidor, bd.fitxer()).escriure(bd.dirDades));
    fb::services::shutdownAlone({ bd.servidor, bd.usuari, bd.contrasenya }, bd.fitxer());

    if (note == 1) {
        auto con = connectAsTheProgram(bd);
        QCOMPARE(test::count(con->attachment()), 2);
        QVERIFY(!RestauracioPendent::llegir(bd.dirDades));
        // Online for everyone, not only for this connection.
        auto other = fb::Attachment::attach(throughServer(db));
        addUser(*other, 3);
        QCOMPARE(test::count(*other), 3);
    } else {
        bool shutDown = false;
        QVERIFY(!connectError(bd, &shutDown).isEmpty());
        QVERIFY(shutDown);
        QVERIFY(!connectError(bd).isEmpty()); // still shut: nobody brought it back
        QCOMPARE(bool(RestauracioPendent::llegir(bd.dirDades)), note == 2);
        fb::services::bringOnline({ bd.servidor, bd.usuari, bd.contrasenya }, bd.fitxer());
    }
}

void TstSharedCopia::halfReplacedDatabaseNamesTheOldOne()
{
    QTemporaryDir program;
    test::TestDb db(restorer());
    const BaseDades bd = namedWithTwoUsers(db, program.path() + QStringLiteral("/Dades/"));
    const fb::ServiceParams serveis { bd.servidor, bd.usuari, bd.contrasenya };
    // The old one saved, then shut down: a new one half restored over it looks the same.
    QDir().mkpath(bd.dirDades);
    const QString vella = bd.dirDades + QStringLiteral("AgendaMorvel-anterior-1.fbk");
    {
        QFile out(vella);
        QVERIFY(out.open(QIODevice::WriteOnly));
        fb::services::backupStream(
            serveis, bd.fitxer(), [&](const QByteArray &piece) { out.write(piece); });
    }
    noteOfADeadRestore(bd, RestauracioPendent::Fase::Substituint, vella);
    fb::services::shutdownAlone(serveis, bd.fitxer());

    const QString said = connectError(bd);
    QVERIFY2(said.contains(QDir::toNativeSeparators(vella)), qPrintable(said));
    QVERIFY2(!connectError(bd).isEmpty(), "a database that may be half made was opened");
    QVERIFY(RestauracioPendent::llegir(bd.dirDades)); // said again at every start until mended

    // Without the old one on this computer there is nothing better to say than the usual.
    QFile::remove(vella);
    bool shutDown = false;
    QVERIFY(!connectError(bd, &shutDown).isEmpty());
    QVERIFY(shutDown);
    QVERIFY(!RestauracioPendent::llegir(bd.dirDades));
    fb::services::bringOnline(serveis, bd.fitxer());
}

void TstSharedCopia::killedNamedServerRestoreIsMendedAtTheNextConnect()
{
    QTemporaryDir program;
    test::TestDb db(restorer());
    const BaseDades bd = namedWithTwoUsers(db, program.path() + QStringLiteral("/Dades/"));
    const QString arxiu = m_out.filePath(QStringLiteral("killed.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);
    addThroughServer(db, 3);

    // A restore in a process of its own, killed once it has shut the database down and begun
    // to save the old one.
    QProcess child;
    startRestore(child, bd, arxiu);
    const QDir folder(bd.dirDades);
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !folder.entryList({ QStringLiteral("AgendaMorvel-anterior-*") }, QDir::Files)
                        .isEmpty()
                || child.state() != QProcess::Running;
        },
        60000));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    QVERIFY(RestauracioPendent::llegir(bd.dirDades));

    // Killed while the old one was shut down: it comes back as it was. Killed a moment later,
    // once the new one was going in: the new one whole, or the place of the old one named.
    const QString said = connectError(bd);
    if (said.isEmpty()) {
        auto con = connectAsTheProgram(bd);
        const int n = test::count(con->attachment());
        QVERIFY2(n == 3 || n == 2, qPrintable(QString::number(n)));
        QVERIFY(!RestauracioPendent::llegir(bd.dirDades));
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).join(u','),
            QString()); // nor a half-saved old one
        auto other = fb::Attachment::attach(throughServer(db)); // open to everyone again
    } else {
        QVERIFY2(said.contains(QStringLiteral("AgendaMorvel-anterior-")), qPrintable(said));
    }
}

void TstSharedCopia::checkDatabaseOfAKilledRestoreIsDroppedLater_data()
{
    QTest::addColumn<bool>("byRestore"); // else by the cleaning at the program's start
    QTest::newRow("next restore") << true;
    QTest::newRow("next start") << false;
}

void TstSharedCopia::checkDatabaseOfAKilledRestoreIsDroppedLater()
{
    QFETCH(bool, byRestore);
    QTemporaryDir program;
    test::TestDb db(restorer());
    const BaseDades bd = namedWithTwoUsers(db, program.path() + QStringLiteral("/Dades/"));
    const QString arxiu = m_out.filePath(QStringLiteral("check.csa"));
    QFile::remove(arxiu);
    crearCopia(bd, arxiu);
    addThroughServer(db, 3);

    // Killed while the server restores the new database beside the old one to check it: the
    // server's folder, which no desktop lists, keeps a database of that name.
    QProcess child;
    startRestore(child, bd, arxiu);
    const QDir folder(db.folder());
    const QStringList check { QStringLiteral(".AgendaMorvel-restaura-*") };
    QVERIFY(QTest::qWaitFor(
        [&] {
            return !folder.entryList(check, QDir::Files | QDir::Hidden).isEmpty()
                || child.state() != QProcess::Running;
        },
        60000));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));
    const QStringList left = folder.entryList(check, QDir::Files | QDir::Hidden);
    QVERIFY2(left.size() == 1, "the restore ended before it could be killed");
    // Until the server has noticed.
    QVERIFY(QTest::qWaitFor([&] { return serverLetGo(db.folder() + left.first()); }, 60000));

    if (byRestore) {
        const ResultatRestaurar r = restaurar(bd, arxiu);
        QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
        QVERIFY(QFile::remove(r.anterior));
    } else {
        // Beside it, one of a process that is alive (the server's, say): kept as it is.
        QFile pid(m_server.dir + QStringLiteral("/pid"));
        QVERIFY(pid.open(QIODevice::ReadOnly));
        const QString live = QStringLiteral(".AgendaMorvel-restaura-00000000000000ff-%1")
                                 .arg(QString::fromLatin1(pid.readAll().trimmed()));
        fb::ConnectParams p = throughServer(db);
        p.database = m_server.server() + u':' + db.folder() + live + QStringLiteral(".tmp");
        p.user = bd.usuari;
        p.password = bd.contrasenya;
        fb::Attachment::create(p);
        QFile mark(bd.dirDades + live + QStringLiteral(".servidor"));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();

        treureRestesCopies(bd, QString());
        QCOMPARE(folder.entryList(check, QDir::Files | QDir::Hidden),
            QStringList { live + QStringLiteral(".tmp") });
        QVERIFY(mark.exists());
        fb::Attachment::attach(p)->dropDatabase();
        QVERIFY(mark.remove());
    }
    QCOMPARE(folder.entryList(check, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(leftovers(db), QStringList());
    auto att = fb::Attachment::attach(throughServer(db));
    QCOMPARE(test::count(*att), byRestore ? 2 : 3);
}

int main(int argc, char **argv)
{
    // The child of the tests that kill a restore.
    const QStringList job = qEnvironmentVariable("TST_SHARED_COPIA_RESTORE").split(u'|');
    if (job.size() == 6) {
        QCoreApplication app(argc, argv);
        restaurar(BaseDades { job[1], job[2], job[3], job[4], job[5] }, job[0]);
        return 0;
    }
    QApplication app(argc, argv);
    TstSharedCopia tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_shared_copia.moc"
