#include "diary/Avisos.h"

#include "data/Dades.h"

namespace vz {

QString TextAvisHora;
QString TextAvisComentari;

void Timer1Timer(TDades &)
{
}

void connectarAvisos(TDades &dades)
{
    QObject::connect(&dades.Timer1, &QTimer::timeout, &dades, [&dades] { Timer1Timer(dades); });
}

} // namespace vz
