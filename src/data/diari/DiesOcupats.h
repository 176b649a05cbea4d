#pragma once
// Which days of a stretch hold something of one user's diary: the calendar marks them.

#include "data/EsperaServidor.h"

#include <QDate>
#include <QHash>

namespace vz {

class TDades;

// What a day holds; a day with neither is absent from the answer.
enum MarcaDia : int {
    DiaAnotat = 1, // a note or a day comment with text
    DiaAmbAvis = 2, // a line or a comment still flagged for an alarm (not yet answered "No")
};

// The days from `des` to `fins` (both in) of `usuari`, each with its MarcaDia bits, read in
// one statement through the wait on the server. Throws fb::DbError.
QHash<QDate, int> marquesDies(TDades &dades, int usuari, const QDate &des, const QDate &fins,
    Espera espera = Espera::Silenciosa);

} // namespace vz
