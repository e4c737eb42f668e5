#include "builders/UpdDbBuilder.h"

#include "core/modDBextractFiles.h"

#include "builders/DbBuilder.h"
#include "db/SqliteHandle.h"
#include "platform/Cp1252.h"

#include <QStringList>

UpdDbBuilder::UpdDbBuilder(const QString& windowsPath, int schema, bool utf16)
    : m_schema(schema), m_path(windowsPath),
      m_db(SqliteHandle::open(DbBuilder::createDatabase(
          windowsPath,
          (utf16 ? QStringLiteral("PRAGMA encoding = 'UTF-16le';\n") : QString()) +
              DbBuilder::schema(QStringLiteral("updatedb-%1").arg(schema == 227 ? 228 : schema))))) {
    // The marker row stores the negated schema, e.g. -230 for 230; meta later updates this single
    // row.
    insert(QStringLiteral("Ordinationsdaten"), {{QStringLiteral("DB"), -schema}});
}

UpdDbBuilder::~UpdDbBuilder() = default;

UpdDbBuilder& UpdDbBuilder::run(const QString& sql, const Params& params) {
    m_db->run(sql, params);
    return *this;
}

const QSet<QString>& UpdDbBuilder::columnsOf(const QString& table) {
    auto it = m_columns.find(table);
    if (it == m_columns.end()) {
        QSet<QString> names;
        // The table name is bound as a parameter, and an unknown table yields no rows, hence an
        // empty set.
        SqliteHandle::Statement st(*m_db, QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        while (st.step())
            names.insert(m_db->readRaw(st.get(), 0).toText().toCaseFolded());
        // Empty sets are cached as well, so a table the schema lacks is only queried once.
        it = m_columns.insert(table, names);
    }
    return *it;
}

UpdDbBuilder& UpdDbBuilder::insert(const QString& table, const Row& row) {
    const QSet<QString>& known = columnsOf(table);
    // A table the schema lacks makes the whole row a no-op, and no SQL runs.
    if (known.isEmpty())
        return *this; // a table of other schemas
    QStringList names;
    QStringList marks;
    Params values;
    for (const auto& [name, value] : row) {
        // Columns the schema lacks are dropped, which lets one row carry both "RezNr" and "Rez#"
        // and keeps only the one that exists.
        if (!known.contains(name.toCaseFolded()))
            continue;
        // Quoting is needed for names such as "Rez#", "Priorität" and "Substanz/Kategorie", which
        // are not plain identifiers.
        names << SqliteHandle::quoteName(name);
        marks << QStringLiteral("?");
        values << value;
    }
    return run(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(SqliteHandle::quoteName(table), names.join(u", "), marks.join(u", ")),
               values);
}

UpdDbBuilder& UpdDbBuilder::meta(const Value& updName, const Value& beschreibung, const Value& sprachcode) {
    // Schemas up to 228 use the older column names; the UPDATE has no WHERE clause, so it sets
    // every row of Ordinationsdaten, which the constructor made one.
    const QString sql =
        m_schema <= 228
            ? QStringLiteral("UPDATE Ordinationsdaten SET UpdNr=?, readme=?, Sprachcode=?")
            : QStringLiteral("UPDATE Ordinationsdaten SET UpdName=?, beschreibung=?, sprachcode=?");
    return run(sql, {updName, beschreibung, sprachcode});
}

UpdDbBuilder& UpdDbBuilder::category(const QString& table, qint32 katNr, const QString& name, qint32 parent) {
    // Every category gets the same fixed flags and L = 1; only the number, name and parent vary.
    return insert(table, {{QStringLiteral("KatNr"), katNr},
                          {QStringLiteral("KatBezeichnung"), name},
                          {QStringLiteral("L"), qint16(1)},
                          {QStringLiteral("KatNr_Parent"), parent},
                          {QStringLiteral("KatNr_Previous"), 0},
                          {QStringLiteral("EndKnoten"), false},
                          {QStringLiteral("Translate"), true},
                          {QStringLiteral("Installiert"), true},
                          {QStringLiteral("AutoSortieren"), false}});
}

UpdDbBuilder& UpdDbBuilder::substanceCategory(qint32 katNr, const QString& name, qint32 parent) {
    return category(QStringLiteral("Kategoriebeschreibung"), katNr, name, parent);
}

UpdDbBuilder& UpdDbBuilder::recipeCategory(qint32 katNr, const QString& name, qint32 parent) {
    return category(QStringLiteral("RezeptKategorien"), katNr, name, parent);
}

UpdDbBuilder& UpdDbBuilder::substance(qint32 subNr, const QString& name, const QList<qint32>& categories,
                                      const QByteArray& file) {
    insert(QStringLiteral("Substanzbeschreibung"),
           {{QStringLiteral("SubNr"), subNr},
            {QStringLiteral("SubID"), QStringLiteral("S%1").arg(subNr)},
            {QStringLiteral("SubFile"), file.isEmpty() ? Value::null() : Value(storedFile(file))},
            {QStringLiteral("SubBezeichnung"), name},
            {QStringLiteral("SubTyp"), qint16(1)},
            {QStringLiteral("Flags"), 0}});
    // Reihenfolge follows list order from 1: categories {4, 1} give (4, 1) and (1, 2).
    for (qsizetype i = 0; i < categories.size(); ++i)
        insert(QStringLiteral("Substanz/Kategorie"), {{QStringLiteral("Nr"), subNr},
                                                      {QStringLiteral("KategorieNr"), categories[i]},
                                                      {QStringLiteral("Reihenfolge"), qint32(i + 1)}});
    return *this;
}

UpdDbBuilder& UpdDbBuilder::recipe(qint32 nr, const QString& name, const QList<qint32>& categories,
                                   qint32 nrA, qint32 nrP, const QString& schemaId, const QByteArray& file) {
    insert(QStringLiteral("Rezept"),
           {{QStringLiteral("Nr"), nr},
            {QStringLiteral("Bezeichnung"), name},
            {QStringLiteral("Typ"), qint16(2)},
            {QStringLiteral("Therapiebezeichnung"), schemaId.isEmpty() ? Value::null() : Value(schemaId)},
            {QStringLiteral("Nr_A"), nrA},
            {QStringLiteral("Nr_P"), nrP},
            {QStringLiteral("Druck_Ignorieren"), false},
            {QStringLiteral("Translate"), true},
            {QStringLiteral("Flags"), qint16(0)},
            {QStringLiteral("RezFile"), file.isEmpty() ? Value::null() : Value(storedFile(file))}});
    for (qsizetype i = 0; i < categories.size(); ++i)
        insert(QStringLiteral("RezeptKategorieDetails"), {{QStringLiteral("Nr"), nr},
                                                          {QStringLiteral("KategorieNr"), categories[i]},
                                                          {QStringLiteral("Reihenfolge"), qint32(i + 1)},
                                                          {QStringLiteral("Priorität"), false}});
    return *this;
}

UpdDbBuilder& UpdDbBuilder::recipeChain(qint32 first, qint32 count, bool nextTwice) {
    const qint32 last = first + count - 1;
    // ?1 is the first number, ?2 the last and ?3 nextTwice. For first 5 and count 3 without
    // nextTwice it inserts 5 (Nr_A 6, Nr_P 5), 6 (7, 6) and 7 (0, 0); with nextTwice the first two
    // become (6, 6) and (7, 7). The anchor row is inserted unconditionally.
    return run(QStringLiteral("WITH RECURSIVE chain(nr) AS (SELECT ?1 UNION ALL SELECT nr + 1 FROM chain "
                              "WHERE nr < ?2) "
                              "INSERT INTO Rezept (Nr, Bezeichnung, Nr_A, Nr_P) "
                              "SELECT nr, 'Kette ' || nr, CASE WHEN nr < ?2 THEN nr + 1 ELSE 0 END, "
                              "CASE WHEN nr = ?2 THEN 0 WHEN ?3 THEN nr + 1 ELSE nr END FROM chain"),
               {first, last, nextTwice});
}

UpdDbBuilder& UpdDbBuilder::entry(qint32 rezNr, qint32 subNr, int eintrag) {
    // Schemas 227 and 228 name the recipe and the entry [Rez#] and [Sub#].
    return insert(QStringLiteral("Rezeptdetails"), {{QStringLiteral("RezNr"), rezNr},
                                                    {QStringLiteral("SubNr"), subNr},
                                                    {QStringLiteral("Rez#"), rezNr},
                                                    {QStringLiteral("Sub#"), subNr},
                                                    {QStringLiteral("Gewicht"), qint16(3)},
                                                    {QStringLiteral("Potenz"), qint16(30)},
                                                    {QStringLiteral("Eintrag"), qint16(eintrag)},
                                                    {QStringLiteral("Priorität"), true},
                                                    {QStringLiteral("Farbkennung"), 7}});
}

UpdDbBuilder& UpdDbBuilder::versionPair(qint32 versOld, qint32 versNew) {
    return insert(QStringLiteral("RezeptVersionUpdate"),
                  {{QStringLiteral("VersOld"), versOld}, {QStringLiteral("VersNew"), versNew}});
}

UpdDbBuilder& UpdDbBuilder::proRecipeColumns() {
    // These columns exist only after the ALTER, so the cached column set of Rezept is now stale.
    run(QStringLiteral("ALTER TABLE Rezept ADD COLUMN MK_Schema_ID TEXT(100)"));
    run(QStringLiteral("ALTER TABLE Rezept ADD COLUMN PatInfo LONGTEXT"));
    run(QStringLiteral("ALTER TABLE Rezept ADD COLUMN MedInfo LONGTEXT"));
    // Evicting the cache makes the next insert into Rezept re-read its columns; otherwise the new
    // columns would be silently dropped.
    m_columns.remove(QStringLiteral("Rezept"));
    // Only recipes that already exist get these values; recipes inserted later carry them only if
    // their rows name them.
    return run(QStringLiteral(
        "UPDATE Rezept SET MK_Schema_ID = 'M' || Nr, PatInfo = 'P' || Nr, MedInfo = 'I' || Nr"));
}

UpdDbBuilder& UpdDbBuilder::sequence(qint32 sqzNr, const QString& name, const QList<qint32>& recipes) {
    insert(QStringLiteral("TherapieSequenzen"), {{QStringLiteral("SqzNr"), sqzNr},
                                                 {QStringLiteral("Bezeichnung"), name},
                                                 {QStringLiteral("Typ"), 1}});
    // Position counts from 1 but Parameter from 0, so the first step is position 1 with "P0".
    for (qsizetype i = 0; i < recipes.size(); ++i)
        insert(QStringLiteral("TherapieSequenzDetails"),
               {{QStringLiteral("SqzNr"), sqzNr},
                {QStringLiteral("Rez#"), recipes[i]},
                {QStringLiteral("Position"), qint32(i + 1)},
                {QStringLiteral("Status"), true},
                {QStringLiteral("Dauer"), 60},
                {QStringLiteral("Parameter"), QStringLiteral("P%1").arg(i)}});
    return *this;
}

UpdDbBuilder& UpdDbBuilder::sample() {
    // The blanks around the name are kept on purpose.
    meta(QStringLiteral("  Herbst-Update  "), QStringLiteral("Neue Rezepte"), qint16(1));

    substanceCategory(1, QStringLiteral("Organe"), 0);
    substanceCategory(2, QStringLiteral("Allergene"), 0);
    substanceCategory(3, QStringLiteral("Leber"), 1);
    // Parent 90 is never inserted, which makes this a top category whose parent the update lacks.
    substanceCategory(4, QStringLiteral("Pollen"), 90);
    substance(10, QStringLiteral("Birke"), {4, 1}, QByteArray("K7\x80\xff\x00z", 6));
    substance(11, QStringLiteral("Leberzelle"), {3});
    // Category 99 is never inserted.
    substance(12, QStringLiteral("Quarz"), {99});
    substance(13, QStringLiteral("Ohne"));
    for (qint32 subNr : {10, 12})
        insert(QStringLiteral("Substanz_Log"), {{QStringLiteral("SubNr"), subNr},
                                                {QStringLiteral("Bearbeiter"), QStringLiteral("AB")},
                                                {QStringLiteral("Rescan"), true}});

    for (qint32 atkNr : {10, 12})
        insert(QStringLiteral("ATK"), {{QStringLiteral("ATKNr"), atkNr},
                                       {QStringLiteral("Bezeichnung"), QStringLiteral("ATK %1").arg(atkNr)},
                                       {QStringLiteral("Gruppen_ATK"), false},
                                       {QStringLiteral("Inhalt"), QStringLiteral("10 ml")},
                                       {QStringLiteral("Preis"), 4.5f}});
    insert(QStringLiteral("ATK_Inhaltsstoff"), {{QStringLiteral("InhaltNr"), 100},
                                                {QStringLiteral("Bezeichnung"), QStringLiteral("Wasser")},
                                                {QStringLiteral("Giftig"), false}});
    insert(QStringLiteral("ATK_Inhaltsstoff"), {{QStringLiteral("InhaltNr"), 101},
                                                {QStringLiteral("Bezeichnung"), QStringLiteral("Quarzstaub")},
                                                {QStringLiteral("Giftig"), true}});
    insert(QStringLiteral("ATK_Inhaltsstoff"),
           {{QStringLiteral("InhaltNr"), 102}, {QStringLiteral("Bezeichnung"), QStringLiteral("Unbenutzt")}});
    // Ingredient 100 belongs to records 10 and 12, ingredient 101 only to 12, and ingredient 102
    // to none.
    for (auto [atkNr, inhaltNr] : {std::pair{10, 100}, {12, 100}, {12, 101}})
        insert(QStringLiteral("ATK_Detail"), {{QStringLiteral("ATKNr"), atkNr},
                                              {QStringLiteral("InhaltNr"), inhaltNr},
                                              {QStringLiteral("Potenz"), QStringLiteral("D6")},
                                              {QStringLiteral("Menge"), 1.5f}});
    insert(QStringLiteral("ATK_Gruppe"), {{QStringLiteral("ATKGrpNr"), 12},
                                          {QStringLiteral("ATKNr"), 10},
                                          {QStringLiteral("Hinweis"), QStringLiteral("Gruppe")},
                                          {QStringLiteral("ID"), 1}});
    insert(QStringLiteral("ATK_BR"), {{QStringLiteral("ATKNr"), 12},
                                      {QStringLiteral("RezNr"), 20},
                                      {QStringLiteral("Bemerkung"), QStringLiteral("passt")}});
    for (qint32 bqid : {1, 2})
        insert(QStringLiteral("Bezugsquelle"),
               {{QStringLiteral("BQID"), bqid},
                {QStringLiteral("Bezugsquelle"), QStringLiteral("Apotheke %1").arg(bqid)}});

    recipeCategory(5, QStringLiteral("Standard"), 0);
    recipeCategory(6, QStringLiteral("Alt"), 0);
    recipeCategory(8, QStringLiteral("Spezial"), 5);
    recipeCategory(9, QStringLiteral("Fremd"), 77);
    recipe(20, QStringLiteral("Basis"), {5}, 0, 0, QStringLiteral("S1"), QByteArray("REZ\x01\x80", 5));
    recipe(21, QStringLiteral("Kombi"), {8}, 20, 22);
    // Category 55 is never inserted.
    recipe(22, QStringLiteral("Dritte"), {55});
    // This recipe names itself as its first part.
    recipe(23, QStringLiteral("Kreis"), {}, 23, 20);
    // The third argument, 1, makes recipe 20 an entry of recipe 21, rather than a substance.
    entry(20, 10).entry(20, 11).entry(21, 20, 1).entry(21, 12).entry(22, 13);
    versionPair(15, 20).versionPair(16, 20).versionPair(17, 21);
    for (const char* id : {"S1", "S2"})
        insert(QStringLiteral("RezeptApplikatorSchema"),
               {{QStringLiteral("SchemaID"), QString::fromLatin1(id)},
                {QStringLiteral("Beschreibungstext"),
                 QStringLiteral("Schema %1").arg(QString::fromLatin1(id))}});

    sequence(30, QStringLiteral("Morgens"), {20, 21});
    sequence(31, QStringLiteral("Abends"));
    return *this;
}

QByteArray UpdDbBuilder::storedFile(const QByteArray& fileBytes) {
    // The encoding comes entirely from modDBextractFiles::encode, so the fixture files match what
    // that code stores.
    return modDBextractFiles::encode(fileBytes);
}
