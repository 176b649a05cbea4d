// vCard export and import of an address book of 10,000 contacts through the windows: the shared
// book written to a file (file dialog answered, the whole export, the message at the end) and
// the file read into a personal book (every card stored), with the format's own writing and
// reading of the same contacts timed apart. Goal: export and import under 2 s each.
// Run: build/bench/bench_vcard; BENCH_CONTACTS sets the number of contacts (default 10000),
// BENCH_ROUNDS the rounds of each (default 3; the import's book is emptied between rounds).

#include "contacts/Contactes.h"
#include "contacts/VCard.h"
#include "core/FitxerIni.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/DataFixture.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

namespace {

std::map<std::string, double> &processor()
{
    static std::map<std::string, double> p;
    return p;
}

// Times one run of `step` under `name`, wall and processor.
template <typename F> void timed(const std::string &name, F &&step)
{
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    step();
    record(name, microsSince(t0));
    processor()[name] += cpuSeconds() - c0;
}

int contactes(const test::DataFixture &fx, int usuari)
{
    return fx
        .value(QStringLiteral(R"(select count(*) from "Contactes" where "Usuari" = ?)"), { usuari })
        .toInt();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr();
    const int count = envInt("BENCH_CONTACTS", 10000);
    const int rounds = iterations(envInt("BENCH_ROUNDS", 3));

    test::DataFixture fx;
    TDades &dades = fx.open();
    dades.UsuariActiu = 1;
    dades.UsuariVist = 1;
    {
        auto att = fx.db.attach();
        auto tr = att->begin(false);
        auto &grup = att->prepare(
            QStringLiteral(R"(insert into "GrupContactes" ("Codi", "Grup") values (?, ?))"));
        for (int g = 1; g <= 5; ++g)
            grup.execute(*tr, { g, QStringLiteral("Grup %1").arg(g) });
        auto &insert = att->prepare(QStringLiteral(
            R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari") values (-1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0))"));
        for (int i = 0; i < count; ++i) {
            QVariantList params;
            for (const QString &v : contacteInventat(i, true))
                params << v;
            params << i % 6; // a sixth without a group
            insert.execute(*tr, params);
        }
        tr->commit();
    }
    dades.sdGrup->open();

    QString fitxer = fx.program.filePath(QStringLiteral("contactes.vcf"));
    QString message;
    bool fallada = false;
    ModalSeam::setResponder([&](QDialog &d) {
        if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
            dialog->selectFile(fitxer);
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            message = box->text();
            if (box->icon() == QMessageBox::Critical) {
                std::fprintf(stderr, "unexpected dialog: %s\n", qPrintable(message));
                fallada = true;
            }
            return int(QDialog::Accepted);
        }
        std::fprintf(stderr, "unexpected dialog %s\n", qPrintable(d.objectName()));
        fallada = true;
        return int(QDialog::Rejected);
    });

    for (int r = 0; r < rounds; ++r) {
        QFile::remove(fitxer); // no question about replacing it
        TfrContactes3 w;
        w.show();
        timed("window export", [&] { w.ExportarVCardExecute(); });
        w.reject();
    }
    const QByteArray bytes = LlegirFitxer(fitxer);
    std::printf("%s\nfile: %.1f MB, %lld cards\n", qPrintable(message), bytes.size() / 1e6,
        static_cast<long long>(bytes.count("BEGIN:VCARD")));

    for (int r = 0; r < rounds; ++r) {
        fx.sql(QStringLiteral(R"(delete from "Contactes" where "Usuari" = 1)"));
        TfrContactesPersonal w;
        w.show();
        timed("window import", [&] { w.ImportarVCardExecute(); });
        w.reject();
        if (contactes(fx, 1) != count) {
            std::fprintf(stderr, "the import stored %d of %d cards: %s\n", contactes(fx, 1), count,
                qPrintable(message));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(message));

    // The contact file (CSV) of the same book through the same windows, for comparison.
    fitxer = fx.program.filePath(QStringLiteral("contactes.csv"));
    for (int r = 0; r < rounds; ++r) {
        QFile::remove(fitxer);
        TfrContactes3 w;
        w.show();
        timed("window export, CSV", [&] { w.ExportarExecute(); });
        w.reject();
    }
    for (int r = 0; r < rounds; ++r) {
        fx.sql(QStringLiteral(R"(delete from "Contactes" where "Usuari" = 1)"));
        TfrContactesPersonal w;
        w.show();
        timed("window import, CSV", [&] { w.ImportarExecute(); });
        w.reject();
        if (contactes(fx, 1) != count)
            return 1;
    }

    // The format alone, on the same contacts.
    QList<QStringList> llibre;
    for (int i = 0; i < count; ++i)
        llibre << contacteInventat(i, true)
                + QStringList { QStringLiteral("Grup %1").arg(i % 5 + 1) };
    for (int r = 0; r < rounds; ++r) {
        QByteArray text;
        timed("format: write", [&] { text = fitxerVCard(llibre); });
        qsizetype llegides = 0;
        timed("format: read", [&] { llegides = llegirVCard(text).size(); });
        if (llegides != count)
            return 1;
    }
    if (fallada)
        return 1;

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    std::printf("contacts: %d, rounds: %d, load average %s\n", count, rounds,
        loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().split(' ').value(0).constData()
                                          : "?");
    for (const auto &[name, v] : samples())
        std::printf("%s: median %.3f s, max %.3f s, processor %.3f s a run\n", name.c_str(),
            percentile(v, 0.5) / 1e6, percentile(v, 1.0) / 1e6, processor()[name] / v.size());
    return 0;
}
