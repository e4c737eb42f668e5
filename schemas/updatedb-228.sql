-- The meta table of an update database of schema 227 or 228, as far as a pack reader looks at it
-- when such a database is given in a pack's place.
CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    UpdNr TEXT(50) COLLATE NOCASE,
    readme LONGTEXT COLLATE NOCASE
);
