/*
 * Tests LlegirIni and EscriureIni against a settings file in a temporary folder, along with the
 * whole-file helpers and the group and mode that a write leaves behind. Each read row in the
 * table-driven test writes kOdd again first. Write tests compare the resulting bytes with kOdd,
 * with only the expected lines changed. A test::ModalScript in scope records every message box
 * shown, so tests can prove that file errors are reported with the path and that a missing file or
 * mismatched arguments are not. init deletes the file before each test because m_dir lives as long
 * as the test object and all tests share it.
 */
#include "core/FitxerIni.h"
#include "core/Idioma.h"

#include "kit/ModalScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

#include <sys/stat.h>
#include <unistd.h>

using namespace vz;

namespace {

// Returns the file's bytes, or an empty array when it cannot be opened, so a comparison with the
// expected content fails rather than throws.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes raw bytes, so the CRLF endings and one-byte characters of kOdd reach the disk unchanged.
// A failed open fails the test but returns only from this helper.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// A settings file as a user's machine may hold it: odd lines, mixed case, a comment,
// duplicates, Windows-1252 bytes and no line end after the last line.
const QByteArray kOdd = QByteArrayLiteral("stray=before any section\r\n"
                                          "[Directoris]\r\n"
                                          "Servidor = OFICINA \r\n"
                                          "DirServ=C:\\Dades\\\r\n"
                                          "this line has no equals sign\r\n"
                                          "\r\n"
                                          "usuari=Jos\xe9=Maria\r\n"
                                          "USUARI=second one is ignored\r\n"
                                          "; Record=True\r\n"
                                          "Psswrd=\"  quoted  \"\r\n"
                                          "\r\n"
                                          "[colors]\r\n"
                                          "ML=16777215\r\n"
                                          "Euro=\x80 cost\r\n"
                                          "[Directoris]\r\n"
                                          "Record=from the duplicate section\r\n"
                                          "[Horari]\r\n"
                                          "Avis=3");

} // namespace

class TstIni : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The folder is made once with the test object, and every test depends on it.
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("Zivera300.ini"));
        // m_dir is shared by all tests, so a file left by the previous test is removed here. Tests
        // that need content write it themselves.
        QFile::remove(m_path);
    }

    void readsLikeTheProfileFunctions_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // Each row names a section and key to look up in kOdd and the single value expected, with
        // an empty expected value meaning not found. Section and key match without regard to case.
        QTest::newRow("blanks trimmed") << "Directoris"
                                        << "Servidor"
                                        << "OFICINA";
        QTest::newRow("case of section and key") << "DIRECTORIS"
                                                 << "servidor"
                                                 << "OFICINA";
        QTest::newRow("backslashes kept") << "Directoris"
                                          << "DirServ"
                                          << "C:\\Dades\\";
        // The value is everything after the first '=' only, so a later '=' stays in the text. The
        // first of the two Usuari lines wins.
        QTest::newRow("after the first equals, cp1252")
            << "Directoris"
            << "Usuari" << QString::fromUtf8("José=Maria");
        // The commented line is skipped, and the Record key of the second [Directoris] section is
        // not found either, so only the first section with a given name is searched.
        QTest::newRow("comment line is no key") << "Directoris"
                                                << "Record"
                                                << "";
        // Only the enclosing quote marks are dropped; the blanks inside them stay.
        QTest::newRow("enclosing quotes dropped") << "Directoris"
                                                  << "Psswrd"
                                                  << "  quoted  ";
        QTest::newRow("euro sign") << "Colors"
                                   << "Euro" << QString::fromUtf8("€ cost");
        QTest::newRow("last line without line end") << "Horari"
                                                    << "Avis"
                                                    << "3";
        QTest::newRow("missing key") << "Horari"
                                     << "So"
                                     << "";
        QTest::newRow("missing section") << "ConfigCont"
                                         << "Co1"
                                         << "";
        QTest::newRow("line without equals") << "Directoris"
                                             << "this line has no equals sign"
                                             << "";
        // An empty section name does not reach keys written before the first header.
        QTest::newRow("key before any section") << ""
                                                << "stray"
                                                << "";
    }

    void readsLikeTheProfileFunctions()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        // kOdd is written fresh for each row because all rows share m_path.
        writeAll(m_path, kOdd);
        // No answers are queued and shown must stay empty, so a successful read shows no box.
        test::ModalScript script;
        QStringList values;
        QVERIFY(LlegirIni(m_path, section, { key }, values));
        QCOMPARE(values, QStringList { expected });
        QVERIFY(script.shown.isEmpty());
    }

    void missingFileReadsEmptyWithoutMessage()
    {
        test::ModalScript script;
        // The stale entry shows that values is replaced, with one empty string per key asked,
        // rather than appended to.
        QStringList values { QStringLiteral("stale") };
        QVERIFY(LlegirIni(m_path, QStringLiteral("Directoris"),
            { QStringLiteral("Servidor"), QStringLiteral("DirServ") }, values));
        QCOMPARE(values, QStringList({ QString(), QString() }));
        QVERIFY(script.shown.isEmpty());
        // Reading a missing file must not create it.
        QVERIFY(!QFile::exists(m_path));
    }

    void unreadableFileIsReportedWithItsPath()
    {
        QVERIFY(QDir().mkpath(m_path)); // a folder where the file should be cannot be read
        test::ModalScript script;
        // The error box is answered with Ok so that the call can return.
        script.then(test::ModalScript::close(QMessageBox::Ok));
        QStringList values;
        QVERIFY(!LlegirIni(
            m_path, QStringLiteral("Directoris"), { QStringLiteral("Servidor") }, values));
        // Even on failure, values holds one empty string per key.
        QCOMPARE(values, QStringList { QString() });
        QCOMPARE(script.shown.size(), 1);
        // The message ends with the access-error text followed directly by the file's path.
        QVERIFY(script.shown[0].endsWith(textIntern(TextIntern::ErrorAcces) + m_path));
        // init's QFile::remove cannot delete a folder, so the folder goes here before the next
        // test needs the path for a file.
        QDir(m_path).removeRecursively();
    }

    void writeChangesOnlyItsLines()
    {
        writeAll(m_path, kOdd);
        // Section and key are given in a different case from the file's. The existing Servidor
        // line is still found and rewritten with the file's spelling of the key and without the
        // blanks around '='.
        QVERIFY(EscriureIni(m_path, QStringLiteral("directoris"),
            { QStringLiteral("SERVIDOR"), QStringLiteral("Nou") },
            QStringList { QStringLiteral("localhost"), QString::fromUtf8("Sí") }));
        // Every other byte stays as it was. The new key Nou lands after the last line of the first
        // [Directoris] section, before its blank line, and its value is written as a single byte
        // in the same way as kOdd's own text. The later duplicate [Directoris] section is left
        // alone.
        QByteArray expected = kOdd;
        expected.replace("Servidor = OFICINA \r\n", "Servidor=localhost\r\n");
        expected.replace(
            "Psswrd=\"  quoted  \"\r\n\r\n", "Psswrd=\"  quoted  \"\r\nNou=S\xed\r\n\r\n");
        QCOMPARE(readAll(m_path), expected);
    }

    void writeAppendsSectionAfterLastLineWithoutLineEnd()
    {
        writeAll(m_path, kOdd);
        // The last line of [Horari] has no line end, so the writer must add CRLF before So=1, or
        // the two lines would run together.
        QVERIFY(EscriureIni(
            m_path, QStringLiteral("Horari"), { QStringLiteral("So") }, QVariantList { 1 }));
        // A section the file lacks is appended after an empty line. Booleans are written as True
        // and False, and the int as 1.
        QVERIFY(EscriureIni(m_path, QStringLiteral("ConfigCont"),
            { QStringLiteral("Co1"), QStringLiteral("Co2") }, QVariantList { true, false }));
        QCOMPARE(
            readAll(m_path), kOdd + "\r\nSo=1\r\n\r\n[ConfigCont]\r\nCo1=True\r\nCo2=False\r\n");
        // Reading back proves that the added key sits in the same section as Avis.
        QStringList values;
        QVERIFY(LlegirIni(m_path, QStringLiteral("Horari"),
            { QStringLiteral("Avis"), QStringLiteral("So") }, values));
        QCOMPARE(values, QStringList({ QStringLiteral("3"), QStringLiteral("1") }));
    }

    void writeCreatesTheFile()
    {
        // The file does not exist yet. It is created with the section header and CRLF after every
        // line, the last one included.
        QVERIFY(EscriureIni(m_path, QStringLiteral("Directoris"),
            { QStringLiteral("Servidor"), QStringLiteral("DirServ") },
            QStringList { QStringLiteral("localhost"), QStringLiteral("/srv/d/") }));
        QCOMPARE(readAll(m_path),
            QByteArray("[Directoris]\r\nServidor=localhost\r\nDirServ=/srv/d/\r\n"));
    }

    // The automatic backup records its result from a thread of its own while the window's
    // thread may write other keys: neither write is lost.
    void writesOfTwoThreadsAreBothKept()
    {
        // The file and its [Directoris] section exist before the threads start.
        QVERIFY(EscriureIni(m_path, QStringLiteral("Directoris"), { QStringLiteral("Servidor") },
            QStringList { QStringLiteral("localhost") }));
        // Each thread rewrites its own key 150 times in the same new section. Return values are
        // not checked, only the final file.
        auto writer = [this](const QString &key) {
            for (int i = 1; i <= 150; ++i)
                EscriureIni(m_path, QStringLiteral("CopiaAutomatica"), { key },
                    QStringList { QString::number(i) });
        };
        std::thread a(writer, QStringLiteral("A"));
        std::thread b(writer, QStringLiteral("B"));
        a.join();
        b.join();
        QStringList v;
        QVERIFY(LlegirIni(m_path, QStringLiteral("CopiaAutomatica"),
            { QStringLiteral("A"), QStringLiteral("B") }, v));
        // Both keys must end at 150. Had a write read the file before the other thread's write and
        // saved after it, one key would be missing or show an earlier number.
        QCOMPARE(v, (QStringList { QStringLiteral("150"), QStringLiteral("150") }));
    }

    void aValueCannotAddLines()
    {
        // The value carries CRLF and a section header. Written as is, a read of [Horari] would
        // find Avis=9.
        QVERIFY(EscriureIni(m_path, QStringLiteral("Directoris"), { QStringLiteral("Usuari") },
            QStringList { QStringLiteral("x\r\n[Horari]\r\nAvis=9") }));
        QStringList values;
        QVERIFY(LlegirIni(m_path, QStringLiteral("Horari"), { QStringLiteral("Avis") }, values));
        QCOMPARE(values, QStringList { QString() });
    }

    void countMismatchWritesNothingSilently()
    {
        writeAll(m_path, kOdd);
        test::ModalScript script;
        // Three keys against two values: false comes back before the file is touched, and, unlike
        // a file error, no box is shown.
        QVERIFY(!EscriureIni(m_path, QStringLiteral("Horari"),
            { QStringLiteral("H1"), QStringLiteral("H2"), QStringLiteral("H3") },
            QStringList { QStringLiteral("1"), QStringLiteral("2") }));
        QCOMPARE(readAll(m_path), kOdd);
        QVERIFY(script.shown.isEmpty());
    }

    void readOnlyFileIsReportedAndKept()
    {
        writeAll(m_path, kOdd);
        // Owner and group may read and nobody may write, so the write must fail.
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        test::ModalScript script;
        script.then(test::ModalScript::close(QMessageBox::Ok));
        QVERIFY(!EscriureIni(m_path, QStringLiteral("Horari"), { QStringLiteral("Avis") },
            QStringList { QStringLiteral("5") }));
        QCOMPARE(script.shown.size(), 1);
        // The box names the file.
        QVERIFY(script.shown[0].contains(m_path));
        // The refused write leaves the file's bytes as they were.
        QCOMPARE(readAll(m_path), kOdd);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The folder holds nothing but the settings file, so the failed write left no other file
        // beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList { "Zivera300.ini" });
    }

    // Whoever writes the settings or the active language, the file stays the group's: in a
    // folder a group shares (setgid, group-writable) it is 0660 with the folder's group; in
    // any other folder it keeps its group and mode.
    void writingKeepsGroupAndMode_data()
    {
        // shared makes the folder setgid and group-writable (02770) instead of 0700. existed
        // creates both files beforehand with modeBefore and the other group; modeBefore is unused
        // when existed is false. modeAfter is the mode both files must have afterwards.
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("existed");
        QTest::addColumn<int>("modeBefore");
        QTest::addColumn<int>("modeAfter");
        QTest::newRow("shared folder, new file") << true << false << 0 << 0660;
        QTest::newRow("shared folder, root's old 0644") << true << true << 0644 << 0660;
        QTest::newRow("shared folder, group's 0660") << true << true << 0660 << 0660;
        QTest::newRow("own folder, 0640 of another group") << false << true << 0640 << 0640;
    }
    void writingKeepsGroupAndMode()
    {
        QFETCH(bool, shared);
        QFETCH(bool, existed);
        QFETCH(int, modeBefore);
        QFETCH(int, modeAfter);
        // A group this process may give files to but is not its own: root's privilege here.
        const gid_t other = 65534;
        // Only root can give a file to another group here. If the process already runs under that
        // group, the test would prove nothing.
        if (::geteuid() != 0 || ::getegid() == other)
            QSKIP("giving a file to a group other than its own needs root here");
        QTemporaryDir folder;
        const QByteArray dir = QFile::encodeName(folder.path());
        // With setgid (02770), files created inside take the folder's group. With 0700 they do
        // not, so the own-folder row only checks that an existing file keeps its group.
        QCOMPARE(::chown(dir.constData(), uid_t(-1), other), 0);
        QCOMPARE(::chmod(dir.constData(), shared ? 02770 : 0700), 0);
        // Two files are written, the settings through EscriureIni and a language file through
        // CopiarFitxer, so both ways of writing must keep the same rules.
        const QString lng = folder.filePath(QStringLiteral("Zivera300.lng1"));
        const QString ini = folder.filePath(QStringLiteral("Zivera300.ini"));
        const QString source = m_dir.filePath(QStringLiteral("Zivera300Cas.lng1"));
        // The copy's source lives in m_dir, outside the folder under test.
        writeAll(source, QByteArrayLiteral("[Dades]\r\nText0=x\r\n"));
        // When existed is set, each file starts with the other group and modeBefore, for example
        // the 0644 a file made by root would have.
        for (const QString &path : { lng, ini }) {
            if (!existed)
                continue;
            writeAll(path, QByteArrayLiteral("[Directoris]\r\n"));
            const QByteArray name = QFile::encodeName(path);
            QCOMPARE(::chown(name.constData(), uid_t(-1), other), 0);
            QCOMPARE(::chmod(name.constData(), mode_t(modeBefore)), 0);
        }
        // A umask of 022 turns a new 0666 file into 0644, so ending at 0660 shows that the writer
        // sets the mode itself. The old umask is restored before any QVERIFY can return.
        const mode_t umaskBefore = ::umask(022);
        // Because of &&, the copy runs only if the settings write succeeded.
        const bool wrote = EscriureIni(ini, QStringLiteral("Directoris"),
                               { QStringLiteral("ClauBD") }, QStringList { QStringLiteral("k7") })
            && CopiarFitxer(source, lng);
        ::umask(umaskBefore);
        QVERIFY(wrote);
        for (const QString &path : { lng, ini }) {
            struct stat st
            {
            };
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
            // Every file, new or old, must end with the folder's group and modeAfter. In the
            // own-folder row, 0640 stays 0640.
            QCOMPARE(st.st_gid, other);
            QCOMPARE(int(st.st_mode & 07777), modeAfter);
        }
    }

    void wholeFileHelpers()
    {
        const QString path = m_dir.filePath(QStringLiteral("whole.bin"));
        // The length 10 is given because the data starts with a zero byte, which would otherwise
        // end the array at once. CRLF and a high byte would also show any text translation.
        const QByteArray content("\x00\x01\r\nbytes\xff", 10);
        EscriureFitxer(path, content);
        QCOMPARE(LlegirFitxer(path), content);
        // Unlike LlegirIni, these helpers report failure by throwing std::runtime_error, both for
        // a missing file and for a folder that does not exist.
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error, LlegirFitxer(m_dir.filePath(QStringLiteral("absent"))));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            EscriureFitxer(m_dir.filePath(QStringLiteral("no/such/dir")), content));
    }

private:
    // Made once with the test object, so a file from one test is still there for the next unless
    // init removes it.
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_MAIN(TstIni)
#include "tst_ini.moc"
