#pragma once
// The indexes that let a search show its newest results first without reading the whole
// diary: the day, descending, of Diari and of Cometaris. A new database gets them from the
// schema; an older one at connect, when the account may make them. Without them a search
// still finds everything, in one slower pass.

namespace vz {

namespace fb {
class Attachment;
}

// Makes the missing ones; throws fb::DbError on a refusal (an account without the right to
// change the tables, a table in use).
void afegirIndexosCerca(fb::Attachment &att);
// The same, quiet: a refused index is left out and the database stays as it was.
void assegurarIndexosCerca(fb::Attachment &att);
bool teIndexosCerca(fb::Attachment &att);

} // namespace vz
