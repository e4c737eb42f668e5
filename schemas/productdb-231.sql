-- Product database, schema 231: only what tells the schema and the language apart.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    Sprachcode SMALLINT
);

INSERT INTO Ordinationsdaten (DB, Sprachcode) VALUES (231, 1);
