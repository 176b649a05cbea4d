#pragma once
// Whether a database file is a sound diary for this program: the one check made before a
// restore replaces anything and on what a backup archives.

#include "data/fb/FbDatabase.h"
#include "data/fb/FbServices.h"

#include <QString>

namespace vz {

enum class Defecte {
    Cap, // a sound diary
    NoObre, // the program's account cannot open it as the program does
    Aturada, // shut down (single, multi or full)
    NomesLectura, // read-only: every save would fail
    BloqueigCopia, // still marked by a backup lock
    NoEsDiari, // the diary's tables or columns are missing, or the account may not read them
    Malmesa, // the engine's validation found damage
    SenseDrets, // the engine's validation is not allowed to this account
};

struct Verificacio
{
    Defecte defecte = Defecte::Cap;
    QString detall; // the engine's own words, for the record
    bool bona() const { return defecte == Defecte::Cap; }
};

// Opens the file as the program would (`programa`: database text, the program's account and
// its connection settings: online, read-write), checks that it holds the diary's tables and
// columns that this version reads or adds at connect, then runs the engine's full validation
// through `serveis` on `fitxer` (the file as that engine names it). Without `validar` only the
// program's view is checked (a file whose copy was validated already). Never throws.
Verificacio verificarBaseDades(const fb::ConnectParams &programa, const fb::ServiceParams &serveis,
    const QString &fitxer, bool validar = true);

// The reason for the user, in the language of the program's language file.
QString textDefecte(Defecte defecte);

// A text of the backup window's section, or `fallback` (English) where the language file has
// none (a command run outside a program folder).
QString textCopiaSeg(const QString &key, const char *fallback);

} // namespace vz
