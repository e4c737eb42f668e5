-- Product database, schema 233: only what tells the schema and the language apart.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    Sprachcode SMALLINT
);

INSERT INTO Ordinationsdaten (DB, Sprachcode) VALUES (233, 1);
