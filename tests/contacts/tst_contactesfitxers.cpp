// CSV export and import through the contacts windows, on a real database and real files; the
// exported file is read back by Python's csv module.
#include "ContactsFixture.h"

#include "contacts/Contactes.h"
#include "contacts/ContactesCsv.h"
#include "core/Cp1252.h"
#include "core/Idioma.h"

#include <QComboBox>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

using namespace vz;
using namespace vz::test;

namespace {

// Writes the bytes as they are, with no conversion. On failure, QVERIFY leaves only this helper,
// so the calling test goes on. The QFile closes when it goes out of scope, so the whole file is on
// disk before the caller imports it.
void escriure(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Expected start of every exported file, and the header used by most import cases: the CSV header
// text in Windows-1252, ended by CRLF.
QByteArray capcalera()
{
    return encodeCp1252(capcaleraCsv()) + "\r\n";
}

// The thirteen columns, in the order that contacte pads to and that insertar binds. The select in
// llibre and the insert both rely on this order matching the position of each value in a
// QStringList.
const QString kCamps = QStringLiteral(
    R"("Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web")");

// Every stored contact of the book as its thirteen texts (null as empty), in code order.
QList<QStringList> llibre(ContactsFixture &f, int usuari)
{
    // Rows come in "Codi" order. The tests compare them against the order of the lines in the
    // imported file.
    QList<QStringList> out;
    for (const QVariantList &row : f.files(
             QStringLiteral("select %1 from \"Contactes\" where \"Usuari\" = ? order by \"Codi\"")
                 .arg(kCamps),
             { usuari })) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.isNull() ? QString() : v.toString());
        out << texts;
    }
    return out;
}

// Pads the given leading values with null QStrings up to thirteen, so a test can name only the
// fields it cares about. A list already of thirteen or more is returned unchanged. Null and empty
// QStrings compare equal, so this matches the empty texts llibre gives for nulls.
QStringList contacte(std::initializer_list<QString> first)
{
    QStringList values(first);
    while (values.size() < 13)
        values << QString();
    return values;
}

// Window fixture whose two helpers drive the Import and Export actions through the scripted modal
// dialogs.
struct Finestra : ContactsWindowFixture
{
    // boxes is handed to importarAmb along with the Import action; the callers pass the number of
    // message boxes they expect the import to show.
    QStringList importar(const QString &path, int boxes)
    {
        return importarAmb(&ContactsWindow::ImportarExecute, path, boxes);
    }
    QString exportar(const QString &name)
    {
        // The script must be queued before the call. The first modal dialog (the save dialog) is
        // answered with this path, and the next one, the message after the export, is closed with
        // 0.
        const QString path = fitxer(name);
        script.then(triar(path)).then(ModalScript::close(0));
        w->ExportarExecute();
        return path;
    }
};

// values must hold exactly thirteen texts. With the user appended, the list then fills the
// fourteen placeholders: thirteen fields, then "Usuari". "Codi" is sent as -1 and "Grup" as 0.
void insertar(ContactsFixture &f, const QStringList &values, int usuari = 0)
{
    QVariantList params;
    for (const QString &v : values)
        params << v;
    params << usuari;
    f.sql(QStringLiteral("insert into \"Contactes\" (\"Codi\", %1, \"Grup\", \"Usuari\") values "
                         "(-1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)")
              .arg(kCamps),
        params);
}

} // namespace

// Each private slot is a QTest test run in declaration order. A slot ending in _data supplies the
// rows for the test of the same name, which reads them with QFETCH.
class TstContactesFitxers : public QObject
{
    Q_OBJECT

private slots:
    void exportEmptyBook();
    void exportReadByPythonAndImportedBack();
    void importLines_data();
    void importLines();
    void importFailures();
    void refusedLinesAreReportedAndSkipped();
    void linesThatWouldChangeAreReportedAndSkipped_data();
    void linesThatWouldChangeAreReportedAndSkipped();
    void contactsAlreadyInTheBookAreAskedAbout();
    void groupsTravelWithTheFile();
    void importedContactsTakeTheBooksOrder_data();
    void importedContactsTakeTheBooksOrder();
    void exportAsksBeforeReplacingAFile();
    void longImportCancelled();
    void fileDialogsStartInDocumentsThenLastFolder();
};

void TstContactesFitxers::exportEmptyBook()
{
    // A fresh window over a book with no contacts, so the export writes only the header.
    Finestra f;
    f.obrir();
    const QString path = f.exportar("buit.csv");
    // shown[0] is the save dialog; shown[1] is the success message, as title and text joined by
    // "|".
    QCOMPARE(f.script.shown.value(1),
        textIntern(TextIntern::TitolAtencio) + u'|' + f.text("Contactes", "Text16"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), capcalera());
    // The header text takes 193 bytes in Windows-1252, plus the two bytes of CRLF.
    QCOMPARE(capcalera().size(), 193 + 2);
}

void TstContactesFitxers::exportReadByPythonAndImportedBack()
{
    Finestra f;
    // The values hold a ";" that is also the separator, a CRLF and a lone LF inside addresses,
    // embedded double quotes and accented letters. The round trip shows that the export quotes and
    // escapes them so that a standard reader recovers them unchanged.
    const QList<QStringList> contactes {
        contacte({ QString::fromUtf8("Núria"), "Puig", "Fusta; Ferro SL",
            QString::fromUtf8("Càrrec"), "C/ Major 1\r\n2n pis", "08001", "Barcelona", "931", "932",
            "600", "933", "nuria@x.cat", "x.cat" }),
        contacte({ "\"Cal Pep\"", "el \"Petit\"", "", "", "a\nb" }),
        contacte({ "Anna", QString::fromUtf8("Àlex") }),
    };
    for (const QStringList &c : contactes)
        insertar(f, c);
    f.obrir();
    const QString path = f.exportar("Contactos.csv");
    // The office's addresses are for this account alone.
    QCOMPARE(QFile::permissions(path),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    // newline='' keeps the line breaks inside quoted values, and cp1252 matches the export's
    // encoding. The rows are printed as JSON so the test can read them back with QJsonDocument.
    const char *reader = R"(
import csv, json, sys
with open(sys.argv[1], encoding='cp1252', newline='') as fh:
    rows = list(csv.reader(fh, delimiter=';'))
print(json.dumps(rows))
)";
    QProcess python;
    // Needs python3 on the PATH. A missing interpreter or a script error shows up as a timeout or
    // a nonzero exit code.
    python.start("python3", { "-c", reader, path });
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    // One header row plus the three contacts.
    QCOMPARE(rows.size(), 4);
    // Every line ends with ";", so the reader sees an empty fifteenth value.
    QStringList header;
    for (const QJsonValue &v : rows[0].toArray())
        header << v.toString();
    QCOMPARE(header.join(u';'), capcaleraCsv());
    // The window lists by alias, accents and letter case aside: Àlex, el "Petit", Puig.
    const QList<QStringList> ordre { contactes[2], contactes[1], contactes[0] };
    for (int i = 0; i < 3; ++i) {
        QStringList values;
        for (const QJsonValue &v : rows[i + 1].toArray())
            values << v.toString();
        // Thirteen fields, the group name, and the empty value after the final ";".
        QCOMPARE(values.size(), 15);
        QCOMPARE(values.mid(0, 13), ordre[i]);
        QCOMPARE(values[13], QString()); // no group
    }

    // The same file into the personal book gives every value back.
    f.dades->UsuariVist = 4;
    f.obrir(true);
    QCOMPARE(f.importar(path, 1),
        QStringList { textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(3) });
    // Stored in file order, which is the grid's alias order, not insertion order. Every contact
    // lands in group 0 because the fourteenth value is empty.
    QCOMPARE(llibre(f, 4), ordre);
    QCOMPARE(f.files(R"(select distinct "Grup" from "Contactes" where "Usuari" = 4)"),
        QList<QVariantList> { { 0 } });
    QCOMPARE(f.dades->sdCont->rowCount(), 3);
}

void TstContactesFitxers::importLines_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QStringList>>("stored");
    // A file with only the header imports nothing, and the message still reports a count of zero.
    QTest::newRow("header only") << capcalera() << QList<QStringList> {};
    QTest::newRow("two values, no closing separator")
        << capcalera() + "Anna;Puig" << QList<QStringList> { contacte({ "Anna", "Puig" }) };
    const QString jose = QString::fromUtf8("José;Müller;Cafè");
    const QList<QStringList> joseRow { contacte(
        { QString::fromUtf8("José"), QString::fromUtf8("Müller"), QString::fromUtf8("Cafè") }) };
    // The UTF-8 case has a byte-order mark and no line end after the last line. The next case
    // shows that the encoding is also found without the mark.
    QTest::newRow("UTF-8 with mark")
        << QByteArray("\xEF\xBB\xBFNom;Alies\r\n") + jose.toUtf8() << joseRow;
    QTest::newRow("UTF-8 without mark") << QByteArray("Nom;Alies\r\n") + jose.toUtf8() << joseRow;
    QTest::newRow("Windows-1252") << capcalera() + encodeCp1252(jose) << joseRow;
    // LF line ends and an empty line in between: the blank line is neither stored nor counted.
    QTest::newRow("lines of a file made elsewhere, LF and a blank line")
        << capcalera() + "A;1\n\nB;2\n"
        << QList<QStringList> { contacte({ "A", "1" }), contacte({ "B", "2" }) };
    // Files made by other programs.
    const QList<QStringList> two { contacte({ "Anna", "Puig", "Fusta, Ferro SL" }),
        contacte({ "Berta", "Roca" }) };
    // With no header, the first line is not dropped. The quoted comma in Empresa survives in the
    // comma-separated variant.
    QTest::newRow("no header: the first line is a contact")
        << QByteArray("Anna;Puig;Fusta, Ferro SL\r\nBerta;Roca\r\n") << two;
    QTest::newRow("Catalan header, commas")
        << QByteArray("Nom,Alies,Empresa\r\nAnna,Puig,\"Fusta, Ferro SL\"\r\nBerta,Roca\r\n")
        << two;
    QTest::newRow("tabs") << QByteArray("Anna\tPuig\tFusta, Ferro SL\nBerta\tRoca\n") << two;
    const QString unicode = QString::fromUtf8("Nombre\tApellidos\r\nJosé\tMüller\r\n");
    // Builds UTF-16 little-endian by hand: the FF FE mark, then the low byte and high byte of each
    // QChar. This works here because every character is a single code unit. The Spanish header
    // line is recognised and not stored.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : unicode) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    QTest::newRow("spreadsheet's Unicode text (UTF-16)")
        << utf16
        << QList<QStringList> { contacte(
               { QString::fromUtf8("José"), QString::fromUtf8("Müller") }) };
}

void TstContactesFitxers::importLines()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QStringList>, stored);
    Finestra f;
    f.obrir();
    const QString path = f.fitxer("in.csv");
    escriure(path, file);
    // f.atencio(...) is the attention box carrying the count of stored contacts, and it must be
    // the only box shown.
    QCOMPARE(f.importar(path, 1), QStringList { f.atencio(f.fet(int(stored.size()))) });
    QCOMPARE(llibre(f, 0), stored);
    // The import writes straight to the database and leaves no pending edits in the window.
    QVERIFY(!f.w->HiHaCanvis());
}

void TstContactesFitxers::importFailures()
{
    Finestra f;
    f.obrir();
    const QString buit = f.fitxer("buit.csv");
    escriure(buit, {});
    // The same error is expected for an empty file and for a file that does not exist.
    const QString error = textIntern(TextIntern::TitolError) + u'|' + f.text("Contactes", "Text19");
    QCOMPARE(f.importar(buit, 1), QStringList { error });
    QCOMPARE(f.importar(f.fitxer("no-such.csv"), 1), QStringList { error });
    // Two-byte text without the mark that gives its byte order: refused with the reason.
    const QString utf16 = f.fitxer("utf16.txt");
    // The explicit length 22 is needed because the literal holds NUL bytes, and the constructor
    // would otherwise stop at the first one.
    escriure(utf16, QByteArray("A\0n\0n\0a\0;\0P\0u\0i\0g\0\r\0\n\0", 22));
    QCOMPARE(f.importar(utf16, 1), QStringList { f.error(f.text("Contactes", "Text32")) });
    QVERIFY(llibre(f, 0).isEmpty());
    // Cancelling the file dialog does nothing at all.
    f.script.shown.clear();
    // Rejecting the file dialogs must add nothing to shown after the dialogs' own entries ("OD"
    // for open, "SD" for save).
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ImportarExecute();
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ExportarExecute();
    QCOMPARE(f.script.shown, (QStringList { "OD", "SD" }));
}

void TstContactesFitxers::refusedLinesAreReportedAndSkipped()
{
    Finestra f;
    // A check constraint makes the database itself refuse the "Prohibit" line. This exercises the
    // path where the insert fails rather than the parsing.
    f.sql(R"(alter table "Contactes" add constraint CHK_NOM_PROHIBIT check ("Nom" <> 'Prohibit'))");
    f.obrir();
    const QString path = f.fitxer("mixed.csv");
    escriure(path,
        QString::fromUtf8(
            "Nom;Alies\r\nAnna;1\r\nPreu;10 Ω\r\n;sense nom\r\nProhibit;x\r\nBerta;2\r\n")
            .toUtf8());
    // Two boxes: the count of stored lines, then the list of skipped lines with their line numbers
    // and reasons.
    const QStringList shown = f.importar(path, 2);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(2));
    const QString linia = f.text("Contactes", "Text26");
    QVERIFY2(shown[1].contains(ambNombre(f.text("Contactes", "Text24"), 3)), qPrintable(shown[1]));
    QVERIFY(shown[1].contains(
        linia.arg(3).arg(f.text("Contactes", "Text21").arg(QString::fromUtf8("Ω")))));
    QVERIFY(shown[1].contains(linia.arg(4).arg(f.text("Contactes", "Text27"))));
    // The database refusal is reported with the "Dades" error text "E3" rather than one of the
    // import's own reasons.
    QVERIFY(shown[1].contains(linia.arg(5).arg(f.text("Dades", "E3"))));
    QCOMPARE(llibre(f, 0),
        (QList<QStringList> { contacte({ "Anna", "1" }), contacte({ "Berta", "2" }) }));
    QVERIFY(!f.w->HiHaCanvis());
}

// A value longer than its column, a stray quote or a line of too many values: the line is
// named with its reason and left out, never stored cut or merged with the lines after it.
void TstContactesFitxers::linesThatWouldChangeAreReportedAndSkipped_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason"); // Text key, then its arguments after "|"
    QTest::newRow("phone of 21 digits")
        << QByteArray("Anna;;;;;;;123456789012345678901") << "Text29|Co16|21|15";
    QTest::newRow("job title of 25")
        << QByteArray("Anna;;;Responsable de compres SA") << "Text29|Co12|25|20";
    QTest::newRow("name of 60") << QByteArray(60, 'n') << "Text29|Co9|60|50";
    // Thirteen separators after the name make the fourteenth value the group name, 26 characters
    // against a limit of 25.
    QTest::newRow("group of 26") << QByteArray("Anna;;;;;;;;;;;;;") + QByteArray(26, 'g')
                                 << "Text29|Text20|26|25";
    QTest::newRow("twenty values")
        << QByteArray("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20") << "Text31|20|14";
    // The opening quote is never closed. The expected result shows that the five lines after it
    // are still read as contacts instead of being swallowed into one quoted value.
    QTest::newRow("stray quote") << QByteArray("\"Anna;Puig;Fusta;;;;;;;;;;;") << "Text30";
}

void TstContactesFitxers::linesThatWouldChangeAreReportedAndSkipped()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    Finestra f;
    f.obrir();
    const QString path = f.fitxer("in.csv");
    QByteArray body = capcalera() + "Primer;1;;;;;;;;;;;;\r\n" + line + "\r\n";
    QList<QStringList> expected { contacte({ "Primer", "1" }) };
    for (const char *n : { "Berta", "Carles", "Dolors", "Eva", "Ferran" }) {
        body += QByteArray(n) + ";x;Fusta;;;;;;;;;;;\r\n";
        expected << contacte({ QLatin1String(n), "x", "Fusta" });
    }
    escriure(path, body);
    const QStringList shown = f.importar(path, 2);
    QCOMPARE(shown.value(0), f.atencio(f.fet(6)));
    const QStringList parts = reason.split(u'|');
    // The reason is rebuilt from the row: the first part is a text key, and each later part fills
    // the next %n, as a looked-up text when it begins with "Co" or "Text" and as a literal number
    // otherwise.
    QString motiu = f.text("Contactes", parts[0]);
    for (const QString &a : parts.mid(1))
        motiu = motiu.arg(a.startsWith(QLatin1String("Co")) || a.startsWith(QLatin1String("Text"))
                ? f.text("Contactes", a)
                : a);
    QCOMPARE(shown.value(1),
        f.error(f.text("Contactes", "Text47") + u'\n'
            + f.text("Contactes", "Text26").arg(3).arg(motiu)));
    QCOMPARE(llibre(f, 0), expected);
}

void TstContactesFitxers::contactsAlreadyInTheBookAreAskedAbout()
{
    Finestra f;
    f.obrir();
    const QString path = f.fitxer("dos.csv");
    escriure(path, capcalera() + "Anna;1;;;;;;;;;;anna@x.cat\r\nBerta;2\r\n");
    QCOMPARE(f.importar(path, 1), QStringList { f.atencio(f.fet(2)) });
    // The same file again: the question lists both, "no" leaves them out.
    const QString linia = f.text("Contactes", "Text26");
    // The question counts two repeats and lists each by its line number. The contact with an
    // e-mail is shown as "Name <e-mail>".
    const QString pregunta = f.text("Contactes", "Text33").arg(2) + u'\n'
        + linia.arg(2).arg("Anna <anna@x.cat>") + u'\n' + linia.arg(3).arg("Berta")
        + QStringLiteral("\n\n") + f.text("Contactes", "Text44");
    QStringList asked;
    f.script.shown.clear();
    f.script.then(triar(path))
        .then([&](QDialog &) {
            // TextPregunta is read while the question is open, so asked holds the exact text the
            // user was asked.
            asked << TextPregunta;
            return int(QDialog::Rejected);
        })
        .then(ModalScript::close(0));
    f.w->ImportarExecute();
    QCOMPARE(asked, QStringList { pregunta });
    // shown holds the file dialog, then the question, then the final count of zero.
    QCOMPARE(f.script.shown.value(2), f.atencio(f.fet(0)));
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Berta" }));
    // Another e-mail is another contact; "yes" imports the repeated one too.
    escriure(path, capcalera() + "Anna;1;;;;;;;;;;anna@y.cat\r\nberta ;2\r\n");
    asked.clear();
    f.script.shown.clear();
    f.script.then(triar(path))
        .then([&](QDialog &) {
            asked << TextPregunta;
            return int(QDialog::Accepted);
        })
        .then(ModalScript::close(0));
    f.w->ImportarExecute();
    QCOMPARE(asked,
        QStringList { f.text("Contactes", "Text43") + u'\n' + linia.arg(3).arg("berta ")
            + QStringLiteral("\n\n") + f.text("Contactes", "Text45") });
    // Accepting stores the repeated contact as well, exactly as written in the file.
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Berta", "Anna", "berta " }));
}

// The grid lists the imported contacts in the order chosen for the book, among the others,
// with the contact that was current still current.
void TstContactesFitxers::importedContactsTakeTheBooksOrder_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QStringList>("names");
    // Item 1 is the order the window opens with. With aliases a, b, c and z, the order is Zoe,
    // Èric, Carles, Anna.
    QTest::newRow("alias (at opening)")
        << 1 << QStringList { "Zoe", QString::fromUtf8("Èric"), "Carles", "Anna" };
    QTest::newRow("name") << 0
                          << QStringList { "Anna", "Carles", QString::fromUtf8("Èric"), "Zoe" };
}

void TstContactesFitxers::importedContactsTakeTheBooksOrder()
{
    QFETCH(int, item);
    QFETCH(QStringList, names);
    Finestra f;
    f.contacte("Carles", "c");
    f.obrir();
    // The handler is called directly after the index is set, so the grid is re-sorted by name
    // before the import.
    if (item != 1) {
        f.w->ComboBox1->setCurrentIndex(item);
        f.w->ComboBox1Change();
    }
    const QString path = f.fitxer("ordre.csv");
    escriure(path, capcalera() + encodeCp1252(QString::fromUtf8("Zoe;a\r\nAnna;z\r\nÈric;b\r\n")));
    QCOMPARE(f.importar(path, 1), QStringList { f.atencio(f.fet(3)) });
    CachedDataset &cont = *f.dades->sdCont;
    QStringList shown;
    for (int r = 0; r < cont.rowCount(); ++r)
        shown << cont.value(r, QStringLiteral("Nom")).toString();
    QCOMPARE(shown, names);
    // The row that was current before the import, Carles, must still be current afterwards,
    // whatever the new order is.
    QCOMPARE(
        cont.value(f.w->filaActual(), QStringLiteral("Nom")).toString(), QStringLiteral("Carles"));
}

void TstContactesFitxers::groupsTravelWithTheFile()
{
    Finestra f;
    // Anna goes into the new group; Berta has none.
    const int clients = f.grup("Clients");
    f.contacte("Anna", "1", {}, clients);
    f.contacte("Berta", "2", {}, 0);
    f.dades->sdGrup->refresh();
    f.obrir();
    const QString path = f.exportar("grups.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Splitting on LF leaves the CR of each CRLF at the end of every line. The group name sits in
    // the fourteenth field, and an empty group still gets its separator.
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.value(1), QByteArray("Anna;1;;;;;;;;;;;;Clients;\r"));
    QCOMPARE(lines.value(2), QByteArray("Berta;2;;;;;;;;;;;;;\r"));

    // Into the personal book: the group found by its name, whatever its letter case.
    f.dades->UsuariVist = 4;
    f.obrir(true);
    const QString altre = f.fitxer("altre.csv");
    // CLIENTS matches the existing Clients group. "Nous" and "nous" name one missing group, so the
    // test expects a single question, quoting the first spelling.
    escriure(altre,
        capcalera()
            + "Carles;3;;;;;;;;;;;;CLIENTS\r\nDolors;4;;;;;;;;;;;;Nous\r\nEva;5;;;;;;;;;;;;"
              "nous\r\n");
    // A missing group is made after a question; "no" imports its contacts without one.
    QStringList asked;
    // Builds a dialog answer that records the question and accepts or rejects it. asked is
    // captured by reference because it outlives every script step.
    auto respondre = [&](bool si) {
        return [&asked, si](QDialog &) {
            asked << TextPregunta;
            return int(si ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    f.script.shown.clear();
    f.script.then(triar(altre)).then(respondre(false)).then(ModalScript::close(0));
    f.w->ImportarExecute();
    QCOMPARE(asked, QStringList { f.text("Contactes", "Text46").arg(QString::fromUtf8("«Nous»")) });
    QCOMPARE(f.files(R"(select "Nom", "Grup" from "Contactes" where "Usuari" = 4 order by "Codi")"),
        (QList<QVariantList> { { "Carles", clients }, { "Dolors", 0 }, { "Eva", 0 } }));
    // After "no", no group is created: only Clients remains.
    QCOMPARE(f.files(R"(select count(*) from "GrupContactes")").value(0).value(0).toInt(), 1);

    // The contacts are cleared so the second run imports the same three lines again without
    // hitting the repeat question.
    f.sql(R"(delete from "Contactes" where "Usuari" = 4)");
    f.obrir(true);
    asked.clear();
    f.script.then(triar(altre)).then(respondre(true)).then(ModalScript::close(0));
    f.w->ImportarExecute();
    const QVariant nous
        = f.files(R"(select "Codi" from "GrupContactes" where "Grup" = 'Nous')").value(0).value(0);
    QVERIFY(!nous.isNull());
    QCOMPARE(f.files(R"(select "Nom", "Grup" from "Contactes" where "Usuari" = 4 order by "Codi")"),
        (QList<QVariantList> { { "Carles", clients }, { "Dolors", nous }, { "Eva", nous } }));
    // In alias order (3, 4, 5), row 2 is Eva. Her file wrote "nous", yet the grid shows the name
    // of the group that was created, "Nous".
    QCOMPARE(f.dades->sdCont->value(2, QStringLiteral("NGrup")).toString(), QStringLiteral("Nous"));
}

void TstContactesFitxers::exportAsksBeforeReplacingAFile()
{
    Finestra f;
    f.contacte("Anna", "1");
    f.obrir();
    const QString path = f.fitxer("existeix.csv");
    // A file that already exists, holding known bytes, so the test can check whether it was
    // overwritten.
    escriure(path, "vell");
    QStringList asked;
    f.script.shown.clear();
    f.script.then(triar(path)).then([&](QDialog &) {
        asked << TextPregunta;
        return int(QDialog::Rejected);
    });
    f.w->ExportarExecute();
    // The question names the file with the platform's native separators.
    QCOMPARE(
        asked, QStringList { f.text("Contactes", "Text28").arg(QDir::toNativeSeparators(path)) });
    // Rejecting stops the export: only the file dialog and the question were shown.
    QCOMPARE(f.script.shown.size(), 2); // no word of success
    QFile vell(path);
    QVERIFY(vell.open(QIODevice::ReadOnly));
    QCOMPARE(vell.readAll(), QByteArray("vell"));
    // Closed so the same QFile can be opened again later to read the replaced contents.
    vell.close();
    f.script.then(triar(path))
        .then(ModalScript::close(QDialog::Accepted))
        .then(ModalScript::close(0));
    f.w->ExportarExecute();
    QCOMPARE(f.script.shown.last(), f.atencio(f.text("Contactes", "Text16")));
    QVERIFY(vell.open(QIODevice::ReadOnly));
    // The replaced file holds the header and Anna's line, with the empty group and the final
    // separator.
    QCOMPARE(vell.readAll(), capcalera() + "Anna;1;;;;;;;;;;;;;\r\n");
}

void TstContactesFitxers::longImportCancelled()
{
    Finestra f;
    f.obrir();
    // Twice the threshold, so the import is long enough to show the progress dialog and be
    // cancelled partway.
    const int lines = 2 * ContactsWindow::kImportacioLlarga;
    QByteArray body = capcalera();
    for (int i = 0; i < lines; ++i)
        body += "Contacte " + QByteArray::number(i) + ";A\r\n";
    const QString path = f.fitxer("llarg.csv");
    escriure(path, body);
    // Cancel is pressed as soon as the dialog lets events through, before the end.
    bool vist = false;
    QString titol;
    bool titolSencer = false;
    // A zero timer runs only once events are processed, which happens inside the import while the
    // progress dialog is up. This is what lets it cancel before the end.
    QTimer::singleShot(0, f.w.get(), [&] {
        if (auto *progres = f.w->findChild<QProgressDialog *>(QStringLiteral("Progres"))) {
            vist = progres->isVisible();
            // Its title names the window it works for, whole in the title bar (a bold font
            // and the bar's buttons).
            titol = progres->windowTitle();
            QFont negreta = progres->font();
            negreta.setBold(true);
            // The width must fit the title in bold plus 120 pixels for the title bar's buttons.
            titolSencer = progres->width() >= QFontMetrics(negreta).horizontalAdvance(titol) + 120;
            progres->cancel();
        }
    });
    const QStringList shown = f.importar(path, 1);
    QVERIFY(vist);
    QCOMPARE(titol, f.w->windowTitle());
    QVERIFY(titolSencer);
    // What was stored before the stop stays: the first lines of the file, in order.
    const QList<QStringList> llibreDesat = llibre(f, 0);
    const int stored = int(llibreDesat.size());
    // Some lines, but not all of them, must be stored. The first and last stored contacts show
    // that the stored part is the unbroken start of the file.
    QVERIFY2(stored > 0 && stored < lines, qPrintable(QString::number(stored)));
    QCOMPARE(llibreDesat.first(), contacte({ "Contacte 0", "A" }));
    QCOMPARE(llibreDesat.last(), contacte({ QStringLiteral("Contacte %1").arg(stored - 1), "A" }));
    // The message says the import was stopped, and how much of the file is not in.
    QCOMPARE(
        shown, QStringList { f.atencio(f.text("Contactes", "Text34").arg(stored).arg(lines)) });
    f.dades->sdCont->fetchAll(); // the grid re-read its first screen when it got the focus back
    QCOMPARE(f.dades->sdCont->rowCount(), stored);
}

void TstContactesFitxers::fileDialogsStartInDocumentsThenLastFolder()
{
    // Test mode makes the Documents location a test folder, and mkpath makes sure it exists before
    // the dialog opens.
    QStandardPaths::setTestModeEnabled(true);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    Finestra f;
    f.obrir();
    QStringList folders;
    // Records the folder each file dialog opens in, then answers it with the path as triar would.
    auto recordFolder = [&](const QString &path) {
        return [&folders, path](QDialog &d) {
            folders << static_cast<QFileDialog &>(d).directory().absolutePath();
            return triar(path)(d);
        };
    };
    const QString path = f.fitxer("llibre.csv");
    f.script.then(recordFolder(path)).then(ModalScript::close(0));
    f.w->ExportarExecute();
    f.script.then(recordFolder(path)).then(ModalScript::close(0));
    f.w->ImportarExecute();
    // The export dialog starts in Documents. The import dialog then starts in the folder of the
    // file just exported.
    QCOMPARE(
        folders, (QStringList { QDir(documents).absolutePath(), QFileInfo(path).absolutePath() }));
}

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstContactesFitxers)
#include "tst_contactesfitxers.moc"
