// The backup file of the bulk database against `zip -9` of the same file, in the same run, and
// the backup window's whole path (archive made, read back, copied to the destination), and
// the backup a desktop makes by itself (archive made, then tested and its database validated).

#include "BenchSupport.h"
#include "backup/Copia.h"
#include "backup/CopiaProgramada.h"
#include "backup/finestres/CopiaSegCD.h"
#include "core/Ajustos.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "kit/ProgramFolder.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QToolButton>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString db = bulkDatabase();
    const QFileInfo info(db);
    QTemporaryDir out(QCoreApplication::applicationDirPath() + QStringLiteral("/backup-XXXXXX"));
    const int rounds = qEnvironmentVariableIntValue("BENCH_ROUNDS") > 0
        ? qEnvironmentVariableIntValue("BENCH_ROUNDS")
        : 2;
    // No server answers on a closed port: the embedded engine holds the file, as on a desktop
    // that has the database to itself.
    const BaseDades bd { test::servidorLocal(), info.absolutePath() + u'/',
        QStringLiteral("MORVEL"), QStringLiteral("35") };

    // The window on a program folder whose settings name the bulk database, with the program's
    // own connection open meanwhile, as when the user clicks the button.
    test::ProgramFolder program(info.absolutePath() + u'/');
    auto dades = std::make_unique<TDades>();
    setDades(dades.get());
    TFrCopiaSegCD::prepararDirCopies(dades->DirAplicacio);
    int boxes = 0;
    QString lastBox;
    ModalSeam::setResponder([&](QDialog &d) {
        ++boxes;
        if (auto *box = qobject_cast<QMessageBox *>(&d))
            lastBox = box->text();
        return int(QDialog::Accepted);
    });

    std::printf("database %s, %.0f MB\n", qPrintable(db), double(info.size()) / 1e6);
    for (int i = 0; i < rounds; ++i) {
        // Rotating order: none always finds the file in the page cache first.
        for (int k = 0; k < 4; ++k) {
            const int which = (i + k) % 4;
            const QString arxiu = out.filePath(QStringLiteral("b%1.csa").arg(which));
            QFile::remove(arxiu);
            QString fet = arxiu;
            const auto t0 = Clock::now();
            if (which == 0) {
                crearCopia(bd, arxiu);
                record("backup file (lock, copy, validation, zip level 9, read back)",
                    microsSince(t0));
            } else if (which == 1) {
                TFrCopiaSegCD window(*dades);
                window.Edit1->setText(arxiu);
                boxes = 0;
                const auto t1 = Clock::now();
                window.bCopia->click();
                record("window: bCopia (backup file, then copied and read back)", microsSince(t1));
                if (boxes != 1 || lastBox != window.Missatges.value(13))
                    std::fprintf(
                        stderr, "window: %d boxes, last \"%s\"\n", boxes, qPrintable(lastBox));
            } else if (which == 3) {
                // Due again each round: the record of the one before is cleared.
                AjustosCopia a;
                a.carpeta = out.path() + QStringLiteral("/auto/");
                a.conservar = 1;
                desarAjustosCopia(program.ini(), a);
                Ajustos(program.ini())
                    .escriure(ajust::CopiaDarreraData)
                    .posar(ajust::CopiaDarreraData, QString())
                    .desar();
                const auto t1 = Clock::now();
                const double cpu = cpuSeconds();
                const ResultatCopia r = ferCopiaProgramada(
                    bd, program.ini(), QDateTime::currentDateTime().addSecs(i));
                record("automatic backup (lock, copy, zip, archive tested, database validated)",
                    microsSince(t1));
                // The machine may be busy with others: the process's own time says more then.
                record("automatic backup, CPU time of this process", (cpuSeconds() - cpu) * 1e6);
                if (r.estat != EstatCopia::Feta)
                    std::fprintf(stderr, "automatic backup: %s\n", qPrintable(r.error));
                fet = r.fitxer;
            } else {
                QProcess zip;
                zip.start(QStringLiteral("zip"),
                    { QStringLiteral("-9"), QStringLiteral("-j"), QStringLiteral("-q"), arxiu,
                        db });
                zip.waitForFinished(-1);
                record("zip -9 of the file", microsSince(t0));
            }
            std::printf("  %s: %.1f MB\n",
                which == 0       ? "backup"
                    : which == 1 ? "window"
                    : which == 3 ? "automatic"
                                 : "zip -9",
                double(QFileInfo(fet).size()) / 1e6);
        }
    }
    for (const auto &[name, v] : samples())
        std::printf("%-62s median %.2f s\n", name.c_str(), percentile(v, 0.5) / 1e6);
    setDades(nullptr);
    dades.reset();
    return 0;
}
