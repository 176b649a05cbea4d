// The contact groups as a whole: how many contacts use one, and removing one with them, each
// on a thread of its own (EsperaServidor).
#include "data/Dades.h"

#include "data/Connexio.h"
#include "data/EsperaServidor.h"

namespace vz {

int TDades::ContactesDelGrup(const QVariant &codi)
{
    Connexio *con = m_conAgenda.get();
    return ambEspera<int>(*con, [con, codi] {
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(true);
        auto cur
            = att.prepare(QStringLiteral(R"(select count(*) from "Contactes" where "Grup" = ?)"))
                  .open(*tr, { codi });
        const int n = cur->next() ? cur->value(0).toInt() : 0;
        cur.reset();
        tr->commit();
        return n;
    });
}

void TDades::BorrarGrup(const QVariant &codi)
{
    Connexio *con = m_conAgenda.get();
    executarAmbEspera(*con, [con, codi] {
        // One transaction: no contact is left with the code of a group that is gone.
        fb::Attachment &att = con->attachment();
        auto tr = att.begin(false);
        att.prepare(QStringLiteral(R"(update "Contactes" set "Grup" = 0 where "Grup" = ?)"))
            .execute(*tr, { codi });
        att.prepare(QStringLiteral(R"(delete from "GrupContactes" where "Codi" = ?)"))
            .execute(*tr, { codi });
        tr->commit();
    });
}

} // namespace vz
