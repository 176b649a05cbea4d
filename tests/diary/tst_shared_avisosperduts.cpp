// Missed alarms with two desktops on the test run's Firebird server, on a database older than
// the sessions table: the program's account may not add it there, so the login lists the last
// 31 days without a word about the table; a line the other desktop answers while the list is
// open keeps that desktop's answer.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/AvisosPendents.h"
#include "diary/AvisosPerduts.h"

#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace vz;
using test::ModalScript;

namespace {

const int kUsuari = 1;

struct Desktops
{
    test::PrivateServer server = test::PrivateServer::find();
    test::TestDb db;
    test::ProgramFolder program { test::ProgramFolder::Empty };

    Desktops()
    {
        program.useLanguage(QStringLiteral("Cat"));
        program.setDatabase(server.server(), db.folder());
    }

    std::unique_ptr<fb::Attachment> attach(bool owner = false) const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.server(), db.folder());
        p.user = owner ? QStringLiteral("SYSDBA") : server.account();
        p.password = owner ? server.sysdbaPassword : server.accountPassword();
        return fb::Attachment::attach(p);
    }
    void run(const QString &sql, const QVariantList &params = {}, bool owner = false) const
    {
        test::Sql::exec(*attach(owner), sql, params);
    }
    bool taulaSessions() const { return teTaulaSessions(*attach(true)); }
    QString avis(const QTime &hora) const
    {
        return test::Sql::value(*attach(),
            QStringLiteral(R"(select "Avis" from "Diari" where "Usuari" = ? and "Hora" = ?)"),
            { kUsuari, hora })
            .toString();
    }
};

} // namespace

class TstSharedAvisosPerduts : public QObject
{
    Q_OBJECT

private slots:
    void olderDatabaseOnAServer()
    {
        Desktops s;
        QVERIFY(s.server.isRunning());
        s.run(QStringLiteral("drop trigger TRG_VDARRERESSESSIONS_ESCRIURE"), {}, true);
        s.run(QStringLiteral(R"(drop view "VDarreresSessions")"), {}, true);
        s.run(QStringLiteral(R"(drop table "DarreresSessions")"), {}, true);
        s.run(
            QStringLiteral(R"(insert into "Usuaris" values (1, 'Montse', 'x', 5, '0.0.0.0', 0))"));
        const QDateTime ara(QDate(2025, 6, 2), QTime(9, 0));
        for (const QTime &hora : { QTime(10, 0), QTime(11, 0) })
            s.run(
                QStringLiteral(R"(insert into "Diari" values (?, ?, ?, 'Trucar, urgent', 0, 'S'))"),
                { kUsuari, ara.date().addDays(-20), hora });

        TDades a;
        TDades b;
        QVERIFY(!a.ConAgenda().usesEmbedded());
        QVERIFY(!s.taulaSessions());

        ModalScript script;
        int jaAtesos = -1;
        bool altre = false;
        script.then([&](QDialog &dialog) {
            auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
            // The other desktop answers the first line meanwhile.
            altre = marcarAvisFet(b, kUsuari, ara.date().addDays(-20), QTime(10, 0));
            w.BitBtn1Click(); // both marked done here
            QTest::mouseClick(w.BitBtn2, Qt::LeftButton);
            jaAtesos = w.jaAtesos();
            return int(QDialog::Accepted);
        });
        const RespostaAvisos r = avisosEnEntrar(a, kUsuari, ara);
        QCOMPARE(script.shown, QStringList { "frmAvisosPerduts" });
        QVERIFY(altre);
        QCOMPARE(jaAtesos, 1);
        QVERIFY(r.canvis);
        QCOMPARE(s.avis(QTime(10, 0)), "N");
        QCOMPARE(s.avis(QTime(11, 0)), "N");
        // Nothing remembered: the next login lists the last 31 days again, now empty.
        avisosEnEntrar(a, kUsuari, ara.addSecs(60));
        QCOMPARE(script.shown.size(), 1);
    }

    // Another desktop flags a line for a time before this user's last login, after that login:
    // the next login lists it, and every login after until it is answered.
    void aLineFlaggedElsewhereForAnEarlierTime()
    {
        Desktops s;
        QVERIFY(s.server.isRunning());
        s.run(
            QStringLiteral(R"(insert into "Usuaris" values (1, 'Montse', 'x', 5, '0.0.0.0', 0))"));
        const QDateTime primera(QDate(2025, 6, 2), QTime(9, 0));
        const QDate dia = primera.date().addDays(-1);
        s.run(QStringLiteral(R"(insert into "Diari" values (?, ?, ?, 'Pressupost', 0, 'N'))"),
            { kUsuari, dia, QTime(16, 0) });

        TDades a;
        QVERIFY(!a.ConAgenda().usesEmbedded());
        QVERIFY(s.taulaSessions());
        ModalScript script;
        avisosEnEntrar(a, kUsuari, primera); // nothing flagged: no list
        QVERIFY(script.shown.isEmpty());
        QCOMPARE(darreraSessio(a, kUsuari), primera);

        // The other desktop sets the alarm of yesterday's line after that login.
        s.run(QStringLiteral(R"(update "Diari" set "Avis" = 'S' where "Usuari" = ? and "Dia" = ?)"),
            { kUsuari, dia });
        for (const QDateTime &login : { primera.addSecs(3600), primera.addDays(1) }) {
            QStringList llistat;
            script.then([&](QDialog &dialog) {
                auto &w = dynamic_cast<TfrmAvisosPerduts &>(dialog);
                for (int i = 0; i < w.Llista->topLevelItemCount(); ++i)
                    llistat << w.Llista->topLevelItem(i)->text(3);
                QTest::mouseClick(w.BitBtn3, Qt::LeftButton); // kept
                return int(QDialog::Rejected);
            });
            avisosEnEntrar(a, kUsuari, login);
            QCOMPARE(llistat, QStringList { "Pressupost" });
            QCOMPARE(s.avis(QTime(16, 0)), "S");
        }
        QCOMPARE(script.shown.size(), 2);
    }
};

QTEST_MAIN(TstSharedAvisosPerduts)
#include "tst_shared_avisosperduts.moc"
