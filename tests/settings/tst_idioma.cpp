// The language choice on a program folder with the built language and help files.
#include "core/Idioma.h"
#include "settings/Colors.h"
#include "settings/Idioma.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QToolButton>

using namespace vz;
using test::LanguageFolder;
using test::ModalScript;

class TstIdioma : public QObject
{
    Q_OBJECT

private slots:
    void buttonsShowTheirLanguage()
    {
        LanguageFolder carpeta;
        TfrIdioma w(dirAplicacio());
        QCOMPARE(w.windowTitle(), QStringLiteral("Idioma"));
        QCOMPARE(w.SpeedButton1->text(), QString::fromUtf8("Català      "));
        QCOMPARE(w.SpeedButton2->text(), QStringLiteral(" Castellano"));
        QVERIFY(!w.SpeedButton1->icon().isNull());
        // Our own flags: four red bands on yellow, and red-yellow-red with the yellow twice as
        // wide.
        const QImage cat = TfrIdioma::senyera(QSize(90, 90)).toImage();
        const QImage cas = TfrIdioma::banderaEspanya(QSize(80, 80)).toImage();
        QVERIFY(cat.pixelColor(45, 5).red() > 200 && cat.pixelColor(45, 5).green() > 200);
        QVERIFY(cat.pixelColor(45, 15).green() < 50);
        QVERIFY(cas.pixelColor(40, 10).green() < 50);
        QVERIFY(cas.pixelColor(40, 40).green() > 150);
        QVERIFY(cas.pixelColor(40, 70).green() < 50);
    }

    void choosingCopiesTextAndHelp_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("Catalan to Spanish") << "Cat"
                                            << "Cas";
        QTest::newRow("Spanish to Catalan") << "Cas"
                                            << "Cat";
        QTest::newRow("Catalan again") << "Cat"
                                       << "Cat";
    }

    void choosingCopiesTextAndHelp()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        LanguageFolder carpeta(from);
        ModalScript script;
        TfrIdioma w(dirAplicacio());
        QTest::mouseClick(to == "Cat" ? w.SpeedButton1 : w.SpeedButton2, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(LanguageFolder::read(carpeta.filePath("Zivera300.lng1")),
            LanguageFolder::read(LanguageFolder::builtLanguage(to, "lng1")));
        QCOMPARE(LanguageFolder::read(carpeta.filePath("Zivera300.qch")),
            LanguageFolder::read(LanguageFolder::builtLanguage(to, "qch")));
        // Nothing is shown, and no temporary file is left beside the active ones.
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(QDir(carpeta.path()).entryList(QDir::Files).size(), 6);
    }

    // The language stays as it was when its active file cannot be written, and the user is
    // told which file.
    void aFailedCopyIsReported()
    {
        LanguageFolder carpeta(QStringLiteral("Cat"));
        QVERIFY(QFile::remove(carpeta.filePath("Zivera300.lng1")));
        QVERIFY(
            QDir().mkdir(carpeta.filePath("Zivera300.lng1"))); // nothing can be put in its place
        ModalScript script;
        // The failed copy, then the texts that cannot be read from it.
        script.then(ModalScript::close(QMessageBox::Ok)).then(ModalScript::close(QMessageBox::Ok));
        TfrIdioma w(dirAplicacio());
        QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
        QVERIFY2(script.shown.size() == 2, qPrintable(script.shown.join(u'\n')));
        for (const QString &box : std::as_const(script.shown))
            QVERIFY2(box.contains(carpeta.filePath("Zivera300.lng1")), qPrintable(box));
    }

    void aLaterWindowShowsTheNewLanguage()
    {
        LanguageFolder carpeta(QStringLiteral("Cat"));
        {
            TfrColors before(carpeta.ini());
            QCOMPARE(before.Acceptar->text(), QStringLiteral("&Acceptar"));
        }
        TfrIdioma w(dirAplicacio());
        w.SpeedButton2Click();
        TfrColors after(carpeta.ini());
        QCOMPARE(after.windowTitle(), QString::fromUtf8("Configuración de los colores"));
        // Qt's own texts too: the help window's search button.
        QCOMPARE(QCoreApplication::translate("QHelpSearchQueryWidget", "Search"),
            QStringLiteral("Buscar"));
        QCOMPARE(after.Acceptar->text(), QStringLiteral("&Aceptar"));
        QCOMPARE(after.grups.value(0)->text(), QStringLiteral("Diario"));
    }

    // Message boxes and the confirmation dialog speak the language of the screens, whatever the
    // system's language.
    void builtInTextsFollowTheLanguageFile()
    {
        LanguageFolder carpeta(QStringLiteral("Cat"));
        carregarTraduccionsQt();
        QCOMPARE(textIntern(TextIntern::TitolAtencio), QString::fromUtf8("Informació"));
        QCOMPARE(textIntern(TextIntern::ErrorFinestra), QStringLiteral("Error mostrant finestra"));
        TfrIdioma w(dirAplicacio());
        w.SpeedButton2Click();
        QCOMPARE(textIntern(TextIntern::TitolAtencio), QString::fromUtf8("Información"));
        w.SpeedButton1Click();
        QCOMPARE(textIntern(TextIntern::TitolAtencio), QString::fromUtf8("Informació"));
    }

    void theTitleIsReadAndHasRoom_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("Catalan") << "Cat";
        QTest::newRow("Spanish") << "Cas";
    }

    void theTitleIsReadAndHasRoom()
    {
        QFETCH(QString, lang);
        LanguageFolder carpeta(lang);
        TfrIdioma w(dirAplicacio());
        QCOMPARE(w.windowTitle(), QStringLiteral("Idioma"));
        // Room for the title between a title bar's icon and its buttons, however the desktop's
        // font makes the buttons.
        QVERIFY(w.width() >= w.fontMetrics().horizontalAdvance(w.windowTitle()) + 150);
        QVERIFY(w.width() >= w.SpeedButton1->sizeHint().width());
    }

    // A missing source leaves the active file as it was; a missing help file alone still lets
    // the language change.
    void missingSourceLeavesTheActiveFile_data()
    {
        QTest::addColumn<QString>("missing");
        QTest::addColumn<bool>("languageChanges");
        QTest::newRow("language file") << "Zivera300Cat.lng1" << false;
        QTest::newRow("help file") << "Zivera300Cat.qch" << true;
    }

    void missingSourceLeavesTheActiveFile()
    {
        QFETCH(QString, missing);
        QFETCH(bool, languageChanges);
        LanguageFolder carpeta(QStringLiteral("Cas"));
        QVERIFY(QFile::remove(carpeta.filePath(missing)));
        ModalScript script;
        TfrIdioma w(dirAplicacio());
        w.SpeedButton1Click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(LanguageFolder::read(carpeta.filePath("Zivera300.lng1")),
            LanguageFolder::read(
                LanguageFolder::builtLanguage(languageChanges ? "Cat" : "Cas", "lng1")));
        const bool helpChanges = missing != QStringLiteral("Zivera300Cat.qch");
        QCOMPARE(LanguageFolder::read(carpeta.filePath("Zivera300.qch")),
            LanguageFolder::read(
                LanguageFolder::builtLanguage(helpChanges ? "Cat" : "Cas", "qch")));
    }
};

QTEST_MAIN(TstIdioma)
#include "tst_idioma.moc"
