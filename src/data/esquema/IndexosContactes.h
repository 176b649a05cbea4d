#pragma once
// The indexes that give an address book its order as people read it (accents and letter case
// aside) without sorting the whole table: the name and the alias under the collation the
// contacts windows sort by. A new database gets them from the schema; an older one at connect,
// when the account may make them. Without them a book still opens in the same order, after a
// sort of all its rows.

namespace vz {

namespace fb {
class Attachment;
}

// Makes the missing ones; throws fb::DbError on a refusal.
void afegirIndexosContactes(fb::Attachment &att);
// The same, quiet: a refused index is left out.
void assegurarIndexosContactes(fb::Attachment &att);
bool teIndexosContactes(fb::Attachment &att);

} // namespace vz
