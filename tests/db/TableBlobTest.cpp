#include "DbFixture.h"

#include "db/LongData.h"
#include "db/TextBytes.h"

namespace {

// Every byte value, over more than one piece of 10000 bytes.
QByteArray everyByte() {
    QByteArray b;
    for (int i = 0; i < 12345; ++i)
        b.append(char(i % 256));
    return b;
}

// A table of long binary fields, written through the fixture's connection and read through a
// connection opened for reading only, as the program opens the files it only reads.
class TableBlobTest : public DbFixture {
protected:
    void SetUp() override {
        build("CREATE TABLE f (Nr INTEGER PRIMARY KEY, Name TEXT(20), Datei LONGBINARY);"
              "CREATE TABLE w (Nr INTEGER PRIMARY KEY, Datei LONGBINARY) WITHOUT ROWID;");
        const Value rows[][2] = {
            {1, Value(everyByte())},
            {2, Value(QByteArray())},
            {3, Value::null()},
            {4, Value(QByteArray("ab", 2))},
        };
        for (const auto& r : rows) {
            cn.execute(QStringLiteral("INSERT INTO f VALUES (?, 'n', ?)"), {r[0], r[1]});
            cn.execute(QStringLiteral("INSERT INTO w VALUES (?, ?)"), {r[0], r[1]});
        }
        reader.open(QString::fromLatin1(dbPath), account.user, account.password, DbBuilder::workgroupPath(),
                    SqliteHandle::Access::ReadOnly);
    }

    // The field's bytes as the chunks of `piece` bytes give them.
    static QByteArray chunks(Field f, qint64 piece) {
        QByteArray out;
        for (Value chunk = f.getChunk(piece); !chunk.isNull(); chunk = f.getChunk(piece))
            out += chunk.toBytes();
        return out;
    }

    Connection reader;
};

TEST_F(TableBlobTest, AQueryReadsAStoredFileWhenItIsUsedAndGivesTheSameBytes) {
    const RowSetPtr rs = reader.execute(QStringLiteral("SELECT Name, Datei, Nr FROM f WHERE Nr=1"));
    const Value v = rs->value(u"Datei");
    ASSERT_NE(v.longData(), nullptr);
    EXPECT_EQ(v.type(), Value::Type::Bytes);
    EXPECT_EQ(rs->field(u"Datei").actualSize(), everyByte().size());
    EXPECT_EQ(chunks(rs->field(u"Datei"), 10000), everyByte());
    EXPECT_EQ(v.toBytes(), everyByte());
    EXPECT_EQ(v.bytesMid(250, 10), everyByte().mid(250, 10));
    EXPECT_TRUE(v == Value(everyByte()));
    EXPECT_TRUE(Value::sameAs(v, Value(everyByte())));
    EXPECT_EQ(v.toText().size(), everyByte().size() / 2);

    // An in-memory copy keeps the reference, and answers alike.
    RowSet copy;
    copy.appendField(QStringLiteral("Datei"), Column::LongVarBinary, 0, Column::Long | Column::MayBeNull);
    copy.open();
    copy.addNew();
    copy.field(u"Datei") = v;
    copy.update();
    copy.moveFirst();
    EXPECT_NE(copy.value(u"Datei").longData(), nullptr);
    EXPECT_EQ(chunks(copy.field(u"Datei"), 3000), everyByte());
    // A value written to a table is the bytes, not the reference.
    cn.execute(QStringLiteral("UPDATE f SET Datei=? WHERE Nr=4"), {v});
    EXPECT_EQ(cn.execute(QStringLiteral("SELECT Datei FROM f WHERE Nr=4"))->value(u"Datei").toBytes(),
              everyByte());
}

TEST_F(TableBlobTest, EmptyNullAndSmallFieldsAnswerAsBefore) {
    const RowSetPtr rs = reader.execute(QStringLiteral("SELECT * FROM f WHERE Nr IN (2, 3, 4) ORDER BY Nr"));
    EXPECT_EQ(rs->field(u"Datei").actualSize(), 0);
    EXPECT_EQ(rs->value(u"Datei").toBytes(), QByteArray());
    EXPECT_TRUE(rs->field(u"Datei").getChunk(10).isNull());
    rs->moveNext();
    EXPECT_TRUE(rs->value(u"Datei").isNull());
    EXPECT_EQ(rs->field(u"Datei").actualSize(), 0);
    rs->moveNext();
    EXPECT_EQ(rs->field(u"Datei").getChunk(1).toBytes(), QByteArray("a"));
    EXPECT_EQ(rs->field(u"Datei").getChunk(10).toBytes(), QByteArray("b"));
    EXPECT_TRUE(rs->field(u"Datei").getChunk(10).isNull());
}

// Where the row of a field is not known for certain, or the row could change, the bytes are held.
TEST_F(TableBlobTest, TheBytesAreHeldWhereTheRowIsNotCertainOrMayChange) {
    struct Case {
        const char* what;
        Connection& cn;
        const char* sql;
    } cases[] = {
        {"no rowid in the result", reader, "SELECT Datei FROM f WHERE Nr=1"},
        {"the table joined with itself", reader,
         "SELECT a.Nr, b.Datei FROM f a JOIN f b ON b.Nr=a.Nr WHERE a.Nr=1"},
        {"a table without rowid", reader, "SELECT Nr, Datei FROM w WHERE Nr=1"},
        {"a connection that writes", cn, "SELECT Nr, Datei FROM f WHERE Nr=1"},
    };
    for (const Case& c : cases) {
        const RowSetPtr rs = c.cn.execute(QString::fromUtf8(c.sql));
        EXPECT_EQ(rs->value(u"Datei").longData(), nullptr) << c.what;
        EXPECT_EQ(rs->value(u"Datei").toBytes(), everyByte()) << c.what;
    }
}

// A table whose name holds a byte that is no UTF-8 is found by the bytes of its name: its stored
// files are read when used, as any table's.
TEST_F(TableBlobTest, ATableNamedWithAByteThatIsNoUtf8IsReadWhenUsed) {
    const QString table = TextBytes::toText("Dat\xE4ien");
    cn.execute(QStringLiteral("CREATE TABLE \"%1\" (Nr INTEGER PRIMARY KEY, Datei LONGBINARY)").arg(table));
    cn.execute(QStringLiteral("INSERT INTO \"%1\" VALUES (1, ?)").arg(table), {Value(everyByte())});
    const RowSetPtr rs = reader.execute(QStringLiteral("SELECT Nr, Datei FROM \"%1\" WHERE Nr=1").arg(table));
    const Value v = rs->value(u"Datei");
    EXPECT_NE(v.longData(), nullptr);
    EXPECT_EQ(chunks(rs->field(u"Datei"), 10000), everyByte());
    EXPECT_EQ(v.toBytes(), everyByte());
}

TEST_F(TableBlobTest, ReadingAfterTheConnectionClosedOrTheRowChangedRaises) {
    RowSetPtr rs = reader.execute(QStringLiteral("SELECT Nr, Datei FROM f WHERE Nr=1"));
    cn.execute(QStringLiteral("UPDATE f SET Datei=X'00' WHERE Nr=1"));
    EXPECT_EQ(faultOf([&] { rs->value(u"Datei").toBytes(); }), RuntimeError::DatabaseError);
    rs = reader.execute(QStringLiteral("SELECT Nr, Datei FROM f WHERE Nr=4"));
    reader.close();
    EXPECT_EQ(faultOf([&] { rs->value(u"Datei").toBytes(); }), RuntimeError::ObjectClosed);
}

} // namespace
