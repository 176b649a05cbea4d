// The day book's history on a real database, with real keys: Ctrl+H opens the versions of the
// current line, "Restaurar" stores one back through the day book's save (and its question),
// Ctrl+Z undoes what this session just stored, and the lines name who stored them.

#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/diari/Historial.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariLinia.h"
#include "diary/Historial.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace vz;
using test::ModalScript;

namespace {

const QDate kDia(2025, 3, 12);
const int kBerta = 2;
const int kPere = 3;
const QTime kDeu(10, 0);

struct Fixture : test::DataFixture
{
    std::unique_ptr<TfrmDiari> frm;

    explicit Fixture(const QString &language = QStringLiteral("Cat"))
        : test::DataFixture(language)
    {
        program.writeHours(QStringList { "09:00", "10:00", "11:00" });
        addUser(kBerta, QStringLiteral("Berta"));
        addUser(kPere, QStringLiteral("Pere"), 9);
        DataFixture::open();
        dades->NomEquip = QStringLiteral("RECEPCIO");
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->ObrirVisibles(1, 5);
        dades->identificarAutor(kBerta);
        frm = std::make_unique<TfrmDiari>(*dades);
        frm->resize(900, 500);
        frm->show();
        frm->activateWindow();
        if (!QTest::qWaitForWindowActive(frm.get()))
            qWarning("the daily view's window did not become active");
        frm->CalendariDaySelect(kDia);
    }
    ~Fixture()
    {
        frm.reset();
        close();
    }

    QLineEdit *editor(const QTime &hora) const
    {
        frm->DBCtrlGrid1->setFilaActual(dades->csDiari->locate(QStringLiteral("Hora"), hora));
        TPanellLinia *panel = frm->DBCtrlGrid1->editorActual();
        return panel ? panel->DBEdit2 : nullptr;
    }
    // Types over the line's note and stores it with Enter, as a person does.
    void type(const QTime &hora, const QString &text) const
    {
        QLineEdit *e = editor(hora);
        QVERIFY(e);
        e->setFocus();
        e->selectAll();
        if (text.isEmpty())
            QTest::keyClick(e, Qt::Key_Backspace);
        else
            QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Return);
    }
    QString stored() const
    {
        return firstRow(
            QStringLiteral(
                R"(select "Nota" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)"),
            { kBerta, kDia, kDeu });
    }
    QString comment() const
    {
        return firstRow(
            QStringLiteral(R"(select "Com1" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"),
            { kBerta, kDia });
    }
    // Types the day's comment and leaves the box for a line, which stores it.
    void typeComment(const QString &text) const
    {
        QLineEdit *com = frm->DBEdit1;
        com->setFocus();
        com->selectAll();
        QTest::keyClicks(com, text);
        editor(kDeu)->setFocus();
    }
    QString shown() const
    {
        const int r = dades->csDiari->locate(QStringLiteral("Hora"), kDeu);
        return dades->csDiari->value(r, QStringLiteral("Nota")).toString();
    }
};

// "text|who|computer" of each row of the history's versions.
QStringList rows(const QTreeWidget &list, int text, int who, int computer)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = list.topLevelItem(i);
        out << item->text(text) + u'|' + item->text(who) + u'|' + item->text(computer);
    }
    return out;
}

} // namespace

class TstHistorial : public QObject
{
    Q_OBJECT

private slots:
    // Ctrl+H on a line: its versions, newest first, with writers; "Restaurar" on the first
    // one, after a tool changed the line meanwhile, asks the day book's question.
    void windowOfTheCurrentLine()
    {
        ModalScript script;
        Fixture f;
        f.type(kDeu, QStringLiteral("Dentista"));
        f.type(kDeu, QStringLiteral("Dentista 11h"));
        f.type(kDeu, QString()); // cleared: not lost

        QStringList versions;
        QStringList day;
        script.then([&](QDialog &d) {
            auto &w = dynamic_cast<TfrmHistorial &>(d);
            versions = rows(*w.Versions, 3, 1, 2);
            day = rows(*w.CanvisDia, 5, 1, 3);
            // Meanwhile somebody changes the line with a database tool.
            f.sql(
                QStringLiteral(
                    R"(update "Diari" set "Nota" = 'Per eina' where "Usuari" = ? and "Dia" = ? and "Hora" = '10:00')"),
                { kBerta, kDia });
            w.Versions->setCurrentItem(w.Versions->topLevelItem(2));
            QTest::mouseClick(w.bRestaurar, Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        script.then(ModalScript::close(QDialog::Accepted)); // "yes", replace "Per eina"
        QLineEdit *e = f.editor(kDeu);
        e->setFocus();
        QTest::keyClick(e, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(script.shown, (QStringList { "frmHistorial", "FrContinuar" }));
        QVERIFY2(TextPregunta.contains(QStringLiteral("Per eina\r\n(SYSDBA · ")),
            qPrintable(TextPregunta));
        QCOMPARE(versions,
            (QStringList { "(buida)|Berta|RECEPCIO", "Dentista 11h|Berta|RECEPCIO",
                "Dentista|Berta|RECEPCIO" }));
        QCOMPARE(day.size(), 3);
        QCOMPARE(day.first(), QStringLiteral("(buida)|Berta|10:00"));
        QCOMPARE(f.stored(), QStringLiteral("Dentista"));
        QCOMPARE(f.shown(), QStringLiteral("Dentista"));

        // The line names who stored it last.
        QVERIFY(f.frm->Label5->text().startsWith(QStringLiteral("Berta · ")));
        QVERIFY(f.frm->Label5->text().endsWith(QStringLiteral(" · RECEPCIO")));
    }

    // Ctrl+Z puts back what the line said before this session's last save; a line that the
    // day book shows changed since (another desktop's text taken in) is not undone.
    void undoOfTheLastSave()
    {
        ModalScript script;
        Fixture f;
        f.type(kDeu, QStringLiteral("Primer"));
        f.type(kDeu, QStringLiteral("Segon"));
        f.type(QTime(9, 0), QStringLiteral("Altra linia"));
        // The current line (9:00) first.
        QTest::keyClick(f.editor(QTime(9, 0)), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(
            f.value(QStringLiteral(R"(select count(*) from "Diari" where "Nota" = 'Altra linia')")),
            QVariant(0));
        QLineEdit *e = f.editor(kDeu);
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.stored(), QStringLiteral("Primer"));
        QCOMPARE(f.shown(), QStringLiteral("Primer"));

        // Another desktop stores the line and the day book takes it: nothing of ours to undo.
        f.sql(
            QStringLiteral(
                R"(update "Diari" set "Nota" = 'De Pere' where "Usuari" = ? and "Dia" = ? and "Hora" = '10:00')"),
            { kBerta, kDia });
        f.dades->refreshDay();
        QCOMPARE(f.shown(), QStringLiteral("De Pere"));
        QTest::keyClick(f.editor(kDeu), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.stored(), QStringLiteral("De Pere"));
        QVERIFY(script.shown.isEmpty());
    }

    // The day's comment as a line: Ctrl+Z in its box undoes this session's last save of it;
    // typed and not yet stored, Ctrl+Z is the box's own.
    void undoOfTheComment()
    {
        ModalScript script;
        Fixture f;
        f.typeComment(QStringLiteral("Reunio"));
        f.typeComment(QStringLiteral("Reunio a les 5"));
        QCOMPARE(f.comment(), QStringLiteral("Reunio a les 5"));
        QLineEdit *com = f.frm->DBEdit1;
        com->setFocus();
        QTest::keyClick(com, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.comment(), QStringLiteral("Reunio"));
        QCOMPARE(com->text(), QStringLiteral("Reunio"));

        com->end(false);
        QTest::keyClicks(com, QStringLiteral(" mes"));
        QTest::keyClick(com, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(com->text(), QStringLiteral("Reunio"));
        QCOMPARE(f.comment(), QStringLiteral("Reunio"));
        QVERIFY(script.shown.isEmpty());
    }

    // Typed and not yet stored: Ctrl+Z is the note box's own.
    void undoWhileTypingIsTheBoxs()
    {
        Fixture f;
        f.type(kDeu, QStringLiteral("Desat"));
        QLineEdit *e = f.editor(kDeu);
        e->setFocus();
        e->end(false);
        QTest::keyClicks(e, QStringLiteral(" mes"));
        QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(e->text(), QStringLiteral("Desat"));
        QCOMPARE(f.stored(), QStringLiteral("Desat"));
    }

    // Somebody of a higher level's diary: the window opens, with no version of it.
    void aDiaryAboveTheLevelShowsNothing()
    {
        ModalScript script;
        Fixture f;
        f.addLine(kPere, kDia, kDeu, QStringLiteral("Confidencial"));
        f.dades->UsuariVist = kPere;
        f.dades->CarregarDia();
        QStringList versions;
        bool restore = true;
        script.then([&](QDialog &d) {
            auto &w = dynamic_cast<TfrmHistorial &>(d);
            versions = rows(*w.Versions, 3, 1, 2);
            restore = w.bRestaurar->isEnabled();
            return int(QDialog::Rejected);
        });
        f.frm->DBCtrlGrid1->setFilaActual(f.dades->csDiari->locate(QStringLiteral("Hora"), kDeu));
        f.frm->obrirHistorial();
        QVERIFY(versions.isEmpty());
        QVERIFY(!restore);
    }
};

QTEST_MAIN(TstHistorial)

#include "tst_historial.moc"
