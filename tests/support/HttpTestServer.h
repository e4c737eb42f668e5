#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <memory>
#include <utility>

// What the test server answers for one document (path without query).
struct HttpTestAnswer {
    enum class Framing {
        ContentLength, // "Content-Length", connection kept open
        Chunked,       // "Transfer-Encoding: chunked"
        Close,         // neither: the body ends when the server closes the connection
    };
    enum class Digest { Missing, Right, Wrong }; // "X-ZContent-md5": MD5 of the body in hex

    int status = 200;
    QByteArray reason; // the usual phrase of the status when empty
    // Sent as it stands instead of "HTTP/1.1 <status> <reason>" when not empty.
    QByteArray statusLine;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // A generated body of this many bytes instead of `body` (see generatedBody).
    qint64 generatedSize = -1;
    Framing framing = Framing::ContentLength;
    Digest digest = Digest::Missing;
    bool zContentLength = false; // "X-ZContent-Length" with the body's size
    // Milliseconds before the header is sent; -1: the header never comes.
    int headerDelayMs = 0;
    // After every `pauseEvery` body bytes the server waits `pauseMs`.
    qint64 pauseEvery = 0;
    int pauseMs = 0;
    // After this many body bytes the server sends nothing more and keeps the connection open.
    qint64 stallAfter = -1;
    // After this many body bytes the server closes the connection.
    qint64 cutAfter = -1;

    static HttpTestAnswer text(const QByteArray& body, int status = 200);
    static HttpTestAnswer generated(qint64 size, Digest digest = Digest::Right);
    // `location` is sent as it stands (absolute or relative).
    static HttpTestAnswer redirect(const QByteArray& location, int status = 302);
};

// One request as the server received it.
struct HttpTestRequest {
    QByteArray requestLine; // without line end
    QByteArray method;
    QByteArray target; // the document as sent: path and query
    QList<QByteArray> headerLines;
    QByteArray body;
    bool tls = false;

    // The value of the first header line of that name (any letter case); empty when none.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

// A real HTTP/1.1 server on a loopback address for tests, running in a thread of its own: it
// answers each document as scripted (404 for documents without a script) and records every
// request. With TLS it serves one of the test certificates; the test CA is trusted by the
// process's default TLS configuration as soon as a TLS server is made.
class HttpTestServer {
public:
    enum class Tls {
        None,
        Trusted,   // issued by the test CA for localhost, 127.0.0.1 and 127.0.0.2
        Untrusted, // self-signed
        WrongHost, // issued by the test CA for another host name
    };

    explicit HttpTestServer(Tls tls = Tls::None, const QHostAddress& address = QHostAddress::LocalHost);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    quint16 port() const;
    // "address:port", the control's remote host.
    QString server() const;
    // "http://server" or "https://server", for absolute redirects.
    QByteArray origin() const;

    void answer(const QByteArray& path, const HttpTestAnswer& answer);
    QList<HttpTestRequest> requests() const;
    // Connections accepted so far, and those of them that have closed since (either side).
    int connections() const;
    int closedConnections() const;
    // Body bytes handed to the sockets so far, over all answers.
    qint64 bodyBytesSent() const;

    // The bytes of a generated body of `size` bytes: every byte value occurs, the last is never a
    // blank.
    static QByteArray generatedBody(qint64 size);
    // The MD5 digest of such a body in lower-case hex, worked out piece by piece.
    static QByteArray generatedDigest(qint64 size);
    // Adds the test CA to the process's default TLS configuration (once).
    static void trustTestCa();
    // A port of the loopback interface where nothing listens (one that listened a moment ago).
    static quint16 closedPort();

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};
