#pragma once
// The indexes that let a search show its newest results first without reading the whole
// diary: the day, descending, of Diari and of Cometaris. A new database gets them from the
// schema; an older one at connect, when the account may make them. Without them a search
// still finds everything, in one slower pass.

namespace vz {

namespace fb {
class Attachment;
}

// Makes the missing ones; a refusal (an account without the right to change the tables, a
// table in use) leaves the database as it was and is not reported.
void assegurarIndexosCerca(fb::Attachment &att);
bool teIndexosCerca(fb::Attachment &att);

} // namespace vz
