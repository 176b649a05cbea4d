/*
 * Checks the program's small dialogs and desktop helpers: the yes/no `DemanarContinuar` dialog,
 * error and notice boxes, and `ObrirFinestra`, which opens a window modally and destroys it. It
 * also checks the language index, the `TEnterTabConv` key filter (Enter moves on, F1 asks for
 * help), plural forms chosen by a count, and launching the desktop opener. Dialogs are driven by
 * `ModalScript`: each `then` queues a reply for the next modal, and `shown` collects each message
 * box as "title|text". The opener tests replace the opener command with `setObridorEscriptori` and
 * put `xdg-open` back before they return, because the setting is global to the process.
 */
#include "core/Escriptori.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "widgets/Ajuda.h"
#include "widgets/Continuar.h"
#include "widgets/EnterTabConv.h"

#include "kit/ModalScript.h"
#include "widgets/Finestres.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>
#include <pthread.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vz;
using test::ModalScript;

namespace {

class Failing : public QDialog
{
public:
    // The constructor throws before any window exists, so `ObrirFinestra` must catch the exception
    // rather than let it escape.
    Failing() { throw std::runtime_error("no window today"); }
};

QByteArray waitForFile(const QString &path)
{
    // The opener runs detached; wait (bounded) until it has written its record.
    QByteArray all;
    // `qWaitFor` keeps the event loop running while it polls, for at most 10000 ms. The shell
    // script writes "end" last and moves its file into place in one step, so a record ending in
    // "end\n" is complete.
    const bool written = QTest::qWaitFor(
        [&] {
            QFile f(path);
            all = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            return all.endsWith("end\n");
        },
        10000);
    // On timeout this returns an empty array, and the checks that follow then fail with the empty
    // output shown.
    return written ? all : QByteArray();
}

} // namespace

class TstDialegs : public QObject
{
    Q_OBJECT

private slots:
    void demanarContinuar_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        // BitBtn1 is the No button (see the captions below), and Enter must answer No even when
        // pressed on it.
        QTest::newRow("Enter presses the default no") << int(Qt::Key_Return) << "\r" << false;
        QTest::newRow("plus is yes") << int(Qt::Key_Plus) << "+" << true;
        QTest::newRow("minus is no") << int(Qt::Key_Minus) << "-" << false;
    }

    void demanarContinuar()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        ModalScript script;
        QStringList captions;
        script.then([&](QDialog &d) -> int {
            // Assumes the modal is a `TFrContinuar`; the cast is unchecked.
            auto &dialog = static_cast<TFrContinuar &>(d);
            captions << dialog.windowTitle() << dialog.Label1->text() << dialog.BitBtn1->text()
                     << dialog.BitBtn2->text();
            // A key that reaches a button first still answers for the whole dialog.
            if (key == Qt::Key_Return)
                QTest::keyClick(dialog.BitBtn1, Qt::Key_Return);
            else
                QTest::keyClick(dialog.BitBtn1, text.at(0).toLatin1());
            // "+" still gives yes, so the key has already closed the dialog with its own answer
            // and this returned code does not decide the result.
            return QDialog::Rejected;
        });
        QCOMPARE(DemanarContinuar(QStringLiteral("Overwrite?")), expected);
        QCOMPARE(captions,
            QStringList({ QStringLiteral("Continuar"), QStringLiteral("Overwrite?"),
                textIntern(TextIntern::BotoNo), textIntern(TextIntern::BotoSi) }));
        // The question asked last is kept in the global `TextPregunta`.
        QCOMPARE(TextPregunta, QStringLiteral("Overwrite?"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void demanarContinuarCloseBoxIsNo()
    {
        ModalScript script;
        script.then([](QDialog &d) {
            d.close();
            return int(QDialog::Accepted); // ignored: the dialog is already closed
        });
        QVERIFY(!DemanarContinuar(QStringLiteral("?")));
    }

    void messageBoxes()
    {
        ModalScript script;
        Qt::WindowFlags flags;
        // The first box only records its window flags; the second is answered by the queued
        // `close` handler.
        script.then([&](QDialog &d) {
            flags = d.windowFlags();
            return int(QMessageBox::Ok);
        });
        script.then(ModalScript::close(QMessageBox::Ok));
        MissatgeError(QStringLiteral("disk full"));
        MissatgeAtencio(QStringLiteral("saved"));
        QCOMPARE(script.shown,
            QStringList({ textIntern(TextIntern::TitolError) + "|disk full",
                textIntern(TextIntern::TitolAtencio) + "|saved" }));
        // Message boxes must stay above other windows.
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
    }

    void obrirFinestraReportsAWindowThatCannotBeMade()
    {
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        Failing *ref = nullptr;
        // The dialog type is deduced from `ref`, so this builds a `Failing`. The exception is
        // reported as a window error and `ref` stays null.
        ObrirFinestra(ref);
        QCOMPARE(script.shown,
            QStringList {
                textIntern(TextIntern::TitolError) + "|" + textIntern(TextIntern::ErrorFinestra) });
        QVERIFY(!ref);
    }

    void obrirFinestraShowsAndDestroys()
    {
        ModalScript script;
        QPointer<QDialog> seen;
        bool referenceWhileOpen = false;
        QDialog *ref = nullptr;
        script.then([&](QDialog &d) {
            seen = &d;
            // While the dialog is modal, `ref` must point at it, so other code can reach the open
            // window.
            referenceWhileOpen = (ref == &d);
            return int(QDialog::Accepted);
        });
        ObrirFinestra(ref);
        QVERIFY(referenceWhileOpen);
        // The `QPointer` going null shows the dialog was deleted after it closed, and `ref` is
        // reset with it.
        QVERIFY(seen.isNull());
        QVERIFY(!ref);
    }

    void indexIdioma_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("index");
        QTest::newRow("Catalan") << int(QLocale::Catalan) << 1;
        QTest::newRow("Spanish") << int(QLocale::Spanish) << 2;
        QTest::newRow("Portuguese") << int(QLocale::Portuguese) << 3;
        // A language without its own index gives 2, the same as Spanish.
        QTest::newRow("German") << int(QLocale::German) << 2;
    }

    void indexIdioma()
    {
        QFETCH(int, language);
        QFETCH(int, index);
        QCOMPARE(indexIdiomaPer(QLocale::Language(language)), index);
    }

    void enterMovesOnExceptInMultiLineBoxes()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *first = new QLineEdit(&window);
        auto *notes = new QPlainTextEdit(&window);
        auto *last = new QLineEdit(&window);
        auto *day = new QDateEdit(QDate(2026, 12, 1), &window);
        day->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        auto *remember = new QCheckBox(&window);
        auto *accept = new QPushButton(QStringLiteral("Acceptar"), &window);
        int pressed = 0;
        connect(accept, &QPushButton::clicked, this, [&pressed] { ++pressed; });
        layout->addWidget(first);
        layout->addWidget(notes);
        layout->addWidget(last);
        layout->addWidget(day);
        layout->addWidget(remember);
        layout->addWidget(accept);
        new TEnterTabConv(&window);
        window.show();
        // Key clicks and focus changes only behave as in use once the window is active.
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), notes);
        // Enter moves the focus on and is not typed into the line edit.
        QCOMPARE(first->text(), QString());

        QTest::keyClicks(notes, QStringLiteral("one"));
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, QStringLiteral("two"));
        QCOMPARE(QApplication::focusWidget(), notes);
        // A multi-line box keeps Enter as a line break and keeps the focus.
        QCOMPARE(notes->toPlainText(), QStringLiteral("one\ntwo"));

        // Past a date box in one step (Tab alone would walk its day, month and year), through a
        // check box (Enter moves on, the box keeps its state) to a button, which Enter presses;
        // typing a password and pressing Enter three times must not leave the window.
        last->setFocus();
        // Enter on the keypad must behave like Return.
        QTest::keyClick(last, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(QApplication::focusWidget(), day);
        QTest::keyClick(day, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), remember);
        // The date box is left in one step and its date is unchanged.
        QCOMPARE(day->date(), QDate(2026, 12, 1));
        QTest::keyClick(remember, Qt::Key_Return);
        // Enter on a check box moves on without toggling it.
        QVERIFY(!remember->isChecked());
        QCOMPARE(QApplication::focusWidget(), accept);
        QTest::keyClick(accept, Qt::Key_Return);
        QCOMPARE(pressed, 1);
        // After pressing the button exactly once, the focus stays on it instead of wrapping to the
        // first field, so repeated Enters do not leave the window.
        QCOMPARE(QApplication::focusWidget(), accept);
    }

    void countsReadRightInTheSingular_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("nombres");
        QTest::addColumn<QString>("result");
        const QString importats
            = QStringLiteral("{Se ha|Se han} importado {%1 contacto|%1 contactos}.");
        QTest::newRow("one") << importats << QList<qint64> { 1 } << "Se ha importado 1 contacto.";
        QTest::newRow("none") << importats << QList<qint64> { 0 }
                              << "Se han importado 0 contactos.";
        QTest::newRow("many") << importats << QList<qint64> { 10000 }
                              << "Se han importado 10000 contactos.";
        const QString exportats = QString::fromUtf8(
            "Exportat a %3: {%1 anotació|%1 anotacions} i {%2 comentari|%2 comentaris} de dia.");
        // %3 has no number to fill it, so it is left as it is while %1 and %2 are filled.
        QTest::newRow("two counts, later place kept")
            << exportats << QList<qint64> { 1, 2 }
            << QString::fromUtf8("Exportat a %3: 1 anotació i 2 comentaris de dia.");
        QTest::newRow("two counts the other way")
            << exportats << QList<qint64> { 5, 1 }
            << QString::fromUtf8("Exportat a %3: 5 anotacions i 1 comentari de dia.");
        QTest::newRow("a text without forms") << "%1 files" << QList<qint64> { 1 } << "1 files";
        // %10 must not be read as %1 followed by a 0.
        QTest::newRow("tenth place untouched")
            << "%1 {x|y} %10" << QList<qint64> { 1 } << "1 x %10";
    }

    void countsReadRightInTheSingular()
    {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, nombres);
        QFETCH(QString, result);
        QCOMPARE(ambNombres(text, nombres), result);
        // With one number, the single-count form must give the same text.
        if (nombres.size() == 1)
            QCOMPARE(ambNombre(text, nombres[0]), result);
    }

    void f1AsksForHelpAtThePlaceOfTheFocus()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("FrEditUsuaris"));
        auto *panel = new QWidget(&window);
        panel->setObjectName(QStringLiteral("Panel1"));
        auto *edit = new QLineEdit(panel);
        edit->setObjectName(QStringLiteral("Edit1"));
        auto *unnamed = new QLineEdit(&window);
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(panel);
        layout->addWidget(unnamed);
        new TEnterTabConv(&window);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        edit->setFocus();

        // While the program is starting there is no help yet: F1 is swallowed all the same.
        setVisorAjuda({});
        // With no help viewer set, F1 is still consumed and types nothing into the field.
        QTest::keyClick(edit, Qt::Key_F1);
        QCOMPARE(edit->text(), QString());

        QList<QStringList> asked;
        setVisorAjuda([&asked](const QStringList &llocs) { asked << llocs; });
        QTest::keyClick(edit, Qt::Key_F1);
        unnamed->setFocus();
        QTest::keyClick(unnamed, Qt::Key_F1);
        setVisorAjuda({});
        QCOMPARE(asked.size(), 2);
        // The object names run from the focused widget up to the window, in that order.
        QCOMPARE(asked[0], (QStringList { "Edit1", "Panel1", "FrEditUsuaris" }));
        // The unnamed field adds nothing, so only the window's name is sent.
        QCOMPARE(asked[1], QStringList { "FrEditUsuaris" });
    }

    void desktopOpenerInheritsNoDescriptors()
    {
        QTemporaryDir dir;
        const QString record = dir.filePath(QStringLiteral("record"));
        const QString opener = dir.filePath(QStringLiteral("opener.sh"));
        {
            QFile f(opener);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script appends one line per run to a ".runs" file, then writes its argument, its
            // blocked-signal mask and its open descriptors to a temporary file, which it moves
            // into place when done.
            f.write("#!/bin/sh\n"
                    "echo run >> \"$RECORD.runs\"\n"
                    // The shell's own mask, read without a child: the shell resets children's.
                    "{ echo \"arg=$1\"; while read -r l; do case $l in SigBlk*) echo \"$l\";; "
                    "esac; done < /proc/$$/status;\n"
                    "  ls /proc/$$/fd; echo end; } > \"$RECORD.tmp\"\n"
                    "mv \"$RECORD.tmp\" \"$RECORD\"\n");
        }
        // The script must be executable for the opener to run it directly.
        QFile::setPermissions(
            opener, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The opener inherits this environment, and that is how the script knows where to write.
        qputenv("RECORD", record.toLocal8Bit());
        setObridorEscriptori({ opener });
        // A descriptor without close-on-exec, as the database engine leaves its files.
        const int leaked = ::open("/dev/null", O_RDONLY);
        QVERIFY(leaked >= 0);
        // Descriptor 200 is a copy without close-on-exec, so a child keeps it unless the launcher
        // closes it.
        QVERIFY(dup2(leaked, 200) == 200);

        // The program blocks its termination signals; the opener must not inherit that.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        // Blocks SIGTERM in this thread only; the launched process must still start with an empty
        // mask.
        pthread_sigmask(SIG_BLOCK, &term, nullptr);

        const QString document = dir.filePath(QStringLiteral("llista.pdf"));
        QVERIFY(obrirAmbEscriptori(document));
        const QByteArray out = waitForFile(record);
        // Unblocked and closed right after, and the opener reset, so later tests run with the
        // normal state.
        pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
        ::close(200);
        ::close(leaked);
        setObridorEscriptori({ QStringLiteral("xdg-open") });
        QVERIFY2(out.startsWith("arg=" + document.toLocal8Bit() + "\n"), out.constData());
        // All zeros means no signal is blocked in the opener.
        QVERIFY2(out.contains("SigBlk:\t0000000000000000\n"), out.constData());
        QFile runs(record + QStringLiteral(".runs"));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        // A single "run" line shows the opener started exactly once.
        QCOMPARE(runs.readAll(), QByteArray("run\n"));
        const QList<QByteArray> fds = out.split('\n');
        // Neither the copy at 200 nor the original descriptor may appear in the opener's `/proc`
        // descriptor list.
        QVERIFY2(
            !fds.contains("200") && !fds.contains(QByteArray::number(leaked)), out.constData());
    }

    void openerThatCannotStartIsReported()
    {
        setObridorEscriptori({ QStringLiteral("/nonexistent/opener") });
        // An opener that cannot be run gives false.
        QVERIFY(!obrirAmbEscriptori(QStringLiteral("mailto:someone@example.org")));
        setObridorEscriptori({ QStringLiteral("/bin/true") });
        QVERIFY(obrirAmbEscriptori(QStringLiteral("mailto:someone@example.org")));
        // A target starting with a dash is refused even with an opener that starts, so it is never
        // passed on as an option.
        QVERIFY(!obrirAmbEscriptori(QStringLiteral("--help")));
        setObridorEscriptori({ QStringLiteral("xdg-open") });
    }
};

QTEST_MAIN(TstDialegs)
#include "tst_dialegs.moc"
