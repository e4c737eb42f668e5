-- Pack database of an update pack: the update, its content items with their stored files, the
-- products they are meant for, and the actions with their parameters.
CREATE TABLE info (
    info_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE UNOCASE,
    beschreibung LONGTEXT COLLATE UNOCASE,
    updversion INTEGER,
    sprachcode INTEGER,
    version INTEGER
);
CREATE TABLE updatedaten (
    updatedaten_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE UNOCASE,
    dateiname TEXT(50) COLLATE UNOCASE,
    datei BLOB,
    typ INTEGER,
    entpacken BOOLEAN,
    beschreibung LONGTEXT COLLATE UNOCASE
);
CREATE TABLE anwendung (
    anwendung_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE UNOCASE,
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
    aktion TEXT(50) COLLATE UNOCASE
);
CREATE TABLE aktion_parameter (
    aktion_id INTEGER NOT NULL,
    parameter TEXT(50) COLLATE UNOCASE,
    wert TEXT(255) COLLATE UNOCASE
);
CREATE VIEW view_updatedaten_aktion_parameter AS
    SELECT aktion.updatedaten_id AS updatedaten_id, aktion.aktion AS aktion,
           aktion_parameter.parameter AS parameter, aktion_parameter.wert AS wert
    FROM aktion INNER JOIN aktion_parameter ON aktion.aktion_id = aktion_parameter.aktion_id;
