/*
 * Checks the settings store `Ajustos` against a settings file in the layout older versions wrote,
 * and checks the defaults it gives when that file is missing or unreadable. Each test reads
 * through `Ajustos`: `valors` for several keys at once, `llista` for a list group, `triat` for
 * whether a colour was chosen, and `text`/`textos` for raw text. Each test writes through
 * `escriure(...).posar(...).desar()`, which returns whether the file was saved. `init` gives every
 * test the same path in one shared temporary folder with no file in it. `ModalScript` records the
 * message boxes shown, so a test can check which errors reached the user and how many times.
 */
#include "core/Ajustos.h"
#include "core/ColorsVistes.h"
#include "core/Idioma.h"

#include "kit/ModalScript.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

using namespace vz;

namespace {

// Returns an empty array when the file cannot be opened, so a missing file compares like an empty
// one.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A settings file as the older versions left it: CR LF, Windows-1252, every section they wrote.
QString fixture()
{
    // The source-directory macro and the path are adjacent string literals, so they join at
    // compile time and the test always reads the fixture from the source tree, not from the build
    // folder.
    return QStringLiteral(VUZEDA_SOURCE_DIR "/tests/core/fixtures/Zivera300-antic.ini");
}

// Turns stored colour integers into the `QColor` values that `llista(kColors)` returns, so
// expected lists can be written as they appear in the file.
QList<QColor> colors(std::initializer_list<quint32> bgr)
{
    QList<QColor> out;
    for (quint32 v : bgr)
        out << colorIni(v);
    return out;
}

// A key of any type, for tables of cases: writes a value, or a text as stored, and reads the
// key back as its type.
struct Prova
{
    // Writes a `QVariant` through the key's typed `posar`, then saves; returns the result of
    // `desar`.
    std::function<bool(const Ajustos &, const QVariant &)> posar;
    // Stores text exactly as given, skipping type conversion, so tests can plant malformed values.
    std::function<bool(const Ajustos &, const QString &)> posarText;
    // Reads the key back as its own type and wraps it so a row's expected `QVariant` can be
    // compared.
    std::function<QVariant(const Ajustos &)> llegir;
};

// The key is captured by value, so each lambda works whatever the lifetime of the `Clau` passed
// in.
template <typename T> Prova prova(const Clau<T> &clau)
{
    return {
        [clau](const Ajustos &a, const QVariant &v) {
            // `v.value<T>()` converts the row's variant to the key's type; a row whose variant
            // holds a different type would store the converted value.
            return a.escriure(clau).posar(clau, v.value<T>()).desar();
        },
        [clau](const Ajustos &a, const QString &text) {
            return a.escriure(clau).posarText(clau, text).desar();
        },
        [clau](const Ajustos &a) { return QVariant::fromValue(a.valor(clau)); },
    };
}

const std::map<QString, Prova> &proves()
{
    // Built once on first use and shared by every data row; `at()` on a name not listed here
    // throws `std::out_of_range`.
    static const std::map<QString, Prova> p {
        { "Servidor", prova(ajust::Servidor) },
        { "UsuariBD", prova(ajust::UsuariBD) },
        { "H1", prova(ajust::H1) },
        { "Descans2", prova(ajust::Descans2) },
        { "Columna3", prova(ajust::Columna3) },
        { "Record", prova(ajust::Record) },
        { "ColorHD", prova(ajust::ColorHD) },
    };
    return p;
}

} // namespace

class TstAjustos : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // `m_dir` is created once with the test object and reused by every test, so it must still
        // be valid here.
        QVERIFY(m_dir.isValid());
        m_path = fitxerAjustos(m_dir.path());
        // Deletes any file a previous test left behind; this cannot remove a directory, which is
        // why the unreadable-file test deletes its own.
        QFile::remove(m_path);
    }

    void anOlderFileReadsTheSame()
    {
        QVERIFY(QFile::copy(fixture(), m_path));
        // No reply is queued, and the check at the end expects the list of shown boxes to be
        // empty, so reading the old file must raise no message.
        test::ModalScript script;
        const Ajustos a(m_path);
        QCOMPARE(a.valors(ajust::Servidor, ajust::DirServ),
            std::make_tuple(
                QStringLiteral("OFICINA"), QStringLiteral("C:\\Morvel\\Dozeve320\\Dades\\")));
        QCOMPARE(a.valors(ajust::Usuari, ajust::Record),
            std::make_tuple(QString::fromUtf8("Josep Mª Puig"), true));
        // Keys the older versions never wrote: the account the schema grants to.
        QCOMPARE(a.valors(ajust::UsuariBD, ajust::ClauBD),
            std::make_tuple(QStringLiteral("MORVEL"), QStringLiteral("35")));
        // These values come straight from the fixture; compare them with the defaults in
        // `aMissingFileGivesTheDefaults` to see which ones the fixture overrides.
        QCOMPARE(a.llista(ajust::kHorari), QList<int>({ 7, 12, 14, 19, 0, 1, 0, 4, 0, 3, 1 }));
        QCOMPARE(a.llista(ajust::kDescans), QList<int>({ 0, -1, 15, -1, 20 }));
        QCOMPARE(a.llista(ajust::kColors),
            colors({ 14339516, 16777215, 16579013, 16777215, 65535, 15455958, 14342874, 16777215,
                16777215, 0, 8421504, 16777215, 255, 12632256, 14277289, 13882323 }));
        QCOMPARE(a.llista(ajust::kColumnesContactes),
            QList<bool>({ true, true, true, false, true, true, true, true, false, false, false,
                true, false, true }));
        QVERIFY(a.triat(ajust::ColorMC));
        QVERIFY(script.shown.isEmpty());
    }

    // What is read, written back group by group as the windows write it, leaves the file byte
    // for byte as it was: values keep their spelling ("True", decimal numbers, colour integers).
    void writingBackWhatWasReadChangesNoByte()
    {
        QVERIFY(QFile::copy(fixture(), m_path));
        // Makes the copy writable whatever permissions the fixture carries, otherwise every
        // `desar` below would fail.
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner));
        const Ajustos a(m_path);
        const auto [servidor, dirServ] = a.valors(ajust::Servidor, ajust::DirServ);
        QVERIFY(a.escriure(ajust::Servidor)
                    .posar(ajust::Servidor, servidor)
                    .posar(ajust::DirServ, dirServ)
                    .desar());
        const auto [usuari, record] = a.valors(ajust::Usuari, ajust::Record);
        QVERIFY(a.escriure(ajust::Usuari)
                    .posar(ajust::Usuari, usuari)
                    .posar(ajust::Psswrd, QString())
                    .posar(ajust::Record, record)
                    .desar());
        QVERIFY(a.escriure(ajust::kHorari).posar(ajust::kHorari, a.llista(ajust::kHorari)).desar());
        QVERIFY(
            a.escriure(ajust::kDescans).posar(ajust::kDescans, a.llista(ajust::kDescans)).desar());
        QVERIFY(a.escriure(ajust::kColors).posar(ajust::kColors, a.llista(ajust::kColors)).desar());
        QVERIFY(a.escriure(ajust::kColumnesContactes)
                    .posar(ajust::kColumnesContactes, a.llista(ajust::kColumnesContactes))
                    .desar());
        // Compares raw bytes, so line endings, encoding, key order and the spelling of each value
        // must all survive the round trip.
        QCOMPARE(readAll(m_path), readAll(fixture()));
    }

    void aMissingFileGivesTheDefaults()
    {
        test::ModalScript script;
        // No file is copied in, so every value must come from the defaults.
        const Ajustos a(m_path);
        QCOMPARE(a.valors(ajust::Servidor, ajust::DirServ, ajust::Usuari, ajust::Record),
            std::make_tuple(QString(), QString(), QString(), false));
        QCOMPARE(a.valors(ajust::UsuariBD, ajust::ClauBD),
            std::make_tuple(QStringLiteral("MORVEL"), QStringLiteral("35")));
        // 09:00, 14:00, 16:00, 18:00; none, 30 min, none, 30 min, none; the alarm and sound
        // boxes without a choice.
        QCOMPARE(a.llista(ajust::kHorari), QList<int>({ 8, 13, 15, 17, 0, 2, 0, 2, 0, 15, 15 }));
        QCOMPARE(a.llista(ajust::kDescans), QList<int>({ -1, -1, -1, -1, -1 }));
        QCOMPARE(a.llista(ajust::kColors),
            colors({ 14339516, 16777215, 16579013, 16777215, 13564667, 15455958, 14342874, 16777215,
                16777215, 0, 8421504, 16777215, 16711680, 16777215, 14277289, 13882323 }));
        // Fourteen columns, all shown, against the fixture's mixed list.
        QCOMPARE(a.llista(ajust::kColumnesContactes), QList<bool>(14, true));
        QVERIFY(!a.triat(ajust::ColorMC));
        QCOMPARE(a.text(ajust::Avis), QString());
        QVERIFY(script.shown.isEmpty());
        // Reading alone must not create the settings file.
        QVERIFY(!QFile::exists(m_path));
    }

    void valuesAreStoredAsTheOlderVersionsStoredThem_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("text") << "Servidor" << QVariant(QString::fromUtf8("Servidor Ñ"))
                              << QByteArray("Servidor=Servidor \xd1");
        QTest::newRow("negative number") << "Descans2" << QVariant(-1) << QByteArray("D2=-1");
        QTest::newRow("number") << "H1" << QVariant(22) << QByteArray("H1=22");
        QTest::newRow("true") << "Record" << QVariant(true) << QByteArray("Record=True");
        QTest::newRow("false") << "Columna3" << QVariant(false) << QByteArray("Co3=False");
        QTest::newRow("colour") << "ColorHD" << QVariant(QColor(200, 100, 50))
                                << QByteArray("HD=3302600"); // 0x00BBGGRR
    }

    void valuesAreStoredAsTheOlderVersionsStoredThem()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, line);
        const Ajustos a(m_path);
        // Each row names a key present in `proves()`, so `at` finds it.
        const Prova &p = proves().at(key);
        const bool desat = p.posar(a, value);
        QVERIFY(desat);
        // The file is split on LF, so each line still ends in CR; adding `'\r'` checks for CR LF
        // endings. On failure the whole file is printed.
        QVERIFY2(readAll(m_path).split('\n').contains(line + '\r'), readAll(m_path).constData());
        // Reading the value back must return what was written, so the stored spelling is also the
        // spelling that is read.
        QCOMPARE(p.llegir(a), value);
    }

    void textsThatMeanNothingGiveTheDefault_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("number") << "H1"
                                << "10" << QVariant(10);
        QTest::newRow("word for a number") << "H1"
                                           << "deu" << QVariant(8);
        QTest::newRow("empty number") << "Descans2"
                                      << "" << QVariant(-1);
        QTest::newRow("truth in small letters") << "Columna3"
                                                << "false" << QVariant(false);
        QTest::newRow("truth as a number") << "Columna3"
                                           << "0" << QVariant(false);
        // Any text that is not one of the false spellings counts as true for this column.
        QTest::newRow("word for a truth") << "Columna3"
                                          << "potser" << QVariant(true);
        // The login's memory counts only what the login writes.
        QTest::newRow("remembered") << "Record"
                                    << "True" << QVariant(true);
        QTest::newRow("remembered, other spelling") << "Record"
                                                    << "true" << QVariant(false);
        QTest::newRow("remembered as a number") << "Record"
                                                << "1" << QVariant(false);
        QTest::newRow("word for a colour") << "ColorHD"
                                           << "groc" << QVariant(colorIni(13564667));
        QTest::newRow("empty account") << "UsuariBD"
                                       << "" << QVariant(QStringLiteral("MORVEL"));
    }

    void textsThatMeanNothingGiveTheDefault()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QVariant, expected);
        const Ajustos a(m_path);
        const Prova &p = proves().at(key);
        // `posarText` must still save successfully; only the reading side interprets the text.
        QVERIFY(p.posarText(a, text));
        QCOMPARE(p.llegir(a), expected);
    }

    // The calendar's highlight shows only a colour someone chose.
    void aChoiceIsAValidValueOtherThanTheDefault()
    {
        const Ajustos a(m_path);
        // Each call overwrites `ColorMC` with raw text and saves it before asking `triat`.
        const auto triat = [&a](const QString &text) {
            a.escriure(ajust::ColorMC).posarText(ajust::ColorMC, text).desar();
            return a.triat(ajust::ColorMC);
        };
        // 16711680 appears in the default colours list and does not count as a choice; neither
        // does a word or an empty text, while 65280 does.
        QVERIFY(!triat(QStringLiteral("16711680")));
        QVERIFY(triat(QStringLiteral("65280")));
        QVERIFY(!triat(QStringLiteral("blau")));
        QVERIFY(!triat(QString()));
    }

    // One group read is one read of the file: a file that cannot be read is told once.
    void anUnreadableFileIsToldOncePerRead()
    {
        // A directory at the settings path cannot be opened as a file, so every read fails.
        QVERIFY(QDir().mkpath(m_path));
        test::ModalScript script;
        // Queues an OK answer for the error box so the read can go on with defaults.
        script.then(test::ModalScript::close(QMessageBox::Ok));
        QCOMPARE(Ajustos(m_path).llista(ajust::kHorari),
            QList<int>({ 8, 13, 15, 17, 0, 2, 0, 2, 0, 15, 15 }));
        QCOMPARE(script.shown.size(), 1);
        // Only the end of the message is checked: the access-error text followed by the path.
        QVERIFY(script.shown[0].endsWith(textIntern(TextIntern::ErrorAcces) + m_path));
        // Nothing to put back from it later.
        script.then(test::ModalScript::close(QMessageBox::Ok));
        // A failed read gives no texts at all, rather than an empty set, so callers cannot write
        // back values the file never gave.
        QVERIFY(!Ajustos(m_path).textos(ajust::kDescans).has_value());
        QCOMPARE(script.shown.size(), 2);
        // Needed because the next test's `QFile::remove` in `init` would leave this directory in
        // place.
        QDir(m_path).removeRecursively();
    }

    void aRefusedWriteIsToldAndChangesNothing()
    {
        QVERIFY(QFile::copy(fixture(), m_path));
        QVERIFY(QFile::setPermissions(m_path, QFile::ReadOwner)); // read-only, even for root
        test::ModalScript script;
        script.then(test::ModalScript::close(QMessageBox::Ok));
        // `desar` must report the refusal by returning false.
        QVERIFY(!Ajustos(m_path)
                     .escriure(ajust::kColors)
                     .posar(ajust::kColors, QList<QColor>(16, Qt::red))
                     .desar());
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(script.shown[0].endsWith(textIntern(TextIntern::ErrorAcces) + m_path));
        // The failed save must leave the file as it was copied, with no partial write.
        QCOMPARE(readAll(m_path), readAll(fixture()));
    }

    void theFileIsNamedAfterTheFolderEitherWay()
    {
        QCOMPARE(fitxerAjustos(QStringLiteral("/opt/vuzeda")),
            QStringLiteral("/opt/vuzeda/Zivera300.ini"));
        // With or without a trailing slash, the folder and file name are joined by exactly one
        // separator.
        QCOMPARE(fitxerAjustos(QStringLiteral("/opt/vuzeda/")),
            QStringLiteral("/opt/vuzeda/Zivera300.ini"));
    }

private:
    // Shared by every test; `init` clears the file between tests.
    QTemporaryDir m_dir;
    QString m_path;
};

QTEST_MAIN(TstAjustos)
#include "tst_ajustos.moc"
