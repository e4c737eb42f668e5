-- Update database, schema 228 (also schema 227, which differs only in its number): the update's
-- meta data and the contents it carries (substance and recipe category trees, substances, recipes
-- with their entries). A pack reader looks at its meta table when such a database is given in a
-- pack's place. Text columns compare without regard to case. Long texts are LONGTEXT (text
-- affinity), so that a text of digits stays a text.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    UpdNr TEXT(50) COLLATE NOCASE,
    readme LONGTEXT COLLATE NOCASE,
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
    SubBezeichnung TEXT(40) COLLATE NOCASE,
    Intern TEXT(255) COLLATE NOCASE,
    SubTyp BYTE,
    HinwBezeichnung TEXT(40) COLLATE NOCASE,
    Flags INTEGER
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
    Flags BYTE
);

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
    ProvDeaktiviert BIT,
    PRIMARY KEY ([Rez#], [Sub#], Eintrag)
);
