#include "platform/InetControl.h"

#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEventLoop>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

// How a transfer runs, as the owner sees it:
//  - execute() starts it; states come later from the event loop, queued and delivered one at a
//    time, so a state is never reported while the owner's handler of another state still runs.
//  - Once the response's header is complete, 12 is reported. The owner reads the body from its
//    handler of 12; each read waits, with the event loop running, until it has the asked size,
//    the body ends or cancel() is called. A read that cannot be satisfied because the connection
//    failed (cut, body shorter than announced) throws a RuntimeError; state 11 follows once the
//    handler has returned.
//  - During the handler of 12 the control counts as busy (stillExecuting) after the first read
//    until a read reaches the body's end or the transfer is cancelled. So the owner may complete
//    the request from that handler once its reads are over, while a request handed in between two
//    reads does not start a second transfer. When the handler returns, whatever it left unread
//    is dropped and nothing more is reported. An owner that stops reading early (its user
//    cancelled) calls cancel() to end the transfer at once.
//  - HTTP answers of any status are responses; 11 means no usable answer: a bad server value,
//    a connection or TLS failure, a bad redirect.

namespace {

constexpr int kMaxRedirects = 5;
// The classic run-time error of a failing device read.
constexpr int kDeviceIoError = 57;
// Bytes the network layer buffers ahead of the reader: a large body streams through in pieces.
constexpr qint64 kReadAhead = 1 << 20;

enum State : int {
    Connecting = 3,
    RequestSent = 6,
    ReceivingResponse = 7,
    ResponseReceived = 8,
    Failed = 11,
    Completed = 12,
};

// System proxy settings, except for the loopback interface, which is always reached directly.
class ProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        if (host.compare(u"localhost", Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback())
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The document as it goes into the request line: what the line cannot carry raw (blank, control,
// non-ASCII, "#", and a "%" that starts no escape) is percent-encoded as Windows-1252 bytes.
QByteArray encodeDocument(const QString& document) {
    static const char kHex[] = "0123456789ABCDEF";
    const QList<uint> chars = document.toUcs4();
    const auto hexAt = [&](qsizetype i) {
        return i < chars.size() && chars[i] < 0x80 && isHexDigit(static_cast<char>(chars[i]));
    };
    QByteArray out;
    out.reserve(chars.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const int mapped = Cp1252::byteOf(chars[i]);
        // A character outside the code page goes as an encoded "?", which starts no query.
        const auto byte = static_cast<unsigned char>(mapped < 0 ? '?' : mapped);
        const bool loneEscape = byte == '%' && !(hexAt(i + 1) && hexAt(i + 2));
        if (mapped < 0 || byte <= 0x20 || byte >= 0x7F || byte == '#' || loneEscape) {
            out.append('%');
            out.append(kHex[byte >> 4]);
            out.append(kHex[byte & 0xF]);
        } else {
            out.append(static_cast<char>(byte));
        }
    }
    return out;
}

// Splits "host", "host:port", "[v6]", "[v6]:port" (a bare IPv6 address has no port).
bool splitServer(const QString& server, QString* host, int* port) {
    QString portText;
    bool hasPort = false;
    if (server.startsWith(u'[')) {
        const qsizetype close = server.indexOf(u']');
        if (close < 0)
            return false;
        *host = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            return false;
        hasPort = !rest.isEmpty();
        portText = rest.mid(1);
    } else if (server.count(u':') == 1) {
        const qsizetype colon = server.indexOf(u':');
        *host = server.left(colon);
        hasPort = true;
        portText = server.mid(colon + 1);
    } else {
        *host = server;
    }
    *port = -1;
    if (hasPort) {
        const bool digitsOnly =
            !portText.isEmpty() && portText.size() <= 5 &&
            std::all_of(portText.begin(), portText.end(), [](QChar ch) { return ch >= u'0' && ch <= u'9'; });
        *port = digitsOnly ? portText.toInt() : 0;
        if (*port < 1 || *port > 65535)
            return false;
    }
    return !host->isEmpty();
}

// scheme://server/document; an invalid URL when the server is not a host or address with an
// optional ":port".
QUrl requestUrl(int protocol, const QString& server, const QString& document) {
    QString host;
    int port = -1;
    if (!splitServer(server, &host, &port))
        return {};
    QUrl url;
    url.setScheme(protocol == InetControl::kProtocolHttps ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(host, QUrl::StrictMode);
    if (url.host().isEmpty() || !url.isValid())
        return {};
    if (port > 0)
        url.setPort(port);

    QByteArray encoded = encodeDocument(document);
    if (!encoded.startsWith('/'))
        encoded.prepend('/');
    const qsizetype question = encoded.indexOf('?');
    url.setPath(QString::fromLatin1(encoded.left(question < 0 ? encoded.size() : question)),
                QUrl::TolerantMode);
    if (question >= 0) {
        const QByteArray query = encoded.mid(question + 1);
        url.setQuery(query.isEmpty() ? QStringLiteral("") : QString::fromLatin1(query), QUrl::TolerantMode);
    }
    return url.isValid() ? url : QUrl();
}

bool isForbiddenHeader(const QByteArray& name) {
    static const char* const kForbidden[] = {"content-length", "host", "connection", "transfer-encoding"};
    const QByteArray lower = name.toLower();
    return std::any_of(std::begin(kForbidden), std::end(kForbidden),
                       [&](const char* forbidden) { return lower == forbidden; });
}

// HTTP answers that Qt reports as errors although they are complete responses (4xx, 5xx).
bool isHttpStatusError(QNetworkReply::NetworkError error) {
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError &&
            error != QNetworkReply::ContentReSendError) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
}

// The standard reason phrase of a status code; empty for a code without one.
QString reasonPhrase(int status) {
    static const QHash<int, QString> phrases = {
        {100, QStringLiteral("Continue")},
        {101, QStringLiteral("Switching Protocols")},
        {200, QStringLiteral("OK")},
        {201, QStringLiteral("Created")},
        {202, QStringLiteral("Accepted")},
        {203, QStringLiteral("Non-Authoritative Information")},
        {204, QStringLiteral("No Content")},
        {205, QStringLiteral("Reset Content")},
        {206, QStringLiteral("Partial Content")},
        {300, QStringLiteral("Multiple Choices")},
        {301, QStringLiteral("Moved Permanently")},
        {302, QStringLiteral("Found")},
        {303, QStringLiteral("See Other")},
        {304, QStringLiteral("Not Modified")},
        {307, QStringLiteral("Temporary Redirect")},
        {308, QStringLiteral("Permanent Redirect")},
        {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},
        {402, QStringLiteral("Payment Required")},
        {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},
        {405, QStringLiteral("Method Not Allowed")},
        {406, QStringLiteral("Not Acceptable")},
        {407, QStringLiteral("Proxy Authentication Required")},
        {408, QStringLiteral("Request Timeout")},
        {409, QStringLiteral("Conflict")},
        {410, QStringLiteral("Gone")},
        {411, QStringLiteral("Length Required")},
        {412, QStringLiteral("Precondition Failed")},
        {413, QStringLiteral("Content Too Large")},
        {414, QStringLiteral("URI Too Long")},
        {415, QStringLiteral("Unsupported Media Type")},
        {416, QStringLiteral("Range Not Satisfiable")},
        {417, QStringLiteral("Expectation Failed")},
        {421, QStringLiteral("Misdirected Request")},
        {422, QStringLiteral("Unprocessable Content")},
        {426, QStringLiteral("Upgrade Required")},
        {429, QStringLiteral("Too Many Requests")},
        {500, QStringLiteral("Internal Server Error")},
        {501, QStringLiteral("Not Implemented")},
        {502, QStringLiteral("Bad Gateway")},
        {503, QStringLiteral("Service Unavailable")},
        {504, QStringLiteral("Gateway Timeout")},
        {505, QStringLiteral("HTTP Version Not Supported")},
    };
    return phrases.value(status);
}

// The status line of a response. The server's own reason phrase stays out: one holding a colon
// would no longer read as a status line, and one holding digits could be taken for a code.
QString statusLine(int status) {
    const QString phrase = reasonPhrase(status);
    QString line = QStringLiteral("HTTP/1.1 ") + QString::number(status);
    if (!phrase.isEmpty())
        line += u' ' + phrase;
    return line;
}

bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

struct InetControl::Impl {
    enum class Phase {
        Idle,       // nothing under way
        Requesting, // request sent, header not yet complete
        Reporting,  // 11 or 12 queued
        Delivering, // the owner's handler of 12 runs
    };

    explicit Impl(InetControl* owner) : q(owner) {}

    void startRequest();
    void headerReceived(QNetworkReply* from);
    void followRedirect(QNetworkReply* from, int status);
    void replyFinished(QNetworkReply* from);
    void queueState(int state);
    void reportEnd(int state);
    void deliverStates(quint64 transfer);
    void endDelivery();
    void dropReply();

    InetControl* q;
    QNetworkAccessManager manager;
    int protocol = 0;
    QString remoteHost;
    QString document;

    // The transfer under way; execute and cancel start a new serial, so whatever was queued for
    // an older transfer is dropped.
    quint64 serial = 0;
    Phase phase = Phase::Idle;
    QPointer<QNetworkReply> reply;
    QList<int> pendingStates;
    bool delivering = false;
    QNetworkRequest request;
    QByteArray method;
    QByteArray body;
    int redirects = 0;
    QString header;
    int statusCode = 0;
    bool readStarted = false;
    bool bodyEnded = false;
    bool readFailed = false;
    QString failure; // why the transfer failed
    // The body's announced length (-1: none) and the bytes read of it.
    qint64 announcedLength = -1;
    qint64 bytesRead = 0;
    // Set while a read waits: anything that should end the wait sets it.
    bool* wakeRead = nullptr;
    void wake() {
        if (wakeRead)
            *wakeRead = true;
    }
};

QUrl InetControl::serverUrl(int protocol, const QString& server) {
    return requestUrl(protocol, server, QString());
}

bool InetControl::reaches(const QUrl& server, int boundMs) {
    QString host = server.host();
    quint16 port = static_cast<quint16>(server.port(server.scheme() == u"https" ? 443 : 80));
    const QList<QNetworkProxy> proxies = ProxyFactory().queryProxy(QNetworkProxyQuery(server));
    if (!proxies.isEmpty() && proxies.first().type() != QNetworkProxy::NoProxy &&
        proxies.first().type() != QNetworkProxy::DefaultProxy) {
        host = proxies.first().hostName();
        port = proxies.first().port();
    }
    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy);
    QTimer bound;
    bound.setSingleShot(true);
    bool ended = false;
    const auto end = [&ended] { ended = true; };
    QObject::connect(&socket, &QTcpSocket::connected, end);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, end);
    QObject::connect(&bound, &QTimer::timeout, end);
    bound.start(boundMs);
    socket.connectToHost(host, port);
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const bool reached = socket.state() == QAbstractSocket::ConnectedState;
    socket.abort();
    return reached;
}

InetControl::InetControl(QObject* parent) : QObject(parent), impl_(new Impl(this)) {
    impl_->manager.setProxyFactory(new ProxyFactory);
    impl_->manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

InetControl::~InetControl() {
    impl_->dropReply();
    impl_->wake();
    delete impl_;
}

int InetControl::protocol() const {
    return impl_->protocol;
}
void InetControl::setProtocol(int protocol) {
    impl_->protocol = protocol;
}
QString InetControl::remoteHost() const {
    return impl_->remoteHost;
}
void InetControl::setRemoteHost(const QString& host) {
    impl_->remoteHost = host;
}
QString InetControl::document() const {
    return impl_->document;
}
void InetControl::setDocument(const QString& document) {
    impl_->document = document;
}

bool InetControl::stillExecuting() const {
    switch (impl_->phase) {
    case Impl::Phase::Idle:
        return false;
    case Impl::Phase::Requesting:
    case Impl::Phase::Reporting:
        return true;
    case Impl::Phase::Delivering:
        return impl_->readStarted && !impl_->bodyEnded;
    }
    return false;
}

void InetControl::execute(const QString& method, const QString& inputData, const QString& inputHeaders) {
    cancel();
    Impl& d = *impl_;
    d.method = Cp1252::fromUnicode(method);
    d.body = Cp1252::fromUnicode(inputData);
    d.redirects = 0;
    d.failure.clear();

    const QUrl url = d.protocol == kProtocolHttp || d.protocol == kProtocolHttps
                         ? requestUrl(d.protocol, d.remoteHost, d.document)
                         : QUrl();
    if (!url.isValid()) {
        d.failure = QStringLiteral("no valid address");
        d.reportEnd(Failed);
        return;
    }

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Lines end at CR or LF alike, so no line can smuggle another header in.
    const QByteArray headerBytes = Cp1252::fromUnicode(inputHeaders);
    for (const QByteArray& line : headerBytes.split('\n')) {
        for (const QByteArray& part : line.split('\r')) {
            const qsizetype colon = part.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = part.left(colon).trimmed();
            if (name.isEmpty() || isForbiddenHeader(name) || request.hasRawHeader(name))
                continue;
            request.setRawHeader(name, part.mid(colon + 1).trimmed());
        }
    }
    // The digest and "Content-Length" describe the bytes as sent.
    request.setRawHeader("Accept-Encoding", "identity");
    d.request = request;
    d.startRequest();
}

void InetControl::cancel() {
    Impl& d = *impl_;
    ++d.serial;
    d.pendingStates.clear();
    d.dropReply();
    d.phase = Impl::Phase::Idle;
    d.header.clear();
    d.statusCode = 0;
    d.readStarted = false;
    d.bodyEnded = false;
    d.readFailed = false;
    d.announcedLength = -1;
    d.bytesRead = 0;
    d.wake();
}

QString InetControl::getHeader() const {
    return impl_->header;
}

int InetControl::statusCode() const {
    return impl_->statusCode;
}

QString InetControl::errorString() const {
    return impl_->failure;
}

QString InetControl::getChunkText(int size) {
    return Cp1252::toUnicode(getChunkBytes(size));
}

QByteArray InetControl::getChunkBytes(int size) {
    Impl& d = *impl_;
    if (d.phase != Impl::Phase::Delivering || size <= 0 || d.bodyEnded || d.readFailed)
        return {};
    d.readStarted = true;
    const quint64 serial = d.serial;
    QPointer<InetControl> alive(this);
    QByteArray out;
    out.reserve(std::min<qint64>(size, kReadAhead));
    while (true) {
        QNetworkReply* reply = d.reply;
        if (!reply)
            return out;
        const qint64 take = std::min<qint64>(size - out.size(), reply->bytesAvailable());
        if (take > 0) {
            const qsizetype before = out.size();
            out.resize(before + take);
            const qint64 got = reply->read(out.data() + before, take);
            out.resize(before + std::max<qint64>(got, 0));
            d.bytesRead += std::max<qint64>(got, 0);
        }
        if (out.size() == size)
            return out;
        if (reply->isFinished() && reply->bytesAvailable() == 0) {
            const QNetworkReply::NetworkError error = reply->error();
            // Qt may take a closed connection for the body's end; the announced length tells.
            // A chunked body has none: when the close reaches Qt's HTTP client while it is not
            // parsing (its reading of the socket deferred), it ends the body there without an
            // error, and nothing visible here tells such a cut from the real end.
            const bool cut = d.announcedLength >= 0 && d.bytesRead < d.announcedLength;
            if (cut || (error != QNetworkReply::NoError && !isHttpStatusError(error))) {
                d.readFailed = true;
                d.failure = cut ? QStringLiteral("The connection closed before the end of the body.")
                                : reply->errorString();
                throw RuntimeError(kDeviceIoError, d.failure);
            }
            d.bodyEnded = true;
            return out;
        }
        bool woken = false;
        const QMetaObject::Connection dataArrived =
            QObject::connect(reply, &QNetworkReply::readyRead, this, [&woken] { woken = true; });
        d.wakeRead = &woken;
        while (!woken && alive) {
            // Qt delivers the reply's data by posted events; a loop nested in the delivery of
            // another posted event does not always deliver them by itself.
            QCoreApplication::sendPostedEvents();
            if (!woken && alive)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        if (!alive)
            return out;
        d.wakeRead = nullptr;
        QObject::disconnect(dataArrived);
        if (serial != d.serial)
            return out;
    }
}

void InetControl::Impl::startRequest() {
    phase = Phase::Requesting;
    if (method == "HEAD")
        reply = manager.head(request);
    else if (method == "GET" && body.isEmpty())
        reply = manager.get(request);
    else if (method == "POST")
        reply = manager.post(request, body);
    else
        reply = manager.sendCustomRequest(request, method, body);
    QNetworkReply* started = reply;
    // Qt hands the size on to its network thread only once the request has started there, which
    // for a request with a body is a later pass of the event loop; a size set before that is lost
    // and the whole body is read ahead. So it is set again once the start has run.
    started->setReadBufferSize(kReadAhead);
    QMetaObject::invokeMethod(
        started, [started] { started->setReadBufferSize(kReadAhead); }, Qt::QueuedConnection);
    const quint64 transfer = serial;
    QObject::connect(started, &QNetworkReply::socketStartedConnecting, q, [this, transfer] {
        if (transfer == serial && phase == Phase::Requesting)
            queueState(Connecting);
    });
    QObject::connect(started, &QNetworkReply::requestSent, q, [this, transfer] {
        if (transfer == serial && phase == Phase::Requesting)
            queueState(RequestSent);
    });
    QObject::connect(started, &QNetworkReply::metaDataChanged, q,
                     [this, started] { headerReceived(started); });
    QObject::connect(started, &QNetworkReply::finished, q, [this, started] { replyFinished(started); });
}

void InetControl::Impl::headerReceived(QNetworkReply* from) {
    if (from != reply || phase != Phase::Requesting)
        return;
    const QVariant statusValue = from->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid())
        return;
    const int status = statusValue.toInt();
    if (isRedirect(status) && from->hasRawHeader("Location")) {
        followRedirect(from, status);
        return;
    }
    statusCode = status;
    QString block = statusLine(status);
    for (const auto& [name, value] : from->rawHeaderPairs())
        block += QStringLiteral("\r\n") + Cp1252::toUnicode(name) + QStringLiteral(": ") +
                 Cp1252::toUnicode(value);
    header = block;
    const QVariant length = from->header(QNetworkRequest::ContentLengthHeader);
    const bool chunked = from->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    const bool bodiless =
        method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
    announcedLength = length.isValid() && !chunked && !bodiless ? length.toLongLong() : -1;
    queueState(ReceivingResponse);
    queueState(ResponseReceived);
    reportEnd(Completed);
}

void InetControl::Impl::followRedirect(QNetworkReply* from, int status) {
    const QUrl source = from->url();
    const QUrl target = source.resolved(QUrl::fromEncoded(from->rawHeader("Location")));
    dropReply();
    const QString scheme = target.scheme().toLower();
    const bool downgrade = source.scheme().toLower() == u"https" && scheme != u"https";
    if (++redirects > kMaxRedirects)
        failure = QStringLiteral("too many redirects");
    else if (!target.isValid() || target.host().isEmpty())
        failure = QStringLiteral("redirect to no valid address");
    else if (scheme != u"http" && scheme != u"https")
        failure = QStringLiteral("redirect to a scheme other than http and https");
    else if (downgrade)
        failure = QStringLiteral("redirect from https to http");
    if (!failure.isEmpty()) {
        reportEnd(Failed);
        return;
    }
    // As browsers do: 303 asks for the target with GET, and so do 301 and 302 after a POST.
    if (method != "HEAD" && (status == 303 || ((status == 301 || status == 302) && method == "POST"))) {
        method = "GET";
        body.clear();
        request.setRawHeader("Content-Type", QByteArray());
    }
    request.setUrl(target);
    startRequest();
}

void InetControl::Impl::replyFinished(QNetworkReply* from) {
    if (from != reply)
        return;
    wake();
    // Finished before a header was seen: no answer, or none that could be read.
    if (phase == Phase::Requesting) {
        failure = from->error() != QNetworkReply::NoError ? from->errorString() : QStringLiteral("no answer");
        reportEnd(Failed);
    }
}

void InetControl::Impl::queueState(int state) {
    pendingStates.append(state);
    if (pendingStates.size() == 1 && !delivering) {
        const quint64 transfer = serial;
        QMetaObject::invokeMethod(
            q, [this, transfer] { deliverStates(transfer); }, Qt::QueuedConnection);
    }
}

void InetControl::Impl::reportEnd(int state) {
    phase = Phase::Reporting;
    if (state == Failed)
        dropReply();
    queueState(state);
}

void InetControl::Impl::deliverStates(quint64 transfer) {
    if (delivering || transfer != serial)
        return;
    QPointer<InetControl> alive(q);
    delivering = true;
    while (!pendingStates.isEmpty()) {
        const quint64 current = serial;
        const int state = pendingStates.takeFirst();
        if (state == Failed)
            phase = Phase::Idle;
        if (state == Completed)
            phase = Phase::Delivering;
        emit q->stateChanged(state);
        if (!alive)
            return;
        if (state == Completed && current == serial && phase == Phase::Delivering)
            endDelivery();
    }
    delivering = false;
}

void InetControl::Impl::endDelivery() {
    dropReply();
    phase = Phase::Idle;
    if (readFailed) {
        phase = Phase::Reporting;
        pendingStates.append(Failed);
    }
}

void InetControl::Impl::dropReply() {
    if (!reply)
        return;
    reply->disconnect(q);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
    reply = nullptr;
}
