// The history of changes with two desktops on the test run's server: each version with its
// writer and computer, a restore through the day book's save (and its question), the levels,
// and a database of an earlier version that the account may not upgrade.

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/Historial.h"
#include "data/esquema/Ampliacions.h"
#include "data/esquema/Passos.h"
#include "data/fb/Schema.h"
#include "data/tables/LocalTable.h"

#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QFile>
#include <QTest>

using namespace vz;
using test::Desktop;
using test::ModalScript;

namespace {

const QDate kDia = Desktop::day();
const int kMontse = Desktop::kUser;
const int kPere = 2;

QString fixture(const char *name)
{
    return QStringLiteral(VUZEDA_SOURCE_DIR "/tests/data/fixtures/") + QLatin1String(name);
}

// Montse at reception and Pere in his office, both on Montse's day.
struct Desktops
{
    test::PrivateServer server = test::PrivateServer::find();
    std::unique_ptr<test::TestDb> db;
    test::ProgramFolder program { test::ProgramFolder::Empty };
    std::unique_ptr<TDades> a;
    std::unique_ptr<TDades> b;

    // `older`: the database as the version before the numbered steps made it.
    explicit Desktops(bool older = false)
    {
        db = std::make_unique<test::TestDb>();
        if (older) {
            QFile::remove(db->path());
            fb::ConnectParams p;
            p.database = db->path();
            p.user = QStringLiteral("SYSDBA");
            auto att = fb::Attachment::create(p);
            fb::Schema::apply(*att, fb::Schema::load(fixture("schema-before-steps.sql")),
                test::PrivateServer::account());
        }
        program.useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(
            program, server.server(), db->folder(), server.account(), server.accountPassword());
        {
            auto att = attach();
            Desktop::addUser(*att);
            test::Sql::addUser(*att, kPere, QStringLiteral("Pere"), 5);
        }
        a = open(kMontse, QStringLiteral("RECEPCIO"));
        b = open(kPere, QStringLiteral("DESPATX"));
    }
    ~Desktops()
    {
        a.reset();
        b.reset();
    }
    static std::unique_ptr<TDades> open(int user, const QString &computer)
    {
        auto d = Desktop::open();
        d->NomEquip = computer;
        d->identificarAutor(user);
        d->ObrirVisibles(1, 5);
        d->CarregarDia();
        return d;
    }
    std::unique_ptr<fb::Attachment> attach(const QString &user = {}) const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.server(), db->folder());
        p.user = user.isEmpty() ? server.account() : user;
        p.password = user.isEmpty() ? server.accountPassword() : server.sysdbaPassword;
        return fb::Attachment::attach(p);
    }
};

// "note|writer|computer|note before" of each version, newest first.
QStringList versions(const QList<VersioHistorial> &list)
{
    QStringList out;
    for (const VersioHistorial &v : list)
        out << QStringList { v.nota, v.qui(), v.equip, v.notaAbans }.join(u'|');
    return out;
}

QList<VersioHistorial> lineVersions(TDades &d, int user = kMontse)
{
    return versionsHistorial(d, user, kDia, kCampLinia, Desktop::ten());
}

} // namespace

class TstSharedHistorial : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!test::PrivateServer::find().isRunning())
            QSKIP("no private server");
    }

    // Each desktop's save is one version, named after the user and computer of its desktop;
    // a tool that names nobody is kept as its account. Other slots and days stay apart.
    void everyVersionWithItsWriter()
    {
        ModalScript script;
        Desktops d;
        Desktop::post(*d.a, QStringLiteral("Dentista"));
        d.b->CarregarDia();
        Desktop::post(*d.b, QStringLiteral("Dentista 11h"), 255, true);
        d.a->CarregarDia();
        Desktop::post(*d.a, QString()); // cleared: the text stays in the history
        Desktop::post(*d.a, QStringLiteral("Reunió"), QTime(9, 0));
        test::Sql::exec(*d.attach(QStringLiteral("SYSDBA")),
            QStringLiteral(
                R"(update "Diari" set "Nota" = 'Per eina' where "Usuari" = ? and "Dia" = ? and "Hora" = '10:00')"),
            { kMontse, kDia });

        const QList<VersioHistorial> list = lineVersions(*d.b);
        QCOMPARE(versions(list).mid(1),
            (QStringList { "|Montse|RECEPCIO|Dentista 11h", "Dentista 11h|Pere|DESPATX|Dentista",
                "Dentista|Montse|RECEPCIO|" }));
        QCOMPARE(list.at(0).nota, QStringLiteral("Per eina"));
        QCOMPARE(list.at(0).autor, -1);
        QCOMPARE(list.at(0).qui(), QStringLiteral("SYSDBA"));
        QVERIFY2(!list.at(0).equip.isEmpty(), "the engine's address of the tool");
        QCOMPARE(list.at(2).color, 255);
        QVERIFY(list.at(2).avis && !list.at(2).avisAbans);
        for (int i = 1; i < list.size(); ++i)
            QVERIFY(list.at(i - 1).moment >= list.at(i).moment);
        QVERIFY(list.at(1).resum().startsWith(QStringLiteral("Montse · ")));
        QVERIFY(list.at(1).resum().endsWith(QStringLiteral(" · RECEPCIO")));

        // The comments: each of the two is a text of its own.
        Desktop::comment(*d.a, QStringLiteral("Tancat a les 14h"), QString());
        Desktop::comment(*d.b, QStringLiteral("Tancat a les 14h"), QStringLiteral("Pagar"));
        QCOMPARE(versions(versionsHistorial(*d.a, kMontse, kDia, kCampComentari1, {})),
            QStringList { "Tancat a les 14h|Montse|RECEPCIO|" });
        QCOMPARE(versions(versionsHistorial(*d.a, kMontse, kDia, kCampComentari2, {})),
            (QStringList { "Pagar|Pere|DESPATX|", "|Montse|RECEPCIO|" }));
        QCOMPARE(canvisDelDia(*d.a, kMontse, kDia).size(), 5 + 3);
        QVERIFY(canvisDelDia(*d.a, kMontse, kDia.addDays(1)).isEmpty());
        QVERIFY(script.shown.isEmpty());
    }

    // A restore is a save like any other: changed meanwhile, the usual question, with the
    // other desktop's text; the restore itself becomes the newest version.
    void restoreGoesThroughTheQuestion()
    {
        ModalScript script;
        Desktops d;
        Desktop::post(*d.a, QStringLiteral("Primera"));
        Desktop::post(*d.a, QStringLiteral("Segona"));
        d.b->CarregarDia();
        Desktop::post(*d.b, QStringLiteral("De Pere"));
        const VersioHistorial primera = lineVersions(*d.a).last();
        QCOMPARE(primera.nota, QStringLiteral("Primera"));

        script.then(ModalScript::close(QDialog::Rejected));
        QVERIFY(!restaurarVersio(*d.a, primera));
        QCOMPARE(script.shown, QStringList { "FrContinuar" });
        // The question names the other writer, his time and computer.
        QVERIFY2(TextPregunta.contains(QStringLiteral("\r\nDe Pere\r\n(Pere · ")),
            qPrintable(TextPregunta));
        QVERIFY(TextPregunta.contains(QStringLiteral(" · DESPATX)\r\n")));
        QCOMPARE(Desktop::note(*d.a), QStringLiteral("De Pere"));

        // Asked again, since the database holds B's text and A's screen shows it: no question.
        QVERIFY(restaurarVersio(*d.a, primera));
        QCOMPARE(script.shown.size(), 1);
        QCOMPARE(versions(lineVersions(*d.b)).first(),
            QStringLiteral("Primera|Montse|RECEPCIO|De Pere"));

        // Changed meanwhile once more, and this time "yes".
        d.b->CarregarDia();
        Desktop::post(*d.b, QStringLiteral("Altra de Pere"));
        script.then(ModalScript::close(QDialog::Accepted));
        const VersioHistorial segona = lineVersions(*d.a).at(3);
        QCOMPARE(segona.nota, QStringLiteral("Segona"));
        QVERIFY(restaurarVersio(*d.a, segona));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(versions(lineVersions(*d.b)).first(),
            QStringLiteral("Segona|Montse|RECEPCIO|Altra de Pere"));
    }

    // Only the diaries the session may view: the owner's level within the session's.
    void levelsOfTheViewer()
    {
        ModalScript script;
        Desktops d;
        test::Sql::addUser(*d.attach(), 3, QStringLiteral("Direcció"), 9);
        test::Sql::exec(*d.attach(QStringLiteral("SYSDBA")),
            QStringLiteral(R"(insert into "Diari" values (3, ?, '10:00', 'Confidencial', 0, 'N'))"),
            { kDia });
        QVERIFY(lineVersions(*d.a, 3).isEmpty());
        QVERIFY(canvisDelDia(*d.a, 3, kDia).isEmpty());
        d.a->ObrirVisibles(1, 10);
        QCOMPARE(lineVersions(*d.a, 3).first().nota, QStringLiteral("Confidencial"));
        QCOMPARE(lineVersions(*d.a, 3).first().qui(), QStringLiteral("SYSDBA"));
    }

    // The account may not upgrade a server's database it does not own: the day book works as
    // before and the history is said not to be kept.
    void olderDatabaseKeepsNoHistory()
    {
        ModalScript script;
        Desktops d(true);
        QVERIFY(!teHistorial(*d.a));
        Desktop::post(*d.a, QStringLiteral("Sense historial"));
        QCOMPARE(
            test::Sql::firstRow(*d.attach(),
                QStringLiteral(R"(select "Nota" from "Diari" where "Usuari" = ? and "Dia" = ?)"),
                { kMontse, kDia }),
            QStringLiteral("Sense historial"));
        QVERIFY(!d.a->liniaNoDesada(Desktop::ten()));

        // Once the owner upgrades it, the next connection names its writer.
        afegirAmpliacions(*d.attach(QStringLiteral("SYSDBA")), test::PrivateServer::account());
        QVERIFY(teHistorial(*d.a));
        d.b->CarregarDia();
        Desktop::post(*d.b, QStringLiteral("Amb historial"));
        QCOMPARE(versions(lineVersions(*d.b)),
            QStringList { "Amb historial|Pere|DESPATX|Sense historial" });
        QVERIFY(script.shown.isEmpty());
    }
};

QTEST_MAIN(TstSharedHistorial)

#include "tst_shared_historial.moc"
