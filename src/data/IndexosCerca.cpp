/*
 * Makes the search indexes listed in kIndexos when the database lacks them, each checked by name
 * and created in its own committed transaction. afegirIndexosCerca stops at the first refusal,
 * assegurarIndexosCerca goes on past it, and teIndexosCerca reports whether all are present and
 * active.
 */
#include "data/IndexosCerca.h"

#include "data/fb/FbDatabase.h"

#include <QString>

namespace vz {

namespace {

struct IndexCerca
{
    const char *name;
    const char *create;
};

const IndexCerca kIndexos[] = {
    {"IX_DIARI_DIA_DESC", R"(create descending index IX_DIARI_DIA_DESC on "Diari" ("Dia"))"},
    {"IX_COMETARIS_DIA_DESC",
     R"(create descending index IX_COMETARIS_DIA_DESC on "Cometaris" ("Dia"))"},
};

bool teIndex(fb::Attachment &att, const char *name)
{
    auto tr = att.begin(true);
    // An index counts only when active; coalesce reads a null RDB$INDEX_INACTIVE as active.
    auto cursor = att.prepare(QStringLiteral(
                                  "select count(*) from RDB$INDICES where RDB$INDEX_NAME = :Nom "
                                  "and coalesce(RDB$INDEX_INACTIVE, 0) = 0"))
                      .open(*tr, {QString::fromLatin1(name)});
    const bool found = cursor->next() && cursor->value(0).toInt() > 0;
    cursor.reset();
    tr->commit();
    return found;
}

void afegirIndex(fb::Attachment &att, const IndexCerca &index)
{
    // Checked first, so an index already present is never created again.
    if (teIndex(att, index.name))
        return;
    auto tr = att.begin(false);
    att.executeImmediate(*tr, QString::fromLatin1(index.create));
    tr->commit();
}

} // namespace

void afegirIndexosCerca(fb::Attachment &att)
{
    for (const IndexCerca &index : kIndexos)
        afegirIndex(att, index);
}

void assegurarIndexosCerca(fb::Attachment &att)
{
    for (const IndexCerca &index : kIndexos) {
        try {
            afegirIndex(att, index);
        } catch (const fb::DbError &) {
            // Searched without it: slower, never wrong.
        }
    }
}

bool teIndexosCerca(fb::Attachment &att)
{
    for (const IndexCerca &index : kIndexos) {
        if (!teIndex(att, index.name))
            return false;
    }
    return true;
}

} // namespace vz
