// The team's day on the test run's Firebird server: a note that another desktop's data module
// stores shows in the team's cell at once, without a change of day; a note typed in a cell over
// one stored meanwhile elsewhere asks first, naming its writer.

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "diary/DiaEquip.h"
#include "diary/DiaEquipModel.h"

#include "kit/Desktop.h"
#include "kit/ModalScript.h"
#include "kit/ProgramFolder.h"
#include "kit/Sql.h"
#include "kit/TestDb.h"

#include <QApplication>
#include <QTableView>
#include <QTest>

using namespace vz;
using test::Desktop;

namespace {

const QDate kDia = Desktop::day();
const int kMontse = Desktop::kUser;
const int kNuria = 2;

struct Office
{
    test::PrivateServer server = test::PrivateServer::find();
    test::TestDb db;
    test::ProgramFolder program { test::ProgramFolder::Empty };

    Office()
    {
        program.useLanguage(QStringLiteral("Cat"));
        Desktop::prepare(
            program, server.server(), db.folder(), server.account(), server.accountPassword());
        auto att = attach();
        Desktop::addUser(*att);
        test::Sql::exec(*att,
            QStringLiteral(R"(insert into "Usuaris" values (?, 'Núria', 'x', 5, '0.0.0.0', 0))"),
            { kNuria });
    }
    std::unique_ptr<fb::Attachment> attach() const
    {
        fb::ConnectParams p;
        p.database = Connexio::textConnexio(server.server(), db.folder());
        p.user = server.account();
        p.password = server.accountPassword();
        return fb::Attachment::attach(p);
    }
};

} // namespace

class TstSharedDiaEquip : public QObject
{
    Q_OBJECT

private slots:
    void anotherDesktopsSaveShowsInTheCell()
    {
        Office o;
        QVERIFY(o.server.isRunning());
        // The team's desktop, a user of level 5.
        auto a = Desktop::open();
        a->ObrirVisibles(1, 5);
        TfrmDiaEquip equip(*a);
        equip.show();
        equip.Mostrar();
        QCOMPARE(equip.dia(), kDia);
        TModelDiaEquip &m = *equip.model();
        QCOMPARE(m.columnCount(), 2);
        const int fila = m.filaDe(Desktop::ten());
        QCOMPARE(m.text(fila, m.columnaDe(kMontse)), QString());

        // Montse's own desktop stores her 10:00 line, then Núria's day gets a comment.
        auto b = Desktop::open(true);
        Desktop::post(*b, QStringLiteral("Visita del proveïdor"), 255, true);
        QTRY_COMPARE_WITH_TIMEOUT(
            m.text(fila, m.columnaDe(kMontse)), QStringLiteral("Visita del proveïdor"), 10000);
        QCOMPARE(m.color(fila, m.columnaDe(kMontse)), 255);
        QVERIFY(m.avis(fila, m.columnaDe(kMontse)));
        b->UsuariVist = kNuria;
        b->CarregarDia();
        Desktop::comment(*b, QStringLiteral("Formació tot el dia"), QString());
        QTRY_COMPARE_WITH_TIMEOUT(
            m.text(0, m.columnaDe(kNuria)), QStringLiteral("Formació tot el dia"), 10000);
    }

    // Núria's desktop stores Montse's 10:00 while the team's desktop types into that cell:
    // leaving it asks before replacing her note, as the day book does, and names her.
    void typingOverAnotherDesktopsNoteAsks()
    {
        Office o;
        QVERIFY(o.server.isRunning());
        test::ModalScript script;
        auto a = Desktop::open();
        a->NomEquip = QStringLiteral("RECEPCIO");
        a->identificarAutor(kMontse);
        a->ObrirVisibles(1, 5);
        TfrmDiaEquip equip(*a);
        equip.show();
        equip.Mostrar();
        equip.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&equip));
        TModelDiaEquip &m = *equip.model();
        const int fila = m.filaDe(Desktop::ten());
        const int columna = m.columnaDe(kMontse);
        auto b = Desktop::open(true);
        b->NomEquip = QStringLiteral("DESPATX");
        b->identificarAutor(kNuria);

        const auto typeAndLeave = [&](const QString &nota, const QString &another) {
            equip.activateWindow();
            QTest::qWaitForWindowActive(&equip);
            equip.Graella->setFocus();
            equip.Graella->setCurrentIndex(m.index(fila, columna));
            for (const QChar c : nota) {
                QWidget *target = QApplication::focusWidget();
                QTest::sendKeyEvent(QTest::Click, target ? target : equip.Graella,
                    Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
            }
            b->CarregarDia();
            Desktop::post(*b, another);
            QWidget *focus = QApplication::focusWidget();
            QTest::keyClick(focus ? focus : equip.Graella, Qt::Key_Tab);
        };

        script.then(test::ModalScript::close(QDialog::Rejected));
        typeAndLeave(QStringLiteral("Sessió d'equip"), QStringLiteral("Dentista"));
        QTRY_COMPARE_WITH_TIMEOUT(script.shown, QStringList { "FrContinuar" }, 10000);
        QVERIFY2(TextPregunta.contains(QStringLiteral("\r\nDentista\r\n(Núria · ")),
            qPrintable(TextPregunta));
        QVERIFY(TextPregunta.contains(QStringLiteral(" · DESPATX)\r\n")));
        // "No": her note stays, in the database and in the cell.
        QTRY_COMPARE_WITH_TIMEOUT(m.text(fila, columna), QStringLiteral("Dentista"), 10000);
        b->CarregarDia();
        QCOMPARE(Desktop::note(*b), QStringLiteral("Dentista"));

        script.then(test::ModalScript::close(QDialog::Accepted));
        typeAndLeave(QStringLiteral("Sessió d'equip"), QStringLiteral("Dentista, 11h"));
        QTRY_COMPARE_WITH_TIMEOUT(script.shown.size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m.text(fila, columna), QStringLiteral("Sessió d'equip"), 10000);
        b->CarregarDia();
        QCOMPARE(Desktop::note(*b), QStringLiteral("Sessió d'equip"));
        QCOMPARE(equip.noDesats(), 0);
    }
};

QTEST_MAIN(TstSharedDiaEquip)
#include "tst_shared_diaequip.moc"
