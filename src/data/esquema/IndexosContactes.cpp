#include "data/esquema/IndexosContactes.h"

#include "data/esquema/Indexos.h"

namespace vz {

namespace {

// The expressions are the windows' order texts: the engine uses an index for an order only
// when they are the same.
const QList<IndexAfegit> kIndexos = {
    {"IX_CONTACTES_NOM_CI",
     R"(create index IX_CONTACTES_NOM_CI on "Contactes" computed by ("Nom" collate ES_ES_CI_AI))"},
    {"IX_CONTACTES_ALIES_CI",
     R"(create index IX_CONTACTES_ALIES_CI on "Contactes" computed by ("Alies" collate ES_ES_CI_AI))"},
};

} // namespace

void afegirIndexosContactes(fb::Attachment &att)
{
    afegirIndexos(att, kIndexos);
}

void assegurarIndexosContactes(fb::Attachment &att)
{
    assegurarIndexos(att, kIndexos);
}

bool teIndexosContactes(fb::Attachment &att)
{
    return teIndexos(att, kIndexos);
}

} // namespace vz
