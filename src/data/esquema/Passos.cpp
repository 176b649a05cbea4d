#include "data/esquema/Passos.h"

namespace vz {

const QList<PasEsquema> &passosEsquema()
{
    static const QList<PasEsquema> passos = {
        // A search reads the diary a stretch of days at a time, newest first. Without them it
        // still finds everything, in one slower pass.
        { pas::IndexosCerca, "indexos de cerca",
            {
                { TipusObjecte::Index, "IX_DIARI_DIA_DESC",
                    R"(CREATE DESCENDING INDEX IX_DIARI_DIA_DESC ON "Diari" ("Dia"))" },
                { TipusObjecte::Index, "IX_COMETARIS_DIA_DESC",
                    R"(CREATE DESCENDING INDEX IX_COMETARIS_DIA_DESC ON "Cometaris" ("Dia"))" },
            } },
        // The start of each user's last session: the login lists the alarms missed since then.
        // No foreign key: deleting a user must not be refused because he once logged in.
        { pas::TaulaSessions, "taula de sessions",
            {
                { TipusObjecte::Taula, "DarreresSessions",
                    R"(CREATE TABLE "DarreresSessions" (
    "Usuari" SMALLINT NOT NULL,
    "Moment" TIMESTAMP NOT NULL,
    CONSTRAINT PK_SESSIO_D_USUARI_REPETIDA PRIMARY KEY ("Usuari")
))",
                    R"(GRANT ALL ON "DarreresSessions" TO %ACCOUNT%)" },
            } },
        // A save posts an event named after the user whose diary changed; the other desktops
        // showing that diary hear it (LiveDay, which listens for the same 'VZ_DIA_' names).
        // One event name per user keeps the names few; a desktop reads its day again to see
        // what moved. The texts are those the first version made, to the blank.
        { pas::DiaViu, "dia viu",
            {
                { TipusObjecte::Trigger, "TRG_DIARI_DIA_VIU",
                    R"(CREATE TRIGGER TRG_DIARI_DIA_VIU FOR "Diari"
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10
AS
BEGIN
    IF (NOT INSERTING) THEN POST_EVENT 'VZ_DIA_' || OLD."Usuari";
    IF (NOT DELETING) THEN POST_EVENT 'VZ_DIA_' || NEW."Usuari";
END)" },
                { TipusObjecte::Trigger, "TRG_COMETARIS_DIA_VIU",
                    R"(CREATE TRIGGER TRG_COMETARIS_DIA_VIU FOR "Cometaris"
ACTIVE AFTER INSERT OR UPDATE OR DELETE POSITION 10
AS
BEGIN
    IF (NOT INSERTING) THEN POST_EVENT 'VZ_DIA_' || OLD."Usuari";
    IF (NOT DELETING) THEN POST_EVENT 'VZ_DIA_' || NEW."Usuari";
END)" },
            } },
        // The contacts windows sort a book as people read it (accents and letter case aside)
        // and show its first rows at once. The expressions are the windows' order texts: the
        // engine follows an index only for the same expression.
        { pas::IndexosContactes, "indexos de contactes",
            {
                { TipusObjecte::Index, "IX_CONTACTES_NOM_CI",
                    R"(CREATE INDEX IX_CONTACTES_NOM_CI ON "Contactes" COMPUTED BY ("Nom" COLLATE ES_ES_CI_AI))" },
                { TipusObjecte::Index, "IX_CONTACTES_ALIES_CI",
                    R"(CREATE INDEX IX_CONTACTES_ALIES_CI ON "Contactes" COMPUTED BY ("Alies" COLLATE ES_ES_CI_AI))" },
            } },
    };
    return passos;
}

} // namespace vz
