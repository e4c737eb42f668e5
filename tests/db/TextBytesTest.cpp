// Texts and blobs pass through the layer as SQLite holds them: a text read and written back, or
// copied into another table, keeps its bytes (valid UTF-8 or not, byte-order marks included) and
// its type, and a blob in a column declared as text stays a blob.
#include "db/TextBytes.h"
#include "DbFixture.h"
#include "db/RowSet.h"
#include "db/SqliteHandle.h"
#include "support/OddValues.h"

#include <QRandomGenerator>

#include <sqlite3.h>

#include <gtest/gtest.h>

namespace {

class TextBytesTest : public DbFixture {
protected:
    // typeof and hex of a column of a row, as SQLite shows them.
    QString shown(const QString& table, const QString& column, qint64 id) {
        const RowSetPtr rs =
            cn.execute(QStringLiteral("SELECT typeof(%2) || ':' || hex(%2) AS v FROM %1 WHERE id = ?")
                           .arg(table, column),
                       {id});
        return rs->eof() ? QStringLiteral("no row") : rs->value(u"v").toText();
    }
};

} // namespace

TEST(TextBytes, EveryByteStringComesBackFromItsText) {
    QList<QByteArray> samples = {"",
                                 "abc",
                                 "\xEF\xBB\xBF",
                                 "caf\xE9",
                                 "\xED\xA0\x80",
                                 "\xF4\x90\x80\x80",
                                 "\xC0\xAF",
                                 "\xEE\xBE\x80",
                                 "\xEE\xBF\xBF",
                                 "\xE2\x82",
                                 "\xF0\x9F\x98\x80",
                                 QByteArray("\0\x80\xFF", 3)};
    QRandomGenerator random(7);
    for (int i = 0; i < 2000; ++i) {
        QByteArray b(random.bounded(12), Qt::Uninitialized);
        for (char& c : b)
            c = static_cast<char>(random.bounded(256));
        samples << b;
    }
    for (const QByteArray& b : samples) {
        const QString text = TextBytes::toText(b);
        EXPECT_EQ(TextBytes::toBytes(text), b) << b.toHex().constData();
        qsizetype size = 0;
        char* own = TextBytes::toSqliteBytes(text, size);
        EXPECT_EQ(QByteArray(own, size), b) << b.toHex().constData();
        sqlite3_free(own);
    }
}

TEST(TextBytes, ValidUtf8IsItsCharactersAndMarksAreCharacters) {
    struct Case {
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"\xEF\xBB\xBF"
         "AB",
         QStringView(u"\uFEFFAB").toString()},
        {"A\xEF\xBF\xBE"
         "B\xEF\xBF\xBF",
         QStringView(u"A\uFFFEB\uFFFF").toString()},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", QStringView(u"café 😀").toString()},
        // Bytes outside a valid sequence stand for themselves.
        {"caf\xE9", QStringView(u"caf\xEFE9").toString()},
        {"A\xED\xA0\x80", QStringView(u"A\xEFED\xEFA0\xEF80").toString()},
        // A character of the escapes' own range is read as its bytes.
        {"\xEE\xBE\x80", QStringView(u"\xEFEE\xEFBE\xEF80").toString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBytes::toText(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(TextBytes::toBytes(c.text), c.bytes) << c.bytes.toHex().constData();
    }
    // A lone surrogate that no byte stands for has no bytes of its own.
    EXPECT_EQ(TextBytes::toBytes(QString::fromUtf16(u"A\xD800"
                                                    "B\xDC00")),
              QByteArray("A\xEF\xBF\xBD"
                         "B\xEF\xBF\xBD"));
}

// Each byte that decoding reads as a stand-in is told back by the stand-in; no character of valid
// text stands in for a byte, whatever its value.
TEST(TextBytes, AStandInTellsTheByteItStandsFor) {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const QString text = TextBytes::toText(QByteArray(1, static_cast<char>(byte)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(TextBytes::standInByte(text[0]), byte);
    }
    const QString valid = TextBytes::toText("A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xEF\xBD\xBF\xF0\x9F\x98\x80");
    ASSERT_EQ(valid.size(), 7);
    for (const QChar c : valid)
        EXPECT_EQ(TextBytes::standInByte(c), -1) << int(c.unicode());
    for (char16_t unit = 0; unit < 0x80; ++unit)
        EXPECT_EQ(TextBytes::standInByte(QChar(unit)), -1);
}

// Bytes read as text, two bytes a character, keep every unit: a leading U+FEFF or U+FFFE is no
// byte-order mark.
TEST(TextBytes, BytesReadAsTextKeepEveryUnit) {
    EXPECT_EQ(Value(QByteArray("\xFF\xFE\x41\x00", 4)).toText(), QStringView(u"\uFEFFA").toString());
    EXPECT_EQ(Value(QByteArray("\xFE\xFF\x41\x00\x42", 5)).toText(), QStringView(u"\uFFFEA").toString());
}

// Each value read through a table row set and written back, unchanged or into another table, has
// its bytes and its type; so has one read through a query and bound as a parameter.
TEST_F(TextBytesTest, ValuesReadAndWrittenBackKeepTheirBytesAndType) {
    build(QStringLiteral(
        "CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT(255) COLLATE NOCASE, m LONGTEXT, n INTEGER);"
        "CREATE TABLE b (id INTEGER PRIMARY KEY, t TEXT(255) COLLATE NOCASE, m LONGTEXT, n INTEGER);"
        "CREATE TABLE c (id INTEGER PRIMARY KEY, t TEXT(255));"));
    qint64 id = 0;
    for (const OddValue& v : oddValues()) {
        ++id;
        cn.execute(QStringLiteral("INSERT INTO a (id, t, m, n) VALUES (?, %1, %1, ?)")
                       .arg(QLatin1String(v.expression)),
                   {id, id});
    }
    const RowSetPtr a = cn.openTable(QStringLiteral("a"));
    const RowSetPtr b = cn.openTable(QStringLiteral("b"));
    for (a->moveFirst(); !a->eof(); a->moveNext()) {
        b->addNew();
        for (int f = 0; f < a->fieldCount(); ++f)
            b->field(f) = a->value(f);
        b->update();
        // Written back over itself: the row's own fields assigned again.
        a->field(u"t") = a->value(u"t");
        a->field(u"m") = a->value(u"m");
        a->update();
        cn.execute(QStringLiteral("INSERT INTO c (id, t) VALUES (?, ?)"), {a->value(u"id"), a->value(u"t")});
    }
    id = 0;
    for (const OddValue& v : oddValues()) {
        SCOPED_TRACE(v.what);
        ++id;
        EXPECT_EQ(shown("a", "t", id), v.shown());
        EXPECT_EQ(shown("a", "m", id), v.shown());
        EXPECT_EQ(shown("b", "t", id), v.shown());
        EXPECT_EQ(shown("b", "m", id), v.shown());
        EXPECT_EQ(shown("c", "t", id), v.shown());
    }
}

// Where the characters count, texts compare as their characters: a filter, a search and a seek find
// a text with a byte-order mark or a byte that is no UTF-8 by the text read, and ignore case.
TEST_F(TextBytesTest, TextsReadBackFindTheirRows) {
    build(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT(255) COLLATE NOCASE);"
                         "CREATE INDEX a_t ON a (t);"));
    cn.execute(QStringLiteral("INSERT INTO a (id, t) VALUES (1, CAST(X'EFBBBF6162' AS TEXT)), "
                              "(2, CAST(X'6162' AS TEXT)), (3, CAST(X'636166E9' AS TEXT)), "
                              "(4, CAST(X'434146E9' AS TEXT))"));
    const RowSetPtr rs = cn.openTable(QStringLiteral("a"));
    QList<Value> texts;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        texts << rs->value(u"t");
    ASSERT_EQ(texts.size(), 4);
    EXPECT_EQ(texts[0].toText(), QStringView(u"\uFEFFab").toString());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        rs->setFilter(QStringLiteral("t = ?"), {texts[i]});
        EXPECT_EQ(rs->value(u"id").toInt32(), i + 1);
        EXPECT_EQ(rs->recordCount(), i == 2 ? 2 : 1); // "caf\xE9" and "CAF\xE9" differ in case only
        rs->setFilter(QString());
        rs->setIndex(QStringLiteral("t"));
        rs->seek({texts[i]});
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(u"id").toInt32(), i + 1);
        const RowSetPtr found = cn.execute(
            QStringLiteral("SELECT id FROM a WHERE t = ? COLLATE UNOCASE ORDER BY id"), {texts[i]});
        EXPECT_EQ(found->value(u"id").toInt32(), i + 1);
    }
}
