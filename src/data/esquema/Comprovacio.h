#pragma once
// What a check of a database file reads before the program trusts it (backup/Verificar.h):
// the database's state and the diary's tables as the program's account sees them.

#include <optional>

namespace vz {

namespace fb {
class Attachment;
} // namespace fb

struct EstatBaseDades
{
    bool aturada = false; // shut down (single, multi or full)
    bool nomesLectura = false;
    bool bloqueigCopia = false; // still marked by a backup lock
};

// None when the engine gives no row for its own database. Throws fb::DbError.
std::optional<EstatBaseDades> llegirEstat(fb::Attachment &att);

// Reads no row of every table and column that this version reads and writes, with the rights of
// `att`: a missing table, column or right throws fb::DbError. Later additions (the sessions
// table, triggers, indexes) are made at connect and need not be there.
void llegirTaulesDiari(fb::Attachment &att);

} // namespace vz
