#include "app/Programa.h"

#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/SenyalsFi.h"
#include "backup/Copia.h"
#include "backup/finestres/CopiaAutomatica.h"
#include "core/Idioma.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/fb/FbDatabase.h"
#include "diary/Config.h"
#include "diary/Diari.h"
#include "reports/AuxReport.h"
#include "settings/ConfigDir.h"
#include "users/Entorn.h"
#include "widgets/Caixes.h"
#include "widgets/Finestres.h"
#include "widgets/ModalSeam.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vz {

namespace {

Programa *g_programa = nullptr;

void missatgeSimple(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon,
        QFileInfo(QCoreApplication::applicationFilePath()).baseName(), text, QMessageBox::Ok);
    ModalSeam::exec(box);
}

// Started with a program folder of its own (the package's /usr/bin/vuzeda), the user must be
// able to work in it; from the menu the refusal would otherwise reach no one.
bool carpetaProgramaOberta()
{
    const QString dir = qEnvironmentVariable(kVarCarpetaPrograma);
    const QByteArray name = QFile::encodeName(dir);
    if (dir.isEmpty() || ::access(name.constData(), R_OK | W_OK | X_OK) == 0)
        return true;
    QString grup = QStringLiteral("vuzeda");
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) == 0) {
        if (const group *g = ::getgrgid(st.st_gid))
            grup = QString::fromLocal8Bit(g->gr_name);
    }
    const passwd *pw = ::getpwuid(::geteuid());
    const QString usuari = pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(::geteuid());
    const QString text = textIntern(TextIntern::CarpetaProgramaTancada).arg(usuari, dir, grup);
    std::fprintf(stderr, "vuzeda: %s\n", text.toLocal8Bit().constData());
    MissatgeError(text);
    return false;
}

} // namespace

Programa::Programa()
{
    g_programa = this;
}

Programa::~Programa()
{
    g_programa = nullptr;
    // Reverse order of creation; the main window goes before the data it shows.
    AuxReport.reset();
    setFinestraPrincipal(nullptr);
    FrPrincipal.reset();
    setDades(nullptr);
    Dades.reset();
}

bool comprovarInstancia(InstanciaUnica &guard)
{
    switch (guard.adquirir()) {
    case InstanciaUnica::Estat::Primera:
        return true;
    case InstanciaUnica::Estat::JaOberta:
        missatgeSimple(QStringLiteral("Tiene otra Vuzeda abierta"));
        return false;
    case InstanciaUnica::Estat::NoCreada:
        missatgeSimple(QStringLiteral("Error creando la aplicación"));
        return false;
    }
    return false;
}

void connectarFinestres()
{
    instalarCaixes();
    TDades::setDemanarCarpeta(demanarCarpetaDades);
}

std::unique_ptr<Programa> crearModuls()
{
    connectarFinestres();
    auto programa = std::make_unique<Programa>();
    programa->Dades = std::make_unique<TDades>();
    setDades(programa->Dades.get());
    // "Cancel·lar" in the data location dialog at start-up: there is nothing to log in to.
    if (programa->Dades->ConnexioAbandonada || programaAcabat()) {
        AcabarPrograma();
        return programa;
    }
    // A backup cut short by a crash leaves the database under the backup lock, and its copy
    // and temporary files where they were made: those of processes that are gone go now.
    const TDades &d = *programa->Dades;
    const BaseDades bd
        = BaseDades::delsAjustos(d.FitxerIni, d.usuariBaseDades(), d.contrasenyaBaseDades());
    acabarBloqueigAbandonat(bd);
    treureRestesCopies(bd, d.DirAplicacio + QStringLiteral("Backup/"));
    TfrConfig::crearHoresSiFalten(*programa->Dades);
    programa->FrPrincipal = std::make_unique<TFrPrincipal>();
    setFinestraPrincipal(programa->FrPrincipal.get());
    // After the first login: the day's backup, when due, while the day book is in use.
    if (programa->Dades->UsuariActiu != -1 && !programaAcabat())
        CopiaAutomatica::iniciar(*programa->Dades, *programa->FrPrincipal);
    programa->AuxReport = std::make_unique<TAuxReport>(programa->Dades->DirAplicacio);
    return programa;
}

void prepararFi()
{
    AcabarPrograma();
    if (g_programa && g_programa->FrPrincipal)
        g_programa->FrPrincipal->frmDiari1->publicarEdicio();
}

int executar(int argc, char *argv[])
{
    bloquejarSenyalsFi();
    QApplication app(argc, argv);
    // Hidden in the notification area the window is not closed; the program ends when the
    // main window closes or its icon's menu says so, never because a notice closed.
    QApplication::setQuitOnLastWindowClosed(false);
    connectarFinestres();
    if (!carpetaProgramaOberta())
        return 1;
    InstanciaUnica guard(QStringLiteral("Vuvede360"));
    if (!comprovarInstancia(guard))
        return 0;
    // The end is only asked for here; the loops then unwind and the line being typed is stored
    // below, outside any half-finished save.
    capturarSenyalsFi([] { AcabarPrograma(); });
    fb::boundEngineOnExit(prepararFi);
    int codi = 0;
    {
        const auto programa = crearModuls();
        if (!programaAcabat()) {
            programa->FrPrincipal->show();
            codi = app.exec();
            // Before anything goes: a backup under way is stopped in sight, not waited for.
            CopiaAutomatica::aturarEnCurs(*programa->FrPrincipal);
        }
        prepararFi();
        fb::boundEngineOnExit({});
    }
    fb::setExitCode(codi);
    return codi;
}

} // namespace vz
