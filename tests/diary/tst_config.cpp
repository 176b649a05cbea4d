// The schedule window on a real program folder: the slot list built from the settings and the
// period boxes, the acceptance that writes settings and hours file together, the alarm timer.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"
#include "diary/Config.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::ModalScript;

namespace {

// Keys of the "Horari" section in the order the data rows give their values: four boundaries
// H1..H4, five period steps D1..D5, then the alarm choice and the sound choice.
const QStringList kHorari { "H1", "H2", "H3", "H4", "D1", "D2", "D3", "D4", "D5", "Avis", "So" };
// One key per period in the "Descans" section, which acceptance writes alongside the hours file.
const QStringList kDescans { "D1", "D2", "D3", "D4", "D5" };
// Half-hours from 09:00 to 14:00, then from 16:00 to 18:00. A fresh program folder gets this list,
// and so does a window opened with no "Horari" section.
const QStringList kDefaultSlots { "09:00", "09:30", "10:00", "10:30", "11:00", "11:30", "12:00",
    "12:30", "13:00", "13:30", "14:00", "16:00", "16:30", "17:00", "17:30", "18:00" };

// Each test builds its own fixture, so settings and hours file start empty. The language argument
// picks the text set that the window loads.
struct Fixture : test::DataFixture
{
    explicit Fixture(const QString &language = QStringLiteral("Cat"))
        : DataFixture(language)
    {
        open();
        // Set before any window is built, so the day load in schedule() has a diary and a day to
        // read.
        dades->UsuariVist = 1;
        dades->DiaActiu = QDate(2025, 5, 5);
    }

    // The file does not exist until crearHoresSiFalten or an accepted window writes it, which is
    // what the existence checks rely on.
    QString hoursFile() const { return program.filePath(QStringLiteral("Dades/Hores.Cds")); }

    // A key absent from the section comes back as an empty string, so an unwritten setting
    // compares equal to "".
    QStringList read(const QString &section, const QStringList &keys) const
    {
        QStringList v;
        LlegirIni(ini(), section, keys, v);
        return v;
    }

    // The file is read as a one-column table of times and formatted as hh:mm. Any seconds are
    // dropped, so a stored 12:00:00 reads back as "12:00".
    QStringList storedSlots() const
    {
        LocalTable t({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
        t.setFileName(hoursFile());
        t.open();
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, 0).toTime().toString("hh:mm");
        return out;
    }

    // Raw bytes, so a check can prove the file was left exactly as it was rather than rewritten
    // with equal times.
    QByteArray hoursBytes() const { return test::ProgramFolder::read(hoursFile()); }
};

// Empty lines are skipped, so a trailing newline adds no entry.
QStringList listed(const TfrConfig &w)
{
    return w.LHores->toPlainText().split(u'\n', Qt::SkipEmptyParts);
}

// Starts at `from` and stops before `to`, stepping `step` minutes. For example, hourly(23, 24, 15)
// gives 23:00, 23:15, 23:30 and 23:45, and hourly(0, 8, 60) gives eight entries from 00:00 to
// 07:00.
QStringList hourly(int from, int to, int step)
{
    QStringList out;
    for (int m = from * 60; m < to * 60; m += step)
        out << QStringLiteral("%1:%2")
                   .arg(m / 60, 2, 10, QChar(u'0'))
                   .arg(m % 60, 2, 10, QChar(u'0'));
    return out;
}

} // namespace

class TstConfig : public QObject
{
    Q_OBJECT

private slots:
    void firstStartGetsTheScheduleSlots()
    {
        Fixture fx;
        QVERIFY(!QFile::exists(fx.hoursFile()));
        // With no hours file, the defaults are written but no "Horari" value is, as the empty join
        // on the next line shows.
        TfrConfig::crearHoresSiFalten(*fx.dades);
        QCOMPARE(fx.storedSlots(), kDefaultSlots);
        QVERIFY(fx.read(QStringLiteral("Horari"), kHorari).join(QString()).isEmpty());

        // An existing hours file is the user's: never replaced.
        const QByteArray before = fx.hoursBytes();
        // Changes a setting first, so the second call would write something different if it
        // rewrote an existing file.
        EscriureIni(
            fx.ini(), QStringLiteral("Horari"), { QStringLiteral("D2") }, QStringList { "4" });
        TfrConfig::crearHoresSiFalten(*fx.dades);
        QCOMPARE(fx.hoursBytes(), before);
    }

    // Settings "Horari" as stored -> the list shown, then accepted -> breaks, hours file and
    // the day book's lines.
    void schedule_data()
    {
        // Each list holds eleven values matched to kHorari by position.
        QTest::addColumn<QStringList>("horari"); // values of H1..So; empty: no section
        QTest::addColumn<QStringList>("franges");
        QTest::addColumn<QStringList>("descans");
        // "descans" holds the five values expected under D1..D5 after acceptance.
        QTest::newRow("defaults") << QStringList() << kDefaultSlots
                                  << QStringList { "0", "-1", "14", "-1", "18" };
        // The expected list is built from hourly() pieces: eight hourly slots up to 07:00, then
        // half-hours from 08:00. No "24:00" or repeated boundary appears.
        QTest::newRow("first period hourly up to 08:00")
            << QStringList { "7", "13", "15", "17", "4", "2", "0", "2", "0", "15", "15" }
            << hourly(0, 8, 60) + hourly(8, 14, 30) + QStringList { "14:00" } + hourly(16, 18, 30)
                + QStringList { "18:00" }
            << QStringList { "-1", "-1", "14", "-1", "18" };
        // The last period runs to midnight in quarters, and hourly(23, 24, 15) stops at 23:45, so
        // no 24:00 slot is listed.
        QTest::newRow("23:00 in quarters, nothing at 24:00")
            << QStringList { "8", "13", "15", "22", "0", "2", "0", "2", "1", "0", "0" }
            << hourly(9, 14, 30) + QStringList { "14:00" } + hourly(16, 23, 30) + hourly(23, 24, 15)
            << QStringList { "0", "-1", "14", "-1", "-1" };
        QTest::newRow("step longer than its period")
            << QStringList { "8", "13", "14", "17", "0", "0", "6", "0", "0", "1", "1" }
            << QStringList { "14:00", "18:00" } << QStringList { "0", "9", "-1", "15", "18" };
        QTest::newRow("all breaks: only periods 3 and 5 give a slot")
            << QStringList { "8", "13", "15", "17", "0", "0", "0", "0", "0", "0", "0" }
            << QStringList { "14:00", "18:00" } << QStringList { "0", "9", "14", "16", "18" };
        // "x" in H1 and "" in D3 leave the whole result equal to the defaults, not just those two
        // entries.
        QTest::newRow("not a number takes the default")
            << QStringList { "x", "13", "15", "17", "0", "2", "", "2", "0", "0", "0" }
            << kDefaultSlots << QStringList { "0", "-1", "14", "-1", "18" };
    }

    void schedule()
    {
        QFETCH(QStringList, horari);
        QFETCH(QStringList, franges);
        QFETCH(QStringList, descans);
        Fixture fx;
        // An empty row writes no section, so the window opens on its own defaults.
        if (!horari.isEmpty())
            EscriureIni(fx.ini(), "Horari", kHorari, horari);
        // Records every message box; none is scripted here, and the test expects none to be shown.
        ModalScript script;
        TfrConfig w(*fx.dades);
        QCOMPARE(listed(w), franges);
        // Writes the settings and the hours file, then accepts the dialog. result() is checked
        // next.
        w.AcceptarExecute();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(fx.read("Descans", kDescans), descans);
        QCOMPARE(fx.storedSlots(), franges);

        // The next day load uses the new slots.
        fx.dades->csHores->close();
        // The reloaded day book must carry one line per stored slot, in the same order.
        fx.dades->CarregarDia();
        QStringList lines;
        for (int r = 0; r < fx.dades->csDiari->rowCount(); ++r)
            lines << fx.dades->csDiari->value(r, "Hora").toTime().toString("hh:mm");
        QCOMPARE(lines, franges);
    }

    void boxesRebuildTheList()
    {
        Fixture fx;
        ModalScript script;
        // Queues the OK for the single warning raised later when two boundaries are made equal.
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrConfig w(*fx.dades);
        w.CBDif5->setCurrentIndex(4); // 18:00 to 24:00 hourly
        // In the defaults, 18:00 sits at index 15. After the change, from that index on the list
        // runs hourly from 18:00 to 23:00.
        QCOMPARE(listed(w).mid(15), hourly(18, 24, 60));
        w.CBDif1->setCurrentIndex(6); // 00:00 to 09:00 every two hours
        // Two-hour steps from 00:00 up to the 09:00 boundary give five slots, with 08:00 the last.
        QCOMPARE(listed(w).mid(0, 5), QStringList({ "00:00", "02:00", "04:00", "06:00", "08:00" }));

        // Equal boundaries warn and keep the list; accepting stores the choices and that list.
        const QStringList before = listed(w);
        // A period of zero length: the window shows Missatges[0] and leaves the list untouched.
        w.Hores2->setCurrentIndex(w.Hores1->currentIndex());
        QCOMPARE(script.shown.size(), 1);
        QVERIFY(script.shown[0].endsWith(w.Missatges[0]));
        QVERIFY(!w.Missatges[0].isEmpty());
        QCOMPARE(listed(w), before);
        w.AcceptarExecute();
        QCOMPARE(
            fx.read("Horari", { "H1", "H2", "D1", "D5" }), QStringList({ "8", "8", "6", "4" }));
        QCOMPARE(fx.storedSlots(), before);
    }

    // What the list holds at acceptance is what is stored; a line that is not a time stops
    // the acceptance before anything is written.
    void acceptEditedList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("stored"); // empty: the old file stays
        QTest::addColumn<bool>("refused");
        // "9:05" is padded to 09:05, the empty line is ignored and 12:00:00 loses its seconds.
        QTest::newRow("typed and deleted lines")
            << "08:45\n9:05\n\n12:00:00\n"
            << QStringList { "08:45", "09:05", "12:00" } << false;
        // With one line or none, the hours file keeps its old bytes, though acceptance still
        // writes the settings (Avis becomes 2).
        QTest::newRow("one line keeps the old file") << "09:00\n" << QStringList() << false;
        QTest::newRow("empty list keeps the old file") << "" << QStringList() << false;
        // The message quotes the offending line between « and »; in both refused rows it is the
        // second line.
        QTest::newRow("a line that is not a time") << "09:00\nhola\n10:00" << QStringList() << true;
        QTest::newRow("25:00 is not a time") << "09:00\n25:00" << QStringList() << true;
    }

    void acceptEditedList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, stored);
        QFETCH(bool, refused);
        Fixture fx;
        ModalScript script;
        {
            // Accepted once so an hours file exists. The block ends the first window before the
            // second is built.
            TfrConfig first(*fx.dades); // the defaults, accepted once
            first.AcceptarExecute();
        }
        // Written between the two windows, so the second opens on H1 7. A refused acceptance must
        // leave it and Avis as they were.
        EscriureIni(fx.ini(), "Horari", { "H1" }, QStringList { "7" });
        const QByteArray oldFile = fx.hoursBytes();
        QVERIFY(!oldFile.isEmpty());

        TfrConfig w(*fx.dades);
        // An alarm choice that only a completed acceptance writes and that starts Timer1.
        w.CBAvis->setCurrentIndex(2);
        w.LHores->setPlainText(text);
        if (refused)
            script.then(ModalScript::close(QMessageBox::Ok));
        w.AcceptarExecute();
        if (refused) {
            QCOMPARE(script.shown.size(), 1);
            QVERIFY(
                script.shown[0].contains(QStringLiteral("«%1»").arg(text.split('\n').value(1))));
            // Rejected here means the window was not accepted and stays open for another try.
            QCOMPARE(w.result(), int(QDialog::Rejected)); // still open
            QCOMPARE(fx.read("Horari", { "H1", "Avis" }), QStringList({ "7", "" }));
            QVERIFY(!fx.dades->Timer1.isActive());
        } else {
            QVERIFY(script.shown.isEmpty());
            QCOMPARE(fx.read("Horari", { "H1", "Avis" }), QStringList({ "7", "2" }));
            QVERIFY(fx.dades->Timer1.isActive());
        }
        if (stored.isEmpty())
            QCOMPARE(fx.hoursBytes(), oldFile);
        else
            QCOMPARE(fx.storedSlots(), stored);
    }

    void hoursFileRefusedRestoresSettings()
    {
        Fixture fx;
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        // A folder at the file's path makes writing the hours file fail.
        QDir().mkpath(fx.hoursFile()); // a folder where the file should go
        EscriureIni(fx.ini(), "Horari", { "H1" }, QStringList { "7" });
        TfrConfig w(*fx.dades);
        w.Hores1->setCurrentIndex(5);
        w.AcceptarExecute();
        QCOMPARE(script.shown.size(), 1);
        // The message names the file with the platform's separators.
        QVERIFY(script.shown[0].contains(QDir::toNativeSeparators(fx.hoursFile())));
        QCOMPARE(w.result(), int(QDialog::Rejected));
        // After the failed write, the settings read as before the window: H1 still 7, H2 and the
        // "Descans" values unwritten.
        QCOMPARE(fx.read("Horari", { "H1", "H2" }), QStringList({ "7", "" }));
        QCOMPARE(fx.read("Descans", { "D1" }), QStringList({ "" }));
    }

    // The boxes open on the choice in effect; a box left without one changes nothing, and
    // only "No avisar" stops the check.
    void alarmTimer_data()
    {
        QTest::addColumn<QString>("avis"); // stored choice; empty: none
        QTest::addColumn<int>("shown"); // the alarm box's choice on opening
        QTest::addColumn<int>("choose"); // set in the window; -2: leave as shown
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("interval"); // 0: timer off
        // The stored index 0 is shown, and choosing 3 writes "3" with a quarter-hour interval; the
        // "stored choice accepted unchanged" row gets the same interval from a stored 3.
        QTest::newRow("every 15 minutes") << "0" << 0 << 3 << "3" << 15 * 60000;
        QTest::newRow("every hour") << "1" << 1 << 12 << "12" << 60 * 60000;
        // Index 0 is the only choice that stops the timer and sets SenseAvisos.
        QTest::newRow("no alarms") << "3" << 3 << 0 << "0" << 0;
        QTest::newRow("stored choice accepted unchanged") << "3" << 3 << -2 << "3" << 15 * 60000;
        // With no stored choice, the box opens on -1 and nothing is written, so the timer keeps
        // the one-minute interval started beforehand.
        QTest::newRow("fresh settings accepted unchanged") << "" << -1 << -2 << "" << 60000;
        QTest::newRow("no choice left by an earlier version") << "-1" << -1 << -2 << "-1" << 60000;
    }

    void alarmTimer()
    {
        QFETCH(QString, avis);
        QFETCH(int, shown);
        QFETCH(int, choose);
        QFETCH(QString, written);
        QFETCH(int, interval);
        Fixture fx;
        if (!avis.isEmpty())
            EscriureIni(fx.ini(), "Horari", { "Avis" }, QStringList { avis });
        // Running at one minute first, so rows that leave the box without a choice show the timer
        // neither stopped nor reset.
        fx.dades->Timer1.start(60000);
        TfrConfig w(*fx.dades);
        QCOMPARE(w.CBAvis->currentIndex(), shown);
        QCOMPARE(w.CBSo->currentIndex(), 0); // sound is on unless it was turned off
        if (choose != -2)
            w.CBAvis->setCurrentIndex(choose);
        w.AcceptarExecute();
        // "So" is written as "0" in every row, since sound was never turned off.
        QCOMPARE(fx.read("Horari", { "Avis", "So" }), QStringList({ written, "0" }));
        QCOMPARE(fx.dades->Timer1.isActive(), interval > 0);
        QCOMPARE(fx.dades->SenseAvisos, written == "0");
        if (interval > 0)
            QCOMPARE(fx.dades->Timer1.interval(), interval);
    }

    void cancelWritesNothing()
    {
        Fixture fx;
        TfrConfig w(*fx.dades);
        w.CBDif2->setCurrentIndex(4);
        // Cancellar is triggered as an action, and nothing may reach the settings or the hours
        // file.
        w.Cancellar->trigger();
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(!QFile::exists(fx.hoursFile()));
        QCOMPARE(fx.read("Horari", { "D2" }), QStringList { "" });
    }

    // The buttons' marked letters work with Alt from any box, as a dialog's buttons do.
    void captionLettersWithAlt_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("accept");
        QTest::newRow("Acceptar") << "Cat" << true;
        QTest::newRow("Cancel·lar") << "Cat" << false;
        QTest::newRow("Aceptar") << "Cas" << true;
        QTest::newRow("Cancelar") << "Cas" << false;
    }
    void captionLettersWithAlt()
    {
        QFETCH(QString, language);
        QFETCH(bool, accept);
        Fixture fx(language);
        TfrConfig w(*fx.dades);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Focus sits on a combo box, so the Alt letter must work away from the buttons.
        w.CBDif2->setFocus();
        // A change that only acceptance stores, so the D2 value tells Acceptar from Cancel·lar.
        w.CBDif2->setCurrentIndex(4);
        const QString caption = (accept ? w.Acceptar : w.Cancellar)->text();
        // The letter after '&' is the marked one typed with Alt.
        const int marca = int(caption.indexOf(u'&'));
        QVERIFY(marca >= 0);
        QTest::keyClick(w.CBDif2, caption.at(marca + 1).toLower().toLatin1(), Qt::AltModifier);
        // Retried, since the window may close only after pending events run.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(accept ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(fx.read("Horari", { "D2" }), QStringList { accept ? "4" : "" });
    }

    void texts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("none");
        QTest::newRow("Catalan") << "Cat" << QString::fromUtf8("Configuració d'horaris") << "Res";
        QTest::newRow("Spanish") << "Cas" << QString::fromUtf8("Configuración de horarios")
                                 << "Ninguno";
    }

    void texts()
    {
        QFETCH(QString, language);
        QFETCH(QString, caption);
        QFETCH(QString, none);
        Fixture fx(language);
        TfrConfig w(*fx.dades);
        QCOMPARE(w.windowTitle(), caption);
        // The first item of a period box is the "none" text of the language.
        for (QComboBox *box : { w.CBDif1, w.CBDif5 })
            QCOMPARE(box->itemText(0), none);
        for (const QString &t : w.Missatges)
            QVERIFY(!t.isEmpty() && t != caption);
        const QStringList keys = clausNumerades("Co", 0, 20);
        const QStringList values = llegirTextos("Config", keys);
        // Every numbered "Config" text must be found except entries 6 and 7, which may be empty;
        // each failure names its key.
        for (int i = 0; i < keys.size(); ++i)
            QVERIFY2(i == 6 || i == 7 || !values[i].isEmpty(), qPrintable(keys[i]));
    }
};

QTEST_MAIN(TstConfig)
#include "tst_config.moc"
