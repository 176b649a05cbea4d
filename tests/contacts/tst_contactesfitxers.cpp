// CSV export and import through the contacts windows, on a real database and real files; the
// exported file is read back by Python's csv module.
#include "ContactsFixture.h"

#include "contacts/Contactes.h"
#include "contacts/ContactesCsv.h"
#include "core/Cp1252.h"
#include "core/Idioma.h"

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

void escriure(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray capcalera()
{
    return encodeCp1252(capcaleraCsv()) + "\r\n";
}

const QString kCamps = QStringLiteral(
    R"("Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web")");

// Every stored contact of the book as its thirteen texts (null as empty), in code order.
QList<QStringList> llibre(ContactsFixture &f, int usuari)
{
    QList<QStringList> out;
    for (const QVariantList &row : f.files(QStringLiteral("select %1 from \"Contactes\" where \"Usuari\" = ? order by \"Codi\"").arg(kCamps), {usuari})) {
        QStringList texts;
        for (const QVariant &v : row)
            texts << (v.isNull() ? QString() : v.toString());
        out << texts;
    }
    return out;
}

QStringList contacte(std::initializer_list<QString> first)
{
    QStringList values(first);
    while (values.size() < 13)
        values << QString();
    return values;
}

struct Finestra : ContactsFixture
{
    std::unique_ptr<ContactsWindow> w;
    void obrir(bool personal = false)
    {
        w.reset();
        if (personal)
            w = std::make_unique<TfrContactesPersonal>();
        else
            w = std::make_unique<TfrContactes3>();
        w->show();
    }
    // Imports `path` and returns the boxes shown after the file dialog.
    QStringList importar(const QString &path, int boxes)
    {
        script.shown.clear();
        script.then(triar(path));
        for (int i = 0; i < boxes; ++i)
            script.then(ModalScript::close(0));
        w->ImportarExecute();
        return script.shown.mid(1);
    }
    QString exportar(const QString &name)
    {
        const QString path = fitxer(name);
        script.then(triar(path)).then(ModalScript::close(0));
        w->ExportarExecute();
        return path;
    }
    QString fet(int n) { return ambNombre(text("Contactes", "Text18"), n); }
};

void insertar(ContactsFixture &f, const QStringList &values, int usuari = 0)
{
    QVariantList params;
    for (const QString &v : values)
        params << v;
    params << usuari;
    f.sql(QStringLiteral("insert into \"Contactes\" (\"Codi\", %1, \"Grup\", \"Usuari\") values (-1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)").arg(kCamps), params);
}

} // namespace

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
    void longImportCancelled();
    void fileDialogsStartInDocumentsThenLastFolder();
};

void TstContactesFitxers::exportEmptyBook()
{
    Finestra f;
    f.obrir();
    const QString path = f.exportar("buit.csv");
    QCOMPARE(f.script.shown.value(1), textIntern(TextIntern::TitolAtencio) + u'|' + f.text("Contactes", "Text16"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), capcalera());
    QCOMPARE(capcalera().size(), 187 + 2);
}

void TstContactesFitxers::exportReadByPythonAndImportedBack()
{
    Finestra f;
    const QList<QStringList> contactes{
        contacte({QString::fromUtf8("Núria"), "Puig", "Fusta; Ferro SL", QString::fromUtf8("Càrrec"),
                  "C/ Major 1\r\n2n pis", "08001", "Barcelona", "931", "932", "600", "933",
                  "nuria@x.cat", "x.cat"}),
        contacte({"\"Cal Pep\"", "el \"Petit\"", "", "", "a\nb"}),
        contacte({"Anna", QString::fromUtf8("Àlex")}),
    };
    for (const QStringList &c : contactes)
        insertar(f, c);
    f.obrir();
    const QString path = f.exportar("Contactos.csv");

    const char *reader = R"(
import csv, json, sys
with open(sys.argv[1], encoding='cp1252', newline='') as fh:
    rows = list(csv.reader(fh, delimiter=';'))
print(json.dumps(rows))
)";
    QProcess python;
    python.start("python3", {"-c", reader, path});
    QVERIFY(python.waitForFinished(30000));
    QCOMPARE(python.exitCode(), 0);
    const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
    QCOMPARE(rows.size(), 4);
    // Every line ends with ";", so the reader sees an empty fourteenth value.
    QStringList header;
    for (const QJsonValue &v : rows[0].toArray())
        header << v.toString();
    QCOMPARE(header.join(u';'), capcaleraCsv());
    // The window lists by alias: Puig, el "Petit", Àlex.
    const QList<QStringList> ordre{contactes[0], contactes[1], contactes[2]};
    for (int i = 0; i < 3; ++i) {
        QStringList values;
        for (const QJsonValue &v : rows[i + 1].toArray())
            values << v.toString();
        QCOMPARE(values.size(), 14);
        QCOMPARE(values.mid(0, 13), ordre[i]);
    }

    // The same file into the personal book gives every value back.
    f.dades->UsuariVist = 4;
    f.obrir(true);
    QCOMPARE(f.importar(path, 1), QStringList{textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(3)});
    QCOMPARE(llibre(f, 4), ordre);
    QCOMPARE(f.files(R"(select distinct "Grup" from "Contactes" where "Usuari" = 4)"), QList<QVariantList>{{0}});
    QCOMPARE(f.dades->sdCont->rowCount(), 3);
}

void TstContactesFitxers::importLines_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QStringList>>("stored");
    QTest::newRow("header only") << QByteArray() << QList<QStringList>{};
    QTest::newRow("two values, no closing separator")
        << QByteArray("Anna;Puig") << QList<QStringList>{contacte({"Anna", "Puig"})};
    QByteArray twenty;
    QStringList thirteen;
    for (int i = 1; i <= 20; ++i) {
        twenty += QByteArray::number(i) + ';';
        if (i <= 13)
            thirteen << QString::number(i);
    }
    QTest::newRow("twenty values") << twenty << QList<QStringList>{thirteen};
    QTest::newRow("name of 60 cut to 50")
        << QByteArray(60, 'n') << QList<QStringList>{contacte({QString(50, u'n')})};
    const QString jose = QString::fromUtf8("José;Müller;Cafè");
    const QList<QStringList> joseRow{contacte({QString::fromUtf8("José"), QString::fromUtf8("Müller"),
                                               QString::fromUtf8("Cafè")})};
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + jose.toUtf8() << joseRow;
    QTest::newRow("UTF-8 without mark") << jose.toUtf8() << joseRow;
    QTest::newRow("Windows-1252") << encodeCp1252(jose) << joseRow;
    QTest::newRow("lines of a file made elsewhere, LF and a blank line")
        << QByteArray("A;1\n\nB;2\n") << QList<QStringList>{contacte({"A", "1"}), contacte({"B", "2"})};
}

void TstContactesFitxers::importLines()
{
    QFETCH(QByteArray, body);
    QFETCH(QList<QStringList>, stored);
    Finestra f;
    f.obrir();
    const QString path = f.fitxer("in.csv");
    // A header of anything: its names are not read. A byte-order mark stays at the start.
    const QByteArray bom("\xEF\xBB\xBF");
    const bool ambMarca = body.startsWith(bom);
    escriure(path, (ambMarca ? bom : QByteArray()) + "whatever;header\r\n" + body.mid(ambMarca ? 3 : 0));
    QCOMPARE(f.importar(path, 1), QStringList{textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(int(stored.size()))});
    QCOMPARE(llibre(f, 0), stored);
    QVERIFY(!f.w->HiHaCanvis());
}

void TstContactesFitxers::importFailures()
{
    Finestra f;
    f.obrir();
    const QString buit = f.fitxer("buit.csv");
    escriure(buit, {});
    const QString error = textIntern(TextIntern::TitolError) + u'|' + f.text("Contactes", "Text19");
    QCOMPARE(f.importar(buit, 1), QStringList{error});
    QCOMPARE(f.importar(f.fitxer("no-such.csv"), 1), QStringList{error});
    QVERIFY(llibre(f, 0).isEmpty());
    // Cancelling the file dialog does nothing at all.
    f.script.shown.clear();
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ImportarExecute();
    f.script.then(ModalScript::close(QDialog::Rejected));
    f.w->ExportarExecute();
    QCOMPARE(f.script.shown, (QStringList{"OD", "SD"}));
}

void TstContactesFitxers::refusedLinesAreReportedAndSkipped()
{
    Finestra f;
    f.sql(R"(alter table "Contactes" add constraint CHK_NOM_PROHIBIT check ("Nom" <> 'Prohibit'))");
    f.obrir();
    const QString path = f.fitxer("mixed.csv");
    escriure(path, QString::fromUtf8("h\r\nAnna;1\r\nPreu;10 Ω\r\n;sense nom\r\nProhibit;x\r\nBerta;2\r\n").toUtf8());
    const QStringList shown = f.importar(path, 2);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(2));
    const QString linia = f.text("Contactes", "Text26");
    QVERIFY2(shown[1].contains(ambNombre(f.text("Contactes", "Text24"), 3)), qPrintable(shown[1]));
    QVERIFY(shown[1].contains(linia.arg(3).arg(f.text("Contactes", "Text21").arg(QString::fromUtf8("Ω")))));
    QVERIFY(shown[1].contains(linia.arg(4).arg(f.text("Contactes", "Text27"))));
    QVERIFY(shown[1].contains(linia.arg(5).arg(f.text("Dades", "E3"))));
    QCOMPARE(llibre(f, 0), (QList<QStringList>{contacte({"Anna", "1"}), contacte({"Berta", "2"})}));
    QVERIFY(!f.w->HiHaCanvis());
}

void TstContactesFitxers::longImportCancelled()
{
    Finestra f;
    f.obrir();
    const int lines = 2 * ContactsWindow::kImportacioLlarga;
    QByteArray body = capcalera();
    for (int i = 0; i < lines; ++i)
        body += "Contacte " + QByteArray::number(i) + ";A\r\n";
    const QString path = f.fitxer("llarg.csv");
    escriure(path, body);
    // Cancel is pressed as soon as the dialog lets events through, before the end.
    bool vist = false;
    QTimer::singleShot(0, f.w.get(), [&] {
        if (auto *progres = f.w->findChild<QProgressDialog *>(QStringLiteral("Progres"))) {
            vist = progres->isVisible();
            progres->cancel();
        }
    });
    const QStringList shown = f.importar(path, 1);
    QVERIFY(vist);
    // What was stored before the stop stays: the first lines of the file, in order.
    const QList<QStringList> llibreDesat = llibre(f, 0);
    const int stored = int(llibreDesat.size());
    QVERIFY2(stored > 0 && stored < lines, qPrintable(QString::number(stored)));
    QCOMPARE(llibreDesat.first(), contacte({"Contacte 0", "A"}));
    QCOMPARE(llibreDesat.last(), contacte({QStringLiteral("Contacte %1").arg(stored - 1), "A"}));
    QCOMPARE(shown, QStringList{textIntern(TextIntern::TitolAtencio) + u'|' + f.fet(stored)});
    f.dades->sdCont->fetchAll(); // the grid re-read its first screen when it got the focus back
    QCOMPARE(f.dades->sdCont->rowCount(), stored);
}

void TstContactesFitxers::fileDialogsStartInDocumentsThenLastFolder()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QVERIFY(QDir().mkpath(documents));
    Finestra f;
    f.obrir();
    QStringList folders;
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
    QCOMPARE(folders, (QStringList{QDir(documents).absolutePath(), QFileInfo(path).absolutePath()}));
}

QTEST_MAIN(TstContactesFitxers)
#include "tst_contactesfitxers.moc"
