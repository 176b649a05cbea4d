// The busy days on the daily view's calendar: what marks a day, and how the marks follow the
// months on show, the viewed user and what is stored here or by another attachment.

#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/LiveDay.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/DiariMarques.h"

#include "kit/DataFixture.h"

#include <QTest>

using namespace vz;

namespace {

const QDate kDia(2025, 3, 12); // Wednesday; February to April on show
const int kBerta = 2;
const int kCarles = 3;
constexpr int kAnotat = TCalendariGrup::MarcaAnotat;
constexpr int kAvis = TCalendariGrup::MarcaAvis;

struct Fixture : test::DataFixture
{
    std::unique_ptr<TfrmDiari> frm;

    Fixture()
    {
        program.writeHours(QStringList { "09:00", "10:00", "11:00" });
        addUser(kBerta, QStringLiteral("Berta"));
        addUser(kCarles, QStringLiteral("Carles"));
        const QTime ten(10, 0);
        addLine(kBerta, QDate(2025, 3, 3), ten, "Visita"); // a note
        comment(QDate(2025, 3, 4), "Tancat a la tarda", "", "N", "N"); // a comment
        addLine(kBerta, QDate(2025, 3, 5), ten, "Trucar", 0, true); // a note with an alarm
        addLine(kBerta, QDate(2025, 3, 6), ten, QVariant(), 0, true); // an alarm alone
        comment(QDate(2025, 3, 7), "", "", "S", "N"); // the comment's alarm alone
        addLine(kBerta, QDate(2025, 3, 11), ten, "   "); // blanks are no note
        comment(QDate(2025, 3, 13), "", "Segona línia", "N", "N");
        addLine(kBerta, QDate(2025, 2, 1), ten, "Primer dia"); // the first day on show
        addLine(kBerta, QDate(2025, 4, 30), ten, "Darrer dia"); // the last
        addLine(kBerta, QDate(2025, 5, 2), ten, "Fora"); // not on show
        addLine(kCarles, QDate(2025, 3, 10), ten, "D'en Carles", 0, true);

        DataFixture::open();
        dades->UsuariVist = kBerta;
        dades->DiaActiu = kDia;
        dades->sdVisUs->setParam("Codi1", 0);
        dades->sdVisUs->setParam("Codi2", 10);
        dades->sdVisUs->open();
        frm = std::make_unique<TfrmDiari>(*dades);
        frm->resize(900, 640);
        frm->show();
        frm->CalendariDaySelect(kDia);
    }
    ~Fixture()
    {
        frm.reset();
        close();
    }
    void comment(
        const QDate &day, const QString &c1, const QString &c2, const char *a1, const char *a2)
    {
        sql(R"(insert into "Cometaris" values (?, ?, ?, ?, ?, ?))",
            { kBerta, day, c1, c2, QString::fromLatin1(a1), QString::fromLatin1(a2) });
    }
    int marca(const QDate &day) const { return frm->Calendari->marca(day); }
    int row(const QTime &hora) const { return dades->csDiari->locate("Hora", hora); }
    // Types a line's values and leaves it, as the grid does.
    void post(const QTime &hora, const QString &nota, bool avis)
    {
        LocalTable &t = *dades->csDiari;
        t.setValue(row(hora), "Nota", nota);
        t.setValue(row(hora), "Avis", avis);
        frm->DBCtrlGrid1->publicar();
    }
};

// Some pixel of the corner mark's colour in the top right corner of the day's cell.
bool cornerMarked(TCalendariGrup &cal, const QDate &day)
{
    const QImage img = cal.grab().toImage();
    const QRect r = cal.rectDia(day);
    for (int x = r.right() - 6; x <= r.right(); ++x)
        for (int y = r.top(); y <= r.top() + 6; ++y)
            if (img.pixelColor(x, y) == cal.colors().avis)
                return true;
    return false;
}

} // namespace

class TstMarquesCalendari : public QObject
{
    Q_OBJECT

private slots:
    void whatMarksADay()
    {
        const struct
        {
            const char *what;
            QDate day;
            int marks;
        } cases[] = {
            { "a note", QDate(2025, 3, 3), kAnotat },
            { "a comment", QDate(2025, 3, 4), kAnotat },
            { "the second comment", QDate(2025, 3, 13), kAnotat },
            { "a note with an alarm", QDate(2025, 3, 5), kAnotat | kAvis },
            { "an alarm on an empty line", QDate(2025, 3, 6), kAvis },
            { "the comment's alarm", QDate(2025, 3, 7), kAvis },
            { "nothing (the selected day)", kDia, 0 },
            { "blanks", QDate(2025, 3, 11), 0 },
            { "another user's day", QDate(2025, 3, 10), 0 },
            { "first day on show", QDate(2025, 2, 1), kAnotat },
            { "last day on show", QDate(2025, 4, 30), kAnotat },
            { "a month not on show", QDate(2025, 5, 2), 0 },
        };
        // One database for all the cases: making one is most of a test's time.
        Fixture fx;
        QCOMPARE(fx.frm->Calendari->primerMes(), QDate(2025, 2, 1));
        QTRY_VERIFY(fx.marca(QDate(2025, 3, 3)) != 0);
        for (const auto &c : cases) {
            QVERIFY2(fx.marca(c.day) == c.marks, c.what);
            // The corner mark is painted on the days with an alarm only.
            QVERIFY2(cornerMarked(*fx.frm->Calendari, c.day) == bool(c.marks & kAvis), c.what);
        }
        // The selected day keeps its mark, in the selection's text colour.
        fx.frm->CalendariDaySelect(QDate(2025, 3, 5));
        QVERIFY(!cornerMarked(*fx.frm->Calendari, QDate(2025, 3, 5)));
        TCalendariGrup &cal = *fx.frm->Calendari;
        const QImage img = cal.grab().toImage();
        const QRect r = cal.rectDia(QDate(2025, 3, 5));
        QCOMPARE(img.pixelColor(r.right() - 4, r.top() + 4), cal.colors().textSeleccio);
    }

    void marksFollowSavesHere()
    {
        Fixture fx;
        const QDate day(2025, 3, 20);
        QTRY_VERIFY(fx.marca(QDate(2025, 3, 3)) != 0);
        fx.frm->CalendariDaySelect(day);
        QCOMPARE(fx.marca(day), 0);

        fx.post(QTime(9, 0), "Dentista", false);
        QTRY_COMPARE(fx.marca(day), kAnotat);
        fx.post(QTime(11, 0), QString(), true);
        QTRY_COMPARE(fx.marca(day), kAnotat | kAvis);
        fx.post(QTime(9, 0), QString(), false);
        QTRY_COMPARE(fx.marca(day), kAvis);
        fx.post(QTime(11, 0), QString(), false);
        QTRY_COMPARE(fx.marca(day), 0);

        // The day's comment, typed and left.
        fx.dades->csComentaris->setValue(0, "Com1", "Inventari");
        fx.frm->DBEdit1Exit();
        QTRY_COMPARE(fx.marca(day), kAnotat);
        // Marks of the other days stay.
        QCOMPARE(fx.marca(QDate(2025, 3, 5)), kAnotat | kAvis);
    }

    void marksFollowTheUserAndTheMonths()
    {
        Fixture fx;
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 3)), kAnotat);
        fx.dades->UsuariVist = kCarles;
        fx.frm->CalendariDaySelect(kDia);
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 10)), kAnotat | kAvis);
        QCOMPARE(fx.marca(QDate(2025, 3, 3)), 0);

        fx.dades->UsuariVist = kBerta;
        fx.frm->CalendariDaySelect(kDia);
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 3)), kAnotat);
        // Browsing a month on: May comes on show, February goes.
        fx.frm->Calendari->mostrarMes(QDate(2025, 3, 1));
        QTRY_COMPARE(fx.marca(QDate(2025, 5, 2)), kAnotat);
        QCOMPARE(fx.marca(QDate(2025, 2, 1)), 0);
        QCOMPARE(fx.marca(QDate(2025, 3, 3)), kAnotat);
    }

    void marksFollowAnotherAttachmentsSave()
    {
        Fixture fx;
        QVERIFY(fx.dades->liveDay().isStarted());
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 3)), kAnotat);
        // Stored past this data module: only the live day tells it.
        fx.addLine(kBerta, QDate(2025, 4, 8), QTime(9, 0), "Reunió", 0, true);
        QTRY_COMPARE(fx.marca(QDate(2025, 4, 8)), kAnotat | kAvis);
        fx.sql(R"(delete from "Diari" where "Usuari" = ? and "Dia" = ?)",
            { kBerta, QDate(2025, 3, 3) });
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 3)), 0);
    }

    void switchedOffNothingIsMarked()
    {
        Fixture fx;
        QTRY_COMPARE(fx.marca(QDate(2025, 3, 3)), kAnotat);
        fx.frm->Marques->setActiu(false);
        QCOMPARE(fx.marca(QDate(2025, 3, 3)), 0);
        QVERIFY(!cornerMarked(*fx.frm->Calendari, QDate(2025, 3, 5)));
    }
};

QTEST_MAIN(TstMarquesCalendari)
#include "tst_marquescalendari.moc"
