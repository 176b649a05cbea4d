// Backup files made from the live database and put back: real engine, real archives, archives
// built by hand to be hostile.

#include "backup/Copia.h"
#include "data/Connexio.h"
#include "data/RestauracioPendent.h"
#include "data/fb/FbServices.h"

#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include "BackupTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>
#include <zlib.h>

#include <atomic>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

using namespace vz;
using test::addUser;
using test::count;
using test::run;

namespace {

// An archive written member by member: names as raw bytes, optional encryption.
void writeZip(
    const QString &path, const QList<QPair<QByteArray, QByteArray>> &members, bool encrypt = false)
{
    int err = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    QVERIFY(za);
    for (const auto &m : members) {
        // The buffer source is created with its free flag set, so libzip frees this malloc'd copy
        // once the archive is written. The QByteArray's own data therefore cannot be passed. One
        // extra byte is allocated so that an empty member still gets a buffer.
        auto *copy = static_cast<char *>(malloc(size_t(m.second.size()) + 1));
        memcpy(copy, m.second.constData(), size_t(m.second.size()));
        zip_source_t *src = zip_source_buffer(za, copy, zip_uint64_t(m.second.size()), 1);
        // ZIP_FL_ENC_RAW stores the name's bytes as given, without conversion, which lets the
        // tests plant names that are not UTF-8 and names that hold control bytes.
        const zip_int64_t i = zip_file_add(za, m.first.constData(), src, ZIP_FL_ENC_RAW);
        QVERIFY(i >= 0);
        // Each member is encrypted with AES-256 under a fixed password; the tests only need
        // members that are encrypted, and never use the password.
        if (encrypt)
            QCOMPARE(zip_file_set_encryption(za, zip_uint64_t(i), ZIP_EM_AES_256, "secret"), 0);
    }
    // zip_close is what writes the archive to disc. A failed check in this helper returns only
    // from writeZip, and the calling test goes on to its next step.
    QCOMPARE(zip_close(za), 0);
}

QByteArray readFile(const QString &path)
{
    return test::ProgramFolder::read(path);
}

// The permission bits of the file, including setuid, setgid and sticky, to compare with octal
// modes such as 0600; 0 when stat fails.
unsigned modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777)
                                                                 : 0u;
}

// A process that has ended: its id belongs to nobody (for the moment of the test).
qint64 goneProcessId()
{
    QProcess p;
    p.start(QStringLiteral("true"), {});
    p.waitForFinished();
    return p.processId() ? p.processId() : 999999;
}

QByteArray le(quint64 value, int bytes)
{
    // Writes `value` low byte first, over exactly `bytes` bytes. For example, le(0x21, 2) gives
    // 0x21 then 0x00, and any bits above the requested width are dropped.
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
    return out;
}

// A one-member archive whose headers declare `declared` bytes for `data`: zip64 sizes, the same
// in the local and the central header, so that the archive is consistent in all but the truth.
QByteArray lyingZip(const QByteArray &name, const QByteArray &data, quint64 declared)
{
    z_stream z {};
    // Raw deflate: the negative window size writes no zlib header or trailer, which is the form a
    // zip member holds. Level 9 is used.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound sizes the buffer so that a single Z_FINISH call completes the stream; the
    // buffer is then cut to total_out.
    QByteArray packed(qsizetype(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(packed.data());
    z.avail_out = uInt(packed.size());
    deflate(&z, Z_FINISH);
    packed.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    // The CRC is computed over the true data, so the member passes its own checksum and only its
    // declared size is false.
    const quint32 crc
        = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
    // The zip64 extra field carries the declared uncompressed size first, then the real compressed
    // size. The 32-bit size fields below are all ones, so a reader has to take both sizes from
    // this field. For the first test row, 32 MiB of zeros is declared as 2^50 bytes.
    const QByteArray zip64 = le(1, 2) + le(16, 2) + le(declared, 8) + le(quint64(packed.size()), 8);
    // The fields shared by the local header and the central entry, from the version needed to the
    // extra field's length, are built once so that the two headers cannot disagree.
    const QByteArray common = le(45, 2) + le(0, 2) + le(8, 2) + le(0, 2) + le(0x21, 2) + le(crc, 4)
        + le(0xffffffff, 4) + le(0xffffffff, 4) + le(quint64(name.size()), 2)
        + le(quint64(zip64.size()), 2);
    // The local header, then the name, the zip64 field and the packed data; the central directory
    // starts right where these end.
    QByteArray out = le(0x04034b50, 4) + common + name + zip64 + packed;
    const qsizetype central = out.size();
    // The central entry: the version made by, the shared fields, then zero for the comment length,
    // disk number and both attribute fields, and a local header offset of 0, since the only member
    // starts the file.
    out += le(0x02014b50, 4) + le(45, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4)
        + le(0, 4) + name + zip64;
    const qsizetype centralSize = out.size() - central;
    // The end record lists one entry on this disk and one in total, gives the central directory's
    // size and offset as computed above, and has no comment.
    out += le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2)
        + le(quint64(centralSize), 4) + le(quint64(central), 4) + le(0, 2);
    return out;
}

void sql(const QString &database, const QStringList &statements)
{
    // One attachment runs every statement in the order given.
    auto att = test::TestDb::attachFile(database);
    for (const QString &statement : statements)
        test::Sql::exec(*att, statement);
}

// Diary lines enough for a data page, whose type byte is then overwritten: the database still
// opens, and reading those lines fails.
void damagePage(const QString &path)
{
    // User 1 comes first, then 200 lines on consecutive days, which is enough for Diari to have a
    // data page to damage.
    QStringList statements { QStringLiteral(
        "insert into \"Usuaris\" values (1, 'Anna', 'x', 10, '', 0)") };
    for (int i = 0; i < 200; ++i)
        statements << QStringLiteral(
            "insert into \"Diari\" values (1, dateadd(%1 day to date '2024-01-01'), "
            "'09:00', 'nota %1', 0, 'N')")
                          .arg(i);
    sql(path, statements);
    int pageSize = 0;
    quint32 pointer = 0;
    {
        auto att = test::TestDb::attachFile(path);
        // count() is used here to read single integers: the page size, and the number of Diari's
        // first pointer page.
        pageSize = count(*att, QStringLiteral("select mon$page_size from mon$database"));
        pointer = quint32(count(*att,
            QStringLiteral("select p.rdb$page_number from rdb$pages p join rdb$relations r "
                           "on r.rdb$relation_id = p.rdb$relation_id where r.rdb$relation_name "
                           "= 'Diari' and p.rdb$page_type = 4 and p.rdb$page_sequence = 0")));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Page n starts at byte n times the page size.
    QVERIFY(f.seek(qint64(pointer) * pageSize));
    const QByteArray pointerPage = f.read(pageSize);
    // A page's first byte is its type. Both this page and the data page are checked before
    // anything is written, so a wrong offset fails the test instead of damaging some other page.
    QCOMPARE(int(pointerPage.at(0)), 4);
    // The first data page the pointer page lists.
    const quint32 data = quint32(uchar(pointerPage.at(32)))
        | quint32(uchar(pointerPage.at(33))) << 8 | quint32(uchar(pointerPage.at(34))) << 16
        | quint32(uchar(pointerPage.at(35))) << 24;
    QVERIFY(f.seek(qint64(data) * pageSize));
    QCOMPARE(int(f.read(1).at(0)), 5);
    QVERIFY(f.seek(qint64(data) * pageSize));
    f.write(QByteArray(1, char(7)));
}

// A database that opens but is not a sound diary, of the kind asked; its file's bytes.
QByteArray unsoundDatabase(const QString &kind, const QString &folder)
{
    // Every kind is built at the same path. The old file is removed first so that neither the
    // create step nor the foreign database meets a previous one.
    const QString path = folder + QStringLiteral("/unsound.gdb");
    QFile::remove(path);
    // The foreign kind skips TestDb::create, so it has none of the diary's tables.
    if (kind == u"foreign") {
        test::makeForeignDatabase(path);
        return readFile(path);
    }
    test::TestDb::create(path);
    if (kind == u"missing column")
        sql(path,
            { QStringLiteral("drop trigger TRG_VCONTACTES_ESCRIURE"),
                QStringLiteral("drop view \"VContactes\""),
                QStringLiteral("alter table \"Contactes\" drop \"Web\"") });
    else if (kind == u"no grant")
        sql(path, { QStringLiteral("revoke all on \"Diari\" from MORVEL") });
    else if (kind == u"damaged")
        damagePage(path);
    else
        run(QStringLiteral("gfix"),
            QString(kind).split(u' ')
                + QStringList { QStringLiteral("-user"), QStringLiteral("SYSDBA"), path });
    // The bytes are read after the changes, ready to be stored as an archive member.
    return readFile(path);
}

// A tmpfs of `bytes` mounted on `folder` for the object's life: a real disc that is nearly
// full. Needs root; mounted() says whether it is.
class SmallDisc
{
public:
    SmallDisc(const QString &folder, qint64 bytes)
        : m_folder(folder)
    {
        int rc = -1;
        // The size is rounded up to whole 4 KiB pages and given in kilobytes. For example, 10000
        // bytes becomes (10000+4095)/4096 = 3 pages, which is "size=12k". mount's output is kept
        // so a skip can say why mounting failed.
        m_said = run(QStringLiteral("mount"),
            { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                QStringLiteral("size=%1k,mode=0700").arg((bytes + 4095) / 4096 * 4),
                QStringLiteral("tmpfs"), folder },
            &rc);
        m_mounted = rc == 0;
    }
    ~SmallDisc()
    {
        int rc = -1;
        // A plain umount is tried first; a lazy one is tried only when the plain one exits with a
        // non-zero status.
        if (m_mounted && (run(QStringLiteral("umount"), { m_folder }, &rc), rc != 0))
            run(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }
    bool mounted() const { return m_mounted; }
    QString said() const { return m_said; }

private:
    QString m_folder;
    QString m_said;
    bool m_mounted = false;
};

} // namespace

// Each test starts from a fresh database holding a single user and an emptied output folder.
// Backups go into m_out, and checks look at both m_out and the database's folder for anything left
// behind.
class TstCopia : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void namesAndPaths();
    void backupIsAStandardArchiveOfAnOpeningDatabase();
    void backupWhileAnotherConnectionWrites();
    void twoBackupsAtOnceGiveOneWholeArchive();
    void archiveAndMemberArePrivate_data();
    void archiveAndMemberArePrivate();
    void existingArchiveKeptWithoutOverwrite();
    void damagedArchiveIsNeitherPassedNorCopied_data();
    void damagedArchiveIsNeitherPassedNorCopied();
    void leftoversOfGoneProcessesOnlyAreRemoved();
    void damagedDatabaseIsReportedNotArchived();
    void restoreBringsBackTheBackedUpDatabase();
    void restoreTakesAStandardZip();
    void hostileArchivesNeverTouchTheDatabase_data();
    void hostileArchivesNeverTouchTheDatabase();
    void oversizedMembersAreStoppedEarly_data();
    void oversizedMembersAreStoppedEarly();
    void restoreThatDoesNotFitIsRefusedBeforeWriting();
    void refusedMembersAreNamedAsTheyRead_data();
    void refusedMembersAreNamedAsTheyRead();
    void restoreRefusedWhileAnotherProcessHoldsTheDatabase();
    void noteNamingAFileElsewhereIsSetAside();
    void commandLineRestore();
    void restoreWithoutADatabaseFileIsRefused();
    void staleLockEndedOnlyWhenItsOwnerIsGone();
    void killedRestoreLeavesAWholeDatabase();

private:
    // The test database as the program would reach it: a server on the silent port, its folder,
    // and the MORVEL account with the password every call here uses.
    BaseDades base() const
    {
        return BaseDades { QStringLiteral("localhost/%1").arg(test::silentPort()), m_db->folder(),
            QStringLiteral("MORVEL"), QStringLiteral("35") };
    }
    // Makes a backup in m_out under the given name and returns its path; crearCopia reports
    // failure by throwing ErrorCopia.
    QString backup(const QString &name = QStringLiteral("copia.csa"))
    {
        const QString arxiu = m_out.filePath(name);
        crearCopia(base(), arxiu);
        return arxiu;
    }
    int users()
    {
        auto att = m_db->attach();
        return count(*att, QStringLiteral("select count(*) from \"Usuaris\""));
    }
    // The user count is unchanged, and the folder holds only the database file once kept old
    // databases are set aside.
    void expectDatabaseUntouched(int usersBefore)
    {
        QCOMPARE(users(), usersBefore);
        QCOMPARE(databaseFolder(), QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
    }
    // What the database's folder holds besides the old databases that restores kept.
    QStringList databaseFolder() const
    {
        QStringList left = QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden);
        left.removeIf([](const QString &name) {
            return name.startsWith(QLatin1String("AgendaMorvel-anterior-"));
        });
        return left;
    }
    QStringList keptOld() const
    {
        return QDir(m_db->folder())
            .entryList({ QStringLiteral("AgendaMorvel-anterior-*") }, QDir::Files);
    }

    // Re-created by init and dropped by cleanup, so no test sees another's rows.
    std::unique_ptr<test::TestDb> m_db;
    // One temporary folder for the whole run, emptied between tests by cleanup.
    QTemporaryDir m_out;
};

void TstCopia::init()
{
    m_db = std::make_unique<test::TestDb>();
    auto att = m_db->attach();
    // Anna, code 1, makes every starting count 1, so a restore that brings back the backup can be
    // told from one that kept later rows.
    addUser(*att, 1, QStringLiteral("Anna"));
}

void TstCopia::cleanup()
{
    m_db.reset();
    // removeRecursively deletes the folder itself, so mkpath makes it again for the next test.
    QDir(m_out.path()).removeRecursively();
    QDir().mkpath(m_out.path());
}

void TstCopia::namesAndPaths()
{
    // Day, month and year appear in that order, without leading zeros.
    QCOMPARE(nomFitxerCopia(QDate(2004, 3, 5)), QStringLiteral("Agenda_5_3_2004.csa"));
    QCOMPARE(nomFitxerCopia(QDate(2004, 12, 31)), QStringLiteral("Agenda_31_12_2004.csa"));
    // On the local server the folder is used as it is. For another server, the drive letter
    // becomes a share under that server's name.
    QCOMPARE(CamiBaseDades("localhost", "C:\\Vuzeda\\Dades\\"),
        QStringLiteral("C:\\Vuzeda\\Dades\\AgendaMorvel.gdb"));
    QCOMPARE(CamiBaseDades("SRV1", "C:\\Vuzeda\\Dades\\"),
        QStringLiteral("\\\\SRV1\\C\\Vuzeda\\Dades\\AgendaMorvel.gdb"));
    // nomPla refuses parent steps, absolute paths, subfolders, backslashes, drive prefixes,
    // control bytes, "..", the empty name, and bytes that are not valid UTF-8. Spaces and
    // apostrophes are accepted.
    for (const QByteArray &bad : { QByteArray("../x"), QByteArray("/abs"), QByteArray("sub/x"),
             QByteArray("a\\b"), QByteArray("C:x"), QByteArray("e\x1bx"), QByteArray(".."),
             QByteArray(""), QByteArray("\xff") })
        QVERIFY2(!nomPla(bad), bad.constData());
    QVERIFY(nomPla("AgendaMorvel.gdb"));
    QVERIFY(nomPla("Notes d'agost.txt"));
}

void TstCopia::backupIsAStandardArchiveOfAnOpeningDatabase()
{
    // Holding a connection shows that the backup is taken from a database in use. A lock state of
    // 0 afterwards shows that the backup ended its lock.
    auto holder = m_db->attach(); // the program's own connection stays open meanwhile
    const QString arxiu = backup();
    int rc = -1;
    // unzip -t checks every member's CRC, -Z1 lists the names to show there is exactly one member,
    // and -v shows that it is deflated.
    const QString test = run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu }, &rc);
    QVERIFY2(rc == 0, qPrintable(test));
    const QString list = run(QStringLiteral("unzip"), { QStringLiteral("-Z1"), arxiu });
    QCOMPARE(list.trimmed(), membreFitxer());
    const QString verbose = run(QStringLiteral("unzip"), { QStringLiteral("-v"), arxiu });
    QVERIFY2(verbose.contains(QLatin1String("Defl:")), qPrintable(verbose));
    QVERIFY(!QFile::exists(arxiu + QStringLiteral(".part")));
    // Nothing of the copy is left beside the database.
    QCOMPARE(QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
    QCOMPARE(fb::backuplock::state(*holder), 0);

    QTemporaryDir x;
    run(QStringLiteral("unzip"), { QStringLiteral("-q"), arxiu, QStringLiteral("-d"), x.path() });
    const QString member = x.filePath(membreFitxer());
    {
        // The extracted member opens, holds Anna, and is itself unlocked, so a restore from it
        // does not start locked.
        auto att = test::TestDb::attachFile(member);
        QCOMPARE(count(*att, QStringLiteral("select count(*) from \"Usuaris\"")), 1);
        QCOMPARE(fb::backuplock::state(*att), 0);
    }
    // gfix -v -full prints nothing for a sound database, so any output at all counts as damage.
    const QString validation = run(QStringLiteral("gfix"),
        { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
            QStringLiteral("SYSDBA"), member });
    QVERIFY2(validation.trimmed().isEmpty(), qPrintable(validation));
    // As tight as zlib's level 9 in one stream: the blocks of the parallel deflate cost bytes,
    // not a lower level.
    const QByteArray plain = readFile(member);
    // compress2 replaces `bound` with the real single-stream size at level 9. The archive's
    // compressed size must stay within 0.5% of that plus 512 bytes; for a 1,000,000-byte stream
    // the limit is 1,005,512.
    uLongf bound = compressBound(uLong(plain.size()));
    QByteArray single(qsizetype(bound), Qt::Uninitialized);
    QCOMPARE(compress2(reinterpret_cast<Bytef *>(single.data()), &bound,
                 reinterpret_cast<const Bytef *>(plain.constData()), uLong(plain.size()), 9),
        Z_OK);
    // The compressed size is taken as the sixth field of the third line of zipinfo's long listing,
    // which is the member's line.
    const qint64 packed = run(QStringLiteral("unzip"), { QStringLiteral("-Zl"), arxiu })
                              .section(QLatin1Char('\n'), 2, 2)
                              .simplified()
                              .section(u' ', 5, 5)
                              .toLongLong();
    QVERIFY2(packed > 0 && packed <= qint64(bound) * 1005 / 1000 + 512,
        qPrintable(QStringLiteral("%1 vs %2").arg(packed).arg(bound)));
}

void TstCopia::backupWhileAnotherConnectionWrites()
{
    auto writer = m_db->attach();
    std::atomic<bool> done { false };
    // The count starts at 1 for Anna, so it stays equal to the table's row count.
    std::atomic<int> committed { 1 };
    QString failure;
    std::thread backupThread([&] {
        try {
            crearCopia(base(), m_out.filePath(QStringLiteral("viva.csa")));
        } catch (const ErrorCopia &e) {
            // failure is written only by the backup thread and read only after join.
            failure = e.text();
        }
        done = true;
    });
    // Writes go on throughout; the backup never waits for them, nor they for it.
    for (int code = 100; !done || committed < 20; ++code) {
        // The loop keeps writing until the backup has ended and committed has reached 20, so at
        // least 19 users are added even if the backup finishes first.
        addUser(*writer, code, QStringLiteral("U%1").arg(code));
        ++committed;
    }
    backupThread.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(count(*writer, QStringLiteral("select count(*) from \"Usuaris\"")), committed.load());
    QCOMPARE(fb::backuplock::state(*writer), 0);

    QTemporaryDir x;
    run(QStringLiteral("unzip"),
        { QStringLiteral("-q"), m_out.filePath(QStringLiteral("viva.csa")), QStringLiteral("-d"),
            x.path() });
    const QString member = x.filePath(membreFitxer());
    const QString validation = run(QStringLiteral("gfix"),
        { QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
            QStringLiteral("SYSDBA"), member });
    QVERIFY2(validation.trimmed().isEmpty(), qPrintable(validation));
    auto att = test::TestDb::attachFile(member);
    const int inCopy = count(*att, QStringLiteral("select count(*) from \"Usuaris\""));
    // The copy holds some committed state, anywhere from Anna alone to every user written.
    QVERIFY(inCopy >= 1 && inCopy <= committed);
}

void TstCopia::twoBackupsAtOnceGiveOneWholeArchive()
{
    // Two desktops' windows propose the same name in the same folder on the same day.
    const QString arxiu = m_out.filePath(QStringLiteral("Agenda_1_1_2026.csa"));
    QString failures[2];
    std::atomic<int> ready { 0 };
    auto one = [&](int i) {
        // Each thread spins until both are ready, so that the two crearCopia calls start together
        // on the same name.
        ++ready;
        while (ready < 2) { }
        try {
            crearCopia(base(), arxiu);
        } catch (const ErrorCopia &e) {
            failures[i] = e.text();
        }
    };
    std::thread a(one, 0);
    std::thread b(one, 1);
    a.join();
    b.join();
    QVERIFY2(failures[0].isEmpty(), qPrintable(failures[0]));
    QVERIFY2(failures[1].isEmpty(), qPrintable(failures[1]));
    int rc = -1;
    const QString test = run(QStringLiteral("unzip"), { QStringLiteral("-t"), arxiu }, &rc);
    QVERIFY2(rc == 0, qPrintable(test));
    // Only the archive is left: no second file, and no temporary left by the backup that lost.
    QCOMPARE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { QFileInfo(arxiu).fileName() });
    expectDatabaseUntouched(1);
}

void TstCopia::archiveAndMemberArePrivate_data()
{
    QTest::addColumn<unsigned>("folderMode");
    QTest::addColumn<unsigned>("archiveMode");
    // Each row gives a folder mode and the mode the archive must get. Only the group's setgid
    // folder leads to a group-readable 0660; every other folder, the world-writable sticky one
    // included, gives 0600.
    QTest::newRow("own folder") << 0700u << 0600u;
    QTest::newRow("readable by all") << 0755u << 0600u;
    QTest::newRow("a group's folder") << 02770u << 0660u;
    QTest::newRow("writable by all") << 01777u << 0600u;
}

void TstCopia::archiveAndMemberArePrivate()
{
    QFETCH(unsigned, folderMode);
    QFETCH(unsigned, archiveMode);
    const QString folder = m_out.filePath(QStringLiteral("f"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), folderMode) == 0);
    const QString arxiu = folder + QStringLiteral("/copia.csa");
    crearCopia(base(), arxiu);
    QCOMPARE(modeOf(arxiu), archiveMode);
    // zipinfo lists the member's mode as Unix permissions.
    const QString info = run(QStringLiteral("zipinfo"), { arxiu, membreFitxer() });
    // zipinfo starts the member's line with its permission string.
    QVERIFY2(info.startsWith(QLatin1String("-rw-------")), qPrintable(info));
    // A copy elsewhere follows its own folder.
    const QString copy = m_out.filePath(QStringLiteral("copia.csa"));
    // The copy goes into a folder that everyone can read, so it too must come out as 0600.
    QVERIFY(::chmod(QFile::encodeName(m_out.path()).constData(), 0755) == 0);
    copiarArxiu(arxiu, copy, false);
    QCOMPARE(modeOf(copy), 0600u);
    QCOMPARE(readFile(copy), readFile(arxiu));
    QDir(folder).removeRecursively();
}

void TstCopia::existingArchiveKeptWithoutOverwrite()
{
    const QString arxiu = m_out.filePath(QStringLiteral("copia.csa"));
    QFile earlier(arxiu);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier backup");
    earlier.close();
    // With overwrite false, an existing file makes crearCopia throw and keeps its bytes.
    // copiarArxiu behaves the same below; the nova.csa it was given stays behind as a whole file.
    QVERIFY_THROWS_EXCEPTION(ErrorCopia, crearCopia(base(), arxiu, nullptr, false));
    QCOMPARE(readFile(arxiu), QByteArray("earlier backup"));
    QVERIFY_THROWS_EXCEPTION(
        ErrorCopia, copiarArxiu(backup(QStringLiteral("nova.csa")), arxiu, false));
    QCOMPARE(readFile(arxiu), QByteArray("earlier backup"));
    QCOMPARE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { QStringLiteral("copia.csa"), QStringLiteral("nova.csa") }));
    // Asked for, it is replaced.
    crearCopia(base(), arxiu, nullptr, true);
    // provarZip throws on a bad archive, so passing here shows the replacement is a whole archive.
    provarZip(arxiu);
    // A folder in its place is not replaced even so, and the reason names it: a failure
    // that has no sentence of its own gives the system's words.
    const QString folder = m_out.filePath(QStringLiteral("carpeta.csa"));
    QVERIFY(QDir().mkpath(folder + QStringLiteral("/dins")));
    try {
        // The target is a folder that still holds a subfolder.
        crearCopia(base(), folder, nullptr, true);
        QFAIL("a backup replaced a folder");
    } catch (const ErrorCopia &e) {
        QVERIFY2(e.text().contains(folder), qPrintable(e.text()));
    }
    QVERIFY(QFileInfo(folder + QStringLiteral("/dins")).isDir());
}

void TstCopia::damagedArchiveIsNeitherPassedNorCopied_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("truncated") << "truncated";
    QTest::newRow("bad crc") << "crc";
    QTest::newRow("encrypted") << "encrypted";
    QTest::newRow("garbage") << "garbage";
}

void TstCopia::damagedArchiveIsNeitherPassedNorCopied()
{
    QFETCH(QString, kind);
    const QString arxiu = m_out.filePath(QStringLiteral("h.csa"));
    // The encrypted archive is written directly. The other kinds start from a real backup:
    // truncated keeps half of it (10,000 bytes become 5,000), crc XORs the middle byte with 0x55,
    // and garbage is 4096 'z' bytes.
    if (kind == u"encrypted") {
        writeZip(arxiu, { { membreFitxer().toUtf8(), QByteArray("payload") } }, true);
    } else {
        QByteArray bytes = readFile(backup(QStringLiteral("good.csa")));
        if (kind == u"truncated")
            bytes.truncate(bytes.size() / 2);
        else if (kind == u"crc")
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        else
            bytes = QByteArray(4096, 'z');
        QFile f(arxiu);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    try {
        provarZip(arxiu);
        QFAIL("a damaged archive passed");
    } catch (const ErrorCopia &e) {
        // Named as given, and an encrypted member by its name.
        QVERIFY2(e.text().contains(arxiu), qPrintable(e.text()));
        QVERIFY2(kind != u"encrypted" || e.text().contains(membreFitxer()), qPrintable(e.text()));
    }
    const QString desti = m_out.filePath(QStringLiteral("desti/copia.csa"));
    QVERIFY(QDir().mkpath(QFileInfo(desti).path()));
    // Even with overwrite true, a damaged source is refused and the destination folder stays
    // empty, with no partial file.
    QVERIFY_THROWS_EXCEPTION(ErrorCopia, copiarArxiu(arxiu, desti, true));
    QCOMPARE(QDir(QFileInfo(desti).path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
}

void TstCopia::leftoversOfGoneProcessesOnlyAreRemoved()
{
    // The leftovers are named after the process that made them. Temporary folders in the copies
    // folder and temporary files beside the database are made for a process that has ended and for
    // this one.
    const qint64 gone = goneProcessId();
    const qint64 alive = QCoreApplication::applicationPid();
    const QString copies = m_out.filePath(QStringLiteral("Backup/"));
    const QStringList folders { QStringLiteral(".vuzeda-%1-aB3dE6").arg(gone),
        QStringLiteral(".vuzeda-%1-xY7zW1").arg(alive) };
    for (const QString &f : folders) {
        QVERIFY(QDir().mkpath(copies + f));
        QFile part(copies + f + QStringLiteral("/Agenda_1_1_2026.csa"));
        QVERIFY(part.open(QIODevice::WriteOnly));
    }
    const QStringList files { QStringLiteral(".AgendaMorvel-copia-%1.tmp").arg(gone),
        QStringLiteral(".AgendaMorvel-copia-%1.tmp").arg(alive) };
    for (const QString &f : files) {
        QFile copy(m_db->folder() + f);
        QVERIFY(copy.open(QIODevice::WriteOnly));
    }
    QFile mine(copies + QStringLiteral("Agenda_2_2_2026.csa")); // the user's own, kept
    QVERIFY(mine.open(QIODevice::WriteOnly));
    mine.close();

    // Only what belongs to the process that has ended is removed. This process's folder and file,
    // and the user's own archive, stay.
    treureRestesCopies(base(), copies);
    QCOMPARE(QDir(copies).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        (QStringList { folders.at(1), QStringLiteral("Agenda_2_2_2026.csa") }));
    QVERIFY(!QFile::exists(m_db->folder() + files.at(0)));
    // This process's own temporary file is removed by the test so that the folder check below
    // holds.
    QVERIFY(QFile::remove(m_db->folder() + files.at(1)));
    expectDatabaseUntouched(1);
}

void TstCopia::damagedDatabaseIsReportedNotArchived()
{
    // A page that only the engine's validation reads: the program's own look at the tables
    // passes.
    {
        auto att = m_db->attach(QStringLiteral("SYSDBA"));
        auto tr = att->begin(false);
        // A row in DarreresSessions makes sure the table has a data page to damage.
        att->executeImmediate(
            *tr, QStringLiteral("insert into \"DarreresSessions\" values (1, current_timestamp)"));
        tr->commit();
    }
    // damageDataPage needs the file closed; the attachment above ended with its block.
    QVERIFY(test::damageDataPage(m_db->path(), QStringLiteral("DarreresSessions")));
    const QString arxiu = m_out.filePath(QStringLiteral("copia.csa"));
    try {
        crearCopia(base(), arxiu);
        QFAIL("a damaged database was archived");
    } catch (const ErrorVerificacio &e) {
        // The failure comes as ErrorVerificacio with the Malmesa defect, and its text starts with
        // that defect's sentence.
        QVERIFY2(e.defecte() == Defecte::Malmesa, qPrintable(e.text()));
        QVERIFY(e.text().startsWith(textDefecte(Defecte::Malmesa)));
    }
    // A refused backup leaves no archive, nothing partial in the output folder, and nothing beside
    // the database.
    QVERIFY(!QFile::exists(arxiu));
    QCOMPARE(QDir(m_out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList());
    QCOMPARE(QDir(m_db->folder()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
}

void TstCopia::restoreBringsBackTheBackedUpDatabase()
{
    const QString arxiu = backup();
    {
        auto att = m_db->attach();
        // Bernat is added after the backup, so a count of 1 after the restore shows the backup's
        // contents.
        addUser(*att, 2, QStringLiteral("Bernat"));
    }
    QCOMPARE(users(), 2);
    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    QCOMPARE(r.avisos, QStringList());
    QCOMPARE(users(), 1);
    expectDatabaseUntouched(1); // and nothing else left in the folder
    // The database as it was stays beside it, whole and online: renamed back, it is the diary.
    QCOMPARE(keptOld().size(), 1);
    // r.anterior gives the full path of the kept old database.
    QCOMPARE(r.anterior, m_db->folder() + keptOld().first());
    // The kept database still holds both users and accepts a write, so it is whole and online.
    auto old = test::TestDb::attachFile(r.anterior, QStringLiteral("MORVEL"));
    QCOMPARE(count(*old), 2);
    addUser(*old, 3);
}

void TstCopia::restoreTakesAStandardZip()
{
    // A database file zipped by the standard tool, with files beside it that only the
    // database's folder would give a meaning to: a pending-restore note naming a file outside,
    // a local table, a plain text.
    QTemporaryDir src;
    const QString gdb = src.filePath(membreFitxer());
    test::TestDb::create(gdb);
    const QString victim = m_out.filePath(QStringLiteral("victim.txt"));
    QStringList files { gdb };
    // Besides the database, the archive carries a text file, a local table file, and a
    // pending-restore note that names the database and a file outside. None of them may reach the
    // database's folder.
    for (const auto &[name, text] : { std::pair { "Llegiu.txt", QByteArray("hola\n") },
             std::pair { "Hores.Cds", QByteArray("planted") },
             std::pair { "Restauracio.pendent",
                 "Servidor=\nBaseDades=" + QFile::encodeName(m_db->path())
                     + "\nFase=aturada\nVella=" + QFile::encodeName(victim) + "\nPid=0\n" } }) {
        QFile extra(src.filePath(QLatin1String(name)));
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.write(text);
        files << extra.fileName();
    }
    const QString arxiu = m_out.filePath(QStringLiteral("std.csa"));
    int rc = -1;
    // zip -j stores bare names without folders, -9 is its strongest level, and -q keeps it quiet.
    const QString out = run(QStringLiteral("zip"),
        QStringList { QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), arxiu }
            + files,
        &rc);
    QVERIFY2(rc == 0, qPrintable(out));

    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    // TestDb::create makes a diary with no users, so 0 shows the zipped database replaced the one
    // that had Anna.
    QCOMPARE(users(), 0);
    // Only the database was read out of it.
    QCOMPARE(databaseFolder(), QStringList { QStringLiteral("AGENDAMORVEL.GDB") });
}

void TstCopia::oversizedMembersAreStoppedEarly_data()
{
    QTest::addColumn<qint64>("real");
    QTest::addColumn<qint64>("declared");
    // A few megabytes of zeros in a few kilobytes of archive, claiming more than any disc.
    QTest::newRow("declares more than any diary") << qint64(32) * 1024 * 1024 << (qint64(1) << 50);
    // This row declares 1 MiB but inflates to 32 MiB, so extraction must stop at the declared
    // size.
    QTest::newRow("gives more than it declares") << qint64(32) * 1024 * 1024 << qint64(1024 * 1024);
}

void TstCopia::oversizedMembersAreStoppedEarly()
{
    QFETCH(qint64, real);
    QFETCH(qint64, declared);
    const QString arxiu = m_out.filePath(QStringLiteral("bomb.csa"));
    {
        QFile f(arxiu);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(lyingZip(
            membreFitxer().toUtf8(), QByteArray(qsizetype(real), '\0'), quint64(declared)));
    }
    Progres progres;
    const ResultatRestaurar r = restaurar(base(), arxiu, &progres);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    // Never more written than it declared, and nothing when that is beyond reason.
    QVERIFY2(
        progres.fet <= qMin(declared, kMidaMaximaMembre), qPrintable(QString::number(progres.fet)));
    if (declared > kMidaMaximaMembre)
        QCOMPARE(progres.fet.load(), 0);
    expectDatabaseUntouched(1);
}

void TstCopia::restoreThatDoesNotFitIsRefusedBeforeWriting()
{
    const QString arxiu = backup();
    // The diary on a disc with room for it and a little more.
    QTemporaryDir small;
    // The disc holds the database and 256 KiB more. The backup's member must be larger than the
    // free space left after the copy, which is checked below.
    const SmallDisc disc(small.path(), QFileInfo(m_db->path()).size() + 256 * 1024);
    if (!disc.mounted())
        QSKIP(qPrintable(QStringLiteral("no small file system to fill: %1").arg(disc.said())));
    const QString path = small.filePath(Connexio::fileName());
    QVERIFY(QFile::copy(m_db->path(), path));
    fb::ConnectParams p;
    p.database = path;
    p.user = QStringLiteral("MORVEL");
    // A second user is written so the database on the small disc differs from the backup, and any
    // write by the restore would change the saved bytes.
    addUser(*fb::Attachment::attach(p), 2);
    const QByteArray before = readFile(path);
    const qint64 member = ZipLectura(arxiu).membres().value(0).mida;
    QVERIFY(member > QStorageInfo(small.path()).bytesAvailable());

    Progres progres;
    // This connection uses the six-field form, with the last two fields empty, and points at the
    // small disc's folder.
    const BaseDades bd { QStringLiteral("localhost/%1").arg(test::silentPort()),
        small.path() + u'/', QStringLiteral("MORVEL"), QStringLiteral("35"), QString(), QString() };
    const ResultatRestaurar r = restaurar(bd, arxiu, &progres);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    // Said with what it needs and where, before a byte was written.
    QVERIFY2(r.detall.contains(QLocale().formattedDataSize(member))
            && r.detall.contains(QDir::toNativeSeparators(small.path())),
        qPrintable(r.detall));
    QCOMPARE(progres.fet.load(), 0);
    QVERIFY(r.anterior.isEmpty());
    // The small disc holds only the database, with unchanged bytes and both users.
    QCOMPARE(QDir(small.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { Connexio::fileName() });
    QVERIFY(readFile(path) == before);
    QCOMPARE(count(*fb::Attachment::attach(p)), 2);
}

void TstCopia::refusedMembersAreNamedAsTheyRead_data()
{
    QTest::addColumn<QByteArray>("raw"); // the member beside the database, as stored
    QTest::addColumn<bool>("encrypted"); // both members
    QTest::addColumn<QString>("shown"); // what the refusal says of it
    QTest::newRow("accented, in a folder") << QByteArray("../C\xc3\xb2pia d'agost.txt") << false
                                           << QStringLiteral("\"../Còpia d'agost.txt\"");
    // No UTF-8 mark and not UTF-8: the archive's old code page, as the tools that wrote it meant.
    QTest::newRow("code page 437")
        << QByteArray("sub/C\x95pia \xa4.txt") << false << QStringLiteral("\"sub/Còpia ñ.txt\"");
    QTest::newRow("repeated") << QByteArray("agendamorvel.GDB") << false
                              << QStringLiteral("\"agendamorvel.GDB\"");
    // The escape itself never reaches the text (hostileArchivesNeverTouchTheDatabase).
    QTest::newRow("terminal escape")
        << QByteArray("a\x1b[2Jb %41") << false << QStringLiteral("[2Jb %41\"");
    QTest::newRow("encrypted") << QByteArray("Notes de l'\xc3\xa0via.txt") << true
                               << QStringLiteral("Notes de l'àvia.txt");
}

void TstCopia::refusedMembersAreNamedAsTheyRead()
{
    QFETCH(QByteArray, raw);
    QFETCH(bool, encrypted);
    QFETCH(QString, shown);
    const QString arxiu = m_out.filePath(QStringLiteral("h.csa"));
    // The database member and the planted one are written together; the encrypted flag applies to
    // both.
    writeZip(arxiu,
        { { membreFitxer().toUtf8(), QByteArray("payload") }, { raw, QByteArray("payload") } },
        encrypted);
    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    // Said why, each member by the name it reads as; an encrypted one as such.
    if (encrypted) {
        // Each encrypted member gets its own sentence, so the detail must hold one for the planted
        // name and one for the database member.
        QVERIFY2(r.detall.contains(errorMembreXifrat(arxiu, shown)), qPrintable(r.detall));
        QVERIFY2(r.detall.contains(errorMembreXifrat(arxiu, membreFitxer())), qPrintable(r.detall));
    } else {
        QVERIFY2(r.detall.contains(shown), qPrintable(r.detall));
    }
    expectDatabaseUntouched(1);
}

void TstCopia::hostileArchivesNeverTouchTheDatabase_data()
{
    QTest::addColumn<QString>("kind");
    // Rows with -1 are refused before any database check; the others name the defect that check
    // must report.
    QTest::addColumn<int>("defecte"); // what the check of its database says; -1 not reached
    QTest::newRow("parent") << "../x" << -1;
    QTest::newRow("absolute") << "/abs" << -1;
    QTest::newRow("folder") << "sub/x" << -1;
    QTest::newRow("escape") << "esc" << -1;
    QTest::newRow("delta beside") << "delta" << -1;
    QTest::newRow("temporary name") << ".AgendaMorvel-restaura-1.tmp" << -1;
    QTest::newRow("no database") << "nodb" << -1;
    QTest::newRow("not a database") << "garbage" << int(Defecte::NoObre);
    QTest::newRow("truncated") << "truncated" << -1;
    QTest::newRow("bad crc") << "crc" << -1;
    QTest::newRow("encrypted") << "encrypted" << -1;
    QTest::newRow("missing file") << "missing" << -1;
    // Databases that open, and are still no diary to put in its place.
    QTest::newRow("foreign database") << "foreign" << int(Defecte::NoEsDiari);
    QTest::newRow("diary without a column") << "missing column" << int(Defecte::NoEsDiari);
    QTest::newRow("diary the account may not read") << "no grant" << int(Defecte::NoEsDiari);
    QTest::newRow("shut down, single") << "-shut single -force 0" << int(Defecte::Aturada);
    QTest::newRow("shut down, multi") << "-shut multi -force 0" << int(Defecte::Aturada);
    QTest::newRow("shut down, full") << "-shut full -force 0" << int(Defecte::Aturada);
    QTest::newRow("read-only") << "-mode read_only" << int(Defecte::NomesLectura);
    QTest::newRow("damaged data page") << "damaged" << int(Defecte::Malmesa);
}

void TstCopia::hostileArchivesNeverTouchTheDatabase()
{
    QFETCH(QString, kind);
    QFETCH(int, defecte);
    const QString arxiu = m_out.filePath(QStringLiteral("h.csa"));
    const QByteArray db = membreFitxer().toUtf8();
    const QByteArray payload("payload");
    QTemporaryDir work;
    // The rows whose defect compares above NoObre are the databases built by unsoundDatabase. Rows
    // with -1, and garbage with NoObre itself, take the branches below.
    if (defecte > int(Defecte::NoObre))
        writeZip(arxiu, { { db, unsoundDatabase(kind, work.path()) } });
    else if (kind == u"esc")
        writeZip(arxiu, { { db, payload }, { "a\x1b[2Jb", payload } });
    else if (kind == u"delta")
        writeZip(arxiu, { { db, payload }, { "AGENDAMORVEL.GDB.delta", payload } });
    else if (kind == u"nodb")
        writeZip(arxiu, { { "notes.txt", payload } });
    else if (kind == u"garbage")
        writeZip(arxiu, { { db, QByteArray(64 * 1024, 'z') } });
    else if (kind == u"encrypted")
        writeZip(arxiu, { { db, payload } }, true);
    else if (kind == u"truncated" || kind == u"crc") {
        // A real backup, damaged.
        const QString good = backup(QStringLiteral("good.csa"));
        QByteArray bytes = readFile(good);
        if (kind == u"truncated")
            bytes.truncate(bytes.size() / 2);
        else
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x55);
        QFile f(arxiu);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    } else if (kind == u"missing") {
        // nothing written
    } else {
        // The remaining rows, parent, absolute, folder and the temporary name, plant a second
        // member whose raw name is the row's kind.
        writeZip(arxiu, { { db, payload }, { kind.toUtf8(), payload } });
    }
    const int before = users();
    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::Refusada, qPrintable(r.detall));
    QVERIFY(!r.detall.isEmpty());
    // Whatever the member names hold, no escape character reaches the detail.
    QVERIFY2(!r.detall.contains(QChar(0x1b)), qPrintable(r.detall));
    if (defecte >= 0) {
        QCOMPARE(int(r.defecte), defecte);
        QVERIFY2(r.detall.startsWith(textDefecte(r.defecte)), qPrintable(r.detall));
    }
    QVERIFY(r.anterior.isEmpty());
    expectDatabaseUntouched(before);
    // No file appears at the places that the parent and absolute names point to.
    QVERIFY(!QFile::exists(m_out.filePath(QStringLiteral("x"))));
    QVERIFY(!QFile::exists(QStringLiteral("/abs")));
}

void TstCopia::restoreRefusedWhileAnotherProcessHoldsTheDatabase()
{
    const QString arxiu = backup();
    QProcess isql;
    // isql keeps the database attached from another process, and the restore must answer EnUs
    // without changing it.
    QVERIFY(test::attachInOtherProcess(isql, m_db->path()));

    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::EnUs, qPrintable(r.detall));
    // The other process ends before the checks below attach.
    test::endOtherProcess(isql);
    expectDatabaseUntouched(1);
}

void TstCopia::noteNamingAFileElsewhereIsSetAside()
{
    // A note that the program never wrote: its old database lies outside the program's folders.
    QTemporaryDir program;
    const QString dirDades = program.path() + QStringLiteral("/Dades/");
    const QString server = QStringLiteral("localhost/%1").arg(test::silentPort());
    const QString victim = m_out.filePath(QStringLiteral("victim.txt"));
    {
        QFile f(victim);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("mine");
    }
    RestauracioPendent nota
        = RestauracioPendent::daquest(server, m_db->folder() + Connexio::fileName());
    // The note's process id is 0, its phase is replacing, and its old database is a file outside
    // the program's folders.
    nota.pid = 0;
    nota.fase = RestauracioPendent::Fase::Substituint;
    nota.vella = victim;
    QVERIFY(nota.escriure(dirDades));
    // The database is shut down before the opening, and is brought back online only after the
    // checks below.
    fb::services::shutdownAlone({ QString(), QStringLiteral("SYSDBA"), QString() }, m_db->path());

    Connexio con;
    QString avis;
    QString error;
    try {
        obrirConnexio(con, dirDades, server, m_db->folder(), QStringLiteral("MORVEL"),
            QStringLiteral("35"), &avis);
    } catch (const fb::DbError &e) {
        error = e.message();
    }
    // What it names is left alone and never offered as the diary; the note is told about.
    QVERIFY(QFile::exists(victim));
    // The outside file still exists and is not named in any error; the warning names the note's
    // file, and the note is no longer read from the folder.
    QVERIFY2(!error.contains(QDir::toNativeSeparators(victim)), qPrintable(error));
    QVERIFY2(avis.contains(QStringLiteral("Restauracio.pendent")), qPrintable(avis));
    QVERIFY(!RestauracioPendent::llegir(dirDades));
    fb::services::bringOnline({ QString(), QStringLiteral("SYSDBA"), QString() }, m_db->path());
    con.open(server, m_db->folder(), QStringLiteral("MORVEL"), QStringLiteral("35"));
    QCOMPARE(count(con.attachment()), 1);
}

void TstCopia::commandLineRestore()
{
    const QString arxiu = backup();
    {
        auto att = m_db->attach();
        addUser(*att, 2, QStringLiteral("Bernat"));
    }
    // The program's command-line tool, found in the folder given at build time.
    const QString tool = QStringLiteral(VUZEDA_PROGRAM_DIR "/vuzeda-db");
    // Refused: a foreign database; the reason said, the status not zero, nothing changed.
    QTemporaryDir work;
    const QString foreign = m_out.filePath(QStringLiteral("foreign.csa"));
    writeZip(foreign,
        { { membreFitxer().toUtf8(), unsoundDatabase(QStringLiteral("foreign"), work.path()) } });
    QProcess p;
    p.start(tool, { QStringLiteral("restore"), foreign, m_db->path() });
    // Closing stdin means any question the tool asks is answered with end of input, so it never
    // waits on the test.
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(120000));
    // A refusal exits with status 1 and gives its reason on standard error.
    QCOMPARE(p.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(said.contains(textDefecte(Defecte::NoEsDiari)), qPrintable(said));
    expectDatabaseUntouched(2);

    p.start(tool, { QStringLiteral("restore"), arxiu, m_db->path() });
    p.closeWriteChannel();
    QVERIFY(p.waitForFinished(120000));
    const QString out
        = QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    QVERIFY2(p.exitCode() == 0, qPrintable(out));
    QCOMPARE(users(), 1);
    QCOMPARE(keptOld().size(), 1);
    // A successful restore prints the name of the database it kept aside.
    QVERIFY2(out.contains(keptOld().first()), qPrintable(out));
}

void TstCopia::restoreWithoutADatabaseFileIsRefused()
{
    const QString arxiu = backup();
    QVERIFY(QFile::remove(m_db->path()));
    // Without a database file the restore answers EnUs and does not create one.
    QVERIFY(restaurar(base(), arxiu).resultat == Restauracio::EnUs);
    QVERIFY(!QFile::exists(m_db->path()));
}

void TstCopia::staleLockEndedOnlyWhenItsOwnerIsGone()
{
    {
        auto owner = m_db->attach(QStringLiteral("SYSDBA"));
        // The lock is taken by a connection that then goes away without ending it.
        fb::backuplock::begin(*owner);
        QCOMPARE(fb::backuplock::state(*owner), 1);
        // Its owner is still attached: the lock stays.
        QVERIFY(!acabarBloqueigAbandonat(base()));
        QCOMPARE(fb::backuplock::state(*owner), 1);
        // A second lock is refused: the lock is a mutex between desktops.
        auto other = m_db->attach(QStringLiteral("SYSDBA"));
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fb::backuplock::begin(*other));
    } // the owner goes without ending it, as in a crash
    // Once the owner has gone, the abandoned lock can be ended; after that the state is 0, no
    // delta file is left, and a second call finds nothing to end.
    QVERIFY(acabarBloqueigAbandonat(base()));
    auto att = m_db->attach();
    QCOMPARE(fb::backuplock::state(*att), 0);
    QVERIFY(!QFile::exists(m_db->path() + QStringLiteral(".delta")));
    QVERIFY(!acabarBloqueigAbandonat(base()));
}

void TstCopia::killedRestoreLeavesAWholeDatabase()
{
    const QString arxiu = backup();
    {
        auto att = m_db->attach();
        addUser(*att, 2, QStringLiteral("Bernat"));
    }
    // A restore in a process of its own, stopped as soon as its extraction has begun, then
    // killed.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child takes "archive|folder" from this variable; main below runs the restore in it.
    env.insert(QStringLiteral("TST_COPIA_RESTORE"), arxiu + u'|' + m_db->folder());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted());
    const QDir folder(m_db->folder());
    const QStringList temp { QStringLiteral(".AgendaMorvel-*") };
    QVERIFY(QTest::qWaitFor(
        [&] {
            // A hidden temporary file beside the database is taken as the sign that extraction has
            // begun; the wait also stops if the child ends first.
            return !folder.entryList(temp, QDir::Files | QDir::Hidden).isEmpty()
                || child.state() != QProcess::Running;
        },
        60000));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished(30000));

    // Either the old database or the restored one, whole; never a missing or partial file.
    const int n = users();
    // 2 means the old database is still in place, and 1 means the restored one replaced it whole.
    QVERIFY2(n == 1 || n == 2, qPrintable(QString::number(n)));
    // The next restore clears what the killed one left and goes through.
    const ResultatRestaurar r = restaurar(base(), arxiu);
    QVERIFY2(r.resultat == Restauracio::Feta, qPrintable(r.detall));
    expectDatabaseUntouched(1);
}

int main(int argc, char **argv)
{
    // The child of killedRestoreLeavesAWholeDatabase.
    const QString job = qEnvironmentVariable("TST_COPIA_RESTORE");
    // In child mode, no test runs. The text before the first '|' is the archive and everything
    // after it is the folder, so "a|b|c" gives archive "a" and folder "b|c". The result is
    // ignored, since the parent kills the process.
    if (!job.isEmpty()) {
        QCoreApplication app(argc, argv);
        const BaseDades bd { QStringLiteral("localhost/%1").arg(test::silentPort()),
            job.section(u'|', 1), QStringLiteral("MORVEL"), QStringLiteral("35") };
        Progres progres;
        restaurar(bd, job.section(u'|', 0, 0), &progres);
        return 0;
    }
    // Because main is written by hand, QTEST_SET_MAIN_SOURCE_PATH does what QTEST_MAIN would,
    // before the tests run.
    QApplication app(argc, argv);
    TstCopia tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_copia.moc"
