/*
 * Unit tests of the request queue on its own, with no network. A queue holds requests numbered
 * from zero in the order add() appends them, plus a cursor that every call without an index uses.
 * An index outside the queue reads as empty or zero and writes nothing. The tests cover the header
 * block that add() seeds and setHeader() merges, the byte buffer, cursor moves, the size limit and
 * the digest comparison made by dataIntegrity().
 */
#include "online/clsWispQueue.h"

#include "core/modHash.h"

#include <gtest/gtest.h>

namespace {

// The content type that only a POST request gets.
const QString formType = QStringLiteral("application/x-www-form-urlencoded");

TEST(WispQueue, NewQueueIsEmptyAndEveryIndexReadsEmpty) {
    clsWispQueue q;
    EXPECT_EQ(q.count(), 0);
    EXPECT_EQ(q.current(), 0);
    EXPECT_FALSE(q.moveNext());
    EXPECT_FALSE(q.moveFirst());
    // On an empty queue every one of these indices reads as nothing, -1 and -2 included.
    for (qint16 index : {qint16(-1), qint16(0), qint16(1), qint16(-2)}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(q.document(index), "");
        EXPECT_EQ(q.method(index), "");
        EXPECT_EQ(q.header({}, index), "");
        EXPECT_EQ(q.header("HTTP", index), "");
        EXPECT_EQ(q.error(index), 0);
        EXPECT_FALSE(q.processed(index));
        EXPECT_TRUE(q.byteData(index).isEmpty());
        EXPECT_FALSE(q.startstamp(index).isValid());
        EXPECT_FALSE(q.dataIntegrity(index));
    }
}

TEST(WispQueue, AddNumbersRequestsAndStartsThemEmpty) {
    clsWispQueue q;
    // add() takes the document, form data, data type, header block and method, and returns the new
    // index; the cursor stays on the first request.
    EXPECT_EQ(q.add("a?x=1", "", 0), 0);
    EXPECT_EQ(q.add("b", "lng=1", 1, "", "HEAD"), 1);
    EXPECT_EQ(q.count(), 2);
    EXPECT_EQ(q.current(), 0);
    EXPECT_EQ(q.document(), "a?x=1");
    EXPECT_EQ(q.document(1), "b");
    EXPECT_EQ(q.requestData(1), "lng=1");
    EXPECT_EQ(q.datatype(1), 1);
    EXPECT_EQ(q.method(1), "HEAD");
    EXPECT_EQ(q.State(1), 0);
    EXPECT_EQ(q.error(1), 0);
    EXPECT_FALSE(q.processed(1));
    EXPECT_EQ(q.transbyte(1), 0);
    EXPECT_EQ(q.bandwidth(1), 0);
    EXPECT_EQ(q.timeleft(1), 0);
}

struct ContentTypeCase {
    const char* name;
    QString method;
    QString headerBlock;
    QString wholeBlock;
};

class WispQueueContentType : public ::testing::TestWithParam<ContentTypeCase> {};

// Only a method spelt exactly "POST" gets the form type; any other method gets text/plain. The
// type line comes first, and every line, the last one too, ends in CRLF.
TEST_P(WispQueueContentType, MethodSetsTheContentType) {
    clsWispQueue q;
    q.add("doc", "", 0, GetParam().headerBlock, GetParam().method);
    EXPECT_EQ(q.header(), GetParam().wholeBlock);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WispQueueContentType,
    ::testing::Values(ContentTypeCase{"Post", "POST", "", "Content-Type: " + formType + "\r\n"},
                      ContentTypeCase{"Head", "HEAD", "", "Content-Type: text/plain\r\n"},
                      ContentTypeCase{"PostInSmallLetters", "post", "", "Content-Type: text/plain\r\n"},
                      // The method's value is there first, so a block naming another type keeps it.
                      ContentTypeCase{"BlockCannotChangeIt", "POST", "content-type: text/html\r\nX-A: 1",
                                      "Content-Type: " + formType + "\r\nX-A: 1\r\n"},
                      ContentTypeCase{"EmptyValueRemovesIt", "POST", "Content-Type:\r\nX-A: 1",
                                      "X-A: 1\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WispQueue, MergedBlockKeepsFirstValuesAndOneStatusLine) {
    clsWispQueue q;
    q.add("doc", "", 0, "", "HEAD");
    // Two answers in one block: after the blank line the second status line and the repeated name
    // are dropped, while Content-Length, a name not yet held, is added.
    q.setHeader("HTTP/1.1 200 OK\r\n  X-Name :  first \r\nx-name: second\r\nX-ZContent-md5: ABC\r\n\r\n"
                "HTTP/1.1 500 Later\r\nSame: Same\r\nContent-Length: 12");
    EXPECT_EQ(q.header("HTTP"), "HTTP/1.1 200 OK");
    // The status line is found only under "HTTP" in capitals, while other names match regardless
    // of case and their values are trimmed of blanks.
    EXPECT_EQ(q.header("http"), "");
    EXPECT_EQ(q.header("X-NAME"), "first");
    EXPECT_EQ(q.header("x-name"), "first");
    EXPECT_EQ(q.header("x-zcontent-md5"), "ABC");
    EXPECT_EQ(q.header("Content-Length"), "12");
    // "Same: Same" is missing from the block: its name and value are the same word, which makes it
    // a status line, and a second status line is not kept.
    EXPECT_EQ(q.header(), "Content-Type: text/plain\r\nHTTP/1.1 200 OK\r\nX-Name: first\r\n"
                          "X-ZContent-md5: ABC\r\nContent-Length: 12\r\n");
}

TEST(WispQueue, WordThatIsNameAndValueIsAStatusLine) {
    clsWispQueue q;
    q.add("doc", "", 0, "", "HEAD");
    q.setHeader("Same: Same");
    EXPECT_EQ(q.header("HTTP"), "Same");
    // A later status line does not replace the first one, and a line without a colon is not kept.
    q.setHeader("Other:Other\r\nNoColon");
    EXPECT_EQ(q.header("HTTP"), "Same");
    // A line of a colon alone is an empty status line and changes nothing.
    q.setHeader(":");
    EXPECT_EQ(q.header(), "Content-Type: text/plain\r\nSame\r\n");
}

TEST(WispQueue, NamedWriteReplacesInPlaceWithTheNewSpelling) {
    clsWispQueue q;
    q.add("doc", "", 0, "X-A: 1\r\nX-B: 2");
    // A named write keeps the entry where it was but takes the name as spelt now; a name that is
    // not yet there is appended.
    q.setHeader("3", "x-a");
    q.setHeader("4", "X-New");
    EXPECT_EQ(q.header(), "Content-Type: " + formType + "\r\nx-a: 3\r\nX-B: 2\r\nX-New: 4\r\n");
    // Removing an entry that is not there is no failure.
    q.setHeader("X-Missing:");
    EXPECT_EQ(q.header("X-New"), "4");
}

// setByteData appends, and an empty append changes nothing. ReDim_byteData(n) makes the buffer n +
// 1 bytes long: 6 pads "abcde" with two zero bytes to 7, and 1 cuts it to "ab". With false as the
// third argument the old bytes are dropped, so 2 gives three zero bytes.
TEST(WispQueue, ByteDataAppendsAndRedimResizes) {
    clsWispQueue q;
    q.add("doc", "", 1);
    q.setByteData(QByteArray("abc"));
    q.setByteData(QByteArray());
    q.setByteData(QByteArray("de"));
    EXPECT_EQ(q.byteData(), QByteArray("abcde"));
    q.ReDim_byteData(6);
    EXPECT_EQ(q.byteData(), QByteArray("abcde\0\0", 7));
    q.ReDim_byteData(1);
    EXPECT_EQ(q.byteData(), QByteArray("ab"));
    q.ReDim_byteData(2, -1, false);
    EXPECT_EQ(q.byteData(), QByteArray("\0\0\0", 3));
}

TEST(WispQueue, CursorMovesOnlyWithinTheQueue) {
    clsWispQueue q;
    for (int i = 0; i < 3; ++i)
        q.add(QString::number(i), "");
    // move() accepts only 0 to count - 1; a refused move, like a step past either end, leaves the
    // cursor where it was.
    EXPECT_TRUE(q.move(2));
    EXPECT_EQ(q.document(), "2");
    EXPECT_FALSE(q.move(3));
    EXPECT_FALSE(q.move(-1));
    EXPECT_EQ(q.current(), 2);
    EXPECT_FALSE(q.moveNext());
    EXPECT_TRUE(q.moveFirst());
    EXPECT_EQ(q.current(), 0);
    EXPECT_FALSE(q.movePrev());
    EXPECT_EQ(q.current(), 0);
    EXPECT_TRUE(q.moveNext());
    EXPECT_EQ(q.current(), 1);
    EXPECT_TRUE(q.moveLast());
    EXPECT_EQ(q.current(), 2);
}

TEST(WispQueue, IndexOutsideReadsEmptyAndWritesNothing) {
    clsWispQueue q;
    for (int i = 0; i < 3; ++i)
        q.add(QString::number(i), "");
    // Index 5 lies past the three requests and -2 is refused as well, so none of these writes
    // reaches any request.
    q.setProcessed(true, 5);
    q.setError(7, 5);
    q.setDocument("x", 5);
    q.setHeader("X-A: 1", {}, 5);
    q.setByteData("x", -2);
    EXPECT_EQ(q.document(5), "");
    EXPECT_EQ(q.error(5), 0);
    for (qint16 i = 0; i < 3; ++i) {
        EXPECT_FALSE(q.processed(i));
        EXPECT_EQ(q.error(i), 0);
        EXPECT_EQ(q.document(i), QString::number(i));
        EXPECT_EQ(q.header("X-A", i), "");
        EXPECT_TRUE(q.byteData(i).isEmpty());
    }
    EXPECT_EQ(q.count(), 3);
}

TEST(WispQueue, AddPastTheLargestIndexAppendsNothing) {
    clsWispQueue q;
    // Indices run up to 32766, so the queue holds 32767 requests; one more add returns kQueueFull
    // and changes nothing.
    for (int i = 0; i < 32767; ++i)
        ASSERT_EQ(q.add("d", ""), i);
    EXPECT_EQ(q.add("past", ""), clsWispQueue::kQueueFull);
    EXPECT_EQ(q.count(), 32767);
    EXPECT_TRUE(q.moveLast());
    EXPECT_EQ(q.current(), 32766);
    EXPECT_EQ(q.document(), "d");
}

struct IntegrityCase {
    const char* name;
    QString method;
    qint32 datatype;
    QString digestHeader; // empty: no digest announced
    QString text;
    QByteArray bytes;
    bool matches;
};

class WispQueueIntegrity : public ::testing::TestWithParam<IntegrityCase> {};

// Both text and bytes are set, and the data type picks the one compared: 0 the text, 1 the bytes.
// Without an index the check uses the cursor, here 0, so both calls agree.
TEST_P(WispQueueIntegrity, ComparesTheAnnouncedDigest) {
    const IntegrityCase& c = GetParam();
    clsWispQueue q;
    q.add("doc", "", c.datatype, "", c.method);
    if (!c.digestHeader.isEmpty())
        q.setHeader("X-ZContent-md5: " + c.digestHeader);
    q.setStrData(c.text);
    q.setByteData(c.bytes);
    EXPECT_EQ(q.dataIntegrity(), c.matches);
    EXPECT_EQ(q.dataIntegrity(0), c.matches);
}

// Hex MD5 digest of "abc", as the matching text case shows.
const QString md5Abc = QStringLiteral("900150983cd24fb0d6963f7d28e17f72");

// Traced: HEAD needs no digest, but "head" in small letters is not taken as HEAD and fails without
// one. Text is compared as it is, so "abc " misses. Bytes lose their trailing blanks first, so
// "abc  " matches the digest of "abc". A digest in capitals matches, a missing digest fails, and
// empty bytes match the digest of an empty body.
INSTANTIATE_TEST_SUITE_P(
    Cases, WispQueueIntegrity,
    ::testing::Values(IntegrityCase{"HeadAlwaysMatches", "HEAD", 0, "", "", {}, true},
                      IntegrityCase{"TextInUpperCaseHex", "POST", 0, md5Abc.toUpper(), "abc", {}, true},
                      IntegrityCase{"TextWrongDigest", "POST", 0, md5Abc, "abd", {}, false},
                      IntegrityCase{"TextWithoutDigest", "POST", 0, "", "abc", {}, false},
                      IntegrityCase{"TextKeepsTrailingBlanks", "POST", 0, md5Abc, "abc ", {}, false},
                      IntegrityCase{"BytesLessTrailingBlanks", "POST", 1, md5Abc, "", "abc  ", true},
                      IntegrityCase{"BytesWrongDigest", "POST", 1, md5Abc, "abc", "abd", false},
                      IntegrityCase{
                          "EmptyBytes", "POST", 1, "d41d8cd98f00b204e9800998ecf8427e", "", {}, true},
                      IntegrityCase{"HeadInSmallLettersHasABody", "head", 0, "", "", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
