-- Update database, schema 229: the update's meta data and the contents it carries (substance and
-- recipe category trees, substances with their ATK data, recipes with their entries, therapy
-- sequences). As schema 231 with ATK records without content and price, ATK groups without their
-- number, and no recipe version pairs. Text columns compare without regard to case.
-- Long texts are LONGTEXT (text affinity), so that a text of digits stays a text.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    UpdName TEXT(50) COLLATE NOCASE,
    beschreibung LONGTEXT COLLATE NOCASE,
    sprachcode SMALLINT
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
    Hinweise LONGTEXT COLLATE NOCASE
);

CREATE TABLE [Substanz/Kategorie] (
    Nr INTEGER NOT NULL,
    KategorieNr INTEGER NOT NULL,
    Reihenfolge INTEGER,
    PRIMARY KEY (Nr, KategorieNr)
);

CREATE TABLE Substanzbeschreibung (
    SubNr INTEGER PRIMARY KEY,
    SubID TEXT(8) COLLATE NOCASE,
    SubFile LONGBINARY,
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
    Flags BYTE,
    RezFile LONGBINARY
);

CREATE TABLE Rezeptdetails (
    RezNr INTEGER NOT NULL,
    SubNr INTEGER NOT NULL,
    Gewicht BYTE,
    Potenz SMALLINT,
    Potenzakkord BYTE,
    Nosode SMALLINT,
    Inversion BYTE,
    Rezepttyp SMALLINT,
    Reihenfolge INTEGER,
    Eintrag SMALLINT NOT NULL DEFAULT 0,
    Priorität BIT,
    ProvDeaktiviert BIT,
    PRIMARY KEY (RezNr, SubNr, Eintrag)
);

CREATE TABLE TherapieSequenzen (
    SqzNr INTEGER PRIMARY KEY,
    Bezeichnung TEXT(100) COLLATE NOCASE
);

CREATE TABLE TherapieSequenzDetails (
    SqzNr INTEGER NOT NULL,
    [Rez#] INTEGER NOT NULL,
    Position INTEGER NOT NULL,
    Status BIT,
    Dauer INTEGER,
    PRIMARY KEY (SqzNr, Position)
);
