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
        // Who changed a line or a day comment, when, from which computer, and what it said
        // before: every writer goes through the triggers, this program, an older one or a
        // database tool. The program names its user and computer in the attachment's context;
        // a writer that names none is kept as its account and address. "Camp": 0 a line, 1 and
        // 2 the day's comments. Who and where are UTF8: whatever the engine reports fits.
        { pas::Historial, "historial",
            {
                { TipusObjecte::Sequencia, "GEN_HISTORIAL", R"(CREATE SEQUENCE GEN_HISTORIAL)",
                    R"(GRANT USAGE ON SEQUENCE GEN_HISTORIAL TO %ACCOUNT%)" },
                { TipusObjecte::Taula, "Historial",
                    R"(CREATE TABLE "Historial" (
    "Id" BIGINT NOT NULL,
    "Usuari" SMALLINT NOT NULL,
    "Dia" DATE NOT NULL,
    "Camp" SMALLINT NOT NULL,
    "Hora" TIME,
    "NotaAbans" VARCHAR(100),
    "Nota" VARCHAR(100),
    "ColorAbans" INTEGER,
    "Color" INTEGER,
    "AvisAbans" CHAR(1),
    "Avis" CHAR(1),
    "Autor" SMALLINT,
    "Compte" VARCHAR(63) CHARACTER SET UTF8,
    "Equip" VARCHAR(255) CHARACTER SET UTF8,
    "Moment" TIMESTAMP NOT NULL,
    CONSTRAINT PK_VERSIO_REPETIDA PRIMARY KEY ("Id")
))",
                    R"(GRANT ALL ON "Historial" TO %ACCOUNT%)" },
                { TipusObjecte::Index, "IX_HISTORIAL_LINIA",
                    R"(CREATE DESCENDING INDEX IX_HISTORIAL_LINIA ON "Historial" ("Usuari", "Dia", "Hora", "Moment"))" },
                // Pruning goes by age.
                { TipusObjecte::Index, "IX_HISTORIAL_MOMENT",
                    R"(CREATE INDEX IX_HISTORIAL_MOMENT ON "Historial" ("Moment"))" },
                { TipusObjecte::Trigger, "TRG_DIARI_HISTORIAL",
                    R"(CREATE TRIGGER TRG_DIARI_HISTORIAL FOR "Diari"
ACTIVE AFTER INSERT OR UPDATE POSITION 20
AS
DECLARE VARIABLE autor VARCHAR(255);
BEGIN
    IF (INSERTING OR NEW."Nota" IS DISTINCT FROM OLD."Nota"
        OR NEW."Color" IS DISTINCT FROM OLD."Color" OR NEW."Avis" IS DISTINCT FROM OLD."Avis") THEN
    BEGIN
        autor = RDB$GET_CONTEXT('USER_SESSION', 'VZ_USUARI');
        INSERT INTO "Historial" ("Id", "Usuari", "Dia", "Camp", "Hora", "NotaAbans", "Nota",
            "ColorAbans", "Color", "AvisAbans", "Avis", "Autor", "Compte", "Equip", "Moment")
        VALUES (NEXT VALUE FOR GEN_HISTORIAL, NEW."Usuari", NEW."Dia", 0, NEW."Hora",
            IIF(INSERTING, NULL, OLD."Nota"), NEW."Nota",
            IIF(INSERTING, NULL, OLD."Color"), NEW."Color",
            IIF(INSERTING, NULL, OLD."Avis"), NEW."Avis",
            IIF(:autor SIMILAR TO '[0-9]{1,4}', CAST(:autor AS SMALLINT), NULL), CURRENT_USER,
            COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'VZ_EQUIP'),
                RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST'),
                RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')),
            CURRENT_TIMESTAMP);
    END
END)" },
                { TipusObjecte::Trigger, "TRG_COMETARIS_HISTORIAL",
                    R"(CREATE TRIGGER TRG_COMETARIS_HISTORIAL FOR "Cometaris"
ACTIVE AFTER INSERT OR UPDATE POSITION 20
AS
DECLARE VARIABLE autor VARCHAR(255);
DECLARE VARIABLE usuari SMALLINT;
DECLARE VARIABLE equip VARCHAR(255) CHARACTER SET UTF8;
BEGIN
    autor = RDB$GET_CONTEXT('USER_SESSION', 'VZ_USUARI');
    usuari = IIF(autor SIMILAR TO '[0-9]{1,4}', CAST(autor AS SMALLINT), NULL);
    equip = COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'VZ_EQUIP'),
        RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS'));
    IF (INSERTING OR NEW."Com1" IS DISTINCT FROM OLD."Com1"
        OR NEW."Avis1" IS DISTINCT FROM OLD."Avis1") THEN
        INSERT INTO "Historial" ("Id", "Usuari", "Dia", "Camp", "NotaAbans", "Nota",
            "AvisAbans", "Avis", "Autor", "Compte", "Equip", "Moment")
        VALUES (NEXT VALUE FOR GEN_HISTORIAL, NEW."Usuari", NEW."Dia", 1,
            IIF(INSERTING, NULL, OLD."Com1"), NEW."Com1",
            IIF(INSERTING, NULL, OLD."Avis1"), NEW."Avis1",
            :usuari, CURRENT_USER, :equip, CURRENT_TIMESTAMP);
    IF (INSERTING OR NEW."Com2" IS DISTINCT FROM OLD."Com2"
        OR NEW."Avis2" IS DISTINCT FROM OLD."Avis2") THEN
        INSERT INTO "Historial" ("Id", "Usuari", "Dia", "Camp", "NotaAbans", "Nota",
            "AvisAbans", "Avis", "Autor", "Compte", "Equip", "Moment")
        VALUES (NEXT VALUE FOR GEN_HISTORIAL, NEW."Usuari", NEW."Dia", 2,
            IIF(INSERTING, NULL, OLD."Com2"), NEW."Com2",
            IIF(INSERTING, NULL, OLD."Avis2"), NEW."Avis2",
            :usuari, CURRENT_USER, :equip, CURRENT_TIMESTAMP);
END)" },
            } },
    };
    return passos;
}

} // namespace vz
