-- Product database, schema 228: what the updater writes into a product's database (category trees
-- whose siblings form chains, KatNr_Previous naming the category before; substances with their ATK
-- data; recipes with their entries; therapy sequences) and the runtime tables the product rebuilds
-- after an import. The ATK records carry no contents or price and the groups no number; the
-- ingredients and version pairs are the product's own and never written. Text columns compare
-- without regard to case; long texts are LONGTEXT.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    Sprachcode SMALLINT
);

CREATE TABLE Kategoriebeschreibung (
    KatNr INTEGER PRIMARY KEY,
    KatBezeichnung TEXT(50) COLLATE NOCASE,
    L SMALLINT,
    Typ SMALLINT,
    C SMALLINT,
    KatNr_Parent INTEGER,
    KatNr_Previous INTEGER,
    EndKnoten BIT,
    Hinweise LONGTEXT COLLATE NOCASE,
    [Translate] BIT
);
CREATE INDEX Kategoriebeschreibung_KatBezeichnung ON Kategoriebeschreibung (KatBezeichnung);

CREATE TABLE [Substanz/Kategorie] (
    Nr INTEGER NOT NULL,
    KategorieNr INTEGER NOT NULL,
    Reihenfolge INTEGER,
    PRIMARY KEY (Nr, KategorieNr)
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
    Hinweise LONGTEXT COLLATE NOCASE
);
CREATE INDEX RezeptKategorien_KatBezeichnung ON RezeptKategorien (KatBezeichnung);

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
    Druckbezeichnung TEXT(100) COLLATE NOCASE,
    Therapiebezeichnung TEXT(100) COLLATE NOCASE,
    Art BYTE,
    DruckrezeptID TEXT(255) COLLATE NOCASE,
    Hinweise LONGTEXT COLLATE NOCASE,
    Nr_A INTEGER,
    Nr_P INTEGER,
    Druck_Ignorieren BIT,
    [Translate] BIT,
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

CREATE TABLE RezeptVersionUpdate (
    VersOld INTEGER NOT NULL,
    VersNew INTEGER NOT NULL
);
CREATE INDEX RezeptVersionUpdate_VersOld ON RezeptVersionUpdate (VersOld);

CREATE TABLE TherapieSequenzen (
    SqzNr INTEGER PRIMARY KEY,
    Bezeichnung TEXT(100) COLLATE NOCASE
);

CREATE TABLE TherapieSequenzDetails (
    SqzNr INTEGER NOT NULL,
    [Rez#] INTEGER NOT NULL,
    Position INTEGER,
    Status BIT,
    Dauer INTEGER
);
CREATE INDEX TherapieSequenzDetails_SqzNr ON TherapieSequenzDetails (SqzNr);

-- Runtime data the product rebuilds when these are empty.
CREATE TABLE k1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE s1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE rk1 (Nr INTEGER, Daten LONGTEXT);
CREATE TABLE r1 (Nr INTEGER, Daten LONGTEXT);

INSERT INTO Ordinationsdaten (DB, Sprachcode) VALUES (228, 1);
