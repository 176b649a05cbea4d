// The help window on the built help files of both languages.
#include "settings/Colors.h"
#include "settings/FinestraAjuda.h"
#include "settings/Idioma.h"
#include "widgets/Ajuda.h"
#include "widgets/EnterTabConv.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"

#include <QDirIterator>
#include <QFileDialog>
#include <QHelpContentModel>
#include <QHelpContentWidget>
#include <QHelpEngine>
#include <QHelpIndexModel>
#include <QHelpSearchEngine>
#include <QHelpSearchResult>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace vz;
using test::LanguageFolder;
using test::ModalScript;

namespace {

// Every window and frame of the program, by the object name the code gives it (windows are
// named fr..., frm... or Fr..., as their instances).
QStringList finestresDelCodi()
{
    // Group 1 captures the whole name given to setObjectName(QStringLiteral("...")) when it starts
    // with frm, fr or Fr followed by a capital. Both "frColors" and "FrEditUsuaris" match, but a
    // lowercase word after "fr" does not.
    static const QRegularExpression name(
        QStringLiteral(R"re(setObjectName\(\s*QStringLiteral\("((?:frm|fr|Fr)[A-Z]\w*)"\))re"));
    // Windows named otherwise: the name a window class gives itself in its constructor.
    static const QRegularExpression windowClass(
        QStringLiteral(R"re(class\s+(\w+)\s*:\s*public\s+(?:QDialog|QMainWindow)\b)re"));
    // found keeps first-seen order with no duplicates. classes and texts are kept for a second
    // pass, because a class's constructor can sit in a different file from its declaration.
    QStringList found;
    QStringList classes;
    QStringList texts;
    // Walks every .cpp and .h under the source tree's src folder, subfolders included. A file that
    // cannot be opened is skipped.
    QDirIterator it(QStringLiteral(VUZEDA_SOURCE_DIR "/src"),
        { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(f.readAll());
        texts << text;
        for (auto m = windowClass.globalMatch(text); m.hasNext();)
            classes << m.next().captured(1);
        for (auto m = name.globalMatch(text); m.hasNext();) {
            const QString n = m.next().captured(1);
            if (!found.contains(n))
                found << n;
        }
    }
    // Second pass: for each window class, it looks through every file for a constructor whose body
    // sets an object name as its first or second statement. In "X::X(...) : base {", the name is
    // caught only if the parameters contain no ')' and any earlier statement contains no '}'.
    for (const QString &c : std::as_const(classes)) {
        const QRegularExpression constructor(QStringLiteral(
            R"re(\b%1::%1\s*\([^)]*\)[^{]*\{(?:[^}]*?;)?\s*setObjectName\(\s*QStringLiteral\("(\w+)"\))re")
                                                 .arg(c));
        for (const QString &text : std::as_const(texts)) {
            const auto m = constructor.match(text);
            if (m.hasMatch() && !found.contains(m.captured(1)))
                found << m.captured(1);
        }
    }
    return found;
}

// Keeps only the file name and any fragment, so comparisons do not depend on where the help engine
// places its pages. For example, a URL ending in usuaris.html#fitxa gives "usuaris.html#fitxa",
// and one ending in colors.html gives "colors.html".
QString pagina(const QUrl &url)
{
    return url.fileName() + (url.hasFragment() ? QLatin1Char('#') + url.fragment() : QString());
}

} // namespace

class TstAjuda : public QObject
{
    Q_OBJECT

private slots:
    // One row for each language and each window name found in the sources, so a newly named window
    // is checked without editing this list.
    void everyWindowHasItsPage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("finestra");
        const QStringList finestres = finestresDelCodi();
        // These three names guard the scan itself. If either pattern broke and found nothing, the
        // test would otherwise pass with no rows.
        QVERIFY(finestres.contains(QStringLiteral("FrEditUsuaris")));
        QVERIFY(finestres.contains(QStringLiteral("frColors")));
        // Named otherwise, found by their classes.
        QVERIFY(finestres.contains(QStringLiteral("Informes")));
        for (const char *lang : { "Cat", "Cas" }) {
            for (const QString &f : finestres)
                QTest::addRow("%s %s", lang, qPrintable(f)) << QString::fromLatin1(lang) << f;
        }
    }

    // For each window, the help must open with documentation, on a page of its own whose data and
    // shown text are not empty.
    void everyWindowHasItsPage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, finestra);
        LanguageFolder carpeta(lang);
        TfrAjuda w(TfrAjuda::fitxerActiu(), { finestra });
        QVERIFY(w.teDocumentacio());
        const QUrl url = w.paginaActual();
        // w.pagina({}) is the page for no places, which noPlaceOrAnUnknownOneGivesTheStartPage
        // shows is index.html. Only the help window itself may land there.
        QVERIFY2(url != w.pagina({}) || finestra == QLatin1String("frAjuda"),
            qPrintable(url.toString()));
        QVERIFY(!w.motor()->fileData(url).isEmpty());
        QVERIFY(!w.Visor->toPlainText().trimmed().isEmpty());
    }

    void pagesAndTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("word");
        QTest::newRow("Catalan") << "Cat"
                                 << "Ajuda de Vuzeda"
                                 << "Fitxa d'usuari"
                                 << "contrasenya";
        QTest::newRow("Spanish") << "Cas"
                                 << "Ayuda de Vuzeda"
                                 << "Ficha de usuario"
                                 << "contraseña";
    }

    void pagesAndTextsFollowTheLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, title);
        QFETCH(QString, heading);
        QFETCH(QString, word);
        LanguageFolder carpeta(lang);
        // The most particular place with a page wins; unknown places are passed over.
        TfrAjuda w(TfrAjuda::fitxerActiu(), { "Edit1", "FrEditUsuaris", "FrPrincipal" });
        QCOMPARE(w.windowTitle(), title);
        QCOMPARE(pagina(w.paginaActual()), QStringLiteral("usuaris.html#fitxa"));
        QVERIFY(w.Visor->toPlainText().contains(heading));
        QVERIFY(w.Avis->isHidden());

        // Contents: the start page with a page under it for each part of the program.
        QHelpContentModel *contents = w.motor()->contentModel();
        // The contents model fills asynchronously, hence the retrying wait. It must hold a single
        // top entry, the start page, titled like the window.
        QTRY_VERIFY_WITH_TIMEOUT(contents->rowCount() == 1, 10000);
        QVERIFY(contents->rowCount(contents->index(0, 0)) >= 12);
        QCOMPARE(contents->contentItemAt(contents->index(0, 0))->title(), title);
        // Activating an entry shows its page.
        const QModelIndex colors = contents->index(8, 0, contents->index(0, 0));
        emit w.motor()->contentWidget()->linkActivated(contents->contentItemAt(colors)->url());
        QCOMPARE(pagina(w.paginaActual()), QStringLiteral("colors.html"));

        // Index: a typed word narrows the list to the windows it names.
        QHelpIndexModel *index = w.motor()->indexModel();
        // The index model also fills asynchronously. More than 10 entries shows it has loaded
        // before the filter is applied.
        QTRY_VERIFY_WITH_TIMEOUT(index->rowCount() > 10, 10000);
        // Typing into the FiltreIndex field narrows the index model itself, and its first row must
        // then be exactly "Idioma".
        w.findChild<QLineEdit *>(QStringLiteral("FiltreIndex"))->setText(QStringLiteral("Idioma"));
        QVERIFY(index->rowCount() >= 1);
        QCOMPARE(
            index->data(index->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("Idioma"));

        // Search: the text of every page, in this language.
        QHelpSearchEngine *search = w.motor()->searchEngine();
        // Searching needs the full-text index, which w.indexada() reports as ready. It gets a
        // longer wait than the models.
        QTRY_VERIFY_WITH_TIMEOUT(w.indexada(), 20000);
        // The spy is attached before search() starts, so a quick searchingFinished is not missed.
        QSignalSpy searched(search, &QHelpSearchEngine::searchingFinished);
        search->search(word);
        QVERIFY(searched.wait(10000));
        QStringList found;
        // Collects the file name of every result, from 0 to the result count. On failure the
        // message lists them all.
        for (const QHelpSearchResult &r : search->searchResults(0, search->searchResultCount()))
            found << r.url().fileName();
        QVERIFY2(found.contains(QStringLiteral("acces.html")), qPrintable(found.join(' ')));
    }

    void noPlaceOrAnUnknownOneGivesTheStartPage()
    {
        LanguageFolder carpeta;
        // An empty place list and a list of names without pages both fall back to index.html.
        for (const QStringList &llocs : { QStringList {}, QStringList { "frRes", "Panel9" } }) {
            TfrAjuda w(TfrAjuda::fitxerActiu(), llocs);
            QCOMPARE(pagina(w.paginaActual()), QStringLiteral("index.html"));
        }
    }

    void aMissingHelpFileIsSaidInTheWindow()
    {
        LanguageFolder carpeta(QStringLiteral("Cas"));
        // The active help file is removed before the window opens. The window must then report no
        // documentation and show Avis with the Spanish message naming Zivera300.qch.
        QVERIFY(QFile::remove(TfrAjuda::fitxerActiu()));
        TfrAjuda w(TfrAjuda::fitxerActiu(), { "frColors" });
        QVERIFY(!w.teDocumentacio());
        QVERIFY(!w.Avis->isHidden());
        QVERIFY(w.Avis->text().startsWith(QStringLiteral("No se puede abrir el fichero de ayuda")));
        QVERIFY(w.Avis->text().contains(QStringLiteral("Zivera300.qch")));
    }

    // Windows without the Enter-to-Tab converter, Qt's own dialogs and boxes over a window of
    // the program: F1 opens the page of the window, or of the window that opened the dialog.
    void f1InEveryWindow_data()
    {
        QTest::addColumn<QString>("cas");
        QTest::addColumn<QString>("page");
        QTest::newRow("colours") << "colours"
                                 << "colors.html";
        QTest::newRow("language") << "language"
                                  << "idioma.html";
        QTest::newRow("save dialog of the print dialog") << "save"
                                                         << "informes.html#imprimir";
        QTest::newRow("progress over the contacts") << "progress"
                                                    << "contactes.html";
        QTest::newRow("message box over the schedule") << "box"
                                                       << "horaris.html";
    }

    void f1InEveryWindow()
    {
        QFETCH(QString, cas);
        QFETCH(QString, page);
        LanguageFolder carpeta(QStringLiteral("Cas"));
        // Installs TfrAjuda::obrir as the F1 handler. It is cleared straight after the key press,
        // before any QCOMPARE can return early, so it is not left set for other tests.
        setVisorAjuda(&TfrAjuda::obrir);
        std::unique_ptr<QWidget> window;
        QWidget *target = nullptr;
        // A bare QDialog with a program window's object name, so the page is chosen by that name
        // alone.
        auto opener = [](const char *name) {
            auto *w = new QDialog;
            w->setObjectName(QLatin1String(name));
            return w;
        };
        if (cas == QLatin1String("colours")) {
            window = std::make_unique<TfrColors>(carpeta.ini());
        } else if (cas == QLatin1String("language")) {
            window = std::make_unique<TfrIdioma>(carpeta.path() + u'/');
        } else if (cas == QLatin1String("save")) {
            window.reset(opener("frDiagImprimir"));
            auto *sd = new QFileDialog(window.get());
            sd->setObjectName(QStringLiteral("SD"));
            // A non-native file dialog is a Qt widget, so the F1 key event reaches it. Its page
            // comes from the frDiagImprimir window that owns it.
            sd->setOption(QFileDialog::DontUseNativeDialog);
            target = sd;
        } else if (cas == QLatin1String("progress")) {
            window.reset(opener("frContactes3"));
            auto *progres = new QProgressDialog(window.get());
            progres->setObjectName(QStringLiteral("Progres"));
            target = progres;
        } else {
            window.reset(opener("frConfig"));
            target = new QMessageBox(QMessageBox::Warning, QStringLiteral("x"), QStringLiteral("y"),
                QMessageBox::Ok, window.get());
        }
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // In the colours and language cases the window itself takes the key. In the others, the
        // dialog over it is shown and becomes the target.
        if (!target)
            target = window.get();
        else
            target->show();
        QApplication::setActiveWindow(target);
        QVERIFY(QTest::qWaitForWindowActive(target));

        ModalScript script;
        QString shown;
        // The one expected modal is the help window. The step reads its page and rejects it so
        // keyClick returns. The reference dynamic_cast throws if the dialog is not a TfrAjuda.
        script.then([&shown](QDialog &d) {
            shown = pagina(dynamic_cast<TfrAjuda &>(d).paginaActual());
            return int(QDialog::Rejected);
        });
        QWidget *focus = QApplication::focusWidget();
        // F1 goes to the focused widget if there is one, otherwise to the target, since a dialog
        // can open with no child focused.
        QTest::keyClick(focus ? focus : target, Qt::Key_F1);
        setVisorAjuda({});
        QCOMPARE(script.shown, QStringList { QStringLiteral("frAjuda") });
        QCOMPARE(shown, page);
        // Opening help must not close or hide the dialog that had F1.
        QVERIFY(target->isVisible());
    }

    void f1InTheHelpWindowOpensNoOther()
    {
        LanguageFolder carpeta(QStringLiteral("Cat"));
        setVisorAjuda(&TfrAjuda::obrir);
        TfrAjuda w(TfrAjuda::fitxerActiu(), { "frColors" });
        w.show();
        QApplication::setActiveWindow(&w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // F1 inside the help window must leave it on its own page, colors.html, rather than
        // opening another window.
        QTest::keyClick(w.Visor, Qt::Key_F1);
        setVisorAjuda({});
        // The default responder fails the test on any box or window opened.
        QCOMPARE(pagina(w.paginaActual()), QStringLiteral("colors.html"));
    }

    // Reads the HTML sources of both languages.
    void noPageSpeaksOfTwoDayComments()
    {
        // The day book has one comment a day.
        for (const char *lang : { "cat", "cas" }) {
            QDirIterator it(QStringLiteral(VUZEDA_SOURCE_DIR "/share/ajuda/") + QLatin1String(lang),
                { QStringLiteral("*.html") });
            while (it.hasNext()) {
                QFile f(it.next());
                QVERIFY(f.open(QIODevice::ReadOnly));
                // simplified() collapses line breaks and runs of spaces, so a phrase split across
                // lines in the HTML still matches.
                const QString text = QString::fromUtf8(f.readAll()).simplified();
                for (const char *two : { "dos comentaris", "dos camps de <b>Comentari",
                         "dos comentarios", "dos campos de <b>Comentario" })
                    QVERIFY2(!text.contains(QLatin1String(two)), qPrintable(f.fileName()));
            }
        }
    }

    // With TEnterTabConv on the form, F1 from a line edit must still open the page for
    // frConfigDir, which is servidor.html.
    void f1OpensTheHelpAtTheWindowsPage()
    {
        LanguageFolder carpeta(QStringLiteral("Cat"));
        setVisorAjuda(&TfrAjuda::obrir);
        QDialog form;
        form.setObjectName(QStringLiteral("frConfigDir"));
        auto *edit = new QLineEdit(&form);
        (new QVBoxLayout(&form))->addWidget(edit);
        new TEnterTabConv(&form);
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        edit->setFocus();

        ModalScript script;
        QString shown;
        script.then([&shown](QDialog &d) {
            shown = pagina(dynamic_cast<TfrAjuda &>(d).paginaActual());
            return int(QDialog::Rejected);
        });
        QTest::keyClick(edit, Qt::Key_F1);
        setVisorAjuda({});
        QCOMPARE(script.shown, QStringList { QStringLiteral("frAjuda") });
        QCOMPARE(shown, QStringLiteral("servidor.html"));
        // The F1 key must not put any text into the edit.
        QCOMPARE(edit->text(), QString());
    }
};

QTEST_MAIN(TstAjuda)
#include "tst_ajuda.moc"
