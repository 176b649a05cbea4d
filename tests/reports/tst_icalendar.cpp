// The iCalendar export: text escaping and line folding as the standard asks, event ends, and a
// file made through the export window from a real database, read back by an outside reader
// (Python's icalendar) with every note found; a second export keeps the same UIDs.

#include "data/Dades.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "reports/ExportIcs.h"
#include "reports/Icalendar.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace vz;
using test::ModalScript;

namespace {

// Only Berta's diary is exported; Carles's line must stay out of it.
const int kBerta = 2;
const int kCarles = 3;
const QDate kDia(2025, 3, 31);

// 100 characters with letters that take two and three octets in UTF-8.
const QString kLlarga
    = QString::fromUtf8("Pressupost de l'àrea, 3 € per ítem; revisió \\ acord") + QString(49, u'è');

// Reads an .ics file with the outside reader: one JSON object per event.
const char *const kLector = R"py(
import json, sys
from icalendar import Calendar
cal = Calendar.from_ical(open(sys.argv[1], 'rb').read())
out = []
for ev in cal.walk('VEVENT'):
    start = ev.decoded('DTSTART')
    end = ev.decoded('DTEND')
    out.append({
        'uid': str(ev['UID']),
        'summary': str(ev['SUMMARY']),
        'description': str(ev.get('DESCRIPTION', '')),
        'start': start.isoformat(),
        'end': end.isoformat(),
        'alarms': [str(a['TRIGGER'].to_ical(), 'ascii') for a in ev.walk('VALARM')],
    })
print(json.dumps({'name': str(cal.get('X-WR-CALNAME', '')), 'events': out}))
)py";

// A diary whose lines each test one rule of the export. exportReadBack expects five events: the
// notes at 09:00, 10:00 and 12:30, the next day's note, and the day comment.
struct Fixture : test::DataFixture
{
    // Exported files go here; refusedRanges checks that it stays empty.
    QTemporaryDir sortida;

    Fixture()
    {
        // These slots set the event ends. The 09:00 note ends at 09:30. Dinar at 12:30, the last
        // slot, ends at 13:00, one more step of 30 minutes.
        program.writeHours(QStringList { "09:00", "09:30", "10:00", "12:00", "12:30" });

        addUser(kBerta, QStringLiteral("Berta Sala"));
        addUser(kCarles, QStringLiteral("Carles"), 9);
        linia(kDia, "09:00", "Reunió, sala 2; portar l'informe", "S");
        // exportReadBack expects this note to end at 12:30, after the 12:00 line that carries it
        // on.
        linia(kDia, "10:00", kLlarga, "N");
        linia(kDia, "12:00", "          <<          <<          <<", "N"); // continues 10:00
        linia(kDia, "12:30", "Dinar", "N");
        linia(kDia, "09:30", "   ", "S"); // no note: no event
        linia(kDia.addDays(1), "09:00", "Primer d'abril", "N");
        linia(kDia.addDays(30), "09:00", "Fora de l'interval", "N");
        sql(R"(insert into "Cometaris" values (?, ?, 'Tancament del trimestre', 'Línia 2', 'N', 'N'))",
            { kBerta, kDia });
        // A line of Carles at the same day and hour, which Berta's export must leave out.
        sql(R"(insert into "Diari" values (?, ?, '09:00', 'De Carles', 0, 'N'))",
            { kCarles, kDia });

        open();
        dades->csHores->open();
        // The user list is opened with Codi1 1 and Codi2 5. Carles was added at level 9, and
        // exportReadBack expects the window to list only Berta.
        dades->sdVisUs->setParam(QStringLiteral("Codi1"), 1);
        dades->sdVisUs->setParam(QStringLiteral("Codi2"), 5);
        dades->sdVisUs->open();
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
    }
    void linia(const QDate &dia, const char *hora, const QString &nota, const char *avis) const
    {
        // Every line is Berta's with colour 0. Only an avis of "S" sets the flag that gives the
        // event an alarm.
        addLine(kBerta, dia, QTime::fromString(QLatin1String(hora), "hh:mm"), nota, 0,
            qstrcmp(avis, "S") == 0);
    }
    QString fitxer(const char *name) const { return sortida.filePath(QLatin1String(name)); }
};

// Event ends are wall-clock times, held in UTC.
QDateTime flotant(const QDate &dia, const QTime &hora)
{
    return QDateTime(dia, hora, Qt::UTC);
}

QJsonObject llegirAmbLector(const QString &path)
{
    // The reader is Debian's package, installed for the system's interpreter.
    const QString interpret = QFile::exists(QStringLiteral("/usr/bin/python3"))
        ? QStringLiteral("/usr/bin/python3")
        : QStringLiteral("python3");
    QProcess python;
    // With -c the script runs from the string, and the file path reaches it as sys.argv[1].
    python.start(interpret, { QStringLiteral("-c"), QString::fromLatin1(kLector), path });
    // A timeout or a failing script gives an empty object. exportReadBack checks for that, and
    // clocksGoForward then finds no events.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        qWarning().noquote() << python.readAllStandardError();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace

class TstIcalendar : public QObject
{
    Q_OBJECT

private slots:
    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("comma and semicolon") << "Banc, 10h; urgent"
                                             << R"(Banc\, 10h\; urgent)";
        QTest::newRow("backslash") << R"(C:\Dades)"
                                   << R"(C:\\Dades)";
        // Each of CRLF, LF and CR becomes one \n, so a CRLF pair is not doubled.
        QTest::newRow("line breaks") << "u\r\ndos\ntres\rquatre"
                                     << R"(u\ndos\ntres\nquatre)";
        // The literal is split so that \x01 is not read together with the hex digit b. The codes
        // 01 and 7f are dropped, and the tab is kept.
        QTest::newRow("other control characters") << QString::fromUtf8("a\x01"
                                                                       "b\tc\x7f")
                                                  << "ab\tc";
        QTest::newRow("colon and quotes stay") << R"(Hora: "10")"
                                               << R"(Hora: "10")";
    }
    void escaping()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(escaparTextIcs(text), escaped);
    }

    // Lines of at most 75 octets, continued with one blank, never cut inside a character, and
    // unfolding gives the line back.
    void folding_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("short") << "SUMMARY:Dinar";
        // 8 octets of "SUMMARY:" plus 67 x's make exactly 75, which must stay one line.
        QTest::newRow("exactly 75") << QStringLiteral("SUMMARY:") + QString(67, u'x');
        // 208 octets of two-octet characters, where a cut at an odd octet would split a character.
        QTest::newRow("100 characters of two octets")
            << QStringLiteral("SUMMARY:") + QString(100, u'è');
        // The leading a makes 9 octets before 270 octets of three-octet characters, so the cuts
        // fall at different offsets within the characters.
        QTest::newRow("three octets at every offset")
            << QStringLiteral("SUMMARY:a") + QString(90, QChar(0x20AC));
        QTest::newRow("the long note") << QStringLiteral("SUMMARY:") + escaparTextIcs(kLlarga);
    }
    void folding()
    {
        QFETCH(QString, line);
        const QByteArray utf8 = line.toUtf8();
        const QByteArray folded = plegarLiniaIcs(utf8);
        QVERIFY(folded.endsWith("\r\n"));
        // This drops the final CRLF; after splitting on LF, every line but the last still ends in
        // CR.
        const QList<QByteArray> physical = folded.chopped(2).split('\n');
        QByteArray unfolded;
        for (int i = 0; i < physical.size(); ++i) {
            QByteArray part = physical[i];
            if (i + 1 < physical.size()) {
                QVERIFY(part.endsWith('\r'));
                part.chop(1);
            }
            // The limit of 75 includes the leading blank of a continuation line.
            QVERIFY2(part.size() <= 75, part.constData());
            if (i > 0) {
                QVERIFY(part.startsWith(' '));
                part.remove(0, 1);
            }
            // Every physical line is whole UTF-8 on its own.
            QCOMPARE(QString::fromUtf8(part).toUtf8(), part);
            QVERIFY(!QString::fromUtf8(part).contains(QChar::ReplacementCharacter));
            unfolded += part;
        }
        QCOMPARE(unfolded, utf8);
        // A line is folded only when it is longer than 75 octets.
        QCOMPARE(physical.size() > 1, utf8.size() > 75);
    }

    void eventEnds_data()
    {
        QTest::addColumn<QTime>("hora");
        QTest::addColumn<QList<QTime>>("hores");
        QTest::addColumn<QDateTime>("fi");
        // The slots leave a gap from 09:30 to 12:00, and their last step is 45 minutes.
        const QList<QTime> hores { QTime(9, 0), QTime(9, 30), QTime(12, 0), QTime(12, 45) };
        QTest::newRow("to the next slot") << QTime(9, 0) << hores << flotant(kDia, QTime(9, 30));
        QTest::newRow("over a break") << QTime(9, 30) << hores << flotant(kDia, QTime(12, 0));
        QTest::newRow("a time between slots")
            << QTime(10, 15) << hores << flotant(kDia, QTime(12, 0));
        // 12:45 is the last slot, so the last step of 45 minutes is added again: 13:30.
        QTest::newRow("last slot: the last step again")
            << QTime(12, 45) << hores << flotant(kDia, QTime(13, 30));
        // Without slots an event lasts 30 minutes, so 23:45 ends at 00:15 of the next day.
        QTest::newRow("no schedule")
            << QTime(23, 45) << QList<QTime> {} << flotant(kDia.addDays(1), QTime(0, 15));
    }
    void eventEnds()
    {
        QFETCH(QTime, hora);
        QFETCH(QList<QTime>, hores);
        QFETCH(QDateTime, fi);
        QCOMPARE(fiEsdevenimentIcs(kDia, hora, hores), fi);
    }

    // The night the clocks go forward in Madrid has no 02:00 to 03:00; the diary's slots there
    // are still written as they are, and the outside reader takes them.
    void clocksGoForward()
    {
        // The current TZ is kept, null when it is unset, so it can be restored before any check.
        const QByteArray tz = qgetenv("TZ");
        qputenv("TZ", "Europe/Madrid");
        // tzset makes the C library's local time follow the new TZ.
        tzset();
        const QDate dia(2025, 3, 30);
        CalendariIcs c;
        c.usuari = kBerta;
        c.hores = { QTime(1, 30), QTime(2, 0), QTime(2, 30), QTime(3, 0) };
        c.marcaTemps = QDateTime(dia, QTime(12, 0));
        c.diari.linies = { { dia, QTime(2, 0), QStringLiteral("A les dues"), true },
            { dia, QTime(2, 30), QStringLiteral("A dos quarts de tres"), false } };
        const QByteArray ics = escriureIcs(c);
        // TZ is restored before the checks, because a failing QVERIFY returns at once and would
        // leave the later tests in Madrid's zone.
        if (tz.isNull())
            qunsetenv("TZ");
        else
            qputenv("TZ", tz);
        tzset();
        // Times carry no zone mark, so 02:00 and 02:30 are written even though Madrid's clocks
        // skip them that night. Each event ends at the next slot.
        QVERIFY2(
            ics.contains("DTSTART:20250330T020000\r\nDTEND:20250330T023000\r\n"), ics.constData());
        QVERIFY2(
            ics.contains("DTSTART:20250330T023000\r\nDTEND:20250330T030000\r\n"), ics.constData());
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("canvi.ics")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ics);
        f.close();
        // An empty answer from the reader leaves events empty, and the count fails.
        const QJsonArray events = llegirAmbLector(f.fileName())[QStringLiteral("events")].toArray();
        QCOMPARE(events.size(), 2);
        QCOMPARE(
            events[0][QStringLiteral("start")].toString(), QStringLiteral("2025-03-30T02:00:00"));
        QCOMPARE(
            events[0][QStringLiteral("end")].toString(), QStringLiteral("2025-03-30T02:30:00"));
        QCOMPARE(
            events[1][QStringLiteral("start")].toString(), QStringLiteral("2025-03-30T02:30:00"));
        QCOMPARE(
            events[1][QStringLiteral("end")].toString(), QStringLiteral("2025-03-30T03:00:00"));
    }

    // Through the window: the user's notes of the range, the day's comment as an all-day
    // event, the flagged line's alarm at its time; read back by the outside reader. Exported
    // again over the same file (after the question), the UIDs are the same.
    void exportReadBack()
    {
        Fixture fx;
        const QString path = fx.fitxer("berta.ics");
        QList<QJsonObject> lectures;
        // Two rounds over the same path: the second replaces the file and must give the same UIDs.
        for (int round = 0; round < 2; ++round) {
            TfrExportIcs w(*fx.dades);
            QCOMPARE(w.CBUsuari->currentText(), "Berta Sala");
            QCOMPARE(w.CBUsuari->count(), 1); // Carles's level is above the session's
            w.DTInici->setDate(kDia);
            w.DTFi->setDate(kDia.addDays(1));
            QCOMPARE(w.nomProposat(), "Agenda_Berta_Sala_20250331_20250401.ics");
            ModalScript script;
            script.then(ModalScript::chooseFile(path));
            // In round 1 the file already exists, so a question about replacing it comes between
            // the file dialog and the report.
            if (round == 1)
                script.then(ModalScript::close(QDialog::Accepted)); // replace the file
            script.then(ModalScript::close(QDialog::Accepted)); // the report
            w.BitBtn1->click();
            QCOMPARE(script.shown.first(), "SD");
            QVERIFY2(script.shown.last().contains("4 anotacions i 1 comentari de dia"),
                qPrintable(script.shown.last()));
            QCOMPARE(w.result(), int(QDialog::Accepted));
            const QJsonObject read = llegirAmbLector(path);
            QVERIFY(!read.isEmpty());
            lectures << read;
            // The diary's file is its owner's alone, also where it replaced a readable one.
            QCOMPARE(QFile::permissions(path),
                QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
            // The file is opened to group and others, so round 1 checks that replacing it narrows
            // it back to its owner.
            QVERIFY(QFile::setPermissions(
                path, QFile::permissions(path) | QFile::ReadGroup | QFile::ReadOther));
        }
        const QJsonObject &cal = lectures[0];
        QCOMPARE(cal["name"].toString(), "Berta Sala");
        QHash<QString, QJsonObject> bySummary;
        for (const QJsonValue &v : cal["events"].toArray())
            bySummary.insert(v["summary"].toString(), v.toObject());
        // Four notes and the comment, each with a different summary, so the hash drops none of
        // them.
        QCOMPARE(bySummary.size(), 5);
        const QJsonObject reunio
            = bySummary.value(QString::fromUtf8("Reunió, sala 2; portar l'informe"));
        QCOMPARE(reunio["start"].toString(), "2025-03-31T09:00:00");
        QCOMPARE(reunio["end"].toString(), "2025-03-31T09:30:00");
        QCOMPARE(reunio["alarms"].toArray().size(), 1);
        // The UID holds user code 2 and the line's date and time, which stay the same from one
        // export to the next.
        QCOMPARE(reunio["uid"].toString(), "diari-2-20250331T090000@agenda.vuzeda");
        const QJsonObject llarga = bySummary.value(kLlarga);
        // It ends at 12:30 because the 12:00 line continues it.
        QCOMPARE(llarga["end"].toString(), "2025-03-31T12:30:00");
        QVERIFY(llarga["alarms"].toArray().isEmpty());
        QCOMPARE(bySummary.value("Dinar")["end"].toString(), "2025-03-31T13:00:00");
        QCOMPARE(bySummary.value(QString::fromUtf8("Primer d'abril"))["start"].toString(),
            "2025-04-01T09:00:00");
        const QJsonObject comentari = bySummary.value("Tancament del trimestre");
        // The comment is an all-day event: a date without a time, ending on the next day.
        QCOMPARE(comentari["start"].toString(), "2025-03-31");
        QCOMPARE(comentari["end"].toString(), "2025-04-01");
        QCOMPARE(comentari["description"].toString(),
            QString::fromUtf8("Tancament del trimestre\nLínia 2"));

        QStringList uids[2];
        for (int i = 0; i < 2; ++i)
            for (const QJsonValue &v : lectures[i]["events"].toArray())
                uids[i] << v["uid"].toString();
        // The UIDs must match in the same order in both rounds, with none repeated within a round.
        QCOMPARE(uids[1], uids[0]);
        QCOMPARE(QSet<QString>(uids[0].begin(), uids[0].end()).size(), uids[0].size());
    }

    // A range without anything, or one that ends before it starts, writes no file and asks
    // for none.
    void refusedRanges_data()
    {
        QTest::addColumn<QDate>("inici");
        QTest::addColumn<QDate>("fi");
        QTest::addColumn<QString>("message");
        // The fixture has no lines in January 2025.
        QTest::newRow("empty range") << QDate(2025, 1, 1) << QDate(2025, 1, 31)
                                     << QString::fromUtf8("No hi ha cap anotació");
        QTest::newRow("end before start")
            << kDia << kDia.addDays(-1) << QString::fromUtf8("El dia final és anterior");
    }
    void refusedRanges()
    {
        QFETCH(QDate, inici);
        QFETCH(QDate, fi);
        QFETCH(QString, message);
        Fixture fx;
        TfrExportIcs w(*fx.dades);
        w.DTInici->setDate(inici);
        w.DTFi->setDate(fi);
        ModalScript script;
        script.then(ModalScript::close(QDialog::Accepted));
        w.BitBtn1->click();
        // Only the message was shown, so no file dialog came before it.
        QCOMPARE(script.shown.size(), 1);
        QVERIFY2(script.shown[0].contains(message), qPrintable(script.shown[0]));
        QVERIFY(QDir(fx.sortida.path()).isEmpty());
    }

    // The proposed file name keeps the user's name as it is written, accents included; only
    // what a file name cannot hold, and blanks, become "_".
    void proposedFileName_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("fitxer");
        QTest::newRow("accented letters")
            << QString::fromUtf8("Núria") << QString::fromUtf8("Núria");
        QTest::newRow("two words")
            << QString::fromUtf8("Àngel Peñalver") << QString::fromUtf8("Àngel_Peñalver");
        QTest::newRow("letters of other scripts")
            << QString::fromUtf8("Σοφία Ωρ") << QString::fromUtf8("Σοφία_Ωρ");
        QTest::newRow("signs a name may carry")
            << QString::fromUtf8("O'Neill-Puig, Mª") << QString::fromUtf8("O'Neill-Puig,_Mª");
        QTest::newRow("what no file name holds") << QString::fromUtf8(
            "Recepció / Tarda: \"A|B\" <1>?*\\") << QString::fromUtf8("Recepció_Tarda_A_B_1_");
    }
    void proposedFileName()
    {
        QFETCH(QString, nom);
        QFETCH(QString, fitxer);
        Fixture fx;
        TfrExportIcs w(*fx.dades);
        // The added item carries the current user's data, so only the shown name differs from
        // Berta's.
        w.CBUsuari->addItem(nom, w.CBUsuari->currentData());
        w.CBUsuari->setCurrentIndex(w.CBUsuari->count() - 1);
        w.DTInici->setDate(kDia);
        w.DTFi->setDate(kDia.addDays(1));
        QCOMPARE(w.nomProposat(), QStringLiteral("Agenda_%1_20250331_20250401.ics").arg(fitxer));
    }
};

QTEST_MAIN(TstIcalendar)
#include "tst_icalendar.moc"
