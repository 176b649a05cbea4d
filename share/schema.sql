-- Database of the desk diary: Firebird 3, SQL dialect 3, default character set ISO8859_1.
--
-- The base of every database. What later versions added (indexes, tables, triggers) is in
-- the numbered steps of src/data/esquema/Passos.cpp, which run after this script on a new
-- database and at upgrade or connect on an older one: a new object goes there, never here,
-- so that both end alike.
--
-- Run by vuzeda-db statement by statement, not by isql:
--   * statements end with ";";
--   * a trigger body keeps its inner ";" and ends with a line holding only "^";
--   * %ACCOUNT% stands for the program's database account (default MORVEL); the tool
--     substitutes it after checking that it is a plain identifier.
--
-- Constraint names are read by the user: after the prefix PK_, FK_ or CHK_ the words,
-- with underscores turned into blanks, follow a text such as "Valor repetit: ".
-- Keep them within 31 characters.

CREATE TABLE "Usuaris" (
    "Codi"   SMALLINT NOT NULL,
    "Nom"    VARCHAR(20) NOT NULL,
    "Pass"   VARCHAR(128) CHARACTER SET ASCII NOT NULL,
    "Nivell" SMALLINT NOT NULL,
    "ip"     VARCHAR(15) NOT NULL,
    "altres" SMALLINT NOT NULL,
    CONSTRAINT PK_CODI_D_USUARI_REPETIT PRIMARY KEY ("Codi"),
    CONSTRAINT CHK_NIVELL_NO_NEGATIU CHECK ("Nivell" >= 0),
    CONSTRAINT CHK_ALTRES_NO_NEGATIU CHECK ("altres" >= 0)
);

-- Diari before Cometaris: deleting a user who has both is refused with the diary's name.
CREATE TABLE "Diari" (
    "Usuari" SMALLINT NOT NULL,
    "Dia"    DATE NOT NULL,
    "Hora"   TIME NOT NULL,
    "Nota"   VARCHAR(100),
    "Color"  INTEGER,
    "Avis"   CHAR(1),
    CONSTRAINT PK_HORA_DEL_DIARI_REPETIDA PRIMARY KEY ("Usuari", "Dia", "Hora"),
    CONSTRAINT FK_USUARI_AMB_AGENDA FOREIGN KEY ("Usuari") REFERENCES "Usuaris" ("Codi"),
    CONSTRAINT CHK_AVIS_S_O_N CHECK ("Avis" IN ('S', 'N'))
);

CREATE TABLE "Cometaris" (
    "Usuari" SMALLINT NOT NULL,
    "Dia"    DATE NOT NULL,
    "Com1"   VARCHAR(100),
    "Com2"   VARCHAR(100),
    "Avis1"  CHAR(1),
    "Avis2"  CHAR(1),
    CONSTRAINT PK_COMENTARI_DEL_DIA_REPETIT PRIMARY KEY ("Usuari", "Dia"),
    CONSTRAINT FK_USUARI_AMB_COMENTARIS FOREIGN KEY ("Usuari") REFERENCES "Usuaris" ("Codi"),
    CONSTRAINT CHK_AVIS_1_S_O_N CHECK ("Avis1" IN ('S', 'N')),
    CONSTRAINT CHK_AVIS_2_S_O_N CHECK ("Avis2" IN ('S', 'N'))
);

-- "Grup" holds 0 for "no group", so it has no foreign key.
CREATE TABLE "Contactes" (
    "Codi"     INTEGER NOT NULL,
    "Nom"      VARCHAR(50) NOT NULL,
    "Alies"    VARCHAR(50),
    "Empresa"  VARCHAR(50),
    "Carrec"   VARCHAR(20),
    "Adreca"   VARCHAR(50),
    CP         VARCHAR(10),
    "Poblacio" VARCHAR(50),
    "Tel"      VARCHAR(15),
    "Fax"      VARCHAR(15),
    "Mob"      VARCHAR(15),
    "TelCasa"  VARCHAR(15),
    "Correu"   VARCHAR(50),
    "Web"      VARCHAR(50),
    "Grup"     INTEGER NOT NULL,
    "Usuari"   INTEGER NOT NULL,
    CONSTRAINT PK_CODI_DE_CONTACTE_REPETIT PRIMARY KEY ("Codi")
);

CREATE TABLE "GrupContactes" (
    "Codi" INTEGER NOT NULL,
    "Grup" VARCHAR(25) NOT NULL,
    CONSTRAINT PK_CODI_DE_GRUP_REPETIT PRIMARY KEY ("Codi")
);

CREATE INDEX IX_CONTACTES_USUARI ON "Contactes" ("Usuari");
CREATE INDEX IX_USUARIS_NOM ON "Usuaris" ("Nom");
CREATE INDEX IX_USUARIS_NIVELL ON "Usuaris" ("Nivell");

-- New contacts and groups arrive with code -1: the database gives the real one.
CREATE SEQUENCE GEN_CONTACTES;
CREATE SEQUENCE GEN_GRUPCONTACTES;

CREATE TRIGGER TRG_CONTACTES_CODI FOR "Contactes"
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW."Codi" IS NULL OR NEW."Codi" = -1) THEN
        NEW."Codi" = NEXT VALUE FOR GEN_CONTACTES;
END
^

CREATE TRIGGER TRG_GRUPCONTACTES_CODI FOR "GrupContactes"
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
    IF (NEW."Codi" IS NULL OR NEW."Codi" = -1) THEN
        NEW."Codi" = NEXT VALUE FOR GEN_GRUPCONTACTES;
END
^

GRANT ALL ON "Usuaris" TO %ACCOUNT%;
GRANT ALL ON "Cometaris" TO %ACCOUNT%;
GRANT ALL ON "Diari" TO %ACCOUNT%;
GRANT ALL ON "Contactes" TO %ACCOUNT%;
GRANT ALL ON "GrupContactes" TO %ACCOUNT%;
GRANT USAGE ON SEQUENCE GEN_CONTACTES TO %ACCOUNT%;
GRANT USAGE ON SEQUENCE GEN_GRUPCONTACTES TO %ACCOUNT%;
