-- Install-log database: one row per product, one row per product, update, update version and language.
CREATE TABLE anwendung (
    anwendung_id INTEGER NOT NULL PRIMARY KEY,
    name TEXT(50) COLLATE NOCASE,
    version SMALLINT
);
CREATE TABLE installed (
    anwendung_id INTEGER NOT NULL,
    updname TEXT(100) COLLATE NOCASE,
    version SMALLINT,
    lng SMALLINT,
    Status INTEGER,
    datumuhrzeit DATETIME
);
CREATE INDEX installed_anwendung ON installed (anwendung_id, updname, version, lng);
