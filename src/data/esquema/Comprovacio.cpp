/*
 * Reads the database's shutdown, read-only and backup-lock flags from the engine's monitoring
 * table. It then probes the diary's tables by selecting no row of every expected column. Each read
 * opens its own transaction, and nothing here writes.
 */
#include "data/esquema/Comprovacio.h"

#include "data/fb/FbDatabase.h"

#include <QStringList>

namespace vz {

namespace {

struct Taula
{
    const char *nom;
    QStringList columnes;
};

const QList<Taula> &taulesDiari()
{
    // Names are quoted, so each must match the schema's letter case exactly, as with the
    // lower-case "ip" and "altres".
    static const QList<Taula> taules {
        { "Usuaris", { "Codi", "Nom", "Pass", "Nivell", "ip", "altres" } },
        { "Diari", { "Usuari", "Dia", "Hora", "Nota", "Color", "Avis" } },
        { "Cometaris", { "Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2" } },
        { "Contactes",
            { "Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", "CP", "Poblacio", "Tel", "Fax",
                "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari" } },
        { "GrupContactes", { "Codi", "Grup" } },
    };
    return taules;
}

QString entreCometes(const QString &name)
{
    return u'"' + name + u'"';
}

} // namespace

std::optional<EstatBaseDades> llegirEstat(fb::Attachment &att)
{
    auto tr = att.begin(true);
    auto cur = att.prepare(QStringLiteral("select mon$shutdown_mode, mon$read_only, "
                                          "mon$backup_state from mon$database"))
                   .open(*tr);
    // No row gives none, rather than a state with every flag false.
    if (!cur->next())
        return std::nullopt;
    // Any nonzero code counts as set, whatever mode it names.
    return EstatBaseDades { cur->value(0).toInt() != 0, cur->value(1).toInt() != 0,
        cur->value(2).toInt() != 0 };
}

void llegirTaulesDiari(fb::Attachment &att)
{
    for (const Taula &t : taulesDiari()) {
        QStringList cols;
        for (const QString &c : t.columnes)
            cols << entreCometes(c);
        auto tr = att.begin(true);
        // With first 0 no row comes back, yet the engine must still resolve every table, column
        // and read right, so any one missing throws here.
        auto cur = att.prepare(QStringLiteral("select first 0 %1 from %2")
                                   .arg(cols.join(QStringLiteral(", ")),
                                       entreCometes(QLatin1String(t.nom))))
                       .open(*tr);
        cur->next();
    }
}

} // namespace vz
