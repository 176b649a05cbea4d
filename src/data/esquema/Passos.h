#pragma once
// What versions after the first added to the database, in the order they came. share/schema.sql
// makes the base; every database, new or made by an earlier version, gets these steps on top
// (Ampliacions.h runs them), so each object is defined here and only here.
//
// A step's objects are made one by one, each by its own statement and only while the system
// tables lack it: a step can run again, or beside another desktop running it, without harm.
// Object names, column order and trigger texts stay as they first shipped: stored databases
// hold them, and older programs rely on them.

#include <QList>

namespace vz {

enum class TipusObjecte { Taula, Index, Trigger, Sequencia };

struct ObjecteEsquema
{
    TipusObjecte tipus;
    const char *nom; // as the system tables hold it
    const char *crear;
    // Run by whoever made the object, for the program's account (%ACCOUNT%); left out when the
    // account made it itself.
    const char *permis = nullptr;
};

struct PasEsquema
{
    int numero; // 1, 2, ... in the order they run
    const char *nom;
    QList<ObjecteEsquema> objectes;
};

// The steps that the program asks about by number (tePas).
namespace pas {
constexpr int IndexosCerca = 1;
constexpr int TaulaSessions = 2;
constexpr int DiaViu = 3;
constexpr int IndexosContactes = 4;
constexpr int Historial = 5;
} // namespace pas

const QList<PasEsquema> &passosEsquema();

} // namespace vz
