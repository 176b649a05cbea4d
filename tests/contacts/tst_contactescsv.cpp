// The contact file's lines, its encodings and the group e-mail address, without a window.
#include "contacts/ColumnesContactes.h"
#include "contacts/ContactesCsv.h"
#include "core/Cp1252.h"

#include <QTest>

using namespace vz;

class TstContactesCsv : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void plainLines_data();
    void plainLines();
    void multiLineRecords();
    void encodings_data();
    void encodings();
    void mailto_data();
    void mailto();
    void unstorable_data();
    void unstorable();
};

void TstContactesCsv::roundTrip_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::newRow("plain") << QStringList{"Anna", "Puig", "", "Cap"};
    QTest::newRow("separator") << QStringList{"Anna", "Puig", "Fusta; Ferro SL"};
    QTest::newRow("quotes inside") << QStringList{"Jo\"an", "el \"Petit\""};
    QTest::newRow("leading quote") << QStringList{"\"Cal Pep", "x"};
    QTest::newRow("line breaks") << QStringList{"Anna", "C/ Major 1\r\n2n pis", "a\nb", "c\rd"};
    QTest::newRow("only a quote") << QStringList{"\"", ";", "\"\""};
    QTest::newRow("accents") << QStringList{QString::fromUtf8("Núria"), QString::fromUtf8("Çà")};
}

void TstContactesCsv::roundTrip()
{
    QFETCH(QStringList, values);
    const QByteArray file = fitxerCsv({values, {"Second", "line"}});
    QVERIFY(file.startsWith(encodeCp1252(capcaleraCsv() + QStringLiteral("\r\n"))));
    const QList<QStringList> records = registresCsv(textFitxerCsv(file));
    QCOMPARE(records.size(), 3);
    QCOMPARE(records[1], values);
    QCOMPARE(records[2], (QStringList{"Second", "line"}));
}

void TstContactesCsv::plainLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("values");
    QTest::newRow("two values, no closing separator") << "Anna;Puig" << QStringList{"Anna", "Puig"};
    QTest::newRow("closing separator") << "Anna;Puig;" << QStringList{"Anna", "Puig"};
    QTest::newRow("empty values kept by position") << ";;Empresa;" << QStringList{"", "", "Empresa"};
    QTest::newRow("quote inside an unquoted value") << "Jo\"an;x\"" << QStringList{"Jo\"an", "x\""};
    QTest::newRow("blank before a quote") << " \"a\";b" << QStringList{" \"a\"", "b"};
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty << QString::number(i);
    QTest::newRow("twenty values give thirteen") << twenty.join(u';') << twenty.mid(0, 13);
    QTest::newRow("unclosed quote runs to the end") << "\"Anna;Puig" << QStringList{"Anna;Puig"};
    QTest::newRow("text after a closing quote") << "\"An\"na;b" << QStringList{"Anna", "b"};
}

void TstContactesCsv::plainLines()
{
    QFETCH(QString, line);
    QFETCH(QStringList, values);
    const QList<QStringList> records = registresCsv(line);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0], values);
}

void TstContactesCsv::multiLineRecords()
{
    // CR, LF and CR LF all end a line; a quoted line break does not; an empty line is kept so
    // the caller can skip it; the line numbers count file lines.
    QList<int> lines;
    const QList<QStringList> records =
        registresCsv(QStringLiteral("h;\r\"a\r\nb\";c\n\r\nd;e"), &lines);
    QCOMPARE(records.size(), 4);
    QCOMPARE(records[0], QStringList{"h"});
    QCOMPARE(records[1], (QStringList{"a\r\nb", "c"}));
    QCOMPARE(records[2], QStringList{""});
    QCOMPARE(records[3], (QStringList{"d", "e"}));
    QCOMPARE(lines, (QList<int>{1, 2, 4, 5}));
    QVERIFY(registresCsv(QString()).isEmpty());
}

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
    QTest::newRow("NUL ends the text") << QByteArray("Anna\0Puig", 9) << QStringLiteral("Anna");
    // Bytes above 127 that are not UTF-8 are Windows-1252.
    QTest::newRow("broken UTF-8") << QByteArray("Jos\xC3") << QString::fromUtf8("JosÃ");
}

void TstContactesCsv::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(textFitxerCsv(bytes), text);
}

void TstContactesCsv::mailto_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QString>("url");
    QTest::newRow("one") << QStringList{"anna@puig.cat"} << "mailto:anna@puig.cat";
    QTest::newRow("several, empty left out")
        << QStringList{"a@x.cat", "", " ", "b+c@y.es"} << "mailto:a@x.cat,b+c@y.es";
    QTest::newRow("none") << QStringList{""} << "mailto:";
    // Characters that would start a header or another address are encoded.
    QTest::newRow("delimiters") << QStringList{"a,b@x.cat?subject=hi&body=x", "c d@x.cat"}
                                << "mailto:a%2Cb@x.cat%3Fsubject%3Dhi%26body%3Dx,c%20d@x.cat";
    QTest::newRow("non-ASCII as UTF-8") << QStringList{QString::fromUtf8("jòan@x.cat")}
                                        << "mailto:j%C3%B2an@x.cat";
}

void TstContactesCsv::mailto()
{
    QFETCH(QStringList, addresses);
    QFETCH(QString, url);
    QCOMPARE(adrecaMailto(addresses), url);
}

void TstContactesCsv::unstorable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("at");
    QTest::newRow("empty") << QString() << -1;
    QTest::newRow("accents, euro, curly quotes")
        << QString::fromUtf8("Núria Çà 10 € “x” Œ") << -1;
    QTest::newRow("Greek") << QString::fromUtf8("10 Ω") << 3;
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("a\U0001F600b") << 1;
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
