// The day book on a real database: loading a day merged with the configured slots, and the
// save-back of lines and comments with its question and its refusals.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::ModalScript;

namespace {

// The day every test loads, unless it moves DiaActiu.
const QDate kDia(2025, 3, 12);
const int kBerta = 2;
// Answers given to the question dialogs as dialog results: yes accepts and no rejects.
const int kSi = QDialog::Accepted;
const int kNo = QDialog::Rejected;

struct Fixture : test::DataFixture
{
    // `franges`: the hours file, "hh:mm" each; an empty list: no hours file at all.
    // `rows`: Diari rows of Berta's day, "hh:mm|note|colour|S or N".
    explicit Fixture(
        const QStringList &franges = { "09:00", "10:00", "11:00" }, const QStringList &rows = {})
    {
        // An empty list leaves the program folder with no hours file, which is the "no hours file"
        // case of the load test.
        if (!franges.isEmpty())
            program.writeHours(franges);
        addUser(kBerta, QStringLiteral("Berta"));
        for (const QString &row : rows) {
            const QStringList f = row.split(u'|');
            // The fourth field becomes the alarm flag, true only for "S".
            addLine(kBerta, kDia, QTime::fromString(f[0], "hh:mm"), f[1], f[2].toInt(),
                f[3] == QLatin1String("S"));
        }
        open();
        // Selects Berta's day before any test calls CarregarDia.
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
    }

    // What the database holds for Berta's day, in time order.
    QStringList stored() const
    {
        QStringList out;
        for (const QVariantList &r :
            rows(
                QStringLiteral(
                    R"(select "Hora", "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? order by "Hora")"),
                { kBerta, kDia }))
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r[0].toTime().toString("hh:mm"),
                           r[1].isNull() ? "<null>" : r[1].toString(), r[2].toString(),
                           r[3].toString());
        return out;
    }

    QString storedComments() const
    {
        return firstRow(
            QStringLiteral(
                R"(select "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"),
            { kBerta, kDia });
    }

    QStringList lines() const
    {
        // Reads the local table as the user sees it. The alarm is turned back into S or N so
        // lines() and stored() compare field for field.
        const LocalTable &t = *dades->csDiari;
        QStringList out;
        for (int r = 0; r < t.rowCount(); ++r)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(t.value(r, "Hora").toTime().toString("hh:mm"),
                           t.value(r, "Nota").toString(), t.value(r, "Color").toString(),
                           t.value(r, "Avis").toBool() ? "S" : "N");
        return out;
    }

    QString comments() const
    {
        const LocalTable &t = *dades->csComentaris;
        // Anything other than exactly one row is reported as a row count, so a missing or doubled
        // comments row fails the comparison.
        if (t.rowCount() != 1)
            return QStringLiteral("%1 rows").arg(t.rowCount());
        return QStringLiteral("%1|%2|%3|%4")
            .arg(t.value(0, "Com1").toString(), t.value(0, "Com2").toString(),
                t.value(0, "Avis1").toBool() ? "S" : "N", t.value(0, "Avis2").toBool() ? "S" : "N");
    }

    int line(const QString &hora) const
    {
        return dades->csDiari->locate(QStringLiteral("Hora"), QTime::fromString(hora, "hh:mm"));
    }
};

QString question(const TDades &d, int first, const QString &other)
{
    // The question is the message at `first`, the other writer's text, then the message at `first
    // + 1`, joined by CRLF. saveLine uses 2 and saveComments uses 4.
    return d.Missatges.value(first) + "\r\n" + other + "\r\n" + d.Missatges.value(first + 1);
}

// The question as asked, less the line that names the other writer (the history's), which these
// tests' writer, the database's owner, always gets.
QString withoutWriter(const QString &asked)
{
    // Compiled once. The removal works on a copy because the argument is const.
    static const QRegularExpression writer(QStringLiteral("\r\n\\(SYSDBA · [^)]*\\)"));
    QString text = asked;
    return text.remove(writer);
}

} // namespace

class TstDiaBook : public QObject
{
    Q_OBJECT

private slots:
    void loadMergesRowsWithSlots_data()
    {
        QTest::addColumn<QStringList>("franges");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("lines");
        const QStringList hours { "09:00", "10:00", "11:00" };
        // A day without rows gives one empty line per slot: no note, colour 0 and no alarm.
        QTest::newRow("day without rows")
            << hours << QStringList() << QStringList { "09:00||0|N", "10:00||0|N", "11:00||0|N" };
        // A row between slots is placed in time order among the empty slot lines.
        QTest::newRow("row between whole hours")
            << hours << QStringList { "10:10|Trucar al gestor|255|S" }
            << QStringList { "09:00||0|N", "10:00||0|N", "10:10|Trucar al gestor|255|S",
                   "11:00||0|N" };
        // A row at a slot's hour takes that slot's line instead of adding a second one. A row
        // before the first slot comes first.
        QTest::newRow("row at a slot takes its line")
            << hours << QStringList { "10:00|Reunió|65280|N", "08:30|Abans d'hora|0|N" }
            << QStringList { "08:30|Abans d'hora|0|N", "09:00||0|N", "10:00|Reunió|65280|N",
                   "11:00||0|N" };
        // A slot listed twice gives one line.
        QTest::newRow("slot listed twice") << QStringList { "09:00", "09:00",
            "10:00" } << QStringList() << QStringList { "09:00||0|N", "10:00||0|N" };
        // With no hours file, only the stored rows are shown.
        QTest::newRow("no hours file") << QStringList() << QStringList { "12:00|Dinar|0|N" }
                                       << QStringList { "12:00|Dinar|0|N" };
    }

    void loadMergesRowsWithSlots()
    {
        QFETCH(QStringList, franges);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, lines);
        Fixture fx(franges, rows);
        // No answers are queued, so any dialog during the load would show up in `shown`.
        ModalScript script;
        fx.dades->CarregarDia();
        QCOMPARE(fx.lines(), lines);
        QCOMPARE(fx.comments(), QStringLiteral("||N|N"));
        QVERIFY(!fx.dades->Carregant);
        QVERIFY(fx.dades->sdGrup->isOpen());
        QCOMPARE(fx.stored().size(), rows.size()); // loading writes nothing
        QCOMPARE(fx.storedComments(), QStringLiteral("<none>"));
        QVERIFY(script.shown.isEmpty());
    }

    void loadReadsTheComments()
    {
        Fixture fx;
        // Inserted after open() but before the load. The null "Com2" reads as an empty text.
        fx.sql(
            R"(insert into "Cometaris" values (?, ?, 'Primer', null, 'N', 'S'))", { kBerta, kDia });
        fx.dades->CarregarDia();
        QCOMPARE(fx.comments(), QStringLiteral("Primer||N|S"));
        // A day with no comments row still gives one blank comments line.
        fx.dades->DiaActiu = kDia.addDays(1);
        fx.dades->CarregarDia();
        QCOMPARE(fx.comments(), QStringLiteral("||N|N"));
    }

    // Views on the lines stay consistent through loads of days with different line counts.
    void viewsFollowTheLoad()
    {
        // The first load has four lines (09:00, 09:30, 10:00, 18:00), and the next day has only
        // the two slots.
        Fixture fx({ "09:00", "10:00" }, { "09:30|Cafè|0|N", "18:00|Tard|0|N" });
        LocalTable &t = *fx.dades->csDiari;
        // Fails the test on any inconsistency in the model's signals or indexes during the loads.
        QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSortFilterProxyModel proxy;
        proxy.setSourceModel(&t);
        QSignalSpy resets(&t, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&t, &QAbstractItemModel::rowsInserted);

        fx.dades->CarregarDia();
        QCOMPARE(proxy.rowCount(), 4);
        QCOMPARE(proxy.index(3, 1).data().toString(), QStringLiteral("Tard"));
        fx.dades->DiaActiu = kDia.addDays(1);
        fx.dades->CarregarDia();
        QCOMPARE(proxy.rowCount(), 2);
        QCOMPARE(proxy.index(1, 0).data().toString(), QStringLiteral("10:00"));
        QCOMPARE(inserts.count(), 0); // one reset per load, not a signal per line
        QVERIFY(resets.count() >= 2);
    }

    void loadFailureLeavesTheDay()
    {
        Fixture fx({ "09:00" }, { "09:00|Reunió|0|N" });
        fx.dades->CarregarDia();
        const QStringList before = fx.lines();
        QTemporaryDir elsewhere;
        // Reopening on an empty folder throws and leaves the connection unusable, so the next load
        // fails as well.
        QVERIFY_THROWS_EXCEPTION(fb::DbError,
            fx.dades->ConAgenda().open(
                test::servidorLocal(), elsewhere.path() + "/", "MORVEL", "35"));
        fx.dades->DiaActiu = kDia.addDays(1);
        QVERIFY_THROWS_EXCEPTION(fb::DbError, fx.dades->CarregarDia());
        // The failed load puts DiaActiu back to the day whose lines are still shown.
        QCOMPARE(fx.dades->DiaActiu, kDia); // the day the tables still hold
        QCOMPARE(fx.lines(), before);
        QCOMPARE(fx.comments(), QStringLiteral("||N|N"));
        QVERIFY(!fx.dades->Carregant);

        // The database is back; a line edited on the day still shown is stored on that day,
        // not on the day the failed load was for.
        fx.dades->ConAgenda().open(test::servidorLocal(), fx.db.folder(), "MORVEL", "35");
        LocalTable &t = *fx.dades->csDiari;
        t.edit(fx.line("09:00"));
        t.setValue(fx.line("09:00"), "Color", 255);
        t.post();
        QCOMPARE(fx.stored(), QStringList { QString::fromUtf8("09:00|Reunió|255|N") });
    }

    // A damaged hours file counts as no configured slots, with one warning: the stored lines
    // and the comments still load and save.
    void unreadableHoursFileCountsAsNoSlots()
    {
        Fixture fx({ "09:00" }, { "10:10|Trucada|0|S" });
        // Overwrites the hours file with text that cannot be read as hours.
        QFile hores(fx.program.filePath(QStringLiteral("Dades/Hores.Cds")));
        QVERIFY(hores.open(QIODevice::WriteOnly | QIODevice::Truncate));
        hores.write("not an hours file\n");
        hores.close();
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TDades &d = *fx.dades;
        d.CarregarDia();
        QCOMPARE(script.shown.size(), 1);
        QVERIFY2(script.shown[0].contains(QStringLiteral("fitxer de les hores")),
            qPrintable(script.shown[0]));
        // Without slots, only the stored 10:10 line shows. The 09:00 slot is gone.
        QCOMPARE(fx.lines(), QStringList { "10:10|Trucada|0|S" });
        QCOMPARE(fx.comments(), QStringLiteral("||N|N"));
        d.CarregarDia(); // told once
        QCOMPARE(script.shown.size(), 1);
        // No edit() is called before setValue, and the post still stores the comment.
        d.csComentaris->setValue(0, "Com1", QStringLiteral("Avui"));
        d.csComentaris->post();
        QCOMPARE(fx.storedComments(), QStringLiteral("Avui||N|N"));
    }

    // Berta's day holds "09:00|Reunió|0|N"; after the load another desktop may store `other`
    // at 09:00; then the line at `hora` is edited and posted.
    void saveLine_data()
    {
        QTest::addColumn<QString>("hora");
        QTest::addColumn<QVariant>("other"); // invalid: nobody else writes
        QTest::addColumn<QVariantList>("edit"); // note, colour, alarm; invalid = untouched
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<QString>("row"); // the database row afterwards
        QTest::addColumn<QString>("line"); // the line afterwards
        // An invalid QVariant marks a field the test leaves as loaded.
        const QVariant keep;
        // Posting an empty slot the user did not touch still inserts a row, with an empty note,
        // colour 0 and no alarm.
        QTest::newRow("untouched line adds an empty row")
            << "10:00" << keep << QVariantList { keep, keep, keep } << -1 << "10:00||0|N"
            << "10:00||0|N";
        QTest::newRow("note on an empty slot")
            << "10:00" << keep << QVariantList { "Dentista", 255, true } << -1
            << "10:00|Dentista|255|S"
            << "10:00|Dentista|255|S";
        QTest::newRow("colour only, no question")
            << "09:00" << keep << QVariantList { keep, 255, keep } << -1 << "09:00|Reunió|255|N"
            << "09:00|Reunió|255|N";
        QTest::newRow("alarm only, no question")
            << "09:00" << keep << QVariantList { keep, keep, true } << -1 << "09:00|Reunió|0|S"
            << "09:00|Reunió|0|S";
        QTest::newRow("own loaded note corrected, no question")
            << "09:00" << keep << QVariantList { "Reunió llarga", keep, keep } << -1
            << "09:00|Reunió llarga|0|N"
            << "09:00|Reunió llarga|0|N";
        QTest::newRow("cleared note is stored empty")
            << "09:00" << keep << QVariantList { "", keep, keep } << -1 << "09:00||0|N"
            << "09:00||0|N";
        QTest::newRow("changed elsewhere since the load, yes")
            << "09:00" << QVariant("Trucada") << QVariantList { "Reunió llarga", keep, keep } << kSi
            << "09:00|Reunió llarga|0|N"
            << "09:00|Reunió llarga|0|N";
        // After a "no", the other desktop's note is kept, and this line's colour and alarm are
        // stored with it.
        QTest::newRow("changed elsewhere, no: its note stored with this line's colour and alarm")
            << "09:00" << QVariant("Trucada") << QVariantList { "Reunió llarga", 255, true } << kNo
            << "09:00|Trucada|255|S"
            << "09:00|Trucada|255|S";
        // No question when the other desktop stored the same text the user typed.
        QTest::newRow("changed elsewhere to the same text")
            << "09:00" << QVariant("Trucada") << QVariantList { "Trucada", keep, keep } << -1
            << "09:00|Trucada|0|N"
            << "09:00|Trucada|0|N";
        // No question when the other desktop only cleared the note.
        QTest::newRow("cleared elsewhere")
            << "09:00" << QVariant("") << QVariantList { "Reunió llarga", keep, keep } << -1
            << "09:00|Reunió llarga|0|N"
            << "09:00|Reunió llarga|0|N";
    }

    void saveLine()
    {
        QFETCH(QString, hora);
        QFETCH(QVariant, other);
        QFETCH(QVariantList, edit);
        QFETCH(int, answer);
        QFETCH(QString, row);
        QFETCH(QString, line);
        Fixture fx({ "09:00", "10:00" }, { "09:00|Reunió|0|N" });
        TDades &d = *fx.dades;
        d.CarregarDia();
        // Changes the stored 09:00 note after the load, as another desktop would.
        if (other.isValid())
            fx.sql(R"(update "Diari" set "Nota" = ? where "Hora" = '09:00')", { other });
        ModalScript script;
        // Filled in from inside the question's handler, so it records the timer's state while the
        // question is open.
        bool alarmsDuringQuestion = true;
        if (answer >= 0)
            script.then([&](QDialog &) {
                alarmsDuringQuestion = d.Timer1.isActive();
                return answer;
            });
        // Started before the post, so the test can see the timer stopped during the question and
        // running again afterwards.
        d.Timer1.start(60000);

        LocalTable &t = *d.csDiari;
        const int r = fx.line(hora);
        t.edit(r);
        const char *fields[] = { "Nota", "Color", "Avis" };
        for (int i = 0; i < 3; ++i) {
            if (edit[i].isValid())
                t.setValue(r, fields[i], edit[i]);
        }
        t.post();

        // The question dialog is named FrContinuar, and it is shown only when an answer was
        // queued.
        QCOMPARE(script.shown, answer >= 0 ? QStringList { "FrContinuar" } : QStringList());
        if (answer >= 0) {
            QVERIFY(TextPregunta.contains(QStringLiteral("\r\n(SYSDBA · ")));
            QCOMPARE(withoutWriter(TextPregunta), question(d, 2, other.toString()));
            QVERIFY(!alarmsDuringQuestion); // a notice must not touch the line being posted
        }
        QVERIFY(d.Timer1.isActive());
        QVERIFY(fx.stored().contains(row));
        // Editing 09:00 updates the loaded row. Editing the empty 10:00 slot adds a second row.
        QCOMPARE(fx.stored().size(), hora == "09:00" ? 1 : 2);
        QCOMPARE(fx.lines().value(fx.line(hora)), line);
    }

    // Corrections of one's own note never ask, however often; the text stored last is what
    // the next correction is compared with.
    void ownCorrectionsNeverAsk()
    {
        Fixture fx({ "09:00" });
        TDades &d = *fx.dades;
        d.CarregarDia();
        ModalScript script;
        LocalTable &t = *d.csDiari;
        // Three posts in a row on the same line. Each compares with the text the previous post
        // stored, so none of them asks.
        for (const char *text : { "Primera versió", "Segona versió", "Tercera" }) {
            t.setValue(0, "Nota", QString::fromUtf8(text));
            t.post();
            QCOMPARE(fx.stored(),
                QStringList { QStringLiteral("09:00|%1|0|N").arg(QString::fromUtf8(text)) });
        }
        QVERIFY(script.shown.isEmpty());
    }

    // Database texts are Windows-1252 bytes: the euro sign, typographic quotes and dashes go in
    // and come back as typed, and a database written elsewhere with such bytes reads right.
    // A character Windows-1252 cannot hold is named to the user and nothing is stored.
    void windows1252Texts()
    {
        Fixture fx({ "09:00", "10:00" });
        // As the earlier program wrote it: "cafè 5€" with the euro sign as byte 0x80.
        fx.sql(
            R"(insert into "Diari" values (?, ?, '09:00', 'caf' || ascii_char(232) || ' 5' || ascii_char(128), 0, 'N'))",
            { kBerta, kDia });
        TDades &d = *fx.dades;
        d.CarregarDia();
        QCOMPARE(fx.lines().value(0), QString::fromUtf8("09:00|cafè 5€|0|N"));

        ModalScript script;
        LocalTable &t = *d.csDiari;
        // Every character here exists in Windows-1252, so the post stores it with no message.
        const QString holdable = QString::fromUtf8("“Preu” – 5€ Š Ž Œ");
        t.setValue(fx.line("10:00"), "Nota", holdable);
        t.post();
        QVERIFY(script.shown.isEmpty());
        auto att = fx.db.attach();
        auto tr = att->begin(true);
        auto cur
            = att
                  ->prepare(QStringLiteral(
                      R"(select ascii_val(substring("Nota" from 11 for 1)), char_length("Nota") from "Diari" where "Hora" = '10:00')"))
                  .open(*tr);
        QVERIFY(cur->next());
        // The eleventh character of the text is the euro sign, stored as the single byte 0x80.
        QCOMPARE(cur->value(0).toInt(), 0x80);
        // One character per byte, so the stored length equals the QString size.
        QCOMPARE(cur->value(1).toInt(), holdable.size());
        // The cursor is released before the transaction commits.
        cur.reset();
        tr->commit();

        const QString foreign = QString::fromUtf8("Київ 😀 Київ");
        script.then(ModalScript::close(QMessageBox::Ok));
        t.setValue(fx.line("10:00"), "Nota", foreign);
        t.post();
        QCOMPARE(script.shown.size(), 1);
        // Each character that cannot be stored is named once, in the order first met. The repeated
        // "Київ" adds no new names.
        QVERIFY2(script.shown[0].contains(QString::fromUtf8("no es poden desar: К и ї в 😀.")),
            qPrintable(script.shown[0]));
        // The refused note stays on the line as typed, so it is not lost.
        QCOMPARE(t.value(fx.line("10:00"), "Nota").toString(), foreign);

        script.then(ModalScript::close(QMessageBox::Ok));
        d.csComentaris->setValue(0, "Com2", QString::fromUtf8("Ωmega"));
        d.csComentaris->post();
        QCOMPARE(script.shown.size(), 2);
        // The refused comment is also kept local only, and no comments row is written.
        QCOMPARE(fx.storedComments(), QStringLiteral("<none>"));
        QVERIFY(d.liniaNoDesada(QTime(10, 0)) && d.comentarisNoDesats());

        // Leaving the day tells the user what was not stored; taken to the clipboard, the
        // database's texts come back.
        script.then(ModalScript::close(2));
        // Leaving the day with unsaved texts shows FrNoDesat, answered here with 2. The lines then
        // show the database's texts again.
        d.CarregarDia();
        QCOMPARE(script.shown.size(), 3);
        QCOMPARE(script.shown.last(), QStringLiteral("FrNoDesat"));
        QVERIFY(!d.hiHaNoDesats());
        QCOMPARE(fx.lines(),
            QStringList({ QString::fromUtf8("09:00|cafè 5€|0|N"), "10:00|" + holdable + "|0|N" }));
    }

    // A refusal is shown, the line keeps the typed note, and the next post stores it.
    void refusedLineIsKeptAndStoredLater()
    {
        Fixture fx({ "09:00" });
        TDades &d = *fx.dades;
        // The line keeps the typed note after each refusal, so the second post tries the same text
        // again.
        d.UsuariVist = 7; // no such user yet: the foreign key refuses the row
        d.CarregarDia();
        ModalScript script;
        // One OK for each of the two refusals.
        script.then(ModalScript::close(QMessageBox::Ok)).then(ModalScript::close(QMessageBox::Ok));
        LocalTable &t = *d.csDiari;
        for (int attempt = 0; attempt < 2; ++attempt) {
            t.setValue(0, "Nota", QStringLiteral("Pendent"));
            t.post();
            QCOMPARE(t.value(0, "Nota").toString(), QStringLiteral("Pendent"));
        }
        QCOMPARE(script.shown.size(), 2);
        QVERIFY(script.shown[1].endsWith(QStringLiteral("Dades relacionades: USUARI AMB AGENDA")));

        // The user now exists. Posting the line again stores the kept note with no further
        // message.
        fx.sql(R"(insert into "Usuaris" values (7, 'Set', 'x', 1, '0.0.0.0', 0))");
        t.edit(0);
        t.post();
        QCOMPARE(script.shown.size(), 2);
        auto att = fx.db.attach();
        auto tr = att->begin(true);
        auto cur = att->prepare(R"(select "Nota" from "Diari" where "Usuari" = 7)").open(*tr);
        QVERIFY(cur->next());
        QCOMPARE(cur->value(0).toString(), QStringLiteral("Pendent"));
    }

    // Stored comments "Primer"/"Segon" with no alarms, unless `stored` is empty; after the
    // load another desktop may store `other` ("com1|com2").
    void saveComments_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("edit"); // com1|com2|avis1|avis2
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<QString>("asked"); // the text of the last question
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("local");
        QTest::newRow("first comment of the day") << false << ""
                                                  << "Avui||N|N" << QList<int> {} << ""
                                                  << "Avui||N|N"
                                                  << "Avui||N|N";
        // Posting blank comments with no alarms writes no row.
        QTest::newRow("untouched empty comments write nothing") << false << ""
                                                                << "||N|N" << QList<int> {} << ""
                                                                << "<none>"
                                                                << "||N|N";
        // Changing only an alarm stores it with the loaded texts and asks nothing.
        QTest::newRow("alarm flag only") << true << ""
                                         << "Primer|Segon|S|N" << QList<int> {} << ""
                                         << "Primer|Segon|S|N"
                                         << "Primer|Segon|S|N";
        QTest::newRow("own comments corrected, no question")
            << true << ""
            << "Altre|Segon2|N|N" << QList<int> {} << ""
            << "Altre|Segon2|N|N"
            << "Altre|Segon2|N|N";
        QTest::newRow("changed elsewhere, yes") << true << "X1|Segon"
                                                << "Altre|Segon|N|N" << QList<int> { kSi } << "X1"
                                                << "Altre|Segon|N|N"
                                                << "Altre|Segon|N|N";
        QTest::newRow("only the text changed elsewhere asks")
            << true << "X1|Segon"
            << "U|D|N|N" << QList<int> { kSi } << "X1"
            << "U|D|N|N"
            << "U|D|N|N";
        // Each field changed elsewhere gets its own question. A "no" to either one writes nothing
        // at all, and `asked` holds the last question's text.
        QTest::newRow("both changed elsewhere, yes then no: nothing written")
            << true << "X1|X2"
            << "U|D|N|N" << QList<int> { kSi, kNo } << "X2"
            << "X1|X2|N|N"
            << "X1|X2|N|N";
        // A "no" is never overridden: the declined text is not written over.
        QTest::newRow("both changed elsewhere, no then yes: nothing written")
            << true << "X1|X2"
            << "U|D|N|N" << QList<int> { kNo, kSi } << "X2"
            << "X1|X2|N|N"
            << "X1|X2|N|N";
        // After a "no", the text from the other desktop stays, and the new alarm on the second
        // comment is still stored.
        QTest::newRow("declined text with a new alarm keeps the stored text")
            << true << "X1|Segon"
            << "U|Segon|N|S" << QList<int> { kNo } << "X1"
            << "X1|Segon|N|S"
            << "X1|Segon|N|S";
    }

    void saveComments()
    {
        QFETCH(bool, stored);
        QFETCH(QString, other);
        QFETCH(QString, edit);
        QFETCH(QList<int>, answers);
        QFETCH(QString, asked);
        QFETCH(QString, row);
        QFETCH(QString, local);
        Fixture fx;
        if (stored)
            fx.sql(R"(insert into "Cometaris" values (?, ?, 'Primer', 'Segon', 'N', 'N'))",
                { kBerta, kDia });
        TDades &d = *fx.dades;
        d.CarregarDia();
        if (!other.isEmpty())
            fx.sql(R"(update "Cometaris" set "Com1" = ?, "Com2" = ?)",
                { other.section(u'|', 0, 0), other.section(u'|', 1, 1) });
        ModalScript script;
        // Answers are given in the order the questions appear, one for each field that changed
        // elsewhere.
        for (int a : answers)
            script.then(ModalScript::close(a));

        const QStringList f = edit.split(u'|');
        LocalTable &t = *d.csComentaris;
        t.edit(0);
        t.setValue(0, "Com1", f[0]);
        t.setValue(0, "Com2", f[1]);
        t.setValue(0, "Avis1", f[2] == "S");
        t.setValue(0, "Avis2", f[3] == "S");
        t.post();

        QCOMPARE(script.shown.size(), answers.size());
        if (!answers.isEmpty()) {
            QVERIFY(TextPregunta.contains(QStringLiteral("\r\n(SYSDBA · ")));
            // The comments question uses messages 4 and 5 around the other desktop's text.
            QCOMPARE(withoutWriter(TextPregunta), question(d, 4, asked));
        }
        QCOMPARE(fx.storedComments(), row);
        QCOMPARE(fx.comments(), local);
    }
};

QTEST_MAIN(TstDiaBook)
#include "tst_diabook.moc"
