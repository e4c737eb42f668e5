/*
 * A scripted HTTP/1.1 server whose listener and sockets all live in one worker thread, while the
 * test thread scripts answers and reads counters. The constructor starts the thread and, blocking,
 * makes a plain or TLS listener there. Each ready connection becomes a Connection that takes
 * requests off its input one at a time, records each, looks up the answer for its path and sends
 * head, then body. Body bytes come from an array or are generated on the fly, and pump() paces
 * them through pauses, stalls and cuts. The Worker's mutex guards the state both threads touch.
 */
#include "support/HttpTestServer.h"

#include "support/TestApp.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

namespace {

// The largest piece written at once, and the chunk size announced when a chunked body stops inside
// a chunk.
constexpr qint64 kBlock = 64 * 1024;
// Bytes queued on a socket before the server waits for them to leave: a slow reader slows it.
constexpr qint64 kWriteAhead = 256 * 1024;

// TALVO_TEST_CERTS is a macro naming the certificate folder; a missing file throws, so the
// server's construction fails.
QByteArray certFile(const char* name) {
    QFile file(QStringLiteral(TALVO_TEST_CERTS "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(std::string("test certificate missing: ") + name);
    return file.readAll();
}

// Only the statuses the tests use get their standard phrase; any other gets "Status", and a
// non-empty HttpTestAnswer::reason overrides either.
QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// Indexes 0 to 255 give bytes 0 to 255, so a body of 256 bytes or more holds every value; each
// further 256 shifts the pattern by 7, e.g. index 256 gives 7 and index 300 gives 51. A last byte
// of 0x20 becomes 0x21.
char generatedByte(qint64 index, qint64 size) {
    const auto value = static_cast<unsigned char>((index + index / 256 * 7) & 0xFF);
    return static_cast<char>(index == size - 1 && value == 0x20 ? 0x21 : value);
}

// The body bytes [offset, offset + length) of an answer.
QByteArray bodyPart(const HttpTestAnswer& answer, qint64 offset, qint64 length) {
    // A negative generatedSize means the literal body; mid() returns less when the range runs past
    // its end.
    if (answer.generatedSize < 0)
        return answer.body.mid(offset, length);
    QByteArray out(length, Qt::Uninitialized);
    for (qint64 i = 0; i < length; ++i)
        out[i] = generatedByte(offset + i, answer.generatedSize);
    return out;
}

qint64 bodySize(const HttpTestAnswer& answer) {
    return answer.generatedSize >= 0 ? answer.generatedSize : answer.body.size();
}

// Hashed in pieces of 16 blocks (1 MiB), so a large generated body is never built whole; a 2.5 MiB
// body is hashed as 1, 1 and 0.5 MiB.
QByteArray md5Hex(const HttpTestAnswer& answer) {
    QCryptographicHash hash(QCryptographicHash::Md5);
    const qint64 size = bodySize(answer);
    for (qint64 offset = 0; offset < size; offset += 16 * kBlock)
        hash.addData(bodyPart(answer, offset, std::min(16 * kBlock, size - offset)));
    return hash.result().toHex();
}

} // namespace

HttpTestAnswer HttpTestAnswer::text(const QByteArray& body, int status) {
    HttpTestAnswer answer;
    answer.status = status;
    answer.body = body;
    return answer;
}

HttpTestAnswer HttpTestAnswer::generated(qint64 size, Digest digest) {
    HttpTestAnswer answer;
    answer.generatedSize = size;
    answer.digest = digest;
    return answer;
}

// A redirect has an empty body; the location goes with the scripted headers, sent after the
// framing ones.
HttpTestAnswer HttpTestAnswer::redirect(const QByteArray& location, int status) {
    HttpTestAnswer answer;
    answer.status = status;
    answer.headers.append({"Location", location});
    return answer;
}

// Names match when equal after trimming, ignoring case; a line without a colon, or beginning with
// one, is skipped.
QByteArray HttpTestRequest::header(const QByteArray& name) const {
    for (const QByteArray& line : headerLines) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// Unlike header(), this tells a present header with an empty value from an absent one.
bool HttpTestRequest::hasHeader(const QByteArray& name) const {
    return std::any_of(headerLines.begin(), headerLines.end(), [&](const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        return colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0;
    });
}

// answers, requests and the counters are touched by both threads and only under mutex; tls and
// address are set before the thread starts, and port before the constructor returns.
struct HttpTestServer::Worker {
    // One accepted connection; lives in the server thread.
    class Connection : public QObject {
    public:
        // Parented to anchor, so deleting the anchor's children deletes the connection and,
        // through the reparenting below, its socket. The final readMore takes any request that
        // arrived before the signals were connected.
        Connection(Worker* worker, QTcpSocket* socket, bool tls)
            : QObject(worker->anchor), worker_(worker), socket_(socket), tls_(tls) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this] { readMore(); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
            // Counted as closed whichever side ends the connection; deleteLater waits until the
            // signal handling has returned.
            connect(socket, &QTcpSocket::disconnected, this, [this] {
                worker_->closed();
                deleteLater();
            });
            readMore();
        }

    private:
        // Requests are taken only while no answer is under way, so pipelined requests wait in
        // input_ until finishAnswer calls here again.
        void readMore() {
            input_ += socket_->readAll();
            while (!responding_ && takeRequest()) {
            }
        }

        // Takes one complete request off the input and starts its answer.
        bool takeRequest() {
            const qsizetype end = input_.indexOf("\r\n\r\n");
            if (end < 0)
                return false;
            HttpTestRequest request;
            // Lines are split on LF and a trailing CR is dropped from each header line, so bare-LF
            // heads parse as well.
            const QList<QByteArray> lines = input_.left(end).split('\n');
            request.requestLine = lines.value(0).trimmed();
            for (qsizetype i = 1; i < lines.size(); ++i)
                request.headerLines.append(lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i]);
            const QList<QByteArray> parts = request.requestLine.split(' ');
            request.method = parts.value(0);
            request.target = parts.value(1);
            // A missing or unreadable Content-Length gives 0, no body; with the blank line found
            // at 100 and a length of 10, the request waits until input_ holds 114 bytes.
            const qint64 length = request.header("Content-Length").toLongLong();
            if (input_.size() < end + 4 + length)
                return false;
            request.body = input_.mid(end + 4, length);
            request.tls = tls_;
            input_.remove(0, end + 4 + length);

            // Answers are looked up by path only: "/a?x=1" is answered from the script for "/a".
            const qsizetype question = request.target.indexOf('?');
            const QByteArray path = question < 0 ? request.target : request.target.left(question);
            // The answer is copied, so a later change to the script leaves an answer already
            // started as it was.
            answer_ = worker_->answerFor(path);
            head_ = request.method == "HEAD";
            worker_->record(request);
            startAnswer();
            return true;
        }

        // responding_ holds back later requests from here on, so with headerDelayMs -1 the
        // connection answers nothing more.
        void startAnswer() {
            responding_ = true;
            sent_ = 0;
            pausedAt_ = 0;
            if (answer_.headerDelayMs < 0)
                return;
            // The timer's context is the connection, so it does not fire once the connection is
            // gone.
            if (answer_.headerDelayMs > 0)
                QTimer::singleShot(answer_.headerDelayMs, this, [this] { sendHeader(); });
            else
                sendHeader();
        }

        void sendHeader() {
            const qint64 size = bodySize(answer_);
            // A non-empty statusLine replaces the whole first line as it stands; otherwise an
            // empty reason falls back to the phrase of the status.
            const QByteArray reason = answer_.reason.isEmpty() ? reasonOf(answer_.status) : answer_.reason;
            QByteArray head = answer_.statusLine.isEmpty()
                                  ? "HTTP/1.1 " + QByteArray::number(answer_.status) + ' ' + reason + "\r\n"
                                  : answer_.statusLine + "\r\n";
            // One framing header is written; Close sends neither length nor chunking, so the body
            // ends with the connection.
            switch (answer_.framing) {
            case HttpTestAnswer::Framing::ContentLength:
                head += "Content-Length: " + QByteArray::number(size) + "\r\n";
                break;
            case HttpTestAnswer::Framing::Chunked:
                head += "Transfer-Encoding: chunked\r\n";
                break;
            case HttpTestAnswer::Framing::Close:
                head += "Connection: close\r\n";
                break;
            }
            // Right hashes the whole body before the header goes out, which for a generated body
            // means producing it once in full first.
            if (answer_.digest == HttpTestAnswer::Digest::Right)
                head += "X-ZContent-md5: " + md5Hex(answer_) + "\r\n";
            else if (answer_.digest == HttpTestAnswer::Digest::Wrong)
                head += "X-ZContent-md5: 0123456789abcdef0123456789abcdef\r\n";
            if (answer_.zContentLength)
                head += "X-ZContent-Length: " + QByteArray::number(size) + "\r\n";
            // Scripted headers come after the framing and digest ones, so a scripted
            // Content-Length is sent as well as, not instead of, the computed one.
            for (const auto& [name, value] : answer_.headers)
                head += name + ": " + value + "\r\n";
            socket_->write(head + "\r\n");
            headerSent_ = true;
            // A HEAD answer carries the same head, length included, but no body, and finishes at
            // once.
            if (head_) {
                finishAnswer();
                return;
            }
            pump();
        }

        // Writes body bytes while the socket takes them, up to the next pause, stall or cut.
        void pump() {
            // Called after the header, on every bytesWritten and when a pause ends; these guards
            // make extra calls do nothing.
            if (!responding_ || !headerSent_ || paused_)
                return;
            const qint64 size = bodySize(answer_);
            // The body stops at the smaller of stallAfter and cutAfter where set: with size 1000,
            // stallAfter 600 and cutAfter 800 the limit is 600, a stall.
            qint64 limit = size;
            if (answer_.stallAfter >= 0)
                limit = std::min(limit, answer_.stallAfter);
            if (answer_.cutAfter >= 0)
                limit = std::min(limit, answer_.cutAfter);
            // Stops writing while kWriteAhead bytes are queued; the next bytesWritten resumes from
            // sent_.
            while (sent_ < limit && socket_->bytesToWrite() < kWriteAhead) {
                // A pause comes each time sent_ reaches a multiple of pauseEvery, never at 0;
                // pausedAt_ lets the resumed call pass that same boundary. With pauseEvery 100,
                // pauses come at 100, 200 and so on.
                if (answer_.pauseEvery > 0 && sent_ > 0 && sent_ % answer_.pauseEvery == 0 &&
                    pausedAt_ != sent_) {
                    pausedAt_ = sent_;
                    paused_ = true;
                    QTimer::singleShot(answer_.pauseMs, this, [this] {
                        paused_ = false;
                        pump();
                    });
                    return;
                }
                qint64 length = std::min(kBlock, limit - sent_);
                // Pieces end on pause boundaries: with pauseEvery 100 and sent_ 250, a piece is at
                // most 50 bytes.
                if (answer_.pauseEvery > 0)
                    length = std::min(length, answer_.pauseEvery - sent_ % answer_.pauseEvery);
                const QByteArray part = bodyPart(answer_, sent_, length);
                // A chunked body that is cut or stalls stops inside a chunk announced in full.
                const qint64 announced = std::min(kBlock, size - sent_);
                // With sent_ 0, size 200000 and cutAfter 1000, the chunk is announced as 10000 hex
                // (65536) but only 1000 bytes follow, with no closing CRLF.
                const bool stopsInside = sent_ + length == limit && limit < size;
                if (answer_.framing == HttpTestAnswer::Framing::Chunked && stopsInside)
                    socket_->write(QByteArray::number(announced, 16) + "\r\n" + part);
                else if (answer_.framing == HttpTestAnswer::Framing::Chunked)
                    socket_->write(QByteArray::number(length, 16) + "\r\n" + part + "\r\n");
                else
                    socket_->write(part);
                sent_ += length;
                worker_->sentBody(length);
            }
            // Still below the limit, so a pause or a full queue stopped the loop, and a later pump
            // continues.
            if (sent_ < limit)
                return;
            // A cut closes the connection with the body incomplete, and no terminating chunk is
            // sent.
            if (answer_.cutAfter >= 0 && sent_ == answer_.cutAfter && sent_ < size) {
                responding_ = false;
                socket_->disconnectFromHost();
                return;
            }
            // Only a complete body finishes the answer.
            if (sent_ == size)
                finishAnswer();
            // Otherwise stalled: nothing more is sent on this connection.
        }

        // A Close answer ends by closing and leaves responding_ set, so no further request on that
        // connection is answered.
        void finishAnswer() {
            if (answer_.framing == HttpTestAnswer::Framing::Chunked && !head_)
                socket_->write("0\r\n\r\n");
            if (answer_.framing == HttpTestAnswer::Framing::Close) {
                socket_->disconnectFromHost();
                return;
            }
            responding_ = false;
            headerSent_ = false;
            // The next pipelined request is taken from the event loop rather than inside this call
            // chain, which started in readMore or pump.
            QTimer::singleShot(0, this, [this] { readMore(); });
        }

        Worker* worker_;
        QTcpSocket* socket_;
        bool tls_;
        QByteArray input_;
        HttpTestAnswer answer_;
        bool head_ = false;
        bool responding_ = false;
        bool headerSent_ = false;
        bool paused_ = false;
        qint64 sent_ = 0;
        qint64 pausedAt_ = 0;
    };

    // Runs in the server thread while the test may call answer(), hence the lock; an unscripted
    // path gets a 404 with the text "not found".
    HttpTestAnswer answerFor(const QByteArray& path) {
        QMutexLocker lock(&mutex);
        const auto found = answers.constFind(path);
        if (found != answers.constEnd())
            return *found;
        return HttpTestAnswer::text("not found", 404);
    }

    void record(const HttpTestRequest& request) {
        QMutexLocker lock(&mutex);
        requests.append(request);
    }

    void closed() {
        QMutexLocker lock(&mutex);
        ++closedConnections;
    }

    void sentBody(qint64 length) {
        QMutexLocker lock(&mutex);
        bodyBytesSent += length;
    }

    // The Connection parents itself to anchor, which owns it from then on.
    void accepted(QTcpSocket* socket) {
        {
            QMutexLocker lock(&mutex);
            ++connections;
        }
        new Connection(this, socket, tls != Tls::None);
    }

    Tls tls = Tls::None;
    QHostAddress address;
    quint16 port = 0;
    QThread thread;
    QObject* anchor = nullptr; // lives in the thread; parent of the listener and the connections
    mutable QMutex mutex;
    QHash<QByteArray, HttpTestAnswer> answers;
    QList<HttpTestRequest> requests;
    int connections = 0;
    int closedConnections = 0;
    qint64 bodyBytesSent = 0;
};

// The TLS configuration is built in the calling thread and copied into the lambda; the anchor
// moves before the thread starts; the blocking call returns only after listen, so `listening` and
// the port are set on return.
HttpTestServer::HttpTestServer(Tls tls, const QHostAddress& address) : worker_(std::make_unique<Worker>()) {
    ensureCoreApplication();
    Worker* worker = worker_.get();
    worker->tls = tls;
    worker->address = address;
    QSslConfiguration tlsConfiguration;
    if (tls != Tls::None) {
        // Client sockets made from the default configuration after this trust the test CA.
        trustTestCa();
        const char* name = tls == Tls::Trusted ? "server" : tls == Tls::Untrusted ? "untrusted" : "wronghost";
        tlsConfiguration = QSslConfiguration::defaultConfiguration();
        tlsConfiguration.setLocalCertificate(QSslCertificate(certFile((std::string(name) + ".pem").c_str())));
        tlsConfiguration.setPrivateKey(QSslKey(certFile((std::string(name) + ".key").c_str()), QSsl::Ec));
        // The server asks no certificate of its clients.
        tlsConfiguration.setPeerVerifyMode(QSslSocket::VerifyNone);
    }
    worker->anchor = new QObject;
    worker->anchor->moveToThread(&worker->thread);
    worker->thread.start();
    bool listening = false;
    QMetaObject::invokeMethod(
        worker->anchor,
        [worker, tlsConfiguration, &listening] {
            QTcpServer* server = nullptr;
            if (worker->tls == Tls::None) {
                server = new QTcpServer(worker->anchor);
            } else {
                auto* tlsServer = new QSslServer(worker->anchor);
                tlsServer->setSslConfiguration(tlsConfiguration);
                server = tlsServer;
            }
            // A TLS connection is pending once its handshake is done.
            QObject::connect(server, &QTcpServer::pendingConnectionAvailable, server, [worker, server] {
                // Drains every pending socket, since one signal may stand for several.
                while (QTcpSocket* socket = server->nextPendingConnection())
                    worker->accepted(socket);
            });
            // Port 0 lets the system choose a free port, read back at once.
            listening = server->listen(worker->address, 0);
            worker->port = server->serverPort();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        throw std::runtime_error("the test server could not listen on " + address.toString().toStdString());
}

// The listener and connections are deleted in their own thread, where their sockets live; only
// then is the thread stopped and the emptied anchor deleted here.
HttpTestServer::~HttpTestServer() {
    Worker* worker = worker_.get();
    QMetaObject::invokeMethod(
        worker->anchor,
        [worker] {
            const QObjectList children = worker->anchor->children();
            qDeleteAll(children);
        },
        Qt::BlockingQueuedConnection);
    worker->thread.quit();
    worker->thread.wait();
    delete worker->anchor;
}

quint16 HttpTestServer::port() const {
    return worker_->port;
}

QString HttpTestServer::server() const {
    return worker_->address.toString() + u':' + QString::number(port());
}

QByteArray HttpTestServer::origin() const {
    return (worker_->tls == Tls::None ? "http://" : "https://") + server().toLatin1();
}

void HttpTestServer::answer(const QByteArray& path, const HttpTestAnswer& answer) {
    QMutexLocker lock(&worker_->mutex);
    worker_->answers.insert(path, answer);
}

QList<HttpTestRequest> HttpTestServer::requests() const {
    QMutexLocker lock(&worker_->mutex);
    return worker_->requests;
}

int HttpTestServer::connections() const {
    QMutexLocker lock(&worker_->mutex);
    return worker_->connections;
}

int HttpTestServer::closedConnections() const {
    QMutexLocker lock(&worker_->mutex);
    return worker_->closedConnections;
}

qint64 HttpTestServer::bodyBytesSent() const {
    QMutexLocker lock(&worker_->mutex);
    return worker_->bodyBytesSent;
}

// Built by the same bodyPart the server uses, so the bytes match what a generated answer sends.
QByteArray HttpTestServer::generatedBody(qint64 size) {
    HttpTestAnswer answer;
    answer.generatedSize = size;
    return bodyPart(answer, 0, size);
}

// The digest setting does not affect md5Hex, which hashes generatedSize bytes.
QByteArray HttpTestServer::generatedDigest(qint64 size) {
    return md5Hex(HttpTestAnswer::generated(size, HttpTestAnswer::Digest::Missing));
}

void HttpTestServer::trustTestCa() {
    // A static local runs its initializer once per process, even with concurrent callers, so the
    // CA is added only once.
    static const bool trusted = [] {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromData(certFile("test-ca.pem")));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    (void)trusted;
}

// Listens on a free loopback port, notes it and closes; 0 when no port could be had.
quint16 HttpTestServer::closedPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
