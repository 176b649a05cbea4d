// The users list and the user edit form on a real database.
#include "UsersFixture.h"

#include "users/EditUsuaris.h"
#include "users/Usuaris.h"
#include "widgets/Continuar.h"

#include <QAction>
#include <QTableView>

using namespace vz;
using namespace vz::test;

namespace {

// Queries by user code, run through the fixture's valor. A null result means no stored row has
// that code, and the tests use this to tell what has reached the database from what is still only
// in the dataset.
const QString kPassDe = QStringLiteral(R"(select "Pass" from "Usuaris" where "Codi" = ?)");
const QString kNomDe = QStringLiteral(R"(select "Nom" from "Usuaris" where "Codi" = ?)");

// The fixture plus the users list. The 536-pixel height is where the 19 grid rows expected in
// listShowsEveryUser come from (536 div 28).
struct Llista : UsersFixture
{
    TfrmUsuaris frame;

    Llista()
    {
        frame.resize(700, 536);
        frame.Mostrar();
    }

    // Double-clicks the user's row; `pas` works the form that opens.
    void editar(const QString &nom, ModalScript &script, ModalScript::Step pas)
    {
        // locate gives -1 for an unknown name. QVERIFY here only leaves editar; the failure is
        // still recorded against the calling test.
        const int fila = dades->sdUsuaris->locate(QStringLiteral("Nom"), nom);
        QVERIFY(fila >= 0);
        frame.DBC->selectRow(fila);
        // The step has to be queued before the click. The form opens modally inside the double
        // click, and the script works it as its next step.
        script.then(std::move(pas));
        const QPoint at = frame.DBC->visualRect(frame.DBC->currentIndex()).center();
        // Qt's item views take a double click only after a press on the same item.
        QTest::mouseClick(frame.DBC->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(frame.DBC->viewport(), Qt::LeftButton, {}, at);
    }

    // Reads text number `index` of EditUsuaris, or an empty string while the users dataset is
    // missing. Text 0 is compared with the delete question, text 1 with the code-zero message, and
    // text 2 is the required-field pattern filled with the field's label through %1.
    QString text(int index) const
    {
        return dades->sdUsuaris
            ? llegirTextos(QStringLiteral("EditUsuaris"), { QStringLiteral("Text%1").arg(index) })
                  .value(0)
            : QString();
    }
};

// The reference cast throws std::bad_cast if the dialog that opened is not the edit form. A wrong
// dialog therefore stops the step instead of being worked on.
TFrEditUsuaris &form(QDialog &d)
{
    return dynamic_cast<TFrEditUsuaris &>(d);
}

// Clears the box through select-all and a Delete key, then types the text key by key, so the form
// gets edits as a person makes them. An empty text leaves the box empty, as the empty-code row of
// requiredFields needs.
void teclejar(QLineEdit *box, const QString &text)
{
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    QTest::keyClicks(box, text);
}

// Answers the continue box: BitBtn2 when `si`, otherwise BitBtn1. The dialog's result goes back to
// the script.
ModalScript::Step respondre(bool si)
{
    return [si](QDialog &d) {
        auto &dialog = dynamic_cast<TFrContinuar &>(d);
        QTest::mouseClick(si ? dialog.BitBtn2 : dialog.BitBtn1, Qt::LeftButton);
        return d.result();
    };
}

} // namespace

class TstUsuaris : public QObject
{
    Q_OBJECT

private slots:
    void listShowsEveryUser()
    {
        Llista l;
        // The fixture stores eight users. The name column is shown and the password column hidden,
        // and hiding the page closes the users dataset.
        QCOMPARE(l.frame.DBC->model()->rowCount(), 8);
        QCOMPARE(l.frame.filesGraella(), 19); // 536 div 28
        const int nom = l.dades->sdUsuaris->fieldIndex(QStringLiteral("Nom"));
        const int pass = l.dades->sdUsuaris->fieldIndex(QStringLiteral("Pass"));
        QVERIFY(!l.frame.DBC->isColumnHidden(nom));
        QVERIFY(l.frame.DBC->isColumnHidden(pass));
        l.frame.Amagar();
        QVERIFY(!l.dades->sdUsuaris->isOpen());
    }

    void newUserIsStoredWhenTheFormCloses()
    {
        Llista l;
        ModalScript script;
        bool abansDeTancar = true;
        bool amagada = false;
        QStringList perDefecte;
        l.editar(QStringLiteral("Anna"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            // The stored password is never shown.
            amagada = f.DBEdit3->echoMode() == QLineEdit::Password && f.DBEdit3->text().isEmpty();
            f.Nou->trigger();
            perDefecte = QStringList { f.DBEdit1->text(), f.DBEdit4->text(), f.DBEdit5->text(),
                f.DBEdit6->text() };
            teclejar(f.DBEdit1, QStringLiteral("12"));
            teclejar(f.DBEdit2, QStringLiteral("Pau"));
            teclejar(f.DBEdit3, QStringLiteral("Nova-1"));
            teclejar(f.DBEdit4, QStringLiteral("1"));
            // Another new row posts this one to the change log; the database has nothing yet.
            f.Nou->trigger();
            // Still null here, because the posted row is only in the change log until the form
            // closes.
            abansDeTancar = l.valor(kNomDe, { 12 }).isNull();
            f.Cancellar->trigger(); // drops the empty row, applies the rest
            return d.result();
        });
        QVERIFY(script.unexpected.isEmpty());
        QVERIFY(amagada);
        QCOMPARE(perDefecte, QStringList({ "", "1", "0.0.0.0", "0" }));
        QVERIFY(abansDeTancar);
        QCOMPARE(l.valor(kNomDe, { 12 }).toString(), QStringLiteral("Pau"));
        // The password is stored as a hash that verifyPassword checks against the typed text.
        QVERIFY(verifyPassword(l.valor(kPassDe, { 12 }).toString(), QStringLiteral("Nova-1")));
        QVERIFY(l.dades->sdUsuaris->locate(QStringLiteral("Nom"), QStringLiteral("Pau")) >= 0);
        // Nothing is left in the log, so every posted row was applied.
        QCOMPARE(l.dades->sdUsuaris->changeCount(), 0);
    }

    void passwordBox_data()
    {
        QTest::addColumn<QString>("nova");
        // An empty password box means the row keeps the fixture's common hash.
        QTest::newRow("left empty keeps the hash") << QString();
        QTest::newRow("filled stores a new hash") << QStringLiteral("Canviada9");
    }

    void passwordBox()
    {
        QFETCH(QString, nova);
        Llista l;
        ModalScript script;
        l.editar(QStringLiteral("Anna"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            teclejar(f.DBEdit2, QStringLiteral("Anna Maria"));
            if (!nova.isEmpty())
                teclejar(f.DBEdit3, nova);
            f.Acceptar->trigger();
            return d.result();
        });
        // Code 4 is Anna's row. The name change is stored whichever way the password box was left.
        QCOMPARE(l.valor(kNomDe, { 4 }).toString(), QStringLiteral("Anna Maria"));
        const QString hash = l.valor(kPassDe, { 4 }).toString();
        if (nova.isEmpty())
            QCOMPARE(hash, hashComu());
        else
            QVERIFY(verifyPassword(hash, nova) && !verifyPassword(hash, kContrasenya));
    }

    void deleting_data()
    {
        QTest::addColumn<bool>("si");
        QTest::addColumn<bool>("desfer");
        QTest::addColumn<bool>("esborrat");
        QTest::newRow("no") << false << false << false;
        QTest::newRow("yes") << true << false << true;
        QTest::newRow("yes, then undo") << true << true << false;
    }

    void deleting()
    {
        QFETCH(bool, si);
        QFETCH(bool, desfer);
        QFETCH(bool, esborrat);
        Llista l;
        ModalScript script;
        QString mostrat;
        l.editar(QStringLiteral("Carles"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            // Queued inside the form's step because the continue box opens from Borrar, while the
            // form is already showing. That is why it is entry 1 in shown, after the form.
            script.then(respondre(si));
            f.Borrar->trigger();
            if (desfer)
                f.Desfer->trigger();
            // Read after any undo: when the row survives, the form still shows Carles.
            mostrat = f.DBEdit2->text();
            f.Sortir->trigger();
            return d.result();
        });
        QCOMPARE(script.shown.value(1), QStringLiteral("FrContinuar"));
        QCOMPARE(TextPregunta, l.text(0));
        // The row with code 3 is gone only when the answer was yes and no undo followed.
        QCOMPARE(l.valor(kNomDe, { 3 }).isNull(), esborrat);
        if (!esborrat)
            QCOMPARE(mostrat, QStringLiteral("Carles"));
    }

    void codeZeroCannotBeClosed()
    {
        Llista l;
        ModalScript script;
        bool obert = false;
        l.editar(QStringLiteral("Zero"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            script.then(ModalScript::close(QMessageBox::Ok));
            // With code 0, Sortir shows a message and keeps the form open. After the code is
            // changed to 20, the same action closes the form.
            f.Sortir->trigger();
            obert = d.isVisible();
            teclejar(f.DBEdit1, QStringLiteral("20"));
            f.Sortir->trigger();
            return d.result();
        });
        QVERIFY(obert);
        // A message entry in shown ends with '|' followed by its text, here text 1 of EditUsuaris.
        // Exactly two entries means the second Sortir raised nothing.
        QVERIFY(script.shown.value(1).endsWith(QLatin1Char('|') + l.text(1)));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(l.valor(kNomDe, { 20 }).toString(), QStringLiteral("Zero"));
        // The row moved from code 0 to 20 rather than being copied.
        QVERIFY(l.valor(kNomDe, { 0 }).isNull());
    }

    void requiredFields_data()
    {
        QTest::addColumn<QString>("codi");
        QTest::addColumn<QString>("contrasenya");
        QTest::addColumn<QString>("camp");
        QTest::newRow("empty code") << ""
                                    << "Clau-1"
                                    << "Codi d'usuari";
        QTest::newRow("no password for a new user") << "13"
                                                    << ""
                                                    << "Contrasenya nova";
    }

    // Checked when the row is posted, before any rule of the form.
    void requiredFields()
    {
        QFETCH(QString, codi);
        QFETCH(QString, contrasenya);
        QFETCH(QString, camp);
        Llista l;
        ModalScript script;
        bool editant = false;
        l.editar(QStringLiteral("Anna"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            f.Nou->trigger();
            // Row "empty code" leaves the code box empty. Row "no password for a new user" fills
            // the code but not the password, and `camp` is the label the message should name.
            teclejar(f.DBEdit1, codi);
            teclejar(f.DBEdit2, QStringLiteral("Sense"));
            teclejar(f.DBEdit3, contrasenya);
            script.then(ModalScript::close(QMessageBox::Ok));
            f.Acceptar->trigger();
            // After the refusal the form stays open and the row is still being edited, so the
            // check runs before the form's own rules close anything.
            editant = d.isVisible() && l.dades->sdUsuaris->isEditing();
            // Cancelling then drops the half-typed row: nothing is stored under 13, and no "Sense"
            // is left in the list.
            f.Cancellar->trigger();
            return d.result();
        });
        QVERIFY(editant);
        QCOMPARE(script.shown.size(), 2);
        QVERIFY(script.shown.value(1).endsWith(l.text(2).arg(camp)));
        QVERIFY(l.valor(kNomDe, { 13 }).isNull());
        QCOMPARE(l.dades->sdUsuaris->locate(QStringLiteral("Nom"), QStringLiteral("Sense")), -1);
    }

    // A new user typed in full and then cancelled leaves no trace in the list or the database.
    void cancelledNewUserLeavesTheList_data()
    {
        QTest::addColumn<bool>("escapada");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Esc") << true;
    }
    void cancelledNewUserLeavesTheList()
    {
        QFETCH(bool, escapada);
        Llista l;
        ModalScript script;
        const int abans = l.frame.DBC->model()->rowCount();
        int durant = 0;
        l.editar(QStringLiteral("Anna"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            f.Nou->trigger();
            teclejar(f.DBEdit1, QStringLiteral("14"));
            teclejar(f.DBEdit2, QStringLiteral("Cancel"));
            teclejar(f.DBEdit3, QStringLiteral("Clau-3"));
            // One row more in the grid while typing shows the new row lives in the dataset before
            // it is posted.
            durant = l.frame.DBC->model()->rowCount();
            if (escapada)
                QTest::keyClick(f.DBEdit3, Qt::Key_Escape);
            else
                f.Cancellar->trigger();
            return d.result();
        });
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(durant, abans + 1);
        QCOMPARE(l.frame.DBC->model()->rowCount(), abans);
        QCOMPARE(l.dades->sdUsuaris->locate(QStringLiteral("Nom"), QStringLiteral("Cancel")), -1);
        QVERIFY(l.valor(kNomDe, { 14 }).isNull());
        QCOMPARE(l.dades->sdUsuaris->changeCount(), 0);
    }

    void duplicateCodeIsReportedAndKept()
    {
        Llista l;
        ModalScript script;
        l.editar(QStringLiteral("Anna"), script, [&](QDialog &d) {
            TFrEditUsuaris &f = form(d);
            f.Nou->trigger();
            // Code 1 already belongs to Montse, so the posted row clashes with the database's
            // restriction when the changes are applied.
            teclejar(f.DBEdit1, QStringLiteral("1"));
            teclejar(f.DBEdit2, QStringLiteral("Doble"));
            teclejar(f.DBEdit3, QStringLiteral("Clau-2"));
            script.then(ModalScript::close(QMessageBox::Ok)); // the reconcile report
            f.Acceptar->trigger();
            return d.result();
        });
        QCOMPARE(script.shown.size(), 2);
        // The report holds the dataset's first restriction text and the restriction's own name in
        // capitals.
        QVERIFY(script.shown.value(1).contains(l.dades->TextosRestriccio.value(0)));
        QVERIFY(script.shown.value(1).contains(QStringLiteral("CODI D USUARI REPETIT")));
        QVERIFY(l.frame.FrEditUsuaris == nullptr); // the form closed all the same
        // The refused row stays in the change log, and the database keeps Montse under code 1.
        QCOMPARE(l.dades->sdUsuaris->changeCount(), 1);
        QCOMPARE(l.valor(kNomDe, { 1 }).toString(), QStringLiteral("Montse"));
        // Leaving the page drops what could not be stored.
        l.frame.Amagar();
        l.frame.Mostrar();
        QCOMPARE(l.dades->sdUsuaris->locate(QStringLiteral("Nom"), QStringLiteral("Doble")), -1);
    }
};

QTEST_MAIN(TstUsuaris)
#include "tst_usuaris.moc"
