// The address books with 100,000 contacts: the CSV import through the shared window against
// the engine's own bulk insert in the same run, and the windows' first screen: the shared book,
// a personal book among the shared contacts, and a change of order to the name.
// Goals: import under 5 s and at least 0.4x the bulk insert's speed; first screen under 50 ms.
// Run: build/bench/bench_contactes; BENCH_CONTACTS sets the number of contacts (default
// 100000), BENCH_OPENS the number of window openings (default 20).

#include "contacts/Contactes.h"
#include "contacts/ContactesCsv.h"
#include "contacts/ModelContactes.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/DataFixture.h"
#include "kit/TestDb.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHostAddress>
#include <QMessageBox>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

using namespace vz;
using namespace vz::bench;

namespace {

// Bytes this process has had written to storage so far (the engine's pages, mostly).
double writtenMegabytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:"))
            return line.mid(12).trimmed().toDouble() / 1e6;
    }
    return 0;
}

// The machine's load average over the last minute: on a shared machine the figures mean
// little without it.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    return QString::fromLatin1(f.readAll().split(' ').value(0));
}

struct Timing
{
    double wall = 0; // microseconds
    double cpu = 0; // seconds
    double written = 0; // megabytes
};

// The engine's own bulk insert: one prepared insert of every column, one transaction, into a
// fresh database of its own, so that neither run meets the other's pages or garbage.
Timing bulkInsert(int count)
{
    const test::TestDb db;
    auto att = db.attach();
    auto &insert = att->prepare(QStringLiteral(
        R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari") values (-1, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 99))"));
    const auto t0 = Clock::now();
    const double c0 = cpuSeconds();
    const double w0 = writtenMegabytes();
    auto tr = att->begin(false);
    for (int i = 0; i < count; ++i) {
        QVariantList params;
        for (const QString &v : contacteInventat(i, false))
            params << (v.isEmpty() ? QVariant() : QVariant(v));
        insert.execute(*tr, params);
    }
    tr->commit();
    return { microsSince(t0), cpuSeconds() - c0, writtenMegabytes() - w0 };
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    answerDialogsOnStderr(); // until the import's own answers are set
    const int count = envInt("BENCH_CONTACTS", 100000);
    const int opens = envInt("BENCH_OPENS", 20);

    test::DataFixture fx;
    TDades &dades = fx.open();
    dades.UsuariActiu = 1;
    dades.UsuariVist = 1;
    dades.sdGrup->open();

    QList<QStringList> files;
    for (int i = 0; i < count; ++i)
        files << contacteInventat(i, false);
    const QString csv = fx.program.filePath("contactes.csv");
    {
        QFile f(csv);
        f.open(QIODevice::WriteOnly);
        f.write(fitxerCsv(files));
    }

    const Timing bulk = bulkInsert(count);

    // The import as a user runs it: file dialog, the whole import, the message at the end.
    QString message;
    ModalSeam::setResponder([&](QDialog &d) {
        if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
            dialog->selectFile(csv);
            return int(QDialog::Accepted);
        }
        if (auto *box = qobject_cast<QMessageBox *>(&d))
            message = box->text();
        return int(QDialog::Rejected);
    });
    Timing import;
    {
        TfrContactes3 w;
        w.show();
        const auto t0 = Clock::now();
        const double c0 = cpuSeconds();
        const double w0 = writtenMegabytes();
        w.ImportarExecute();
        import = { microsSince(t0), cpuSeconds() - c0, writtenMegabytes() - w0 };
        w.reject();
    }
    std::printf("%s\n", qPrintable(message));
    answerDialogsOnStderr();

    const QString loadImport = loadAverage();

    // First screen: the window made, shown and painted once.
    auto primeraPantalla = [](ContactsWindow &w, auto &&canvi) {
        w.resize(1200, 800);
        w.show();
        canvi();
        w.repaint();
        w.DBGrid1->viewport()->repaint();
        if (w.dsCont->rowCount() == 0)
            qFatal("the book shows no contact");
    };
    for (int i = 0; i < opens; ++i) {
        const auto t0 = Clock::now();
        TfrContactes3 w;
        primeraPantalla(w, [] {});
        record("first screen, shared book", microsSince(t0));
        w.reject();
    }
    // A personal book of a thousandth of them, the shared ones all around it in the table.
    {
        auto att = fx.db.attach();
        auto &insert = att->prepare(QStringLiteral(
            R"(insert into "Contactes" ("Codi", "Nom", "Alies", "Grup", "Usuari") values (-1, ?, ?, 0, 1))"));
        auto tr = att->begin(false);
        for (int i = 0; i < qMax(10, count / 1000); ++i)
            insert.execute(*tr,
                { QStringLiteral("Personal %1").arg(i), QStringLiteral("Cognom %1").arg(i % 97) });
        tr->commit();
    }
    for (int i = 0; i < opens; ++i) {
        const auto t0 = Clock::now();
        TfrContactesPersonal w;
        primeraPantalla(w, [] {});
        record("first screen, personal book", microsSince(t0));
        w.reject();
    }
    // The order changed to the name in an open shared book, as the drop-down does.
    {
        TfrContactes3 w;
        primeraPantalla(w, [] {});
        for (int i = 0; i < opens; ++i) {
            const auto t0 = Clock::now();
            primeraPantalla(w, [&w] {
                w.ComboBox1->setCurrentIndex(0);
                w.ComboBox1Change();
            });
            record("order changed to the name", microsSince(t0));
            w.ComboBox1->setCurrentIndex(1);
            w.ComboBox1Change();
        }
        w.reject();
    }
    const QString loadScreens = loadAverage();

    const double rate = count / (import.wall / 1e6);
    const double bulkRate = count / (bulk.wall / 1e6);
    std::printf("contacts: %d\n", count);
    std::printf("load average (1 min): %s after the imports, %s after the screens\n",
        qPrintable(loadImport), qPrintable(loadScreens));
    std::printf("engine bulk insert: %.2f s (%.0f rows/s), processor %.2f s, written %.0f MB\n",
        bulk.wall / 1e6, bulkRate, bulk.cpu, bulk.written);
    std::printf("window import:      %.2f s (%.0f rows/s), processor %.2f s, written %.0f MB, "
                "%.2fx the bulk insert\n",
        import.wall / 1e6, rate, import.cpu, import.written, rate / bulkRate);
    for (const auto &[name, v] : samples())
        std::printf("%s: median %.1f ms, p99 %.1f ms, max %.1f ms (%zu runs)\n", name.c_str(),
            percentile(v, 0.5) / 1000, percentile(v, 0.99) / 1000, percentile(v, 1.0) / 1000,
            v.size());
    return 0;
}
