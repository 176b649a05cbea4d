// The backup file of the bulk database against `zip -9` of the same file, in the same run.

#include "BenchSupport.h"
#include "backup/Copia.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString db = bulkDatabase();
    const QFileInfo info(db);
    QTemporaryDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/backup-XXXXXX"));
    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_ROUNDS") : 2;
    // No server answers on a closed port: the embedded engine holds the file, as on a desktop
    // that has the database to itself.
    const BaseDades bd{QStringLiteral("localhost/1"), info.absolutePath() + u'/',
                       QStringLiteral("MORVEL"), QStringLiteral("35")};
    std::printf("database %s, %.0f MB\n", qPrintable(db), double(info.size()) / 1e6);
    for (int i = 0; i < rounds; ++i) {
        // Alternating order: neither one always finds the file in the page cache first.
        const int order[2] = {i % 2, 1 - i % 2};
        for (int which : order) {
            const QString arxiu = out.filePath(QStringLiteral("b%1.csa").arg(which));
            QFile::remove(arxiu);
            const auto t0 = Clock::now();
            if (which == 0) {
                crearCopia(bd, arxiu);
                record("backup file (lock, fixed-up copy, check, zip level 9)", microsSince(t0));
            } else {
                QProcess zip;
                zip.start(QStringLiteral("zip"), {QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), arxiu, db});
                zip.waitForFinished(-1);
                record("zip -9 of the file", microsSince(t0));
            }
            std::printf("  %s: %.0f MB\n", which ? "zip -9" : "backup",
                        double(QFileInfo(arxiu).size()) / 1e6);
        }
    }
    for (const auto &[name, v] : samples())
        std::printf("%-56s median %.2f s\n", name.c_str(), percentile(v, 0.5) / 1e6);
    return 0;
}
