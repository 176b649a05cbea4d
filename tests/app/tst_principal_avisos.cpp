// The main window with missed alarms: the notice after the login opens the day asked for, the
// side bar's button lists what is still flagged and the day on show follows the marks, and the
// export button opens its window.
#include "app/Principal.h"
#include "core/FitxerIni.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/AvisosPendents.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/LocalTable.h"
#include "diary/AvisosPerduts.h"
#include "diary/Config.h"
#include "diary/Diari.h"
#include "users/Acces.h"
#include "users/Entorn.h"

#include "kit/Login.h"
#include "kit/ModalScript.h"
#include "kit/Sql.h"

#include "AppFixture.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

using namespace vz;
using test::ModalScript;

namespace {

const QString kClau = QStringLiteral("Clau-Prova7");
const int kAdmin = 1;

// A program folder with a database made by the program's own tool (administrator "admin").
struct Programa : test::AppFixture
{
    Programa()
    {
        const QString error = createDatabase(dir.filePath(QStringLiteral("Dades")), kClau);
        if (!error.isEmpty())
            qFatal("%s", qPrintable(error));
        start();
    }
    void linia(const QDate &dia, const QTime &hora, const QString &nota) const
    {
        test::Sql::exec(dades->ConAgenda().attachment(),
            QStringLiteral(R"(insert into "Diari" values (?, ?, ?, ?, 0, 'S'))"),
            { kAdmin, dia, hora, nota });
    }
};

ModalScript::Step entrar()
{
    return test::entrar(QStringLiteral("admin"), kClau);
}

// Answers the list of missed alarms: notes it, marks the rows asked for, then double-clicks
// row `obrir` or accepts.
ModalScript::Step llista(QStringList &notes, QList<int> fetes, int obrir = -1)
{
    return [&notes, fetes, obrir](QDialog &d) {
        auto &w = dynamic_cast<TfrmAvisosPerduts &>(d);
        for (int i = 0; i < w.Llista->topLevelItemCount(); ++i)
            notes << w.Llista->topLevelItem(i)->text(3);
        for (int f : fetes)
            w.Llista->topLevelItem(f)->setCheckState(0, Qt::Checked);
        if (obrir >= 0) {
            const QRect r = w.Llista->visualItemRect(w.Llista->topLevelItem(obrir));
            QTest::mouseClick(w.Llista->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(w.Llista->viewport(), Qt::LeftButton, {}, r.center());
        } else {
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
        }
        return d.result();
    };
}

bool avisAlDia(TDades &d, const QTime &hora)
{
    const int fila = d.csDiari->locate(QStringLiteral("Hora"), hora);
    return fila >= 0 && d.csDiari->value(fila, QStringLiteral("Avis")).toBool();
}

} // namespace

class TstPrincipalAvisos : public QObject
{
    Q_OBJECT

private slots:
    void loginNoticeOpensTheDayAskedFor()
    {
        Programa p;
        const QDate ahir = QDate::currentDate().addDays(-1);
        p.linia(ahir.addDays(-1), QTime(9, 0), "Abans d'ahir");
        p.linia(ahir, QTime(9, 0), "Ahir");
        ModalScript script;
        QStringList notes;
        script.then(entrar()).then(llista(notes, { 0 }, 1));
        TFrPrincipal w;
        QCOMPARE(script.shown, (QStringList { "frAcces", "frmAvisosPerduts" }));
        QCOMPARE(notes, (QStringList { "Abans d'ahir", "Ahir" }));
        QVERIFY(!w.frmDiari1->isHidden());
        QCOMPARE(p.dades->DiaActiu, ahir);
        QVERIFY(avisAlDia(*p.dades, QTime(9, 0)));
        QVERIFY(darreraSessio(*p.dades, kAdmin).isValid());

        // From the side bar: the line kept is still flagged; marked done, the day on show
        // loses its flag at once.
        notes.clear();
        script.then(llista(notes, { 0 }));
        w.boto(QStringLiteral("bAvisosPendents"))->click();
        QCOMPARE(notes, QStringList { "Ahir" });
        QVERIFY(!avisAlDia(*p.dades, QTime(9, 0)));
        QCOMPARE(w.boto(QStringLiteral("bAvisosPendents"))->toolTip(), "Avisos pendents");

        QString usuari;
        script.then([&usuari](QDialog &d) {
            if (auto *cb = d.findChild<QComboBox *>("CBUsuari"))
                usuari = cb->currentText();
            return int(QDialog::Rejected);
        });
        w.boto(QStringLiteral("bExportIcs"))->click();
        QCOMPARE(script.shown.last(), "frExportIcs");
        QCOMPARE(usuari, "admin");
        QCOMPARE(w.boto(QStringLiteral("bExportIcs"))->toolTip(), "Exportar iCalendar");
        QCOMPARE(script.shown.size(), 4);
    }

    // "No avisar" in the schedule: no list at login.
    void noAlarmsNoList()
    {
        Programa p;
        p.linia(QDate::currentDate().addDays(-1), QTime(9, 0), "Ahir");
        p.dades->SenseAvisos = true;
        ModalScript script;
        script.then(entrar());
        TFrPrincipal w;
        QCOMPARE(script.shown, QStringList { "frAcces" });
    }
};

QTEST_MAIN(TstPrincipalAvisos)
#include "tst_principal_avisos.moc"
