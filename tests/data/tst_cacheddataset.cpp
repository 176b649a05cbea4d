/*
 * Tests CachedDataset against a fresh test database per test. init stores two users and three
 * diary rows for user 1, two on kDia and one the day after, and diari() opens a dataset on user
 * 1's kDia rows keyed by Usuari, Dia and Hora. Edits are posted into a change log held by the
 * dataset and reach the table only through applyUpdates. Tests check this with storedNotes and Sql
 * queries made straight on the attachment. A refused apply is reported through the reconcile
 * handler and keeps the log, and hooks, look-ups, fetch size and batched inserts are exercised on
 * the contact and group tables.
 */
#include "data/tables/CachedDataset.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QAbstractItemModelTester>
#include <QDataWidgetMapper>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using vz::CachedDataset;
namespace fb = vz::fb;
using vz::test::Sql;

namespace {

// The named parameters :Usuari and :Dia are set by diari() before it opens.
const QString kDiariSql = QStringLiteral(
    "select \"Usuari\", \"Dia\", \"Hora\", \"Nota\", \"Color\", \"Avis\" from \"Diari\" "
    "where \"Usuari\"= :Usuari and \"Dia\"= :Dia");
const QString kGrupSql = QStringLiteral("select \"Codi\", \"Grup\" from \"GrupContactes\"");
const QString kContSql = QStringLiteral(
    "SELECT \"Codi\", \"Nom\", \"Alies\", \"Empresa\", \"Carrec\", \"Adreca\", CP, \"Poblacio\", "
    "\"Tel\", \"Fax\", \"Mob\", \"TelCasa\", \"Correu\", \"Web\", \"Grup\", \"Usuari\" "
    "FROM \"Contactes\"");
const QDate kDia(2024, 3, 12);

QTime hm(int h, int m)
{
    return QTime(h, m);
}

// The notes of the day as the database holds them, by time.
QMap<QTime, QString> storedNotes(fb::Attachment &att)
{
    QMap<QTime, QString> notes;
    const auto rows = Sql::rows(att,
        QStringLiteral("select \"Hora\", \"Nota\" from \"Diari\" "
                       "where \"Usuari\" = 1 and \"Dia\" = ?"),
        { kDia });
    for (const QVariantList &r : rows)
        notes.insert(r[0].toTime(), r[1].toString());
    return notes;
}

// Records the last reconcile call. row starts at -2 so that a call with -1, a row no longer in the
// dataset, can be told apart from no call at all. Tests pass it through std::ref so the dataset
// calls this object rather than a copy.
struct Reconcile
{
    int calls = 0;
    int row = -2;
    QString message;
    void operator()(const fb::DbError &e, int r)
    {
        ++calls;
        row = r;
        message = e.message();
    }
};

} // namespace

class TestCachedDataset : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Every test gets its own database, so no change survives into the next.
        m_db = std::make_unique<vz::test::TestDb>();
        m_att = m_db->attach();
        const QString user = QStringLiteral(
            "insert into \"Usuaris\" (\"Codi\", \"Nom\", \"Pass\", \"Nivell\", \"ip\", \"altres\") "
            "values (?, ?, 'x', 1, '0.0.0.0', 0)");
        // Two users exist so that refusedDeleteAndVanishedRow has a user that holds diary rows,
        // and so that hooksRunAroundPost can store a contact for user 2.
        Sql::exec(*m_att, user, { 1, QStringLiteral("Anna") });
        Sql::exec(*m_att, user, { 2, QStringLiteral("Pere") });
        const QString line = QStringLiteral("insert into \"Diari\" values (1, ?, ?, ?, ?, ?)");
        Sql::exec(*m_att, line,
            { kDia, hm(9, 0), QStringLiteral("Trucar al gestor"), 255, QStringLiteral("S") });
        Sql::exec(
            *m_att, line, { kDia, hm(10, 0), QStringLiteral("Reunió"), 0, QStringLiteral("N") });
        Sql::exec(*m_att, line,
            { kDia.addDays(1), hm(9, 0), QStringLiteral("Demà"), 0, QStringLiteral("N") });
    }

    void cleanup()
    {
        // The attachment goes before the TestDb whose temporary folder holds the database file.
        m_att.reset();
        m_db.reset();
    }

    void openReadsTheSelectWithItsParams()
    {
        auto ds = diari();
        // The field names come from the select list, in its order.
        QCOMPARE(
            ds->fieldNames(), (QStringList { "Usuari", "Dia", "Hora", "Nota", "Color", "Avis" }));
        QCOMPARE(ds->rowCount(), 2);
        // fieldIndex matches without regard to case.
        QCOMPARE(ds->fieldType(ds->fieldIndex(QStringLiteral("hora"))), QMetaType::QTime);
        // Nota's length of 100 is the width that textIsCutToTheColumnWidth relies on.
        QCOMPARE(ds->fieldLength(ds->fieldIndex(QStringLiteral("Nota"))), 100);
        const int row = ds->locate(QStringLiteral("Hora"), hm(10, 0));
        QVERIFY(row >= 0);
        QCOMPARE(ds->value(row, QStringLiteral("Nota")).toString(), QStringLiteral("Reunió"));
        QCOMPARE(ds->locate(QStringLiteral("Hora"), hm(11, 0)), -1);
        // A value that does not convert to the field's type finds nothing rather than throwing.
        QCOMPARE(ds->locate(QStringLiteral("Color"), QStringLiteral("not a number")), -1);

        ds->setDisplayFormat(QStringLiteral("Hora"), QStringLiteral("hh:mm"));
        const QModelIndex hora = ds->index(row, 2);
        // The display format changes only DisplayRole; EditRole still gives the QTime.
        QCOMPARE(ds->data(hora, Qt::DisplayRole), QVariant(QStringLiteral("10:00")));
        QCOMPARE(ds->data(hora, Qt::EditRole), QVariant(hm(10, 0)));
        QCOMPARE(ds->headerData(3, Qt::Horizontal), QVariant(QStringLiteral("Nota")));

        // New parameters take effect when the select runs again.
        ds->setParam(QStringLiteral("DIA"), kDia.addDays(1));
        QVERIFY(ds->refresh());
        QCOMPARE(ds->rowCount(), 1);
        QCOMPARE(ds->value(0, QStringLiteral("Nota")).toString(), QStringLiteral("Demà"));
    }

    void changeLogFollowsPostCancelRemoveUndo()
    {
        auto ds = diari();
        QAbstractItemModelTester tester(
            ds.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Copies every value of every row, so the state after the undos can be compared with the
        // state as loaded.
        const auto snapshot = [&ds] {
            QList<QVariantList> rows;
            for (int r = 0; r < ds->rowCount(); ++r) {
                QVariantList row;
                for (int f = 0; f < ds->fieldCount(); ++f)
                    row.append(ds->value(r, f));
                rows.append(row);
            }
            return rows;
        };
        const auto loaded = snapshot();

        ds->setValue(0, QStringLiteral("Nota"), QStringLiteral("changed"));
        // cancel drops an unposted edit; setValue alone had started it on row 0.
        ds->cancel();
        QCOMPARE(snapshot(), loaded);
        ds->edit(0);
        ds->post(); // nothing changed, nothing logged
        QCOMPARE(ds->changeCount(), 0);

        ds->setValue(0, QStringLiteral("Nota"), QStringLiteral("first"));
        // The Nota edit of row 0 is posted when row 1 starts being edited, making one change.
        ds->setValue(1, QStringLiteral("Color"), 7); // editing another row posts the first
        QCOMPARE(ds->changeCount(), 1);
        ds->remove(0);
        // remove posts row 1's pending Color edit (2) and then logs the delete (3).
        QCOMPARE(ds->changeCount(), 3);
        QCOMPARE(ds->rowCount(), 1);
        const int added = ds->append();
        ds->setValue(added, QStringLiteral("Hora"), hm(12, 0));
        ds->post();
        // This row stays unposted, so the log still holds four changes.
        ds->append(); // dropped by the undo below, never logged
        QCOMPARE(ds->changeCount(), 4);

        // One undo drops the unposted row and then the last logged change, the posted append,
        // leaving 1 row.
        QVERIFY(ds->undoLastChange()); // the unposted row goes, then the added one
        QCOMPARE(ds->rowCount(), 1);
        QVERIFY(ds->undoLastChange()); // the deleted row comes back where it was
        QCOMPARE(ds->rowCount(), 2);
        // Undos run in reverse order: the delete first, then the Color edit, then the Nota edit.
        // Each step restores values from the log.
        QCOMPARE(ds->value(0, QStringLiteral("Nota")).toString(), QStringLiteral("first"));
        QVERIFY(ds->undoLastChange());
        QCOMPARE(ds->value(1, QStringLiteral("Color")), loaded[1][4]);
        QVERIFY(ds->undoLastChange());
        QCOMPARE(snapshot(), loaded);
        QVERIFY(!ds->undoLastChange());
        QCOMPARE(ds->changeCount(), 0);
        // Nothing was applied, so the table still holds the loaded note.
        QCOMPARE(storedNotes(*m_att).value(hm(9, 0)), QStringLiteral("Trucar al gestor"));
    }

    // The end of every edit is told, as for the day book's tables: a change heard while a row
    // was being typed waits for it. A post the hook refuses is no end.
    void everyEndOfAnEditIsTold()
    {
        auto ds = diari();
        QAbstractItemModelTester tester(
            ds.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // editFinished is counted after each way of ending an edit.
        QSignalSpy finished(ds.get(), SIGNAL(editFinished()));
        QVERIFY(finished.isValid());
        bool refuse = false;
        // The hook throws only while refuse is set, so the same post can be made to fail and then
        // succeed.
        ds->beforePost = [&refuse](CachedDataset &, int) {
            if (refuse)
                throw std::runtime_error("refused");
        };
        ds->setValue(0, QStringLiteral("Nota"), QStringLiteral("typed"));
        ds->cancel();
        QCOMPARE(finished.count(), 1);
        ds->append();
        ds->cancel();
        QCOMPARE(finished.count(), 2);
        ds->setValue(0, QStringLiteral("Nota"), QStringLiteral("typed"));
        refuse = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds->post());
        // A post refused by beforePost throws and does not end the edit, so the count stays at 2.
        QCOMPARE(finished.count(), 2);
        refuse = false;
        ds->post();
        QCOMPARE(finished.count(), 3);
        ds->setValue(1, QStringLiteral("Color"), 3);
        ds->remove(1);
        // remove of a row being edited ends that edit once, not twice.
        QCOMPARE(finished.count(), 4);
        ds->append();
        QVERIFY(ds->undoLastChange());
        // An undo that drops an unposted appended row ends that edit.
        QCOMPARE(finished.count(), 5);
    }

    void hooksRunAroundPost()
    {
        // Built by hand because it uses kContSql with no parameters.
        auto ds = std::make_unique<CachedDataset>(
            kContSql, QStringLiteral("Contactes"), QStringList { "Codi" }, attachmentOf(*m_att));
        QStringList calls;
        // Codi gets -1 for each new row, and the database gives the real code when the row is
        // stored.
        ds->onNewRow = [&calls](CachedDataset &d, int row) {
            calls << QStringLiteral("new");
            d.setValue(row, QStringLiteral("Codi"), -1);
        };
        ds->beforePost = [&calls](CachedDataset &d, int row) {
            calls << QStringLiteral("before");
            if (d.value(row, QStringLiteral("Nom")).toString().isEmpty())
                throw std::runtime_error("a contact needs a name");
            if (d.value(row, QStringLiteral("Grup")).isNull())
                d.setValue(row, QStringLiteral("Grup"), 0);
            if (d.value(row, QStringLiteral("Usuari")).isNull())
                d.setValue(row, QStringLiteral("Usuari"), 2);
        };
        // afterPost runs after the change is logged, so it sees one change and applies it at once;
        // QVERIFY inside the lambda returns only from the lambda.
        ds->afterPost = [&calls](CachedDataset &d, int) {
            calls << QStringLiteral("after %1").arg(d.changeCount());
            QVERIFY(d.applyUpdates());
        };
        ds->open();
        const int row = ds->append();
        QCOMPARE(ds->value(row, QStringLiteral("Codi")), QVariant(-1));
        // A refused post leaves the row in edit and logs nothing.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, ds->post());
        QVERIFY(ds->isEditing());
        QCOMPARE(ds->changeCount(), 0);
        ds->setValue(row, QStringLiteral("Nom"), QStringLiteral("Farmàcia Puig"));
        ds->setValue(row, QStringLiteral("CP"), QStringLiteral("08001"));
        ds->post();
        // beforePost ran for both posts and afterPost only for the one that succeeded.
        QCOMPARE(calls, (QStringList { "new", "before", "before", "after 1" }));
        QCOMPARE(ds->changeCount(), 0);
        // Grup was filled in by beforePost because it was left empty.
        QCOMPARE(ds->value(row, QStringLiteral("Grup")), QVariant(0));
        const int codi = ds->value(row, QStringLiteral("Codi")).toInt();
        // The stored code came back into the dataset in place of the -1 set by onNewRow.
        QVERIFY(codi > 0);
        const auto stored = Sql::rows(*m_att,
            QStringLiteral("select \"Nom\", CP, \"Usuari\" from "
                           "\"Contactes\" where \"Codi\" = ?"),
            { codi });
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0],
            (QVariantList { QStringLiteral("Farmàcia Puig"), QStringLiteral("08001"), 2 }));
    }

    void triggerCodesComeBack()
    {
        auto grups = std::make_unique<CachedDataset>(kGrupSql, QStringLiteral("GrupContactes"),
            QStringList { "Codi" }, attachmentOf(*m_att));
        // Both rows go in with Codi -1, so the codes told apart below can come only from the
        // database.
        grups->onNewRow = [](CachedDataset &d, int row) { d.setValue(row, 0, -1); };
        grups->open();
        for (const QString &name : { QStringLiteral("Clients"), QStringLiteral("Proveïdors") }) {
            const int row = grups->append();
            grups->setValue(row, QStringLiteral("Grup"), name);
            grups->post();
        }
        QSignalSpy changed(grups.get(), &QAbstractItemModel::dataChanged);
        QVERIFY(grups->applyUpdates());
        // Applying updates the shown codes and tells views through dataChanged.
        QVERIFY(!changed.isEmpty());
        const int a = grups->value(0, QStringLiteral("Codi")).toInt();
        const int b = grups->value(1, QStringLiteral("Codi")).toInt();
        QVERIFY(a > 0 && b > 0 && a != b);
        // The codes shown are the stored ones: a change to the row finds it by that code.
        grups->setValue(1, QStringLiteral("Grup"), QStringLiteral("Proveïdors locals"));
        QVERIFY(grups->applyUpdates());
        const auto stored = Sql::rows(*m_att,
            QStringLiteral("select \"Grup\" from \"GrupContactes\" "
                           "where \"Codi\" = ?"),
            { b });
        QCOMPARE(stored.value(0).value(0).toString(), QStringLiteral("Proveïdors locals"));
    }

    void refusedRowStoresNothingAndKeepsTheLog_data()
    {
        // inNewRow puts the bad value in the added 11:00 row, otherwise in the changed 09:00 row.
        // bad is refused by the named constraint and good is accepted.
        QTest::addColumn<bool>("inNewRow"); // else in the changed 09:00 row
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("bad");
        QTest::addColumn<QVariant>("good");
        QTest::addColumn<QString>("constraint");
        QTest::newRow("check on a new row")
            << true << "Avis" << QVariant("X") << QVariant("S") << "CHK_AVIS_S_O_N";
        // 09:00 on kDia is already stored, so the new row's key is taken.
        QTest::newRow("key taken by a new row")
            << true << "Hora" << QVariant(hm(9, 0)) << QVariant(hm(13, 0))
            << "PK_HORA_DEL_DIARI_REPETIDA";
        QTest::newRow("check on a changed row")
            << false << "Avis" << QVariant("Q") << QVariant("N") << "CHK_AVIS_S_O_N";
        QTest::newRow("unknown user on a changed row")
            << false << "Usuari" << QVariant(99) << QVariant(1) << "FK_USUARI_AMB_AGENDA";
    }

    void refusedRowStoresNothingAndKeepsTheLog()
    {
        QFETCH(bool, inNewRow);
        QFETCH(QString, field);
        QFETCH(QVariant, bad);
        QFETCH(QVariant, good);
        QFETCH(QString, constraint);

        auto ds = diari();
        Reconcile reconcile;
        ds->setReconcileHandler(std::ref(reconcile));
        const int nine = ds->locate(QStringLiteral("Hora"), hm(9, 0));
        // Before the bad value, the log holds a changed row, a deleted row and two added rows.
        ds->setValue(nine, QStringLiteral("Nota"), QStringLiteral("Trucar al gestor (fet)"));
        ds->post();
        ds->remove(ds->locate(QStringLiteral("Hora"), hm(10, 0)));
        const int eleven = ds->append();
        for (const auto &[name, v] :
            { std::pair { "Usuari", QVariant(1) }, { "Dia", QVariant(kDia) },
                { "Hora", QVariant(hm(11, 0)) }, { "Avis", QVariant("N") } })
            ds->setValue(eleven, QString::fromLatin1(name), v);
        ds->post();
        const int twelve = ds->append();
        for (const auto &[name, v] :
            { std::pair { "Usuari", QVariant(1) }, { "Dia", QVariant(kDia) },
                { "Hora", QVariant(hm(12, 0)) }, { "Nota", QVariant("Dinar") } })
            ds->setValue(twelve, QString::fromLatin1(name), v);
        ds->post();
        const int faulty = inNewRow ? eleven : nine;
        // setValue and post log the bad value on the chosen row.
        ds->setValue(faulty, field, bad);
        ds->post();
        const int logged = ds->changeCount();

        // One refused row makes the whole apply fail: reconcile is called once with that row, the
        // log is kept whole, and the table still holds only the two loaded notes.
        QVERIFY(!ds->applyUpdates());
        QCOMPARE(reconcile.calls, 1);
        QCOMPARE(reconcile.row, faulty);
        QVERIFY2(reconcile.message.contains(constraint), qPrintable(reconcile.message));
        QCOMPARE(ds->changeCount(), logged);
        const QMap<QTime, QString> before { { hm(9, 0), QStringLiteral("Trucar al gestor") },
            { hm(10, 0), QStringLiteral("Reunió") } };
        QCOMPARE(storedNotes(*m_att), before);

        // Correcting the value is enough for the kept log to apply in full.
        ds->setValue(faulty, field, good);
        QVERIFY(ds->applyUpdates());
        QCOMPARE(reconcile.calls, 1);
        QCOMPARE(ds->changeCount(), 0);
        const QMap<QTime, QString> notes = storedNotes(*m_att);
        QVERIFY(!notes.contains(hm(10, 0)));
        QCOMPARE(notes.value(hm(12, 0)), QStringLiteral("Dinar"));
        // 09:00, 11:00 and 12:00 remain, and 10:00 is gone.
        QCOMPARE(notes.size(), 3);
        if (!inNewRow)
            QCOMPARE(notes.value(hm(9, 0)), QStringLiteral("Trucar al gestor (fet)"));
    }

    void refusedDeleteAndVanishedRow()
    {
        // A user with diary rows cannot go: the refused row is no longer in the dataset.
        CachedDataset users(
            QStringLiteral("select \"Codi\", \"Nom\" from \"Usuaris\" order by \"Nom\""),
            QStringLiteral("\"Usuaris\""), { QStringLiteral("Codi") }, attachmentOf(*m_att));
        Reconcile reconcile;
        users.setReconcileHandler(std::ref(reconcile));
        users.open();
        users.remove(users.locate(QStringLiteral("Codi"), 1));
        QVERIFY(!users.applyUpdates());
        // The deleted row is out of the dataset, so the handler gets row -1.
        QCOMPARE(reconcile.row, -1);
        QVERIFY2(reconcile.message.contains(QStringLiteral("FK_USUARI_AMB_AGENDA")),
            qPrintable(reconcile.message));
        // The refused delete stays in the log, so undo can bring the row back.
        QCOMPARE(users.changeCount(), 1);
        QVERIFY(users.undoLastChange());
        QCOMPARE(users.rowCount(), 2);

        // A row that another user deleted in the meantime is not silently lost.
        auto ds = diari();
        ds->setReconcileHandler(std::ref(reconcile));
        // The row is deleted behind the dataset, which still shows it.
        Sql::exec(
            *m_att, QStringLiteral("delete from \"Diari\" where \"Hora\" = ?"), { hm(10, 0) });
        const int ten = ds->locate(QStringLiteral("Hora"), hm(10, 0));
        ds->setValue(ten, QStringLiteral("Nota"), QStringLiteral("too late"));
        // The update finds no stored row, so it is reported with the row's index and the change is
        // kept.
        QVERIFY(!ds->applyUpdates()); // posts the edit first
        QCOMPARE(reconcile.row, ten);
        QCOMPARE(ds->changeCount(), 1);
    }

    void keyFreedByADeleteIsTakenInTheSameApply()
    {
        auto ds = diari();
        // The delete and the insert of the same key go in one apply; it succeeds only if the
        // delete reaches the table first.
        ds->remove(ds->locate(QStringLiteral("Hora"), hm(10, 0)));
        const int row = ds->append();
        ds->setValue(row, QStringLiteral("Usuari"), 1);
        ds->setValue(row, QStringLiteral("Dia"), kDia);
        ds->setValue(row, QStringLiteral("Hora"), hm(10, 0));
        ds->setValue(row, QStringLiteral("Nota"), QStringLiteral("Reunió ajornada"));
        QVERIFY(ds->applyUpdates());
        QCOMPARE(storedNotes(*m_att).value(hm(10, 0)), QStringLiteral("Reunió ajornada"));
    }

    void secondAttachmentSeesAppliedChangesOnRefresh()
    {
        std::unique_ptr<fb::Attachment> other = m_db->attach();
        auto mine = diari();
        // A second dataset on its own attachment, standing for another user.
        auto theirs = diari(other.get());

        const int row = mine->append();
        mine->setValue(row, QStringLiteral("Usuari"), 1);
        mine->setValue(row, QStringLiteral("Dia"), kDia);
        // The time is given as text and converted to the field's type.
        mine->setValue(row, QStringLiteral("Hora"), QStringLiteral("16:30"));
        mine->setValue(row, QStringLiteral("Nota"), QStringLiteral("Dentista"));
        // refresh refuses, returning false, while an edit is open or while logged changes are not
        // yet applied.
        QVERIFY(!mine->refresh()); // an edit in progress
        mine->post();
        QVERIFY(!mine->refresh()); // a change not applied
        QVERIFY(theirs->refresh());
        // Posted but not applied, the row is invisible to the other attachment.
        QCOMPARE(theirs->locate(QStringLiteral("Hora"), hm(16, 30)), -1);
        QVERIFY(mine->applyUpdates());

        QVERIFY(theirs->refresh());
        const int seen = theirs->locate(QStringLiteral("Hora"), hm(16, 30));
        QVERIFY(seen >= 0);
        QCOMPARE(
            theirs->value(seen, QStringLiteral("Nota")).toString(), QStringLiteral("Dentista"));
        theirs->setValue(seen, QStringLiteral("Nota"), QStringLiteral("Dentista (anul·lat)"));
        QVERIFY(theirs->applyUpdates());

        QVERIFY(mine->refresh());
        // The row the other attachment changed shows in mine after refresh, beside the two loaded
        // rows.
        QCOMPARE(mine->rowCount(), 3);
        QCOMPARE(
            mine->value(mine->locate(QStringLiteral("Hora"), hm(16, 30)), QStringLiteral("Nota")),
            QVariant(QStringLiteral("Dentista (anul·lat)")));
    }

    void textIsCutToTheColumnWidth()
    {
        auto ds = diari();
        // 120 characters, so a cut to the first 100 is easy to see.
        const QString longNote = QString(60, u'a') + QString(60, u'b');
        ds->setValue(0, QStringLiteral("Nota"), longNote);
        ds->post();
        // The cut happens in the dataset on post, and the stored value matches it.
        QCOMPARE(ds->value(0, QStringLiteral("Nota")).toString(), longNote.left(100));
        QVERIFY(ds->applyUpdates());
        QCOMPARE(storedNotes(*m_att).value(ds->value(0, QStringLiteral("Hora")).toTime()),
            longNote.left(100));
        // A value that cannot convert to the field's type is refused by throwing
        // std::invalid_argument.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
            ds->setValue(0, QStringLiteral("Color"), QStringLiteral("blau")));
    }

    void lookupAndCalculatedFields()
    {
        // The group's code comes from the database, so it is read back before use.
        Sql::exec(*m_att, QStringLiteral("insert into \"GrupContactes\" values (-1, 'Clients')"));
        const int grup
            = Sql::rows(*m_att, QStringLiteral("select \"Codi\" from \"GrupContactes\""))[0][0]
                  .toInt();
        const QString contact = QStringLiteral("insert into \"Contactes\" (\"Codi\", \"Nom\", "
                                               "\"Grup\", \"Usuari\") values (-1, ?, ?, 0)");
        Sql::exec(*m_att, contact, { QStringLiteral("Bufet Roca"), grup });
        // Grup 0 matches no stored group, so this contact's look-up stays null.
        Sql::exec(*m_att, contact, { QStringLiteral("Taller Serra"), 0 });

        CachedDataset grups(kGrupSql, QStringLiteral("GrupContactes"), { QStringLiteral("Codi") },
            attachmentOf(*m_att));
        CachedDataset cont(kContSql + QStringLiteral(" order by \"Nom\""),
            QStringLiteral("Contactes"), { QStringLiteral("Codi") }, attachmentOf(*m_att));
        cont.addLookupField(QStringLiteral("NGrup"), QStringLiteral("Grup"), grups,
            QStringLiteral("Codi"), QStringLiteral("Grup"));
        cont.addCalculatedField(QStringLiteral("Inicial"), [](const CachedDataset &d, int row) {
            return QVariant(d.value(row, QStringLiteral("Nom")).toString().left(1));
        });
        grups.open();
        cont.open();
        const int ngrup = cont.fieldIndex(QStringLiteral("NGrup"));
        // The select has 16 columns (0 to 15), so the first added field takes index 16, and the
        // calculated field goes after the look-up.
        QCOMPARE(ngrup, 16);
        QCOMPARE(cont.fieldNames().last(), QStringLiteral("Inicial"));
        // Ordered by Nom, the contact in a group comes first.
        QCOMPARE(cont.value(0, ngrup), QVariant(QStringLiteral("Clients")));
        QVERIFY(cont.value(1, ngrup).isNull());
        QCOMPARE(cont.value(1, QStringLiteral("Inicial")), QVariant(QStringLiteral("T")));
        QVERIFY(!(cont.flags(cont.index(0, ngrup)) & Qt::ItemIsEditable));
        // A look-up field is shown but is not editable, and setting it throws std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, cont.setValue(0, ngrup, QStringLiteral("x")));
        QCOMPARE(cont.locate(QStringLiteral("NGrup"), QStringLiteral("Clients")), 0);

        // A renamed group shows at once in the contacts' look-up column.
        QSignalSpy changed(&cont, &QAbstractItemModel::dataChanged);
        // The rename is only being edited, not posted, and the look-up already shows it.
        grups.setValue(0, QStringLiteral("Grup"), QStringLiteral("Clients VIP"));
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().at(0).value<QModelIndex>().column(), ngrup);
        QCOMPARE(cont.data(cont.index(0, ngrup)), QVariant(QStringLiteral("Clients VIP")));
        // Moving the contact to no group follows its own key.
        cont.setValue(0, QStringLiteral("Grup"), 0);
        QVERIFY(cont.value(0, ngrup).isNull());
    }

    void formsAndGridsEditThroughTheModel()
    {
        auto ds = diari();
        QAbstractItemModelTester tester(
            ds.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QLineEdit nota;
        QDataWidgetMapper mapper;
        mapper.setModel(ds.get());
        // With ManualSubmit, the mapper changes the model only on submit().
        mapper.setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
        mapper.addMapping(&nota, ds->fieldIndex(QStringLiteral("Nota")));
        mapper.setCurrentIndex(0);
        QCOMPARE(nota.text(), ds->value(0, QStringLiteral("Nota")).toString());
        nota.setText(QStringLiteral("Escrit al formulari"));
        QVERIFY(mapper.submit()); // setData, then the model's submit() posts
        QVERIFY(!ds->isEditing());
        QCOMPARE(ds->changeCount(), 1);
        QCOMPARE(
            ds->value(0, QStringLiteral("Nota")).toString(), QStringLiteral("Escrit al formulari"));

        // A grid edit of a wrong value is refused without touching the row.
        QVERIFY(!ds->setData(
            ds->index(1, ds->fieldIndex(QStringLiteral("Hora"))), QStringLiteral("25:00")));
        // Text that converts to a number is accepted for the integer column.
        QVERIFY(ds->setData(
            ds->index(1, ds->fieldIndex(QStringLiteral("Color"))), QStringLiteral("42")));
        // revert drops the unposted Color edit; only the form's posted change stays in the log.
        ds->revert();
        QCOMPARE(ds->value(1, QStringLiteral("Color")), QVariant(0));
        QCOMPARE(ds->changeCount(), 1);
    }

    void replacedSelectAndReadOnlyDatasets()
    {
        auto ds = diari();
        ds->setValue(0, QStringLiteral("Color"), 1);
        ds->post();
        // The select cannot be replaced while the log holds changes.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, ds->setSql(kDiariSql));
        ds->undoLastChange();
        ds->setSql(kDiariSql + QStringLiteral(" and \"Avis\" = 'S'"));
        // A new select closes the dataset, and it must be opened again.
        QVERIFY(!ds->isOpen());
        ds->open();
        QCOMPARE(ds->rowCount(), 1);

        CachedDataset week(
            QStringLiteral("select \"Dia\" from \"Diari\" where \"Usuari\" = :Usuari "
                           "group by \"Dia\" order by \"Dia\""),
            QString(), {}, attachmentOf(*m_att));
        week.setParam(QStringLiteral("usuari"), 1);
        week.setDisplayFormat(QStringLiteral("Dia"), QStringLiteral("dd/MM/yyyy"));
        week.open();
        QCOMPARE(week.rowCount(), 2);
        // Rows are ordered by day, so row 1 is the day after kDia, shown in the set format.
        QCOMPARE(week.data(week.index(1, 0)), QVariant(QStringLiteral("13/03/2024")));
        QVERIFY(!(week.flags(week.index(0, 0)) & Qt::ItemIsEditable));
        // Any change to a read-only dataset either throws std::logic_error or makes setData return
        // false.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, week.append());
        QVERIFY(!week.setData(week.index(0, 0), kDia));
    }

    // A long select read a screenful at a time: views ask for more, and whatever needs every
    // row (locate, append, bulk insert) reads the rest first.
    void fetchSizeReadsTheRestOnDemand()
    {
        const QString contact = QStringLiteral("insert into \"Contactes\" (\"Codi\", \"Nom\", "
                                               "\"Grup\", \"Usuari\") values (-1, ?, 0, 0)");
        for (int i = 0; i < 10; ++i)
            Sql::exec(*m_att, contact, { QStringLiteral("C%1").arg(i) });
        CachedDataset cont(kContSql + QStringLiteral(" order by \"Nom\""),
            QStringLiteral("Contactes"), { QStringLiteral("Codi") }, attachmentOf(*m_att));
        // (Qt's model tester asks for more rows while it still checks a reset, so it is left out.)
        QSignalSpy inserted(&cont, &QAbstractItemModel::rowsInserted);
        // Four rows per read: the open reads 4 of the 10 contacts and fetchMore reads 4 more.
        cont.setFetchSize(4);
        cont.open();
        QCOMPARE(cont.rowCount(), 4);
        QVERIFY(cont.canFetchMore());
        cont.fetchMore();
        QCOMPARE(cont.rowCount(), 8);
        QCOMPARE(inserted.size(), 1);
        // The second read is told as one rowsInserted signal for rows 4 to 7.
        QCOMPARE(inserted[0].at(1).toInt(), 4);
        QCOMPARE(inserted[0].at(2).toInt(), 7);
        // locate reads the remaining rows before searching, so C9 is found at index 9 and nothing
        // is left to fetch.
        QCOMPARE(cont.locate(QStringLiteral("Nom"), QStringLiteral("C9")), 9);
        QVERIFY(!cont.canFetchMore());
        // A refresh starts again from the first screen; an appended row still goes last.
        QVERIFY(cont.refresh());
        QCOMPARE(cont.rowCount(), 4);
        const int row = cont.append();
        // append reads all 10 rows first, so the new row is index 10 and not 4.
        QCOMPARE(row, 10);
        cont.cancel();
        // A book of exactly one screen ends at the first read for more.
        Sql::exec(*m_att, QStringLiteral("delete from \"Contactes\" where \"Nom\" > 'C3'"));
        QVERIFY(cont.refresh());
        QCOMPARE(cont.rowCount(), 4);
        // The first read after a full screen finds no rows and ends fetching.
        cont.fetchMore();
        QCOMPARE(cont.rowCount(), 4);
        QVERIFY(!cont.canFetchMore());
        cont.close();
    }

    // Many rows in batches: a refused row is undone alone and reported, the others stored
    // and appended to the dataset as applied rows.
    void insertRowsInBatches()
    {
        // Adding a constraint needs the SYSDBA account, so a separate attachment is used.
        Sql::exec(*m_db->attach(QStringLiteral("SYSDBA")),
            QStringLiteral(
                "alter table \"Contactes\" add constraint CHK_NO_X check (\"Nom\" <> 'X')"));
        CachedDataset cont(kContSql, QStringLiteral("Contactes"), { QStringLiteral("Codi") },
            attachmentOf(*m_att));
        cont.open();
        QList<QVariantList> rows;
        for (const char *nom : { "A", "X", "B", "C", "D" })
            rows.append({ -1, QString::fromLatin1(nom), QString(60, u'a'), {}, {}, {}, {}, {}, {},
                {}, {}, {}, {}, {}, 0, 0 });
        QList<int> progress;
        // The callback gets the count of rows handled after each batch of 2 and returns false to
        // stop. Here that happens after 4, so D is never handled.
        const auto result = cont.insertRows(rows, 2, [&](int handled) {
            progress << handled;
            return handled < 4; // stop after the second batch
        });
        QCOMPARE(progress, (QList<int> { 2, 4 }));
        QCOMPARE(result.stored, 3);
        QCOMPARE(result.handled, 4);
        QCOMPARE(result.refused.size(), 1);
        // Of A, X, B and C, only X at index 1 is refused, and the other three are stored.
        QCOMPARE(result.refused[0].first, 1);
        QVERIFY(result.refused[0].second.message().contains(QStringLiteral("CHK_NO_X")));
        QVERIFY(!result.failure);
        const auto stored = Sql::rows(*m_att,
            QStringLiteral("select \"Nom\", \"Alies\" from \"Contactes\" order by \"Codi\""));
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[2][0].toString(), QStringLiteral("C"));
        // Alies is cut to its column width of 50 on insert.
        QCOMPARE(stored[0][1].toString().size(), 50);
        QCOMPARE(cont.rowCount(), 3);
        // Stored rows join the dataset as applied rows, with their database codes and no logged
        // change.
        QCOMPARE(cont.changeCount(), 0);
        QVERIFY(cont.value(2, QStringLiteral("Codi")).toInt() > 0);
    }

    // A stop between two commits commits what the open batch holds, and nothing after it.
    void insertRowsStoppedWithinBatch()
    {
        CachedDataset cont(kContSql, QStringLiteral("Contactes"), { QStringLiteral("Codi") },
            attachmentOf(*m_att));
        cont.open();
        QList<QVariantList> rows;
        for (int i = 0; i < 2500; ++i)
            rows.append({ -1, QStringLiteral("N%1").arg(i), {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
                {}, {}, 0, 0 });
        QList<int> progress;
        // The batch of 5000 is larger than the input, yet the callback is called at 1000 rows;
        // returning false stops there.
        const auto result = cont.insertRows(rows, 5000, [&](int handled) {
            progress << handled;
            return false;
        });
        QCOMPARE(progress, QList<int> { 1000 });
        QCOMPARE(result.stored, 1000);
        QCOMPARE(result.handled, 1000);
        QVERIFY(!result.failure);
        auto other = m_db->attach();
        const auto stored = Sql::rows(*other, QStringLiteral("select count(*) from \"Contactes\""));
        // A separate attachment sees 1000 rows, so the rows handled before the stop are committed.
        QCOMPARE(stored[0][0].toInt(), 1000);
        QCOMPARE(cont.rowCount(), 1000);
        // Rows join the dataset in input order.
        QCOMPARE(cont.value(999, QStringLiteral("Nom")).toString(), QStringLiteral("N999"));
    }

private:
    static CachedDataset::AttachmentSource attachmentOf(fb::Attachment &att)
    {
        // The lambda holds only a reference, so the attachment must outlive every dataset built
        // with it.
        return [&att]() -> fb::Attachment & { return att; };
    }

    std::unique_ptr<CachedDataset> diari(fb::Attachment *att = nullptr)
    {
        auto ds = std::make_unique<CachedDataset>(kDiariSql, QStringLiteral("Diari"),
            QStringList { "Usuari", "Dia", "Hora" }, attachmentOf(att ? *att : *m_att));
        ds->setParam(QStringLiteral("Usuari"), 1);
        ds->setParam(QStringLiteral("Dia"), kDia);
        ds->open();
        return ds;
    }

    std::unique_ptr<vz::test::TestDb> m_db;
    // Attached to m_db's database and reset before it in cleanup.
    std::unique_ptr<fb::Attachment> m_att;
};

QTEST_MAIN(TestCachedDataset)
#include "tst_cacheddataset.moc"
