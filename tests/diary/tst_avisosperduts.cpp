// Alarms missed while the program was closed, on a real database: which lines the login lists,
// what marking one done stores, a line another desktop answered meanwhile, the remembered
// session, and databases without the sessions table or without the right to use it.

#include "data/Dades.h"
#include "data/diari/AvisosPendents.h"
#include "diary/AvisosPerduts.h"

#include "kit/DataFixture.h"
#include "kit/ModalScript.h"

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

using namespace vz;
using test::ModalScript;

namespace {

const int kBerta = 2;
const int kCarles = 3;

struct Fixture : test::DataFixture
{
    Fixture()
    {
        addUser(kBerta, QStringLiteral("Berta"));
        addUser(kCarles, QStringLiteral("Carles"));
    }

    void linia(
        int usuari, const QDateTime &moment, const QString &nota, const char *avis = "S") const
    {
        addLine(usuari, moment.date(), moment.time(), nota, 0, qstrcmp(avis, "S") == 0);
    }
    QString avis(int usuari, const QDateTime &moment) const
    {
        return firstRow(
            QStringLiteral(
                R"(select "Nota", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = ?)"),
            { usuari, moment.date(), moment.time() });
    }
    void sessio(int usuari, const QDateTime &moment) const
    {
        sql(R"(insert into "DarreresSessions" values (?, ?))", { usuari, moment });
    }
    bool taulaSessions() const { return teTaulaSessions(*owner()); }
};

QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm"));
}

// The notes of the listed lines, as the window shows them.
QStringList notes(const TfrmAvisosPerduts &w)
{
    QStringList out;
    for (int i = 0; i < w.Llista->topLevelItemCount(); ++i)
        out << w.Llista->topLevelItem(i)->text(3);
    return out;
}

void marcar(TfrmAvisosPerduts &w, int fila)
{
    w.Llista->topLevelItem(fila)->setCheckState(0, Qt::Checked);
}

} // namespace

class TstAvisosPerduts : public QObject
{
    Q_OBJECT

private slots:
    // Which flagged lines the login lists, for a last session (or none) and a login time.
    void linesSinceLastSession_data()
    {
        QTest::addColumn<QDateTime>("darrera");
        QTest::addColumn<QDateTime>("ara");
        QTest::addColumn<QStringList>("expected");
        // Lines of the fixture below, every one flagged unless its note says otherwise.
        QTest::newRow("since yesterday evening")
            << at("2025-03-11 18:00") << at("2025-03-12 10:00")
            << QStringList { "dimarts 18:30", "dimecres 09:00", "dimecres 10:00" };
        QTest::newRow("no session known: the last 31 days")
            << QDateTime() << at("2025-03-12 10:00")
            << QStringList { "31 dies enrere 00:00", "dimarts 17:00", "dimarts 18:30",
                   "dimecres 09:00", "dimecres 10:00" };
        QTest::newRow("a session long ago: still 31 days")
            << at("2024-12-01 09:00") << at("2025-03-12 10:00")
            << QStringList { "31 dies enrere 00:00", "dimarts 17:00", "dimarts 18:30",
                   "dimecres 09:00", "dimecres 10:00" };
        QTest::newRow("earlier today only")
            << at("2025-03-12 08:00") << at("2025-03-12 09:59") << QStringList { "dimecres 09:00" };
        QTest::newRow("nothing since")
            << at("2025-03-12 10:01") << at("2025-03-12 10:01").addSecs(30) << QStringList {};
        QTest::newRow("a clock behind the last session")
            << at("2025-03-12 11:00") << at("2025-03-12 10:00") << QStringList {};
    }
    void linesSinceLastSession()
    {
        QFETCH(QDateTime, darrera);
        QFETCH(QDateTime, ara);
        QFETCH(QStringList, expected);
        Fixture fx;
        fx.linia(kBerta, at("2025-02-08 23:59"), "32 dies enrere 23:59");
        fx.linia(kBerta, at("2025-02-09 00:00"), "31 dies enrere 00:00");
        fx.linia(kBerta, at("2025-03-11 17:00"), "dimarts 17:00");
        fx.linia(kBerta, at("2025-03-11 18:00"), "dimarts 18:00 fet", "N");
        fx.linia(kBerta, at("2025-03-11 18:30"), "dimarts 18:30");
        fx.linia(kBerta, at("2025-03-12 09:00"), "dimecres 09:00");
        fx.linia(kBerta, at("2025-03-12 10:00"), "dimecres 10:00");
        fx.linia(kBerta, at("2025-03-12 10:01"), "dimecres 10:01, encara no");
        fx.linia(kCarles, at("2025-03-12 09:00"), "d'un altre usuari");
        TDades &d = fx.open();
        QStringList found;
        for (const AvisPendent &a :
            avisosPendents(d, kBerta, iniciAvisosPendents(darrera, ara), ara))
            found << a.nota;
        QCOMPARE(found, expected);
    }

    // A line on the last day of a month, missed over the month's end; the list shows day and
    // time, and what is marked done is stored while the rest keeps its alarm.
    void loginNoticeMarksDoneAndKeeps()
    {
        Fixture fx;
        fx.linia(kBerta, at("2025-01-31 23:30"), "Tancar el mes, factures; IVA");
        fx.linia(kBerta, at("2025-02-01 08:00"), "Trucar al banc");
        fx.sessio(kBerta, at("2025-01-30 20:00"));
        TDades &d = fx.open();
        d.Timer1.start();
        ModalScript script;
        QStringList llistat;
        QStringList dies;
        bool timerDuringNotice = true;
        script.then([&](QDialog &dialog) {
            auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
            llistat = notes(w);
            for (int i = 0; i < w.Llista->topLevelItemCount(); ++i)
                dies << w.Llista->topLevelItem(i)->text(1) + u' '
                        + w.Llista->topLevelItem(i)->text(2);
            timerDuringNotice = d.Timer1.isActive();
            marcar(w, 0);
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        const RespostaAvisos r = avisosEnEntrar(d, kBerta, at("2025-02-01 09:15"));
        QCOMPARE(llistat, (QStringList { "Tancar el mes, factures; IVA", "Trucar al banc" }));
        QCOMPARE(dies, (QStringList { "Divendres 31/01/2025 23:30", "Dissabte 01/02/2025 08:00" }));
        QVERIFY(!timerDuringNotice);
        QVERIFY(d.Timer1.isActive());
        QVERIFY(r.canvis);
        QVERIFY(!r.diaObrir.isValid());
        QCOMPARE(fx.avis(kBerta, at("2025-01-31 23:30")), "Tancar el mes, factures; IVA|N");
        QCOMPARE(fx.avis(kBerta, at("2025-02-01 08:00")), "Trucar al banc|S");
        QCOMPARE(darreraSessio(d, kBerta), at("2025-02-01 09:15"));
        // The kept line is due until answered: the next login lists it again.
        QStringList despres;
        script.then([&](QDialog &dialog) {
            despres = notes(dynamic_cast<TfrmAvisosPerduts &>(dialog));
            return int(QDialog::Rejected);
        });
        avisosEnEntrar(d, kBerta, at("2025-02-01 12:00"));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(despres, QStringList { "Trucar al banc" });
    }

    // Another desktop answered a line while the list was open: marking it done here changes
    // nothing there, and keeping it does not set its flag again.
    void lineAnsweredOnAnotherDesktop()
    {
        Fixture fx;
        fx.linia(kBerta, at("2025-03-11 10:00"), "Reunió");
        fx.linia(kBerta, at("2025-03-11 11:00"), "Correu");
        TDades &d = fx.open();
        ModalScript script;
        int jaAtesos = -1;
        script.then([&](QDialog &dialog) {
            auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
            fx.sql(
                R"(update "Diari" set "Avis" = 'N', "Nota" = 'Reunió, ajornada' where "Usuari" = ? and "Hora" = '10:00')",
                { kBerta });
            fx.sql(R"(update "Diari" set "Avis" = 'N' where "Usuari" = ? and "Hora" = '11:00')",
                { kBerta });
            marcar(w, 0);
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            jaAtesos = w.jaAtesos();
            return int(QDialog::Accepted);
        });
        const RespostaAvisos r = avisosEnEntrar(d, kBerta, at("2025-03-12 09:00"));
        QCOMPARE(jaAtesos, 1);
        QVERIFY(!r.canvis);
        QCOMPARE(fx.avis(kBerta, at("2025-03-11 10:00")), QString::fromUtf8("Reunió, ajornada|N"));
        QCOMPARE(fx.avis(kBerta, at("2025-03-11 11:00")), "Correu|N");
    }

    // A double-click opens the line's day; marks made before it are stored, and closing with
    // "keep them all" stores nothing.
    void doubleClickAndKeepAll_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("double-click") << true;
        QTest::newRow("keep them all") << false;
    }
    void doubleClickAndKeepAll()
    {
        QFETCH(bool, doubleClick);
        Fixture fx;
        fx.linia(kBerta, at("2025-03-10 10:00"), "Dilluns");
        fx.linia(kBerta, at("2025-03-11 10:00"), "Dimarts");
        TDades &d = fx.open();
        ModalScript script;
        script.then([&](QDialog &dialog) {
            auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
            marcar(w, 0);
            if (doubleClick) {
                QTreeWidgetItem *item = w.Llista->topLevelItem(1);
                const QRect r = w.Llista->visualItemRect(item);
                // A widget's double-click comes after the click that started it.
                QTest::mouseClick(w.Llista->viewport(), Qt::LeftButton, {}, r.center());
                QTest::mouseDClick(w.Llista->viewport(), Qt::LeftButton, {}, r.center());
            } else {
                QTest::mouseClick(w.BitBtn3, Qt::LeftButton);
            }
            return int(QDialog::Rejected);
        });
        const RespostaAvisos r = avisosEnEntrar(d, kBerta, at("2025-03-12 09:00"));
        QCOMPARE(r.diaObrir, doubleClick ? QDate(2025, 3, 11) : QDate());
        QCOMPARE(fx.avis(kBerta, at("2025-03-10 10:00")), doubleClick ? "Dilluns|N" : "Dilluns|S");
        QCOMPARE(fx.avis(kBerta, at("2025-03-11 10:00")), "Dimarts|S");
    }

    // Without a mouse: the arrows move, the space bar marks, Enter stores.
    void keyboardOnly()
    {
        Fixture fx;
        fx.linia(kBerta, at("2025-03-10 10:00"), "Dilluns");
        fx.linia(kBerta, at("2025-03-11 10:00"), "Dimarts");
        TDades &d = fx.open();
        ModalScript script;
        script.then([](QDialog &dialog) {
            auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
            dialog.activateWindow();
            if (!QTest::qWaitForWindowActive(&dialog))
                return int(QDialog::Rejected); // nothing marked: the checks below fail
            QTest::keyClick(w.Llista, Qt::Key_Down);
            QTest::keyClick(w.Llista, Qt::Key_Space);
            QTest::keyClick(w.Llista, Qt::Key_Return);
            return int(QDialog::Rejected);
        });
        const RespostaAvisos r = avisosEnEntrar(d, kBerta, at("2025-03-12 09:00"));
        QVERIFY(r.canvis);
        QCOMPARE(fx.avis(kBerta, at("2025-03-10 10:00")), "Dilluns|S");
        QCOMPARE(fx.avis(kBerta, at("2025-03-11 10:00")), "Dimarts|N");
    }

    // An older database gets the table at connect; one whose account may not use it still
    // lists the last 31 days at login, without a box about the table.
    void olderDatabases()
    {
        Fixture fx;
        fx.linia(kBerta, at("2025-03-01 10:00"), "Fa dies");
        fx.sql("drop trigger TRG_VDARRERESSESSIONS_ESCRIURE");
        fx.sql(R"(drop view "VDarreresSessions")");
        fx.sql(R"(drop table "DarreresSessions")");
        QVERIFY(!fx.taulaSessions());
        {
            TDades &d = fx.open();
            QVERIFY(fx.taulaSessions());
            QVERIFY(registrarSessio(d, kBerta, at("2025-03-02 09:00")));
            QCOMPARE(darreraSessio(d, kBerta), at("2025-03-02 09:00"));
        }
        // Made by someone else, with no grant to the program's account.
        fx.close();
        fx.sql("drop trigger TRG_VDARRERESSESSIONS_ESCRIURE");
        fx.sql(R"(drop view "VDarreresSessions")");
        fx.sql(R"(drop table "DarreresSessions")");
        fx.sql(
            R"(create table "DarreresSessions" ("Usuari" smallint not null, "Moment" timestamp not null))");
        TDades &d = fx.open();
        QVERIFY(!darreraSessio(d, kBerta).isValid());
        ModalScript script;
        QStringList llistat;
        script.then([&](QDialog &dialog) {
            llistat = notes(dynamic_cast<TfrmAvisosPerduts &>(dialog));
            return int(QDialog::Rejected);
        });
        avisosEnEntrar(d, kBerta, at("2025-03-12 09:00"));
        QCOMPARE(llistat, QStringList { "Fa dies" });
        QCOMPARE(script.shown, QStringList { "frmAvisosPerduts" });
    }

    // From the side bar: the viewed user's lines still flagged; none says so in a box.
    void onDemand()
    {
        Fixture fx;
        TDades &d = fx.open();
        ModalScript script;
        script.then(ModalScript::close(QDialog::Accepted));
        avisosPendentsUsuari(d, kBerta, at("2025-03-12 09:00"));
        QCOMPARE(script.shown.size(), 1);
        QVERIFY2(script.shown[0].contains(QString::fromUtf8("No hi ha cap avís pendent")),
            qPrintable(script.shown[0]));
        fx.sessio(kBerta, at("2025-03-12 08:00"));
        fx.linia(kBerta, at("2025-03-11 10:00"), "Abans de la sessió");
        script.then(ModalScript::close(QDialog::Rejected));
        avisosPendentsUsuari(d, kBerta, at("2025-03-12 09:00"));
        QCOMPARE(script.shown.last(), "frmAvisosPerduts");
    }
};

QTEST_MAIN(TstAvisosPerduts)
#include "tst_avisosperduts.moc"
