// The colour window on real settings and language files.
#include "core/FitxerIni.h"
#include "settings/Colors.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QTest>

using namespace vz;
using test::LanguageFolder;
using test::ModalScript;

namespace {

// Reads the Colors section in claus() order, so a position in the list is a key's index in
// claus().
QStringList llegirColors(const QString &ini)
{
    QStringList v;
    LlegirIni(ini, QStringLiteral("Colors"), TfrColors::claus(), v);
    return v;
}

// Writes raw bytes with the CRLF line ends the tests use. If the file cannot be opened, nothing is
// written.
void escriure(const QString &file, const QByteArray &content)
{
    QFile f(file);
    if (f.open(QIODevice::WriteOnly))
        f.write(content);
}

// Finds the swatch by the key's position in claus(). An unknown key gives index -1, and value()
// then returns null.
QLabel *mostra(TfrColors &w, const QString &clau)
{
    return w.mostres.value(int(TfrColors::claus().indexOf(clau)));
}

// Answers the colour dialog with `colour`, after noting the colour it opened on.
ModalScript::Step triar(const QColor &colour, QColor *obert = nullptr)
{
    // Captures by value, so the colour and the pointer stay valid after triar returns. A null
    // obert skips noting the opening colour.
    return [=](QDialog &d) {
        auto &cd = dynamic_cast<QColorDialog &>(d);
        if (obert)
            *obert = cd.currentColor();
        cd.setCurrentColor(colour);
        return int(QDialog::Accepted);
    };
}

} // namespace

class TstColors : public QObject
{
    Q_OBJECT

private slots:
    void captionsComeFromTheLanguageFile()
    {
        LanguageFolder carpeta;
        TfrColors w(carpeta.ini());
        QCOMPARE(w.windowTitle(), QString::fromUtf8("Configuració dels colors"));
        // 16 captions and 6 groups are expected. The loop names any label left empty.
        QCOMPARE(w.rotuls.size(), 16);
        QCOMPARE(w.rotuls[int(TfrColors::claus().indexOf("HD"))]->text(),
            QStringLiteral("Hora de descans"));
        QCOMPARE(w.findChild<QLabel *>(QStringLiteral("Label24"))->text(),
            QStringLiteral("Color ressaltat"));
        QCOMPARE(w.Defecta->text(), QStringLiteral("Colors per defecte"));
        QCOMPARE(w.grups.size(), 6);
        for (const QLabel *l : std::as_const(w.rotuls) + w.grups)
            QVERIFY2(!l->text().isEmpty(), qPrintable(l->objectName()));
    }

    // What the window shows for what the file holds: a stored value, or the default when the
    // section, the key or a number is missing.
    void shownColours_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("key");
        QTest::addColumn<uint>("shown");
        // The default appears when there is no file, no section, or a value that is not a number
        // or is negative. CN and CS each fall back on their own when only the other is stored.
        QTest::newRow("no file") << QByteArray() << "HD" << 13564667u;
        QTest::newRow("no section") << QByteArray("[Horari]\r\nH1=8\r\n") << "MC" << 16711680u;
        QTest::newRow("abc") << QByteArray("[Colors]\r\nHD=abc\r\n") << "HD" << 13564667u;
        QTest::newRow("negative") << QByteArray("[Colors]\r\nDE=-5\r\n") << "DE" << 14342874u;
        QTest::newRow("no CN") << QByteArray("[Colors]\r\nCS=5\r\n") << "CN" << 13882323u;
        QTest::newRow("no CS") << QByteArray("[Colors]\r\nCN=5\r\n") << "CS" << 14277289u;
        QTest::newRow("stored") << QByteArray("[Colors]\r\nHD=255\r\n") << "HD" << 255u;
        QTest::newRow("stored black") << QByteArray("[Colors]\r\nML=0\r\n") << "ML" << 0u;
    }

    void shownColours()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, key);
        QFETCH(uint, shown);
        LanguageFolder carpeta;
        // An empty row means no settings file is written at all.
        if (!settings.isEmpty())
            escriure(carpeta.ini(), settings);
        TfrColors w(carpeta.ini());
        // valorIni turns the shown colour into the stored number and colorIni turns it back. The
        // swatch's Window colour must match.
        QCOMPARE(TfrColors::valorIni(w.color(key)), shown);
        QCOMPARE(mostra(w, key)->palette().color(QPalette::Window), TfrColors::colorIni(shown));
    }

    void acceptWritesAllSixteenKeysInOrder()
    {
        LanguageFolder carpeta;
        // The file has other sections but no Colors. Accepting writes all sixteen keys and keeps
        // the rest.
        escriure(carpeta.ini(), "[Directoris]\r\nServidor=localhost\r\n[Horari]\r\nH1=8\r\n");
        TfrColors w(carpeta.ini());
        w.Acceptar->trigger();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(llegirColors(carpeta.ini()),
            (QStringList { "14339516", "16777215", "16579013", "16777215", "13564667", "15455958",
                "14342874", "16777215", "16777215", "0", "8421504", "16777215", "16711680",
                "16777215", "14277289", "13882323" }));
        const QByteArray text = LanguageFolder::read(carpeta.ini());
        // The keys stand in the window's order, other sections and keys are kept.
        int last = -1;
        for (const QString &k : TfrColors::claus()) {
            const int at = int(text.indexOf("\r\n" + k.toLatin1() + '='));
            QVERIFY2(at > last, qPrintable(k));
            last = at;
        }
        QVERIFY(text.contains("Servidor=localhost\r\n"));
        QVERIFY(text.contains("H1=8\r\n"));
    }

    void acceptKeepsOtherKeysOfTheSection()
    {
        LanguageFolder carpeta;
        // HD's invalid value is replaced on accept by the default at position 4, HD's index in
        // claus(). The unknown key XX survives.
        escriure(carpeta.ini(), "[Colors]\r\nHD=abc\r\nXX=7\r\n");
        TfrColors w(carpeta.ini());
        w.AcceptarExecute();
        QCOMPARE(llegirColors(carpeta.ini()).value(4), QStringLiteral("13564667"));
        QVERIFY(LanguageFolder::read(carpeta.ini()).contains("XX=7\r\n"));
    }

    void defaultsThenCancelLeavesTheFile()
    {
        LanguageFolder carpeta;
        // DefectaExecute changes only the colours in the window. After Cancel, the file must be
        // byte for byte as before.
        const QByteArray before = "[Colors]\r\nUS=255\r\nHS=65280\r\n";
        escriure(carpeta.ini(), before);
        TfrColors w(carpeta.ini());
        QCOMPARE(TfrColors::valorIni(w.color("US")), 255u);
        w.DefectaExecute();
        QCOMPARE(TfrColors::valorIni(w.color("US")), 14339516u);
        QCOMPARE(TfrColors::valorIni(w.color("HS")), 16579013u);
        w.Cancellar->trigger();
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(LanguageFolder::read(carpeta.ini()), before);
    }

    void swatchClickChoosesThroughTheColourDialog()
    {
        LanguageFolder carpeta;
        TfrColors w(carpeta.ini());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        ModalScript script;
        QColor first, second;
        // Three steps are used in order by the three swatch clicks. Each dialog shows up in
        // script.shown as "CD".
        script.then(triar(QColor(10, 20, 30), &first))
            .then(triar(QColor(200, 100, 0), &second))
            .then(ModalScript::close(QDialog::Rejected));
        QTest::mouseClick(mostra(w, "HS"), Qt::LeftButton);
        // The dialog opens on the swatch's own colour, not on the last one chosen in it.
        QTest::mouseClick(mostra(w, "CN"), Qt::LeftButton);
        // A cancelled dialog changes nothing.
        QTest::mouseClick(mostra(w, "ML"), Qt::LeftButton);
        QCOMPARE(script.shown, (QStringList { "CD", "CD", "CD" }));
        // Each dialog opened on its swatch's stored default, not on QColor(10, 20, 30) chosen just
        // before.
        QCOMPARE(first, TfrColors::colorIni(16579013u));
        QCOMPARE(second, TfrColors::colorIni(13882323u));
        QCOMPARE(w.color("HS"), QColor(10, 20, 30));
        QCOMPARE(w.color("CN"), QColor(200, 100, 0));
        QCOMPARE(w.color("ML"), QColor(Qt::white));
        // Clicking the caption opens nothing.
        QTest::mouseClick(w.rotuls[0], Qt::LeftButton);
        QCOMPARE(script.shown.size(), 3);

        w.AcceptarExecute();
        const QStringList v = llegirColors(carpeta.ini());
        // 00BBGGRR: red in the lowest byte.
        QCOMPARE(v.value(int(TfrColors::claus().indexOf("HS"))),
            QString::number(30 << 16 | 20 << 8 | 10));
        QCOMPARE(v.value(int(TfrColors::claus().indexOf("CN"))), QString::number(100 << 8 | 200));
        QCOMPARE(v.value(int(TfrColors::claus().indexOf("ML"))), QStringLiteral("16777215"));
    }

    void unwritableSettingsAreReportedAndTheWindowCloses()
    {
        LanguageFolder carpeta;
        // A folder in the file's place: the replace cannot happen.
        QVERIFY(QDir().mkpath(carpeta.ini()));
        ModalScript script;
        script.then(ModalScript::close(QMessageBox::Ok));
        TfrColors w(carpeta.ini());
        QCOMPARE(TfrColors::valorIni(w.color("HD")), 13564667u);
        script.then(ModalScript::close(QMessageBox::Ok));
        w.AcceptarExecute();
        QCOMPARE(script.shown.size(), 2);
        QVERIFY(script.shown[0].contains(carpeta.ini()));
        QVERIFY(script.shown[1].contains(carpeta.ini()));
        QVERIFY(script.unexpected.isEmpty());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }
};

QTEST_MAIN(TstColors)
#include "tst_colors.moc"
