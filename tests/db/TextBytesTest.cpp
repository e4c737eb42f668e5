// Texts and blobs pass through the layer as SQLite holds them: a text read and written back, or
// copied into another table, keeps its bytes (valid UTF-8 or not, byte-order marks included) and
// its type, and a blob in a column declared as text stays a blob.
#include "db/TextBytes.h"
#include "DbFixture.h"
#include "db/RowSet.h"
#include "db/SqliteHandle.h"
#include "platform/StandIn.h"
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
        // Bytes outside a valid sequence stand for themselves, one unit each.
        {"caf\xE9", QStringView(u"caf\xDCE9").toString()},
        {"A\xED\xA0\x80", QStringView(u"A\xDCED\xDCA0\xDC80").toString()},
        {"\x80\xFF", QStringView(u"\xDC80\xDCFF").toString()},
        // Every real character is its UTF-8, the private use area's too.
        {"\xEE\xBE\x80x", QStringView(u"\xEF80x").toString()},
        {"\xEE\xBF\x83\xEE\xBE\xA9", QStringView(u"\xEFC3\xEFA9").toString()},
        {"\xEF\xBF\xBD", QStringView(u"\xFFFD").toString()},
        // A pair is a character, even where its second half lies in the stand-ins' range.
        {"\xF0\x90\x80\x80\x80", QStringView(u"\xD800\xDC00\xDC80").toString()},
        {"\xF4\x8F\xB2\x80", QStringView(u"\xDBFF\xDC80").toString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextBytes::toText(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(TextBytes::toBytes(c.text), c.bytes) << c.bytes.toHex().constData();
    }
    // A lone surrogate that no byte stands for has no bytes of its own.
    EXPECT_EQ(TextBytes::toBytes(QStringView(u"A\xD800-\xDC00-\xDD00").toString()),
              QByteArray("A\xEF\xBF\xBD-\xEF\xBF\xBD-\xEF\xBF\xBD"));
}

// A stand-in is the lone low surrogate U+DC00 + its byte; nothing else stands for a byte.
TEST(TextBytes, AStandInNamesItsByte) {
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(TextBytes::toText(QByteArray(1, static_cast<char>(b))).size(), 1);
    for (int b = 0x80; b <= 0xFF; ++b) {
        const QString text = TextBytes::toText(QByteArray(1, static_cast<char>(b)));
        ASSERT_EQ(text.size(), 1);
        EXPECT_EQ(StandIn::byteAt(text, 0), b);
    }
    for (const char16_t c : {u'a', u'\xE9', u'\xDC7F', u'\xDD00', u'\xD800', u'\xEF80', u'\xEFFF', u'\xFFFD'})
        EXPECT_EQ(StandIn::byteAt(QString(QChar(c)), 0), -1)
            << int(c); // No character of valid text stands in for a byte, whatever its value.
    // The second half of a pair is no stand-in, though its unit lies in their range.
    const QString valid = TextBytes::toText("A\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF\xEF\xBD\xBF\xF0\x9F\x98\x80");
    ASSERT_EQ(valid.size(), 7);
    const QString pairInRange = TextBytes::toText("\xF0\x90\x82\x80"); // U+10080
    ASSERT_EQ(pairInRange[1].unicode(), 0xDC80);
    for (const QString& text : {valid, pairInRange}) {
        for (qsizetype i = 0; i < text.size(); ++i)
            EXPECT_EQ(StandIn::byteAt(text, i), -1) << int(text[i].unicode());
    }
}

// Case folding passes the stand-ins by: texts that differ only in case fold alike, texts that differ
// in a byte never do, and the comparison without case agrees.
TEST(TextBytes, CaseFoldingKeepsEachStandIn) {
    const QString lower = TextBytes::toText("caf\x80\xC3\xA9x\xFF");
    const QString upper = TextBytes::toText("CAF\x80\xC3\x89X\xFF");
    const QString other = TextBytes::toText("caf\x81\xC3\xA9x\xFF");
    EXPECT_EQ(TextBytes::caseFolded(lower), QStringView(u"caf\xDC80\xE9x\xDCFF").toString());
    EXPECT_EQ(TextBytes::caseFolded(upper), TextBytes::caseFolded(lower));
    EXPECT_NE(TextBytes::caseFolded(other), TextBytes::caseFolded(lower));
    EXPECT_EQ(TextBytes::compareNoCase(lower, upper), 0);
    EXPECT_LT(TextBytes::compareNoCase(lower, other), 0);
    EXPECT_GT(TextBytes::compareNoCase(other, upper), 0);
    // Texts without a stand-in fold as ever; the second half of a pair is no stand-in.
    EXPECT_EQ(TextBytes::caseFolded(u"ÄÖÜ Straße"), QStringLiteral("ÄÖÜ Straße").toCaseFolded());
    const QString pair = QStringView(u"A\xDBFF\xDC80").toString();
    EXPECT_EQ(TextBytes::caseFolded(pair), pair.toCaseFolded());
}

// A text for a UTF-16 database keeps every character; what has no UTF-16 form becomes U+FFFD.
TEST(TextBytes, Utf16KeepsEveryCharacter) {
    const auto units = [](QStringView text) { return text.toString(); };
    const QString characters = units(u"\uFEFFA\uFFFE\uFFFF\uEF80\U0001F600");
    EXPECT_EQ(TextBytes::toUtf16(characters), characters);
    EXPECT_EQ(TextBytes::toUtf16(TextBytes::toText("A\x80-\xFF")), units(u"A\uFFFD-\uFFFD"));
    EXPECT_EQ(TextBytes::toUtf16(units(u"\xD800-\xDC00\xDBFF")), units(u"\uFFFD-\uFFFD\uFFFD"));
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

// Matched without regard to case, a character of two units folds as the character it is, while each
// byte that is no UTF-8 stays itself: U+10C80 finds its small letter U+10CC0, although their second
// halves lie where the stand-ins for the bytes 80 and C0 lie, and those two bytes never match each
// other. Filter, Seek and the statements' collation agree.
TEST_F(TextBytesTest, CaseBlindMatchingFoldsCharactersAndKeepsBytes) {
    build(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT(255) COLLATE NOCASE);"
                         "CREATE INDEX a_t ON a (t);"));
    cn.execute(QStringLiteral("INSERT INTO a (id, t) VALUES (1, CAST(X'F090B380' AS TEXT)), "
                              "(2, CAST(X'6280' AS TEXT)), (3, CAST(X'62C0' AS TEXT))"));
    const struct {
        const char* what;
        QString sought;
        int found; // 0: none
    } cases[] = {
        {"U+10C80", QStringView(u"𐲀").toString(), 1},
        {"U+10CC0", QStringView(u"𐳀").toString(), 1},
        {"B and the byte 80", TextBytes::toText("B\x80"), 2},
        {"b and the byte C0", TextBytes::toText("b\xC0"), 3},
        {"b and the byte 81", TextBytes::toText("b\x81"), 0},
    };
    EXPECT_EQ(TextBytes::caseFolded(cases[0].sought), cases[1].sought);
    const RowSetPtr rs = cn.openTable(QStringLiteral("a"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rs->setFilter(QStringLiteral("t = ?"), {c.sought});
        EXPECT_EQ(rs->eof() ? 0 : rs->value(u"id").toInt32(), c.found);
        EXPECT_EQ(rs->recordCount(), c.found ? 1 : 0);
        rs->setFilter(QString());
        rs->setIndex(QStringLiteral("t"));
        rs->seek({c.sought});
        EXPECT_EQ(rs->eof() ? 0 : rs->value(u"id").toInt32(), c.found);
        const RowSetPtr found = cn.execute(
            QStringLiteral("SELECT ifnull(group_concat(id), '') AS ids FROM a WHERE t = ? COLLATE UNOCASE"),
            {c.sought});
        EXPECT_EQ(found->value(u"ids").toText(), c.found ? QString::number(c.found) : QString());
    }
}

// An empty file that a connection opened for writing is a database whose first statements may still
// choose its encoding: once they chose UTF-16, texts are bound and read as the UTF-16 they are.
TEST_F(TextBytesTest, AnEmptyFileMadeUtf16ByItsFirstStatementsTakesEveryCharacter) {
    build(QString());
    cn.close();
    const QString path = QStringLiteral("C:\\Daten\\neu.mdb");
    {
        QFile empty(root.native(path));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    Connection fresh;
    fresh.open(path, account.user, account.password, DbBuilder::workgroupPath());
    fresh.execute(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
    fresh.execute(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT(255))"));
    const QString text = QStringView(u"A\uFFFEB\uFFFF").toString();
    fresh.execute(QStringLiteral("INSERT INTO a (id, t) VALUES (1, ?)"), {text});
    EXPECT_EQ(
        fresh.execute(QStringLiteral("SELECT typeof(t) || ':' || hex(t) AS v FROM a"))->value(u"v").toText(),
        QStringLiteral("text:4100FEFF4200FFFF"));
    EXPECT_EQ(fresh.execute(QStringLiteral("SELECT t FROM a"))->value(u"t").toText(), text);
}

// Statements are written with the bytes of the names they hold, as the names are read: a column
// whose name holds a byte that is no UTF-8 is made, written and read by the name read back.
TEST_F(TextBytesTest, AColumnNameKeepsItsBytesInStatements) {
    build(QStringLiteral("CREATE TABLE a (id INTEGER PRIMARY KEY)"));
    const QString name = TextBytes::toText("Pr\xE4"
                                           "fix");
    cn.execute(QStringLiteral("ALTER TABLE a ADD COLUMN \"%1\" TEXT(20)").arg(name));
    const RowSetPtr columns =
        cn.execute(QStringLiteral("SELECT hex(name) AS h FROM pragma_table_info('a') WHERE cid = 1"));
    EXPECT_EQ(columns->value(u"h").toText(), QStringLiteral("5072E4666978"));
    const RowSetPtr rs = cn.openTable(QStringLiteral("a"));
    ASSERT_EQ(rs->fieldCount(), 2);
    EXPECT_EQ(rs->field(1).name(), name);
    rs->addNew();
    rs->field(name) = QStringLiteral("neu");
    rs->update();
    rs->field(name) = QStringLiteral("wieder");
    rs->update();
    const RowSetPtr read = cn.execute(QStringLiteral("SELECT \"%1\" FROM a").arg(name));
    EXPECT_EQ(read->field(0).name(), name);
    EXPECT_EQ(read->value(name).toText(), QStringLiteral("wieder"));
}

namespace {

// A database in UTF-16 of either byte order.
class Utf16Database : public TextBytesTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        build(
            QStringLiteral("PRAGMA encoding = '%1';"
                           "CREATE TABLE a (id INTEGER PRIMARY KEY, t TEXT(255) COLLATE NOCASE, m LONGTEXT);"
                           "CREATE INDEX a_t ON a (t);")
                .arg(QLatin1String(GetParam())));
    }
    bool bigEndian() const { return qstrcmp(GetParam(), "UTF-16be") == 0; }
    // "text:" and the hex of the text's UTF-16 in the database's byte order, from little-endian hex.
    QString held(QString littleEndian) const {
        if (bigEndian()) {
            for (qsizetype i = 0; i + 4 <= littleEndian.size(); i += 4)
                littleEndian = littleEndian.left(i) + littleEndian.mid(i + 2, 2) + littleEndian.mid(i, 2) +
                               littleEndian.mid(i + 4);
        }
        return QStringLiteral("text:") + littleEndian;
    }
};

} // namespace

// Every character of a text reaches a UTF-16 database as it is, bound as a parameter or written
// through a row set's new or changed row; a byte that is no UTF-8 has no UTF-16 form and becomes
// U+FFFD. Read back, each text is what the database holds, and a seek finds it.
TEST_P(Utf16Database, TakesEveryCharacterAsItIs) {
    // Texts as they are, unit by unit (QString::fromUtf16 would take a leading U+FEFF for a mark).
    const auto units = [](QStringView text) { return text.toString(); };
    const struct {
        const char* what;
        QString text;
        const char* hex; // UTF-16LE
        QString read;
    } cases[] = {
        {"U+FFFE and U+FFFF", units(u"A\uFFFEB\uFFFF"), "4100FEFF4200FFFF", units(u"A\uFFFEB\uFFFF")},
        {"a byte that is no UTF-8", TextBytes::toText("A\x80"), "4100FDFF", units(u"A\uFFFD")},
        {"a leading U+FEFF", units(u"\uFEFFx"), "FFFE7800", units(u"\uFEFFx")},
        {"a leading U+FFFE", units(u"\uFFFEx"), "FEFF7800", units(u"\uFFFEx")},
        {"two leading U+FEFF", units(u"\uFEFF\uFEFF"), "FFFEFFFE", units(u"\uFEFF\uFEFF")},
        {"a private-use character", units(u"\uEF80x"), "80EF7800", units(u"\uEF80x")},
        {"emoji", units(u"\U0001F600"), "3DD800DE", units(u"\U0001F600")},
        {"a lone surrogate", units(u"B\xD800"), "4200FDFF", units(u"B\uFFFD")},
    };
    const RowSetPtr rs = cn.openTable(QStringLiteral("a"));
    qint64 id = 0;
    for (const auto& c : cases) {
        cn.execute(QStringLiteral("INSERT INTO a (id, t, m) VALUES (?, ?, ?)"), {++id, c.text, c.text});
        rs->addNew();
        rs->field(u"id") = ++id;
        rs->field(u"t") = c.text;
        rs->field(u"m") = c.text;
        rs->update();
        rs->addNew();
        rs->field(u"id") = ++id;
        rs->field(u"t") = QStringLiteral("vorher");
        rs->update();
        rs->field(u"t") = c.text;
        rs->field(u"m") = c.text;
        rs->update();
    }
    id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (int way = 0; way < 3; ++way) {
            ++id;
            EXPECT_EQ(shown("a", "t", id), held(QLatin1String(c.hex)));
            EXPECT_EQ(shown("a", "m", id), held(QLatin1String(c.hex)));
        }
        const RowSetPtr read = cn.execute(QStringLiteral("SELECT t, m FROM a WHERE id = ?"), {id});
        EXPECT_EQ(read->value(u"t").toText(), c.read);
        EXPECT_EQ(read->value(u"m").toText(), c.read);
        rs->setIndex(QStringLiteral("t"));
        rs->seek({c.read});
        ASSERT_FALSE(rs->eof());
        EXPECT_EQ(rs->value(u"id").toInt64(), id - 2);
    }
}

// A lone surrogate that another program left in a UTF-16 database is read as U+FFFD, the character
// after it kept (SQLite's own conversion to UTF-8 would join the two), and is no stand-in for a byte.
TEST_P(Utf16Database, ALoneSurrogateInTheFileIsReadAsReplacement) {
    const QString units =
        bigEndian() ? QStringLiteral("0041DC80D8000042") : QStringLiteral("410080DC00D84200");
    cn.execute(QStringLiteral("INSERT INTO a (id, t) VALUES (1, CAST(X'%1' AS TEXT))").arg(units));
    const RowSetPtr rs = cn.openTable(QStringLiteral("a"));
    EXPECT_EQ(rs->value(u"t").toText(), QStringView(u"A\xFFFD\xFFFD"
                                                    "B")
                                            .toString());
    rs->field(u"t") = rs->value(u"t");
    rs->update();
    EXPECT_EQ(shown("a", "t", 1), held(QStringLiteral("4100FDFFFDFF4200")));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, Utf16Database, ::testing::Values("UTF-16le", "UTF-16be"));
