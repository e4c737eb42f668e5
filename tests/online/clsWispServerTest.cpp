/*
 * Drives the transport against a local HTTP test server through two kinds of call. Waiting calls
 * (getString, getData, getHead) run the request and return its result. Queued calls (queueString,
 * queueData) finish later, and the tests wait on the queue's state and the StateChanged events.
 * The queue runs in order and stops at a request that fails, so several tests use a fresh
 * transport for each case. Cases cover how requests are formed, progress counts, digest and status
 * handling, time-outs, cut, oversized and endless bodies, cancelling, release during a read,
 * server run-ahead, TLS and logged failure causes.
 */
#include "WispFixture.h"

#include "core/modHash.h"
#include "platform/Cp1252.h"
#include "support/HttpTestServer.h"
#include "support/WaitUntil.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>

#include <functional>
#include <ostream>

#include <stdexcept>

namespace {

using Answer = HttpTestAnswer;

// Cases of the tables by their names in test output.
template <class Case>
requires requires(const Case& c) {
    // gtest prints a test parameter through PrintTo, so any case type with a name field shows up
    // by that name instead of as raw bytes.
    c.name;
}
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// What the server receives: the transport's own agent first, then the one makeWisp sets.
const QByteArray userAgent = "rnvnetclient/5.6.0 TalvoUpdate/5.6.0";

// A transport configured as the update-service client configures one, talking to a local server.
class WispServerTest : public WispFixture {
protected:
    // The form data "lng=1" is added to every request in these tests: to the body of a POST and to
    // the query of a HEAD.
    void SetUp() override {
        WispFixture::SetUp();
        wisp = makeWisp();
        wisp->setServer(server.server());
        wisp->setHttpdata("lng=1");
    }
    void TearDown() override {
        // The transport goes before the fixture clears the title that its log lines use.
        wisp.reset();
        WispFixture::TearDown();
    }
    // Lets the event loop run until the request has ended one way or the other. The transport's
    // time-out ends every request, so the wait ends too.
    void waitForEnd(qint16 index) {
        // A request can end without being processed and with error 0, so a raised end state counts
        // as an end too.
        EXPECT_TRUE(waitUntil([&] {
            return wisp->q().processed(index) || wisp->q().error(index) != 0 || ended.contains(index);
        })) << "the request never ended";
    }
    // Records requests that ended through a state the transport raised.
    void watchEnds() {
        QObject::connect(wisp.get(), &clsWisp::StateChanged, [this](qint32 state, qint16 index) {
            // States 10 (time-out), 11 (failed transfer) and 12 (completed) end a request, as the
            // tests below show.
            if (state >= 10)
                ended.insert(index);
        });
    }

    HttpTestServer server;
    std::unique_ptr<clsWisp> wisp;
    QSet<qint16> ended;
};

TEST_F(WispServerTest, ServerReceivesPostBodyAndHeadQuery) {
    server.answer("/v1/", Answer::text("list"));
    // The given data comes first and the form data is joined after it with "&", which gives the
    // body "x=2&lng=1".
    EXPECT_EQ(wisp->getString("v1/?action=getupdlst", "x=2"), "list");
    // Without a name getHead returns the whole block, starting with the request's own content
    // type; with a name it returns just that value, matched regardless of case.
    EXPECT_EQ(wisp->getHead("v1/?action=getupd&id=7"),
              "Content-Type: text/plain\r\nHTTP/1.1 200 OK\r\nContent-Length: 4\r\n");
    EXPECT_EQ(wisp->getHead("v1/", "", "content-length"), "4");

    const QList<HttpTestRequest> received = server.requests();
    ASSERT_EQ(received.size(), 3);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].target, "/v1/?action=getupdlst");
    EXPECT_EQ(received[0].body, "x=2&lng=1");
    EXPECT_EQ(received[0].header("User-Agent"), userAgent);
    EXPECT_EQ(received[0].header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received[1].method, "HEAD");
    EXPECT_EQ(received[1].target, "/v1/?action=getupd&id=7&lng=1");
    EXPECT_EQ(received[1].body, "");
    EXPECT_EQ(received[1].header("Content-Type"), "text/plain");
    // A document with no query gets "?" before the form data, and one that has a query gets "&".
    EXPECT_EQ(received[2].target, "/v1/?lng=1");
    // Each log line starts with "TS - ", and the transport's own lines are named after the program
    // title the fixture sets.
    EXPECT_EQ(
        log->lines.mid(0, 9),
        QStringList({"TS - clsWisp.addToQueue(..)",
                     "TS - clsWisp document=v1/?action=getupdlst, data=x=2, datatype=0, method=POST",
                     "TS - Talvo Update.execute()", "TS - Talvo Update queue.document = v1/?action=getupdlst",
                     "TS - inet.execute", "TS - data", "TS - Timeout enabled", "TS - clsWisp.addToQueue(..)",
                     "TS - clsWisp document=v1/?action=getupd&id=7, data=, datatype=0, method=HEAD"}));
}

// 2048 bytes read in chunks of 1024: two reads bring data, and a third, empty read ends the body
// and still raises progress at 2048. The second number in each line is a running count the
// transport keeps across all its requests.
TEST_F(WispServerTest, TextBodyOfWholeChunksEndsWithAnEmptyRead) {
    const QByteArray body = HttpTestServer::generatedBody(2048);
    server.answer("/a", Answer::text(body));
    WispEvents events(*wisp);
    // Text bodies are decoded as Windows-1252.
    EXPECT_EQ(wisp->getString("a"), Cp1252::toUnicode(body));
    EXPECT_EQ(events.progress(),
              QStringList({"Progress 1024 1024 #0", "Progress 2048 2048 #0", "Progress 2048 2048 #0"}));
}

TEST_F(WispServerTest, TransportBytesCountTextLengthsAndAskedByteChunks) {
    server.answer("/text", Answer::text(HttpTestServer::generatedBody(2148)));
    server.answer("/pack", Answer::generated(2148));
    WispEvents events(*wisp);
    EXPECT_EQ(wisp->getString("text").size(), 2148);
    EXPECT_EQ(events.progress().last(), "Progress 2148 2148 #0");
    events.events.clear();
    EXPECT_EQ(wisp->getData("pack"), HttpTestServer::generatedBody(2148));
    // Traced: the text left the transport's count at 2148, and each byte read adds the full 1024
    // asked for, whatever arrived, giving 3172, 4196 and 5220. The request's own count ends at the
    // real 2148.
    EXPECT_EQ(events.progress(),
              QStringList({"Progress 1024 3172 #1", "Progress 2048 4196 #1", "Progress 2148 5220 #1"}));
    EXPECT_EQ(wisp->q().transbyte(1), 2148);
}

TEST_F(WispServerTest, EmptyByteBodyIsStoredAndRaisesNoProgress) {
    server.answer("/empty", Answer::text(""));
    // The digest check is off because the empty answer carries no digest to check.
    wisp->setMd5check(false);
    WispEvents events(*wisp);
    const qint16 index = wisp->queueData("empty");
    waitForEnd(index);
    EXPECT_TRUE(wisp->q().processed(index));
    EXPECT_TRUE(wisp->q().byteData(index).isEmpty());
    EXPECT_TRUE(events.progress().isEmpty());
}

struct DigestCase {
    const char* name;
    Answer::Digest digest;
    bool textBody;
    qint32 error;
};

class WispDigest : public WispServerTest, public ::testing::WithParamInterface<DigestCase> {};

TEST_P(WispDigest, BodyIsCheckedAgainstTheAnnouncedDigest) {
    // 5000 generated bytes with the digest right, wrong or left out. A failed check gives error -2
    // and an empty result, and md5_check is logged either way.
    Answer answer = Answer::generated(5000, GetParam().digest);
    server.answer("/d", answer);
    wisp->setMd5check(true);
    const bool text = GetParam().textBody;
    const bool got = text ? !wisp->getString("d").isEmpty() : !wisp->getData("d").isEmpty();
    EXPECT_EQ(got, GetParam().error == 0);
    EXPECT_EQ(wisp->q().error(0), GetParam().error);
    EXPECT_EQ(wisp->q().processed(0), GetParam().error == 0);
    const QString outcome = GetParam().error == 0 ? "ok" : "FAILED";
    EXPECT_TRUE(log->lines.contains("TS - Talvo Update.inet_StateChanged() md5_check " + outcome));
    EXPECT_TRUE(
        wisp->debugLines().contains(GetParam().error == 0 ? "dataIntegrity=true" : "dataIntegrity=false"));
}

INSTANTIATE_TEST_SUITE_P(Cases, WispDigest,
                         ::testing::Values(DigestCase{"RightText", Answer::Digest::Right, true, 0},
                                           DigestCase{"RightBytes", Answer::Digest::Right, false, 0},
                                           DigestCase{"WrongBytes", Answer::Digest::Wrong, false, -2},
                                           DigestCase{"MissingText", Answer::Digest::Missing, true, -2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WispServerTest, ErrorStatusThroughAWaitingCallIsAnAnswer) {
    // The service's "403" answer is read through its status line; a 500 page is read like any body.
    server.answer("/forbidden", Answer::text("403", 403));
    server.answer("/broken", Answer::text("server error", 500));
    // A waiting call returns the body whatever the status; the service's "403" is then read from
    // the status line that the queue keeps.
    EXPECT_EQ(wisp->getString("forbidden"), "403");
    EXPECT_EQ(wisp->q().header("HTTP", 0), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(wisp->getString("broken"), "server error");
    EXPECT_TRUE(wisp->debugLines().contains("Response-Code: 500"));
}

TEST_F(WispServerTest, QueuedRequestAnsweredOutside2xxEndsAsAFailedTransfer) {
    server.answer("/list", Answer::text("list"));
    WispEvents events(*wisp);
    watchEnds();
    // The 404 request is queued ahead of a good one. It ends in state 11 with error -1 and stops
    // the queue, so the second request is never sent and the time-out timer is off.
    const qint16 missing = wisp->queueString("missing");
    const qint16 behind = wisp->queueData("list");
    waitForEnd(missing);
    EXPECT_EQ(wisp->q().error(missing), -1);
    EXPECT_EQ(wisp->q().State(missing), 11);
    EXPECT_EQ(wisp->q().strData(missing), "");
    EXPECT_EQ(wisp->q().header("HTTP", missing), "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(wisp->q().processed(missing));
    EXPECT_TRUE(events.progress().isEmpty());
    EXPECT_TRUE(events.states().contains("State 11 #0 error -1"));
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    EXPECT_FALSE(wisp->q().processed(behind));
    EXPECT_EQ(server.requests().size(), 1);
}

struct StatusCase {
    const char* name;
    QByteArray statusLine; // as the server sends it
    int status;            // what the server's status code is
    QByteArray body;
    QString shown;  // the status line the queue holds
    bool processed; // a queued request: only 2xx is data
};

class WispStatus : public WispServerTest, public ::testing::WithParamInterface<StatusCase> {};

// The queue shows a status line built from the code and its standard reason, not the line the
// server sent. "200" alone becomes "200 OK", "200 Forbidden 403" stays 200, and the unknown 299
// has no reason. A queued request counts as data only for 2xx, so a 204 with an empty body is
// processed and a 404 fails with -1.
TEST_P(WispStatus, StatusComesFromTheCodeWhateverTheReasonPhrase) {
    const StatusCase& c = GetParam();
    Answer answer = Answer::text(c.body, c.status);
    answer.statusLine = c.statusLine;
    answer.digest = Answer::Digest::Right;
    server.answer("/s", answer);
    wisp->setMd5check(true);
    watchEnds();
    const qint16 queued = wisp->queueString("s");
    waitForEnd(queued);
    EXPECT_EQ(wisp->q().header("HTTP", queued), c.shown);
    EXPECT_TRUE(wisp->debugLines().contains(QStringLiteral("Response-Code: %1").arg(c.status)));
    EXPECT_EQ(wisp->q().processed(queued), c.processed);
    EXPECT_EQ(wisp->q().error(queued), c.processed ? 0 : -1);
    EXPECT_EQ(wisp->q().strData(queued), c.processed ? QString::fromLatin1(c.body) : QString());

    // A waiting call takes an answer of any status, and reads the same status line.
    const auto waiting = makeWisp();
    waiting->setServer(server.server());
    waiting->setMd5check(true);
    EXPECT_EQ(waiting->getString("s"), QString::fromLatin1(c.body));
    EXPECT_EQ(waiting->q().error(0), 0);
    EXPECT_EQ(waiting->getHead("s", {}, "HTTP"), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WispStatus,
    ::testing::Values(
        StatusCase{"ReasonWithAColon", "HTTP/1.1 200 OK: fine", 200, "list", "HTTP/1.1 200 OK", true},
        StatusCase{"NoReason", "HTTP/1.1 200", 200, "list", "HTTP/1.1 200 OK", true},
        StatusCase{"NoContent", "HTTP/1.1 204 No Content", 204, "", "HTTP/1.1 204 No Content", true},
        StatusCase{"ReasonNamingAnotherCode", "HTTP/1.1 200 Forbidden 403", 200, "true", "HTTP/1.1 200 OK",
                   true},
        StatusCase{"ErrorWithAColon", "HTTP/1.1 404 Not: found", 404, "gone", "HTTP/1.1 404 Not Found",
                   false},
        StatusCase{"UnknownCode", "HTTP/1.1 299 Odd: one", 299, "odd", "HTTP/1.1 299", true}),
    [](const auto& info) { return std::string(info.param.name); });

struct RepeatedCase {
    const char* name;
    QList<QByteArray> digests; // the "X-ZContent-md5" lines in the order they are sent
    qint32 error;
};

class WispRepeatedHeader : public WispServerTest, public ::testing::WithParamInterface<RepeatedCase> {};

TEST_P(WispRepeatedHeader, TheFirstOfRepeatedLinesCounts) {
    const QByteArray body = HttpTestServer::generatedBody(3000);
    // Hex MD5 of the generated body; it replaces each header line given as "right".
    const QByteArray right = QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex();
    Answer answer = Answer::generated(3000, Answer::Digest::Missing);
    // Only the first digest line decides: a wrong one first fails with -2, and a right one first
    // passes whatever follows. The body is stored in both cases.
    for (const QByteArray& digest : GetParam().digests)
        answer.headers.append({QByteArray("X-ZContent-md5"), digest == "right" ? right : digest});
    answer.headers.append({QByteArray("X-ZContent-Length"), QByteArray("3000")});
    // Of the two length lines, which differ only in case, the first one's 3000 is kept.
    answer.headers.append({QByteArray("x-zcontent-length"), QByteArray("17")});
    // Lines of other names are handed on as one, whatever they hold.
    answer.headers.append({QByteArray("X-List"), QByteArray("a, b")});
    server.answer("/p", answer);
    wisp->setMd5check(true);
    watchEnds();
    const qint16 index = wisp->queueData("p");
    waitForEnd(index);
    EXPECT_EQ(wisp->q().error(index), GetParam().error);
    EXPECT_EQ(wisp->q().processed(index), GetParam().error == 0);
    EXPECT_EQ(wisp->q().byteData(index), body);
    EXPECT_EQ(wisp->q().header("X-ZContent-Length", index), "3000");
    EXPECT_EQ(wisp->q().header("X-List", index), "a, b");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WispRepeatedHeader,
    ::testing::Values(RepeatedCase{"FirstRight", {"right", "0123456789abcdef0123456789abcdef"}, 0},
                      RepeatedCase{"FirstWrong", {"0123456789abcdef0123456789abcdef", "right"}, -2},
                      RepeatedCase{"ThreeLinesFirstRight", {"right", "x", "y"}, 0},
                      RepeatedCase{"OneRight", {"right"}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct TimeoutCase {
    const char* name;
    Answer answer;
};

class WispTimeout : public WispServerTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(WispTimeout, TimedOutRequestStopsTheQueue) {
    // Each case stalls the first request: either the header never comes, or the body stops after
    // 3000 of its 10000 bytes.
    server.answer("/slow", GetParam().answer);
    server.answer("/next", Answer::text("next"));
    // A 1000 ms time-out, against the 10000 ms default that the debug lines show.
    wisp->setTimeout(1000);
    WispEvents events(*wisp);
    watchEnds();
    const qint16 slow = wisp->queueData("slow");
    const qint16 next = wisp->queueData("next");
    waitForEnd(slow);
    // The queued requests raise their states; a waiting call raises them too.
    EXPECT_EQ(events.states().last(), "State 10 #0 error 1");
    // A time-out gives state 10 and error 1, and the queue does not go on to the next request.
    EXPECT_EQ(wisp->q().error(slow), 1);
    EXPECT_FALSE(wisp->q().processed(next));
    EXPECT_TRUE(log->lines.contains("TS - Talvo Update.timerTimeout_Timer(): timeout erreicht"));
    EXPECT_TRUE(wisp->debugLines().contains("timerTimeout_Timer"));
    // Later events of the cancelled transfer raise nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(events.states().last(), "State 10 #0 error 1");
    EXPECT_EQ(server.requests().size(), 1);
}

Answer stalled(qint64 after) {
    Answer answer = Answer::generated(10000);
    // stallAfter is the number of body bytes sent before the server stops sending.
    answer.stallAfter = after;
    return answer;
}
Answer headerNeverComes() {
    Answer answer = Answer::text("late");
    // A headerDelayMs of -1 means the header is never sent.
    answer.headerDelayMs = -1;
    return answer;
}

INSTANTIATE_TEST_SUITE_P(Cases, WispTimeout,
                         ::testing::Values(TimeoutCase{"BeforeTheHeader", headerNeverComes()},
                                           TimeoutCase{"BetweenChunks", stalled(3000)}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CutCase {
    const char* name;
    Answer::Framing framing;
    bool md5check;
    qint32 error;
    QString lastState;
};

class WispCutBody : public WispServerTest, public ::testing::WithParamInterface<CutCase> {};

// A body that ends early is never stored nor taken as processed: a short announced body is a failed
// read, an unannounced one (the connection closes) fails its digest.
TEST_P(WispCutBody, CutBodyFailsTheRequest) {
    // 10000 bytes cut after 5000: either announced whole by a Content-Length, or sent with no
    // length so that closing the connection ends the body.
    Answer answer = Answer::generated(10000);
    answer.framing = GetParam().framing;
    answer.cutAfter = 5000;
    server.answer("/cut", answer);
    wisp->setMd5check(GetParam().md5check);
    WispEvents events(*wisp);
    watchEnds();
    const qint16 index = wisp->queueData("cut");
    // Only a raised end state is waited for, since neither case is processed.
    ASSERT_TRUE(waitUntil([&] { return ended.contains(index); })) << "the request never ended";
    EXPECT_EQ(wisp->q().error(index), GetParam().error);
    EXPECT_FALSE(wisp->q().processed(index));
    EXPECT_EQ(events.states().last(), GetParam().lastState);
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    // When the read itself fails, the buffer stays empty.
    if (GetParam().error == -1) {
        EXPECT_TRUE(wisp->q().byteData(index).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WispCutBody,
    ::testing::Values(CutCase{"Announced", Answer::Framing::ContentLength, false, -1, "State 11 #0 error -1"},
                      CutCase{"ClosedWithDigest", Answer::Framing::Close, true, -2, "State 12 #0 error -2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WispServerTest, FaultOfAnEventHandlerFailsTheRequest) {
    server.answer("/a", Answer::text("first"));
    server.answer("/b", Answer::text("second"));
    // The handler throws inside the state 12 event of the first request. The transport turns that
    // into error -1 and stops the queue, so "b" is never sent.
    QObject::connect(wisp.get(), &clsWisp::StateChanged, [](qint32 state, qint16) {
        if (state == 12)
            throw std::runtime_error("handler fault");
    });
    const qint16 a = wisp->queueString("a");
    wisp->queueString("b");
    waitForEnd(a);
    EXPECT_EQ(wisp->q().error(a), -1);
    EXPECT_FALSE(wisp->q().processed(a));
    EXPECT_EQ(wisp->q().strData(a), "first"); // stored before the event was raised
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(WispServerTest, CancelFromProgressStopsReading) {
    server.answer("/pack", Answer::generated(100000));
    server.answer("/next", Answer::text("next"));
    WispEvents events(*wisp);
    // Cancel is answered once progress reaches 2048, that is at the second 1024-byte chunk.
    events.cancelAt = 2048;
    EXPECT_TRUE(wisp->getData("pack").isEmpty());
    EXPECT_EQ(events.progress(), QStringList({"Progress 1024 1024 #0", "Progress 2048 2048 #0"}));
    // Cancelling ends the request in state 12 with error 2, raised after the last progress, with
    // nothing stored and both timers off.
    EXPECT_EQ(events.states().last(), "State 12 #0 error 2");
    EXPECT_GT(events.events.indexOf("State 12 #0 error 2"), events.events.indexOf("Progress 2048 2048 #0"));
    EXPECT_EQ(wisp->q().error(0), 2);
    EXPECT_TRUE(wisp->q().byteData(0).isEmpty());
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    EXPECT_FALSE(wisp->timerBandwidth().isActive());
}

TEST_F(WispServerTest, WaitingCallBehindAFailedRequestAndTheResend) {
    server.answer("/list", Answer::text("list"));
    WispEvents events(*wisp);
    // The queued request fails with a 404 and stops the queue, so the waiting call behind it
    // returns "" without sending its own request.
    const qint16 failed = wisp->queueString("missing");
    EXPECT_EQ(wisp->getString("list"), "");
    EXPECT_EQ(wisp->q().error(failed), -1);
    EXPECT_EQ(server.requests().size(), 1);
    // Handing in again sends the failed request once more, and the waiting call returns at once;
    // the re-sent request fails again and the queue stays where it is.
    EXPECT_EQ(wisp->getString("list"), "");
    // Every end writes "current=0, state=11" to the debug lines, so two such lines show that the
    // failed request ran twice.
    ASSERT_TRUE(waitUntil([&] { return wisp->debugLines().count("current=0, state=11") >= 2; }))
        << "the request was not sent again";
    // The first answer came while the waiting call had switched the events off.
    EXPECT_EQ(events.states().last(), "State 11 #0 error -1");
    const QList<HttpTestRequest> received = server.requests();
    ASSERT_EQ(received.size(), 2);
    EXPECT_EQ(received[1].target, "/missing");
    // The cursor still stands at the failed request, so the queue has not moved on.
    EXPECT_EQ(wisp->q().current(), failed);
}

TEST_F(WispServerTest, OnlineForTheLoopbackServer) {
    EXPECT_TRUE(wisp->online());
}

// setBodyCeilings takes the byte ceiling, then the character ceiling. A pack of exactly 8192 bytes
// fits, while 9000 announced bytes, 9000 unannounced bytes and 3000 characters of text each fail
// with -1, and the counted bytes never pass 8192.
TEST_F(WispServerTest, BodyPastTheCeilingFails) {
    server.answer("/announced", Answer::generated(9000));
    Answer unannounced = Answer::generated(9000);
    unannounced.framing = Answer::Framing::Close;
    server.answer("/unannounced", unannounced);
    server.answer("/text", Answer::text(HttpTestServer::generatedBody(3000)));
    server.answer("/fits", Answer::generated(8192));
    wisp->setBodyCeilings(8192, 2048);
    EXPECT_EQ(wisp->getData("fits").size(), 8192);
    for (const char* document : {"announced", "unannounced", "text"}) {
        // Each document gets a fresh transport, since a failure stops the queue of the transport
        // it happened on; this one has no form data and no log.
        clsWisp fresh(novx);
        fresh.setProtocol(4);
        fresh.setServer(server.server());
        fresh.setChunksize(1024);
        fresh.setBodyCeilings(8192, 2048);
        WispEvents events(fresh);
        if (QByteArray(document) == "text")
            EXPECT_EQ(fresh.getString(document), "") << document;
        else
            EXPECT_TRUE(fresh.getData(document).isEmpty()) << document;
        EXPECT_EQ(fresh.q().error(0), -1) << document;
        EXPECT_FALSE(fresh.q().processed(0)) << document;
        EXPECT_LE(fresh.q().transbyte(0), 8192) << document;
    }
}

struct OversizeCase {
    const char* name;
    bool text;
    Answer::Framing framing;
    qint64 size; // what the server would send: far past the ceilings
};

class WispOversizedBody : public WispServerTest, public ::testing::WithParamInterface<OversizeCase> {};

// A body past its ceiling, announced or counted as it comes (an endless one too), ends its request at
// once as a failed transfer: state 11 is raised, so a window waiting on it shows its error, nothing
// is stored, the connection is dropped and the server gets no further than the ceiling and the
// read-ahead.
TEST_P(WispOversizedBody, FailsAtOnceAndDropsTheConnection) {
    // The ceiling is 2 MiB for both bytes and characters; up to 12 MiB more may have left the
    // server through read-ahead and socket buffers.
    constexpr qint64 kCeiling = qint64(2) << 20;
    constexpr qint64 kReadAhead = qint64(12) << 20;
    Answer answer = Answer::generated(GetParam().size, Answer::Digest::Missing);
    answer.framing = GetParam().framing;
    server.answer("/huge", answer);
    server.answer("/next", Answer::text("next"));
    wisp->setBodyCeilings(kCeiling, kCeiling);
    WispEvents events(*wisp);
    watchEnds();
    const qint16 index = GetParam().text ? wisp->queueString("huge") : wisp->queueData("huge");
    // A second request queued behind the first, which must not be sent once the first fails.
    wisp->queueString("next");
    ASSERT_TRUE(waitUntil([&] { return ended.contains(index); }));
    EXPECT_EQ(events.states().last(), QStringLiteral("State 11 #%1 error -1").arg(index));
    EXPECT_EQ(wisp->q().error(index), -1);
    EXPECT_FALSE(wisp->q().processed(index));
    EXPECT_TRUE(wisp->q().strData(index).isEmpty());
    EXPECT_TRUE(wisp->q().byteData(index).isEmpty());
    EXPECT_LE(wisp->q().transbyte(index), kCeiling);
    EXPECT_FALSE(wisp->inet().stillExecuting());
    EXPECT_FALSE(wisp->timerTimeout().isActive());
    EXPECT_FALSE(wisp->timerBandwidth().isActive());
    // The connection is dropped: every connection the server saw ends up closed.
    EXPECT_TRUE(waitUntil([&] { return server.closedConnections() == server.connections(); }))
        << "the connection stays open";
    EXPECT_LE(server.bodyBytesSent(), kCeiling + kReadAhead);
    EXPECT_EQ(server.requests().size(), 1) << "the queue stops at the failed request";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WispOversizedBody,
    ::testing::Values(
        OversizeCase{"AnnouncedPack", false, Answer::Framing::ContentLength, qint64(1000000) * 1000000},
        OversizeCase{"AnnouncedList", true, Answer::Framing::ContentLength, qint64(1000000) * 1000000},
        OversizeCase{"EndlessPack", false, Answer::Framing::Close, qint64(1) << 40},
        OversizeCase{"EndlessChunkedPack", false, Answer::Framing::Chunked, qint64(1) << 40},
        OversizeCase{"EndlessList", true, Answer::Framing::Close, qint64(1) << 40}),
    [](const auto& info) { return std::string(info.param.name); });

// A transport released by its owner while it reads a body (the program ends, the window goes)
// cancels the transfer, raises nothing more and ends once the read has returned: neither it nor its
// control is destroyed under the running read. An idle one ends at once.
TEST_F(WispServerTest, ReleasedWhileReadingEndsOnceTheReadHasReturned) {
    server.answer("/endless", [] {
        Answer endless = Answer::generated(qint64(1) << 40, Answer::Digest::Missing);
        endless.framing = Answer::Framing::Close;
        return endless;
    }());
    // Ownership passes from the fixture to the transport, which release() then deletes; the
    // QPointers watch for the transport and its control being destroyed.
    clsWisp* transport = wisp.release();
    QPointer<clsWisp> alive(transport);
    QPointer<InetControl> control(&transport->inet());
    int progress = 0;
    int statesAfterRelease = 0;
    bool released = false;
    QObject::connect(transport, &clsWisp::StateChanged,
                     [&](qint32, qint16) { statesAfterRelease += released; });
    QObject::connect(transport, &clsWisp::DownloadProgess,
                     [&](qint32, double, double, qint32, qint16, bool&) {
                         // The transport is released at the 20th progress event, inside the read;
                         // it and its control must still exist when release() returns.
                         if (++progress != 20)
                             return;
                         released = true;
                         transport->release();
                         EXPECT_TRUE(alive) << "destroyed under its own read";
                         EXPECT_TRUE(control);
                     });
    transport->queueData("endless");
    // Once the read has returned the transport goes, and its control goes with it.
    EXPECT_TRUE(waitUntil([&] { return alive.isNull(); }));
    EXPECT_TRUE(control.isNull());
    EXPECT_EQ(progress, 20);
    EXPECT_EQ(statesAfterRelease, 0);
    EXPECT_TRUE(waitUntil([&] { return server.closedConnections() == server.connections(); }));
    // The endless body is cut off within 16 MiB.
    EXPECT_LE(server.bodyBytesSent(), qint64(16) << 20);

    clsWisp* idle = makeWisp().release();
    QPointer<clsWisp> idleAlive(idle);
    // Released while idle, the transport is gone before release() returns, with no event loop run
    // in between.
    idle->release();
    EXPECT_TRUE(idleAlive.isNull());
}

struct FramingCase {
    const char* name;
    Answer::Framing framing;
};

class WispSlowReader : public WispServerTest, public ::testing::WithParamInterface<FramingCase> {};

// The network is read as the transport reads: while a slow reader takes a large pack, the server is
// never more than a few MiB ahead of what the transport has read (the control's read-ahead, the
// sockets' buffers and the server's own write-ahead together), and the pack arrives whole.
TEST_P(WispSlowReader, ServerStaysAFewMiBAhead) {
    // A 16 MiB pack read in 4096-byte chunks must never let the server get more than 12 MiB ahead
    // of the transport.
    constexpr qint64 kPack = qint64(16) << 20;
    constexpr qint64 kMostAhead = qint64(12) << 20;
    Answer answer = Answer::generated(kPack, Answer::Digest::Missing);
    answer.framing = GetParam().framing;
    server.answer("/pack", answer);
    wisp->setChunksize(4096);
    WispEvents events(*wisp);
    qint64 mostAhead = 0;
    qint64 nextPause = 0;
    events.onProgress = [&] {
        const qint64 read = wisp->q().transbyte();
        // After each 256 KiB read, the handler stalls for about 10 ms, then records how far the
        // server's sent count is ahead of the transport's read count.
        if (read < nextPause)
            return;
        nextPause = read + 256 * 1024;
        // A slow reader: the network has time to run ahead of it, if it may.
        QElapsedTimer pause;
        pause.start();
        // Events keep running during the pause, so the network can go on filling buffers if the
        // transport lets it.
        while (pause.elapsed() < 10)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        mostAhead = std::max(mostAhead, server.bodyBytesSent() - read);
    };
    // As the download does it: a waiting call first, then the pack queued.
    server.answer("/avail", Answer::text("true"));
    ASSERT_EQ(wisp->getString("avail"), "true");
    const qint16 index = wisp->queueData("pack");
    waitForEnd(index);
    const QByteArray pack = wisp->q().byteData(index);
    EXPECT_EQ(pack.size(), kPack);
    // The pack arrives whole: its digest matches the one the server computes for a generated body
    // of that size.
    EXPECT_EQ(QCryptographicHash::hash(pack, QCryptographicHash::Md5).toHex(),
              HttpTestServer::generatedDigest(kPack));
    EXPECT_LE(mostAhead, kMostAhead) << "the server ran " << mostAhead << " bytes ahead";
}

INSTANTIATE_TEST_SUITE_P(Cases, WispSlowReader,
                         ::testing::Values(FramingCase{"Announced", Answer::Framing::ContentLength},
                                           FramingCase{"Chunked", Answer::Framing::Chunked},
                                           FramingCase{"UntilClosed", Answer::Framing::Close}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WispServerTest, EventOrderOfACompletedRequest) {
    server.answer("/a", Answer::text("first"));
    server.answer("/b", Answer::text("second"));
    WispEvents events(*wisp);
    QStringList seen;
    // Records, at each completed state, what the queue then holds and how many requests the server
    // has seen.
    QObject::connect(wisp.get(), &clsWisp::StateChanged, [&](qint32 state, qint16 index) {
        if (state == 12)
            seen.append(QStringLiteral("#%1 stored=%2 processed=%3 sent=%4")
                            .arg(index)
                            .arg(wisp->q().strData(index))
                            .arg(wisp->q().processed(index))
                            .arg(server.requests().size()));
    });
    watchEnds();
    wisp->queueString("a");
    const qint16 b = wisp->queueString("b");
    waitForEnd(b);
    // The body is stored before state 12 is raised, but the request is marked processed only
    // afterwards. The next request is sent only after the event: at #0 the server has seen one
    // request.
    EXPECT_EQ(seen,
              QStringList({"#0 stored=first processed=0 sent=1", "#1 stored=second processed=0 sent=2"}));
    EXPECT_TRUE(wisp->q().processed(0));
    EXPECT_TRUE(wisp->q().processed(1));
    // "first" is five characters, so its progress reads 5 and comes before the completed state.
    const qsizetype progress = events.events.indexOf("Progress 5 5 #0");
    const qsizetype completed = events.events.indexOf("State 12 #0 error 0");
    EXPECT_GE(progress, 0);
    EXPECT_GT(completed, progress);
}

TEST_F(WispServerTest, DebugLinesOfARequest) {
    server.answer("/a", Answer::text("abc"));
    wisp->setMd5check(false);
    EXPECT_EQ(wisp->getString("a"), "abc");
    const QStringList lines = wisp->debugLines();
    // A request starts by setting the time-out timer to the default 10000 ms and enabling it; it
    // ends with the state line of the current request and the timer switched off.
    EXPECT_EQ(lines.first(), "timerTimeout.Interval = 10000");
    EXPECT_EQ(lines.at(1), "timerTimeout.Enabled = True");
    EXPECT_TRUE(lines.contains("Response-Code: 200"));
    EXPECT_EQ(lines.mid(lines.size() - 2),
              QStringList({"current=0, state=12", "timerTimeout.Enabled = False"}));
}

TEST_F(WispServerTest, ProtocolZeroSendsNothing) {
    // With protocol 0 the call returns "" without opening a connection.
    wisp->setProtocol(0);
    EXPECT_EQ(wisp->getString("a"), "");
    EXPECT_EQ(server.connections(), 0);
}

class WispHttpsTest : public WispFixture {};

TEST_F(WispHttpsTest, TrustedServerAnswersAndOthersFail) {
    HttpTestServer trusted(HttpTestServer::Tls::Trusted);
    HttpTestServer untrusted(HttpTestServer::Tls::Untrusted);
    HttpTestServer wrongHost(HttpTestServer::Tls::WrongHost);
    for (HttpTestServer* server : {&trusted, &untrusted, &wrongHost})
        server->answer("/a", Answer::text("secure"));
    const auto ask = [this](const HttpTestServer& server) {
        const auto wisp = makeWisp();
        // Protocol 5 asks over TLS. Only the trusted server answers; a certificate that is not
        // trusted, or one naming another host, fails with -1 before any request reaches the
        // server.
        wisp->setProtocol(5);
        wisp->setServer(server.server());
        WispEvents events(*wisp);
        const QString answer = wisp->getString("a");
        return QStringList({answer, QString::number(wisp->q().error(0)), events.states().join(',')});
    };
    EXPECT_EQ(ask(trusted).mid(0, 2), QStringList({"secure", "0"}));
    EXPECT_EQ(ask(untrusted).mid(0, 2), QStringList({"", "-1"}));
    EXPECT_EQ(ask(wrongHost).mid(0, 2), QStringList({"", "-1"}));
    EXPECT_EQ(untrusted.requests().size(), 0);
    EXPECT_EQ(wrongHost.requests().size(), 0);
}

} // namespace

namespace {

struct CauseCase {
    const char* name;
    // Sets up the server's answers for the case; an empty function leaves "/doc" unanswered, and
    // the server then answers 404.
    std::function<void(HttpTestServer&)> serve;
    bool text;        // a text body is asked for, else bytes
    bool unreachable; // the request goes to a port nobody listens on
    QString cause;    // what the log line names
};

class WispFailureCause : public WispServerTest, public ::testing::WithParamInterface<CauseCase> {};

// A transfer that fails (state 11, the page of a transfer error) writes one log line naming why, at
// the place that decides it.
TEST_P(WispFailureCause, OneLogLineNamesTheCause) {
    const CauseCase& c = GetParam();
    c.serve(server);
    if (c.unreachable) {
        // A port is taken and freed again, so the request goes to a port nobody listens on and the
        // connection is refused.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        wisp->setServer(QStringLiteral("127.0.0.1:%1").arg(port));
    }
    // Ceilings of 8192 bytes and 2048 characters, which the first three cases go past.
    wisp->setBodyCeilings(8192, 2048);
    WispEvents events(*wisp);
    watchEnds();
    const qint16 index = c.text ? wisp->queueString("doc") : wisp->queueData("doc");
    ASSERT_TRUE(waitUntil([&] { return ended.contains(index); }));
    EXPECT_EQ(events.states().last(), QStringLiteral("State 11 #%1 error -1").arg(index));
    // There is exactly one "transfer failed" line, and it names the cause.
    EXPECT_EQ(log->lines.filter("transfer failed").join('\n'),
              "TS - Talvo Update.inet_StateChanged() transfer failed: " + c.cause);
}

// Close framing announces no length, so the size is seen only as the bytes arrive.
HttpTestAnswer unannounced(qint64 size) {
    HttpTestAnswer answer = HttpTestAnswer::generated(size);
    answer.framing = HttpTestAnswer::Framing::Close;
    return answer;
}

// Traced: 9000 announced bytes pass 8192, 3000 announced characters pass 2048, and 9000
// unannounced bytes are caught as they arrive. "/doc" redirecting to itself loops, and an ftp
// target is refused. With no answer set the server gives 404, while a cut body and a closed port
// each end with a message of their own.
INSTANTIATE_TEST_SUITE_P(
    Cases, WispFailureCause,
    ::testing::Values(
        CauseCase{"AnnouncedPastTheCeiling",
                  [](HttpTestServer& s) { s.answer("/doc", HttpTestAnswer::generated(9000)); }, false, false,
                  "body of 9000 bytes announced, past its ceiling of 8192 bytes"},
        CauseCase{"TextAnnouncedPastTheCeiling",
                  [](HttpTestServer& s) { s.answer("/doc", HttpTestAnswer::generated(3000)); }, true, false,
                  "body of 3000 characters announced, past its ceiling of 2048 characters"},
        CauseCase{"UnannouncedPastTheCeiling", [](HttpTestServer& s) { s.answer("/doc", unannounced(9000)); },
                  false, false, "body past its ceiling of 8192 bytes: 9000 bytes seen"},
        CauseCase{"RedirectLoop",
                  [](HttpTestServer& s) { s.answer("/doc", HttpTestAnswer::redirect("/doc")); }, false, false,
                  "too many redirects"},
        CauseCase{
            "RedirectElsewhere",
            [](HttpTestServer& s) { s.answer("/doc", HttpTestAnswer::redirect("ftp://example.com/doc")); },
            false, false, "redirect to a scheme other than http and https"},
        CauseCase{"NotFound", [](HttpTestServer&) {}, false, false, "answered with status 404"},
        CauseCase{"CutBody",
                  [](HttpTestServer& s) {
                      HttpTestAnswer cut = HttpTestAnswer::generated(5000);
                      cut.cutAfter = 2500;
                      s.answer("/doc", cut);
                  },
                  false, false, "The connection closed before the end of the body."},
        CauseCase{"ConnectionRefused", [](HttpTestServer&) {}, true, true, "Connection refused"}),

    [](const auto& info) { return std::string(info.param.name); });

} // namespace
