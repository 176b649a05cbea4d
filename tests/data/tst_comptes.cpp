// The server account names made from user names: whatever a name holds, the account name is
// letters, digits and "_" within the server's 31 characters, under the "VZ_" prefix.

#include "data/ComptesPersonals.h"

#include <QtTest>

using namespace vz;

class TstComptes : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives a user name, the user's code and the account names already taken, with the
    // account name expected back. When the name is taken, "_" and the code go after it, and they
    // go on again if that name is taken too.
    void nomCompte_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("codi");
        QTest::addColumn<QStringList>("ocupats");
        QTest::addColumn<QString>("compte");
        // Twenty "ß" are spelled out as forty "S", more than the 28 characters left after "VZ_",
        // so the name is cut.
        const QString llarg(20, QChar(0x00DF)); // ß, twice as long written out
        QTest::newRow("plain") << "Marta" << 2 << QStringList() << "VZ_MARTA";
        QTest::newRow("accents, l·l")
            << QStringLiteral("Núria Col·lell") << 3 << QStringList() << "VZ_NURIA_COLLELL";
        QTest::newRow("blanks and hyphen") << QStringLiteral("  josé   garcía-pérez ") << 4
                                           << QStringList() << "VZ_JOSE_GARCIA_PEREZ";
        QTest::newRow("letters that do not come apart") << QStringLiteral(
            "Ørsted Æbelø Straße") << 5 << QStringList() << "VZ_ORSTED_AEBELO_STRASSE";
        QTest::newRow("quote and statement")
            << "x'; DROP DATABASE --" << 6 << QStringList() << "VZ_X_DROP_DATABASE";
        QTest::newRow("double quote") << "a\"b" << 7 << QStringList() << "VZ_A_B";
        QTest::newRow("a server account's name") << "SYSDBA" << 8 << QStringList() << "VZ_SYSDBA";
        // When no letter or digit survives, the code stands for the name: "€ ¿?" with code 9 gives
        // "VZ_9".
        QTest::newRow("nothing left") << QStringLiteral("€ ¿?") << 9 << QStringList() << "VZ_9";
        QTest::newRow("empty, code 0") << "" << 0 << QStringList() << "VZ_0";
        // A negative code is written with "M" for its minus sign: -5 gives "VZ_M5".
        QTest::newRow("empty, negative code") << "" << -5 << QStringList() << "VZ_M5";
        QTest::newRow("cut to 31") << llarg << 10 << QStringList() << "VZ_" + QString(28, u'S');
        QTest::newRow("taken: the code follows")
            << "Marta" << 2 << QStringList { "VZ_MARTA" } << "VZ_MARTA_2";
        QTest::newRow("taken twice")
            << "Marta" << 2 << QStringList { "VZ_MARTA", "VZ_MARTA_2" } << "VZ_MARTA_2_2";
        // The taken name already fills all 31 characters, so the base shrinks to 25 "S" to make
        // room for "_12": 3 + 25 + 3 = 31.
        QTest::newRow("taken, cut to make room")
            << llarg << 12 << QStringList { "VZ_" + QString(28, u'S') }
            << "VZ_" + QString(25, u'S') + "_12";
        // The code alone also takes the suffix when taken: "VZ_9" becomes "VZ_9_9".
        QTest::newRow("nothing left, taken") << "" << 9 << QStringList { "VZ_9" } << "VZ_9_9";
    }

    void nomCompte()
    {
        QFETCH(QString, nom);
        QFETCH(int, codi);
        QFETCH(QStringList, ocupats);
        QFETCH(QString, compte);
        const QString made
            = vz::nomCompteLliure(nom, codi, QSet<QString>(ocupats.begin(), ocupats.end()));
        QCOMPARE(made, compte);
        // Whatever the row, the result must fit the server's 31 characters and pass the same check
        // as esNomCompte.
        QVERIFY(made.size() <= 31);
        QVERIFY2(vz::esNomCompte(made), qPrintable(made));
    }

    void esNomCompte_data()
    {
        QTest::addColumn<QString>("compte");
        QTest::addColumn<bool>("valid");
        QTest::newRow("made") << "VZ_NURIA_2" << true;
        QTest::newRow("lower case") << "VZ_nuria" << false;
        QTest::newRow("quote") << "VZ_A' OR ''='" << false;
        QTest::newRow("blank") << "VZ A" << false;
        QTest::newRow("digit first") << "1VZ" << false;
        // 3 + 29 makes 32, one past the limit.
        QTest::newRow("32 characters") << "VZ_" + QString(29, u'A') << false;
        QTest::newRow("empty") << "" << false;
    }

    void esNomCompte()
    {
        QFETCH(QString, compte);
        QFETCH(bool, valid);
        QCOMPARE(vz::esNomCompte(compte), valid);
    }

    // Typed by a person from a sheet of paper: no letters that read alike.
    void clauProvisional()
    {
        QSet<QString> vistes;
        // No two of fifty keys may be the same, as the size of the set shows at the end.
        for (int i = 0; i < 50; ++i) {
            const QString clau = vz::clauProvisional();
            QCOMPARE(clau.size(), 16);
            for (QChar c : clau)
                QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128
                        && !QStringLiteral("0O1lI").contains(c),
                    qPrintable(clau));
            vistes.insert(clau);
        }
        QCOMPARE(vistes.size(), 50);
    }
};

QTEST_GUILESS_MAIN(TstComptes)

#include "tst_comptes.moc"
