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

// New kinds go at the end: the values are compared as numbers. A column is named
// "Relation.Column": a column added to a table, or the column by which a later shape of a view
// is known (its statement then is CREATE OR ALTER VIEW).
enum class TipusObjecte { Taula, Index, Trigger, Sequencia, Vista, Excepcio, Columna };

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
    // The step takes away an object that an earlier step made: `crear` drops it, and it counts
    // as done while the system tables lack it. The earlier step then neither makes it on a new
    // database nor misses it on an upgraded one.
    bool retirat = false;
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
constexpr int Versions = 7;
} // namespace pas

const QList<PasEsquema> &passosEsquema();

} // namespace vz
