// User passwords as argon2id hash strings.

#include "data/PasswordHash.h"

#include <QtTest>

#include <sodium.h>

using namespace vz;

// Checks hashPassword, verifyPassword and passwordNeedsRehash together; every stored value under
// test is produced by hashPassword itself, except the hand-damaged rows and the deliberately cheap
// hash built with libsodium.
class TstFbPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void verify_data();
    void verify();
    void hashIsSaltedArgon2id();
    void damagedHashIsRefused_data();
    void damagedHashIsRefused();
    void weakHashNeedsRehash();
};

// Each row hashes the stored password and types another; matching is exact, so case, a trailing
// blank or a dropped accent each turn a near match into a refusal.
void TstFbPasswordHash::verify_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("same") << "Secret35"
                          << "Secret35" << true;
    QTest::newRow("other case") << "Secret35"
                                << "secret35" << false;
    QTest::newRow("all caps") << "Secret35"
                              << "SECRET35" << false;
    QTest::newRow("trailing blank") << "Secret35"
                                    << "Secret35 " << false;
    // Non-ASCII characters must survive hashing and verification unchanged.
    QTest::newRow("latin-1") << "Contrasenya·ñ"
                             << "Contrasenya·ñ" << true;
    QTest::newRow("accent dropped") << "Contrasenya·ñ"
                                    << "Contrasenya·n" << false;
    // An empty typed password is refused even though the stored one is only one character.
    QTest::newRow("empty typed") << "x"
                                 << "" << false;
}

void TstFbPasswordHash::verify()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    // A fresh hash per row, so no row depends on a fixed hash string.
    const QString hash = hashPassword(stored);
    QCOMPARE(verifyPassword(hash, typed), accepted);
}

void TstFbPasswordHash::hashIsSaltedArgon2id()
{
    const QString a = hashPassword(QStringLiteral("35"));
    const QString b = hashPassword(QStringLiteral("35"));
    QVERIFY(a.startsWith(QLatin1String("$argon2id$")));
    // Two hashes of the same password differ, so each string carries its own salt and hashes can
    // never be compared with each other to check a password.
    QVERIFY(a != b);
    QVERIFY(a.size() <= 128); // fits Usuaris."Pass"
    // The parameters hashPassword uses are the ones passwordNeedsRehash accepts; otherwise every
    // login would rehash.
    QVERIFY(!passwordNeedsRehash(a));
}

// Empty, a plain-text password, a valid hash cut to 40 characters and 300 dollar signs are all
// unusable hash strings.
void TstFbPasswordHash::damagedHashIsRefused_data()
{
    QTest::addColumn<QString>("hash");
    QTest::newRow("empty") << "";
    QTest::newRow("plain text password") << "35";
    QTest::newRow("cut") << hashPassword(QStringLiteral("35")).left(40);
    QTest::newRow("overlong") << QString(300, u'$');
}

void TstFbPasswordHash::damagedHashIsRefused()
{
    QFETCH(QString, hash);
    QVERIFY(!verifyPassword(hash, QStringLiteral("35")));
    // Anything unusable is also reported as needing a rehash.
    QVERIFY(passwordNeedsRehash(hash));
}

void TstFbPasswordHash::weakHashNeedsRehash()
{
    // Builds a real argon2id string for the password "35" (length 2) with libsodium's minimum time
    // and memory limits; the call returns 0 on success.
    char weak[crypto_pwhash_STRBYTES];
    QCOMPARE(crypto_pwhash_str_alg(weak, "35", 2, crypto_pwhash_OPSLIMIT_MIN,
                 crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
        0);
    const QString hash = QString::fromLatin1(weak);
    // The cheap hash still verifies, so a login succeeds and can then be told through
    // passwordNeedsRehash to store a stronger hash.
    QVERIFY(verifyPassword(hash, QStringLiteral("35")));
    QVERIFY(passwordNeedsRehash(hash));
}

QTEST_GUILESS_MAIN(TstFbPasswordHash)
#include "tst_fbpasswordhash.moc"
