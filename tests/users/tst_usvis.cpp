// The visible-users page on a real database and the real day book.
#include "UsersFixture.h"

#include "data/tables/LocalTable.h"
#include "users/UsVis.h"

#include <QListView>

using namespace vz;
using namespace vz::test;

namespace {

// Reads one stored note by user, day and hour. A null result means no such row was stored.
const QString kNotaDe = QStringLiteral(
    R"(select "Nota" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)");

// Logged in as Montse (level 10) with a 10:00 slot in the schedule; Berta has a note today
// and a comment with its alarm set.
struct Sessio : UsersFixture
{
    TfrmUsVis frame;

    Sessio()
    {
        // Berta (code 2) gets a 09:00 note today and a comment whose first alarm is 'S', which is
        // what raises the notice in clickingANameShowsThatUsersDay.
        const QDate avui = QDate::currentDate();
        sql(QStringLiteral(
                R"(insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (2, ?, '09:00', 'Reunió', 0, 'N'))"),
            { avui });
        sql(QStringLiteral(
                R"(insert into "Cometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2") values (2, ?, 'Trucar', 'Al gestor', 'S', 'N'))"),
            { avui });
        // The schedule table is saved under DirDades, so the folder is made first. The schedule
        // holds a single 10:00 slot.
        QDir().mkpath(dades->DirDades);
        dades->csHores->createEmpty();
        dades->csHores->append({ QTime(10, 0) });
        dades->csHores->save();
        dades->csHores->close();

        // Queued before obrirAcces, which shows the login window modally. The script logs in as
        // Montse with the fixture's password.
        ModalScript script;
        script.then(entrar(QStringLiteral("Montse"), kContrasenya));
        obrirAcces();
        // The 536-pixel height gives the 14 grid rows checked below (536 div 38).
        frame.resize(700, 536);
    }

    QModelIndex panell(const QString &nom) const
    {
        // An unknown name gives row -1 and so an invalid index. The column is the list view's
        // model column.
        const auto &ds = *dades->sdVisUs;
        const int fila = ds.locate(QStringLiteral("Nom"), nom);
        return frame.DBC->model()->index(fila, frame.DBC->modelColumn());
    }
};

} // namespace

class TstUsVis : public QObject
{
    Q_OBJECT

private slots:
    void showsTheSessionsUsersAndTheViewedOne()
    {
        Sessio s;
        s.frame.Mostrar();
        QVERIFY(s.frame.isVisible());
        // Six users are listed for this session, and the current row starts on the logged-in user.
        QCOMPARE(s.frame.DBC->model()->rowCount(), 6);
        QCOMPARE(s.frame.DBC->currentIndex().data().toString(), QStringLiteral("Montse"));
        QCOMPARE(s.frame.filesGraella(), 14); // 536 div 38
    }

    void clickingANameShowsThatUsersDay()
    {
        Sessio s;
        s.frame.Mostrar();
        bool visibleDuringNotice = false;
        // Records each notice and whether the page was still visible when it came, which shows the
        // notice is raised before the page hides.
        setAvisComentari([&](const QString &text) {
            s.avisos << text;
            visibleDuringNotice = s.frame.isVisible();
        });
        const QModelIndex berta = s.panell(QStringLiteral("Berta"));
        QTest::mouseClick(
            s.frame.DBC->viewport(), Qt::LeftButton, {}, s.frame.DBC->visualRect(berta).center());
        QCOMPARE(s.dades->UsuariVist, 2);
        QCOMPARE(s.dades->UsuariActiu, 1);
        QCOMPARE(s.dades->NivellActiu, 10);
        const LocalTable &linies = *s.dades->csDiari;
        // Berta's day loads as her stored 09:00 note plus the empty 10:00 slot. Her comment's two
        // lines are joined with CRLF in the notice.
        QCOMPARE(linies.rowCount(), 2); // the stored 09:00 and the 10:00 slot
        QCOMPARE(linies.value(0, QStringLiteral("Nota")).toString(), QString::fromUtf8("Reunió"));
        QCOMPARE(s.avisos, QStringList { QStringLiteral("Trucar\r\nAl gestor") });
        QVERIFY(visibleDuringNotice);
        QVERIFY(!s.frame.isVisible());

        // Anna's day has no comment alarm: no notice.
        s.frame.Mostrar();
        s.frame.DBC->setCurrentIndex(s.panell(QStringLiteral("Anna")));
        // A double click on the current name opens that user's day just as a click does. Anna has
        // no comment alarm, so the notice count stays at 1.
        s.frame.DBText1DblClick();
        QCOMPARE(s.dades->UsuariVist, 4);
        QCOMPARE(s.avisos.size(), 1);
    }

    void aNoteBeingTypedGoesToThePreviousUsersDay()
    {
        Sessio s;
        LocalTable &linies = *s.dades->csDiari;
        const int slot = linies.locate(QStringLiteral("Hora"), QTime(10, 0));
        QVERIFY(slot >= 0);
        linies.setValue(slot, QStringLiteral("Nota"), QStringLiteral("Enviar factures"));
        QVERIFY(linies.isEditing());
        s.frame.Mostrar();
        // Showing the page ends the edit of Montse's slot.
        QVERIFY(!linies.isEditing());
        s.frame.DBC->setCurrentIndex(s.panell(QStringLiteral("Berta")));
        s.frame.DBText1DblClick();
        const QDate avui = QDate::currentDate();
        // The typed note is stored under Montse (code 1), not under Berta, whose day is opened
        // afterwards.
        QCOMPARE(s.valor(kNotaDe, { 1, avui, QTime(10, 0) }).toString(),
            QStringLiteral("Enviar factures"));
        QVERIFY(s.valor(kNotaDe, { 2, avui, QTime(10, 0) }).isNull());
    }

    void colours_data()
    {
        QTest::addColumn<QString>("us");
        QTest::addColumn<QString>("un");
        QTest::addColumn<QColor>("actual");
        QTest::addColumn<QColor>("fons");
        QTest::newRow("defaults") << ""
                                  << "" << QColor(0xBC, 0xCD, 0xDA) << QColor(Qt::white);
        // The numbers are read with red in the low byte: 255 gives red and 65280 gives green. Text
        // that is not a number, or a negative value, falls back to the defaults.
        QTest::newRow("set") << "255"
                             << "65280" << QColor(Qt::red) << QColor(Qt::green);
        QTest::newRow("not numbers") << "vermell"
                                     << "-5" << QColor(0xBC, 0xCD, 0xDA) << QColor(Qt::white);
    }

    void colours()
    {
        QFETCH(QString, us);
        QFETCH(QString, un);
        QFETCH(QColor, actual);
        QFETCH(QColor, fons);
        UsersFixture fx;
        EscriureIni(fx.ini(), QStringLiteral("Colors"),
            { QStringLiteral("US"), QStringLiteral("UN") }, QStringList { us, un });
        TfrmUsVis frame;
        frame.Mostrar();
        QCOMPARE(frame.colors().actual, actual);
        QCOMPARE(frame.colors().fons, fons);
        // The background colour is also set as the list view's base palette colour.
        QCOMPARE(frame.DBC->palette().color(QPalette::Base), fons);
    }
};

QTEST_MAIN(TstUsVis)
#include "tst_usvis.moc"
