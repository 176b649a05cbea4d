/*
 * Makes named indexes one by one when the system tables show them missing or inactive, and checks
 * that they are there. Each creation runs and commits in its own transaction, so a later refusal
 * leaves the earlier indexes made. The quiet variant catches fb::DbError for each index and goes
 * on to the next.
 */
#include "data/esquema/Indexos.h"

#include "data/fb/FbDatabase.h"

#include <QString>

namespace vz {

namespace {

void afegirIndex(fb::Attachment &att, const IndexAfegit &index)
{
    // An inactive index of that name counts as missing, so its create statement is run.
    if (teIndex(att, index.name))
        return;
    auto tr = att.begin(false);
    att.executeImmediate(*tr, QString::fromLatin1(index.create));
    tr->commit();
}

} // namespace

bool teIndex(fb::Attachment &att, const char *name)
{
    auto tr = att.begin(true);
    auto cursor = att.prepare(QStringLiteral(
                                  "select count(*) from RDB$INDICES where RDB$INDEX_NAME = :Nom "
                                  "and coalesce(RDB$INDEX_INACTIVE, 0) = 0"))
                      .open(*tr, {QString::fromLatin1(name)});
    const bool found = cursor->next() && cursor->value(0).toInt() > 0;
    // The cursor is closed before its transaction commits.
    cursor.reset();
    tr->commit();
    return found;
}

void afegirIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos)
{
    for (const IndexAfegit &index : indexos)
        afegirIndex(att, index);
}

void assegurarIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos)
{
    for (const IndexAfegit &index : indexos) {
        try {
            afegirIndex(att, index);
        } catch (const fb::DbError &) {
            // Worked without it: slower, never wrong.
        }
    }
}

bool teIndexos(fb::Attachment &att, const QList<IndexAfegit> &indexos)
{
    for (const IndexAfegit &index : indexos) {
        if (!teIndex(att, index.name))
            return false;
    }
    return true;
}

} // namespace vz
