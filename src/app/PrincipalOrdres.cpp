// The commands of the main window's side bar and function keys.
#include "app/Principal.h"

#include "backup/finestres/CopiaAutomatica.h"
#include "backup/finestres/CopiaSeg.h"
#include "contacts/Contactes.h"
#include "core/Clock.h"
#include "core/Missatges.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/tables/CachedDataset.h"
#include "data/tables/LocalTable.h"
#include "diary/AvisosPerduts.h"
#include "diary/Config.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/Setmanal.h"
#include "reports/ExportIcs.h"
#include "reports/InfDiari.h"
#include "settings/Colors.h"
#include "settings/ConfigDir.h"
#include "settings/Idioma.h"
#include "users/Acces.h"
#include "users/Entorn.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"
#include "widgets/Ajuda.h"
#include "widgets/Finestres.h"

#include <QDateTime>
#include <QLabel>
#include <QToolBox>

#include <exception>

namespace vz {

bool TFrPrincipal::senseUsuari() const
{
    return Dades()->UsuariActiu == -1;
}

void TFrPrincipal::obrirAcces()
{
    ObrirFinestra(frAcces);
}

void TFrPrincipal::obrirVisibles()
{
    try {
        Dades()->sdVisUs->open();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
}

void TFrPrincipal::DiariExecute()
{
    if (senseUsuari())
        return;
    frmSetmanal1->Amagar();
    frmDiari1->Mostrar();
}

void TFrPrincipal::SetmanalExecute()
{
    if (senseUsuari())
        return;
    frmSetmanal1->Mostrar();
}

namespace {

// The user whose diary is shown: the visible-users row of UsuariVist.
QString nomUsuariVist()
{
    const CachedDataset &visibles = *Dades()->sdVisUs;
    if (!visibles.isOpen())
        return {};
    const int fila = visibles.locate(QStringLiteral("Codi"), Dades()->UsuariVist);
    return fila < 0 ? QString() : visibles.value(fila, QStringLiteral("Nom")).toString();
}

} // namespace

void TFrPrincipal::ObirInfDiariExecute()
{
    if (!frmDiari1->isVisible())
        return;
    UsuariInfDiari = nomUsuariVist();
    DiaInfDiari = Dades()->DiaActiu;
    TInfDiari *finestra = nullptr;
    ObrirFinestra(finestra);
}

void TFrPrincipal::ObrirInfSetExecute()
{
    if (!frmSetmanal1->isVisible())
        return;
    UsuariInfSet = nomUsuariVist();
    IniciInfSet = frmSetmanal1->IniciSetmana;
    Dades()->TriarSetmanaInforme(Dades()->UsuariVist, IniciInfSet);
    TinfSetmanal *finestra = nullptr;
    ObrirFinestra(finestra);
}

void TFrPrincipal::LookOutButton6Click()
{
    if (frmDiari1->isVisible())
        frmDiari1->TriarColor();
}

void TFrPrincipal::CanviUsuarisExecute()
{
    // A note still being typed goes to the day it was typed in before the book can change.
    frmDiari1->publicarEdicio();
    frmSetmanal1->Amagar();
    frmUsuaris1->Amagar();
    frmUsVis1->Mostrar();
}

void TFrPrincipal::JvLookOutButton5Click()
{
    // The login reloads the day: what is being typed goes to the day it was typed in.
    frmDiari1->publicarEdicio();
    frmUsVis1->Amagar();
    frmUsuaris1->Amagar();
    Dades()->sdVisUs->close();
    obrirAcces();
    // The first login of a new day, for a program left open overnight.
    if (!senseUsuari() && !programaAcabat())
        CopiaAutomatica::iniciar(*Dades(), *this);
    obrirVisibles();
    // A session started after "Tancar" shows its day book, ready for typing.
    mostrarLlibreDelDia();
}

void TFrPrincipal::mostrarLlibreDelDia()
{
    if (!senseUsuari() && !programaAcabat()) {
        const QDate diaAvisos = avisosEntrada();
        lbSessioTancada->hide();
        frmSetmanal1->Amagar();
        frmDiari1->Mostrar();
        obrirDiaAvisos(diaAvisos);
        frmDiari1->enfocarLinia();
    }
}

void TFrPrincipal::JvLookOutButton8Click()
{
    TDades &d = *Dades();
    frmDiari1->publicarEdicio();
    frmDiari1->hide();
    frmSetmanal1->Amagar();
    d.sdVisUs->close();
    d.UsuariActiu = -1;
    d.UsuariVist = -1;
    d.identificarAutor(-1);
    // Nobody is at the desk now: no notices about the last user's day, nothing of it kept open.
    d.Timer1.stop();
    d.csDiari->close();
    d.csComentaris->close();
    // Not a blank window: it says what happened and how to go on.
    lbSessioTancada->show();
    lbSessioTancada->raise();
}

void TFrPrincipal::JvLookOutButton6Click()
{
    if (senseUsuari())
        return;
    frmUsVis1->Amagar();
    if (Dades()->NivellActiu == 10)
        frmUsuaris1->Mostrar();
    else
        MissatgeError(Missatges.value(0));
}

void TFrPrincipal::ContactesExecute()
{
    if (senseUsuari())
        return;
    TfrContactes3 *frContactes3 = nullptr;
    ObrirFinestra(frContactes3);
}

void TFrPrincipal::JvLookOutButton9Click()
{
    if (senseUsuari())
        return;
    TfrContactesPersonal *frContactesPersonal = nullptr;
    ObrirFinestra(frContactesPersonal);
}

void TFrPrincipal::LookOutButton2Click()
{
    if (senseUsuari())
        return;
    TfrConfig *frConfig = nullptr;
    ObrirFinestra(frConfig, *Dades());
    // The new slots are read from the file again.
    LocalTable &hores = *Dades()->csHores;
    hores.close();
    try {
        hores.open();
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
    }
    // The day on show takes the new slots at once, not at the next day chosen.
    frmDiari1->recarregar();
}

void TFrPrincipal::LookOutButton3Click()
{
    if (senseUsuari())
        return;
    // The views read the new colours the next time they apply them.
    TfrColors *frColors = nullptr;
    ObrirFinestra(frColors, Dades()->FitxerIni);
}

void TFrPrincipal::LookOutButton4Click()
{
    if (senseUsuari())
        return;
    TfrConfigDir *frConfigDir = nullptr;
    ObrirFinestra(frConfigDir, Dades()->FitxerIni, Dades()->DirAplicacio, QString());
}

void TFrPrincipal::LookOutButton7Click()
{
    TfrIdioma *frIdioma = nullptr;
    ObrirFinestra(frIdioma, Dades()->DirAplicacio);
}

void TFrPrincipal::JvLookOutButton10Click()
{
    if (senseUsuari())
        return;
    if (Dades()->NivellActiu != 10) {
        MissatgeError(Missatges.value(0));
        return;
    }
    frmDiari1->publicarEdicio();
    frmDiari1->hide();
    frmSetmanal1->Amagar();
    frmUsuaris1->Amagar();
    frmUsVis1->Amagar();
    Dades()->sdVisUs->close();
    TfrCopiaSeg *frCopiaSeg = nullptr;
    ObrirFinestra(frCopiaSeg, *Dades());
    // A restore may have put back another set of users: everyone logs in again, and comes
    // back to the day book rather than to an empty window.
    obrirAcces();
    obrirVisibles();
    mostrarLlibreDelDia();
}

QDate TFrPrincipal::avisosEntrada()
{
    TDades &d = *Dades();
    // "No avisar" means no alarms at all, missed ones included.
    if (d.SenseAvisos)
        return {};
    // The user who has just logged in is the one on show.
    const RespostaAvisos resposta = avisosEnEntrar(d, d.UsuariVist, currentDateTime());
    // The day book the login loaded must not keep a flag cleared here: the alarm check reads it.
    if (resposta.canvis && d.csDiari->isOpen()) {
        try {
            d.CarregarDia();
        } catch (const std::exception &e) {
            MissatgeErrorBD(e);
        }
    }
    return resposta.diaObrir;
}

void TFrPrincipal::obrirDiaAvisos(const QDate &dia)
{
    if (!dia.isValid())
        return;
    frmDiari1->Calendari->setDataSeleccionada(dia);
    frmDiari1->CalendariDaySelect(dia);
}

void TFrPrincipal::bHistorialClick()
{
    // The history is of a line of the day book: it is shown first when another view is.
    if (senseUsuari())
        return;
    if (!frmDiari1->isVisible()) {
        frmSetmanal1->Amagar();
        frmUsuaris1->Amagar();
        frmUsVis1->Amagar();
        frmDiari1->Mostrar();
    }
    frmDiari1->obrirHistorial();
}

void TFrPrincipal::bAvisosPendentsClick()
{
    if (senseUsuari())
        return;
    // The marks go to the database: a line being typed is stored first, and the day book is
    // read again afterwards so that it shows the flags as they now are.
    frmDiari1->publicarEdicio();
    const RespostaAvisos resposta
        = avisosPendentsUsuari(*Dades(), Dades()->UsuariVist, currentDateTime());
    if (resposta.diaObrir.isValid()) {
        frmSetmanal1->Amagar();
        frmUsuaris1->Amagar();
        frmUsVis1->Amagar();
        if (!frmDiari1->isVisible())
            frmDiari1->Mostrar();
        obrirDiaAvisos(resposta.diaObrir);
    } else if (resposta.canvis) {
        frmDiari1->recarregar();
    }
}

void TFrPrincipal::bExportIcsClick()
{
    if (senseUsuari())
        return;
    TfrExportIcs *frExportIcs = nullptr;
    ObrirFinestra(frExportIcs, *Dades());
}

void TFrPrincipal::JvLookOutButton12Click()
{
    obrirAjuda();
}

void TFrPrincipal::LkClick()
{
    if (Lk->currentIndex() == 1)
        return;
    frmUsVis1->Amagar();
    frmUsuaris1->Amagar();
}

} // namespace vz
