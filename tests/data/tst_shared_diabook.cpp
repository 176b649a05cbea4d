// Two desktops on one database through the test run's Firebird server: two data modules, each
// with its own connection, edit the same day. The re-read before each save asks before one
// overwrites what the other stored since its load.

#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/LocalTable.h"

#include "ModalScript.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;
using test::ModalScript;

namespace {

const QDate kDia(2025, 6, 2);
const int kUsuari = 1;

struct Desktops
{
    test::PrivateServer server = test::PrivateServer::find();
    test::TestDb db;
    QTemporaryDir program;
    std::unique_ptr<TDades> a;
    std::unique_ptr<TDades> b;

    Desktops()
    {
        QFile::copy(QStringLiteral(VUZEDA_PROGRAM_DIR "/Zivera300Cat.lng1"),
                    program.filePath(QStringLiteral("Zivera300.lng1")));
        setDirAplicacio(program.path());
        EscriureIni(program.filePath(QStringLiteral("Zivera300.ini")), QStringLiteral("Directoris"),
                    {QStringLiteral("Servidor"), QStringLiteral("DirServ")},
                    QStringList{server.server(), db.folder()});
        QDir(program.path()).mkpath(QStringLiteral("Dades"));
        LocalTable hores({{QStringLiteral("hora"), QMetaType::QTime, 0}});
        hores.setFileName(program.filePath(QStringLiteral("Dades/Hores.Cds")));
        hores.createEmpty();
        hores.append({QTime(9, 0)});
        hores.append({QTime(10, 0)});
        hores.save();
        {
            auto att = attach();
            auto tr = att->begin(false);
            att->executeImmediate(*tr, QStringLiteral(
                                           R"(insert into "Usuaris" values (1, 'Montse', 'x', 5, '0.0.0.0', 0))"));
            tr->commit();
        }
        a = open();
        b = open();
    }
    ~Desktops()
    {
        a.reset();
        b.reset();
        setDirAplicacio({});
    }

    // Through the server: while it has the file open, the embedded engine cannot.
    std::unique_ptr<fb::Attachment> attach() const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.server(), db.folder());
        p.user = server.account();
        p.password = server.accountPassword();
        return fb::Attachment::attach(p);
    }

    std::unique_ptr<TDades> open() const
    {
        auto d = std::make_unique<TDades>();
        d->UsuariVist = kUsuari;
        d->DiaActiu = kDia;
        return d;
    }

    static void post(TDades &d, const QString &nota, int color, bool avis)
    {
        LocalTable &t = *d.csDiari;
        const int r = t.locate(QStringLiteral("Hora"), QTime(10, 0));
        t.setValue(r, QStringLiteral("Nota"), nota);
        t.setValue(r, QStringLiteral("Color"), color);
        t.setValue(r, QStringLiteral("Avis"), avis);
        t.post();
    }

    static QString line(const TDades &d)
    {
        const LocalTable &t = *d.csDiari;
        const int r = t.locate(QStringLiteral("Hora"), QTime(10, 0));
        return QStringLiteral("%1|%2|%3").arg(t.value(r, "Nota").toString(), t.value(r, "Color").toString(),
                                              t.value(r, "Avis").toBool() ? "S" : "N");
    }

    static void comment(TDades &d, const QString &com1, const QString &com2)
    {
        LocalTable &t = *d.csComentaris;
        t.setValue(0, QStringLiteral("Com1"), com1);
        t.setValue(0, QStringLiteral("Com2"), com2);
        t.post();
    }

    static QString comments(const TDades &d)
    {
        const LocalTable &t = *d.csComentaris;
        return t.value(0, "Com1").toString() + u'|' + t.value(0, "Com2").toString();
    }

    // As a third desktop reads it now.
    QString stored(const QString &sql) const
    {
        auto att = attach();
        auto tr = att->begin(true);
        auto cur = att->prepare(sql).open(*tr, {kUsuari, kDia});
        if (!cur->next())
            return QStringLiteral("<none>");
        QStringList f;
        for (int i = 0; i < cur->columnCount(); ++i)
            f << cur->value(i).toString();
        return f.join(u'|');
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

} // namespace

class TstSharedDiaBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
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
    }

    void overwriteQuestionForALine()
    {
        ModalScript script;
        Desktops d;
        d.a->CarregarDia();
        d.b->CarregarDia();

        Desktops::post(*d.a, QStringLiteral("Nota A"), 0, false);
        QCOMPARE(d.storedLine(), QStringLiteral("Nota A|0|N"));
        QVERIFY(script.shown.isEmpty()); // the slot was empty in the database

        // B edits the same line from its old load: asked with A's text; "no" takes it.
        script.then(ModalScript::close(QDialog::Rejected));
        Desktops::post(*d.b, QStringLiteral("Nota B"), 255, true);
        QCOMPARE(script.shown, QStringList{"FrContinuar"});
        QVERIFY(TextPregunta.contains(QStringLiteral("\r\nNota A\r\n")));
        QCOMPARE(Desktops::line(*d.b), QStringLiteral("Nota A|255|S"));
        QCOMPARE(d.storedLine(), QStringLiteral("Nota A|0|N"));

        // Asked again, "yes" stores B's note with B's colour and alarm.
        script.then(ModalScript::close(QDialog::Accepted));
        Desktops::post(*d.b, QStringLiteral("Nota B"), 255, true);
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(d.storedLine(), QStringLiteral("Nota B|255|S"));

        // A recolours its stale line: asked with B's note; "no" loses nothing of B's.
        script.then(ModalScript::close(QDialog::Rejected));
        Desktops::post(*d.a, QStringLiteral("Nota A"), 65280, false);
        QCOMPARE(script.shown.size(), 3);
        QVERIFY(TextPregunta.contains(QStringLiteral("\r\nNota B\r\n")));
        QCOMPARE(Desktops::line(*d.a), QStringLiteral("Nota B|65280|N"));
        QCOMPARE(d.storedLine(), QStringLiteral("Nota B|255|S"));
        QVERIFY(script.unexpected.isEmpty());
    }

    void overwriteQuestionForComments()
    {
        ModalScript script;
        Desktops d;
        d.a->CarregarDia();
        d.b->CarregarDia();

        Desktops::comment(*d.a, QStringLiteral("A1"), QStringLiteral("A2"));
        QCOMPARE(d.storedComments(), QStringLiteral("A1|A2"));

        // First "yes", second "no": nothing is written and both database texts come back.
        script.then(ModalScript::close(QDialog::Accepted)).then(ModalScript::close(QDialog::Rejected));
        Desktops::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        QCOMPARE(script.shown.size(), 2);
        QCOMPARE(d.storedComments(), QStringLiteral("A1|A2"));
        QCOMPARE(Desktops::comments(*d.b), QStringLiteral("A1|A2"));

        script.then(ModalScript::close(QDialog::Accepted)).then(ModalScript::close(QDialog::Accepted));
        Desktops::comment(*d.b, QStringLiteral("B1"), QStringLiteral("B2"));
        QCOMPARE(d.storedComments(), QStringLiteral("B1|B2"));

        // A's next load shows what B stored.
        d.a->CarregarDia();
        QCOMPARE(Desktops::comments(*d.a), QStringLiteral("B1|B2"));
        QVERIFY(script.unexpected.isEmpty());
    }
};

QTEST_MAIN(TstSharedDiaBook)
#include "tst_shared_diabook.moc"
