// The contact file's lines, its encodings and the group e-mail address, without a window.
#include "contacts/ColumnesContactes.h"
#include "contacts/ContactesCsv.h"
#include "core/Cp1252.h"

#include <QTest>

using namespace vz;

// Each test slot with a matching _data slot runs once per row added there, and QFETCH reads that
// row's columns by name and type.
class TstContactesCsv : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void plainLines_data();
    void plainLines();
    void multiLineRecords();
    void faultyRecords_data();
    void faultyRecords();
    void separators_data();
    void separators();
    void headers_data();
    void headers();
    void encodings_data();
    void encodings();
    void mailto_data();
    void mailto();
    void addressFields_data();
    void addressFields();
    void unstorable_data();
    void unstorable();
};

void TstContactesCsv::roundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::newRow("plain") << QStringList { "Anna", "Puig", "", "Cap" };
    QTest::newRow("separator") << QStringList { "Anna", "Puig", "Fusta; Ferro SL" };
    QTest::newRow("quotes inside") << QStringList { "Jo\"an", "el \"Petit\"" };
    QTest::newRow("leading quote") << QStringList { "\"Cal Pep", "x" };
    QTest::newRow("line breaks") << QStringList { "Anna", "C/ Major 1\r\n2n pis", "a\nb", "c\rd" };
    QTest::newRow("only a quote") << QStringList { "\"", ";", "\"\"" };
    QTest::newRow("accents") << QStringList { QString::fromUtf8("Núria"), QString::fromUtf8("Çà") };
}

// Writes a header, the row's values and a second record with fitxerCsv, decodes the bytes with
// textFitxerCsv and reads them back, so writer, decoder and reader must agree on quoting and
// encoding.
void TstContactesCsv::roundTrip()
{
    QFETCH(QStringList, values);
    const QByteArray file = fitxerCsv({ values, { "Second", "line" } });
    // The file must begin with the header encoded as Windows-1252 and ended by CR LF, so fitxerCsv
    // writes the header itself before any record.
    QVERIFY(file.startsWith(encodeCp1252(capcaleraCsv() + QStringLiteral("\r\n"))));
    const QList<RegistreCsv> records = llegirCsv(textFitxerCsv(file), u';', kCampsFitxer);
    QCOMPARE(records.size(), 3);
    QVERIFY(esCapcaleraCsv(records[0].valors));
    QCOMPARE(records[0].valors.size(), kCampsFitxer);
    // The values must come back unchanged, including separators, quotes, a lone leading quote and
    // CR, LF and CR LF breaks; the third record then proves a value with a break did not swallow
    // the next line.
    QCOMPARE(records[1].valors, values);
    QCOMPARE(records[1].defecte, RegistreCsv::Cap);
    QCOMPARE(records[2].valors, (QStringList { "Second", "line" }));
}

// A quote counts as special only at the very start of a value: "Jo\"an" and " \"a\"" keep their
// quotes, while "\"An\"na" reads as Anna because text after a closing quote is appended.
void TstContactesCsv::plainLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("two values, no closing separator")
        << "Anna;Puig" << QStringList { "Anna", "Puig" };
    QTest::newRow("closing separator") << "Anna;Puig;" << QStringList { "Anna", "Puig" };
    // Empty values before the last non-empty one stay, so each value keeps its column position;
    // only the trailing ones are dropped.
    QTest::newRow("empty values kept by position")
        << ";;Empresa;" << QStringList { "", "", "Empresa" };
    QTest::newRow("quote inside an unquoted value")
        << "Jo\"an;x\"" << QStringList { "Jo\"an", "x\"" };
    QTest::newRow("blank before a quote") << " \"a\";b" << QStringList { " \"a\"", "b" };
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QString::number(i);
    // Values "1" to "14" must read with no fault, so a line of fourteen values fits within the
    // kCampsFitxer limit.
    QTest::newRow("fourteen values, the last the group")
        << twenty.mid(0, 14).join(u';') << twenty.mid(0, 14);
    // Even with more separators than a contact has fields, this line reads as two values with no
    // fault, so trailing empty values are dropped before the count is checked against the limit.
    QTest::newRow("empty values at the end do not count")
        << "Anna;Puig;;;;;;;;;;;;;;;;;;;;" << QStringList { "Anna", "Puig" };
    QTest::newRow("text after a closing quote") << "\"An\"na;b" << QStringList { "Anna", "b" };
}

void TstContactesCsv::plainLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    const QList<RegistreCsv> records = llegirCsv(line, u';', kCampsFitxer);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].valors, values);
    QCOMPARE(records[0].defecte, RegistreCsv::Cap);
}

void TstContactesCsv::multiLineRecords()
{
    // CR, LF and CR LF all end a line; a quoted line break does not; an empty line is kept so
    // the caller can skip it; the line numbers count file lines.
    const QList<RegistreCsv> records = llegirCsv(QStringLiteral("h;\r\"a\r\nb\";c\n\r\nd;e"));
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0].valors, QStringList { "h" });
    QCOMPARE(records[1].valors, (QStringList { "a\r\nb", "c" }));
    QCOMPARE(records[2].valors, QStringList { "" });
    QCOMPARE(records[3].valors, (QStringList { "d", "e" }));
    QList<int> lines;
    for (const RegistreCsv &r : records) {
        lines << r.linia;
        QCOMPARE(r.defecte, RegistreCsv::Cap);
    }
    QCOMPARE(lines, (QList<int> { 1, 2, 4, 5 }));
    // Empty text gives no record at all, unlike an empty line inside the text, which gives one
    // record holding one empty value.
    QVERIFY(llegirCsv(QString()).isEmpty());
}

// Lines that cannot be read as a contact are marked on their own line; the lines after them
// read as they are.
void TstContactesCsv::faultyRecords_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lines"); // where each record starts
    QTest::addColumn<QList<int>>("faults"); // RegistreCsv::Defecte of each record
    QTest::addColumn<QStringList>("firsts"); // each record's first value
    const QString header = capcaleraCsv() + QStringLiteral("\r\n");
    // The RegistreCsv::Defecte values are kept as int so they fit the QList<int> column and
    // compare directly with int(r.defecte).
    const int ok = RegistreCsv::Cap, quote = RegistreCsv::CometaOberta,
              many = RegistreCsv::MassaCamps;
    QString contacts;
    for (const char *n : { "Berta", "Carles", "Dolors", "Eva", "Ferran" })
        contacts += QLatin1String(n) + QStringLiteral(";x;Empresa;;;;;;;;;;;;\r\n");
    QTest::newRow("stray quote followed by five contacts")
        << header + QStringLiteral("\"Anna;Puig;Empresa;;;;;;;;;;;;\r\n") + contacts
        << QList<int> { 1, 2, 3, 4, 5, 6, 7 } << QList<int> { ok, quote, ok, ok, ok, ok, ok }
        << QStringList { "Nombre", "", "Berta", "Carles", "Dolors", "Eva", "Ferran" };
    QTest::newRow("stray quote inside a value, closed lines later")
        << header + QStringLiteral("Anna;\"Puig;x\r\nBerta;y;z;;;\r\nCarles\";w;\r\nDolors;v\r\n")
        << QList<int> { 1, 2, 3, 4, 5 } << QList<int> { ok, quote, ok, ok, ok }
        << QStringList { "Nombre", "Anna", "Berta", "Carles\"", "Dolors" };
    // A quote still open when the text ends gives a faulty record on its own line rather than
    // losing it.
    QTest::newRow("unclosed quote at the end")
        << QStringLiteral("a;b\r\n\"Anna;Puig") << QList<int> { 1, 2 } << QList<int> { ok, quote }
        << QStringList { "a", "" };
    // An address over two lines, as the export writes it, is one value.
    QTest::newRow("quoted line break kept") << header
            + QStringLiteral("Anna;Puig;;;\"C/ Major 1\r\n2n pis; porta 3\";08001\r\nBerta\r\n")
                                            << QList<int> { 1, 2, 4 } << QList<int> { ok, ok, ok }
                                            << QStringList { "Nombre", "Anna", "Berta" };
    QString twenty;
    for (int i = 1; i <= 20; ++i)
        twenty += QString::number(i) + u';';
    QTest::newRow("more values than a contact has")
        << header + twenty + QStringLiteral("\r\nAnna\r\n") << QList<int> { 1, 2, 3 }
        << QList<int> { ok, many, ok } << QStringList { "Nombre", "1", "Anna" };
}

void TstContactesCsv::faultyRecords()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lines);
    QFETCH(QList<int>, faults);
    QFETCH(QStringList, firsts);
    const QList<RegistreCsv> records = llegirCsv(text, u';', kCampsFitxer);
    QList<int> gotLines, gotFaults;
    QStringList gotFirsts;
    for (const RegistreCsv &r : records) {
        gotLines << r.linia;
        gotFaults << int(r.defecte);
        gotFirsts << r.valors.value(0);
    }
    QCOMPARE(gotLines, lines);
    QCOMPARE(gotFaults, faults);
    QCOMPARE(gotFirsts, firsts);
}

void TstContactesCsv::separators_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QStringList>("second");
    QTest::newRow("semicolon") << "Nom;Alies\nAnna;Puig, Joan"
                               << ";" << QStringList { "Anna", "Puig, Joan" };
    QTest::newRow("comma") << "Nom,Alies,Empresa\nAnna,\"Puig; Joan\",X"
                           << "," << QStringList { "Anna", "Puig; Joan", "X" };
    QTest::newRow("tab") << "Nom\tAlies\nAnna\tPuig, Joan"
                         << "\t" << QStringList { "Anna", "Puig, Joan" };
    QTest::newRow("commas inside quotes do not count") << "\"Puig, Anna\";x\nB;y"
                                                       << ";" << QStringList { "B", "y" };
    QTest::newRow("none: one value a line") << "Anna\nBerta"
                                            << ";" << QStringList { "Berta" };
}

// separadorCsv chooses among semicolon, comma and tab from the text, ignoring those inside quotes,
// and falls back to ';' when the text holds none of them.
void TstContactesCsv::separators()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QStringList, second);
    const QChar sep = separadorCsv(text);
    QCOMPARE(QString(sep), separator);
    // value(1) gives an empty record when fewer than two are read, so a wrong split fails the
    // comparison instead of indexing out of range.
    QCOMPARE(llegirCsv(text, sep).value(1).valors, second);
}

void TstContactesCsv::headers_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("header");
    QTest::newRow("as this program writes it") << capcaleraCsv() << true;
    QTest::newRow("without the group, as earlier versions wrote it")
        << capcaleraCsv().section(u';', 0, 12) << true;
    QTest::newRow("Catalan window names") << QString::fromUtf8(
        "Nom;Alies;Empresa;Càrrec;Adreça;CP;Població;Telèfon;Fax;Mòbil;Tel. "
        "personal;Correu;Web;Grup") << true;
    // Header words are matched regardless of case and accents, and Catalan, Spanish and database
    // field names all count.
    QTest::newRow("Spanish, other case, no accents")
        << "NOMBRE;alias;Empresa;cargo;Direccion" << true;
    QTest::newRow("database field names") << "Nom;Alies;Carrec;TelCasa" << true;
    QTest::newRow("a contact") << "Anna;Puig;Fusta SL;Cap;C/ Major 1;08001" << false;
    // A line whose first value alone matches a header word is still taken as a contact, as the
    // Empresa and Web rows show.
    QTest::newRow("a contact called Empresa") << "Empresa;Puig;x;y;z" << false;
    QTest::newRow("a contact whose first value is a name") << "Web;Puig;x;y" << false;
    // An empty line yields no record (see multiLineRecords), so value(0) supplies an empty value
    // list, which is not a header.
    QTest::newRow("empty") << "" << false;
}

void TstContactesCsv::headers()
{
    QFETCH(QString, line);
    QFETCH(bool, header);
    QCOMPARE(esCapcaleraCsv(llegirCsv(line).value(0).valors), header);
}

// textFitxerCsv strips a UTF-8 or UTF-16 byte-order mark, accepts valid UTF-8, reads any other
// bytes above 127 as Windows-1252, and stops at a NUL in eight-bit text.
void TstContactesCsv::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString jose = QString::fromUtf8("José;Müller");
    QTest::newRow("UTF-8 with byte-order mark") << ("\xEF\xBB\xBF" + jose.toUtf8()) << jose;
    QTest::newRow("UTF-8 without mark") << jose.toUtf8() << jose;
    QTest::newRow("Windows-1252 accents") << encodeCp1252(jose) << jose;
    QTest::newRow("Windows-1252 euro and quotes")
        << QByteArray("\x80 \x93x\x94") << QString::fromUtf8("€ “x”");
    QTest::newRow("plain ASCII") << QByteArray("Anna;Puig") << QStringLiteral("Anna;Puig");
    QTest::newRow("mark alone") << QByteArray("\xEF\xBB\xBF") << QString();
    // Only the first four characters survive; the explicit length 9 is needed because the
    // QByteArray constructor would otherwise stop at the NUL.
    QTest::newRow("NUL ends the text") << QByteArray("Anna\0Puig", 9) << QStringLiteral("Anna");
    // Bytes above 127 that are not UTF-8 are Windows-1252.
    QTest::newRow("broken UTF-8") << QByteArray("Jos\xC3") << QString::fromUtf8("JosÃ");
    // A spreadsheet's "Unicode text": UTF-16 after its byte-order mark, NULs and all.
    QByteArray le("\xFF\xFE"), be("\xFE\xFF");
    // Builds UTF-16 by hand from each QChar's 16-bit code: little-endian writes the low byte
    // first, so 'J' becomes 'J' then a zero byte, which the NUL rule must not cut off.
    for (const QChar c : jose) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    QTest::newRow("UTF-16 little-endian") << le << jose;
    QTest::newRow("UTF-16 big-endian") << be << jose;
}

void TstContactesCsv::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(textFitxerCsv(bytes), text);
    // A file with a mark is never flagged as markless UTF-16, nor is eight-bit text, not even the
    // one cut short by a NUL.
    QVERIFY(!utf16SenseMarca(bytes));
    // Without its mark, two-byte text is told apart from text ended by a NUL.
    if (bytes.startsWith("\xFF\xFE"))
        QVERIFY(utf16SenseMarca(bytes.mid(2)));
}

// adrecaMailto joins the non-blank addresses with commas after "mailto:" and percent-encodes each
// one as UTF-8, keeping '@' and '+' but encoding ',', '?', '=', '&' and spaces.
void TstContactesCsv::mailto_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("url");
    QTest::newRow("one") << QStringList { "anna@puig.cat" } << "mailto:anna@puig.cat";
    QTest::newRow("several, empty left out")
        << QStringList { "a@x.cat", "", " ", "b+c@y.es" } << "mailto:a@x.cat,b+c@y.es";
    // With no usable address the result is the bare scheme "mailto:".
    QTest::newRow("none") << QStringList { "" } << "mailto:";
    // Characters that would start a header or another address are encoded.
    QTest::newRow("delimiters") << QStringList { "a,b@x.cat?subject=hi&body=x", "c d@x.cat" }
                                << "mailto:a%2Cb@x.cat%3Fsubject%3Dhi%26body%3Dx,c%20d@x.cat";
    QTest::newRow("non-ASCII as UTF-8")
        << QStringList { QString::fromUtf8("jòan@x.cat") } << "mailto:j%C3%B2an@x.cat";
}

void TstContactesCsv::mailto()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, url);
    QCOMPARE(adrecaMailto(addresses), url);
}

// adrecesCorreu splits a field on commas, semicolons or blanks, trims each piece and drops the
// empty ones.
void TstContactesCsv::addressFields_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QStringList>("addresses");
    QTest::newRow("one") << "anna@x.example" << QStringList { "anna@x.example" };
    QTest::newRow("comma") << "anna@x.example, joan@y.example"
                           << QStringList { "anna@x.example", "joan@y.example" };
    QTest::newRow("semicolon and blanks")
        << " a@x.cat ;b@y.es; " << QStringList { "a@x.cat", "b@y.es" };
    QTest::newRow("blank only") << "a@x.cat b@y.es" << QStringList { "a@x.cat", "b@y.es" };
    // A display name with an address in angle brackets stays one entry, even though it contains
    // blanks.
    QTest::newRow("a name with its address")
        << "Anna Puig <a@x.cat>" << QStringList { "Anna Puig <a@x.cat>" };
    QTest::newRow("empty") << " " << QStringList {};
}

void TstContactesCsv::addressFields()
{
    QFETCH(QString, field);
    QFETCH(QStringList, addresses);
    QCOMPARE(adrecesCorreu(field), addresses);
}

// caracterNoDesable gives the index of the first character Windows-1252 cannot store, or -1 when
// every character fits.
void TstContactesCsv::unstorable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::newRow("empty") << QString() << -1;
    // The euro, curly quotes and Œ lie outside Latin-1 yet are in Windows-1252, so they are
    // storable.
    QTest::newRow("accents, euro, curly quotes") << QString::fromUtf8("Núria Çà 10 € “x” Œ") << -1;
    QTest::newRow("Greek") << QString::fromUtf8("10 Ω") << 3;
    // The emoji is a surrogate pair starting at index 1; the index counts UTF-16 units, not code
    // points.
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("a\U0001F600b") << 1;
    // é is in Latin-1 and ł is not, so the first unstorable character is at index 1.
    QTest::newRow("Polish after Latin-1") << QString::fromUtf8("éł") << 1;
}

void TstContactesCsv::unstorable()
{
    QFETCH(QString, text);
    QFETCH(int, at);
    QCOMPARE(caracterNoDesable(text), at);
}

QTEST_GUILESS_MAIN(TstContactesCsv)
#include "tst_contactescsv.moc"
