/*
 * Tests three writer helpers against a product database or an in-memory row set. `BatchCommit`
 * commits every third counted row inside an open transaction. `fileRule` turns a stored long field
 * into a file on disk, depending on whether a file is already present, the overwrite flag and the
 * check flag. `numberKey` accepts numeric keys and faults on anything else. Each case builds its
 * own fixture or row set, so no state carries over between cases.
 */
#include "ProductDbFixture.h"

#include "core/modDBextractFiles.h"
#include "productdb/BatchCommit.h"
#include "productdb/modWriterRules.h"

#include <QFile>

namespace {

// Returns "<missing>" when the file cannot be opened, so an expected value of "<missing>" means
// the rule left no file behind.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// One in-memory row whose long field holds `stored` as a field stores it.
RowSetPtr storedFile(const QByteArray& stored) {
    // The row set lives only in memory, with a single nullable long binary field, which is the
    // shape `fileRule` reads from.
    auto rs = std::make_shared<RowSet>();
    rs->appendField(QStringLiteral("SubFile"), Column::LongVarBinary, 0, Column::Long | Column::MayBeNull);
    rs->open();
    rs->addNew();
    // An empty byte array stands for a null field, which is how the "empty field writes nothing"
    // case reaches the rule.
    rs->field(u"SubFile") = stored.isEmpty() ? Value::null() : Value(stored);
    rs->update();
    // The cursor is put back on the one row so the rule reads that row's field.
    rs->moveFirst();
    return rs;
}

} // namespace

// With a batch size of 3 and a rollback at the end, only rows covered by a commit survive. With 4
// rows, the commit after row 3 keeps 1,2,3 and row 4 is rolled back. With 2 rows nothing was ever
// committed, so the result is empty. With 7 rows, the commits after rows 3 and 6 keep 1 to 6.
TEST(WriterRules, BatchCommitEveryNthCountedRow) {
    struct Case {
        int rows;
        const char* committed; // categories that survive a rollback at the end
    };
    // Each row adds a category; size 3 stands for the writers' 2000.
    const Case cases[] = {{2, ""}, {3, "1,2,3"}, {4, "1,2,3"}, {7, "1,2,3,4,5,6"}};
    for (const Case& c : cases) {
        ProductDbFixture f;
        f.buildProduct(235);
        clsDBgeneric facade;
        ASSERT_TRUE(f.open(facade));
        clsDatabase& db = *facade.db();
        db.begintrans();
        RowSetPtr table = modWriterRules::openForWriting(db, QStringLiteral("Kategoriebeschreibung"));
        BatchCommit batch(db, 3);
        for (int i = 1; i <= c.rows; ++i) {
            table->addNew();
            table->field(u"KatNr") = Value(qint32(i));
            // The row in hand is stored before the commit, so it belongs to the batch.
            batch.count(table.get());
        }
        // The row set is released before the transaction is rolled back.
        table.reset();
        db.rollbacktrans();
        EXPECT_EQ(f.column("SELECT KatNr FROM Kategoriebeschreibung ORDER BY KatNr"), c.committed) << c.rows;
        // `counted()` reports every counted row, whether or not its batch was committed.
        EXPECT_EQ(batch.counted(), c.rows);
    }
}

// The "short field" cases append one byte to a valid encoding. With the check on, the rule returns
// false even though the file still ends up holding "neu", so a false result does not mean nothing
// was written.
TEST(WriterRules, FileRule) {
    TestRoot root;
    const QString path = QStringLiteral("C:\\Lumora\\Substanzen\\A1.k7s");
    const QByteArray full = modDBextractFiles::encode("neu");
    struct Case {
        const char* what;
        const char* present; // nullptr: no file before
        QByteArray stored;
        bool overwritefile;
        bool checked;
        bool result;
        const char* after;
    };
    const Case cases[] = {
        {"missing file is written", nullptr, full, false, true, true, "neu"},
        {"present file stays", "alt", full, false, true, true, "alt"},
        {"present file is replaced", "alt", full, true, true, true, "neu"},
        {"empty field writes nothing", nullptr, {}, true, true, true, "<missing>"},
        {"short field fails when checked", nullptr, full + QByteArray("\x01", 1), true, true, false, "neu"},
        {"short field passes unchecked", nullptr, full + QByteArray("\x01", 1), true, false, true, "neu"},
    };
    root.makeDir("C:\\Lumora\\Substanzen");
    for (const Case& c : cases) {
        // Each case starts without the file, so a file left by the previous case cannot leak into
        // the next one.
        QFile::remove(root.native(path));
        if (c.present)
            root.writeFile(path, c.present);
        const RowSetPtr rs = storedFile(c.stored);
        FileFolder folder;
        EXPECT_EQ(modWriterRules::fileRule(folder, path, *rs, "SubFile", c.overwritefile, c.checked),
                  c.result)
            << c.what;
        EXPECT_EQ(readAll(root.native(path)), c.after) << c.what;
    }
    // A folder that does not exist is a fault of the member.
    const RowSetPtr rs = storedFile(full);
    FileFolder folder;
    // A target folder that does not exist raises a runtime fault instead of returning false.
    EXPECT_NE(ProductDbFixture::faultOf(
                  [&] { modWriterRules::fileRule(folder, "C:\\Fehlt\\A1.k7s", *rs, "SubFile", true, true); }),
              0);
}

// Numeric text and integers pass. A null key raises `InvalidUseOfNull`. Text that is not a number,
// such as the SQL-like string here, raises `TypeMismatch`, so such text never comes out as a key.
TEST(WriterRules, KeysAreNumbersOrFaults) {
    auto rs = std::make_shared<RowSet>();
    rs->appendField(QStringLiteral("SubNr"), Column::VarChar, 20, Column::MayBeNull);
    rs->open();
    const struct {
        Value value;
        int fault;
    } cases[] = {{Value("12"), 0},
                 {Value(qint32(7)), 0},
                 {Value::null(), RuntimeError::InvalidUseOfNull},
                 {Value("1 OR 1=1"), RuntimeError::TypeMismatch}};
    for (const auto& c : cases) {
        rs->addNew();
        rs->field(u"SubNr") = c.value;
        rs->update();
        // Each case adds and stores a new row before the key is read.
        EXPECT_EQ(ProductDbFixture::faultOf([&] { modWriterRules::numberKey(*rs, "SubNr"); }), c.fault);
    }
}
