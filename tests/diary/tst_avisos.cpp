// The alarm check and its notices on a real database: which lines are due and in what order,
// what each answer stores, the timer around a notice, the sound, and that a check never
// disturbs a line the user is typing.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/tables/LocalTable.h"
#include "diary/Avisos.h"
#include "diary/Diari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::ModalScript;

namespace {

// Not today: the check compares the time of day only, whatever day is loaded.
const QDate kDia(2025, 3, 12);
// The only user the fixture seeds; every line, the comment row and each check in this file use
// this id.
const int kBerta = 2;

// Seeds a database, writes the settings, opens it and loads kDia for Berta, so each test starts
// with csDiari holding the five lines below and csComentaris holding one comment row.
struct Fixture : test::DataFixture
{
    // `flagged`: which of the seeded lines carry an alarm. `so`: "Horari"/"So", or none.
    explicit Fixture(const QStringList &flagged = {}, const QString &so = QStringLiteral("1"),
        bool withSound = false)
    {
        // Alarma.wav is copied in only on request; without it soundBeforeTheNotice expects
        // SenseFitxer.
        if (withSound)
            program.copyFromProgram(QStringLiteral("Alarma.wav"));
        // A null `so` leaves the "So" setting absent, which the "So missing" row needs; any other
        // value, even "-1", is written.
        if (!so.isNull())
            EscriureIni(
                ini(), QStringLiteral("Horari"), { QStringLiteral("So") }, QStringList { so });
        // Ten slots, 9:00 to 13:30 every half hour (h from 9 to 13, times two); 12:00 is a slot
        // with no seeded line.
        QList<QTime> hores;
        for (int h = 9; h <= 13; ++h)
            for (int m : { 0, 30 })
                hores << QTime(h, m);
        program.writeHours(hores);

        addUser(kBerta, QStringLiteral("Berta"));
        // The 00:00 line is due at any time of day, since the check compares times only;
        // theTimerRunsTheCheck relies on that.
        const QList<std::pair<const char *, const char *>> rows
            = { { "00:00", "Primera hora" }, { "09:00", "Reunió" }, { "09:30", "Correu" },
                  { "10:00", "Banc" }, { "10:30", "Trucar al gestor" } };
        // A line carries an alarm only when its "hh:mm" text is in `flagged`.
        for (const auto &[hora, nota] : rows)
            addLine(kBerta, kDia, QTime::fromString(hora, "hh:mm"), QString::fromUtf8(nota), 255,
                flagged.contains(QLatin1String(hora)));
        // Avis1 is 'S' only when `flagged` holds "comment"; theCommentNotice expects the two texts
        // joined by a line break.
        sql(R"(insert into "Cometaris" values (?, ?, 'Lliurament', 'Divendres', ?, 'N'))",
            { kBerta, kDia, flagged.contains("comment") ? "S" : "N" });

        open();
        // The viewed user and day must be set before CarregarDia so it loads Berta's kDia lines
        // into csDiari, which flag() reads.
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->CarregarDia();
    }
    // Stops a timer a test started so it does not tick after the test ends.
    ~Fixture() { dades->Timer1.stop(); }

    QString stored(const char *hora) const
    {
        return firstRow(
            QStringLiteral(
                R"(select "Nota", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)"),
            { kBerta, kDia, QTime::fromString(hora, "hh:mm") });
    }
    QString storedCommentFlag() const
    {
        return value(
            QStringLiteral(R"(select "Avis1" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"),
            { kBerta, kDia })
            .toString();
    }
    // Reads the loaded table, not the database, so it shows what this desktop holds after a check.
    bool flag(const char *hora) const
    {
        const int row = dades->csDiari->locate("Hora", QTime::fromString(hora, "hh:mm"));
        return dades->csDiari->value(row, "Avis").toBool();
    }
    void check(const QTime &now)
    {
        // A fixed clock makes what is due depend only on `now`, never on the real time.
        comprovarAvisos(*dades, [now] { return now; });
    }
};

// Answers a notice with "Sí", "No" or the close box, noting its text and the timer's state.
struct Answers
{
    // One entry per notice shown, in the same order as timerOn.
    QStringList texts;
    QList<bool> timerOn;
    ModalScript::Step step(TDades &d, const QString &answer)
    {
        return [this, &d, answer](QDialog &dialog) {
            auto &notice = dynamic_cast<NoticeWindow &>(dialog);
            texts << notice.Label2->text();
            // Records whether Timer1 runs while the notice is still open.
            timerOn << d.Timer1.isActive();
            if (answer == "si")
                QTest::mouseClick(notice.BitBtn1, Qt::LeftButton);
            else if (answer == "no")
                QTest::mouseClick(notice.BitBtn2, Qt::LeftButton);
            else
                notice.close(); // the close box
            // The result code does not matter: the click gives the answer, and tests check it in
            // the database.
            return int(QDialog::Rejected);
        };
    }
};

// The day book of kDia on screen and active, as a person has it while typing; null when the
// window could not be made active.
std::unique_ptr<TfrmDiari> diaEnPantalla(TDades &dades)
{
    auto frm = std::make_unique<TfrmDiari>(dades);
    frm->resize(900, 640);
    frm->show();
    frm->activateWindow();
    // Returns null when the window cannot become active; callers QVERIFY the pointer.
    if (!QTest::qWaitForWindowActive(frm.get()))
        return nullptr;
    // Selecting kDia makes the grid show the fixture's lines.
    frm->CalendariDaySelect(kDia);
    return frm;
}

} // namespace

class TstAvisos : public QObject
{
    Q_OBJECT

private slots:
    void dueLinesInTimeOrder_data()
    {
        QTest::addColumn<QStringList>("flagged");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QStringList>("notices");
        // 10:28 is before 10:30, so nothing is due and no notice shows.
        QTest::newRow("before its time")
            << QStringList { "10:30" } << QTime(10, 28) << QStringList();
        QTest::newRow("at its time") << QStringList { "10:30" } << QTime(10, 30)
                                     << QStringList { "Hora actual 10:30\n10:30 Trucar al gestor" };
        // Seconds are dropped: at 10:32:41 the notice reads "Hora actual 10:32".
        QTest::newRow("after its time")
            << QStringList { "10:30" } << QTime(10, 32, 41)
            << QStringList { "Hora actual 10:32\n10:30 Trucar al gestor" };
        // Flagged out of order, yet the notices come 09:00, 09:30, 10:00.
        QTest::newRow("three in one check")
            << QStringList { "10:00", "09:30", "09:00" } << QTime(10, 5)
            << QStringList { QString::fromUtf8("Hora actual 10:05\n09:00 Reunió"),
                   "Hora actual 10:05\n09:30 Correu", "Hora actual 10:05\n10:00 Banc" };
        QTest::newRow("no flag") << QStringList() << QTime(23, 59) << QStringList();
    }
    void dueLinesInTimeOrder()
    {
        QFETCH(QStringList, flagged);
        QFETCH(QTime, now);
        QFETCH(QStringList, notices);
        Fixture fx(flagged);
        ModalScript script;
        Answers answers;
        // One "si" step per expected notice; any extra notice lands in script.unexpected.
        for (int i = 0; i < notices.size(); ++i)
            script.then(answers.step(*fx.dades, "si"));
        fx.check(now);
        QCOMPARE(answers.texts, notices);
        QVERIFY(script.unexpected.isEmpty());
        // TextAvisHora keeps the last notice's text with CR LF where the label shows "\n".
        if (!notices.isEmpty()) // the shared text keeps its CR LF; the label shows a line break
            QCOMPARE(TextAvisHora, QString(notices.last()).replace("\n", "\r\n"));
    }

    void whatEachAnswerStores_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("flag");
        QTest::newRow("Sí: remind again") << "si" << true;
        QTest::newRow("No: never again") << "no" << false;
        // The close box stores the same as Sí: the line keeps its alarm.
        QTest::newRow("close box: as Sí") << "close" << true;
    }
    void whatEachAnswerStores()
    {
        QFETCH(QString, answer);
        QFETCH(bool, flag);
        Fixture fx({ "10:30" });
        // A 10-minute interval keeps the timer from ticking during the test while showing it is
        // stopped during the notice and running again after.
        fx.dades->Timer1.start(600000);
        ModalScript script;
        Answers answers;
        QStringList seen;
        // Notes the title, the question, the stay-on-top hint and modality ("1" each), then
        // answers as the row says.
        script.then([&](QDialog &d) {
            seen << d.windowTitle() << static_cast<TfrmAvisDia &>(d).Label1->text();
            seen << QString::number(bool(d.windowFlags() & Qt::WindowStaysOnTopHint))
                 << QString::number(d.isModal());
            return answers.step(*fx.dades, answer)(d);
        });
        fx.check(QTime(10, 45));
        // The notice's own texts, on top and modal.
        QCOMPARE(seen,
            QStringList({ QString::fromUtf8("Avís de l'agenda"), "Tornar a recordar el missatge?",
                "1", "1" }));
        QCOMPARE(answers.timerOn, QList<bool> { false }); // off while the notice is open
        QVERIFY(fx.dades->Timer1.isActive()); // and on again, the interval anew
        QCOMPARE(fx.flag("10:30"), flag);
        QCOMPARE(fx.stored("10:30"), QString("Trucar al gestor|") + (flag ? "S" : "N"));
        QVERIFY(!fx.dades->csDiari->isEditing());

        // The next check brings the notice again unless the answer was "No".
        if (flag)
            script.then(answers.step(*fx.dades, "no"));
        fx.check(QTime(10, 50));
        QCOMPARE(answers.texts.size(), flag ? 2 : 1);
        QVERIFY(script.unexpected.isEmpty());
    }

    void aCheckLeavesTheTypedLineAlone_data()
    {
        QTest::addColumn<QString>("typed");
        // 12:00 is a slot with no line; 10:30 is the due, flagged line.
        QTest::newRow("another line is being typed") << "12:00";
        QTest::newRow("the due line is being typed") << "10:30";
    }
    void aCheckLeavesTheTypedLineAlone()
    {
        QFETCH(QString, typed);
        Fixture fx({ "10:30" });
        const auto frm = diaEnPantalla(*fx.dades);
        QVERIFY(frm);
        LocalTable &t = *fx.dades->csDiari;
        const int row = t.locate("Hora", QTime::fromString(typed, "hh:mm"));
        frm->DBCtrlGrid1->setFilaActual(row);
        QLineEdit *box = frm->DBCtrlGrid1->editorActual()->DBEdit2;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, "Nota a mitges");
        // A cursor in mid-text shows the check does not reset the editor.
        box->setCursorPosition(4);
        QVERIFY(t.isEditing());

        ModalScript script;
        Answers answers;
        script.then(answers.step(*fx.dades, "no"));
        // At 11:00 the 10:30 line is due and gets the answer "no".
        fx.check(QTime(11, 0));
        QCOMPARE(answers.texts.size(), 1);

        // Nothing moved, nothing typed was lost or stored.
        QCOMPARE(frm->DBCtrlGrid1->filaActual(), row);
        QCOMPARE(frm->DBCtrlGrid1->editorActual()->DBEdit2, box);
        QCOMPARE(box->text(), QStringLiteral("Nota a mitges"));
        QCOMPARE(box->cursorPosition(), 4);
        QVERIFY(t.isEditing());
        QCOMPARE(t.editRow(), row);
        QCOMPARE(t.value(row, "Nota").toString(), QStringLiteral("Nota a mitges"));
        QVERIFY(!fx.flag("10:30"));
        // When the typed line is the due one, its alarm box must show unchecked after "No".
        QVERIFY(!frm->DBCtrlGrid1->editorActual()->DBCB1->isChecked() || typed != "10:30");
        if (typed == "12:00") {
            QCOMPARE(
                fx.stored("10:30"), QStringLiteral("Trucar al gestor|N")); // answered line only
            // The typed 12:00 line is not stored by the check.
            QCOMPARE(fx.stored("12:00"), QStringLiteral("<none>"));
        } else {
            // Stored on leaving, without a question: the stored note is the one this desktop
            // loaded.
            QCOMPARE(fx.stored("10:30"), QStringLiteral("Trucar al gestor|S"));
        }

        // Return stores the typed note; only then does it reach the database, with the alarm off.
        QTest::keyClick(box, Qt::Key_Return);
        QCOMPARE(fx.stored(typed.toLatin1()), QStringLiteral("Nota a mitges|N"));
        // Either way the answered line ends with its alarm off in the database.
        QCOMPARE(fx.stored("10:30").section('|', 1), QStringLiteral("N"));
        QVERIFY(script.unexpected.isEmpty());
    }

    // Keys typed in the moment the notice appears were meant for the line: they go there and
    // answer nothing; after that moment the notice takes its keys as usual.
    void aNoticeTakesNoKeysTypedBeforeItCouldBeSeen()
    {
        Fixture fx({ "10:30" });
        const auto frm = diaEnPantalla(*fx.dades);
        QVERIFY(frm);
        LocalTable &t = *fx.dades->csDiari;
        frm->DBCtrlGrid1->setFilaActual(t.locate("Hora", QTime(12, 0)));
        QLineEdit *box = frm->DBCtrlGrid1->editorActual()->DBEdit2;
        box->setFocus();
        QTest::keyClicks(box, "Reunio");

        ModalScript script;
        bool openAfterTyping = false;
        script.then([&](QDialog &d) {
            auto &notice = dynamic_cast<NoticeWindow &>(d);
            // Keys go to the notice's focus widget, or to the notice itself when none has focus.
            QWidget *focus = notice.focusWidget() ? notice.focusWidget() : &notice;
            const bool inTime = notice.enGracia();
            // Typed while enGracia() is true; they must reach the box, giving "Reunio amb  " with
            // two trailing spaces.
            QTest::keyClicks(focus, " amb ");
            QTest::keyClick(focus, Qt::Key_Space); // the key that used to answer it
            openAfterTyping = inTime && notice.isVisible();
            // Waits up to 5 seconds for the grace to end; only then does a Space on BitBtn2 answer
            // "No".
            if (QTest::qWaitFor([&] { return !notice.enGracia(); }, 5000))
                QTest::keyClick(notice.BitBtn2, Qt::Key_Space); // now a key answers it: "No"
            return int(QDialog::Rejected);
        });
        fx.check(QTime(11, 0));
        // Exactly one notice showed: the early keys neither answered it nor opened another.
        QCOMPARE(script.shown, QStringList { "frmAvisDia" });
        QVERIFY(openAfterTyping);
        QCOMPARE(box->text(), QStringLiteral("Reunio amb  "));
        QVERIFY(!fx.flag("10:30")); // the answer after the moment: "No"
    }

    // This test runs where no sound server answers (tst_sound_avis has one): the notice
    // comes without the sound; the sound file and the "So" setting are honoured first.
    void initTestCase() { qputenv("PULSE_SERVER", "unix:/nonexistent/pulse"); }

    void soundBeforeTheNotice_data()
    {
        QTest::addColumn<QString>("so");
        QTest::addColumn<bool>("file");
        QTest::addColumn<ResultatSo>("expected");
        // "1" makes the notice silent even with the file present; a missing "So" or "-1" tries to
        // play and finds no device; "0" without the file gives SenseFitxer.
        QTest::newRow("So = 1: silent") << "1" << true << ResultatSo::Silenci;
        QTest::newRow("So missing: sound, no device")
            << QString() << true << ResultatSo::SenseDispositiu;
        QTest::newRow("So = -1: sound, no device") << "-1" << true << ResultatSo::SenseDispositiu;
        QTest::newRow("no sound file") << "0" << false << ResultatSo::SenseFitxer;
    }
    void soundBeforeTheNotice()
    {
        QFETCH(QString, so);
        QFETCH(bool, file);
        QFETCH(ResultatSo, expected);
        Fixture fx({ "09:00" }, so, file);
        ModalScript script;
        // Starting from Error makes the comparison fail if no notice calls so().
        ResultatSo result = ResultatSo::Error;
        script.then([&](QDialog &d) {
            result = static_cast<TfrmAvisDia &>(d).so();
            return int(QDialog::Rejected);
        });
        // At 9:01 the 09:00 line is due.
        fx.check(QTime(9, 1));
        QCOMPARE(script.shown, QStringList { "frmAvisDia" }); // the notice shows in every case
        QCOMPARE(result, expected);
    }

    void lengthOfTheSound()
    {
        // The bundled file gives 1500; a file of 4000 'x' bytes is not read as WAV and gives -1.
        QCOMPARE(duradaWav(QStringLiteral(VUZEDA_PROGRAM_DIR "/Alarma.wav")), 1500);
        QTemporaryDir dir;
        const QString junk = dir.filePath("Alarma.wav");
        QFile f(junk);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4000, 'x'));
        f.close();
        QCOMPARE(duradaWav(junk), -1);
        QCOMPARE(reproduirAlarma(dir.filePath("none.wav")), ResultatSo::SenseFitxer);
        // A file that exists, even one not read as WAV, gets past the file check and meets the
        // missing device.
        QCOMPARE(reproduirAlarma(junk), ResultatSo::SenseDispositiu);
    }

    void theTimerRunsTheCheck()
    {
        Fixture fx({ "00:00" });
        // Connects Timer1's timeout to the check, which nothing else in this test does.
        connectarAvisos(*fx.dades);
        ModalScript script;
        Answers answers;
        script.then(answers.step(*fx.dades, "no"));
        // A 10 ms interval makes the first tick come almost at once; QTRY waits up to 10 seconds
        // for the notice.
        fx.dades->Timer1.start(10);
        QTRY_COMPARE_WITH_TIMEOUT(answers.texts.size(), 1, 10000);
        QCOMPARE(answers.timerOn, QList<bool> { false });
        QVERIFY(answers.texts.first().endsWith("00:00 Primera hora"));
        // QTRY waits until "No" is stored for the 00:00 line.
        QTRY_COMPARE(fx.stored("00:00"), QStringLiteral("Primera hora|N"));
        QVERIFY(fx.dades->Timer1.isActive());
        // Further ticks find nothing due.
        int ticks = 0;
        // Counts later ticks; after three, still one notice, because "No" cleared the only flagged
        // line.
        connect(&fx.dades->Timer1, &QTimer::timeout, this, [&ticks] { ++ticks; });
        QTRY_VERIFY(ticks >= 3);
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY(script.unexpected.isEmpty());
    }

    void theCommentNotice_data()
    {
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        // Without the flag no notice shows, so no step is queued and Avis1 stays "N".
        QTest::newRow("no flag: no notice") << false << ""
                                            << "N";
        QTest::newRow("Sí") << true << "si"
                            << "S";
        QTest::newRow("No") << true << "no"
                            << "N";
        QTest::newRow("close box") << true << "close"
                                   << "S";
    }
    void theCommentNotice()
    {
        QFETCH(bool, flagged);
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        Fixture fx(flagged ? QStringList { "comment" } : QStringList());
        // Started so the test can show this notice, unlike the alarm notice, keeps the timer
        // running.
        fx.dades->Timer1.start(600000);
        ModalScript script;
        Answers answers;
        QString title;
        if (flagged)
            script.then([&](QDialog &d) {
                title = d.windowTitle();
                return answers.step(*fx.dades, answer)(d);
            });
        // Called directly, without the timer or a clock, as the comment notice needs neither.
        AvisarComentari(*fx.dades);
        QCOMPARE(answers.texts, flagged ? QStringList { "Lliurament\nDivendres" } : QStringList());
        if (flagged) {
            QCOMPARE(title, QString::fromUtf8("Avís del comentari del dia"));
            QCOMPARE(answers.timerOn, QList<bool> { true }); // this notice leaves the timer alone
        }
        QCOMPARE(fx.storedCommentFlag(), stored);
        // The loaded comment row must match what was stored, and no edit may be left open.
        QCOMPARE(fx.dades->csComentaris->value(0, "Avis1").toBool(), stored == "S");
        QVERIFY(!fx.dades->csComentaris->isEditing());
        QVERIFY(fx.dades->Timer1.isActive());
    }
};

// QTEST_MAIN makes a GUI application, which these tests need to show windows and dialogs.
QTEST_MAIN(TstAvisos)
#include "tst_avisos.moc"
