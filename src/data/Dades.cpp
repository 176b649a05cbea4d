#include "data/Dades.h"

#include "core/Ajustos.h"
#include "core/Clock.h"
#include "core/FitxerIni.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "core/UiHooks.h"
#include "data/Connexio.h"
#include "data/ErrorsBD.h"
#include "data/RestauracioPendent.h"
#include "data/diari/LiveDay.h"
#include "data/fb/FbDatabase.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "data/tables/PlainQuery.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

namespace vz {

namespace {

TDades *g_dades = nullptr;
TDades::DemanarCarpeta g_demanarCarpeta;

} // namespace

TDades *Dades()
{
    return g_dades;
}

void setDades(TDades *dades)
{
    g_dades = dades;
}

TDades::TDades(QObject *parent)
    : QObject(parent)
    , m_conAgenda(std::make_unique<Connexio>())
    , m_liveDay(std::make_unique<LiveDay>())
{
    setObjectName(QStringLiteral("Dades"));
    crearDatasets();
    prepararDiaViu();
    prepararNoDesats();
    Timer1.setInterval(60000);

    DiaActiu = currentDate();
    Carregant = false;

    DirAplicacio = dirAplicacio();
    DirPrograma = dirFitxersPrograma();
    DirDades = DirAplicacio + QStringLiteral("Dades/");
    FitxerIni = fitxerAjustos(DirAplicacio);

    copiarFitxersIdioma();
    FitxerAlarma = DirPrograma + QStringLiteral("Alarma.wav");
    CarregarTextos();
    carregarTraduccionsQt();

    UsuariActiu = -1;
    UsuariVist = -1;
    NivellActiu = 0;
    VisibilitatActiva = 0;

    LlegirEquip();
    Connectar();

    FitxerDiari = DirDades + QStringLiteral("Diari.Cds");
    FitxerHores = DirDades + QStringLiteral("Hores.Cds");
    FitxerComentaris = DirDades + QStringLiteral("Comentaris.Cds");
    csDiari->setFileName(FitxerDiari);
    csHores->setFileName(FitxerHores);
    csComentaris->setFileName(FitxerComentaris);

    llegirIntervalAvis();
}

TDades::~TDades()
{
    m_liveDay->stop();
    // A call that nobody waits for any more still runs on the connection: it keeps it, and
    // what it may reach (the day book's datasets, the week's query) is left to it as well.
    if (m_conAgenda->ocupada()) {
        m_conAgenda->onAttached = nullptr;
        m_conAgenda->onDetaching = nullptr;
        (void)m_conAgenda.release();
        (void)sqSetmana.release();
        for (auto *ds : { &sdUsuaris, &sdVisUs, &sdComentaris, &sdDiari, &sdInfSetmanal1,
                 &sdInfSetmanal2, &sdCont, &sdGrup })
            (void)ds->release();
    }
    // Datasets end their transactions before the connection goes.
    sqSetmana.reset();
    for (auto *ds : { &sdUsuaris, &sdVisUs, &sdComentaris, &sdDiari, &sdInfSetmanal1,
             &sdInfSetmanal2, &sdCont, &sdGrup })
        ds->reset();
    m_conAgenda.reset();
    if (g_dades == this)
        g_dades = nullptr;
}

Connexio &TDades::ConAgenda()
{
    return *m_conAgenda;
}

void TDades::copiarFitxersIdioma()
{
    if (QFile::exists(DirAplicacio + QStringLiteral("Zivera300.lng1")))
        return;
    // A failed copy is not reported: the texts then simply come out empty.
    CopiarFitxer(DirPrograma + QStringLiteral("Zivera300Cas.lng1"),
        DirAplicacio + QStringLiteral("Zivera300.lng1"));
    CopiarFitxer(DirPrograma + QStringLiteral("Zivera300Cas.qch"),
        DirAplicacio + QStringLiteral("Zivera300.qch"));
}

void TDades::CarregarTextos()
{
    QStringList keys = clausNumerades(QStringLiteral("Text"), 0, 7);
    keys << QStringLiteral("D7") << clausNumerades(QStringLiteral("D"), 1, 6);
    keys << clausNumerades(QStringLiteral("E"), 1, 3);
    const QStringList texts = llegirTextos(QStringLiteral("Dades"), keys);
    Missatges = texts.mid(0, 8);
    NomsDies = QStringList { QString() } + texts.mid(8, 7);
    TextosRestriccio = texts.mid(15, 3);
}

void TDades::LlegirEquip()
{
    const QString name = QHostInfo::localHostName();
    if (name.isEmpty()) {
        MissatgeError(Missatges.value(1));
        return;
    }
    NomEquip = name;
    const QHostInfo info = QHostInfo::fromName(name);
    const QList<QHostAddress> addresses = info.addresses();
    if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
        MissatgeError(Missatges.value(1));
        return;
    }
    // Dotted form: the first IPv4 address, else the first address of any kind.
    QHostAddress chosen = addresses.first();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = a;
            break;
        }
    }
    IpLocal = chosen.toString();
}

QString TDades::usuariBaseDades() const
{
    return Ajustos(FitxerIni).valor(ajust::UsuariBD);
}

QString TDades::contrasenyaBaseDades() const
{
    return Ajustos(FitxerIni).valor(ajust::ClauBD);
}

void TDades::Connectar()
{
    m_conAgenda->close();
    ConnexioAbandonada = false;
    for (;;) {
        std::tie(NomServidor, DirServidor)
            = Ajustos(FitxerIni).valors(ajust::Servidor, ajust::DirServ);
        ErrorConnexio.clear();
        try {
            obrirConnexio();
            return;
        } catch (const fb::DbError &e) {
            ErrorConnexio = e.message();
            QString detall;
            QString motiu = textError(e, &detall);
            // Cut while connecting means nothing answered: the server's name or address.
            if (classificar(e) == ErrorBD::ConnexioPerduda)
                motiu = llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text9") }).value(0);
            MissatgeError(Missatges.value(0));
            if (!demanarCarpeta(motiu, detall, true)) {
                ConnexioAbandonada = true;
                return;
            }
        }
    }
}

void TDades::setDemanarCarpeta(DemanarCarpeta demanar)
{
    g_demanarCarpeta = std::move(demanar);
}

bool TDades::demanarCarpeta(const QString &motiu, const QString &detall, bool arrencada)
{
    return g_demanarCarpeta && g_demanarCarpeta(FitxerIni, DirAplicacio, motiu, detall, arrencada);
}

void TDades::obrirConnexio()
{
    // The attach runs on a thread of its own, so that the window keeps painting and a notice
    // can say what the program waits for when it takes more than a moment.
    const QString server = NomServidor;
    const QString folder = DirServidor;
    const QString user = usuariBaseDades();
    const QString password = contrasenyaBaseDades();
    const QString dirDades = DirDades;
    const QString clauLlista = Ajustos(FitxerIni).valor(ajust::ClauLlista);
    ComptesPersonals = !clauLlista.isEmpty();
    m_conAgenda->setComptesPersonals(ComptesPersonals);
    triarSqlUsuaris();
    LlistaAcces.clear();
    QList<EntradaLlista> llista;
    std::exception_ptr failure;
    std::atomic<bool> done { false };
    QString notaIgnorada;
    QEventLoop loop;
    std::thread worker([&] {
        try {
            // Per-person accounts: nothing is attached before the login, which needs only
            // the list.
            if (!clauLlista.isEmpty())
                llista = llegirLlistaAcces(server, folder, clauLlista);
            // An older database gets what later versions added here, which may take a while
            // once: under the notice.
            else
                vz::obrirConnexio(
                    *m_conAgenda, dirDades, server, folder, user, password, &notaIgnorada);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    std::function<void()> treureAvis;
    QTimer espera;
    espera.setSingleShot(true);
    QObject::connect(&espera, &QTimer::timeout, [&treureAvis] {
        if (const UiHooks *ui = uiHooks(); ui && ui->notice)
            treureAvis = ui->notice(
                llegirTextos(QStringLiteral("Dades"), { QStringLiteral("Text13") }).value(0));
    });
    espera.start(400);
    while (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (treureAvis)
        treureAvis();
    if (!notaIgnorada.isEmpty())
        MissatgeAtencio(notaIgnorada);
    if (failure)
        std::rethrow_exception(failure);
    LlistaAcces = llista;
}

void TDades::llegirIntervalAvis()
{
    const QString text = Ajustos(FitxerIni).text(ajust::Avis).trimmed();
    if (text.isEmpty())
        return;
    const std::optional<int> valid = valorValid(ajust::Avis, text);
    if (!valid) {
        MissatgeError(textIntern(TextIntern::NombreNoValid).arg(text));
        return;
    }
    // "No avisar" keeps the check off across logins. Any other value outside the list (a
    // schedule accepted without a choice by an earlier version wrote -1) changes nothing:
    // the timer keeps its initial interval.
    const int steps = *valid;
    SenseAvisos = steps == 0;
    // Beyond a day of 5-minute steps the product would overflow the timer's interval.
    if (steps > 0)
        Timer1.setInterval(std::min(steps, 288) * 300000);
}

} // namespace vz
