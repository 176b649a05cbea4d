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

// New kinds go at the end: the values are compared as numbers.
enum class TipusObjecte { Taula, Index, Trigger, Sequencia, Vista, Excepcio };

struct ObjecteEsquema
{
    TipusObjecte tipus;
    const char *nom; // as the system tables hold it
    const char *crear;
    // Run by whoever made the object, for the program's account (%ACCOUNT%); left out when the
    // account made it itself.
    const char *permis = nullptr;
    // Run by whoever made the object and naming no account of ours: PUBLIC for an object that
    // checks who asks itself, or an object (a trigger) that needs a right the caller lacks.
    // Several grants are separated by ";" and a line break.
    const char *concessio = nullptr;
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
constexpr int ComptesPersonals = 6;
} // namespace pas

const QList<PasEsquema> &passosEsquema();

} // namespace vz
