#pragma once
// The alarm check and its two notices.

#include <QString>

namespace vz {

class TDades;

// Texts of the notice windows, set by the opener just before it opens them.
extern QString TextAvisHora;
extern QString TextAvisComentari;

// The alarm timer's handler: due lines of the loaded day become notices.
void Timer1Timer(TDades &dades);

// Connects the data module's timer to the check; called once the main window exists.
void connectarAvisos(TDades &dades);

} // namespace vz
