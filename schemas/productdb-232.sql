-- Product database, schema 232: only what tells the schema and the language apart.

CREATE TABLE Ordinationsdaten (
    DB INTEGER,
    Sprachcode SMALLINT
);

INSERT INTO Ordinationsdaten (DB, Sprachcode) VALUES (232, 1);
