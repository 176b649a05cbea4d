// vCard export and import through the contacts windows, on a real database and real files:
// cards in the styles of phones and mail programs read in, books written and read back, and
// every exported card read by Python's vobject; cards written by vobject read in.
#include "ContactsFixture.h"

#include "contacts/Contactes.h"
#include "contacts/VCard.h"
#include "core/Idioma.h"

#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProgressDialog>
#include <QStringDecoder>
#include <QTimer>

using namespace vz;
using namespace vz::test;

namespace {

// Writes the bytes as the whole file. QVERIFY inside this helper returns only from the helper, but
// it still records the failure against the running test.
void escriure(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing export reads as
// empty and fails the checks that follow.
QByteArray llegir(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The thirteen fields and the group's name, empty where none.
QStringList contacte(std::initializer_list<QString> first)
{
    // Pads the list with empty strings up to kCampsVCard, so it lines up index by index with the
    // rows llibre returns. For example, contacte({ "Anna" }) is "Anna" followed only by empty
    // texts.
    QStringList values(first);
    while (values.size() < kCampsVCard)
        values << QString();
    return values;
}

// The selected columns follow the field order of contacte, with the group's name last, taken from
// the joined group row.
const QString kCamps = QStringLiteral(
    R"(c."Nom", c."Alies", c."Empresa", c."Carrec", c."Adreca", c.CP, c."Poblacio", c."Tel", c."Fax", c."Mob", c."TelCasa", c."Correu", c."Web", g."Grup")");

// Every stored contact of the book as its fourteen texts (null as empty), in code order.
QList<QStringList> llibre(ContactsFixture &f, int usuari)
{
    QList<QStringList> out;
    // A left join keeps contacts whose Grup matches no group row, such as the code 0 this file
    // stores for no group. Their group name comes back null and then empty.
    const QString sql = QStringLiteral(
        R"(select %1 from "Contactes" c left join "GrupContactes" g on g."Codi" = c."Grup" where c."Usuari" = ? order by c."Codi")")
                            .arg(kCamps);
    // Each null column becomes an empty QString, so a field never stored compares equal to the
    // empty padding of contacte.
    for (const QVariantList &row : f.files(sql, { usuari })) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.isNull() ? QString() : v.toString());
        out << texts;
    }
    return out;
}

void insertar(ContactsFixture &f, const QStringList &values, int grup, int usuari = 0)
{
    QVariantList params;
    // Only the fields before vcGrup are bound from values. An empty field is bound as null, which
    // llibre turns back into an empty text. The group goes in as the code `grup`, not as the name
    // held in values.
    for (int i = 0; i < vcGrup; ++i)
        params << (values.value(i).isEmpty() ? QVariant() : QVariant(values.value(i)));
    // The parameter order follows the insert's column list: the field texts, then Grup, then
    // Usuari.
    params << grup << usuari;
    f.sql(
        QStringLiteral(
            R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari") values (-1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))"),
        params);
}

// Turns a UTF-8 literal into a QString, so accented test data in the source keeps its characters.
QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

// The file's cards as vobject reads them, or an empty array when Python or vobject is missing
// (the test then fails with what it printed).
QJsonArray perVobject(const QString &path, QString &errors)
{
    // The script splits every TYPE parameter at commas, lowercases it and sorts it. So
    // "TYPE=work,voice" and "TYPE=WORK;TYPE=VOICE" both give ["voice", "work"]. N and ADR parts
    // are printed as lists in their vCard order.
    const char *reader = R"(
import json, sys, vobject
def types(line):
    out = []
    for t in line.params.get('TYPE', []):
        out += [x.lower() for x in t.split(',')]
    return sorted(out)
cards = []
with open(sys.argv[1], encoding='utf-8', newline='') as fh:
    for card in vobject.readComponents(fh.read()):
        c = card.contents
        n = card.n.value
        d = {'version': card.version.value, 'fn': card.fn.value,
             'n': [n.family, n.given, n.additional, n.prefix, n.suffix]}
        if 'org' in c: d['org'] = card.org.value
        if 'title' in c: d['title'] = card.title.value
        if 'adr' in c:
            a = card.adr.value
            d['adr'] = [a.box, a.extended, a.street, a.city, a.region, a.code, a.country]
        d['tel'] = [[types(t), t.value] for t in c.get('tel', [])]
        d['email'] = [e.value for e in c.get('email', [])]
        if 'note' in c: d['note'] = card.note.value
        if 'categories' in c: d['categories'] = card.categories.value
        cards.append(d)
print(json.dumps(cards))
)";
    // Prefers /usr/bin/python3 when that file exists, and otherwise lets QProcess look up python3
    // on the PATH.
    QProcess python;
    python.start(QFile::exists(QStringLiteral("/usr/bin/python3"))
            ? QStringLiteral("/usr/bin/python3")
            : QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromUtf8(reader), path });
    // A timeout or a nonzero exit gives an empty array and Python's stderr in `errors`. The caller
    // then fails on the card count and prints that text.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        errors = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    // Output that is not a JSON array also yields an empty array.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// A nested array becomes one text joined with commas: [["a","b"],"c"] gives ["a,b","c"]. A value
// that is not an array, such as a key the card lacks, gives an empty list, which joins to "".
QStringList textos(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &x : v.toArray())
        out << (x.isArray() ? textos(x).join(u',') : x.toString());
    return out;
}

struct Finestra : ContactsWindowFixture
{
    QStringList importar(const QString &path, int boxes)
    {
        // Runs the window's vCard import on `path` and returns the boxes as the fixture records
        // them. The caller passes how many boxes it expects.
        return importarAmb(&ContactsWindow::ImportarVCardExecute, path, boxes);
    }
    // Exports the book through the save dialog with the filter of `versio` chosen.
    QString exportar(const QString &name, VersioVCard versio)
    {
        const QString path = fitxer(name);
        // Clears the record of shown boxes, so index 0 is this export's save dialog and index 1
        // the box after it, as booksRoundTrip reads them.
        script.shown.clear();
        script.then([path, versio](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            const QStringList filtres = dialog.nameFilters();
            // With any other number of filters the dialog is rejected, nothing is written, and the
            // checks on the file fail. V4 keeps the dialog's default filter; V3 picks the second
            // one.
            if (filtres.size() != 2)
                return int(QDialog::Rejected);
            if (versio == VersioVCard::V3)
                dialog.selectNameFilter(filtres[1]);
            dialog.selectFile(path);
            return int(QDialog::Accepted);
        });
        // The next modal box, the one after the file is written, is closed with result 0.
        script.then(ModalScript::close(0));
        w->ExportarVCardExecute();
        return path;
    }
    QString targeta(int n, const QString &nom, const QString &motiu)
    {
        // Text53 names a card by number alone when it has no name; Text52 adds the name. For
        // example, targeta(2, "", m) fills Text53 with "2" and m.
        return nom.isEmpty() ? text("Contactes", "Text53").arg(QString::number(n), motiu)
                             : text("Contactes", "Text52").arg(QString::number(n), nom, motiu);
    }
};

// A book with what a card has to escape, fold and carry: separators and backslashes in
// values, a line break, accents where a line folds, a group with a comma in its name.
QList<QStringList> llibreDificil()
{
    // The second contact's 50-character runs of à and € are two and three UTF-8 bytes each, so its
    // lines must fold inside multibyte text. The last two contacts have only a name, and only a
    // name and a web, so the empty fields are exercised too.
    return {
        contacte({ u8("Núria Puig i Roca, \"la Nuri\""), "Puig; Roca", "Fusta, Ferro & Cia; SL",
            "Cap\\de vendes", "C/ Major, 1\n2n pis", "08001", "L'Hospitalet de Llobregat",
            "+34 931 234 567", "931 234 568", "600 111 222", "933 333 333", "nuria@fusta.cat",
            u8("https://fusta.cat/àrea"), "Clients, VIP" }),
        contacte(
            { QString(50, QChar(0xE0)), QString(50, QChar(0x20AC)), QString(49, u'a') + u8("é"), "",
                u8("Passeig de Gràcia 123, escala B, 4t 2a, despatx 9"), "",
                u8("Sant Adrià de Besòs"), "", "", "", "", "", QString(48, u'w') + u8("çç") }),
        contacte({ "Anna" }),
        contacte({ "Berta", "", "", "", "", "", "", "", "", "", "", "", "berta.web" }),
    };
}

} // namespace

class TstContactesVCard : public QObject
{
    Q_OBJECT

    // One database for the rows of a table of cards, emptied before each: a fresh one per row
    // costs seconds. It goes before another test function makes its own data module.
    std::unique_ptr<Finestra> m_comu;
    // The test function whose rows the shared fixture belongs to; init compares it with the
    // current one.
    QByteArray m_funcio;
    Finestra &comu()
    {
        // Made once per test function with its group "Clients", so every row of a table sees that
        // group under the same code.
        if (!m_comu) {
            m_comu = std::make_unique<Finestra>();
            m_comu->grup("Clients");
        }
        // Each call closes the window, deletes every contact and every group except "Clients", and
        // refreshes the group dataset before reopening. That way the new window lists only
        // "Clients".
        m_comu->w.reset();
        m_comu->sql(QStringLiteral(R"(delete from "Contactes")"));
        m_comu->sql(QStringLiteral(R"(delete from "GrupContactes" where "Grup" <> 'Clients')"));
        m_comu->dades->sdGrup->refresh();
        m_comu->obrir();
        return *m_comu;
    }

private slots:
    // Runs before every row: the shared fixture is dropped when a new test function starts, so
    // only the rows of one table share it.
    void init()
    {
        if (m_funcio != QTest::currentTestFunction())
            m_comu.reset();
        m_funcio = QTest::currentTestFunction();
    }
    // Releases the shared fixture when the whole run ends.
    void cleanupTestCase() { m_comu.reset(); }
    void cardsOfOtherPrograms_data();
    void cardsOfOtherPrograms();
    void cardsThatWouldChangeAreReported_data();
    void cardsThatWouldChangeAreReported();
    void categoriesBecomeGroups();
    void cardsAlreadyInTheBookAreAskedAbout();
    void booksRoundTrip_data();
    void booksRoundTrip();
    void vobjectReadsEveryExportedCard_data();
    void vobjectReadsEveryExportedCard();
    void cardsWrittenByVobjectImported();
    void longImportShowsProgressAndStops();
    void emptyOrUnreadableFile();
};

// Each row a file as a phone, a mail program or a person writes it; the book has a group
// "Clients". `stored` is every stored contact with its group's name; `sobrants` what the
// cards held with no field in the book, as reported.
void TstContactesVCard::cardsOfOtherPrograms_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QStringList>>("stored");
    QTest::addColumn<QString>("sobrants"); // of the first card

    // Alias and Web come back from the lines of NOTE; the single category goes to the existing
    // group "Clients".
    QTest::newRow("4.0 as this program writes it")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:N\xC3\xBAria Puig\r\nN:N\xC3\xBAria Puig;;;;\r\n"
               "ORG:Fusta SL\r\nTITLE:Cap\r\nADR;TYPE=work:;;C/ Major 1;Barcelona;;08001;\r\n"
               "TEL;TYPE=work,voice:931\r\nTEL;TYPE=work,fax:932\r\nTEL;TYPE=cell,voice:600\r\n"
               "TEL;TYPE=home,voice:933\r\nEMAIL:n@x.cat\r\nNOTE:Alias: Puig\\nWeb: x.cat\r\n"
               "CATEGORIES:Clients\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte(
               { u8("Núria Puig"), "Puig", "Fusta SL", "Cap", "C/ Major 1", "08001", "Barcelona",
                   "931", "932", "600", "933", "n@x.cat", "x.cat", "Clients" }) }
        << QString();

    // The WORK phone goes to Tel, HOME to TelCasa, and the PREF cell to Mob ahead of the first
    // cell. The other cell, the second e-mail and the second ORG unit are what is reported.
    QTest::newRow("3.0 of a mail program: several phones and e-mails, the preferred first")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Roca;Berta;;Sra.;\r\nFN:Berta Roca\r\n"
               "ORG:Roca i Fills;Comptabilitat\r\nTEL;TYPE=WORK,VOICE:93 100 00 00\r\n"
               "TEL;TYPE=HOME:93 200 00 00\r\nTEL;TYPE=CELL:600 000 001\r\n"
               "TEL;TYPE=CELL;TYPE=PREF:600 000 002\r\nEMAIL;TYPE=INTERNET:berta@roca.cat\r\n"
               "EMAIL;TYPE=INTERNET,HOME:berta@casa.cat\r\nURL:http://roca.cat\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte(
               { "Berta Roca", "", "Roca i Fills", "", "", "", "", "93 100 00 00", "",
                   "600 000 002", "93 200 00 00", "berta@roca.cat", "http://roca.cat" }) }
        << "ORG: Comptabilitat; TEL: 600 000 001; EMAIL: berta@casa.cat";

    // The soft break "=" at the end of a line joins "Esgl" and "ésia". The =0D=0A in the note is a
    // line break between the Alias and Web labels.
    QTest::newRow("2.1 of an older phone: quoted-printable UTF-8 with soft line breaks")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                      "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Mart=C3=AD;Jos=C3=A9;;;\r\n"
                      "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Jos=C3=A9 Mart=C3=AD\r\n"
                      "TEL;CELL;PREF:+34600000003\r\nTEL;HOME:933000000\r\n"
                      "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Pla=C3=A7a de l'Esgl=\r\n"
                      "=C3=A9sia 3;Vic;;08500;\r\n"
                      "NOTE;ENCODING=QUOTED-PRINTABLE:Alias: Pep=0D=0AWeb: pep.cat\r\n"
                      "EMAIL;INTERNET:pep@x.cat\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte(
               { u8("José Martí"), "Pep", "", "", u8("Plaça de l'Església 3"), "08500", "Vic", "",
                   "", "+34600000003", "933000000", "pep@x.cat", "pep.cat" }) }
        << QString();

    // With no FN the name is built from N as given name then family name, "Joan Ferrà". The
    // CHARSET decodes both the quoted-printable and the plain value.
    QTest::newRow("2.1 of an older phone: ISO-8859-1, quoted-printable and plain, bare types")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=ISO-8859-1;ENCODING=QUOTED-"
                      "PRINTABLE:Ferr=E0;Joan;;;\r\n"
                      "TEL;WORK;VOICE:931111111\r\nTEL;WORK;FAX:931111112\r\n"
                      "ORG;CHARSET=ISO-8859-1:Caf\xE8s Ferr\xE0\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte({ u8("Joan Ferrà"), "", u8("Cafès Ferrà"), "", "", "", "",
               "931111111", "931111112" }) }
        << QString();

    // The first fold splits the two bytes of an "à", so the folds must be joined before UTF-8
    // decoding. The tab fold joins "d" and "e vendes".
    QTest::newRow("folded lines, one fold inside a two-byte character, one by a tab")
        << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Montserrat Ll\xC3\r\n \xA0\xC3\xA0tzer\r\n"
                      "TITLE:Directora d\r\n\te vendes\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte(
               { u8("Montserrat Llààtzer"), "", "", "Directora de vendes" }) }
        << QString();

    // Text before the first BEGIN and blank lines are skipped, and lowercase property names are
    // accepted.
    QTest::newRow("LF line ends, blank lines between cards, text outside them")
        << QByteArray("Contactes del telefon\n\nBEGIN:VCARD\nVERSION:3.0\nFN:Anna\nEND:VCARD\n\n\n"
                      "begin:vcard\nversion:3.0\nfn:Carles\ntel:600\nend:vcard")
        << QList<QStringList> { contacte({ "Anna" }),
               contacte({ "Carles", "", "", "", "", "", "", "600" }) }
        << QString();

    // N's parts are reordered as prefix, given, additional, family: "Dra. Anna Maria Puig".
    QTest::newRow("no FN: the name from N as people write it")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Puig;Anna;Maria;Dra.;\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte({ "Dra. Anna Maria Puig" }) } << QString();

    // "\\," "\\;" "\\\\" and "\\n" are unescaped. "Àlies:" with no space after the colon is still
    // read as the alias label.
    QTest::newRow("escapes undone, a label of the note written by hand")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Puig\\, Anna\r\nORG:Fusta\\; "
                      "Ferro\r\nTITLE:A\\\\B\r\n"
                      "ADR:;;C/ Major 1\\n2n;;;;\r\nNOTE:\xC3\x80lies:Anna\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte(
               { "Puig, Anna", "Anna", "Fusta; Ferro", "A\\B", "C/ Major 1\n2n" }) }
        << QString();

    // The item prefixes and the tel: scheme are removed. The labels and the picture, including its
    // folded continuation, are dropped without being reported, since sobrants is empty.
    QTest::newRow("4.0 of a phone: item groups, labels, a tel: address, a picture")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Carles Vidal\r\n"
               "item1.TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+34-600-000-004\r\n"
               "item1.X-ABLabel:_$!<Mobile>!$_\r\nitem2.EMAIL;TYPE=work;PREF=1:carles@vidal.cat\r\n"
               "item2.X-ABLabel:_$!<Work>!$_\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQ\r\n"
               " AAAQABAAD\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte({ "Carles Vidal", "", "", "", "", "", "", "", "",
               "+34-600-000-004", "", "carles@vidal.cat" }) }
        << QString();

    // Writes UTF-16LE after the FF FE mark, each character as its low byte then its high byte; "à"
    // (U+00E0) becomes E0 00.
    QByteArray utf16("\xFF\xFE");
    for (const QChar c : u8("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dolors Pàmies\r\nEND:VCARD\r\n")) {
        utf16 += char(c.unicode() & 0xFF);
        utf16 += char(c.unicode() >> 8);
    }
    QTest::newRow("UTF-16 with its byte-order mark")
        << utf16 << QList<QStringList> { contacte({ u8("Dolors Pàmies") }) } << QString();

    // With no CHARSET and bytes that are not valid UTF-8, the file is read as Windows-1252, where
    // 0x80 is €.
    QTest::newRow("Windows-1252 without CHARSET")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jos\xE9 Ferr\xE0 \x80\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte({ u8("José Ferrà €") }) } << QString();

    // "clients" matches the group "Clients" regardless of case. The second category, the work
    // address's region and country, and the whole home address are reported.
    QTest::newRow("categories: the first to the group, letter case aside; the region and country")
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Eva\r\nCATEGORIES:clients,Prove\xC3\xAF"
                      "dors\r\n"
                      "ADR;TYPE=work:;;C/ Nou 2;Girona;Girona;17001;Espanya\r\n"
                      "ADR;TYPE=home:;;C/ Vell 3;Olot;;17800;\r\nEND:VCARD\r\n")
        << QList<QStringList> { contacte({ "Eva", "", "", "", "C/ Nou 2", "17001", "Girona", "", "",
               "", "", "", "", "Clients" }) }
        << u8("CATEGORIES: Proveïdors; ADR: Girona, Espanya; ADR: C/ Vell 3, Olot, 17800");

    // The Alias line fills Alies; the note's other line is reported as text with no field.
    QTest::newRow("free text of the note reported") << QByteArray(
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ferran\r\nNOTE:Alias: Fer\\nTruqueu al mat\xC3\xAD\r\n"
        "END:VCARD\r\n") << QList<QStringList> { contacte({ "Ferran", "Fer" }) }
                                                    << u8("NOTE: Truqueu al matí");
}

void TstContactesVCard::cardsOfOtherPrograms()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QStringList>, stored);
    QFETCH(QString, sobrants);
    Finestra &f = comu();
    const QString path = f.fitxer("in.vcf");
    escriure(path, file);
    // The first box gives the count of stored cards. When anything was left over, a second box
    // heads with Text58 and names card 1 by its stored name.
    QStringList expected { f.atencio(f.fet(int(stored.size()))) };
    if (!sobrants.isEmpty())
        expected << f.atencio(
            f.text("Contactes", "Text58") + u'\n' + f.targeta(1, stored[0][vcNom], sobrants));
    QCOMPARE(f.importar(path, int(expected.size())), expected);
    QCOMPARE(llibre(f, 0), stored);
    // The import leaves the window with nothing pending.
    QVERIFY(!f.w->HiHaCanvis());
}

// A value the database cannot hold as it is, or a card that is not whole: the card is named
// with its reason and left out, the others stored.
void TstContactesVCard::cardsThatWouldChangeAreReported_data()
{
    QTest::addColumn<QByteArray>("card");
    QTest::addColumn<QString>("nom");
    // Arguments starting with "Co" or "Text" are looked up as texts and the rest used as they are.
    // So "Text54|Co16|21|15" becomes Text54 filled with the text Co16, then "21", then "15".
    QTest::addColumn<QString>("reason"); // Text key, then its arguments after "|"
    // Each card sits second between two good cards, so the report names card 2 and the cards on
    // either side are still stored.
    QTest::newRow("phone of 21 digits")
        << QByteArray("BEGIN:VCARD\r\nFN:Berta\r\nTEL:123456789012345678901\r\nEND:VCARD\r\n")
        << "Berta"
        << "Text54|Co16|21|15";
    QTest::newRow("name of 60") << QByteArray(
        "BEGIN:VCARD\r\nFN:" + QByteArray(60, 'n') + "\r\nEND:VCARD\r\n")
                                << QString(60, u'n') << "Text54|Co9|60|50";
    QTest::newRow("group of 26") << QByteArray(
        "BEGIN:VCARD\r\nFN:Berta\r\nCATEGORIES:" + QByteArray(26, 'g') + "\r\nEND:VCARD\r\n")
                                 << "Berta"
                                 << "Text54|Text20|26|25";
    QTest::newRow("character outside Windows-1252")
        << QByteArray("BEGIN:VCARD\r\nFN:Berta \xCE\xA9\r\nEND:VCARD\r\n") << u8("Berta Ω")
        << u8("Text21|Ω");
    // With no name the report uses the numbered-only form, Text53.
    QTest::newRow("no name") << QByteArray("BEGIN:VCARD\r\nEMAIL:b@x.cat\r\nEND:VCARD\r\n")
                             << QString() << "Text27";
    // A BEGIN met before END ends this card as incomplete. The Carles card that follows is still
    // read and stored.
    QTest::newRow("no END before the next card")
        << QByteArray("BEGIN:VCARD\r\nFN:Berta\r\n") << "Berta"
        << "Text56";
    // The name is expected empty: the only name is in the FN whose charset cannot be decoded.
    QTest::newRow("CHARSET not known")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=X-NOWHERE-9:Berta\r\nEND:VCARD\r\n")
        << QString() << "Text57|X-NOWHERE-9";
}

void TstContactesVCard::cardsThatWouldChangeAreReported()
{
    QFETCH(QByteArray, card);
    QFETCH(QString, nom);
    QFETCH(QString, reason);
    Finestra &f = comu();
    const QString path = f.fitxer("in.vcf");
    escriure(path,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\nEND:VCARD\r\n" + card
            + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carles\r\nEND:VCARD\r\n");
    const QStringList parts = reason.split(u'|');
    QString motiu = f.text("Contactes", parts[0]);
    for (const QString &a : parts.mid(1))
        motiu = motiu.arg(a.startsWith(QLatin1String("Co")) || a.startsWith(QLatin1String("Text"))
                ? f.text("Contactes", a)
                : a);
    // Exactly two boxes: the count of the two stored cards, then an error with Text55 counting one
    // card and the line naming card 2.
    const QStringList shown = f.importar(path, 2);
    QCOMPARE(shown.value(0), f.atencio(f.fet(2)));
    QCOMPARE(shown.value(1),
        f.error(ambNombre(f.text("Contactes", "Text55"), 1) + u'\n' + f.targeta(2, nom, motiu)));
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Carles" }));
    // Only the "Clients" kept by comu remains, so a refused card makes no group, even the one with
    // a 26-character category.
    QCOMPARE(f.files(R"(select count(*) from "GrupContactes")").value(0).value(0).toInt(), 1);
}

void TstContactesVCard::categoriesBecomeGroups()
{
    Finestra f;
    // The imported contacts are looked for under Usuari 4.
    f.dades->UsuariVist = 4;
    f.obrir(true);
    const QString path = f.fitxer("grups.vcf");
    // The two categories differ only in letter case, so one question is asked, naming «Nous» as
    // the first card writes it.
    escriure(path,
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Dolors\r\nCATEGORIES:Nous\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Eva\r\nCATEGORIES:nous\r\nEND:VCARD\r\n");
    QStringList asked;
    // Each handler records the question text and answers it. `asked` is captured by reference and
    // lives until the test ends.
    auto respondre = [&](bool si) {
        return [&asked, si](QDialog &) {
            asked << TextPregunta;
            return int(si ? QDialog::Accepted : QDialog::Rejected);
        };
    };
    // "No": the contacts come in without a group, and none is made.
    f.script.then(triar(path)).then(respondre(false)).then(ModalScript::close(0));
    f.w->ImportarVCardExecute();
    QCOMPARE(asked, QStringList { f.text("Contactes", "Text46").arg(u8("«Nous»")) });
    QCOMPARE(f.files(R"(select "Nom", "Grup" from "Contactes" where "Usuari" = 4 order by "Codi")"),
        (QList<QVariantList> { { "Dolors", 0 }, { "Eva", 0 } }));
    QCOMPARE(f.files(R"(select count(*) from "GrupContactes")").value(0).value(0).toInt(), 0);

    // "Yes": one group, both contacts in it.
    f.sql(R"(delete from "Contactes")");
    f.obrir(true);
    f.script.then(triar(path)).then(respondre(true)).then(ModalScript::close(0));
    f.w->ImportarVCardExecute();
    // The group is made once, under the first card's spelling "Nous", and both contacts get its
    // code.
    const QVariant nous
        = f.files(R"(select "Codi" from "GrupContactes" where "Grup" = 'Nous')").value(0).value(0);
    QVERIFY(!nous.isNull());
    QCOMPARE(f.files(R"(select "Nom", "Grup" from "Contactes" where "Usuari" = 4 order by "Codi")"),
        (QList<QVariantList> { { "Dolors", nous }, { "Eva", nous } }));
}

void TstContactesVCard::cardsAlreadyInTheBookAreAskedAbout()
{
    Finestra f;
    f.contacte("Anna", "a", "anna@x.cat");
    f.obrir();
    const QString path = f.fitxer("dos.vcf");
    // The second card differs from the stored Anna only in the case of its name and e-mail, and it
    // is still taken as already in the book.
    escriure(path,
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Berta\r\nEND:VCARD\r\n"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:anna\r\nEMAIL:ANNA@x.cat\r\nEND:VCARD\r\n");
    QStringList asked;
    f.script.then(triar(path))
        .then([&](QDialog &) {
            asked << TextPregunta;
            return int(QDialog::Rejected);
        })
        .then(ModalScript::close(0));
    f.w->ImportarVCardExecute();
    QCOMPARE(asked,
        QStringList { f.text("Contactes", "Text43") + u'\n'
            + f.targeta(2, "anna", "anna <ANNA@x.cat>") + QStringLiteral("\n\n")
            + f.text("Contactes", "Text45") });
    QCOMPARE(f.noms(0), (QStringList { "Anna", "Berta" }));
}

void TstContactesVCard::booksRoundTrip_data()
{
    QTest::addColumn<VersioVCard>("versio");
    // The same book is exported once as 4.0 and once as 3.0.
    QTest::newRow("4.0") << VersioVCard::V4;
    QTest::newRow("3.0") << VersioVCard::V3;
}

// A book written and read back into another is the same book, groups included; the file is
// private, UTF-8, CR LF, folded at 75 octets between whole characters.
void TstContactesVCard::booksRoundTrip()
{
    QFETCH(VersioVCard, versio);
    Finestra f;
    // The group name carries a comma, which CATEGORIES has to escape to keep it one category.
    const int clients = f.grup("Clients, VIP");
    const QList<QStringList> contactes = llibreDificil();
    for (const QStringList &c : contactes)
        insertar(f, c, c[vcGrup].isEmpty() ? 0 : clients);
    // The group dataset is refreshed so the window opened next lists the group just made.
    f.dades->sdGrup->refresh();
    f.obrir();
    const QString path = f.exportar("Contactos.vcf", versio);
    // Index 0 is the save dialog and index 1 the box closed after the export.
    QCOMPARE(f.script.shown.value(1), f.atencio(f.text("Contactes", "Text16")));
    // Only the owner can read and write the file.
    QCOMPARE(QFile::permissions(path),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);

    const QByteArray bytes = llegir(path);
    QVERIFY(bytes.endsWith("END:VCARD\r\n"));
    QCOMPARE(bytes.count("BEGIN:VCARD\r\n"), contactes.size());
    // VERSION is counted with the CR LF on both sides, so it must stand on a line of its own in
    // every card.
    QCOMPARE(bytes.count(versio == VersioVCard::V4 ? "\r\nVERSION:4.0\r\n" : "\r\nVERSION:3.0\r\n"),
        contactes.size());
    // Every LF in the file is part of a CR LF.
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    bool plegada = false;
    // Each line, without its CR, must be at most 75 octets and decode as UTF-8 on its own. A fresh
    // decoder per line keeps a split character from passing on a previous line's state. At least
    // one line must begin with the fold's space.
    for (const QByteArray &linia : bytes.split('\n')) {
        const QByteArray l = linia.endsWith('\r') ? linia.chopped(1) : linia;
        QVERIFY2(l.size() <= 75, l.constData());
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8.decode(l);
        QVERIFY2(!utf8.hasError(), l.toHex().constData()); // no character split by a fold
        plegada = plegada || l.startsWith(' ');
    }
    QVERIFY(plegada);

    // The file is read back under Usuari 4 of the same database, so both books can be compared
    // side by side.
    f.dades->UsuariVist = 4;
    f.obrir(true);
    QCOMPARE(f.importar(path, 1), QStringList { f.atencio(f.fet(int(contactes.size()))) });
    // The file lists the book in the window's order: the rows compared in one order.
    QList<QStringList> llegits = llibre(f, 4);
    QList<QStringList> fets = llibre(f, 0);
    std::sort(llegits.begin(), llegits.end());
    std::sort(fets.begin(), fets.end());
    QCOMPARE(llegits, fets);
    // The import found "Clients, VIP" and made no second group.
    QCOMPARE(f.files(R"(select count(*) from "GrupContactes")").value(0).value(0).toInt(), 1);
    QList<QStringList> made = contactes;
    std::sort(made.begin(), made.end());
    // The exported book also equals the input list, so the round trip is checked against the
    // original values and not only against itself.
    QCOMPARE(fets, made);
}

void TstContactesVCard::vobjectReadsEveryExportedCard_data()
{
    // Uses the same two rows, 4.0 and 3.0.
    booksRoundTrip_data();
}

void TstContactesVCard::vobjectReadsEveryExportedCard()
{
    QFETCH(VersioVCard, versio);
    Finestra f;
    const int clients = f.grup("Clients, VIP");
    QList<QStringList> contactes = llibreDificil();
    for (const QStringList &c : contactes)
        insertar(f, c, c[vcGrup].isEmpty() ? 0 : clients);
    f.dades->sdGrup->refresh();
    f.obrir();
    const QString path = f.exportar("Contactos.vcf", versio);
    QString errors;
    const QJsonArray cards = perVobject(path, errors);
    // On a wrong card count the message is Python's stderr, which is empty when the script ran but
    // read another number of cards.
    QVERIFY2(cards.size() == contactes.size(), qPrintable(errors));
    // The window lists the book by alias: the same order here.
    QList<QStringList> ordre;
    // Each name in llibreDificil is distinct, so every row of the window's dataset picks exactly
    // one contact. The size check catches any that matched none.
    CachedDataset &cont = *f.dades->sdCont;
    for (int r = 0; r < cont.rowCount(); ++r)
        for (const QStringList &c : contactes)
            if (c[vcNom] == cont.value(r, QStringLiteral("Nom")).toString())
                ordre << c;
    QCOMPARE(ordre.size(), contactes.size());
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QJsonObject card = cards[i].toObject();
        const QStringList &c = ordre[i];
        QCOMPARE(card["version"].toString(),
            versio == VersioVCard::V4 ? QStringLiteral("4.0") : QStringLiteral("3.0"));
        QCOMPARE(card["fn"].toString(), c[vcNom]);
        // N holds the whole name as the family name, with the other four parts empty.
        QCOMPARE(textos(card["n"]), (QStringList { c[vcNom], "", "", "", "" }));
        // Joining ORG's units with ';' compares the same whether vobject returns one unit or
        // splits it at the semicolon.
        QCOMPARE(textos(card["org"]).join(u';'), c[vcEmpresa]);
        QCOMPARE(card["title"].toString(), c[vcCarrec]);
        // ADR is expected only when the address, town or CP is set. Its parts are box, extended,
        // street, city, region, code, country, and only street, city and code are filled.
        if (c[vcAdreca].isEmpty() && c[vcPoblacio].isEmpty() && c[vcCp].isEmpty())
            QVERIFY(!card.contains("adr"));
        else
            QCOMPARE(textos(card["adr"]),
                (QStringList { "", "", c[vcAdreca], c[vcPoblacio], "", c[vcCp], "" }));
        QStringList tels;
        for (const QJsonValue &t : card["tel"].toArray())
            tels << textos(t.toArray()[0]).join(u'+') + u'=' + t.toArray()[1].toString();
        QStringList telsEsperats;
        // The expected phones follow the order Tel, Fax, Mob, TelCasa, skipping empty ones, so the
        // card's TEL lines must come in that order.
        const std::pair<CampVCard, const char *> tipus[] = { { vcTel, "voice+work" },
            { vcFax, "fax+work" }, { vcMob, "cell+voice" }, { vcTelCasa, "home+voice" } };
        for (const auto &[camp, t] : tipus)
            if (!c[camp].isEmpty())
                telsEsperats << QLatin1String(t) + u'=' + c[camp];
        QCOMPARE(tels, telsEsperats);
        QCOMPARE(textos(card["email"]),
            c[vcCorreu].isEmpty() ? QStringList {} : QStringList { c[vcCorreu] });
        QStringList nota;
        if (!c[vcAlies].isEmpty())
            nota << "Alias: " + c[vcAlies];
        if (!c[vcWeb].isEmpty())
            nota << "Web: " + c[vcWeb];
        // The note is the Alias line then the Web line, joined by a line break. With neither, both
        // sides are empty.
        QCOMPARE(card["note"].toString(), nota.join(u'\n'));
        // "Clients, VIP" must come back as a single category, so its comma was escaped.
        QCOMPARE(textos(card["categories"]),
            c[vcGrup].isEmpty() ? QStringList {} : QStringList { c[vcGrup] });
    }
}

void TstContactesVCard::cardsWrittenByVobjectImported()
{
    Finestra f;
    // The existing "Clients" lets card c's category join it without a question, so the import
    // shows one box.
    f.grup("Clients");
    f.dades->sdGrup->refresh();
    f.obrir();
    const QString path = f.fitxer("vobject.vcf");
    // Card c carries the values of llibreDificil's first contact with group "Clients". Its phones
    // are written WORK, CELL, FAX, HOME, so they must be placed by type, not by position. Card d's
    // 50-character note forces vobject to fold.
    const char *writer = R"(
import sys, vobject
c = vobject.vCard()
c.add('n').value = vobject.vcard.Name(family='Puig i Roca', given='Núria')
c.add('fn').value = 'Núria Puig i Roca, "la Nuri"'
c.add('org').value = ['Fusta, Ferro & Cia; SL']
c.add('title').value = 'Cap\\de vendes'
c.add('adr').value = vobject.vcard.Address(street='C/ Major, 1\n2n pis', city="L'Hospitalet de Llobregat", code='08001')
for number, kind in (('931 234 567', 'WORK'), ('600 111 222', 'CELL'), ('931 234 568', 'FAX'), ('933 333 333', 'HOME')):
    t = c.add('tel'); t.value = number; t.type_param = kind
c.add('email').value = 'nuria@fusta.cat'
c.add('note').value = 'Alias: Puig; Roca\nWeb: https://fusta.cat/àrea'
c.add('categories').value = ['Clients']
d = vobject.vCard()
d.add('n').value = vobject.vcard.Name(family='Llorenç', given='Pere')
d.add('fn').value = 'Pere Llorenç ' + 'à' * 36
d.add('note').value = 'Alias: ' + 'ò' * 50 + '\nWeb: ' + 'w' * 50
with open(sys.argv[1], 'w', encoding='utf-8', newline='') as fh:
    fh.write(c.serialize() + d.serialize())
)";
    QProcess python;
    python.start(QFile::exists(QStringLiteral("/usr/bin/python3"))
            ? QStringLiteral("/usr/bin/python3")
            : QStringLiteral("python3"),
        { QStringLiteral("-c"), QString::fromUtf8(writer), path });
    QVERIFY(python.waitForFinished(60000));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    // The file holds a folded line, so the import's unfolding is exercised.
    QVERIFY(llegir(path).contains("\r\n ")); // vobject folded the long note
    QCOMPARE(f.importar(path, 1), QStringList { f.atencio(f.fet(2)) });
    QCOMPARE(llibre(f, 0),
        (QList<QStringList> {
            contacte({ u8("Núria Puig i Roca, \"la Nuri\""), "Puig; Roca", "Fusta, Ferro & Cia; SL",
                "Cap\\de vendes", "C/ Major, 1\n2n pis", "08001", "L'Hospitalet de Llobregat",
                "931 234 567", "931 234 568", "600 111 222", "933 333 333", "nuria@fusta.cat",
                u8("https://fusta.cat/àrea"), "Clients" }),
            contacte({ u8("Pere Llorenç ") + QString(36, QChar(0xE0)), QString(50, QChar(0xF2)), "",
                "", "", "", "", "", "", "", "", "", QString(50, u'w') }) }));
}

void TstContactesVCard::longImportShowsProgressAndStops()
{
    Finestra f;
    f.obrir();
    // Twice ContactsWindow::kImportacioLlarga cards, each named by its place in the file.
    const int cards = 2 * ContactsWindow::kImportacioLlarga;
    QByteArray body;
    for (int i = 0; i < cards; ++i)
        body += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Contacte " + QByteArray::number(i)
            + "\r\nEND:VCARD\r\n";
    const QString path = f.fitxer("llarg.vcf");
    escriure(path, body);
    bool vist = false;
    // A zero-delay timer fires once the import lets events run. It looks up the progress box by
    // the object name "Progres", records whether it was visible and cancels it. If no such box
    // exists, vist stays false.
    QTimer::singleShot(0, f.w.get(), [&] {
        if (auto *progres = f.w->findChild<QProgressDialog *>(QStringLiteral("Progres"))) {
            vist = progres->isVisible();
            progres->cancel();
        }
    });
    const QStringList shown = f.importar(path, 1);
    QVERIFY(vist);
    const QStringList noms = f.noms(0);
    const int stored = int(noms.size());
    // Cancelling leaves a part stored, neither none nor all, and the stored cards are the first
    // ones in the file.
    QVERIFY2(stored > 0 && stored < cards, qPrintable(QString::number(stored)));
    QCOMPARE(noms.last(), QStringLiteral("Contacte %1").arg(stored - 1));
    // One box, Text34, with the stored count and the file's total.
    QCOMPARE(
        shown, QStringList { f.atencio(f.text("Contactes", "Text34").arg(stored).arg(cards)) });
}

void TstContactesVCard::emptyOrUnreadableFile()
{
    Finestra f;
    f.obrir();
    // A file with no cards and a missing file give the same single error box, and nothing is
    // stored.
    const QString error = f.error(f.text("Contactes", "Text19"));
    const QString buit = f.fitxer("buit.vcf");
    escriure(buit, "no cards here\r\n");
    QCOMPARE(f.importar(buit, 1), QStringList { error });
    QCOMPARE(f.importar(f.fitxer("no-such.vcf"), 1), QStringList { error });
    QVERIFY(f.noms(0).isEmpty());
    // Cancelling either file dialog does nothing at all.
    f.script.shown.clear();
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ImportarVCardExecute();
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ExportarVCardExecute();
    QCOMPARE(f.script.shown, (QStringList { "OD", "SD" }));
}

QTEST_MAIN(TstContactesVCard)
#include "tst_contactesvcard.moc"
