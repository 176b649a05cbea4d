// The new-contact form on a real database: what Acceptar stores, its refusals, Cancel·lar,
// the group list and the order of its boxes; and the window's Nou around it.
#include "ContactsFixture.h"

#include "contacts/Contactes.h"
#include "contacts/EditCont.h"

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QToolTip>

using namespace vz;
using namespace vz::test;

namespace {

TFrEditCont &form(QDialog &d)
{
    return dynamic_cast<TFrEditCont &>(d);
}

struct Form : ContactsFixture
{
    std::unique_ptr<TFrEditCont> f;
    explicit Form(int usuari = 0, const QString &idioma = QStringLiteral("Cat"))
    {
        program.copyFromProgram(
            QStringLiteral("Zivera300%1.lng1").arg(idioma), QStringLiteral("Zivera300.lng1"));
        dades->sdCont->open();
        f = std::make_unique<TFrEditCont>(*dades->sdCont, *dades->sdGrup, usuari);
        f->show();
        if (!QTest::qWaitForWindowExposed(f.get()))
            qWarning("form not exposed");
        f->activateWindow();
    }
    QList<QVariantList> stored()
    {
        QList<QVariantList> rows = files(
            R"(select "Nom", "Alies", "Empresa", "Correu", "Grup", "Usuari" from "Contactes")");
        for (QVariantList &row : rows) {
            for (QVariant &v : row) {
                if (v.isNull())
                    v = QVariant();
            }
        }
        return rows;
    }
};

} // namespace

class TstEditCont : public QObject
{
    Q_OBJECT

private slots:
    void acceptOnlyName_data();
    void acceptOnlyName();
    void emptyNameRefused();
    void characterTheDatabaseCannotHold();
    void cancelStoresNothing();
    void escapeAsksBeforeDroppingWhatWasTyped();
    void captionLettersWithAlt_data();
    void captionLettersWithAlt();
    void valuesNeverCut_data();
    void valuesNeverCut();
    void phoneBoxesShowANumberWhole();
    void groupList();
    void enterVisitsTheBoxesInOrder();
    void nouFromThePersonalWindow();
    void nouTakesTheKeyboardFromTheGrid();
};

void TstEditCont::acceptOnlyName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("owner");
    QTest::newRow("shared") << "Anna" << 0;
    QTest::newRow("personal") << "Anna" << 7;
    QTest::newRow("spaces only") << "   " << 0;
}

void TstEditCont::acceptOnlyName()
{
    QFETCH(QString, name);
    QFETCH(int, owner);
    Form t(owner);
    QTest::keyClicks(t.f->DBEdit1, name);
    t.f->AcceptarExecute();
    QVERIFY(!t.f->isVisible());
    QCOMPARE(t.stored(),
        (QList<QVariantList> { { name, QVariant(), QVariant(), QVariant(), 0, owner } }));
}

void TstEditCont::emptyNameRefused()
{
    Form t;
    QTest::keyClicks(t.f->DBEdit2, "Puig");
    t.script.then(ModalScript::close(0));
    t.f->AcceptarExecute();
    QCOMPARE(t.script.shown,
        QStringList { textIntern(TextIntern::TitolError) + u'|' + t.text("EditCont", "Text0") });
    QVERIFY(t.f->isVisible());
    QCOMPARE(t.f->DBEdit2->text(), QStringLiteral("Puig"));
    QVERIFY(t.stored().isEmpty());
    QTest::keyClicks(t.f->DBEdit1, "Anna");
    t.f->AcceptarExecute();
    QCOMPARE(t.stored().value(0).mid(0, 2), (QVariantList { "Anna", "Puig" }));
}

void TstEditCont::characterTheDatabaseCannotHold()
{
    Form t;
    QTest::keyClicks(t.f->DBEdit1, "Anna");
    QTest::sendKeyEvent(
        QTest::Click, t.f->DBEdit3, Qt::Key_unknown, QString::fromUtf8("Ω"), Qt::NoModifier);
    QTest::keyClicks(t.f->DBEdit3, "mega");
    QCOMPARE(t.f->DBEdit3->text(), QString::fromUtf8("Ωmega"));
    t.script.then(ModalScript::close(0));
    t.f->AcceptarExecute();
    QCOMPARE(t.script.shown.size(), 1);
    QVERIFY(t.script.shown[0].contains(QString::fromUtf8("Ω")));
    QVERIFY(t.f->isVisible());
    QCOMPARE(QApplication::focusWidget(), t.f->DBEdit3);
    QVERIFY(t.stored().isEmpty());
}

// The buttons' marked letters work with Alt from any box, as in the rest of the program;
// the letter is not typed into the box.
void TstEditCont::captionLettersWithAlt_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("accept");
    QTest::newRow("Acceptar") << "Cat" << true;
    QTest::newRow("Cancel·lar") << "Cat" << false;
    QTest::newRow("Aceptar") << "Cas" << true;
    QTest::newRow("Cancelar") << "Cas" << false;
}

void TstEditCont::captionLettersWithAlt()
{
    QFETCH(QString, language);
    QFETCH(bool, accept);
    Form t(0, language);
    QTest::keyClicks(t.f->DBEdit1, "Anna");
    const QString caption = (accept ? t.f->Acceptar : t.f->Cancellar)->text();
    const int marca = int(caption.indexOf(u'&'));
    QVERIFY(marca >= 0);
    QTest::keyClick(t.f->DBEdit1, caption.at(marca + 1).toLower().toLatin1(), Qt::AltModifier);
    // The button shows itself pressed for a moment first, as under a click.
    QTRY_VERIFY(!t.f->isVisible());
    QCOMPARE(t.f->DBEdit1->text(), QStringLiteral("Anna"));
    QCOMPARE(t.stored().size(), accept ? 1 : 0);
}

// A box takes at most its column's characters and says so; what it shows is what is stored.
void TstEditCont::valuesNeverCut_data()
{
    QTest::addColumn<bool>("paste");
    QTest::newRow("typed") << false;
    QTest::newRow("pasted") << true;
}

void TstEditCont::valuesNeverCut()
{
    QFETCH(bool, paste);
    Form t;
    QTest::keyClicks(t.f->DBEdit1, "Anna");
    const QString llarg = QStringLiteral("93 123 45 67 ext 1234");
    QLineEdit *tel = t.f->DBEdit7;
    tel->setFocus();
    if (paste) {
        QApplication::clipboard()->setText(llarg);
        tel->paste();
        QCOMPARE(tel->text(), QString()); // all or nothing: never its first 15 characters
    } else {
        QTest::keyClicks(tel, llarg);
        QCOMPARE(tel->text(), llarg.left(15));
    }
    QCOMPARE(QToolTip::text(), t.text("EditCont", "Text1").arg(15));
    if (paste)
        QTest::keyClicks(tel, "93 123 45 67");
    t.f->AcceptarExecute();
    QCOMPARE(t.files(R"(select "Tel" from "Contactes")").value(0).value(0).toString(), tel->text());
}

void TstEditCont::phoneBoxesShowANumberWhole()
{
    Form t;
    const QString numero = QStringLiteral("931 234 567");
    for (QLineEdit *box : { t.f->DBEdit7, t.f->DBEdit11, t.f->DBEdit8, t.f->DBEdit14 }) {
        box->setText(numero);
        // With the cursor at the end a box too narrow scrolls its start out of sight; back at
        // the start it shows the start. Whole, the two places are the text's width apart.
        box->setCursorPosition(int(numero.size()));
        const int fi = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        box->setCursorPosition(0);
        const int inici = box->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        QVERIFY2(qAbs(fi - inici - box->fontMetrics().horizontalAdvance(numero)) <= 1,
            qPrintable(box->objectName()));
    }
}

void TstEditCont::cancelStoresNothing()
{
    Form t;
    QTest::keyClicks(t.f->DBEdit1, "Anna");
    t.f->CancellarExecute();
    QVERIFY(!t.f->isVisible());
    QVERIFY(t.stored().isEmpty());
    QCOMPARE(t.dades->sdCont->rowCount(), 0);
    QVERIFY(!t.dades->sdCont->isEditing());
    QCOMPARE(t.dades->sdCont->changeCount(), 0);
}

// Escape, or the window's close button, with a contact typed asks before dropping it; on
// "no" the form stays as it was. An empty form just closes.
void TstEditCont::escapeAsksBeforeDroppingWhatWasTyped()
{
    {
        Form t;
        QTest::keyClicks(t.f->DBEdit1, "Anna");
        t.f->DBEdit3->setFocus();
        QTest::keyClicks(t.f->DBEdit3, "Fusta SL");
        t.script.then(ModalScript::close(QDialog::Rejected));
        QTest::keyClick(t.f->DBEdit3, Qt::Key_Escape);
        QCOMPARE(TextPregunta, t.text("EditCont", "Text2"));
        QVERIFY(t.f->isVisible());
        QCOMPARE(t.f->DBEdit1->text(), QStringLiteral("Anna"));
        t.f->AcceptarExecute();
        QCOMPARE(t.stored().value(0).value(2).toString(), QStringLiteral("Fusta SL"));
    }
    {
        Form t;
        QTest::keyClicks(t.f->DBEdit1, "Berta");
        t.script.then(ModalScript::close(QDialog::Accepted));
        t.f->close();
        QVERIFY(!t.f->isVisible());
        QVERIFY(t.stored().isEmpty());
        QVERIFY(!t.dades->sdCont->isEditing());
    }
    Form t;
    QTest::keyClick(t.f->DBEdit1, Qt::Key_Escape);
    QVERIFY(!t.f->isVisible());
    QVERIFY(t.script.shown.isEmpty());
}

void TstEditCont::groupList()
{
    Form t;
    const int clients = t.grup("Clients");
    t.grup("Proveidors");
    t.dades->sdGrup->refresh();
    t.f.reset();
    t.f = std::make_unique<TFrEditCont>(*t.dades->sdCont, *t.dades->sdGrup, 0);
    t.f->show();
    // No group has code 0: the list starts empty, and the contact still gets group 0 ...
    QCOMPARE(t.f->dbGrup->currentIndex(), -1);
    QCOMPARE(t.f->dbGrup->count(), 2);
    QTest::keyClicks(t.f->DBEdit1, "Sense");
    t.f->AcceptarExecute();
    t.f = std::make_unique<TFrEditCont>(*t.dades->sdCont, *t.dades->sdGrup, 0);
    t.f->show();
    // ... and a chosen group stores its code.
    QTest::keyClicks(t.f->DBEdit1, "Amb");
    t.f->dbGrup->setFocus();
    QTest::keyClick(t.f->dbGrup, Qt::Key_Down); // to the first group
    QCOMPARE(t.f->dbGrup->currentText(), QStringLiteral("Clients"));
    t.f->AcceptarExecute();
    QCOMPARE(t.files(R"(select "Nom", "Grup" from "Contactes" order by "Codi")"),
        (QList<QVariantList> { { "Sense", 0 }, { "Amb", clients } }));
}

void TstEditCont::enterVisitsTheBoxesInOrder()
{
    Form t;
    const QList<QWidget *> ordre { t.f->DBEdit1, t.f->DBEdit2, t.f->DBEdit3, t.f->DBEdit4,
        t.f->DBEdit12, t.f->DBEdit5, t.f->DBEdit13, t.f->DBEdit7, t.f->DBEdit11, t.f->DBEdit8,
        t.f->DBEdit14, t.f->DBEdit9, t.f->dbGrup, t.f->DBEdit10 };
    t.f->DBEdit1->setFocus();
    for (int i = 1; i < ordre.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), ordre[i]);
    }
    // Each box takes as many characters as its column holds.
    for (const auto &[box, n] :
        { std::pair { t.f->DBEdit1, 50 }, { t.f->DBEdit4, 20 }, { t.f->DBEdit5, 10 } }) {
        box->clear();
        QTest::keyClicks(box, QString(n + 5, u'x'));
        QCOMPARE(box->text().size(), n);
    }
}

void TstEditCont::nouFromThePersonalWindow()
{
    ContactsFixture f;
    f.dades->UsuariVist = 5;
    f.contacte("Berta", "B", {}, 0, 5);
    TfrContactesPersonal w;
    w.show();
    f.script.then([](QDialog &d) {
        QTest::keyClicks(form(d).DBEdit1, "Anna");
        QTest::keyClicks(form(d).DBEdit2, "A");
        form(d).AcceptarExecute();
        return int(QDialog::Accepted);
    });
    w.NouExecute();
    QCOMPARE(f.noms(5), (QStringList { "Berta", "Anna" }));
    // The window re-read its book, in its order.
    QCOMPARE(f.dades->sdCont->rowCount(), 2);
    QCOMPARE(f.dades->sdCont->value(0, QStringLiteral("Nom")).toString(), QStringLiteral("Anna"));
}

// On a desktop the form takes the keyboard from the contact grid: the new row it fills is not
// posted by the grid's exit, and what was typed is stored.
void TstEditCont::nouTakesTheKeyboardFromTheGrid()
{
    ContactsFixture f;
    f.contacte("Berta", "B");
    TfrContactes3 w;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.DBGrid1->setFocus();
    QCOMPARE(QApplication::focusWidget(), w.DBGrid1);
    f.script.then([](QDialog &d) {
        d.show();
        d.activateWindow();
        if (!QTest::qWaitForWindowActive(&d))
            qWarning("form not active");
        QTest::keyClicks(QApplication::focusWidget(), "Anna");
        form(d).AcceptarExecute();
        return int(QDialog::Accepted);
    });
    w.NouExecute();
    QCOMPARE(f.noms(0), (QStringList { "Berta", "Anna" }));
    QVERIFY(!w.HiHaCanvis());
    QVERIFY(f.script.unexpected.isEmpty());
}

QTEST_MAIN(TstEditCont)
#include "tst_editcont.moc"
