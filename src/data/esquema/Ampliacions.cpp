#include "data/esquema/Ampliacions.h"

#include "data/diari/AvisosPendents.h"
#include "data/esquema/IndexosCerca.h"
#include "data/esquema/IndexosContactes.h"
#include "data/diari/LiveDay.h"
#include "data/fb/FbDatabase.h"
#include "data/fb/SqlText.h"

namespace vz {

namespace {

bool complerta(fb::Attachment &att)
{
    return LiveDay::hasTriggers(att) && teIndexosCerca(att) && teIndexosContactes(att)
        && teTaulaSessions(att);
}

} // namespace

void afegirAmpliacions(fb::Attachment &att, const QString &compte)
{
    LiveDay::addMissingTriggers(att);
    afegirIndexosCerca(att);
    afegirIndexosContactes(att);
    afegirTaulaSessions(att, compte);
}

void ampliarBaseDades(fb::Attachment &att, const fb::ConnectParams &params, bool embedded)
{
    // Each piece on its own: a refusal of one leaves the others to be tried.
    LiveDay::ensureTriggers(att);
    assegurarIndexosCerca(att);
    assegurarIndexosContactes(att);
    try {
        if (!teTaulaSessions(att))
            afegirTaulaSessions(att, QString());
    } catch (const fb::DbError &) {
    }
    try {
        if (!embedded || complerta(att) || !fb::SqlText::isPlainIdentifier(params.user))
            return;
        fb::ConnectParams owner;
        owner.database = params.database;
        owner.user = QStringLiteral("SYSDBA");
        afegirAmpliacions(*fb::Attachment::attach(owner), params.user.toUpper());
    } catch (const fb::DbError &) {
        // Another desktop added them at the same moment, or the file is read-only.
    }
}

} // namespace vz
