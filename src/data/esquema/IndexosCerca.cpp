/*
 * Ties the two descending day indexes of Diari and Cometaris to the shared routines in
 * Indexos.cpp: make them and throw, make them quietly, or check for them.
 */
#include "data/esquema/IndexosCerca.h"

#include "data/esquema/Indexos.h"

namespace vz {

namespace {

const QList<IndexAfegit> kIndexos = {
    {"IX_DIARI_DIA_DESC", R"(create descending index IX_DIARI_DIA_DESC on "Diari" ("Dia"))"},
    {"IX_COMETARIS_DIA_DESC",
     R"(create descending index IX_COMETARIS_DIA_DESC on "Cometaris" ("Dia"))"},
};

} // namespace

void afegirIndexosCerca(fb::Attachment &att)
{
    afegirIndexos(att, kIndexos);
}

void assegurarIndexosCerca(fb::Attachment &att)
{
    assegurarIndexos(att, kIndexos);
}

bool teIndexosCerca(fb::Attachment &att)
{
    return teIndexos(att, kIndexos);
}

} // namespace vz
