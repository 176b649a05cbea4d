// The embedded engine refused its lock folder: the program says so in its own words, with the
// engine's text as the detail. The folder is set for this process before the engine starts.
#include "core/Idioma.h"
#include "data/ErrorsBD.h"
#include "data/fb/FbDatabase.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vz;

class TstBloquejos : public QObject
{
    Q_OBJECT

private slots:
    void refusedLockFolderIsNamed()
    {
        QTemporaryDir dir;
        // Beneath a plain file: no user, root included, can make the folder there.
        const QString blocker = dir.filePath(QStringLiteral("fitxer"));
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        const QString locks = blocker + QStringLiteral("/firebird");
        qputenv("FIREBIRD_LOCK", QFile::encodeName(locks));
        fb::ConnectParams p;
        p.database = dir.filePath(QStringLiteral("AGENDAMORVEL.GDB"));
        p.user = QStringLiteral("SYSDBA");
        try {
            fb::Attachment::create(p);
            QFAIL("the engine worked without its lock folder");
        } catch (const fb::DbError &e) {
            QString detail;
            const QString text = textError(e, &detail);
            QCOMPARE(text, textIntern(TextIntern::CarpetaBloquejosTancada).arg(locks));
            QCOMPARE(detail, e.message());
            QVERIFY2(detail.contains(locks), qPrintable(detail));
        }
    }
};

QTEST_GUILESS_MAIN(TstBloquejos)
#include "tst_bloquejos.moc"
