/*
 * Judges whether a database file is a usable diary. It first opens the file the way the program
 * does, reading the state flags and then the diary tables. When asked, it then runs the engine's
 * validation through the service manager. The result pairs a Defecte with a detail text, and
 * textDefecte turns a Defecte into text looked up under a numbered key, with an English fallback.
 */
#include "backup/Verificar.h"

#include "core/Idioma.h"
#include "data/esquema/Comprovacio.h"

#include <QStringList>

namespace vz {

namespace {

Verificacio vistaDelPrograma(const fb::ConnectParams &programa)
{
    std::unique_ptr<fb::Attachment> att;
    try {
        att = fb::Attachment::attach(programa);
    } catch (const fb::DbError &e) {
        // A shut-down database is told apart from one that fails to open for any other reason.
        return { e.isShutDown() ? Defecte::Aturada : Defecte::NoObre, e.message() };
    }
    try {
        const std::optional<EstatBaseDades> estat = llegirEstat(*att);
        // When no state can be read, the file counts as not opening.
        if (!estat)
            return { Defecte::NoObre, QString() };
        if (estat->aturada)
            return { Defecte::Aturada, QString() };
        if (estat->nomesLectura)
            return { Defecte::NomesLectura, QString() };
        if (estat->bloqueigCopia)
            return { Defecte::BloqueigCopia, QString() };
    } catch (const fb::DbError &e) {
        return { Defecte::NoObre, e.message() };
    }
    // Read as the account reads it: a missing table, column or right all fail here.
    try {
        llegirTaulesDiari(*att);
    } catch (const fb::DbError &e) {
        return { Defecte::NoEsDiari, e.message() };
    }
    return {};
}

} // namespace

Verificacio verificarBaseDades(const fb::ConnectParams &programa, const fb::ServiceParams &serveis,
    const QString &fitxer, bool validar)
{
    const Verificacio v = vistaDelPrograma(programa);
    if (!validar)
        return v;
    // A damaged page can also make a table unreadable: damage is the truer reason then.
    const bool obre = v.defecte == Defecte::Cap || v.defecte == Defecte::NoEsDiari
        || v.defecte == Defecte::NoObre;
    if (!obre)
        return v;
    try {
        const QString errors = fb::services::validate(serveis, fitxer);
        if (!errors.isEmpty())
            return { Defecte::Malmesa, errors };
    } catch (const fb::DbError &e) {
        // The service reports what it found as its failure ("Summary of validation errors").
        const bool noVaCorrer
            = e.isRightMissing() || e.isAccessRefused() || e.isMissingDatabase() || e.isShutDown();
        if (!noVaCorrer)
            return { Defecte::Malmesa, e.message() };
        // A defect the first check already found stands. With a clean first check, the reason
        // validation could not run is reported: a missing right or refused access gives
        // SenseDrets, and anything else gives Malmesa.
        if (!v.bona())
            return v;
        return { e.isRightMissing() || e.isAccessRefused() ? Defecte::SenseDrets : Defecte::Malmesa,
            e.message() };
    }
    return v;
}

QString textDefecte(Defecte defecte)
{
    static const char *const kFallback[] = {
        "",
        "The database does not open with the program's account and settings.",
        "The database is shut down.",
        "The database is read-only.",
        "The database is still marked by a backup lock.",
        "The file is not a diary of this program (its tables or columns are missing).",
        "The database is damaged: the engine's validation found errors.",
        "The program's database account may not validate this database.",
    };
    // The value indexes both the fallback table and the key "Verif<n>". For example, 6 looks up
    // Verif6 and falls back to the damage sentence.
    const int i = int(defecte);
    if (i == 0)
        return QString();
    return textCopiaSeg(QStringLiteral("Verif%1").arg(i), kFallback[i]);
}

QString textCopiaSeg(const QString &key, const char *fallback)
{
    const QStringList claus = clausNumerades(QStringLiteral("Verif"), 1, 7)
        + clausNumerades(QStringLiteral("Mida"), 1, 3)
        + clausNumerades(QStringLiteral("Arxiu"), 1, 3)
        + QStringList { QStringLiteral("Pas1"), QStringLiteral("Atur1") };
    // A key outside this list is never looked up. An empty translation also falls back to the
    // built-in text.
    const qsizetype i = claus.indexOf(key);
    const QString text
        = i < 0 ? QString() : llegirTextos(QStringLiteral("CopiaSeg"), claus).value(i);
    return text.isEmpty() ? QString::fromUtf8(fallback) : text;
}

} // namespace vz
