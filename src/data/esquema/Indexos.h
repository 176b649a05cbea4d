#pragma once
// Indexes that later versions added to the database: each made, when missing, by its own
// statement, so that an older database gets exactly what a new one has.

#include <QList>

namespace vz {

namespace fb {
class Attachment;
}

struct IndexAfegit
{
    const char *name;
    const char *create;
};

// An active index of that name.
bool teIndex(fb::Attachment &att, const char *name);
// Makes the missing ones; throws fb::DbError on a refusal (an account without the right to
// change the table, a table in use).
void afegirIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos);
// The same, quiet: a refused index is left out and the database stays as it was.
void assegurarIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos);
bool teIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos);

} // namespace vz
