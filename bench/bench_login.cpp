// Start and login timings of the whole program on its embedded database, each in a fresh
// process, against a bare Qt window that makes the same database attach in the same run.
//
//   bench_login                 runs the benchmarks (start children of itself, one per
//                               iteration; use a display: xvfb-run -a -s "-screen 0 1280x900x24")
//   bench_login --child MODE DIR   one start, MODE "bare" or "program", DIR a program folder;
//                               prints the milliseconds it measured
//
// start to window: from just before the parent starts the child process to the end of the
// first paint of the bare window or of the login window. login to day: from the click on
// "Acceptar" to the end of the first paint of the main window with today's day book.
#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/Programa.h"
#include "core/Idioma.h"
#include "data/Connexio.h"
#include "data/PasswordHash.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "users/Acces.h"
#include "users/Entorn.h"
#include "widgets/ModalSeam.h"

#include "BenchSupport.h"
#include "kit/TestDb.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <ctime>

using namespace vz;
using vz::bench::iterations;

namespace {

const QString kClau = QStringLiteral("Bench-Clau3");

qint64 araNs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The moment the widget's first paint has finished: a zero timer queued from inside the paint
// runs once the paint cycle (and its flush to the window) is over.
class PrimerPintat : public QObject
{
public:
    explicit PrimerPintat(QWidget *w) { w->installEventFilter(this); }
    qint64 ns = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && ns == 0 && !m_queued) {
            m_queued = true;
            QTimer::singleShot(0, this, [this] { ns = araNs(); });
        }
        return false;
    }

private:
    bool m_queued = false;
};

bool esperar(const std::function<bool()> &fet, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!fet() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return fet();
}

// The settings' server: a closed port that stands for "localhost", so the embedded engine opens
// the file whatever server runs here (the children inherit the port).
QString servidor()
{
    return QStringLiteral("localhost/%1").arg(test::silentPort());
}

// A bare window of the login window's size, after the same attach or without any.
int fillNu(const QString &dir, qint64 inici, bool attach)
{
    Connexio con;
    if (attach)
        con.open(servidor(), dir + QStringLiteral("/Dades/"), QStringLiteral("MORVEL"),
            QStringLiteral("35"));
    QWidget w;
    w.resize(240, 240);
    PrimerPintat pintat(&w);
    w.show();
    if (!esperar([&] { return pintat.ns != 0; }))
        return 1;
    std::printf("%.3f\n", (pintat.ns - inici) / 1e6);
    return 0;
}

int fillPrograma(const QString &dir, qint64 inici)
{
    QApplication::setQuitOnLastWindowClosed(false);
    QTemporaryDir runtime;
    InstanciaUnica guard(QStringLiteral("Vuvede360"), runtime.path());
    if (!comprovarInstancia(guard))
        return 1;
    setDirAplicacio(dir);
    double finestra = 0;
    qint64 clic = 0;
    ModalSeam::setResponder([&](QDialog &d) {
        auto *login = qobject_cast<TfrAcces *>(&d);
        if (!login) {
            // Whatever else opens on the way (a connect notice, the missed-alarms list) is
            // not what is measured: say what it was and go on.
            auto *box = qobject_cast<QMessageBox *>(&d);
            std::fprintf(stderr, "dialog %s on the way: %s\n", qPrintable(d.objectName()),
                box ? qPrintable(box->text()) : "");
            return int(QDialog::Rejected);
        }
        TfrAcces &acces = *login;
        PrimerPintat pintat(&d);
        if (!esperar([&] { return pintat.ns != 0; })) {
            std::fprintf(stderr, "the login window was not painted\n");
            return int(QDialog::Rejected);
        }
        finestra = (pintat.ns - inici) / 1e6;
        acces.DBL->setCurrentIndex(acces.DBL->findText(QStringLiteral("admin")));
        acces.Edit1->setText(kClau);
        clic = araNs();
        acces.Button1->click();
        esperar([&] { return !d.isVisible(); });
        return d.result();
    });
    const auto programa = crearModuls();
    ModalSeam::setResponder({});
    if (programaAcabat() || clic == 0) {
        std::fprintf(stderr, "the login did not go through\n");
        return 1;
    }
    TFrPrincipal &w = *programa->FrPrincipal;
    if (!w.frmDiari1->isVisibleTo(&w))
        return 1;
    // The first paint of the window paints the daily view in front with it.
    PrimerPintat pintat(&w);
    w.show();
    if (!esperar([&] { return pintat.ns != 0; })) {
        std::fprintf(stderr, "the day book was not painted\n");
        return 1;
    }
    std::printf("%.3f %.3f\n", finestra, (pintat.ns - clic) / 1e6);
    return 0;
}

// A program folder as scripts/run prepares it, with the demo data and two notes today.
QTemporaryDir *g_dir = nullptr;

void prepararCarpeta()
{
    g_dir = new QTemporaryDir;
    const QDir built(QStringLiteral(VUZEDA_PROGRAM_DIR));
    for (const QFileInfo &f : built.entryInfoList(QDir::Files)) {
        if (!f.fileName().startsWith(QLatin1String("Zivera300."))) // no state of an earlier run
            QFile::copy(f.filePath(), g_dir->filePath(f.fileName()));
    }
    const QString dades = g_dir->filePath(QStringLiteral("Dades"));
    for (const QStringList &args :
        { QStringList { QStringLiteral("create"), dades },
            QStringList { QStringLiteral("demo"), dades + QStringLiteral("/AGENDAMORVEL.GDB") } }) {
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VUZEDA_ADMIN_PASSWORD"), kClau);
        tool.setProcessEnvironment(env);
        tool.start(g_dir->filePath(QStringLiteral("vuzeda-db")), args);
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            qFatal("vuzeda-db %s failed: %s", qPrintable(args.join(' ')),
                tool.readAllStandardError().constData());
    }
    QFile ini(g_dir->filePath(QStringLiteral("Zivera300.ini")));
    ini.open(QIODevice::WriteOnly);
    // The starts time the login; the day's automatic backup would run beside the first one
    // (and go to the user's documents).
    ini.write("[Directoris]\r\nServidor=" + servidor().toLocal8Bit()
        + "\r\nDirServ=" + dades.toLocal8Bit() + "/\r\n[CopiaAutomatica]\r\nCadaDies=0\r\n");
    ini.close();
    fb::ConnectParams p;
    p.database = dades + QStringLiteral("/AGENDAMORVEL.GDB");
    p.user = QStringLiteral("SYSDBA");
    auto att = fb::Attachment::attach(p);
    auto tr = att->begin(false);
    auto &ins = att->prepare(QStringLiteral(
        R"(update or insert into "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") values (1, ?, ?, ?, 0, 'N') matching ("Usuari", "Dia", "Hora"))"));
    ins.execute(*tr, { QDate::currentDate(), QTime(9, 0), QStringLiteral("Reunió") });
    ins.execute(*tr, { QDate::currentDate(), QTime(11, 30), QStringLiteral("Trucar al gestor") });
    tr->commit();
    LocalTable hores({ { QStringLiteral("hora"), QMetaType::QTime, 0 } });
    hores.setFileName(dades + QStringLiteral("/Hores.Cds"));
    hores.createEmpty();
    for (int m = 9 * 60; m <= 18 * 60; m += 30)
        hores.append({ QTime(m / 60, m % 60) });
    hores.save();
}

// One child; its numbers, or an empty list when it failed.
QList<double> fill(const QString &mode)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=/nonexistent/bench-bus"));
    const qint64 inici = araNs();
    env.insert(QStringLiteral("BENCH_LOGIN_START_NS"), QString::number(inici));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--child"), mode, g_dir->path() });
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        std::fprintf(
            stderr, "child %s: %s\n", qPrintable(mode), child.readAllStandardError().constData());
        return {};
    }
    QList<double> out;
    for (const QByteArray &n : child.readAllStandardOutput().trimmed().split(' '))
        out << n.toDouble();
    return out;
}

void BM_BareWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<double> ms = fill(QStringLiteral("window"));
        if (ms.isEmpty()) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(ms[0] / 1000);
    }
}

void BM_BareWindowWithAttach(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<double> ms = fill(QStringLiteral("bare"));
        if (ms.isEmpty()) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(ms[0] / 1000);
    }
}

void BM_StartToLoginWindow(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<double> ms = fill(QStringLiteral("program"));
        if (ms.size() < 2) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(ms[0] / 1000);
    }
}

void BM_LoginToTodaysDay(benchmark::State &state)
{
    for (auto _ : state) {
        const QList<double> ms = fill(QStringLiteral("program"));
        if (ms.size() < 2) {
            state.SkipWithError("child failed");
            return;
        }
        state.SetIterationTime(ms[1] / 1000);
    }
}

// The part of the login that is the password hash: one argon2id check as the login makes it.
void BM_PasswordCheck(benchmark::State &state)
{
    const QString hash = hashPassword(kClau);
    for (auto _ : state)
        benchmark::DoNotOptimize(verifyPassword(hash, kClau));
}
BENCHMARK(BM_PasswordCheck)->Iterations(iterations(10))->Unit(benchmark::kMillisecond);

const int kRepeticions = qEnvironmentVariableIntValue("BENCH_STARTS") > 0
    ? qEnvironmentVariableIntValue("BENCH_STARTS")
    : 20;

BENCHMARK(BM_BareWindow)
    ->UseManualTime()
    ->Iterations(iterations(kRepeticions))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWindowWithAttach)
    ->UseManualTime()
    ->Iterations(iterations(kRepeticions))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToLoginWindow)
    ->UseManualTime()
    ->Iterations(iterations(kRepeticions))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoginToTodaysDay)
    ->UseManualTime()
    ->Iterations(iterations(kRepeticions))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        const qint64 inici = qEnvironmentVariable("BENCH_LOGIN_START_NS").toLongLong();
        QApplication app(argc, argv);
        const QString mode = QString::fromLocal8Bit(argv[2]);
        const QString dir = QString::fromLocal8Bit(argv[3]);
        try {
            if (mode == QLatin1String("program"))
                return fillPrograma(dir, inici);
            return fillNu(dir, inici, mode == QLatin1String("bare"));
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    prepararCarpeta();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete g_dir;
    return 0;
}
