// The search: its side-bar button and Ctrl+F, and the day a result opens.
#include "app/Principal.h"

#include "core/Missatges.h"
#include "data/Connexio.h"
#include "data/Dades.h"
#include "data/ErrorsBD.h"
#include "data/EsperaServidor.h"
#include "data/tables/LocalTable.h"
#include "diary/Diari.h"
#include "diary/DiariCalendari.h"
#include "diary/DiariGraella.h"
#include "diary/Setmanal.h"
#include "search/Cerca.h"
#include "users/UsVis.h"
#include "users/Usuaris.h"
#include "widgets/Finestres.h"

namespace vz {

void TFrPrincipal::CercarExecute()
{
    if (senseUsuari())
        return;
    TDades &d = *Dades();
    // The search attaches the way the program's connection did: that one must stand.
    try {
        Connexio *con = &d.ConAgenda();
        executarAmbEspera(*con, [con] { con->attachment(); });
    } catch (const std::exception &e) {
        MissatgeErrorBD(e);
        return;
    }
    // The levels of the visible-users list of this session: nobody else's diary is searched.
    DiaTriat triat;
    TfrCerca *frCerca = nullptr;
    ObrirFinestra(frCerca, d, d.NivellVisibleDe, d.NivellVisibleFins, triat);
    if (triat.usuari >= 0 && triat.dia.isValid())
        obrirDia(triat.usuari, triat.dia, triat.hora);
}

void TFrPrincipal::obrirDia(int usuari, const QDate &dia, const QTime &hora)
{
    // What is being typed goes to the day it was typed in, before the book changes.
    frmDiari1->publicarEdicio();
    frmUsVis1->Amagar();
    frmUsuaris1->Amagar();
    frmSetmanal1->Amagar();
    Dades()->UsuariVist = usuari;
    frmDiari1->Mostrar();
    frmDiari1->Calendari->setDataSeleccionada(dia);
    frmDiari1->CalendariDaySelect(dia);
    const int fila = hora.isValid() ? Dades()->csDiari->locate(QStringLiteral("Hora"), hora) : -1;
    if (fila >= 0)
        frmDiari1->DBCtrlGrid1->setFilaActual(fila);
    frmDiari1->enfocarLinia();
}

} // namespace vz
