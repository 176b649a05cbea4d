#include "app/Programa.h"

#include "app/InstanciaUnica.h"
#include "app/Principal.h"
#include "app/SenyalsFi.h"
#include "backup/Copia.h"
#include "core/Missatges.h"
#include "core/ModalSeam.h"
#include "data/Dades.h"
#include "diary/Config.h"
#include "reports/AuxReport.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace vz {

namespace {

void missatgeSimple(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QFileInfo(QCoreApplication::applicationFilePath()).baseName(),
                    text, QMessageBox::Ok);
    ModalSeam::exec(box);
}

} // namespace

Programa::~Programa()
{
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

std::unique_ptr<Programa> crearModuls()
{
    auto programa = std::make_unique<Programa>();
    programa->Dades = std::make_unique<TDades>();
    setDades(programa->Dades.get());
    TfrConfig::crearHoresSiFalten(*programa->Dades);
    capturarSenyalsFi(); // after the database engine has set its own handlers
    // A backup cut short by a crash leaves the database under the backup lock. Its attachment
    // gives the engine the termination signals again: ours are put back after it.
    const TDades &d = *programa->Dades;
    acabarBloqueigAbandonat(BaseDades::delsAjustos(d.FitxerIni, d.usuariBaseDades(), d.contrasenyaBaseDades()));
    capturarSenyalsFi();
    programa->FrPrincipal = std::make_unique<TFrPrincipal>();
    setFinestraPrincipal(programa->FrPrincipal.get());
    programa->AuxReport = std::make_unique<TAuxReport>(programa->Dades->DirAplicacio);
    return programa;
}

} // namespace vz
