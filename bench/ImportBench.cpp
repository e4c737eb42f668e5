/*
 * Builds a synthetic update database and a product database under a private machine root, then
 * imports the update into the product in one of two ways: through the program's own import
 * classes, or through Baseline, a hand-written SQLite merge. ImportMachine's constructor sets the
 * root, creates the workgroup and writes the update once. Before each import, emptyProduct or
 * filledProduct must prepare the product; productSummary then counts the resulting rows and files.
 * Baseline reads the update through a read-only handle and writes the product inside one
 * transaction, which count() splits every 2000 counted rows. Its choice of tables, columns and
 * counting follows both the update's schema number and the product's.
 */
#include "ImportBench.h"

#include "RawStatement.h"

#include "builders/DbBuilder.h"
#include "core/clsRegistry.h"
#include "core/modDBextractFiles.h"
#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/Cp1252.h"
#include "platform/MachineRoot.h"
#include "platform/PathNames.h"
#include "productdb/clsDBgeneric.h"
#include "updatedb/clsUpdDBgeneric.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Each generated recipe gets this many entries, and the number also spreads their substance
// numbers in buildUpdate.
constexpr int kEntries = 10;
// Length in bytes of every generated file before modDBextractFiles::encode turns it into a stored
// field.
constexpr int kFileSize = 2048;
// Flat categories per tree; assignments use 1 + n % kCategories, so record 10 lands in category 1
// and record 1 in category 2.
constexpr int kCategories = 10;
// count() commits and begins a new transaction each time the counted total reaches a multiple of
// this.
constexpr int kBatch = 2000;
constexpr int kIngredientsPerRecord = 3;
// Size of the common ingredient stock; a record's parts wrap modulo this, so record 333 uses
// ingredients 1000, 1 and 2.
constexpr int kIngredients = 1000;
// The import writes over rows and files that are there, as the program's import does by default.
constexpr bool kOverwriteFiles = true;

// Byte i is (n*31 + i*7) & 0xff, so file 1 begins 31, 38, 45 and files of different n differ at
// equal length.
QByteArray fileBytes(int n) {
    QByteArray b(kFileSize, '\0');
    for (int i = 0; i < kFileSize; ++i)
        b[i] = char((n * 31 + i * 7) & 0xff);
    return b;
}

// The byte of every 16-bit unit of a stored file: its Windows-1252 byte, "?" where it has none.
const std::vector<char>& unitBytes() {
    // Filled once on first call; its 65536 entries cover every value two stored bytes can form, so
    // writeStoredFile indexes it without a range check.
    static const std::vector<char> table = [] {
        std::vector<char> t(0x10000);
        for (char32_t unit = 0; unit < 0x10000; ++unit) {
            const int b = Cp1252::byteOf(unit);
            // A negative result from Cp1252::byteOf marks a unit with no byte and is stored as
            // '?'.
            t[unit] = static_cast<char>(b < 0 ? '?' : b);
        }
        return t;
    }();
    return table;
}

// Formats each name with the pattern and joins the results, e.g. {"A","B"} with "[%1]=?" and " AND
// " gives "[A]=? AND [B]=?".
QByteArray joined(const QStringList& names, const QString& pattern, const QString& separator) {
    QStringList parts;
    for (const QString& name : names)
        parts << pattern.arg(name);
    return parts.join(separator).toUtf8();
}

// The baseline's work on one machine: both databases open, one transaction committed every
// 2000 counted rows as the writers of the product's schema count them (230 and older: never).
class Baseline {
public:
    // m_schema is the update's schema and m_product the product's. The three flags come from
    // m_product alone: product 229 gives legacy, a registry reset and no version pairs, while
    // product 233 gives none of the three and keeps the pairs.
    explicit Baseline(ImportMachine& m)
        : m_machine(m), m_schema(m.size().schema), m_product(m.size().productSchema()),
          m_legacy(m_product <= 230), m_registryReset(m_product == 229 || m_product == 103),
          m_versionPairs(m_product != 229 && m_product != 228 && m_product != 103) {
        // The account check runs against the workgroup file mapped under the machine root.
        const QString wg = ImportMachine::native(m.workgroup);
        // Each database open checks the account, as the program's opens do.
        for (int open = 0; open < 2; ++open) {
            // A refused account throws before either database is opened.
            if (!Workgroup::verify(wg, m.account.user, m.account.password))
                throw std::runtime_error("account refused");
        }
        // The update is opened read-only and the product writable; both handles stay members so
        // the raw pointers u and p stay valid for the Baseline's lifetime.
        m_updateHandle = SqliteHandle::open(ImportMachine::native(m.update), SqliteHandle::Access::ReadOnly);
        m_productHandle = SqliteHandle::open(ImportMachine::native(m.product));
        u = m_updateHandle->db();
        p = m_productHandle->db();
        // Both schema numbers, as the facades read them when they open.
        for (sqlite3* db : {u, p}) {
            // The value is stepped to and discarded; only the cost of the read matches the
            // program's opens.
            Stmt version(db, "SELECT DB FROM Ordinationsdaten");
            version.step();
        }
    }

    // One transaction begun here spans the whole import except where count() commits and reopens
    // it. The steps run in a fixed order: categories, substances (with ATK for some products),
    // recipe categories, recipes, recipe assignments, sequences, and finally the registry reset or
    // table clean-up with the commit.
    void run() {
        exec(p, QStringLiteral("BEGIN"));
        // Schema 103 has no substance categories; schema 228 keeps both trees as chains.
        if (m_product == 228)
            chainedCategories("Kategoriebeschreibung");
        else if (m_product != 103)
            categories("Kategoriebeschreibung");
        substances();
        // This test reads the update's schema, not the product's, as do the other m_schema tests.
        if (m_schema == 235)
            keyedRows("Substanz_Log", 1,
                      {"SubNr", "Datum", "Bearbeiter", "Quelle", "Beschreibung", "Rescan", "PassiveAmp"},
                      true);
        // Schemas 232, 229 and 103 write the ATK rows with the first substance, uncounted.
        if (!atkWithFirstSubstance())
            atk(true);
        if (m_product == 103 || m_product == 228)
            chainedCategories("RezeptKategorien");
        else
            categories("RezeptKategorien");
        recipes();
        // Keyed on Nr and KategorieNr, so one recipe may sit in several categories.
        keyedRows("RezeptKategorieDetails", 2, {"Nr", "KategorieNr", "Reihenfolge", "Priorität"}, true);
        // Update schema 235 carries steps with a Parameter column; sequences() replaces a
        // sequence's steps wholesale instead of merging them row by row.
        if (m_schema == 235) {
            keyedRows("RezeptApplikatorSchema", 1, {"SchemaID", "Beschreibungstext"}, true);
            sequences();
        } else if (m_product != 103) {
            // Sequences and their steps merged one by one, the kind from 233 on.
            keyedRows("TherapieSequenzen", 1,
                      m_schema == 233 ? QStringList{"SqzNr", "Bezeichnung", "Typ"}
                                      : QStringList{"SqzNr", "Bezeichnung"},
                      false);
            // Steps are keyed on SqzNr and Rez#, neither path counted toward the batch commit.
            keyedRows("TherapieSequenzDetails", 2, {"SqzNr", "Rez#", "Position", "Status", "Dauer"}, false);
        }
        // Products 229 and 103 take this path and never run the DELETE statement below.
        if (m_registryReset) {
            // The product rebuilds its runtime data when the registry says so; 229 empties the tables
            // when the value does not read back.
            const clsRegistry reg;
            const QString key = m_product == 229
                                    ? QStringLiteral("Software\\TalvoSysteme\\Lumora\\General")
                                    : QStringLiteral("Software\\TalvoSysteme\\Lumora_Pro\\General");
            // The write must report the value stored, or the import fails before committing.
            if (!reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, QStringLiteral("Reset"), 1,
                                   QStringLiteral("1"))
                     .stored())
                throw std::runtime_error("Reset not written");
            // Only product 229 reads the value back and compares it with "1"; 103 trusts the
            // write.
            if (m_product == 229 &&
                reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, QStringLiteral("Reset")) != u"1")
                throw std::runtime_error("Reset not written");
            // The commit here ends the last open transaction; returning skips the table deletes.
            exec(p, QStringLiteral("COMMIT"));
            return;
        }
        // The four deletes and the commit share one exec, so they belong to the import's last
        // transaction.
        exec(p, QStringLiteral("DELETE FROM k1; DELETE FROM s1; DELETE FROM rk1; DELETE FROM r1; COMMIT"));
    }

private:
    // True for product 232 and for every product of schema 230 or older.
    bool atkWithFirstSubstance() const { return m_product == 232 || m_legacy; }

    // The ATK records with their ingredients, ingredient lists, groups, recipe remarks and, from
    // schema 233 on, sources of supply and the groups' special dosage. Schemas 230 and older write
    // no ingredients and the groups without their number; all but 230 the records without
    // contents and price.
    void atk(bool counted) {
        // Legacy products pass false for every table here, ignoring the counted argument, so none
        // of these rows advance the batch count.
        if (m_legacy) {
            QStringList records = {"ATKNr",        "Bezeichnung",        "Beschreibung",
                                   "Dosierung",    "Verpackungseinheit", "Apothekenhinweis",
                                   "Bezugsquelle", "Gruppen_ATK",        "ATK_Typ",
                                   "Abkuerzung"};
            // Product 230 is the only legacy schema whose records carry contents and price.
            if (m_product == 230)
                records << "Inhalt"
                        << "Preis";
            keyedRows("ATK", 1, records, false);
            keyedRows("ATK_Detail", 2, {"ATKNr", "InhaltNr", "Potenz", "Menge", "Einheit", "Typ"}, false);
            keyedRows("ATK_Gruppe", 2, {"ATKGrpNr", "ATKNr", "Hinweis"}, false);
            keyedRows("ATK_BR", 2, {"ATKNr", "RezNr", "Bemerkung"}, false);
            return;
        }
        // Tested on the update schema: any update other than 232 adds the groups' special dosage
        // and the Bezugsquelle table.
        const bool later = m_schema != 232;
        keyedRows("ATK", 1,
                  {"ATKNr", "Bezeichnung", "Beschreibung", "Dosierung", "Verpackungseinheit",
                   "Apothekenhinweis", "Bezugsquelle", "Gruppen_ATK", "ATK_Typ", "Abkuerzung", "Inhalt",
                   "Preis"},
                  counted);
        keyedRows("ATK_Inhaltsstoff", 1, {"InhaltNr", "Bezeichnung", "Typ", "Giftig"}, counted);
        keyedRows("ATK_Detail", 2, {"ATKNr", "InhaltNr", "Potenz", "Menge", "Einheit", "Typ"}, counted);
        QStringList groups = {"ATKGrpNr", "ATKNr", "Hinweis", "ID"};
        if (later)
            groups << "Dosierung_speziell";
        keyedRows("ATK_Gruppe", 2, groups, counted);
        keyedRows("ATK_BR", 2, {"ATKNr", "RezNr", "Bemerkung"}, counted);
        if (later)
            keyedRows("Bezugsquelle", 1, {"BQID", "Bezugsquelle"}, counted);
    }

    // With product 233, the 2000th, 4000th and later counted rows commit and begin again; legacy
    // products skip the increment entirely, so m_counted stays 0.
    void count() {
        if (!m_legacy && ++m_counted % kBatch == 0)
            exec(p, QStringLiteral("COMMIT; BEGIN"));
    }

    // Every row of a table of the update into the table of the same name in the product: looked up
    // by its key columns (the first `keys`), then added or written over.
    void keyedRows(const char* tableName, int keys, const QStringList& columns, bool counted) {
        const QString table = QString::fromLatin1(tableName);
        const int n = int(columns.size());
        // The first keys columns form the match; e.g. keys 2 of {ATKNr, RezNr, Bemerkung} gives
        // keys {ATKNr, RezNr} and values {Bemerkung}.
        const QStringList keyColumns = columns.mid(0, keys);
        const QStringList valueColumns = columns.mid(keys);
        Stmt from(u, "SELECT " + joined(columns, QStringLiteral("[%1]"), QStringLiteral(", ")) + " FROM [" +
                         table.toUtf8() + "]");
        // Shared by seek and update, so both match the same key columns in the same order.
        const QByteArray where =
            " WHERE " + joined(keyColumns, QStringLiteral("[%1]=?"), QStringLiteral(" AND "));
        Stmt seek(p, "SELECT 1 FROM [" + table.toUtf8() + "]" + where);
        Stmt insert(p, "INSERT INTO [" + table.toUtf8() + "] (" +
                           joined(columns, QStringLiteral("[%1]"), QStringLiteral(", ")) + ") VALUES (" +
                           QByteArray("?, ").repeated(n - 1) + "?)");
        // For ATK_BR this reads "UPDATE [ATK_BR] SET [Bemerkung]=? WHERE [ATKNr]=? AND [RezNr]=?".
        // A table whose columns are all keys sets its keys to themselves instead of producing an
        // empty SET.
        Stmt update(p, "UPDATE [" + table.toUtf8() + "] SET " +
                           joined(valueColumns.isEmpty() ? keyColumns : valueColumns,
                                  QStringLiteral("[%1]=?"), QStringLiteral(", ")) +
                           where);
        // Values pass straight from the update's row to the product's statements as sqlite3_value,
        // keeping their stored types.
        while (from.step()) {
            for (int k = 0; k < keys; ++k)
                seek.bind(k + 1, sqlite3_column_value(from.get(), k));
            // A missing key inserts every column; a present one rewrites the value columns.
            if (!seek.found()) {
                for (int c = 0; c < n; ++c)
                    insert.bind(c + 1, sqlite3_column_value(from.get(), c));
                insert.run();
            } else {
                // Parameters are bound in statement order: value columns first, then the keys for
                // WHERE. In the ATK_BR example, Bemerkung goes to 1, ATKNr to 2 and RezNr to 3.
                // With no value columns, first 0 binds all columns and then the keys again.
                const int first = valueColumns.isEmpty() ? 0 : keys;
                int at = 1;
                for (int c = first; c < n; ++c)
                    update.bind(at++, sqlite3_column_value(from.get(), c));
                for (int k = 0; k < keys; ++k)
                    update.bind(at++, sqlite3_column_value(from.get(), k));
                update.run();
            }
            // Counted tables feed the batch commit once per row, whether inserted or updated.
            if (counted)
                count();
        }
    }

    // A category tree: each category looked up by its number; a new one is placed at its position
    // (the siblings from there on move one on), an existing one written over.
    void categories(const char* tableName) {
        // Columns are read by position: 0 KatNr, 5 KatNr_Previous, 6 KatNr_Parent, 9 AutoSortieren
        // when present.
        const QByteArray table = tableName;
        // The trees of schema 235 have the sorting switch.
        const bool autoSort = m_schema == 235;
        // Ten columns when the update's trees have AutoSortieren, nine otherwise; every bind loop
        // below stops there.
        const int columns = autoSort ? 10 : 9;
        const QByteArray switchColumn = autoSort ? ", AutoSortieren" : "";
        Stmt from(u, "SELECT KatNr, KatBezeichnung, L, Typ, C, KatNr_Previous, KatNr_Parent, EndKnoten, "
                     "Hinweise" +
                         switchColumn + " FROM " + table);
        Stmt seek(p, "SELECT KatNr_Parent FROM " + table + " WHERE KatNr=?");
        // Finds whether a sibling under the same parent already holds the incoming position.
        Stmt taken(p, "SELECT katnr_previous FROM " + table + " WHERE katnr_parent=? AND katnr_previous=?");
        // Moves that sibling and all later ones one place on, opening the position for the new
        // category.
        Stmt shift(p, "UPDATE " + table +
                          " SET katnr_previous=katnr_previous+1 WHERE katnr_parent=? AND katnr_previous>=?");
        // The products have no index on a category's parent: the baseline makes one for its look-up
        // of the last sibling.
        if (m_product == 229 || m_product == 230)
            exec(p, QStringLiteral("CREATE INDEX %1_Last ON %1 (KatNr_Parent, KatNr_Previous)")
                        .arg(QString::fromLatin1(table)));
        // Highest position under one parent; NULL when the parent has no children yet.
        Stmt last(p, "SELECT max(katnr_previous) FROM " + table + " WHERE katnr_parent=?");
        // Schema 229 reads the position from a field that the updates do not carry: a substance
        // category stands at 0, a recipe category is appended after the last of its parent.
        const bool noPosition = m_product == 229 || m_product == 230;
        // Only the recipe tree of products 229 and 230 appends; their substance tree puts every
        // new category at position 0.
        const bool appended = noPosition && table == "RezeptKategorien";
        Stmt insert(p, "INSERT INTO " + table +
                           " (KatNr, KatBezeichnung, L, Typ, C, KatNr_Previous, KatNr_Parent, EndKnoten, "
                           "Hinweise" +
                           switchColumn + ") VALUES (?,?,?,?,?,?,?,?,?" + (autoSort ? ",?)" : ")"));
        // The update leaves KatNr_Previous alone, so an existing category keeps its position.
        Stmt update(p, "UPDATE " + table +
                           " SET KatBezeichnung=?, L=?, Typ=?, C=?, KatNr_Parent=?, EndKnoten=?, Hinweise=?" +
                           (autoSort ? ", AutoSortieren=?" : "") + " WHERE KatNr=?");
        sqlite3_stmt* in = from.get();
        while (from.step()) {
            seek.bind(1, sqlite3_column_value(in, 0));
            if (!seek.found()) {
                if (noPosition) {
                    int position = 0;
                    if (appended) {
                        last.bind(1, sqlite3_column_value(in, 6));
                        // A parent with no children yields NULL, leaving the position at 0; a
                        // parent whose last child stands at 4 gives 5.
                        if (last.step() && sqlite3_column_type(last.get(), 0) != SQLITE_NULL)
                            position = sqlite3_column_int(last.get(), 0) + 1;
                        last.reset();
                    }
                    for (int c = 0; c < columns; ++c)
                        insert.bind(c + 1, sqlite3_column_value(in, c));
                    // Parameter 6 is KatNr_Previous; binding it again replaces the update's value
                    // with the computed position.
                    insert.bind(6, position).run();
                    continue;
                }
                // Position 0 never shifts siblings; the new category is inserted as it stands.
                if (sqlite3_column_int(in, 5) != 0) {
                    taken.bind(1, sqlite3_column_value(in, 6)).bind(2, sqlite3_column_value(in, 5));
                    if (taken.found()) {
                        // With siblings at 3 and 4 under the same parent, a new category at 3
                        // moves them to 4 and 5 and then takes 3.
                        shift.bind(1, sqlite3_column_value(in, 6)).bind(2, sqlite3_column_value(in, 5));
                        shift.run();
                    }
                }
                for (int c = 0; c < columns; ++c)
                    insert.bind(c + 1, sqlite3_column_value(in, c));
                insert.run();
            } else {
                int at = 1;
                // Column 0 (the key) and column 5 (the position) are skipped. Without
                // AutoSortieren, seven values go to 1–7 and the key to 8; with it, eight values
                // and the key to 9.
                for (int c : {1, 2, 3, 4, 6, 7, 8, 9})
                    if (c < columns)
                        update.bind(at++, sqlite3_column_value(in, c));
                update.bind(at, sqlite3_column_value(in, 0));
                update.run();
            }
        }
    }

    // A tree kept as sibling chains (schema 103's recipe tree, both trees of schema 228): each
    // category looked up by its number; a new one is appended to the chain that begins at the
    // predecessor it names, the chain's end found by following the successors with an indexed
    // statement (schema 228 has no index on the predecessor: the baseline makes one).
    void chainedCategories(const char* tableName) {
        // This tree orders the columns with Hinweise before EndKnoten, unlike categories(); the
        // bind lists below follow that order.
        const QByteArray table = tableName;
        // Created inside the transaction, before the walking statement is prepared.
        if (m_product == 228)
            exec(p, QStringLiteral("CREATE INDEX %1_Walk ON %1 (KatNr_Previous)")
                        .arg(QString::fromLatin1(table)));
        Stmt from(
            u, "SELECT KatNr, KatBezeichnung, L, Typ, C, KatNr_Previous, KatNr_Parent, Hinweise, EndKnoten "
               "FROM " +
                   table);
        Stmt seek(p, "SELECT KatNr_Parent FROM " + table + " WHERE KatNr=?");
        // Finds the category naming the given one as predecessor, excluding the category being
        // inserted.
        Stmt next(p, "SELECT KatNr FROM " + table + " WHERE KatNr<>? AND KatNr_Previous=? LIMIT 1");
        Stmt insert(p, "INSERT INTO " + table +
                           " (KatNr, KatBezeichnung, L, Typ, C, KatNr_Previous, "
                           "KatNr_Parent, Hinweise, EndKnoten) VALUES (?,?,?,?,?,?,?,?,?)");
        Stmt update(p, "UPDATE " + table +
                           " SET KatBezeichnung=?, L=?, Typ=?, C=?, KatNr_Parent=?, "
                           "Hinweise=?, EndKnoten=? WHERE KatNr=?");
        sqlite3_stmt* in = from.get();
        // Cleared for each new category; it ends the walk when the successor chain loops back to a
        // number already visited.
        QSet<int> reached;
        while (from.step()) {
            const int key = sqlite3_column_int(in, 0);
            seek.bind(1, key);
            if (seek.found()) {
                int at = 1;
                // The position (column 5) is not rewritten for an existing category.
                for (int c : {1, 2, 3, 4, 6, 7, 8})
                    update.bind(at++, sqlite3_column_value(in, c));
                update.bind(at, key).run();
                continue;
            }
            for (int c = 0; c < 9; ++c)
                insert.bind(c + 1, sqlite3_column_value(in, c));
            // A predecessor of 0 or less inserts the category with the update's value unchanged.
            int last = sqlite3_column_int(in, 5);
            if (last > 0) {
                reached = {last};
                // With 101 naming none and 102 naming 101 in the product, a new 103 naming 101
                // walks 101 → 102, finds nothing naming 102, and is stored naming 102. Each insert
                // walks the whole chain so far.
                for (;;) {
                    next.bind(1, key).bind(2, last);
                    const bool more = next.step();
                    const int n = more ? sqlite3_column_int(next.get(), 0) : 0;
                    next.reset();
                    // Stops at the chain's end, or at a number already reached in this walk.
                    if (!more || reached.contains(n))
                        break;
                    reached.insert(n);
                    last = n;
                }
                insert.bind(6, last);
            }
            insert.run();
        }
    }

    // The file names of a folder without regard to case, listed once.
    static QSet<QString> listing(const QString& nativeFolder) {
        // Hidden and system files are included, and names are lower-cased so that membership tests
        // ignore case.
        QSet<QString> names;
        for (const QString& name :
             QDir(nativeFolder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort))
            names.insert(name.toLower());
        return names;
    }

    // A stored file (each byte as a 16-bit unit) decoded into a buffer of its final size and
    // written out; an empty field writes no file.
    void writeStoredFile(const QString& nativePath, sqlite3_stmt* row, int column) {
        // The field holds two bytes per unit, low byte first; a NULL or empty field returns before
        // any file is opened, leaving an existing file untouched.
        const auto* stored = static_cast<const unsigned char*>(sqlite3_column_blob(row, column));
        const int size = sqlite3_column_bytes(row, column);
        if (size <= 0)
            return;
        const std::vector<char>& table = unitBytes();
        // A 4096-byte field gives a 2048-byte file; an odd trailing byte is dropped by both the
        // halving and the loop bound.
        m_buffer.resize(size / 2);
        char* out = m_buffer.data();
        for (int i = 0; i + 1 < size; i += 2)
            *out++ = table[stored[i] | (stored[i + 1] << 8)];
        QFile file(nativePath);
        // A failed open or a short write throws, aborting the import inside its open transaction.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(m_buffer.data(), qint64(m_buffer.size())) != qint64(m_buffer.size()))
            throw std::runtime_error("file not written");
    }

    // Merges substances by SubNr and writes each one's file before its category assignments;
    // SubFile (column 7) goes only to the file, never to the product row.
    void substances() {
        const QString folder = ImportMachine::native(m_machine.substanceFolder);
        QSet<QString> files = listing(folder);
        Stmt from(u, "SELECT SubNr, SubID, SubBezeichnung, Intern, SubTyp, HinwBezeichnung, Flags, SubFile "
                     "FROM Substanzbeschreibung");
        Stmt seek(p, "SELECT 1 FROM Substanzbeschreibung WHERE SubNr=?");
        Stmt insert(p, "INSERT INTO Substanzbeschreibung (SubNr, SubID, SubBezeichnung, Intern, SubTyp, "
                       "HinwBezeichnung, Flags) VALUES (?,?,?,?,?,?,?)");
        Stmt update(p, "UPDATE Substanzbeschreibung SET SubID=?, SubBezeichnung=?, Intern=?, SubTyp=?, "
                       "HinwBezeichnung=?, Flags=? WHERE SubNr=?");
        Stmt categoriesOf(u, "SELECT KategorieNr, Reihenfolge FROM [Substanz/Kategorie] WHERE Nr=?");
        // Schema 232 counts the substances only, and writes the ATK rows with the first one; schema
        // 103 writes neither files nor assignments, and has no assignment table.
        const bool assignmentsCounted = m_product != 232;
        // Cleared after the first substance, so ATK rows are written exactly once, right after
        // that substance's file and before its assignments.
        bool atkPending = atkWithFirstSubstance();
        const bool filesAndAssignments = m_product != 103;
        // Product 103 gets null statements; they are dereferenced only on paths that check
        // filesAndAssignments first.
        const auto onProduct = [&](const char* sql) {
            return filesAndAssignments ? std::make_unique<Stmt>(p, sql) : nullptr;
        };
        const auto assigned = onProduct("SELECT Nr FROM [Substanz/Kategorie] WHERE Nr=? AND KategorieNr=?");
        const auto assign =
            onProduct("INSERT INTO [Substanz/Kategorie] (Nr, KategorieNr, Reihenfolge) VALUES (?,?,?)");
        const auto reassign = onProduct("UPDATE [Substanz/Kategorie] SET Nr=?, KategorieNr=?, Reihenfolge=? "
                                        "WHERE Nr=? AND KategorieNr=?");
        sqlite3_stmt* in = from.get();
        while (from.step()) {
            const int n = sqlite3_column_int(in, 0);
            seek.bind(1, n);
            if (!seek.found()) {
                for (int c = 0; c < 7; ++c)
                    insert.bind(c + 1, sqlite3_column_value(in, c));
                insert.run();
            } else {
                for (int c = 1; c < 7; ++c)
                    update.bind(c, sqlite3_column_value(in, c));
                update.bind(7, n).run();
            }
            if (filesAndAssignments) {
                // File names come from SubID (column 1), e.g. S12 gives S12.k7s.
                const QString id =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(in, 1)));
                const QString name = id + QStringLiteral(".k7s");
                // An ID that PathNames rejects throws rather than writing outside the folder.
                if (!PathNames::isSafeFileName(name))
                    throw std::runtime_error("unsafe SubID");
                // With kOverwriteFiles set, every substance's file is written; otherwise only
                // names missing from the listing would be.
                if (!files.contains(name.toLower()) || kOverwriteFiles) {
                    writeStoredFile(folder + u'/' + name, in, 7);
                    // Recorded in the listing so a later substance with the same name counts as
                    // present.
                    files.insert(name.toLower());
                }
            }
            if (atkPending) {
                atkPending = false;
                atk(false);
            }
            // Product 103 counts each substance once and skips assignments.
            if (!filesAndAssignments) {
                count();
                continue;
            }
            categoriesOf.bind(1, n);
            while (categoriesOf.step()) {
                sqlite3_stmt* c = categoriesOf.get();
                assigned->bind(1, n).bind(2, sqlite3_column_value(c, 0));
                if (!assigned->found()) {
                    assign->bind(1, n)
                        .bind(2, sqlite3_column_value(c, 0))
                        .bind(3, sqlite3_column_value(c, 1));
                    assign->run();
                } else {
                    reassign->bind(1, n)
                        .bind(2, sqlite3_column_value(c, 0))
                        .bind(3, sqlite3_column_value(c, 1));
                    // The update rewrites the row's own keys with identical values, so only
                    // Reihenfolge changes.
                    reassign->bind(4, n).bind(5, sqlite3_column_value(c, 0)).run();
                }
                if (assignmentsCounted)
                    count();
            }
            // Reset before the next substance so categoriesOf can be bound and stepped again.
            categoriesOf.reset();
            // Each substance is counted after its assignments, so product 233 counts one row per
            // substance plus one per assignment.
            count();
        }
    }

    // Merges recipes by Nr, writes each recipe's file, then its entries and first version pair,
    // counting as the product's schema requires.
    void recipes() {
        const QString folder = ImportMachine::native(m_machine.recipeFolder);
        QSet<QString> files = listing(folder);
        // Which recipes have entries in the product, read once.
        QSet<int> withEntries;
        {
            // Recipe numbers that already have entries in the product, read once before any recipe
            // is written and kept current below.
            Stmt stored(p, "SELECT DISTINCT [Rez#] FROM Rezeptdetails");
            while (stored.step())
                withEntries.insert(sqlite3_column_int(stored.get(), 0));
        }
        // The professional line's recipes have fields of their own; entries have a colour mark from
        // schema 232 on, except in the older products.
        QStringList columns = {"Nr",
                               "Bezeichnung",
                               "Typ",
                               "Druckbezeichnung",
                               "Therapiebezeichnung",
                               "Art",
                               "DruckrezeptID",
                               "Hinweise",
                               "Nr_A",
                               "Nr_P",
                               "Druck_Ignorieren",
                               "Flags"};
        // Product 103 reads MK_Schema_ID in place of Druckbezeichnung and adds PatInfo and MedInfo
        // before Flags: 14 fields instead of 12.
        if (m_product == 103) {
            columns[3] = QStringLiteral("MK_Schema_ID");
            columns.insert(11, QStringLiteral("PatInfo"));
            columns.insert(12, QStringLiteral("MedInfo"));
        }
        const int fields = int(columns.size());
        const QByteArray list = joined(columns, QStringLiteral("%1"), QStringLiteral(", "));
        // RezFile is selected after the listed fields, so its index equals fields: 12, or 14 for
        // product 103.
        Stmt from(u, "SELECT " + list + ", RezFile FROM Rezept");
        Stmt seek(p, "SELECT 1 FROM Rezept WHERE Nr=?");
        Stmt insert(p, "INSERT INTO Rezept (" + list + ") VALUES (" + QByteArray("?, ").repeated(fields - 1) +
                           "?)");
        // Fields 1 to fields−1 bind to 1 to fields−1, and the key binds to fields for WHERE.
        Stmt update(p, "UPDATE Rezept SET " +
                           joined(columns.mid(1), QStringLiteral("%1=?"), QStringLiteral(", ")) +
                           " WHERE Nr=?");
        QStringList entryColumns = {
            "RezNr",     "SubNr",       "Gewicht", "Potenz",    "Potenzakkord",    "Nosode",     "Inversion",
            "Rezepttyp", "Reihenfolge", "Eintrag", "Priorität", "ProvDeaktiviert", "Farbkennung"};
        // Legacy products drop Farbkennung, leaving 12 entry columns.
        if (m_legacy)
            entryColumns.removeLast();
        const int entryFields = int(entryColumns.size());
        // The same columns under the product's names, whose first two differ from the update's.
        QStringList productEntryColumns = entryColumns;
        productEntryColumns[0] = QStringLiteral("[Rez#]");
        productEntryColumns[1] = QStringLiteral("[Sub#]");
        Stmt entries(u, "SELECT " + joined(entryColumns, QStringLiteral("%1"), QStringLiteral(", ")) +
                            " FROM Rezeptdetails WHERE RezNr=?");
        Stmt removeEntries(p, "DELETE FROM Rezeptdetails WHERE [Rez#]=?");
        Stmt entrySeek(p, "SELECT 1 FROM Rezeptdetails WHERE [Rez#]=? AND [Sub#]=?");
        Stmt entryUpdate(p, "UPDATE Rezeptdetails SET " +
                                joined(productEntryColumns, QStringLiteral("%1=?"), QStringLiteral(", ")) +
                                " WHERE [Rez#]=? AND [Sub#]=?");
        Stmt insertEntry(p, "INSERT INTO Rezeptdetails (" +
                                joined(productEntryColumns, QStringLiteral("%1"), QStringLiteral(", ")) +
                                ") VALUES (" + QByteArray("?, ").repeated(entryFields - 1) + "?)");
        // Schemas 229 and 103 write no version pairs.
        std::unique_ptr<Stmt> pairOf, pairSeek, pairInsert, pairUpdate;
        // Prepared only for products that keep version pairs; pairOf stays null otherwise, which
        // ends each recipe's work after its entries.
        if (m_versionPairs) {
            pairOf = std::make_unique<Stmt>(
                u, "SELECT VersOld, VersNew FROM RezeptVersionUpdate WHERE RezeptVersionUpdate.VersNew=?");
            pairSeek = std::make_unique<Stmt>(p, "SELECT 1 FROM RezeptVersionUpdate WHERE VersOld=?");
            pairInsert =
                std::make_unique<Stmt>(p, "INSERT INTO RezeptVersionUpdate (VersOld, VersNew) VALUES (?,?)");
            pairUpdate = std::make_unique<Stmt>(
                p, "UPDATE RezeptVersionUpdate SET VersOld=?, VersNew=? WHERE VersOld=?");
        }
        sqlite3_stmt* in = from.get();
        while (from.step()) {
            const int n = sqlite3_column_int(in, 0);
            seek.bind(1, n);
            if (!seek.found()) {
                for (int c = 0; c < fields; ++c)
                    insert.bind(c + 1, sqlite3_column_value(in, c));
                insert.run();
            } else {
                for (int c = 1; c < fields; ++c)
                    update.bind(c, sqlite3_column_value(in, c));
                update.bind(fields, n).run();
            }
            // Schema 228 names a recipe's file by its number alone.
            const QString name = (m_product == 228 ? QString() : QStringLiteral("E")) + QString::number(n) +
                                 QStringLiteral(".k7r");
            if (!files.contains(name.toLower()) || kOverwriteFiles) {
                writeStoredFile(folder + u'/' + name, in, fields);
                files.insert(name.toLower());
            }
            count();
            entries.bind(1, n);
            // Tested on the update schema, so the replacement path depends on the update, not the
            // product.
            if (m_schema == 235) {
                // The entries replace the recipe's entries in the product; they are not counted.
                if (withEntries.contains(n)) {
                    removeEntries.bind(1, n).run();
                    withEntries.remove(n);
                }
                while (entries.step()) {
                    // Binds a fixed 13 columns, the full non-legacy entry width.
                    for (int c = 0; c < 13; ++c)
                        insertEntry.bind(c + 1, sqlite3_column_value(entries.get(), c));
                    insertEntry.run();
                    // Marks the recipe as having entries again once at least one was inserted.
                    withEntries.insert(n);
                }
            } else {
                // Merged one by one, each counted.
                while (entries.step()) {
                    sqlite3_stmt* e = entries.get();
                    entrySeek.bind(1, sqlite3_column_value(e, 0)).bind(2, sqlite3_column_value(e, 1));
                    // The match on (Rez#, Sub#) decides whether the row's columns go to the update
                    // or the insert statement.
                    Stmt& write = entrySeek.found() ? entryUpdate : insertEntry;
                    for (int c = 0; c < entryFields; ++c)
                        write.bind(c + 1, sqlite3_column_value(e, c));
                    // The update also needs the key pair for WHERE, at 14 and 15 with 13 columns.
                    if (&write == &entryUpdate)
                        entryUpdate.bind(entryFields + 1, sqlite3_column_value(e, 0))
                            .bind(entryFields + 2, sqlite3_column_value(e, 1));
                    write.run();
                    count();
                }
            }
            entries.reset();
            if (!pairOf)
                continue;
            // The recipe's first version pair.
            pairOf->bind(1, n);
            // Only the first pair whose VersNew is this recipe's number is merged; later pairs of
            // the same recipe are ignored.
            if (pairOf->step()) {
                sqlite3_stmt* pair = pairOf->get();
                pairSeek->bind(1, sqlite3_column_value(pair, 0));
                // Matched on VersOld alone; an existing pair gets its VersNew rewritten.
                if (!pairSeek->found()) {
                    pairInsert->bind(1, sqlite3_column_value(pair, 0))
                        .bind(2, sqlite3_column_value(pair, 1))
                        .run();
                } else {
                    pairUpdate->bind(1, sqlite3_column_value(pair, 0)).bind(2, sqlite3_column_value(pair, 1));
                    pairUpdate->bind(3, sqlite3_column_value(pair, 0)).run();
                }
                count();
            }
            pairOf->reset();
        }
    }

    // The sequences and, for each, its steps replacing the product's.
    void sequences() {
        // Merges sequences by SqzNr and, for each, replaces all of the product's steps with the
        // update's six-column steps, none of them counted.
        Stmt from(u, "SELECT SqzNr, Bezeichnung, Typ FROM TherapieSequenzen");
        Stmt seek(p, "SELECT 1 FROM TherapieSequenzen WHERE SqzNr=?");
        Stmt insert(p, "INSERT INTO TherapieSequenzen (SqzNr, Bezeichnung, Typ) VALUES (?,?,?)");
        Stmt update(p, "UPDATE TherapieSequenzen SET Bezeichnung=?, Typ=? WHERE SqzNr=?");
        Stmt steps(u, "SELECT SqzNr, [Rez#], Position, Status, Dauer, Parameter FROM TherapieSequenzDetails "
                      "WHERE SqzNr=?");
        Stmt removeSteps(p, "DELETE FROM TherapieSequenzDetails WHERE SqzNr=?");
        Stmt insertStep(p, "INSERT INTO TherapieSequenzDetails (SqzNr, [Rez#], Position, Status, Dauer, "
                           "Parameter) VALUES (?,?,?,?,?,?)");
        sqlite3_stmt* in = from.get();
        while (from.step()) {
            const int n = sqlite3_column_int(in, 0);
            seek.bind(1, n);
            if (!seek.found()) {
                for (int c = 0; c < 3; ++c)
                    insert.bind(c + 1, sqlite3_column_value(in, c));
                insert.run();
            } else {
                update.bind(1, sqlite3_column_value(in, 1))
                    .bind(2, sqlite3_column_value(in, 2))
                    .bind(3, n)
                    .run();
            }
            // The delete runs for every sequence, new or existing, before the update's steps are
            // inserted.
            removeSteps.bind(1, n).run();
            steps.bind(1, n);
            while (steps.step()) {
                for (int c = 0; c < 6; ++c)
                    insertStep.bind(c + 1, sqlite3_column_value(steps.get(), c));
                insertStep.run();
            }
            steps.reset();
        }
    }

    ImportMachine& m_machine;
    // The update's schema number, taken from the machine's size.
    int m_schema;
    // The product's schema number, from productSchema(); the two may differ.
    int m_product;
    bool m_legacy;        // schema 230 or older: no batch commit, fewer ATK and entry fields
    bool m_registryReset; // 229 and 103: the runtime data is reset through the registry
    // False for products 229, 228 and 103.
    bool m_versionPairs;
    std::shared_ptr<SqliteHandle> m_updateHandle;
    std::shared_ptr<SqliteHandle> m_productHandle;
    sqlite3* u = nullptr;
    sqlite3* p = nullptr;
    // Rows counted so far across all tables; count() divides it by kBatch.
    int m_counted = 0;
    // Reused by every writeStoredFile call, resized to each file's length.
    std::vector<char> m_buffer;
};

} // namespace

// Sets the machine root to the private directory first, because every native() path below resolves
// under it. It then writes the update once and stores its size on disk.
ImportMachine::ImportMachine(ImportSize size) : m_size(size) {
    MachineRoot::setRootDir(m_dir.path());
    // The data folder is created under the root before the workgroup file is placed there.
    QDir().mkpath(native(QStringLiteral("C:\\Lumora\\Daten")));
    // The workgroup holds the single account both import paths sign in with.
    Workgroup::create(native(workgroup), {account});
    buildUpdate();
    m_updateBytes = QFileInfo(native(update)).size();
}

// Maps a Windows-style path onto the directory set as machine root.
QString ImportMachine::native(const QString& windowsPath) {
    return MachineRoot::toNative(windowsPath);
}

// Writes the whole update inside one transaction. It holds categories, substances with category
// assignments, recipes with ten entries and a category each, and ATK records, all sized by m_size.
void ImportMachine::buildUpdate() {
    const int schema = m_size.schema;
    auto h = SqliteHandle::open(DbBuilder::createFromSchema(update, QStringLiteral("updatedb"), schema));
    sqlite3* db = h->db();
    // The version row stores the schema negated, e.g. -235 for schema 235.
    exec(db, QStringLiteral("BEGIN; INSERT INTO Ordinationsdaten (DB, UpdName, sprachcode) "
                            "VALUES (-%1, 'Bench', 1);")
                 .arg(schema));
    // A nonzero chainedCategories sets the recipe tree's size; otherwise both trees have the ten
    // flat categories.
    const int recipeCategories = m_size.chainedCategories ? m_size.chainedCategories : kCategories;
    for (int k = 1; k <= std::max(kCategories, recipeCategories); ++k) {
        if (k > kCategories) {
            // Sibling chains of 100, each under a parent of its own; every category names the
            // first of its chain, the first one names none.
            const int first = (k - 1) / 100 * 100 + 1;
            exec(db, QStringLiteral("INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, Hinweise) "
                                    "VALUES (%1, 'R%1', 0, 1, 0, %2, %3, 1, 1, '');")
                         .arg(k)
                         .arg(1000000 + first)
                         .arg(k == first ? 0 : first));
            // The substance tree gets the same chains under parents offset by 2000000 instead.
            if (m_size.chainedSubstanceCategories) {
                exec(db,
                     QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise) "
                                    "VALUES (%1, 'K%1', 0, 1, 0, %2, %3, 1, '');")
                         .arg(k)
                         .arg(2000000 + first)
                         .arg(k == first ? 0 : first));
            }
            continue;
        }
        // Flat categories all hang under parent 0 with KatNr_Previous equal to their own number;
        // update schema 235 adds Translate and AutoSortieren.
        if (schema == 235) {
            exec(db, QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise, [Translate], "
                                    "AutoSortieren) VALUES (%1, 'K%1', 0, 1, 0, 0, %1, 1, '', 0, 0);"
                                    "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, Hinweise, "
                                    "AutoSortieren) VALUES (%1, 'R%1', 0, 1, 0, 0, %1, 1, 1, '', 0);")
                         .arg(k));
        } else {
            exec(db, QStringLiteral("INSERT INTO Kategoriebeschreibung (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Hinweise) "
                                    "VALUES (%1, 'K%1', 0, 1, 0, 0, %1, 1, '');"
                                    "INSERT INTO RezeptKategorien (KatNr, KatBezeichnung, L, Typ, C, "
                                    "KatNr_Parent, KatNr_Previous, EndKnoten, Installiert, Hinweise) "
                                    "VALUES (%1, 'R%1', 0, 1, 0, 0, %1, 1, 1, '');")
                         .arg(k));
        }
    }
    const int substances = m_size.substances;
    Stmt sub(db, "INSERT INTO Substanzbeschreibung (SubNr, SubID, SubFile, SubBezeichnung, Intern, SubTyp, "
                 "HinwBezeichnung, Flags) VALUES (?, ?, ?, ?, 'intern', 1, 'hinweis', 0)");
    // Each substance n gets one assignment, to category 1 + n % kCategories.
    Stmt subCat(db, "INSERT INTO [Substanz/Kategorie] VALUES (?, ?, 1)");
    // With files off nothing is bound, so the cleared parameter stays NULL and the import writes
    // no file for that row.
    const auto bindFile = [&](Stmt& st, int at, int n) {
        if (!m_size.files)
            return;
        // The file's bytes are encoded into the stored form that writeStoredFile decodes.
        const QByteArray stored = modDBextractFiles::encode(fileBytes(n));
        sqlite3_bind_blob(st.get(), at, stored.constData(), int(stored.size()), SQLITE_TRANSIENT);
    };
    for (int n = 1; n <= substances; ++n) {
        const QByteArray id = "S" + QByteArray::number(n);
        const QByteArray name = "Substanz " + QByteArray::number(n);
        sub.bind(1, n);
        sqlite3_bind_text(sub.get(), 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
        bindFile(sub, 3, n);
        sqlite3_bind_text(sub.get(), 4, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sub.run();
        // Clears the file parameter so that, with files off, a previous row's value cannot carry
        // into the next row.
        sqlite3_clear_bindings(sub.get());
        subCat.bind(1, n).bind(2, 1 + n % kCategories).run();
    }
    Stmt rec(db, "INSERT INTO Rezept (Nr, Bezeichnung, Typ, Druckbezeichnung, Therapiebezeichnung, Art, "
                 "DruckrezeptID, Hinweise, Nr_A, Nr_P, Druck_Ignorieren, [Translate], Flags, RezFile) "
                 "VALUES (?, ?, 1, 'druck', NULL, 1, 'id', 'hinweise', 0, 0, 0, 0, 0, ?)");
    // The entries of schema 229 have no colour mark.
    Stmt det(db, schema == 229 ? "INSERT INTO Rezeptdetails VALUES (?, ?, 1, 30, 0, 0, 0, 1, ?, 0, 0, 0)"
                               : "INSERT INTO Rezeptdetails VALUES (?, ?, 1, 30, 0, 0, 0, 1, ?, 0, 0, 0, 0)");
    Stmt recCat(db, "INSERT INTO RezeptKategorieDetails VALUES (?, ?, 1, 0)");
    for (int n = 1; n <= m_size.recipes(); ++n) {
        const QByteArray name = "Rezept " + QByteArray::number(n);
        rec.bind(1, n);
        sqlite3_bind_text(rec.get(), 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        // Recipe files are seeded with n + substances so their contents differ from every
        // substance file.
        bindFile(rec, 3, n + substances);
        rec.run();
        sqlite3_clear_bindings(rec.get());
        // With 100 substances, recipe 3 entry 0 refers to substance 1 + 30 % 100 = 31; the e + 1
        // value fills the ninth column, Reihenfolge.
        for (int e = 0; e < kEntries; ++e)
            det.bind(1, n).bind(2, 1 + (n * kEntries + e) % substances).bind(3, e + 1).run();
        recCat.bind(1, n).bind(2, 1 + n % kCategories).run();
    }
    // The updates for the professional line carry its recipe fields.
    if (m_size.productSchema() == 103) {
        exec(db, QStringLiteral("ALTER TABLE Rezept ADD COLUMN MK_Schema_ID TEXT(100);"
                                "ALTER TABLE Rezept ADD COLUMN PatInfo LONGTEXT;"
                                "ALTER TABLE Rezept ADD COLUMN MedInfo LONGTEXT;"
                                "UPDATE Rezept SET MK_Schema_ID = 'M' || Nr, PatInfo = 'P', MedInfo = 'I';"));
    }
    // ATK records, each with three ingredients of a common stock; those of schema 229 have no
    // contents or price, and come with a group and a remark on a recipe each.
    Stmt record(db, schema == 229 ? "INSERT INTO ATK (ATKNr, Bezeichnung, Gruppen_ATK) VALUES (?, 'ATK', 0)"
                                  : "INSERT INTO ATK (ATKNr, Bezeichnung, Gruppen_ATK, Inhalt, Preis) "
                                    "VALUES (?, 'ATK', 0, '10 ml', 4.5)");
    Stmt group(db, "INSERT INTO ATK_Gruppe (ATKGrpNr, ATKNr, Hinweis) VALUES (?, ?, 'Gruppe')");
    Stmt remark(db, "INSERT INTO ATK_BR (ATKNr, RezNr, Bemerkung) VALUES (?, ?, 'passt')");
    Stmt ingredient(db,
                    "INSERT INTO ATK_Inhaltsstoff (InhaltNr, Bezeichnung, Giftig) VALUES (?, 'Stoff', 0)");
    Stmt part(db, "INSERT INTO ATK_Detail (ATKNr, InhaltNr, Potenz, Menge) VALUES (?, ?, 'D6', 1.5)");
    // The ingredient stock is written only when at least one ATK record will refer to it.
    if (m_size.atkRecords() > 0) {
        for (int i = 1; i <= kIngredients; ++i)
            ingredient.bind(1, i).run();
    }
    for (int n = 1; n <= m_size.atkRecords(); ++n) {
        record.bind(1, n).run();
        for (int i = 0; i < kIngredientsPerRecord; ++i)
            part.bind(1, n).bind(2, 1 + (n * kIngredientsPerRecord + i) % kIngredients).run();
        // Only update schema 229 also writes a group and a remark per record, the remark pointing
        // at recipe 1 + n % recipes.
        if (schema == 229) {
            group.bind(1, 1 + n % kCategories).bind(2, n).run();
            remark.bind(1, n).bind(2, 1 + n % m_size.recipes()).run();
        }
    }
    exec(db, QStringLiteral("COMMIT"));
}

// Replaces the product with a fresh database of the product's schema and empties both file
// folders, so each import starts from the same state.
void ImportMachine::emptyProduct() {
    DbBuilder::createFromSchema(product, QStringLiteral("productdb"), m_size.productSchema());
    for (const QString& f : {substanceFolder, recipeFolder}) {
        QDir(native(f)).removeRecursively();
        QDir().mkpath(native(f));
    }
}

// Leaves the product holding one baseline import, so the next import exercises the update paths
// rather than the insert paths.
void ImportMachine::filledProduct() {
    emptyProduct();
    importByBaseline();
}

// Opens both databases through the program's classes with the machine's account and workgroup; any
// open failure, or an import result other than -1, throws.
void ImportMachine::importByProgram() {
    clsUpdDBgeneric upd;
    if (!upd.open_db(update, account.user, account.password, workgroup))
        throw std::runtime_error("update database does not open");
    clsDBgeneric db;
    if (!db.openDB(product, account.user, account.password, workgroup, substanceFolder, recipeFolder))
        throw std::runtime_error("product database does not open");
    if (db.import(&upd) != -1)
        throw std::runtime_error("import failed");
}

// The Baseline lives only for this call, so its handles and prepared statements are released when
// run() returns or throws.
void ImportMachine::importByBaseline() {
    Baseline(*this).run();
}

// Adds up the row counts of the product's main tables and the files in both folders, read through
// a separate read-only handle.
ImportMachine::Summary ImportMachine::productSummary() const {
    Summary s;
    auto h = SqliteHandle::open(native(product), SqliteHandle::Access::ReadOnly);
    for (const char* table : {"Kategoriebeschreibung", "[Substanz/Kategorie]", "Substanzbeschreibung",
                              "RezeptKategorien", "RezeptKategorieDetails", "Rezept", "Rezeptdetails", "ATK",
                              "ATK_Inhaltsstoff", "ATK_Detail", "ATK_Gruppe", "ATK_BR"}) {
        // Schema 103 has no substance categories.
        if (m_size.productSchema() == 103 && QByteArray(table).contains("Kategorie") &&
            !QByteArray(table).startsWith("Rezept"))
            continue;
        Stmt count(h->db(), QByteArray("SELECT count(*) FROM ") + table);
        count.step();
        s.rows += sqlite3_column_int64(count.get(), 0);
    }
    for (const QString& folder : {substanceFolder, recipeFolder})
        s.files += QDir(native(folder)).entryList(QDir::Files).size();
    return s;
}

// Peak resident set size of this process over its whole life so far, from getrusage, which Linux
// reports in kibibytes; the value never decreases between calls.
long peakResidentKib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
