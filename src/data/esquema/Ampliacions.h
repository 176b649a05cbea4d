#pragma once
// What later versions added to the database (the live-day triggers, the search indexes, the
// address books' order indexes, the sessions table). A database made by an earlier version gets
// them when someone may add them, and works without them otherwise.

#include <QString>

namespace vz {

namespace fb {
class Attachment;
struct ConnectParams;
}

// Adds what is missing with the rights of `att`, granting a new table to `compte` when that is
// another account. Throws fb::DbError on the first refusal.
void afegirAmpliacions(fb::Attachment &att, const QString &compte);

// At connect: what the account may add, it adds; on the embedded engine the rest is added under
// the owner's name, since whoever can open the file owns it there. Never throws: a database
// without them works as before.
void ampliarBaseDades(fb::Attachment &att, const fb::ConnectParams &params, bool embedded);

} // namespace vz
