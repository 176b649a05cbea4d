/*
 * Tests TDades against a seeded test database. The Fixture commits users, diary lines, a comments
 * row and a contact group, then opens TDades. The tests open its datasets with parameters and
 * compare whole columns. They also check the defaults of appended rows and the codes set on post,
 * the readable texts of constraint refusals, and what happens when the connection fails at
 * start-up. ModalScript answers modal dialogs in the order they appear, and its `shown` list
 * records each one, as "title|text" for message boxes or as the dialog's object name.
 */
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "data/tables/PlainQuery.h"
#include "settings/ConfigDir.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vz;
using test::ModalScript;

namespace {

// The weekly reports run from two days before to four days after this day, so the diary rows on
// kDia and kDia + 2 both fall inside that range and show as "Dimecres" and "Divendres".
const QDate kDia(2026, 12, 9); // a Wednesday

// The kit's data fixture with users, two days of diary, comments and an address book.
struct Fixture : test::DataFixture
{
    // Seeding commits before open(), so every row already exists when fx.dades makes its first
    // query.
    Fixture()
    {
        seed();
        open();
    }

    void seed()
    {
        auto att = owner();
        // All inserts share one transaction, and nothing is seen by other attachments until the
        // commit at the end.
        auto tr = att->begin(false);
        const QString users = QStringLiteral(
            R"(insert into "Usuaris" ("Codi", "Nom", "Pass", "Nivell", "ip", "altres") values (?, ?, 'x', ?, '0.0.0.0', 0))");
        for (const auto &[codi, nom, nivell] :
            { std::tuple { 1, "Montse", 10 }, std::tuple { 2, "Berta", 3 },
                std::tuple { 3, "Carles", 5 }, std::tuple { 4, "Anna", 1 } })
            att->prepare(users).execute(*tr, { codi, QString::fromLatin1(nom), nivell });
        // Berta (2) gets two lines on kDia and one two days later. Carles (3) gets one line on
        // kDia, so filters on user and day each have a row to leave out.
        const QString diari = QStringLiteral(
            R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (?, ?, ?, ?, ?, ?))");
        att->prepare(diari).execute(
            *tr, { 2, kDia, QTime(10, 10), QStringLiteral("Trucar al gestor"), 255, "S" });
        att->prepare(diari).execute(
            *tr, { 2, kDia, QTime(9, 0), QString::fromUtf8("Reunió"), 0, "N" });
        att->prepare(diari).execute(
            *tr, { 2, kDia.addDays(2), QTime(16, 0), QStringLiteral("Factures"), 0, "N" });
        att->prepare(diari).execute(
            *tr, { 3, kDia, QTime(9, 0), QStringLiteral("Altre usuari"), 0, "N" });
        // One comments row, for Berta on kDia. The first alarm is 'S' and the second 'N'.
        att
            ->prepare(QStringLiteral(
                R"(insert into "Cometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2") values (2, ?, 'Primer', 'Segon', 'S', 'N'))"))
            .execute(*tr, { kDia });
        att->prepare(QStringLiteral(
                         R"(insert into "GrupContactes" ("Codi", "Grup") values (-1, 'Clients'))"))
            .execute(*tr);
        // The contact's group comes from max("Codi") rather than the literal -1, so the link holds
        // whatever code the group row was stored with.
        att
            ->prepare(QStringLiteral(
                R"(insert into "Contactes" ("Codi", "Nom", "Grup", "Usuari") values (-1, 'Garcia', (select max("Codi") from "GrupContactes"), 0))"))
            .execute(*tr);
        tr->commit();
    }
};

// Reads one field from every row in the dataset's own order. DisplayRole lets the tests check
// formatted dates and times instead of raw values.
QStringList column(const CachedDataset &ds, const QString &field, int role = Qt::EditRole)
{
    QStringList out;
    const int f = ds.fieldIndex(field);
    for (int r = 0; r < ds.rowCount(); ++r)
        out << ds.data(ds.index(r, f), role).toString();
    return out;
}

} // namespace

// Each test builds its own Fixture, so the tests share no database state.
class TstDades : public QObject
{
    Q_OBJECT

private slots:
    // The settings' data location dialog answers the request for a place, as in the program.
    void initTestCase() { TDades::setDemanarCarpeta(demanarCarpetaDades); }

    void connectsAndReadsTexts()
    {
        Fixture fx;
        QVERIFY(fx.dades->ConAgenda().isOpen());
        QVERIFY(fx.dades->ConAgenda().usesEmbedded()); // no server answers on the default port
        QVERIFY(fx.dades->NomServidor.startsWith(QStringLiteral("localhost/")));
        QCOMPARE(fx.dades->DirServidor, fx.db.folder());
        // The first restriction text is the prefix of duplicate-key refusals, as
        // refusalsInReadableWords shows.
        QCOMPARE(fx.dades->TextosRestriccio.value(0), QStringLiteral("Valor repetit: "));
    }

    void datasetsShowTheirRows()
    {
        Fixture fx;
        TDades &d = *fx.dades;

        d.sdUsuaris->open();
        // Names come back in alphabetical order, not code order: Montse is code 1 but comes last.
        QCOMPARE(column(*d.sdUsuaris, "Nom"), QStringList({ "Anna", "Berta", "Carles", "Montse" }));

        // The result shows these bounds act on "Nivell": levels 3 to 5 give Berta (3) and Carles
        // (5). Codes 3 to 5 would have given Carles and Anna.
        d.sdVisUs->setParam("Codi1", 3);
        d.sdVisUs->setParam("Codi2", 5);
        d.sdVisUs->open();
        QCOMPARE(column(*d.sdVisUs, "Nom"), QStringList({ "Berta", "Carles" }));

        d.sdDiari->setParam("Usuari", 2);
        d.sdDiari->setParam("Dia", kDia);
        d.sdDiari->open();
        // The notes are sorted before comparing, so the test relies only on which rows are
        // returned, not their order.
        QStringList notes = column(*d.sdDiari, "Nota");
        notes.sort();
        QCOMPARE(notes, QStringList({ QString::fromUtf8("Reunió"), "Trucar al gestor" }));

        d.sdComentaris->setParam("Usuari", 2);
        d.sdComentaris->setParam("Dia", kDia);
        d.sdComentaris->open();
        QCOMPARE(d.sdComentaris->rowCount(), 1);
        QCOMPARE(d.sdComentaris->value(0, "Com1").toString(), QStringLiteral("Primer"));
        QCOMPARE(d.sdComentaris->value(0, "Avis1").toString(), QStringLiteral("S"));

        d.sqSetmana->setParam("Usuari", 2);
        d.sqSetmana->setParam("Dia", kDia);
        d.sqSetmana->open();
        QStringList hores;
        // Read forward with next(). Only Berta's two kDia lines come back, in time order. The
        // 16:00 line two days later and Carles's line are not returned.
        while (d.sqSetmana->next())
            hores << d.sqSetmana->value("Hora").toTime().toString("hh:mm");
        QCOMPARE(hores, QStringList({ "09:00", "10:10" }));

        // Both reports get the same range and user. The first gives one row per day that has lines
        // (two days), and the second gives one row per line (three).
        for (CachedDataset *ds : { d.sdInfSetmanal1.get(), d.sdInfSetmanal2.get() }) {
            ds->setParam("DiaI", kDia.addDays(-2));
            ds->setParam("DiaF", kDia.addDays(4));
            ds->setParam("Usuari", 2);
            ds->open();
        }
        QCOMPARE(column(*d.sdInfSetmanal1, "Dia", Qt::DisplayRole),
            QStringList({ "09/12/2026", "11/12/2026" }));
        QCOMPARE(column(*d.sdInfSetmanal1, "DiaS"), QStringList({ "Dimecres", "Divendres" }));
        QCOMPARE(column(*d.sdInfSetmanal2, "Hora", Qt::DisplayRole),
            QStringList({ "09:00", "10:10", "16:00" }));

        // sdGrup is opened before sdCont, and NGrup shows the group's name, "Clients", for the
        // contact's group code.
        d.sdGrup->open();
        d.sdCont->open();
        QCOMPARE(column(*d.sdCont, "NGrup"), QStringList { "Clients" });
    }

    void newRowsAndContactHooks()
    {
        Fixture fx;
        TDades &d = *fx.dades;
        d.sdUsuaris->open();
        const int u = d.sdUsuaris->append();
        QCOMPARE(d.sdUsuaris->value(u, "ip").toString(), QStringLiteral("0.0.0.0"));
        QCOMPARE(d.sdUsuaris->value(u, "Nivell").toInt(), 1);
        QCOMPARE(d.sdUsuaris->value(u, "altres").toInt(), 0);
        // Cancels the appended row, so the test writes no user.
        d.sdUsuaris->cancel();

        d.sdGrup->open();
        const int g = d.sdGrup->append();
        // A new group shows the code -1 until it is posted. After post() it holds a positive code,
        // found by locating its name.
        QCOMPARE(d.sdGrup->value(g, "Codi").toInt(), -1);
        d.sdGrup->setValue(g, "Grup", QStringLiteral("Proveïdors"));
        d.sdGrup->post(); // applied at once
        QCOMPARE(d.sdGrup->changeCount(), 0);
        const int groupCode
            = d.sdGrup->value(d.sdGrup->locate("Grup", QString::fromUtf8("Proveïdors")), "Codi")
                  .toInt();
        QVERIFY(groupCode > 0);

        // Set before the contact is posted. The stored row then has "Usuari" 3, and "Grup" 0
        // because no group was chosen.
        d.UsuariContactes = 3;
        d.sdCont->open();
        const int c = d.sdCont->append();
        d.sdCont->setValue(c, "Nom", QStringLiteral("Puig"));
        d.sdCont->post();
        QCOMPARE(d.sdCont->changeCount(), 0);
        QVERIFY(d.sdCont->value(c, "Codi").toInt() > 0);

        // Reads back through a separate attachment, to prove the contact reached the database and
        // not only the dataset.
        auto att = fx.db.attach();
        auto tr = att->begin(true);
        auto cursor
            = att->prepare(QStringLiteral(
                               R"(select "Grup", "Usuari" from "Contactes" where "Nom" = 'Puig')"))
                  .open(*tr);
        QVERIFY(cursor->next());
        QCOMPARE(cursor->value(0).toInt(), 0);
        QCOMPARE(cursor->value(1).toInt(), 3);
    }

    void refusalsInReadableWords()
    {
        Fixture fx;
        TDades &d = *fx.dades;
        ModalScript script;
        // Four refusals follow, and each message box is closed with OK.
        for (int i = 0; i < 4; ++i)
            script.then(ModalScript::close(QMessageBox::Ok));

        d.sdUsuaris->open();
        const int u = d.sdUsuaris->append();
        // Code 2 is already Berta's. applyUpdates fails and keeps the pending insert (changeCount
        // 1).
        d.sdUsuaris->setValue(u, "Codi", 2);
        d.sdUsuaris->setValue(u, "Nom", QStringLiteral("Repetit"));
        d.sdUsuaris->setValue(u, "Pass", QStringLiteral("x"));
        d.sdUsuaris->post();
        QVERIFY(!d.sdUsuaris->applyUpdates());
        QCOMPARE(d.sdUsuaris->changeCount(), 1);

        // Deleting a user who keeps a diary.
        d.sdUsuaris->cancel();
        // Drops the refused insert before the delete, so the next applyUpdates carries only the
        // removal of Carles, who has a diary line.
        d.sdUsuaris->undoLastChange();
        d.sdUsuaris->remove(d.sdUsuaris->locate("Codi", 3));
        QVERIFY(!d.sdUsuaris->applyUpdates());

        d.sdDiari->setParam("Usuari", 2);
        d.sdDiari->setParam("Dia", kDia);
        d.sdDiari->open();
        const int r = d.sdDiari->append();
        // User 99 does not exist. The diary's foreign key refuses the row with the same constraint
        // text as deleting Carles, which is why the expected list repeats that message.
        for (const auto &[field, value] : { std::pair<const char *, QVariant> { "Usuari", 99 },
                 { "Dia", kDia }, { "Hora", QTime(12, 0) }, { "Avis", "N" } })
            d.sdDiari->setValue(r, field, value);
        d.sdDiari->post();
        QVERIFY(!d.sdDiari->applyUpdates());
        d.sdDiari->undoLastChange();
        // "X" breaks the check that allows only S or N on "Avis", which gives the fourth message.
        d.sdDiari->setValue(0, "Avis", QStringLiteral("X"));
        d.sdDiari->post();
        QVERIFY(!d.sdDiari->applyUpdates());

        const QString error = textIntern(TextIntern::TitolError) + '|';
        QCOMPARE(script.shown,
            QStringList({ error + "Valor repetit: CODI D USUARI REPETIT",
                error + "Dades relacionades: USUARI AMB AGENDA",
                error + "Dades relacionades: USUARI AMB AGENDA",
                error + "Valor no permès: AVIS S O N" }));
    }

    void failedConnectionShowsTheReason_data()
    {
        QTest::addColumn<QString>("server");
        // A null array writes no file. The 8192 'x' bytes make a file that exists but is not a
        // database.
        QTest::addColumn<QByteArray>("file"); // content of AGENDAMORVEL.GDB; null = none
        QTest::addColumn<QString>("reasonKey"); // the program's own words, section "Dades"
        // A missing or unreadable file and an empty server all give Text8. Only a host name that
        // cannot be resolved gives Text9.
        QTest::newRow("missing file") << test::servidorLocal() << QByteArray() << "Text8";
        QTest::newRow("not a database")
            << test::servidorLocal() << QByteArray(8192, 'x') << "Text8";
        QTest::newRow("unknown server") << "no-such-host.invalid" << QByteArray() << "Text9";
        QTest::newRow("empty server") << "" << QByteArray() << "Text8";
    }

    void failedConnectionShowsTheReason()
    {
        QFETCH(QString, server);
        QFETCH(QByteArray, file);
        QFETCH(QString, reasonKey);
        // An empty program folder with the Catalan language, so the reason compared below is the
        // Catalan text.
        test::ProgramFolder program(test::ProgramFolder::Empty);
        QTemporaryDir data;
        program.useLanguage(QStringLiteral("Cat"));
        if (!file.isNull()) {
            QFile f(data.filePath(Connexio::fileName()));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        const QString ini = program.ini();
        program.setDatabase(server, data.path() + '/');
        ModalScript script;
        QString reason;
        QString detail;
        // The error box is shown first and closed. Next comes the data location dialog: its reason
        // and detail labels are read, then it is cancelled.
        script.then(ModalScript::close(QMessageBox::Ok));
        script.then([&](QDialog &d) {
            reason = d.findChild<QLabel *>(QStringLiteral("lbMotiu"))->text();
            detail = d.findChild<QLabel *>(QStringLiteral("lbDetall"))->text();
            d.findChild<QAction *>(QStringLiteral("Cancellar"))->trigger();
            return int(QDialog::Rejected);
        });
        {
            // TDades connects in its constructor. The scope ends before the count of shown
            // dialogs, so destroying it must open no more dialogs.
            TDades dades;
            QVERIFY(!dades.ConAgenda().isOpen());
            QVERIFY(dades.ConnexioAbandonada); // the program ends
            QCOMPARE(script.shown.value(0),
                textIntern(TextIntern::TitolError) + '|' + dades.Missatges.value(0));
            QVERIFY(!dades.ErrorConnexio.isEmpty());
            // Catalan on screen, the engine's English as the detail.
            QCOMPARE(reason, llegirTextos(QStringLiteral("Dades"), { reasonKey }).value(0));
            QVERIFY(!reason.isEmpty());
            QCOMPARE(detail, dades.ErrorConnexio);
        }
        // Exactly the error box and the location dialog, with no dialog left unanswered by the
        // script.
        QCOMPARE(script.shown.size(), 2);
        QVERIFY(script.unexpected.isEmpty());
        // Cancel wrote nothing: the next start tries the same place again.
        QStringList stored;
        LlegirIni(ini, QStringLiteral("Directoris"), { QStringLiteral("Servidor") }, stored);
        QCOMPARE(stored.value(0), server);
    }

    // At start-up the location chosen in the dialog is tried at once: no restart, and no word
    // about the next start. The folder comes from the chooser, as a new user would pick it.
    void aCorrectedLocationIsTriedAtOnce()
    {
        test::TestDb db;
        QTemporaryDir empty;
        // Only the Catalan language file is copied in, and no database location is set, so the
        // first connection fails.
        test::ProgramFolder program(empty.path() + u'/');
        program.copyFromProgram(
            QStringLiteral("Zivera300Cat.lng1"), QStringLiteral("Zivera300.lng1"));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        // The second dialog is the location dialog. Its handler queues an answer for the folder
        // chooser that bTriar opens, picks the folder and accepts.
        script.then([&](QDialog &d) {
            auto &config = dynamic_cast<TfrConfigDir &>(d);
            script.then([&](QDialog &chooser) {
                auto &files = dynamic_cast<QFileDialog &>(chooser);
                // db.folder() ends in a separator. chopped(1) removes it, so QFileInfo splits the
                // path into the parent to show and the folder name to select.
                const QFileInfo folder(db.folder().chopped(1));
                files.setDirectory(folder.path());
                files.selectFile(folder.fileName());
                return int(QDialog::Accepted);
            });
            QTest::mouseClick(config.bTriar, Qt::LeftButton);
            config.Acceptar->trigger();
            return d.result();
        });
        TDades dades;
        QVERIFY(dades.ConAgenda().isOpen());
        QVERIFY(!dades.ConnexioAbandonada);
        // The error box, the location dialog and the chooser appear once each, and no second error
        // follows because the new place connects.
        QCOMPARE(script.shown,
            QStringList({ textIntern(TextIntern::TitolError) + '|' + dades.Missatges.value(0),
                QStringLiteral("frConfigDir"), QStringLiteral("triarCarpeta") }));
        QStringList stored;
        LlegirIni(
            program.ini(), QStringLiteral("Directoris"), { QStringLiteral("DirServ") }, stored);
        // The chosen folder is stored under "DirServ" with its trailing separator, equal to
        // db.folder().
        QCOMPARE(stored.value(0), db.folder());
    }

    // Qt's own buttons and dialogs speak the language of the active language file.
    void qtTextsFollowTheLanguageFile()
    {
        Fixture fx; // Catalan
        // The Catalan file is active, so Qt's "Cancel" is already translated here.
        const QString catala = QCoreApplication::translate("QPlatformTheme", "Cancel");
        QVERIFY2(catala != QLatin1String("Cancel"), qPrintable(catala));
        QVERIFY(fx.program.copyFromProgram(
            QStringLiteral("Zivera300Cas.lng1"), QStringLiteral("Zivera300.lng1")));
        // Reloads Qt's translations after the language file is replaced with the Castilian one.
        QVERIFY(carregarTraduccionsQt());
        QCOMPARE(
            QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancelar"));
        QVERIFY(catala != QStringLiteral("Cancelar"));
    }

    void recErrorText_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // As the rows expect: an FK_ name picks the second prefix, a PK_ name picks the first,
        // underscores become spaces, and the quoted constraint name follows.
        QTest::newRow("foreign key")
            << "violation of FOREIGN KEY constraint \"FK_GRUP_EN_US\" on table \"X\""
            << "E2 GRUP EN US";
        // With no closing quote after the constraint name, only the prefix with its underscore
        // turned to a space is left.
        QTest::newRow("no quote after the prefix") << "constraint PK_SENSE_COMETES on table X"
                                                   << "E1 ";
        // When no constraint prefix is found, the message is returned with underscores turned to
        // spaces ("no_wait" becomes "no wait").
        QTest::newRow("no prefix keeps the message") << "lock conflict on no_wait transaction"
                                                     << "lock conflict on no wait transaction";
    }

    void recErrorText()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(TDades::textRecError(message, { "E1_", "E2_", "E3_" }), text);
    }
};

QTEST_MAIN(TstDades)
#include "tst_dades.moc"
