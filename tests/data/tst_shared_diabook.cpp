// Two desktops on one database through the test run's Firebird server: two data modules, each
// with its own connection, edit the same day. The re-read before each save asks before one
// overwrites what the other stored since its load, and each hears the other's saves at once.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/diari/LiveDay.h"
#include "data/tables/LocalTable.h"

#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <iostream>
#include <string>

using namespace vz;
using test::Desktop;
using test::ModalScript;

namespace {

const QDate kDia = Desktop::day();
const int kUsuari = Desktop::kUser;
// How long a save on one desktop may take to show on the other before the test gives up; the
// time it takes is measured by a benchmark, not here.
const int kBound = 10000;

// Where the desktops find the database: a new one on the test run's server, or, when
// VUZEDA_OFFICE_SERVER is set, the settings that the office server command printed
// (VUZEDA_OFFICE_DIRSERV, VUZEDA_OFFICE_ACCOUNT, VUZEDA_OFFICE_PASSWORD).
struct Place
{
    QString servidor;
    QString dirServ;
    QString account;
    QString password;
    std::unique_ptr<test::TestDb> db;

    // Embedded: the program's default account, the file opened by this process's engine.
    explicit Place(bool embedded)
    {
        if (embedded) {
            db = std::make_unique<test::TestDb>();
            servidor = test::servidorLocal();
            dirServ = db->folder();
            return;
        }
        if (qEnvironmentVariableIsSet("VUZEDA_OFFICE_SERVER")) {
            servidor = qEnvironmentVariable("VUZEDA_OFFICE_SERVER");
            dirServ = qEnvironmentVariable("VUZEDA_OFFICE_DIRSERV");
            account = qEnvironmentVariable("VUZEDA_OFFICE_ACCOUNT");
            password = qEnvironmentVariable("VUZEDA_OFFICE_PASSWORD");
            return;
        }
        const test::PrivateServer server = test::PrivateServer::find();
        db = std::make_unique<test::TestDb>();
        servidor = server.server();
        dirServ = db->folder();
        account = server.account();
        password = server.accountPassword();
    }
};

struct Desktops
{
    Place place;
    test::ProgramFolder program { test::ProgramFolder::Empty };
    bool embedded;
    std::unique_ptr<TDades> a;
    std::unique_ptr<TDades> b;

    // Embedded: both data modules open the file with the engine of this process.
    explicit Desktops(bool embedded = false)
        : place(embedded)
        , embedded(embedded)
    {
        program.useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(program, place.servidor, place.dirServ, place.account, place.password);
        {
            auto att = attach();
            Desktop::addUser(*att);
            // An office database outlives each case: the day starts empty all the same.
            test::Sql::exec(*att,
                QStringLiteral(R"(delete from "Diari" where "Usuari" = ? and "Dia" = ?)"),
                { kUsuari, kDia });
            test::Sql::exec(*att,
                QStringLiteral(R"(delete from "Cometaris" where "Usuari" = ? and "Dia" = ?)"),
                { kUsuari, kDia });
        }
        a = Desktop::open();
        b = Desktop::open();
    }
    ~Desktops()
    {
        a.reset();
        b.reset();
    }

    // Through the server: while it has the file open, the embedded engine cannot.
    std::unique_ptr<fb::Attachment> attach() const
    {
        if (embedded)
            return place.db->attach();
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(place.servidor, place.dirServ);
        p.user = place.account;
        p.password = place.password;
        return fb::Attachment::attach(p);
    }

    // As a third desktop reads it now.
    QString stored(const QString &sql) const
    {
        return test::Sql::firstRow(*attach(), sql, { kUsuari, kDia });
    }
    QString storedLine() const
    {
        return stored(QStringLiteral(
            R"(select "Nota", "Color", "Avis" from "Diari" where "Usuari" = ? and "Dia" = ? and "Hora" = '10:00')"));
    }
    QString storedComments() const
    {
        return stored(QStringLiteral(
            R"(select "Com1", "Com2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)"));
    }
};

// A desktop's edit of the 10:00 line and of both comments, with every question it met
// (answered "no", keeping the other desktop's text). One line of text, '|' between fields:
// note|com1|com2|questions joined by '~'.
QString saveAll(TDades &d, const QString &text, QStringList &asked)
{
    asked.clear();
    ModalSeam::setResponder([&asked](QDialog &) {
        asked << TextPregunta;
        return int(QDialog::Rejected);
    });
    Desktop::post(d, text, 0, false);
    Desktop::comment(d, text + u'1', text + u'2');
    ModalSeam::setResponder(ModalScript::unexpectedDialog);
    const QString result = Desktop::line(d).section(u'|', 0, 0) + u'|' + Desktop::comments(d);
    return result + u'|' + asked.join(u'~').replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

const char *const kSecondDesktop = "VUZEDA_TEST_SECOND_DESKTOP";

// The other desktop, in a process of its own: on each "go <text>" it saves at once and
// answers with what saveAll returns.
int secondDesktop()
{
    setDirAplicacio(qEnvironmentVariable(kSecondDesktop));
    const auto desk = Desktop::open(true);
    TDades &d = *desk;
    std::cout << "ready" << std::endl;
    QStringList asked;
    std::string command;
    while (std::getline(std::cin, command) && command.rfind("go ", 0) == 0) {
        const QString text = QString::fromStdString(command.substr(3));
        std::cout << saveAll(d, text, asked).toStdString() << std::endl;
    }
    return 0;
}

QString readLine(QProcess &process)
{
    QDeadlineTimer deadline(30000);
    while (!process.canReadLine() && !deadline.hasExpired())
        process.waitForReadyRead(int(deadline.remainingTime()));
    // Only the line end goes: a question list may end in a blank.
    QString line = QString::fromUtf8(process.readLine());
    while (line.endsWith(u'\n') || line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

} // namespace

class TstSharedDiaBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("VUZEDA_OFFICE_SERVER"))
            return;
        const test::PrivateServer server = test::PrivateServer::find();
        QVERIFY2(server.isRunning(), qPrintable("no test server in " + server.dir));
    }

    void bothDesktopsUseTheServer()
    {
        ModalScript script; // a failed connection shows boxes: they must not wait
        Desktops d;
        QVERIFY(script.shown.isEmpty());
        QVERIFY(d.a->ConAgenda().isOpen() && !d.a->ConAgenda().usesEmbedded());
        QVERIFY(d.b->ConAgenda().isOpen() && !d.b->ConAgenda().usesEmbedded());
        auto att = d.attach();
        auto tr = att->begin(true);
        auto cur = att
                       ->prepare(QStringLiteral(
                           "select rdb$get_context('SYSTEM', 'WIRE_ENCRYPTED') from rdb$database"))
                       .open(*tr);
        QVERIFY(cur->next());
        QCOMPARE(cur->value(0).toString(), QStringLiteral("TRUE"));
    }

    void overwriteQuestionForALine()
    {
        ModalScript script;
        Desktops d;
        d.a->CarregarDia();
        d.b->CarregarDia();

        Desktop::post(*d.a, QStringLiteral("Nota A"), 0, false);
        QCOMPARE(d.storedLine(), QStringLiteral("Nota A|0|N"));
        QVERIFY(script.shown.isEmpty()); // the slot was empty in the database

        // B edits the same line from its old load: asked with A's text; "no" takes it and
        // stores B's colour and alarm with it, so screen and database agree.
        script.then(ModalScript::close(QDialog::Rejected));
        Desktop::post(*d.b, QStringLiteral("Nota B"), 255, true);
        QCOMPARE(script.shown, QStringList { "FrContinuar" });
        QVERIFY(TextPregunta.contains(QStringLiteral("\r\nNota A\r\n")));
        QCOMPARE(Desktop::line(*d.b), QStringLiteral("Nota A|255|S"));
        QCOMPARE(d.storedLine(), QStringLiteral("Nota A|255|S"));

        // B now holds what the database holds: its correction stores without a question.
        Desktop::post(*d.b, QStringLiteral("Nota B"), 255, true);
        QCOMPARE(script.shown.size(), 1);
        QCOMPARE(d.storedLine(), QStringLiteral("Nota B|255|S"));

        // A only recolours its stale line: nothing to ask, B's note and alarm stay.
        Desktop::post(*d.a, QStringLiteral("Nota A"), 65280, false);
        QCOMPARE(script.shown.size(), 1);
        QCOMPARE(Desktop::line(*d.a), QStringLiteral("Nota B|65280|S"));
        QCOMPARE(d.storedLine(), QStringLiteral("Nota B|65280|S"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void aSaveWritesOnlyWhatThisDesktopChanged_data()
    {
        QTest::addColumn<bool>("comments");
        QTest::addColumn<QString>("firstField");
        QTest::addColumn<QVariant>("firstValue");
        QTest::addColumn<QString>("secondField");
        QTest::addColumn<QVariant>("secondValue");
        QTest::addColumn<QString>("stored");
        QTest::newRow("line: alarm, then text")
            << false << "Avis" << QVariant(true) << "Nota" << QVariant("B text") << "B text|0|S";
        QTest::newRow("line: colour, then text")
            << false << "Color" << QVariant(255) << "Nota" << QVariant("B text") << "B text|255|N";
        QTest::newRow("line: text, then alarm")
            << false << "Nota" << QVariant("A text") << "Avis" << QVariant(true) << "A text|0|S";
        QTest::newRow("line: text, then colour")
            << false << "Nota" << QVariant("A text") << "Color" << QVariant(255) << "A text|255|N";
        QTest::newRow("comments: alarm, then text")
            << true << "Avis1" << QVariant(true) << "Com1" << QVariant("B1") << "B1|C2|S|N";
        QTest::newRow("comments: text, then alarm")
            << true << "Com1" << QVariant("A1") << "Avis2" << QVariant(true) << "A1|C2|N|S";
        QTest::newRow("comments: both alarms")
            << true << "Avis1" << QVariant(true) << "Avis2" << QVariant(true) << "C1|C2|S|S";
    }

    // A changes one field, B another from its older load: both changes stay, and B, which did
    // not touch the text, is asked nothing and shows what the database holds.
    void aSaveWritesOnlyWhatThisDesktopChanged()
    {
        QFETCH(bool, comments);
        QFETCH(QString, firstField);
        QFETCH(QVariant, firstValue);
        QFETCH(QString, secondField);
        QFETCH(QVariant, secondValue);
        QFETCH(QString, stored);
        ModalScript script; // no question on either desktop
        Desktops d;
        {
            auto att = d.attach();
            auto tr = att->begin(false);
            att->executeImmediate(*tr,
                QStringLiteral(
                    R"(insert into "Diari" values (1, '2025-06-02', '10:00', 'Base', 0, 'N'))"));
            att->executeImmediate(*tr,
                QStringLiteral(
                    R"(insert into "Cometaris" values (1, '2025-06-02', 'C1', 'C2', 'N', 'N'))"));
            tr->commit();
        }
        d.a->CarregarDia();
        d.b->CarregarDia();
        const auto change = [comments](TDades &desk, const QString &field, const QVariant &value) {
            LocalTable &t = comments ? *desk.csComentaris : *desk.csDiari;
            const int r = comments ? 0 : t.locate(QStringLiteral("Hora"), QTime(10, 0));
            t.setValue(r, field, value);
            t.post();
        };
        change(*d.a, firstField, firstValue);
        change(*d.b, secondField, secondValue);
        QVERIFY(script.shown.isEmpty());
        const QString onB = comments ? Desktop::comments(*d.b) + u'|'
                + (d.b->csComentaris->value(0, "Avis1").toBool() ? "S" : "N") + u'|'
                + (d.b->csComentaris->value(0, "Avis2").toBool() ? "S" : "N")
                                     : Desktop::line(*d.b);
        if (comments) {
            QCOMPARE(
                d.stored(QStringLiteral(
                    R"(select "Com1", "Com2", "Avis1", "Avis2" from "Cometaris" where "Usuari" = ? and "Dia" = ?)")),
                stored);
        } else {
            QCOMPARE(d.storedLine(), stored);
        }
        QCOMPARE(onB, stored);

        // A third save from A's load after both: its own change is no change any more.
        change(*d.a, firstField, firstValue);
        QVERIFY(script.shown.isEmpty());
        if (!comments)
            QCOMPARE(d.storedLine(), stored);
    }

    void overwriteQuestionForComments()
    {
        ModalScript script;
        Desktops d;
        d.a->CarregarDia();
        d.b->CarregarDia();

        Desktop::comment(*d.a, QStringLiteral("A1"), QStringLiteral("A2"));
        QCOMPARE(d.storedComments(), QStringLiteral("A1|A2"));

        // First "yes", second "no": nothing is written and both database texts come back.
        script.then(ModalScript::close(QDialog::Accepted))
            .then(ModalScript::close(QDialog::Rejected));
        Desktop::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(d.storedComments(), QStringLiteral("A1|A2"));
        QCOMPARE(Desktop::comments(*d.b), QStringLiteral("A1|A2"));

        // B holds A's texts now: its own edit stores without a question.
        Desktop::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(d.storedComments(), QStringLiteral("B1|B2"));

        // A's next load shows what B stored.
        d.a->CarregarDia();
        QCOMPARE(Desktop::comments(*d.a), QStringLiteral("B1|B2"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void otherSavesShowWhileALineIsTyped_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::newRow("server") << false;
        // On the office server's computer its configuration keeps the engine to the data
        // folder; the plain run of this test covers the embedded engine.
        if (qEnvironmentVariableIsEmpty("VUZEDA_OFFICE_SERVER"))
            QTest::newRow("embedded, one process") << true;
    }

    // B saves while A types in its 9:00 line: A's other lines and its comments follow, the
    // typed line stays as typed, and leaving it asks about B's text as a save always did.
    void otherSavesShowWhileALineIsTyped()
    {
        QFETCH(bool, embedded);
        ModalScript script;
        Desktops d(embedded);
        QCOMPARE(d.a->ConAgenda().usesEmbedded(), embedded);
        d.a->CarregarDia();
        d.b->CarregarDia();
        QVERIFY(d.a->liveDay().isStarted());

        LocalTable &ta = *d.a->csDiari;
        ta.setValue(ta.locate(QStringLiteral("Hora"), QTime(9, 0)), QStringLiteral("Nota"),
            QStringLiteral("A types"));
        Desktop::post(*d.b, QStringLiteral("B ten"), 255, true);
        Desktop::post(*d.b, QStringLiteral("B nine"), 0, false, QTime(9, 0));
        Desktop::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        {
            // A line at a time that is no slot, before the one being typed.
            auto att = d.attach();
            auto tr = att->begin(false);
            att->executeImmediate(*tr,
                QStringLiteral(
                    R"(insert into "Diari" values (1, '2025-06-02', '08:30', 'Extra', 0, 'N'))"));
            tr->commit();
        }

        QTRY_COMPARE_WITH_TIMEOUT(Desktop::line(*d.a), QStringLiteral("B ten|255|S"), kBound);
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::comments(*d.a), QStringLiteral("B1|B2"), kBound);
        QTRY_COMPARE_WITH_TIMEOUT(
            Desktop::line(*d.a, QTime(8, 30)), QStringLiteral("Extra|0|N"), kBound);
        QCOMPARE(Desktop::line(*d.a, QTime(9, 0)), QStringLiteral("A types|0|N"));
        QCOMPARE(ta.editRow(), ta.locate(QStringLiteral("Hora"), QTime(9, 0)));
        QVERIFY(script.shown.isEmpty());

        // Leaving the line meets B's text: "no" takes it.
        script.then(ModalScript::close(QDialog::Rejected));
        ta.post();
        QCOMPARE(script.shown, QStringList { "FrContinuar" });
        QVERIFY(TextPregunta.contains(QStringLiteral("\r\nB nine\r\n")));
        QCOMPARE(Desktop::line(*d.a, QTime(9, 0)), QStringLiteral("B nine|0|N"));

        // A's own save reaches B; B's screen and the database agree.
        Desktop::post(*d.a, QStringLiteral("A ten"), 255, true);
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::line(*d.b), QStringLiteral("A ten|255|S"), kBound);
        QCOMPARE(d.storedLine(), QStringLiteral("A ten|255|S"));
        QVERIFY(script.unexpected.isEmpty());
    }

    // A comment being typed waits as a line does, and a change to another user's diary is
    // not this desktop's business.
    void aTypedCommentWaitsUntilLeft()
    {
        ModalScript script;
        Desktops d;
        d.a->CarregarDia();
        d.b->CarregarDia();
        QSignalSpy heard(d.a.get(), &TDades::diaryChanged);
        d.a->csComentaris->setValue(0, QStringLiteral("Com1"), QStringLiteral("A types"));
        Desktop::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        Desktop::post(*d.b, QStringLiteral("B ten"), 0, false);
        QTRY_COMPARE_WITH_TIMEOUT(Desktop::line(*d.a), QStringLiteral("B ten|0|N"), kBound);
        // The second comment, which has no box on screen and was left as loaded, follows.
        QCOMPARE(Desktop::comments(*d.a), QStringLiteral("A types|B2"));
        QVERIFY(heard.count() > 0);
        for (const QList<QVariant> &h : heard)
            QCOMPARE(h.value(0).toInt(), kUsuari);

        // Leaving it: asked about B1 only ("no" keeps B's texts).
        script.then(ModalScript::close(QDialog::Rejected));
        d.a->csComentaris->post();
        QCOMPARE(script.shown, QStringList { "FrContinuar" });
        QVERIFY(TextPregunta.contains(QStringLiteral("\r\nB1\r\n")));
        QCOMPARE(Desktop::comments(*d.a), QStringLiteral("B1|B2"));
        QCOMPARE(d.storedComments(), QStringLiteral("B1|B2"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void oldDatabaseWithoutTheTriggers_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<bool>("live");
        // The office server's configuration keeps the engine on its computer to the data folder.
        if (qEnvironmentVariableIsEmpty("VUZEDA_OFFICE_SERVER"))
            QTest::newRow("embedded: added under the owner's name") << true << true;
        QTest::newRow("server: the account does not own the database") << false << false;
    }

    void oldDatabaseWithoutTheTriggers()
    {
        QFETCH(bool, embedded);
        QFETCH(bool, live);
        if (!embedded && qEnvironmentVariableIsSet("VUZEDA_OFFICE_SERVER"))
            QSKIP("the office server's database belongs to the account");
        ModalScript script; // nothing is said either way
        Desktops d(embedded);
        d.a.reset();
        d.b.reset();
        const auto owner = [&d, embedded] {
            if (embedded)
                return d.place.db->attach(QStringLiteral("SYSDBA"));
            fb::ConnectParams p;
            p.database = Connexio::textConnexio(d.place.servidor, d.place.dirServ);
            p.user = QStringLiteral("SYSDBA");
            p.password = test::PrivateServer::find().sysdbaPassword;
            return fb::Attachment::attach(p);
        };
        const auto triggers = [&owner] {
            auto att = owner();
            auto tr = att->begin(true);
            auto cur = att->prepare(QStringLiteral("select count(*) from RDB$TRIGGERS where "
                                                   "trim(RDB$TRIGGER_NAME) like '%DIA_VIU'"))
                           .open(*tr);
            cur->next();
            return cur->value(0).toInt();
        };
        {
            auto att = owner();
            for (const char *name : { "TRG_DIARI_DIA_VIU", "TRG_COMETARIS_DIA_VIU" }) {
                auto tr = att->begin(false);
                att->executeImmediate(*tr, QStringLiteral("DROP TRIGGER ") + QLatin1String(name));
                tr->commit();
            }
        }
        QCOMPARE(triggers(), 0);
        d.a = Desktop::open();
        QCOMPARE(d.a->liveDay().isStarted(), live);
        QCOMPARE(triggers(), live ? 2 : 0);
        d.a->CarregarDia();
        Desktop::post(*d.a, QStringLiteral("Still stored"), 0, false);
        QCOMPARE(d.storedLine(), QStringLiteral("Still stored|0|N"));
        QVERIFY(script.shown.isEmpty());
    }

    // Both desktops save the same line and comments at the same moment, round after round.
    // Whoever comes second is asked, with the first one's texts: a text is never lost unseen.
    void simultaneousSavesNeverLoseATextSilently()
    {
        Desktops d;
        d.a->CarregarDia();
        QProcess other;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kSecondDesktop, d.program.path());
        other.setProcessEnvironment(env);
        other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        other.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(other.waitForStarted());
        QCOMPARE(readLine(other), QStringLiteral("ready"));

        QStringList asked;
        int secondOnes[2] = { 0, 0 }; // saves that met the other desktop's text: A, B
        for (int round = 0; round < 40; ++round) {
            const QString texts[2]
                = { QStringLiteral("A%1").arg(round), QStringLiteral("B%1").arg(round) };
            other.write(("go " + texts[1] + "\n").toUtf8());
            other.waitForBytesWritten(5000);
            QString results[2];
            results[0] = saveAll(*d.a, texts[0], asked);
            results[1] = readLine(other);
            const QString line = d.storedLine().section(u'|', 0, 0);
            const QString comments = d.storedComments();
            const QString context = QStringLiteral("round %1: A %2, B %3, stored %4 / %5")
                                        .arg(round)
                                        .arg(results[0], results[1], line, comments);
            // The line and the comments each hold one desktop's texts, whole; both screens
            // show them, and the desktop that gave its own up was asked about each one.
            QVERIFY2(line == texts[0] || line == texts[1], qPrintable(context));
            const QString c = comments.section(u'|', 0, 0).chopped(1);
            QVERIFY2((c == texts[0] || c == texts[1]) && comments == c + "1|" + c + "2",
                qPrintable(context));
            for (int desk = 0; desk < 2; ++desk) {
                const QString &result = results[desk];
                QVERIFY2(result.startsWith(line + u'|' + comments + u'|'), qPrintable(context));
                const QStringList questions
                    = result.section(u'|', 3).split(u'~', Qt::SkipEmptyParts);
                const auto askedAbout = [&questions](const QString &text) {
                    return questions.filter(QStringLiteral(" %1 ").arg(text)).size();
                };
                const bool lostLine = line != texts[desk];
                const bool lostComments = c != texts[desk];
                QVERIFY2(askedAbout(line) == (lostLine ? 1 : 0), qPrintable(context));
                QVERIFY2(askedAbout(c + "1") == (lostComments ? 1 : 0), qPrintable(context));
                QVERIFY2(askedAbout(c + "2") == (lostComments ? 1 : 0), qPrintable(context));
                QVERIFY2(questions.size() == (lostLine ? 1 : 0) + (lostComments ? 2 : 0),
                    qPrintable(context));
                secondOnes[desk] += lostLine + lostComments;
            }
        }
        other.closeWriteChannel();
        QVERIFY(other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        qInfo("saves that came second: A %d, B %d", secondOnes[0], secondOnes[1]);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kSecondDesktop))
        return secondDesktop();
    TstSharedDiaBook test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_shared_diabook.moc"
