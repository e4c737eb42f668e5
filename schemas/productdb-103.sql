-- Product database, schema 103 (the professional line): what the updater writes into it
-- (substances without files or categories, ATK records, the recipe category tree, recipes with
-- their entries and categories) and the runtime tables, which the product rebuilds on its own.
-- Recipe categories keep their order as a chain: KatNr_Previous names the category before them.
-- Text columns compare without regard to case; long texts are LONGTEXT.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    Sprachcode SMALLINT
);

CREATE TABLE Substanzbeschreibung (
    SubNr INTEGER PRIMARY KEY,
    SubID TEXT(8) COLLATE NOCASE,
    SubBezeichnung TEXT(50) COLLATE NOCASE,
    Intern TEXT(255) COLLATE NOCASE,
    SubTyp BYTE,
    HinwBezeichnung TEXT(40) COLLATE NOCASE,
    Flags INTEGER
);

CREATE TABLE ATK (
    ATKNr INTEGER PRIMARY KEY,
    Bezeichnung TEXT(100) COLLATE NOCASE,
    Beschreibung LONGTEXT COLLATE NOCASE,
    Dosierung TEXT(255) COLLATE NOCASE,
    Verpackungseinheit TEXT(255) COLLATE NOCASE,
    Apothekenhinweis TEXT(255) COLLATE NOCASE,
    Bezugsquelle INTEGER,
    Gruppen_ATK BIT,
    ATK_Typ INTEGER,
    Abkuerzung TEXT(10) COLLATE NOCASE
);

CREATE TABLE ATK_Inhaltsstoff (
    InhaltNr INTEGER PRIMARY KEY,
    Bezeichnung TEXT(100) COLLATE NOCASE,
    Typ TEXT(10) COLLATE NOCASE,
    Giftig BIT
);

CREATE TABLE ATK_Detail (
    ATKNr INTEGER NOT NULL,
    InhaltNr INTEGER NOT NULL,
    Potenz TEXT(10) COLLATE NOCASE,
    Menge REAL,
    Einheit TEXT(10) COLLATE NOCASE,
    Typ TEXT(10) COLLATE NOCASE,
    PRIMARY KEY (ATKNr, InhaltNr)
);

CREATE TABLE ATK_Gruppe (
    ATKGrpNr INTEGER NOT NULL,
    ATKNr INTEGER NOT NULL,
    Hinweis TEXT(250) COLLATE NOCASE,
    PRIMARY KEY (ATKGrpNr, ATKNr)
);

CREATE TABLE ATK_BR (
    ATKNr INTEGER NOT NULL,
    RezNr INTEGER NOT NULL,
    Bemerkung TEXT(255) COLLATE NOCASE,
    PRIMARY KEY (ATKNr, RezNr)
);

CREATE TABLE RezeptKategorien (
    KatNr INTEGER PRIMARY KEY,
    KatBezeichnung TEXT(50) COLLATE NOCASE,
    L SMALLINT,
    Typ SMALLINT,
    C SMALLINT,
    KatNr_Parent INTEGER,
    KatNr_Previous INTEGER,
    EndKnoten BIT,
    Installiert BIT,
    Hinweise LONGTEXT COLLATE NOCASE,
    AutoSortieren BIT,
    [Translate] BIT
);
CREATE INDEX RezeptKategorien_KatNr_Previous ON RezeptKategorien (KatNr_Previous);

CREATE TABLE RezeptKategorieDetails (
    Nr INTEGER NOT NULL,
    KategorieNr INTEGER NOT NULL,
    Reihenfolge INTEGER,
    Priorität BIT,
    PRIMARY KEY (Nr, KategorieNr)
);

CREATE TABLE Rezept (
    Nr INTEGER PRIMARY KEY,
    Bezeichnung TEXT(50) COLLATE NOCASE,
    Typ BYTE,
    MK_Schema_ID TEXT(100) COLLATE NOCASE,
    Therapiebezeichnung TEXT(100) COLLATE NOCASE,
    Art BYTE,
    DruckrezeptID TEXT(255) COLLATE NOCASE,
    Hinweise LONGTEXT COLLATE NOCASE,
    Nr_A INTEGER,
    Nr_P INTEGER,
    Druck_Ignorieren BIT,
    PatInfo LONGTEXT COLLATE NOCASE,
    MedInfo LONGTEXT COLLATE NOCASE,
    Flags BYTE
);

-- Entries carry no key: one recipe may name the same substance twice.
CREATE TABLE Rezeptdetails (
    [Rez#] INTEGER NOT NULL,
    [Sub#] INTEGER NOT NULL,
    Gewicht BYTE,
    Potenz SMALLINT,
    Potenzakkord BYTE,
    Nosode SMALLINT,
    Inversion BYTE,
    Rezepttyp SMALLINT,
    Reihenfolge INTEGER,
    Eintrag SMALLINT NOT NULL DEFAULT 0,
    Priorität BIT,
    ProvDeaktiviert BIT
);
CREATE INDEX Rezeptdetails_RezSub ON Rezeptdetails ([Rez#], [Sub#]);

-- Runtime data the product rebuilds when the registry asks it to.
CREATE TABLE k1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE s1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE rk1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE r1 (Nr INTEGER, Daten LONGTEXT);

INSERT INTO Ordinationsdaten (DB, Sprachcode) VALUES (103, 1);
