// The shared and personal contacts windows on a real database: what each book lists, the
// order, rows typed in the grid, closing with pending changes, deleting, e-mail and columns.
#include "ContactsFixture.h"

#include "contacts/ConfigCont.h"
#include "contacts/Contactes.h"
#include "contacts/ModelContactes.h"
#include "contacts/PanelGrups.h"
#include "core/Escriptori.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/FbDatabase.h"
#include "widgets/Finestres.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

using namespace vz;
using namespace vz::test;

namespace {

QStringList columna(ContactsWindow &, const QString &field)
{
    CachedDataset &cont = *Dades()->sdCont;
    QStringList out;
    for (int r = 0; r < cont.rowCount(); ++r)
        out << cont.value(r, field).toString();
    return out;
}

// Shows the window as ObrirFinestra would, without its modal loop.
template <class W> std::unique_ptr<W> obrir()
{
    auto w = std::make_unique<W>();
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        qWarning("window not exposed");
    w->activateWindow();
    return w;
}

} // namespace

class TstContactes : public QObject
{
    Q_OBJECT

private slots:
    void booksAreKeptApart();
    void sortOrders_data();
    void sortOrders();
    void olderDatabaseGetsTheOrderIndexes();
    void sortRefusedWithPendingChange();
    void rowTypedInGridGetsOwnerAndGroup_data();
    void rowTypedInGridGetsOwnerAndGroup();
    void untouchedNewRowGoesAway();
    void escapeInACellRevertsThatCellOnly();
    void rowWithoutANameIsNotStored();
    void unstorableCharacterTypedInGrid();
    void groupChosenInGrid();
    void closeRefusedWhilePending();
    void deleteAsks_data();
    void deleteAsks();
    void clickedRowStaysCurrentAfterResort();
    void deletingGroupWithContactsAsks();
    void groupMail();
    void mailsFileInProgramTemp();
    void mailsFileThatCannotBeWritten();
    void columnsFollowSettings();
    void columnDialogRewritesSettings();
    void groupsNavigator();
};

void TstContactes::booksAreKeptApart()
{
    ContactsFixture f;
    f.contacte("Compartit", "C");
    f.contacte("Meu", "M", {}, 0, 1);
    f.contacte("D'un altre", "A", {}, 0, 2);
    for (const auto &[codi, nom] : { std::pair { 1, "Anna Puig" }, std::pair { 2, "Berta Sala" } })
        f.sql(QStringLiteral(R"(insert into "Usuaris" values (?, ?, 'x', 5, '0.0.0.0', 0))"),
            { codi, nom });
    f.dades->sdVisUs->setParam("Codi1", 0);
    f.dades->sdVisUs->setParam("Codi2", 10);
    f.dades->sdVisUs->open();
    // The title says which book is open, and whose.
    {
        auto w = obrir<TfrContactes3>();
        QCOMPARE(columna(*w, "Nom"), QStringList { "Compartit" });
        QCOMPARE(f.dades->UsuariContactes, 0);
        QCOMPARE(w->windowTitle(), f.text("Contactes", "Text48"));
    }
    {
        auto w = obrir<TfrContactesPersonal>();
        QCOMPARE(columna(*w, "Nom"), QStringList { "Meu" });
        QCOMPARE(f.dades->UsuariContactes, 1);
        QCOMPARE(w->windowTitle(), f.text("Contactes", "Text49").arg("Anna Puig"));
    }
    // Logged in as 1 and showing the diary of 2: the book of 2.
    f.dades->UsuariVist = 2;
    auto w = obrir<TfrContactesPersonal>();
    QCOMPARE(columna(*w, "Nom"), QStringList { "D'un altre" });
    QCOMPARE(f.dades->UsuariContactes, 2);
    QCOMPARE(w->windowTitle(), f.text("Contactes", "Text49").arg("Berta Sala"));
    QVERIFY(w->windowTitle() != f.text("Contactes", "Text48"));
}

void TstContactes::sortOrders_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("names");
    // As people read: accents and letter case aside.
    QTest::newRow("name") << 0
                          << QStringList { QString::fromUtf8("Àlex"), "anna", "Berta", "Xavier" };
    QTest::newRow("alias (at opening)")
        << 1 << QStringList { "Xavier", QString::fromUtf8("Àlex"), "anna", "Berta" };
    // By the group's name, not the order groups were made in; a missing group first.
    QTest::newRow("group") << 13
                           << QStringList { "Xavier", QString::fromUtf8("Àlex"), "anna", "Berta" };
}

void TstContactes::sortOrders()
{
    QFETCH(int, item);
    QFETCH(QStringList, names);
    ContactsFixture f;
    const int zeta = f.grup("Zeta");
    const int alfa = f.grup("Alfa");
    QVERIFY(zeta < alfa);
    f.contacte("anna", QString::fromUtf8("b"), {}, alfa);
    f.contacte("Berta", QString::fromUtf8("Ç"), {}, zeta);
    f.contacte("Xavier", "A", {}, alfa + 1);
    f.contacte(QString::fromUtf8("Àlex"), QString::fromUtf8("áb"), {}, alfa);
    auto w = obrir<TfrContactes3>();
    QCOMPARE(w->ComboBox1->currentIndex(), 1);
    QCOMPARE(w->ComboBox1->count(), 14);
    if (item != 1) {
        w->ComboBox1->setCurrentIndex(item);
        w->ComboBox1Change();
    }
    QCOMPARE(columna(*w, "Nom"), names);
    // The first contact of the order is the current one, in a column on show; a re-read
    // keeps it current.
    QCOMPARE(w->filaActual(), 0);
    QVERIFY(!w->DBGrid1->isColumnHidden(w->DBGrid1->currentIndex().column()));
    w->DBGrid1Enter();
    QCOMPARE(w->filaActual(), 0);
    QVERIFY(!w->DBGrid1->isColumnHidden(w->DBGrid1->currentIndex().column()));
}

// A database made before the order indexes gets them when the program connects, and the
// window's order is the one it had without them.
void TstContactes::olderDatabaseGetsTheOrderIndexes()
{
    ContactsFixture f;
    f.contacte("anna", "a");
    f.contacte(QString::fromUtf8("Àlex"), QString::fromUtf8("Ç"));
    f.contacte("Berta", "b");
    setDades(nullptr);
    f.dades.reset();
    f.sql(QStringLiteral("drop index IX_CONTACTES_NOM_CI"));
    f.sql(QStringLiteral("drop index IX_CONTACTES_ALIES_CI"));
    QVERIFY(!tePas(*f.db.attach(QStringLiteral("SYSDBA")), pas::IndexosContactes));

    f.dades = std::make_unique<TDades>();
    setDades(f.dades.get());
    f.dades->UsuariActiu = 1;
    f.dades->UsuariVist = 1;
    auto w = obrir<TfrContactes3>();
    QVERIFY(tePas(*f.db.attach(QStringLiteral("SYSDBA")), pas::IndexosContactes));
    QCOMPARE(columna(*w, "Nom"), (QStringList { "anna", "Berta", QString::fromUtf8("Àlex") }));
    w->ComboBox1->setCurrentIndex(0);
    w->ComboBox1Change();
    QCOMPARE(columna(*w, "Nom"), (QStringList { QString::fromUtf8("Àlex"), "anna", "Berta" }));
}

void TstContactes::sortRefusedWithPendingChange()
{
    ContactsFixture f;
    f.contacte("Anna", "B");
    f.contacte("Berta", "A");
    auto w = obrir<TfrContactes3>();
    // A change the database refuses stays pending: the order cannot change then.
    f.sql(R"(alter table "Contactes" add constraint CHK_NOM_PROHIBIT check ("Nom" <> 'Prohibit'))");
    ModalScript &script = f.script;
    script.then(ModalScript::close(0)); // the reconcile message
    CachedDataset &cont = *f.dades->sdCont;
    cont.setValue(0, QStringLiteral("Nom"), QStringLiteral("Prohibit"));
    cont.post();
    QCOMPARE(script.shown.size(), 1);
    QVERIFY(script.shown[0].contains(f.text("Dades", "E3")));
    QVERIFY(w->HiHaCanvis());
    script.then(ModalScript::close(0));
    w->ComboBox1->setCurrentIndex(0);
    w->ComboBox1Change();
    QCOMPARE(script.shown.size(), 2);
    QVERIFY(script.shown[1].endsWith(f.text("Contactes", "Text1")));
    QCOMPARE(w->ComboBox1->currentIndex(), 0);
    QCOMPARE(columna(*w, "Alies"), (QStringList { "A", "B" })); // the order stayed
    QVERIFY(script.unexpected.isEmpty());
    cont.undoLastChange();
}

void TstContactes::rowTypedInGridGetsOwnerAndGroup_data()
{
    QTest::addColumn<bool>("personal");
    QTest::newRow("shared") << false;
    QTest::newRow("personal of the viewed user") << true;
}

void TstContactes::rowTypedInGridGetsOwnerAndGroup()
{
    QFETCH(bool, personal);
    ContactsFixture f;
    f.dades->UsuariVist = 3;
    f.contacte("Anna", "A", {}, 0, personal ? 3 : 0);
    std::unique_ptr<ContactsWindow> w;
    if (personal)
        w = obrir<TfrContactesPersonal>();
    else
        w = obrir<TfrContactes3>();
    const int nom = f.dades->sdCont->fieldIndex(QStringLiteral("Nom"));
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, nom));
    // Down past the last row starts a new one with the name cell open.
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QCOMPARE(f.dades->sdCont->rowCount(), 2);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, "Nova");
    QTest::keyClick(editor, Qt::Key_Return);
    // Leaving the grid stores the row.
    w->ComboBox1->setFocus();
    const QList<QVariantList> rows
        = f.files(R"(select "Grup", "Usuari" from "Contactes" where "Nom" = 'Nova')");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toInt(), 0);
    QCOMPARE(rows[0][1].toInt(), personal ? 3 : 0);
    QVERIFY(!w->HiHaCanvis());
}

void TstContactes::untouchedNewRowGoesAway()
{
    ContactsFixture f;
    f.contacte("Anna", "A");
    auto w = obrir<TfrContactes3>();
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, 1));
    QTest::keyClick(w->DBGrid1, Qt::Key_Insert);
    QCOMPARE(f.dades->sdCont->rowCount(), 2);
    // Back to the first row without typing: the new row is dropped, the window may close.
    QWidget *editor = QApplication::focusWidget();
    QTest::keyClick(editor, Qt::Key_Escape);
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, 1));
    QCOMPARE(f.dades->sdCont->rowCount(), 1);
    ModalScript &script = f.script;
    w->SortirExecute();
    QVERIFY(!w->isVisible());
    QVERIFY(script.shown.isEmpty());
    QCOMPARE(f.noms(0), QStringList { "Anna" });
}

// Escape in a cell takes back what was typed in it, never the rest of the row; Escape on the
// grid then drops a new row, as it did.
void TstContactes::escapeInACellRevertsThatCellOnly()
{
    ContactsFixture f;
    f.contacte("Anna", "A");
    auto w = obrir<TfrContactes3>();
    const int nom = f.dades->sdCont->fieldIndex(QStringLiteral("Nom"));
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, nom));
    auto teclejar = [](const char *text) {
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        QTest::keyClicks(editor, text);
    };
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    teclejar("Nova");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    teclejar("B");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    teclejar("Empresa a mitges");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(f.dades->sdCont->rowCount(), 2);
    QCOMPARE(f.dades->sdCont->value(1, QStringLiteral("Nom")).toString(), QStringLiteral("Nova"));
    w->ComboBox1->setFocus();
    QCOMPARE(
        f.files(
            R"(select "Nom" || '|' || "Alies" || '|' || coalesce("Empresa", '') from "Contactes" where "Nom" = 'Nova')"),
        (QList<QVariantList> { { "Nova|B|" } }));

    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(f.dades->sdCont->rowCount() - 1, nom));
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    teclejar("Altra");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(f.dades->sdCont->rowCount(), 3);
    QTest::keyClick(w->DBGrid1, Qt::Key_Escape);
    QCOMPARE(f.dades->sdCont->rowCount(), 2);
    w->ComboBox1->setFocus();
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Nova" }));
}

// A row typed in the grid without a name is refused as the form and the import refuse it:
// said, nothing stored, the name cell open again; with a name it is stored.
void TstContactes::rowWithoutANameIsNotStored()
{
    ContactsFixture f;
    f.contacte("Anna", "A");
    auto w = obrir<TfrContactes3>();
    const int nom = f.dades->sdCont->fieldIndex(QStringLiteral("Nom"));
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, nom));
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, "Sense nom");
    QTest::keyClick(editor, Qt::Key_Return);
    ModalScript &script = f.script;
    script.then(ModalScript::close(QDialog::Accepted));
    w->ComboBox1->setFocus(); // leaving the grid
    QCOMPARE(script.shown.size(), 1);
    QVERIFY2(script.shown[0].endsWith(f.text("Contactes", "Text51")), qPrintable(script.shown[0]));
    QCOMPARE(f.noms(0), QStringList { "Anna" });
    const QModelIndex cell = w->dsCont->index(1, nom);
    QVERIFY(f.dades->sdCont->isEditing());
    QCOMPARE(f.dades->sdCont->editRow(), 1);
    // Sortir says the same and keeps the window.
    script.then(ModalScript::close(QDialog::Accepted));
    w->SortirExecute();
    QVERIFY(w->isVisible());
    QCOMPARE(script.shown.size(), 2);
    QCOMPARE(f.noms(0), QStringList { "Anna" });

    w->DBGrid1->setFocus();
    QVERIFY(w->dsCont->setData(cell, QStringLiteral("Carles")));
    w->ComboBox1->setFocus();
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Carles" }));
    QCOMPARE(script.shown.size(), 2);
}

void TstContactes::unstorableCharacterTypedInGrid()
{
    ContactsFixture f;
    f.contacte("Anna", "A");
    auto w = obrir<TfrContactes3>();
    const QModelIndex cell
        = w->dsCont->index(0, f.dades->sdCont->fieldIndex(QStringLiteral("Alies")));
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(cell);
    w->DBGrid1->edit(cell);
    auto *editor = qobject_cast<QLineEdit *>(w->DBGrid1->indexWidget(cell));
    QVERIFY(editor);
    const QString typed = QString::fromUtf8("Preu 10 Ω net");
    editor->setText(typed);
    ModalScript &script = f.script;
    script.then(ModalScript::close(QDialog::Accepted));
    QTest::keyClick(editor, Qt::Key_Return);
    ESPERAR(script.shown.size() == 1, 5000); // the view commits after the key

    QVERIFY(script.shown[0].contains(QString::fromUtf8("Ω")));
    // Nothing stored, and the typed text is back in its cell with the character selected.
    QCOMPARE(cell.data().toString(), QStringLiteral("A"));
    QLineEdit *again = nullptr;
    ESPERAR((again = qobject_cast<QLineEdit *>(w->DBGrid1->indexWidget(cell))) != nullptr, 5000);
    QCOMPARE(again->text(), typed);
    QCOMPARE(again->selectedText(), QString::fromUtf8("Ω"));
    // The window gets the keyboard back when the box goes: the keys go to that cell.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QCOMPARE(QApplication::focusWidget(), again);
    // Mended, it goes in.
    again->setText(QStringLiteral("Preu 10 euros net"));
    QTest::keyClick(again, Qt::Key_Return);
    ESPERAR(cell.data().toString() == QStringLiteral("Preu 10 euros net"), 5000);
    w->ComboBox1->setFocus();
    QCOMPARE(f.files(R"(select "Alies" from "Contactes")").value(0).value(0).toString(),
        "Preu 10 euros net");
    QVERIFY(script.unexpected.isEmpty());
}

void TstContactes::groupChosenInGrid()
{
    ContactsFixture f;
    f.grup("Clients");
    const int proveidors = f.grup("Proveidors");
    f.contacte("Anna", "A");
    f.dades->sdGrup->refresh();
    auto w = obrir<TfrContactes3>();
    const int ngrup = w->dsCont->columnaGrup();
    QVERIFY(!w->DBGrid1->isColumnHidden(ngrup));
    const QModelIndex cell = w->dsCont->index(0, ngrup);
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(cell);
    w->DBGrid1->edit(cell);
    auto *combo = w->DBGrid1->findChild<QComboBox *>(QStringLiteral("GrupEditor"));
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    combo->setCurrentIndex(combo->findText("Proveidors"));
    QTest::keyClick(combo, Qt::Key_Return);
    ESPERAR(
        cell.data().toString() == QStringLiteral("Proveidors"), 5000); // committed after the key
    w->ComboBox1->setFocus();
    QCOMPARE(f.files(R"(select "Grup" from "Contactes")").value(0).value(0).toInt(), proveidors);
}

void TstContactes::closeRefusedWhilePending()
{
    ContactsFixture f;
    f.contacte("Anna", "A");
    auto w = obrir<TfrContactes3>();
    CachedDataset &cont = *f.dades->sdCont;
    cont.setValue(0, QStringLiteral("Alies"), QStringLiteral("Canviat"));
    ModalScript &script = f.script;
    script.then(ModalScript::close(0));
    w->reject(); // the close box
    QVERIFY(w->isVisible());
    QCOMPARE(script.shown.size(), 1);
    QVERIFY(script.shown[0].endsWith(f.text("Contactes", "Text2")));
    QCOMPARE(f.files(R"(select "Alies" from "Contactes")").value(0).value(0).toString(), "A");
    // Sortir stores first, then closes.
    w->SortirExecute();
    QVERIFY(!w->isVisible());
    QCOMPARE(f.files(R"(select "Alies" from "Contactes")").value(0).value(0).toString(), "Canviat");
    QVERIFY(!cont.isOpen());
    QVERIFY(script.unexpected.isEmpty());
}

void TstContactes::deleteAsks_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Borrar") << "button";
    QTest::newRow("Ctrl+Del in the grid") << "key";
    QTest::newRow("Alt and Borrar's letter") << "alt";
}

void TstContactes::deleteAsks()
{
    QFETCH(QString, how);
    ContactsFixture f;
    f.contacte("Anna", "A");
    f.contacte("Berta", "B");
    auto w = obrir<TfrContactes3>();
    w->DBGrid1->setFocus();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, 1));
    ModalScript &script = f.script;
    auto esborrar = [&] {
        if (how == "key") {
            QTest::keyClick(w->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        } else if (how == "alt") {
            const QString caption = w->Borrar->text(); // "Es&borrar"
            const QChar lletra = caption.at(caption.indexOf(u'&') + 1).toLower();
            const std::size_t abans = script.pending();
            QTest::keyClick(w->DBGrid1, lletra.toLatin1(), Qt::AltModifier);
            // The button shows itself pressed for a moment first, as under a click.
            QTRY_VERIFY(script.pending() < abans);
        } else {
            w->BorrarExecute();
        }
    };
    script.then(ModalScript::close(QDialog::Rejected));
    esborrar();
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Berta" }));
    // The question names the contact.
    QCOMPARE(TextPregunta, f.text("Contactes", "Text37").arg("Anna"));
    // While the question is open another desktop adds a contact that sorts first and the
    // book is read again: the contact asked about goes, not the one now in its place.
    script.then([&](QDialog &) {
        f.contacte("Aaron", "0");
        f.dades->sdCont->refresh();
        return int(QDialog::Accepted);
    });
    esborrar();
    QCOMPARE(f.noms(0), (QStringList { "Berta", "Aaron" }));
    QCOMPARE(script.shown.size(), 2);
    QCOMPARE(script.shown[1], script.shown[0]); // the same question
    QVERIFY(!w->HiHaCanvis());
    QVERIFY(script.unexpected.isEmpty());
}

// The book re-sorts when the grid gets the focus back; the contact clicked to get there is
// the current one afterwards, and the one Borrar deletes.
void TstContactes::clickedRowStaysCurrentAfterResort()
{
    ContactsFixture f;
    f.contacte("Berta", "B", {}, 0, 1);
    f.contacte("Zeta", "Z", {}, 0, 1);
    auto w = obrir<TfrContactesPersonal>();
    w->ComboBox1->setCurrentIndex(0); // by name
    w->ComboBox1Change();
    QCOMPARE(columna(*w, "Nom"), (QStringList { "Berta", "Zeta" }));
    w->DBGrid1->setFocus();
    ESPERAR(w->DBGrid1->hasFocus(), 5000);
    QTest::keyClick(w->DBGrid1, Qt::Key_Insert);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, "Abel");
    QTest::keyClick(editor, Qt::Key_Return);
    // To the group list and back, by clicking Abel's row, still at the end.
    QTest::mouseClick(w->Panel2->DBGrid2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
    ESPERAR(!w->DBGrid1->hasFocus(), 5000);
    QCOMPARE(f.noms(1), (QStringList { "Berta", "Zeta", "Abel" }));
    QCOMPARE(columna(*w, "Nom").value(2), QStringLiteral("Abel"));
    const int nom = Dades()->sdCont->fieldIndex(QStringLiteral("Nom"));
    const QRect fila = w->DBGrid1->visualRect(w->dsCont->index(2, nom));
    QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, fila.center());
    ESPERAR(columna(*w, "Nom") == (QStringList { "Abel", "Berta", "Zeta" }), 5000);
    QTest::qWait(50); // any re-read still queued
    QCOMPARE(Dades()->sdCont->value(w->filaActual(), QStringLiteral("Nom")).toString(),
        QStringLiteral("Abel"));
    f.script.then(ModalScript::close(QDialog::Accepted));
    w->BorrarExecute();
    QCOMPARE(TextPregunta, f.text("Contactes", "Text37").arg("Abel"));
    QCOMPARE(f.noms(1), (QStringList { "Berta", "Zeta" }));
}

// A group with contacts goes only after a question that names it and counts them (in every
// book); its contacts are then left without a group, not with the code of a missing one.
void TstContactes::deletingGroupWithContactsAsks()
{
    ContactsFixture f;
    const int clients = f.grup("Clients");
    const int buit = f.grup("Buit");
    f.contacte("Anna", "A", {}, clients);
    f.contacte("Berta", "B", {}, clients, 1); // another book
    f.dades->sdGrup->refresh();
    auto w = obrir<TfrContactes3>();
    w->Panel2->DBGrid2->setFocus();
    auto fila = [&](int codi) {
        return w->Panel2->dsGrup->index(Dades()->sdGrup->locate(QStringLiteral("Codi"), codi), 1);
    };
    w->Panel2->DBGrid2->setCurrentIndex(fila(clients));
    f.script.then(ModalScript::close(QDialog::Rejected));
    w->Panel2->NavDelete->trigger();
    QCOMPARE(TextPregunta, f.text("Contactes", "Text38").arg("Clients").arg(2));
    QCOMPARE(f.files(R"(select count(*) from "GrupContactes")").value(0).value(0).toInt(), 2);
    QCOMPARE(f.files(R"(select "Grup" from "Contactes" order by "Codi")"),
        (QList<QVariantList> { { clients }, { clients } }));

    f.script.then(ModalScript::close(QDialog::Accepted));
    w->Panel2->DBGrid2->setCurrentIndex(fila(clients));
    w->Panel2->NavDelete->trigger();
    QCOMPARE(f.files(R"(select "Codi" from "GrupContactes")"), (QList<QVariantList> { { buit } }));
    QCOMPARE(f.files(R"(select "Grup" from "Contactes" order by "Codi")"),
        (QList<QVariantList> { { 0 }, { 0 } }));
    QCOMPARE(Dades()->sdGrup->rowCount(), 1);
    ESPERAR(Dades()->sdCont->value(0, QStringLiteral("Grup")).toInt() == 0, 5000);

    // An empty group goes without a question.
    w->Panel2->DBGrid2->setCurrentIndex(fila(buit));
    w->Panel2->NavDelete->trigger();
    QVERIFY(f.files(R"(select "Codi" from "GrupContactes")").isEmpty());
    QVERIFY(f.script.unexpected.isEmpty());
}

void TstContactes::groupMail()
{
    ContactsFixture f;
    const int venda1 = f.grup("Venda");
    const int venda2 = f.grup("Venda");
    const int altres = f.grup("Altres");
    f.contacte("Anna", "1", "anna@x.cat", venda1);
    f.contacte("Berta", "2", "berta@x.cat", altres);
    f.contacte("Carles", "3", "", venda2); // empty e-mail
    f.contacte("Dolors", "4", "dolors@x.cat, d2@y.example", venda2); // two addresses
    f.contacte("Eva", "5", "eva@x.cat", 0); // no group
    f.contacte("Ferran", "6", "ferran@x.cat", 999); // a group that does not exist
    f.contacte("Gina", "7", "gina@x.cat", venda1, 1); // another book
    f.dades->sdGrup->refresh();
    const QString registre = f.fitxer("obert.txt");
    setObridorEscriptori({ "/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", registre });
    ContactsWindow::setDirMails(f.program.path());
    auto w = obrir<TfrContactes3>();
    auto enviar = [&](int fila) {
        QFile::remove(registre);
        w->DBGrid1->setCurrentIndex(w->dsCont->index(fila, 1));
        w->CorreuGrupExecute();
        ESPERAR(QFile::exists(registre) && QFileInfo(registre).size() > 0, 10000);
        QFile r(registre);
        r.open(QIODevice::ReadOnly);
        QFile m(f.fitxer("mails.txt"));
        m.open(QIODevice::ReadOnly);
        return qMakePair(QString::fromUtf8(r.readAll()), m.readAll());
    };
    // Two groups of one name are one group; a field of two addresses gives both.
    const auto venda = enviar(0);
    QCOMPARE(venda.first, QStringLiteral("mailto:anna@x.cat,dolors@x.cat,d2@y.example"));
    QCOMPARE(venda.second, QByteArray("anna@x.cat;\r\ndolors@x.cat;\r\nd2@y.example;\r\n"));
    QCOMPARE(w->filaActual(), 0);
    // Without a group (or with a missing one) there is no group to write to: said, nothing
    // opened.
    for (int fila : { 4, 5 }) {
        QFile::remove(registre);
        w->DBGrid1->setCurrentIndex(w->dsCont->index(fila, 1));
        f.script.then(ModalScript::close(0));
        w->CorreuGrupExecute();
        QCOMPARE(f.script.shown.takeLast(),
            textIntern(TextIntern::TitolAtencio) + u'|' + f.text("Contactes", "Text40"));
        QCOMPARE(w->filaActual(), fila);
    }
    // A group whose members have no address: nobody to write to.
    f.sql(R"(update "Contactes" set "Grup" = ? where "Nom" = 'Carles')", { altres });
    f.sql(R"(update "Contactes" set "Correu" = null where "Nom" = 'Berta')");
    w->DBGrid1Enter();
    ESPERAR(columna(*w, "Correu").value(1).isEmpty(), 5000);
    w->DBGrid1->setCurrentIndex(w->dsCont->index(1, 1));
    f.script.then(ModalScript::close(0));
    w->CorreuGrupExecute();
    QCOMPARE(f.script.shown.takeLast(),
        textIntern(TextIntern::TitolAtencio) + u'|' + f.text("Contactes", "Text41"));
    QVERIFY(!QFile::exists(registre));
    f.script.then(ModalScript::close(0));
    w->CorreuExecute();
    QCOMPARE(f.script.shown.takeLast(),
        textIntern(TextIntern::TitolAtencio) + u'|' + f.text("Contactes", "Text41"));
    w->DBGrid1->setCurrentIndex(w->dsCont->index(4, 1));

    QFile::remove(registre);
    w->CorreuExecute();
    ESPERAR(QFile::exists(registre) && QFileInfo(registre).size() > 0, 10000);
    QFile r(registre);
    r.open(QIODevice::ReadOnly);
    QCOMPARE(r.readAll(), QByteArray("mailto:eva@x.cat"));
    setObridorEscriptori({ "xdg-open" });
    ContactsWindow::setDirMails({});
}

// The list goes to the program's Temp folder, for this account's eyes only, never into the
// folder the program happened to start from.
void TstContactes::mailsFileInProgramTemp()
{
    ContactsFixture f;
    const int g = f.grup("Venda");
    f.contacte("Anna", "1", "anna@x.cat", g);
    f.dades->sdGrup->refresh();
    setObridorEscriptori({ "true" });
    QTemporaryDir inici;
    const QString abans = QDir::currentPath();
    QDir::setCurrent(inici.path());
    auto w = obrir<TfrContactes3>();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, 1));
    w->CorreuGrupExecute();
    QDir::setCurrent(abans);
    setObridorEscriptori({ "xdg-open" });
    QVERIFY(!QFile::exists(QDir(inici.path()).filePath("mails.txt")));
    QFile mails(f.dades->DirAplicacio + QStringLiteral("Temp/mails.txt"));
    QVERIFY(mails.open(QIODevice::ReadOnly));
    QCOMPARE(mails.readAll(), QByteArray("anna@x.cat;\r\n"));
    QCOMPARE(mails.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
}

void TstContactes::mailsFileThatCannotBeWritten()
{
    ContactsFixture f;
    f.contacte("Anna", "1", "anna@x.cat", f.grup("Venda"));
    f.dades->sdGrup->refresh();
    setObridorEscriptori({ "true" });
    // A folder that cannot be made: a file stands where its parent would be.
    QFile fitxer(f.fitxer("fitxer"));
    QVERIFY(fitxer.open(QIODevice::WriteOnly));
    fitxer.close();
    ContactsWindow::setDirMails(f.fitxer("fitxer/carpeta"));
    auto w = obrir<TfrContactes3>();
    w->DBGrid1->setCurrentIndex(w->dsCont->index(0, 1));
    ModalScript &script = f.script;
    script.then(ModalScript::close(0));
    w->CorreuGrupExecute();
    QCOMPARE(script.shown.size(), 1);
    QVERIFY2(script.shown[0].contains(QStringLiteral("mails.txt")), qPrintable(script.shown[0]));
    setObridorEscriptori({ "xdg-open" });
    ContactsWindow::setDirMails({});
}

void TstContactes::columnsFollowSettings()
{
    ContactsFixture f;
    QStringList values;
    for (int i = 1; i <= 14; ++i)
        values << "True";
    values[0] = "False"; // Nom
    values[2] = "garbage"; // Empresa: unreadable, shown
    values[5] = "0"; // CP
    values[7] = "-3"; // Tel
    values[13] = "fALSE"; // the group name
    EscriureIni(f.ini(), "ConfigCont", clausNumerades("Co", 1, 13),
        values.mid(0, 13)); // Co14 kept out first
    EscriureIni(f.ini(), "ConfigCont", { "Co14" }, QStringList { values[13] });
    auto w = obrir<TfrContactes3>();
    auto oculta = [&](const char *field) {
        return w->DBGrid1->isColumnHidden(f.dades->sdCont->fieldIndex(QLatin1String(field)));
    };
    QVERIFY(oculta("Nom"));
    QVERIFY(!oculta("Empresa"));
    QVERIFY(oculta("CP"));
    QVERIFY(!oculta("Tel"));
    QVERIFY(oculta("NGrup"));
    QVERIFY(oculta("Codi"));
    QVERIFY(oculta("Grup"));
    QVERIFY(oculta("Usuari"));
    QCOMPARE(w->DBGrid1->columnWidth(f.dades->sdCont->fieldIndex("Carrec")), 90);
    // A phone number shows whole whatever the font; row headers carry no numbers to cut.
    const int tel = f.dades->sdCont->fieldIndex("Tel");
    QVERIFY(w->DBGrid1->columnWidth(tel) >= 62);
    QVERIFY(
        w->DBGrid1->columnWidth(tel) > w->DBGrid1->fontMetrics().horizontalAdvance("000 000 000"));
    QVERIFY(w->dsCont->headerData(0, Qt::Vertical).toString().isEmpty());
    QCOMPARE(w->dsCont->headerData(f.dades->sdCont->fieldIndex("Alies"), Qt::Horizontal).toString(),
        f.text("Contactes", "Co10"));

    // The dialog, unticking everything: no data column is left.
    ModalScript &script = f.script;
    script.then([](QDialog &d) {
        for (QCheckBox *box : dynamic_cast<TFrConfigCont &>(d).CB)
            box->setChecked(false);
        return int(QDialog::Rejected);
    });
    w->ConfigExecute();
    for (int c = 0; c < f.dades->sdCont->fieldCount(); ++c)
        QVERIFY(w->DBGrid1->isColumnHidden(c));
}

void TstContactes::columnDialogRewritesSettings()
{
    ContactsFixture f;
    EscriureIni(f.ini(), "ConfigCont", { "Co1", "Co2", "Co3" }, QStringList { "0", "1", "TRUE" });
    {
        TFrConfigCont dialog(f.ini());
        QCOMPARE(dialog.windowTitle(), f.text("ConfigCont", "Co0"));
        QVERIFY(!dialog.CB[0]->isChecked());
        QVERIFY(dialog.CB[1]->isChecked());
        QVERIFY(dialog.CB[13]->isChecked()); // missing: shown
        dialog.show();
        dialog.close();
    }
    QStringList values;
    LlegirIni(f.ini(), "ConfigCont", clausNumerades("Co", 1, 14), values);
    QCOMPARE(values.mid(0, 4), (QStringList { "False", "True", "True", "True" }));
    QCOMPARE(values.count("True"), 13);
}

void TstContactes::groupsNavigator()
{
    ContactsFixture f;
    f.grup("Clients");
    f.contacte("Anna", "A", {}, 1);
    f.dades->sdGrup->refresh();
    auto w = obrir<TfrContactes3>();
    QVERIFY(!w->Panel2->DBNavigator1->isEnabled());
    w->Panel2->DBGrid2->setFocus();
    QVERIFY(w->Panel2->DBNavigator1->isEnabled());
    w->Panel2->NavInsert->trigger();
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    QVERIFY(editor);
    QTest::keyClicks(editor, "Proveidors");
    w->Panel2->NavPost->trigger();
    QCOMPARE(f.files(R"(select "Grup" from "GrupContactes" order by "Codi")"),
        (QList<QVariantList> { { "Clients" }, { "Proveidors" } }));
    // Deleting a group (after its question) leaves its contacts, without a group.
    w->Panel2->DBGrid2->setCurrentIndex(w->Panel2->dsGrup->index(0, 1));
    f.script.then(ModalScript::close(QDialog::Accepted));
    w->Panel2->NavDelete->trigger();
    QCOMPARE(TextPregunta, f.text("Contactes", "Text39").arg("Clients"));
    QCOMPARE(f.files(R"(select "Grup" from "GrupContactes")"),
        (QList<QVariantList> { { "Proveidors" } }));
    QCOMPARE(f.files(R"(select "Grup" from "Contactes")"), (QList<QVariantList> { { 0 } }));
    w->DBGrid1->setFocus();
    QVERIFY(!w->Panel2->DBNavigator1->isEnabled());
    QCOMPARE(f.noms(0), QStringList { "Anna" });
    QCOMPARE(w->dsCont->index(0, w->dsCont->columnaGrup()).data().toString(), QString());
}

QTEST_MAIN(TstContactes)
#include "tst_contactes.moc"
