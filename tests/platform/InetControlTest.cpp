/*
 * Tests InetControl against a local HttpTestServer, driving every transfer through the Qt event
 * loop. The Owner helper sets the protocol, host and document, calls execute, and records each
 * stateChanged value. On kCompleted it reads the header and then the body in equal-sized chunks
 * until one comes back short, noting after each read whether the control still reports executing.
 * Tests compare the recorded states, header and chunks with the requests the server logged.
 * Handlers run the event loop themselves, and nested records whether a state arrived while another
 * was still being handled.
 */
#include "platform/InetControl.h"

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "support/HttpTestServer.h"
#include "support/ProcessState.h"
#include "support/TestApp.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Only these two values end a transfer in Owner::handle; every other state is only recorded.
constexpr int kFailed = 11;
constexpr int kCompleted = 12;

// One control with an owner that records what it is told and, on 12, reads the body as the
// transport does: chunks of one size until a chunk comes back short.
class Owner {
public:
    // The handler is connected before any send, so no state of the first transfer is missed;
    // NoAnswerIsReportedAsFailure passes protocol 0 to get a control whose only state is kFailed.
    explicit Owner(int protocol = InetControl::kProtocolHttp) {
        ensureCoreApplication();
        control.setProtocol(protocol);
        QObject::connect(&control, &InetControl::stateChanged, [this](int state) { handle(state); });
    }

    // ended is reset so waitForEnd waits for this transfer, not an earlier one; states, chunks and
    // ends are kept, so a reused Owner accumulates them across transfers, as the tests that count
    // two kCompleted rely on.
    void send(const QString& server, const QString& document, const QString& method = QStringLiteral("POST"),
              const QString& data = {}, const QString& headers = {}) {
        control.setRemoteHost(server);
        control.setDocument(document);
        ended = false;
        control.execute(method, data, headers);
    }

    // Runs the event loop until the control has reported 11, or 12 and its handler has returned.
    void waitForEnd() {
        // waitUntil gives up after 30 seconds; the ASSERT then records a failure instead of a
        // hang, but it returns only from waitForEnd, so the caller's checks still run.
        waitUntil([this] { return ended; });
        ASSERT_TRUE(ended) << "no end reported";
        // A failing read reports 11 right after the handler of 12.
        QCoreApplication::processEvents();
    }
    // Runs the event loop until `count` transfers have ended on this control.
    void waitForEnds(int count) {
        // Counts ends rather than testing ended, since a second transfer started inside the first
        // handler can end before the loop returns here.
        waitUntil([&] { return ends >= count; });
        ASSERT_GE(ends, count) << "no end reported";
    }

    // Chunks are joined with no separator, so the empty final read adds nothing.
    QByteArray body() const { return chunks.join(); }
    QList<qsizetype> chunkSizes() const {
        QList<qsizetype> sizes;
        for (const QByteArray& chunk : chunks)
            sizes.append(chunk.size());
        return sizes;
    }

    InetControl control;
    // Size of each read; 0 skips the body reads, leaving the body unread when the handler returns.
    int chunkSize = 1024;
    // When true, reads go through getChunkText and each QString is turned back into bytes with
    // Cp1252::fromUnicode, so both read paths are compared with the same expected bytes.
    bool readText = false;
    // Called inside the handler of 12 after the reads.
    std::function<void()> afterReads;
    // Called after each read, inside the handler of 12.
    std::function<void()> afterChunk;

    QList<int> states;
    QString header;
    QList<QByteArray> chunks;
    // One entry per read: whether stillExecuting was true right after it.
    QList<bool> busyAfterChunk;
    bool busyBeforeReads = false;
    bool busyAfterReads = true;
    // Description of the RuntimeError a read threw; empty while every read returned.
    QString readFault;
    // Set when handle is entered before an earlier call has returned, that is, when a state was
    // delivered during the processEvents inside a handler.
    bool nested = false;
    bool ended = false;
    int ends = 0;

private:
    // Pumps the event loop in slices of at most 50 ms until done holds or 30000 ms have passed;
    // callers check done again themselves.
    static void waitUntil(const std::function<bool()>& done) {
        QElapsedTimer guard;
        guard.start();
        while (!done() && guard.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }

    // inHandler_ is set before processEvents and cleared only at the end, so a state handled
    // during that call finds it set. ended and ends change only after readBody, so waitForEnd
    // cannot return while the body is still being read.
    void handle(int state) {
        if (inHandler_)
            nested = true;
        inHandler_ = true;
        states.append(state);
        // The owner lets the event loop run from its handlers; no state may arrive meanwhile.
        QCoreApplication::processEvents();
        if (state == kCompleted)
            readBody();
        if (state == kFailed || state == kCompleted) {
            ended = true;
            ++ends;
        }
        inHandler_ = false;
    }

    // Reads the header and then loops over reads of chunkSize; a shorter chunk, empty included,
    // ends the loop. For 2148 bytes at 1024 the chunks are 1024, 1024 and 100; for 2048 a third
    // read returns 0 bytes. A thrown RuntimeError stops the loop and keeps its description, and
    // busyAfterReads and afterReads run either way.
    void readBody() {
        header = control.getHeader();
        busyBeforeReads = control.stillExecuting();
        if (chunkSize > 0) {
            try {
                while (true) {
                    const QByteArray chunk = readText ? Cp1252::fromUnicode(control.getChunkText(chunkSize))
                                                      : control.getChunkBytes(chunkSize);
                    chunks.append(chunk);
                    busyAfterChunk.append(control.stillExecuting());
                    if (afterChunk)
                        afterChunk();
                    if (chunk.size() < chunkSize)
                        break;
                }
            } catch (const RuntimeError& fault) {
                readFault = fault.description();
            }
        }
        busyAfterReads = control.stillExecuting();
        if (afterReads)
            afterReads();
    }

    bool inHandler_ = false;
};

// A port on which nothing listens.
quint16 closedPort() {
    // The listening socket closes when probe is destroyed on return, so nothing listens on the
    // returned port afterwards unless another socket takes it.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

// execute only starts the transfer: it returns with stillExecuting true and no state recorded, and
// every state arrives later from the event loop.
TEST(InetControl, PostReachesTheServerAsSentAndReportsItsStates) {
    HttpTestServer server;
    server.answer("/list.php", HttpTestAnswer::text("answer"));
    Owner owner;
    // Mixes plain headers with ones the control must not pass on as given. The checks expect Host
    // and Content-Length to come from the real target and body, and Accept-Encoding to be replaced
    // by identity. They also expect no Transfer-Encoding, a connection not marked close, the line
    // without a colon dropped, and only the first X-Note value sent.
    const QString headers = QStringLiteral("User-Agent: rnvnetclient/5.6.0 Talvo\r\n"
                                           "Content-Type: application/x-www-form-urlencoded\r\n"
                                           "X-Note: Gr\u00FC\u00DFe\r\n"
                                           "a line without colon\r\n"
                                           "Host: elsewhere.invalid\r\n"
                                           "content-length: 99\r\n"
                                           "Connection: close\r\n"
                                           "Transfer-Encoding: chunked\r\n"
                                           "X-Note: second value\r\n"
                                           "Accept-Encoding: gzip\r\n");
    owner.send(server.server(), QStringLiteral("/list.php?v=2"), QStringLiteral("POST"),
               QStringLiteral("lng=7&name=J\u00FCrgen \u20AC"), headers);
    EXPECT_TRUE(owner.control.stillExecuting());
    EXPECT_TRUE(owner.states.isEmpty()) << "states come from the event loop, never from execute";
    owner.waitForEnd();

    EXPECT_FALSE(owner.nested);
    ASSERT_FALSE(owner.states.isEmpty());
    EXPECT_EQ(owner.states.last(), kCompleted);
    EXPECT_EQ(owner.states.count(kCompleted), 1);
    EXPECT_FALSE(owner.states.contains(kFailed));
    EXPECT_TRUE(owner.states.contains(6)) << "request sent";
    EXPECT_EQ(owner.body(), "answer");
    EXPECT_FALSE(owner.control.stillExecuting());

    const QList<HttpTestRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const HttpTestRequest& request = requests[0];
    EXPECT_EQ(request.requestLine, "POST /list.php?v=2 HTTP/1.1");
    // Body and header values go out one Windows-1252 byte per character, so the euro sign is sent
    // as 0x80 and ü as 0xFC.
    EXPECT_EQ(request.body, QByteArray("lng=7&name=J\xFCrgen \x80"));
    EXPECT_EQ(request.header("User-Agent"), "rnvnetclient/5.6.0 Talvo");
    EXPECT_EQ(request.header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.header("X-Note"), QByteArray("Gr\xFC\xDF"
                                                   "e"));
    EXPECT_EQ(request.header("Host"), server.server().toLatin1());
    EXPECT_EQ(request.header("Content-Length"), QByteArray::number(request.body.size()));
    EXPECT_NE(request.header("Connection").toLower(), "close");
    EXPECT_FALSE(request.hasHeader("Transfer-Encoding"));
    EXPECT_EQ(request.header("Accept-Encoding"), "identity");
    for (const QByteArray& line : request.headerLines) {
        EXPECT_NE(line, "second value");
        EXPECT_TRUE(line.contains(':')) << line.constData();
        EXPECT_FALSE(line.contains("second value")) << "the first of two values is sent";
    }
}

TEST(InetControl, HeadRequestCarriesNoBodyAndItsHeaderBlockStartsWithTheStatusLine) {
    HttpTestServer server;
    HttpTestAnswer answer = HttpTestAnswer::generated(5000);
    answer.zContentLength = true;
    server.answer("/pack.zip", answer);
    Owner owner;
    owner.send(server.server(), QStringLiteral("/pack.zip?id=3&lng=7"), QStringLiteral("HEAD"));
    owner.waitForEnd();

    EXPECT_EQ(owner.states.last(), kCompleted);
    EXPECT_TRUE(owner.header.startsWith(u"HTTP/1.1 200 OK\r\n")) << owner.header.toStdString();
    // Extra headers of the answer are kept in the header block, here a length and the MD5 hex
    // digest of the generated body, and the block ends without a trailing CRLF.
    EXPECT_TRUE(owner.header.contains(u"\r\nX-ZContent-Length: 5000"));
    EXPECT_TRUE(owner.header.contains(
        QStringLiteral("\r\nX-ZContent-md5: ") +
        QString::fromLatin1(
            QCryptographicHash::hash(HttpTestServer::generatedBody(5000), QCryptographicHash::Md5).toHex())));
    EXPECT_TRUE(owner.header.contains(u"\r\nContent-Length: 5000"));
    EXPECT_FALSE(owner.header.endsWith(u"\r\n"));
    EXPECT_EQ(owner.body(), QByteArray());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].requestLine, "HEAD /pack.zip?id=3&lng=7 HTTP/1.1");
}

// Spaces, tabs and '#' are percent-encoded, and other characters are encoded as their Windows-1252
// byte. A character with no such byte becomes '?', which is then sent as %3F. Valid %XX escapes
// stay, while a '%' without two hex digits after it becomes %25. The listed reserved characters
// are kept, and a document without a leading slash gets one.
TEST(InetControl, DocumentIsEncodedOnlyWhereTheRequestLineCannotCarryIt) {
    struct Case {
        QString document;
        QByteArray target;
    };
    const Case cases[] = {
        {QStringLiteral("/a b/c.php?x=1&y=z"), "/a%20b/c.php?x=1&y=z"},
        {QStringLiteral("/f\u00FCr?n=\u00E4\u20AC"), "/f%FCr?n=%E4%80"},
        {QStringLiteral("/x#y?q=#"), "/x%23y?q=%23"},
        {QStringLiteral("/tab\there"), "/tab%09here"},
        {QStringLiteral("/cyr\u0416?a=\u0416"), "/cyr%3F?a=%3F"},
        {QStringLiteral("/p%2Fq?r=%zz&s=%"), "/p%2Fq?r=%25zz&s=%25"},
        {QStringLiteral("/keep/!$&'()*+,;=:@~-._?a=/?b"), "/keep/!$&'()*+,;=:@~-._?a=/?b"},
        {QStringLiteral("no-slash.php"), "/no-slash.php"},
        {QStringLiteral("/empty-query?"), "/empty-query?"},
    };
    // Requests are matched to cases by position, so each send must end before the next starts.
    HttpTestServer server;
    for (const Case& c : cases) {
        Owner owner;
        owner.send(server.server(), c.document, QStringLiteral("GET"));
        owner.waitForEnd();
        EXPECT_EQ(owner.states.last(), kCompleted) << c.document.toStdString();
    }
    const QList<HttpTestRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    for (qsizetype i = 0; i < requests.size(); ++i)
        EXPECT_EQ(requests[i].target, cases[i].target) << cases[i].document.toStdString();
}

TEST(InetControl, BodyIsReadInChunksOfTheAskedSize) {
    struct Case {
        qint64 size;
        int chunk;
        HttpTestAnswer::Framing framing;
        QList<qsizetype> chunks;
    };
    using F = HttpTestAnswer::Framing;
    // Traces the short-chunk rule: 1025 bytes in chunks of 1024 give 1024 then 1, while 2048 needs
    // a third, empty read to find the end. An empty body gives one empty read, and the same sizes
    // hold whether the answer carries a length, is chunked or ends by closing.
    const Case cases[] = {
        {2148, 1024, F::ContentLength, {1024, 1024, 100}},
        {2048, 1024, F::ContentLength, {1024, 1024, 0}},
        {0, 1024, F::ContentLength, {0}},
        {1025, 1024, F::ContentLength, {1024, 1}},
        {2148, 1024, F::Chunked, {1024, 1024, 100}},
        {2048, 1024, F::Close, {1024, 1024, 0}},
        {0, 64, F::Chunked, {0}},
        // Larger than what the network layer buffers ahead: a read waits for the rest.
        {3 << 20, 2 << 20, F::ContentLength, {2 << 20, 1 << 20}},
    };
    HttpTestServer server;
    // Every case runs once through getChunkText and once through getChunkBytes, with the same
    // expected chunk sizes and bytes.
    for (const bool text : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << " chunk " << c.chunk << " framing "
                                            << int(c.framing) << (text ? " text" : " bytes"));
            HttpTestAnswer answer = HttpTestAnswer::generated(c.size);
            answer.framing = c.framing;
            server.answer("/body", answer);
            Owner owner;
            owner.readText = text;
            owner.chunkSize = c.chunk;
            owner.send(server.server(), QStringLiteral("/body"));
            owner.waitForEnd();
            EXPECT_EQ(owner.states.last(), kCompleted);
            EXPECT_EQ(owner.chunkSizes(), c.chunks);
            EXPECT_TRUE(owner.body() == HttpTestServer::generatedBody(c.size));
            // Busy while the body is read, idle once a read has reached its end.
            QList<bool> busy(c.chunks.size(), true);
            busy.last() = false;
            EXPECT_EQ(owner.busyAfterChunk, busy);
            EXPECT_FALSE(owner.busyAfterReads);
            EXPECT_FALSE(owner.nested);
        }
    }
}

// Byte 0x81 has no Windows-1252 character and comes back as U+0081, so every byte maps to exactly
// one character.
TEST(InetControl, TextChunksAreWindows1252OneCharacterPerByte) {
    HttpTestServer server;
    server.answer("/t", HttpTestAnswer::text("a\x80\xE4\x81\xFF"));
    Owner owner;
    owner.chunkSize = 64;
    QString text;
    owner.afterReads = [&] {};
    // Connected after Owner's own handler, so this read runs once Owner::handle has returned;
    // setting chunkSize to 0 keeps Owner from reading the body first.
    QObject::connect(&owner.control, &InetControl::stateChanged, [&](int state) {
        if (state == kCompleted)
            text = owner.control.getChunkText(64);
    });
    owner.chunkSize = 0;
    owner.send(server.server(), QStringLiteral("/t"));
    owner.waitForEnd();
    EXPECT_EQ(text, QStringLiteral("a\u20AC\u00E4\u0081\u00FF"));
}

// A 4xx or 5xx answer ends with kCompleted and no kFailed, and its body is read like any other;
// /missing has no answer registered, so the server's own 404 body is expected.
TEST(InetControl, ErrorStatusesAreCompleteResponses) {
    HttpTestServer server;
    server.answer("/forbidden", HttpTestAnswer::text("403 denied", 403));
    server.answer("/broken", HttpTestAnswer::text("failure page", 500));
    struct Case {
        QString document;
        QString statusLine;
        QByteArray body;
    };
    const Case cases[] = {
        {QStringLiteral("/forbidden"), QStringLiteral("HTTP/1.1 403 Forbidden"), "403 denied"},
        {QStringLiteral("/broken"), QStringLiteral("HTTP/1.1 500 Internal Server Error"), "failure page"},
        {QStringLiteral("/missing"), QStringLiteral("HTTP/1.1 404 Not Found"), "not found"},
    };
    for (const Case& c : cases) {
        Owner owner;
        owner.send(server.server(), c.document);
        owner.waitForEnd();
        EXPECT_EQ(owner.states.last(), kCompleted) << c.document.toStdString();
        EXPECT_FALSE(owner.states.contains(kFailed)) << c.document.toStdString();
        EXPECT_EQ(owner.header.section(QStringLiteral("\r\n"), 0, 0), c.statusLine);
        EXPECT_EQ(owner.body(), c.body);
    }
}

// The status line in the header block is rebuilt from the code alone. A reason phrase the server
// sent, even one with a colon, is replaced by the standard one, and a bare code gets one. A code
// without a standard phrase, 599 here, gets none, while statusCode returns the parsed number in
// every case.
TEST(InetControl, StatusLineIsMadeFromTheStatusCodeAlone) {
    HttpTestServer server;
    const struct {
        QByteArray sent;
        int code;
        QString statusLine;
        QByteArray body;
    } cases[] = {
        {"HTTP/1.1 200 OK: fine", 200, QStringLiteral("HTTP/1.1 200 OK"), "fine"},
        {"HTTP/1.1 200", 200, QStringLiteral("HTTP/1.1 200 OK"), "bare"},
        {"HTTP/1.1 204 No Content", 204, QStringLiteral("HTTP/1.1 204 No Content"), ""},
        {"HTTP/1.1 404 Not: found", 404, QStringLiteral("HTTP/1.1 404 Not Found"), "gone"},
        {"HTTP/1.1 599 Odd: 200 OK", 599, QStringLiteral("HTTP/1.1 599"), "odd"},
    };
    for (const auto& c : cases) {
        HttpTestAnswer answer = HttpTestAnswer::text(c.body, c.code);
        answer.statusLine = c.sent;
        server.answer("/s", answer);
        Owner owner;
        owner.send(server.server(), QStringLiteral("/s"));
        owner.waitForEnd();
        SCOPED_TRACE(c.sent.toStdString());
        EXPECT_EQ(owner.states.last(), kCompleted);
        EXPECT_EQ(owner.control.statusCode(), c.code);
        EXPECT_EQ(owner.header.section(QStringLiteral("\r\n"), 0, 0), c.statusLine);
        EXPECT_EQ(owner.body(), c.body);
    }
}

// Each value must end with exactly one kFailed, no kCompleted and no request at the server. The
// values are a closed port, an empty host, an empty, zero, too large or signed port, and a path,
// scheme or user part in the host. They also include a space in the name, an unclosed IPv6 bracket
// and a port with trailing text.
TEST(InetControl, NoAnswerIsReportedAsFailure) {
    HttpTestServer server;
    server.answer("/x", HttpTestAnswer::text("x"));
    const QString live = server.server();
    const QString cases[] = {
        QStringLiteral("127.0.0.1:") + QString::number(closedPort()),
        QString(),
        QStringLiteral("127.0.0.1:"),
        QStringLiteral("127.0.0.1:0"),
        QStringLiteral("127.0.0.1:65536"),
        QStringLiteral("127.0.0.1:+80"),
        live + QStringLiteral("/x"),
        QStringLiteral("http://") + live,
        QStringLiteral("user@") + live,
        QStringLiteral("a b:80"),
        QStringLiteral("[::1"),
        QStringLiteral("host:1:2x"),
    };
    for (const QString& value : cases) {
        Owner owner;
        owner.send(value, QStringLiteral("/x"));
        owner.waitForEnd();
        // states.value returns 0 for an empty list, so a control that reported nothing fails this
        // check instead of reading out of range.
        EXPECT_EQ(owner.states.value(owner.states.size() - 1), kFailed) << value.toStdString();
        EXPECT_EQ(owner.states.count(kFailed), 1) << value.toStdString();
        EXPECT_FALSE(owner.states.contains(kCompleted)) << value.toStdString();
        EXPECT_FALSE(owner.control.stillExecuting());
        EXPECT_TRUE(owner.control.getHeader().isEmpty());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // With protocol 0 the control reports kFailed with no state before it.
    Owner noProtocol(0);
    noProtocol.send(live, QStringLiteral("/x"));
    noProtocol.waitForEnd();
    EXPECT_EQ(noProtocol.states, QList<int>{kFailed});
}

// The host name is matched case-insensitively: LOCALHOST with the port reaches the same server.
TEST(InetControl, ServerValuesWithAPortOrAnAddressReachTheServer) {
    HttpTestServer server;
    server.answer("/x", HttpTestAnswer::text("x"));
    const QString port = QString::number(server.port());
    for (const QString& value :
         {server.server(), QStringLiteral("localhost:") + port, QStringLiteral("LOCALHOST:") + port}) {
        Owner owner;
        owner.send(value, QStringLiteral("/x"));
        owner.waitForEnd();
        EXPECT_EQ(owner.states.last(), kCompleted) << value.toStdString();
        EXPECT_EQ(owner.body(), "x");
    }
}

// cutAfter ends the answer after 3000 of its 10000 bytes. A read must then throw, recorded in
// readFault, and kFailed must follow the kCompleted handler. Fewer than 3000 bytes may be read,
// and all must match the start of the body, so no short read passes for the end.
TEST(InetControl, BodyCutShortIsAFailingReadThenFailure) {
    using F = HttpTestAnswer::Framing;
    // A chunked body cut inside a chunk is left out: Qt's HTTP client now and then reports such a
    // reply finished without an error, and the reply hides the framing, so the control cannot tell.
    // Downloads are guarded by their digests instead.
    for (const F framing : {F::ContentLength}) {
        SCOPED_TRACE(testing::Message() << "framing " << int(framing));
        HttpTestServer server;
        HttpTestAnswer answer = HttpTestAnswer::generated(10000);
        answer.framing = framing;
        answer.cutAfter = 3000;
        server.answer("/cut", answer);
        Owner owner;
        owner.send(server.server(), QStringLiteral("/cut"));
        owner.waitForEnd();
        ASSERT_GE(owner.states.size(), 2);
        EXPECT_EQ(owner.states.mid(owner.states.size() - 2), (QList<int>{kCompleted, kFailed}));
        EXPECT_FALSE(owner.readFault.isEmpty());
        EXPECT_LT(owner.body().size(), 3000) << "no short read stands for the cut";
        EXPECT_TRUE(HttpTestServer::generatedBody(10000).startsWith(owner.body()));
        EXPECT_FALSE(owner.control.stillExecuting());
        EXPECT_FALSE(owner.nested);
    }
}

TEST(InetControl, RedirectsAreFollowedUpToFive) {
    HttpTestServer server;
    HttpTestServer other(HttpTestServer::Tls::None, QHostAddress(QStringLiteral("127.0.0.2")));
    for (int i = 1; i <= 6; ++i)
        server.answer("/r" + QByteArray::number(i),
                      HttpTestAnswer::redirect("/r" + QByteArray::number(i + 1)));
    server.answer("/r7", HttpTestAnswer::text("end of chain"));
    server.answer("/away", HttpTestAnswer::redirect(other.origin() + "/there?x=1", 307));
    other.answer("/there", HttpTestAnswer::text("other host"));
    server.answer("/see", HttpTestAnswer::redirect("/seen", 303));
    server.answer("/seen", HttpTestAnswer::text("seen"));

    struct Case {
        QString document;
        int state;
        QByteArray body;
    };
    const Case cases[] = {
        {QStringLiteral("/r2"), kCompleted, "end of chain"}, // five redirects
        {QStringLiteral("/r1"), kFailed, ""},                // six
        {QStringLiteral("/away"), kCompleted, "other host"},
        {QStringLiteral("/see"), kCompleted, "seen"},
    };
    for (const Case& c : cases) {
        Owner owner;
        owner.send(server.server(), c.document, QStringLiteral("POST"), QStringLiteral("lng=7"),
                   QStringLiteral("Content-Type: application/x-www-form-urlencoded"));
        owner.waitForEnd();
        EXPECT_EQ(owner.states.last(), c.state) << c.document.toStdString();
        EXPECT_EQ(owner.body(), c.body) << c.document.toStdString();
        if (c.state == kCompleted) {
            EXPECT_TRUE(owner.header.startsWith(u"HTTP/1.1 200 OK")) << c.document.toStdString();
        }
    }
    // 307 keeps the method and the body; 303 asks with GET.
    const QList<HttpTestRequest> away = other.requests();
    ASSERT_EQ(away.size(), 1);
    EXPECT_EQ(away[0].requestLine, "POST /there?x=1 HTTP/1.1");
    EXPECT_EQ(away[0].body, "lng=7");
    const QList<HttpTestRequest> requests = server.requests();
    ASSERT_FALSE(requests.isEmpty());
    // /see is the last case, so its GET, sent without a body, is the last request the server
    // logged.
    EXPECT_EQ(requests.last().requestLine, "GET /seen HTTP/1.1");
    EXPECT_TRUE(requests.last().body.isEmpty());
}

// Https completes only with a trusted certificate that matches the host name used, whether that is
// the address or localhost with the port. An untrusted or wrongly named certificate fails before
// any request reaches the server, and a completed request must be logged as encrypted.
TEST(InetControl, HttpsIsVerified) {
    HttpTestServer plain;
    plain.answer("/down", HttpTestAnswer::text("plain"));
    struct Case {
        HttpTestServer::Tls tls;
        bool viaLocalhost;
        int state;
    };
    using T = HttpTestServer::Tls;
    const Case cases[] = {
        {T::Trusted, false, kCompleted}, {T::Trusted, true, kCompleted}, {T::Untrusted, false, kFailed},
        {T::Untrusted, true, kFailed},   {T::WrongHost, false, kFailed},
    };
    for (const Case& c : cases) {
        HttpTestServer server(c.tls);
        server.answer("/secure", HttpTestAnswer::text("secret"));
        Owner owner(InetControl::kProtocolHttps);
        owner.send(c.viaLocalhost ? QStringLiteral("localhost:") + QString::number(server.port())
                                  : server.server(),
                   QStringLiteral("/secure"));
        owner.waitForEnd();
        SCOPED_TRACE(testing::Message() << "tls " << int(c.tls) << " localhost " << c.viaLocalhost);
        EXPECT_EQ(owner.states.last(), c.state);
        EXPECT_EQ(owner.body(), c.state == kCompleted ? QByteArray("secret") : QByteArray());
        EXPECT_EQ(server.requests().size(), c.state == kCompleted ? 1 : 0);
        if (c.state == kCompleted) {
            EXPECT_TRUE(server.requests()[0].tls);
        }
    }

    // From https to http is refused, even on the same machine.
    HttpTestServer secure(T::Trusted);
    secure.answer("/redirect", HttpTestAnswer::redirect(plain.origin() + "/down"));
    Owner owner(InetControl::kProtocolHttps);
    owner.send(secure.server(), QStringLiteral("/redirect"));
    owner.waitForEnd();
    EXPECT_EQ(owner.states.last(), kFailed);
    EXPECT_TRUE(plain.requests().isEmpty());
}

// The /never answer is not awaited: the test waits only until the server has logged the request,
// then cancels. stallAfter holds /stalled at 1500 of its 10000 bytes.
TEST(InetControl, CancelStopsTheTransferAndReportsNothingMore) {
    HttpTestServer server;
    HttpTestAnswer never = HttpTestAnswer::text("late");
    never.headerDelayMs = -1;
    server.answer("/never", never);
    HttpTestAnswer stalled = HttpTestAnswer::generated(10000);
    stalled.stallAfter = 1500;
    server.answer("/stalled", stalled);
    server.answer("/next", HttpTestAnswer::text("next"));

    // Before the header: the request is dropped; a new one on the same control works.
    Owner owner;
    owner.send(server.server(), QStringLiteral("/never"));
    QElapsedTimer guard;
    guard.start();
    while (server.requests().isEmpty() && guard.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(server.requests().size(), 1);
    const QList<int> before = owner.states;
    owner.control.cancel();
    // cancel leaves the control idle at once, and the processEvents after it would deliver
    // anything the dropped request still had queued; /next must then show one kCompleted and no
    // kFailed.
    EXPECT_FALSE(owner.control.stillExecuting());
    QCoreApplication::processEvents();
    owner.send(server.server(), QStringLiteral("/next"));
    owner.waitForEnd();
    EXPECT_EQ(owner.states.count(kCompleted), 1);
    EXPECT_FALSE(owner.states.contains(kFailed));
    EXPECT_EQ(owner.body(), "next");

    // While a read waits: the read returns what it has, short.
    Owner reader;
    // The cancel is queued with singleShot(0) from the first chunk's callback, so it runs while
    // the second read waits for data. That read returns the 476 bytes left before the stall (1500
    // − 1024), and the transfer still ends with kCompleted.
    reader.afterChunk = [&] {
        if (reader.chunks.size() == 1)
            QTimer::singleShot(0, &reader.control, [&] { reader.control.cancel(); });
    };
    reader.send(server.server(), QStringLiteral("/stalled"));
    reader.waitForEnd();
    EXPECT_EQ(reader.chunkSizes(), (QList<qsizetype>{1024, 476}));
    EXPECT_FALSE(reader.busyAfterReads);
    EXPECT_EQ(reader.states.last(), kCompleted);
    EXPECT_FALSE(reader.states.contains(kFailed));
    // After the cancel nothing more can be read.
    EXPECT_TRUE(reader.control.getChunkBytes(1024).isEmpty());
}

// afterReads starts a second execute inside the first transfer's kCompleted handler, guarded by
// started so it runs once. chunks is cleared so body holds only the second answer. Both transfers
// must complete with no nested handler call.
TEST(InetControl, OwnerMayStartTheNextRequestWhenItsReadsAreDone) {
    HttpTestServer server;
    server.answer("/first", HttpTestAnswer::generated(3000));
    server.answer("/second", HttpTestAnswer::text("second"));
    Owner owner;
    bool started = false;
    QByteArray first;
    owner.afterReads = [&] {
        if (started)
            return;
        started = true;
        first = owner.body();
        owner.chunks.clear();
        owner.control.setDocument(QStringLiteral("/second"));
        owner.control.execute(QStringLiteral("POST"), QString(), QString());
    };
    owner.send(server.server(), QStringLiteral("/first"));
    // The second transfer may end in the same pass of the event loop as the first.
    owner.waitForEnds(2);
    EXPECT_EQ(owner.states.count(kCompleted), 2);
    EXPECT_FALSE(owner.states.contains(kFailed));
    EXPECT_TRUE(first == HttpTestServer::generatedBody(3000));
    EXPECT_EQ(owner.body(), "second");
    EXPECT_FALSE(owner.nested);
    EXPECT_FALSE(owner.control.stillExecuting());
}

// With chunkSize 0 the handler returns without reading the 4 MiB body. The control must then be
// idle with nothing left to read, and the same control must serve the next request.
TEST(InetControl, UnreadBodyIsDroppedWhenTheHandlerReturns) {
    HttpTestServer server;
    server.answer("/big", HttpTestAnswer::generated(4 << 20));
    server.answer("/small", HttpTestAnswer::text("small"));
    Owner owner;
    owner.chunkSize = 0;
    owner.send(server.server(), QStringLiteral("/big"));
    owner.waitForEnd();
    EXPECT_FALSE(owner.busyBeforeReads) << "without reads the owner may complete at once";
    EXPECT_FALSE(owner.control.stillExecuting());
    EXPECT_TRUE(owner.control.getChunkBytes(1024).isEmpty());

    owner.chunkSize = 1024;
    owner.send(server.server(), QStringLiteral("/small"));
    owner.waitForEnd();
    EXPECT_EQ(owner.body(), "small");
    EXPECT_EQ(owner.states.count(kCompleted), 2);
}

// The 404 and 500 answers are read like the 200 one: 3000 bytes in reads of 1024 give 1024, 1024
// and 952 despite the pauses.
TEST(InetControl, ReadsWaitForDataThatComesLater) {
    // Each read here has to wait for the network: the header and every 700 bytes come late.
    HttpTestServer server;
    for (const int status : {200, 404, 500}) {
        HttpTestAnswer answer = HttpTestAnswer::generated(3000);
        answer.status = status;
        answer.headerDelayMs = 30;
        answer.pauseEvery = 700;
        answer.pauseMs = 20;
        server.answer("/slow", answer);
        Owner owner;
        owner.send(server.server(), QStringLiteral("/slow"));
        owner.waitForEnd();
        EXPECT_EQ(owner.states.last(), kCompleted) << status;
        EXPECT_EQ(owner.chunkSizes(), (QList<qsizetype>{1024, 1024, 952})) << status;
        EXPECT_TRUE(owner.body() == HttpTestServer::generatedBody(3000)) << status;
    }
}

// Both spellings of the proxy variable point at a closed port. The overrides live in optionals so
// they can be ended right after the transfer, before the checks run.
TEST(InetControl, LoopbackIsReachedDirectlyWhateverTheProxySettings) {
    HttpTestServer server;
    server.answer("/x", HttpTestAnswer::text("direct"));
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(closedPort());
    std::optional<EnvironmentVariable> proxy;
    std::optional<EnvironmentVariable> upperProxy;
    proxy.emplace("http_proxy", deadProxy);
    upperProxy.emplace("HTTP_PROXY", deadProxy);
    Owner owner;
    owner.send(server.server(), QStringLiteral("/x"));
    owner.waitForEnd();
    proxy.reset();
    upperProxy.reset();
    EXPECT_EQ(owner.states.last(), kCompleted);
    EXPECT_EQ(owner.body(), "direct");
}
