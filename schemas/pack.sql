-- Pack database of an update pack: the update, its content items with their stored files, the
-- products they are meant for, and the actions with their parameters.
CREATE TABLE info (
    info_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE NOCASE,
    beschreibung LONGTEXT COLLATE NOCASE,
    updversion INTEGER,
    sprachcode INTEGER,
    version INTEGER
);
CREATE TABLE updatedaten (
    updatedaten_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE NOCASE,
    dateiname TEXT(50) COLLATE NOCASE,
    datei BLOB,
    typ INTEGER,
    entpacken BOOLEAN,
    beschreibung LONGTEXT COLLATE NOCASE
);
CREATE TABLE anwendung (
    anwendung_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE NOCASE,
    version INTEGER
);
CREATE TABLE updatedaten_anwendung (
    updatedaten_id INTEGER NOT NULL,
    anwendung_id INTEGER NOT NULL,
    PRIMARY KEY (updatedaten_id, anwendung_id)
);
-- An item's actions, and each action's parameters.
CREATE TABLE aktion (
    aktion_id INTEGER NOT NULL PRIMARY KEY,
    updatedaten_id INTEGER NOT NULL,
    aktion TEXT(50) COLLATE NOCASE
);
CREATE TABLE aktion_parameter (
    aktion_id INTEGER NOT NULL,
    parameter TEXT(50) COLLATE NOCASE,
    wert TEXT(255) COLLATE NOCASE
);
CREATE VIEW view_updatedaten_aktion_parameter AS
    SELECT aktion.updatedaten_id AS updatedaten_id, aktion.aktion AS aktion,
           aktion_parameter.parameter AS parameter, aktion_parameter.wert AS wert
    FROM aktion INNER JOIN aktion_parameter ON aktion.aktion_id = aktion_parameter.aktion_id;
