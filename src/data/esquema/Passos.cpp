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
END)",
                    // A person's own account writes the lines; the trigger keeps their history.
                    nullptr,
                    R"(GRANT INSERT ON "Historial" TO TRIGGER TRG_DIARI_HISTORIAL;
GRANT USAGE ON SEQUENCE GEN_HISTORIAL TO TRIGGER TRG_DIARI_HISTORIAL)" },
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
END)",
                    // A person's own account writes the lines; the trigger keeps their history.
                    nullptr,
                    R"(GRANT INSERT ON "Historial" TO TRIGGER TRG_COMETARIS_HISTORIAL;
GRANT USAGE ON SEQUENCE GEN_HISTORIAL TO TRIGGER TRG_COMETARIS_HISTORIAL)" },
            } },
        // Per-person server accounts (data/ComptesPersonals.h says why and how): who may
        // read and write what is decided here, from CURRENT_USER, and nobody but the owner
        // and the program's shared account is granted the tables themselves. A database on
        // the embedded engine has them too, unused: whoever opens the file owns it there.
        { pas::ComptesPersonals, "comptes personals",
            {
                { TipusObjecte::Excepcio, "ACCES_DENEGAT",
                    R"(CREATE EXCEPTION ACCES_DENEGAT 'Sense permis per a aquest canvi')" },
                // The server account of each user. The name is kept, not worked out again: an
                // account cannot be renamed, and two names may give the same account name.
                // The unique key is named as a primary one: the user reads "repeated value".
                { TipusObjecte::Taula, "ComptesUsuaris",
                    R"(CREATE TABLE "ComptesUsuaris" (
    "Usuari" SMALLINT NOT NULL,
    "Compte" VARCHAR(31) CHARACTER SET ASCII NOT NULL,
    CONSTRAINT PK_USUARI_AMB_DOS_COMPTES PRIMARY KEY ("Usuari"),
    CONSTRAINT PK_COMPTE_DE_DOS_USUARIS UNIQUE ("Compte"),
    CONSTRAINT FK_COMPTE_SENSE_USUARI FOREIGN KEY ("Usuari") REFERENCES "Usuaris" ("Codi")
        ON UPDATE CASCADE ON DELETE CASCADE
))",
                    R"(GRANT ALL ON "ComptesUsuaris" TO %ACCOUNT%)" },
                // The user who asks, when he asks from a computer his row admits. The address
                // comes with its port ("10.0.0.7/51234"), so a prefix matches as at the login.
                // The address is the connection's own; a computer name is what the client
                // says it is, which keeps out a colleague's desktop but not a forged client.
                { TipusObjecte::Vista, "UsuariConnectat",
                    R"(CREATE VIEW "UsuariConnectat" ("Codi", "Nom", "Nivell", "altres") AS
SELECT u."Codi", u."Nom", u."Nivell", u."altres"
FROM "ComptesUsuaris" c JOIN "Usuaris" u ON u."Codi" = c."Usuari"
WHERE c."Compte" = CURRENT_USER
    AND (u."ip" = '0.0.0.0'
        OR UPPER(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')) STARTING WITH UPPER(u."ip")
        OR UPPER(RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST')) STARTING WITH UPPER(u."ip")))",
                    nullptr, R"(GRANT SELECT ON "UsuariConnectat" TO PUBLIC)" },
                // Whose diaries he may open: his own and those of levels up to his.
                { TipusObjecte::Vista, "UsuarisAccessibles",
                    R"(CREATE VIEW "UsuarisAccessibles" ("Codi") AS
SELECT t."Codi" FROM "UsuariConnectat" j JOIN "Usuaris" t
    ON t."Codi" = j."Codi" OR t."Nivell" <= j."Nivell")",
                    nullptr, R"(GRANT SELECT ON "UsuarisAccessibles" TO PUBLIC)" },
                // What the login window shows before anyone has logged in, read by the account
                // of the list: names, the computers they may log in from, their accounts.
                { TipusObjecte::Vista, "LlistaAcces",
                    R"(CREATE VIEW "LlistaAcces" ("Codi", "Nom", "ip", "Compte") AS
SELECT u."Codi", u."Nom", u."ip", c."Compte"
FROM "Usuaris" u LEFT JOIN "ComptesUsuaris" c ON c."Usuari" = u."Codi")",
                    nullptr, R"(GRANT SELECT ON "LlistaAcces" TO PUBLIC)" },
                // The administrator (level 10) sees every user and alone changes them; the
                // others see whom they may open. The password is the account's, never here.
                { TipusObjecte::Vista, "VUsuaris",
                    R"(CREATE VIEW "VUsuaris" ("Codi", "Nom", "Nivell", "ip", "altres") AS
SELECT u."Codi", u."Nom", u."Nivell", u."ip", u."altres" FROM "Usuaris" u
WHERE EXISTS (SELECT 1 FROM "UsuarisAccessibles" a WHERE a."Codi" = u."Codi")
    OR EXISTS (SELECT 1 FROM "UsuariConnectat" j WHERE j."Nivell" = 10))",
                    nullptr, R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VUsuaris" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VUSUARIS_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VUSUARIS_ESCRIURE FOR "VUsuaris"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM "UsuariConnectat" WHERE "Nivell" = 10)) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "Usuaris" ("Codi", "Nom", "Pass", "Nivell", "ip", "altres")
        VALUES (NEW."Codi", NEW."Nom", '!', NEW."Nivell", NEW."ip", NEW."altres");
    ELSE IF (UPDATING) THEN
        UPDATE "Usuaris" SET "Codi" = NEW."Codi", "Nom" = NEW."Nom", "Nivell" = NEW."Nivell",
            "ip" = NEW."ip", "altres" = NEW."altres"
        WHERE "Codi" = OLD."Codi";
    ELSE
        DELETE FROM "Usuaris" WHERE "Codi" = OLD."Codi";
END)" },
                // The administrator stores the account he made for a user; each sees his own.
                { TipusObjecte::Vista, "VComptesUsuaris",
                    R"(CREATE VIEW "VComptesUsuaris" ("Usuari", "Compte") AS
SELECT c."Usuari", c."Compte" FROM "ComptesUsuaris" c
WHERE EXISTS (SELECT 1 FROM "UsuariConnectat" j WHERE j."Nivell" = 10 OR j."Codi" = c."Usuari"))",
                    nullptr,
                    R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VComptesUsuaris" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VCOMPTESUSUARIS_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VCOMPTESUSUARIS_ESCRIURE FOR "VComptesUsuaris"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM "UsuariConnectat" WHERE "Nivell" = 10)) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "ComptesUsuaris" ("Usuari", "Compte") VALUES (NEW."Usuari", NEW."Compte");
    ELSE IF (UPDATING) THEN
        UPDATE "ComptesUsuaris" SET "Usuari" = NEW."Usuari", "Compte" = NEW."Compte"
        WHERE "Usuari" = OLD."Usuari";
    ELSE
        DELETE FROM "ComptesUsuaris" WHERE "Usuari" = OLD."Usuari";
END)" },
                // A join, not a test of each row: who asks is looked up once per day read
                // (a day load costs 1.1 times the bare table's instead of 1.6).
                { TipusObjecte::Vista, "VDiari",
                    R"(CREATE VIEW "VDiari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis") AS
SELECT d."Usuari", d."Dia", d."Hora", d."Nota", d."Color", d."Avis"
FROM "UsuarisAccessibles" a JOIN "Diari" d ON d."Usuari" = a."Codi")",
                    nullptr, R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VDiari" TO PUBLIC)" },
                // A row changed or removed was found through the view; where it goes is checked.
                { TipusObjecte::Trigger, "TRG_VDIARI_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VDIARI_ESCRIURE FOR "VDiari"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT DELETING AND NOT EXISTS (
            SELECT 1 FROM "UsuarisAccessibles" WHERE "Codi" = NEW."Usuari")) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "Diari" ("Usuari", "Dia", "Hora", "Nota", "Color", "Avis")
        VALUES (NEW."Usuari", NEW."Dia", NEW."Hora", NEW."Nota", NEW."Color", NEW."Avis");
    ELSE IF (UPDATING) THEN
        UPDATE "Diari" SET "Usuari" = NEW."Usuari", "Dia" = NEW."Dia", "Hora" = NEW."Hora",
            "Nota" = NEW."Nota", "Color" = NEW."Color", "Avis" = NEW."Avis"
        WHERE "Usuari" = OLD."Usuari" AND "Dia" = OLD."Dia" AND "Hora" = OLD."Hora";
    ELSE
        DELETE FROM "Diari"
        WHERE "Usuari" = OLD."Usuari" AND "Dia" = OLD."Dia" AND "Hora" = OLD."Hora";
END)" },
                { TipusObjecte::Vista, "VCometaris",
                    R"(CREATE VIEW "VCometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2") AS
SELECT c."Usuari", c."Dia", c."Com1", c."Com2", c."Avis1", c."Avis2"
FROM "UsuarisAccessibles" a JOIN "Cometaris" c ON c."Usuari" = a."Codi")",
                    nullptr, R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VCometaris" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VCOMETARIS_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VCOMETARIS_ESCRIURE FOR "VCometaris"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT DELETING AND NOT EXISTS (
            SELECT 1 FROM "UsuarisAccessibles" WHERE "Codi" = NEW."Usuari")) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "Cometaris" ("Usuari", "Dia", "Com1", "Com2", "Avis1", "Avis2")
        VALUES (NEW."Usuari", NEW."Dia", NEW."Com1", NEW."Com2", NEW."Avis1", NEW."Avis2");
    ELSE IF (UPDATING) THEN
        UPDATE "Cometaris" SET "Usuari" = NEW."Usuari", "Dia" = NEW."Dia", "Com1" = NEW."Com1",
            "Com2" = NEW."Com2", "Avis1" = NEW."Avis1", "Avis2" = NEW."Avis2"
        WHERE "Usuari" = OLD."Usuari" AND "Dia" = OLD."Dia";
    ELSE
        DELETE FROM "Cometaris" WHERE "Usuari" = OLD."Usuari" AND "Dia" = OLD."Dia";
END)" },
                // The shared book (owner 0) and his own.
                { TipusObjecte::Vista, "VContactes",
                    R"(CREATE VIEW "VContactes" ("Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca",
    CP, "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari") AS
SELECT k."Codi", k."Nom", k."Alies", k."Empresa", k."Carrec", k."Adreca", k.CP, k."Poblacio",
    k."Tel", k."Fax", k."Mob", k."TelCasa", k."Correu", k."Web", k."Grup", k."Usuari"
FROM "Contactes" k
WHERE EXISTS (SELECT 1 FROM "UsuariConnectat" j WHERE k."Usuari" IN (0, j."Codi")))",
                    nullptr, R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VContactes" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VCONTACTES_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VCONTACTES_ESCRIURE FOR "VContactes"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM "UsuariConnectat")
        OR (NOT DELETING AND NEW."Usuari" <> 0
            AND NEW."Usuari" IS DISTINCT FROM (SELECT "Codi" FROM "UsuariConnectat"))) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "Contactes" ("Codi", "Nom", "Alies", "Empresa", "Carrec", "Adreca", CP,
            "Poblacio", "Tel", "Fax", "Mob", "TelCasa", "Correu", "Web", "Grup", "Usuari")
        VALUES (NEW."Codi", NEW."Nom", NEW."Alies", NEW."Empresa", NEW."Carrec", NEW."Adreca",
            NEW.CP, NEW."Poblacio", NEW."Tel", NEW."Fax", NEW."Mob", NEW."TelCasa",
            NEW."Correu", NEW."Web", NEW."Grup", NEW."Usuari");
    ELSE IF (UPDATING) THEN
        UPDATE "Contactes" SET "Nom" = NEW."Nom", "Alies" = NEW."Alies",
            "Empresa" = NEW."Empresa", "Carrec" = NEW."Carrec", "Adreca" = NEW."Adreca",
            CP = NEW.CP, "Poblacio" = NEW."Poblacio", "Tel" = NEW."Tel", "Fax" = NEW."Fax",
            "Mob" = NEW."Mob", "TelCasa" = NEW."TelCasa", "Correu" = NEW."Correu",
            "Web" = NEW."Web", "Grup" = NEW."Grup", "Usuari" = NEW."Usuari"
        WHERE "Codi" = OLD."Codi";
    ELSE
        DELETE FROM "Contactes" WHERE "Codi" = OLD."Codi";
END)",
                    // The code of a new contact is drawn as the person who writes it.
                    nullptr,
                    R"(GRANT USAGE ON SEQUENCE GEN_CONTACTES TO TRIGGER TRG_CONTACTES_CODI)" },
                // Groups are the office's: every person may use and change them.
                { TipusObjecte::Vista, "VGrupContactes",
                    R"(CREATE VIEW "VGrupContactes" ("Codi", "Grup") AS
SELECT g."Codi", g."Grup" FROM "GrupContactes" g
WHERE EXISTS (SELECT 1 FROM "UsuariConnectat"))",
                    nullptr,
                    R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VGrupContactes" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VGRUPCONTACTES_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VGRUPCONTACTES_ESCRIURE FOR "VGrupContactes"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT EXISTS (SELECT 1 FROM "UsuariConnectat")) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "GrupContactes" ("Codi", "Grup") VALUES (NEW."Codi", NEW."Grup");
    ELSE IF (UPDATING) THEN
        UPDATE "GrupContactes" SET "Grup" = NEW."Grup" WHERE "Codi" = OLD."Codi";
    ELSE
        DELETE FROM "GrupContactes" WHERE "Codi" = OLD."Codi";
END)",
                    nullptr,
                    R"(GRANT USAGE ON SEQUENCE GEN_GRUPCONTACTES TO TRIGGER TRG_GRUPCONTACTES_CODI)" },
                // His own last session only.
                { TipusObjecte::Vista, "VDarreresSessions",
                    R"(CREATE VIEW "VDarreresSessions" ("Usuari", "Moment") AS
SELECT s."Usuari", s."Moment" FROM "DarreresSessions" s
WHERE s."Usuari" = (SELECT "Codi" FROM "UsuariConnectat"))",
                    nullptr,
                    R"(GRANT SELECT, INSERT, UPDATE, DELETE ON "VDarreresSessions" TO PUBLIC)" },
                { TipusObjecte::Trigger, "TRG_VDARRERESSESSIONS_ESCRIURE",
                    R"(CREATE TRIGGER TRG_VDARRERESSESSIONS_ESCRIURE FOR "VDarreresSessions"
ACTIVE BEFORE INSERT OR UPDATE OR DELETE POSITION 0
AS
BEGIN
    IF (NOT DELETING AND NEW."Usuari" IS DISTINCT FROM (SELECT "Codi" FROM "UsuariConnectat")) THEN
        EXCEPTION ACCES_DENEGAT;
    IF (INSERTING) THEN
        INSERT INTO "DarreresSessions" ("Usuari", "Moment") VALUES (NEW."Usuari", NEW."Moment");
    ELSE IF (UPDATING) THEN
        UPDATE "DarreresSessions" SET "Moment" = NEW."Moment" WHERE "Usuari" = OLD."Usuari";
    ELSE
        DELETE FROM "DarreresSessions" WHERE "Usuari" = OLD."Usuari";
END)" },
            } },
        // The history again, cheaper to write. A save commits with forced writes, so its cost
        // is the pages it changes: the step-5 version row changed its data page, three index
        // pages and the sequence's page. A version here changes its data page and one index
        // page: no key, no sequence (ordered by the server's time, then the transaction and
        // the statement's count within it, which cost no page), and pruning reads the table
        // through. "Transaccio" also tells this session's versions (its undo) from others'.
        { pas::Versions, "versions",
            {
                { TipusObjecte::Taula, "Versions",
                    R"(CREATE TABLE "Versions" (
    "Usuari" SMALLINT NOT NULL,
    "Dia" DATE NOT NULL,
    "Camp" SMALLINT NOT NULL,
    "Hora" TIME,
    "Moment" TIMESTAMP NOT NULL,
    "Transaccio" BIGINT NOT NULL,
    "Ordre" BIGINT NOT NULL,
    "Nota" VARCHAR(100),
    "Color" INTEGER,
    "Avis" CHAR(1),
    "NotaAbans" VARCHAR(100),
    "ColorAbans" INTEGER,
    "AvisAbans" CHAR(1),
    "Autor" SMALLINT,
    "Compte" VARCHAR(63) CHARACTER SET UTF8,
    "Equip" VARCHAR(255) CHARACTER SET UTF8
))",
                    R"(GRANT ALL ON "Versions" TO %ACCOUNT%)" },
                // The window reads a line's versions and a day's changes: a few rows a day.
                { TipusObjecte::Index, "IX_VERSIONS_DIA",
                    R"(CREATE INDEX IX_VERSIONS_DIA ON "Versions" ("Usuari", "Dia"))" },
                { TipusObjecte::Trigger, "TRG_DIARI_VERSIONS",
                    R"(CREATE TRIGGER TRG_DIARI_VERSIONS FOR "Diari"
ACTIVE AFTER INSERT OR UPDATE POSITION 20
AS
DECLARE VARIABLE autor VARCHAR(255);
DECLARE VARIABLE ordre BIGINT;
DECLARE VARIABLE fet INTEGER;
BEGIN
    IF (INSERTING OR NEW."Nota" IS DISTINCT FROM OLD."Nota"
        OR NEW."Color" IS DISTINCT FROM OLD."Color" OR NEW."Avis" IS DISTINCT FROM OLD."Avis") THEN
    BEGIN
        autor = RDB$GET_CONTEXT('USER_SESSION', 'VZ_USUARI');
        ordre = COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'VZ_VERSIO') AS BIGINT), 0) + 1;
        fet = RDB$SET_CONTEXT('USER_TRANSACTION', 'VZ_VERSIO', ordre);
        INSERT INTO "Versions" ("Usuari", "Dia", "Camp", "Hora", "Moment", "Transaccio", "Ordre",
            "Nota", "Color", "Avis", "NotaAbans", "ColorAbans", "AvisAbans", "Autor", "Compte",
            "Equip")
        VALUES (NEW."Usuari", NEW."Dia", 0, NEW."Hora", CURRENT_TIMESTAMP, CURRENT_TRANSACTION,
            :ordre, NEW."Nota", NEW."Color", NEW."Avis",
            IIF(INSERTING, NULL, OLD."Nota"), IIF(INSERTING, NULL, OLD."Color"),
            IIF(INSERTING, NULL, OLD."Avis"),
            IIF(:autor SIMILAR TO '[0-9]{1,4}', CAST(:autor AS SMALLINT), NULL), CURRENT_USER,
            COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'VZ_EQUIP'),
                RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST'),
                RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS')));
    END
END)",
                    // A person's own account writes the lines; the trigger keeps their history.
                    nullptr, R"(GRANT INSERT ON "Versions" TO TRIGGER TRG_DIARI_VERSIONS)" },
                { TipusObjecte::Trigger, "TRG_COMETARIS_VERSIONS",
                    R"(CREATE TRIGGER TRG_COMETARIS_VERSIONS FOR "Cometaris"
ACTIVE AFTER INSERT OR UPDATE POSITION 20
AS
DECLARE VARIABLE autor VARCHAR(255);
DECLARE VARIABLE usuari SMALLINT;
DECLARE VARIABLE equip VARCHAR(255) CHARACTER SET UTF8;
DECLARE VARIABLE ordre BIGINT;
DECLARE VARIABLE fet INTEGER;
BEGIN
    autor = RDB$GET_CONTEXT('USER_SESSION', 'VZ_USUARI');
    usuari = IIF(autor SIMILAR TO '[0-9]{1,4}', CAST(autor AS SMALLINT), NULL);
    equip = COALESCE(RDB$GET_CONTEXT('USER_SESSION', 'VZ_EQUIP'),
        RDB$GET_CONTEXT('SYSTEM', 'CLIENT_HOST'), RDB$GET_CONTEXT('SYSTEM', 'CLIENT_ADDRESS'));
    ordre = COALESCE(CAST(RDB$GET_CONTEXT('USER_TRANSACTION', 'VZ_VERSIO') AS BIGINT), 0);
    IF (INSERTING OR NEW."Com1" IS DISTINCT FROM OLD."Com1"
        OR NEW."Avis1" IS DISTINCT FROM OLD."Avis1") THEN
    BEGIN
        ordre = ordre + 1;
        INSERT INTO "Versions" ("Usuari", "Dia", "Camp", "Moment", "Transaccio", "Ordre",
            "Nota", "Avis", "NotaAbans", "AvisAbans", "Autor", "Compte", "Equip")
        VALUES (NEW."Usuari", NEW."Dia", 1, CURRENT_TIMESTAMP, CURRENT_TRANSACTION, :ordre,
            NEW."Com1", NEW."Avis1", IIF(INSERTING, NULL, OLD."Com1"),
            IIF(INSERTING, NULL, OLD."Avis1"), :usuari, CURRENT_USER, :equip);
    END
    IF (INSERTING OR NEW."Com2" IS DISTINCT FROM OLD."Com2"
        OR NEW."Avis2" IS DISTINCT FROM OLD."Avis2") THEN
    BEGIN
        ordre = ordre + 1;
        INSERT INTO "Versions" ("Usuari", "Dia", "Camp", "Moment", "Transaccio", "Ordre",
            "Nota", "Avis", "NotaAbans", "AvisAbans", "Autor", "Compte", "Equip")
        VALUES (NEW."Usuari", NEW."Dia", 2, CURRENT_TIMESTAMP, CURRENT_TRANSACTION, :ordre,
            NEW."Com2", NEW."Avis2", IIF(INSERTING, NULL, OLD."Com2"),
            IIF(INSERTING, NULL, OLD."Avis2"), :usuari, CURRENT_USER, :equip);
    END
    fet = RDB$SET_CONTEXT('USER_TRANSACTION', 'VZ_VERSIO', ordre);
END)",
                    nullptr, R"(GRANT INSERT ON "Versions" TO TRIGGER TRG_COMETARIS_VERSIONS)" },
                // The first history goes. Its triggers first: both sets may have written a
                // change in between, which the copy below leaves out.
                { TipusObjecte::Trigger, "TRG_DIARI_HISTORIAL",
                    R"(DROP TRIGGER TRG_DIARI_HISTORIAL)", nullptr, nullptr, true },
                { TipusObjecte::Trigger, "TRG_COMETARIS_HISTORIAL",
                    R"(DROP TRIGGER TRG_COMETARIS_HISTORIAL)", nullptr, nullptr, true },
                // Its rows are carried over and the table dropped in the same commit, so they
                // are carried once: a database that has the table has not had them copied.
                // The old key keeps their order among versions of the same moment.
                { TipusObjecte::Taula, "Historial",
                    R"(EXECUTE BLOCK AS
BEGIN
    INSERT INTO "Versions" ("Usuari", "Dia", "Camp", "Hora", "Moment", "Transaccio", "Ordre",
        "Nota", "Color", "Avis", "NotaAbans", "ColorAbans", "AvisAbans", "Autor", "Compte",
        "Equip")
    SELECT h."Usuari", h."Dia", h."Camp", h."Hora", h."Moment", 0, h."Id", h."Nota", h."Color",
        h."Avis", h."NotaAbans", h."ColorAbans", h."AvisAbans", h."Autor", h."Compte", h."Equip"
    FROM "Historial" h
    WHERE NOT EXISTS (SELECT 1 FROM "Versions" v WHERE v."Usuari" = h."Usuari"
        AND v."Dia" = h."Dia" AND v."Camp" = h."Camp" AND v."Hora" IS NOT DISTINCT FROM h."Hora"
        AND v."Moment" = h."Moment");
    EXECUTE STATEMENT 'DROP TABLE "Historial"';
END)",
                    nullptr, nullptr, true },
                { TipusObjecte::Index, "IX_HISTORIAL_LINIA", R"(DROP INDEX IX_HISTORIAL_LINIA)",
                    nullptr, nullptr, true },
                { TipusObjecte::Index, "IX_HISTORIAL_MOMENT", R"(DROP INDEX IX_HISTORIAL_MOMENT)",
                    nullptr, nullptr, true },
                { TipusObjecte::Sequencia, "GEN_HISTORIAL", R"(DROP SEQUENCE GEN_HISTORIAL)",
                    nullptr, nullptr, true },
                // The diaries the caller may view, as VDiari: a person's account reads the
                // history here, never the table.
                { TipusObjecte::Vista, "VHistorial",
                    R"(CREATE VIEW "VHistorial" ("Usuari", "Dia", "Camp", "Hora", "Moment",
    "Transaccio", "Ordre", "Nota", "Color", "Avis", "NotaAbans", "ColorAbans", "AvisAbans",
    "Autor", "Compte", "Equip") AS
SELECT v."Usuari", v."Dia", v."Camp", v."Hora", v."Moment", v."Transaccio", v."Ordre", v."Nota",
    v."Color", v."Avis", v."NotaAbans", v."ColorAbans", v."AvisAbans", v."Autor", v."Compte",
    v."Equip"
FROM "UsuarisAccessibles" a JOIN "Versions" v ON v."Usuari" = a."Codi")",
                    nullptr, R"(GRANT SELECT ON "VHistorial" TO PUBLIC)" },
            } },
    };
    return passos;
}

} // namespace vz
