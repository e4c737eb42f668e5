#include "online/clsWisp.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/modCommon.h"
#include "platform/InetControl.h"
#include "platform/RuntimeError.h"
#include "products/clsProductInterface.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

constexpr qint32 kStateError = 11;
constexpr qint32 kStateCompleted = 12;
constexpr qint32 kStateTimedOut = 10;
constexpr qint32 kErrorFailed = -1;
constexpr qint32 kErrorTimeout = 1;
constexpr qint32 kErrorCancelled = 2;
constexpr qint32 kErrorDigest = -2;

const QString crlf = QStringLiteral("\r\n");

// The counters are 32-bit; they stop at their largest value instead of overflowing.
qint32 saturatingAdd(qint32 counter, qint64 amount) {
    return qint32(std::min<qint64>(qint64(counter) + amount, std::numeric_limits<qint32>::max()));
}

// A byte body as it comes in, held in one buffer that grows as the bytes arrive: nothing is
// reserved before the first of them, at most a first block then (an announced length may be a
// lie), and twice the buffer each time it is full, within the announced length while the body keeps
// to it. The C library grows blocks of this size by remapping their pages, so a growing body is
// never held twice.
class ByteBody {
public:
    explicit ByteBody(qint64 announced) : m_announced(announced) {}
    qsizetype size() const { return m_body.size(); }
    void append(const QByteArray& chunk) {
        const qsizetype needed = m_body.size() + chunk.size();
        if (needed > m_body.capacity()) {
            qint64 grown =
                std::max<qint64>(2 * m_body.capacity(), m_announced > 0 ? kFirstBlock : kSmallestBlock);
            if (m_announced >= needed)
                grown = std::min(grown, m_announced);
            m_body.reserve(qsizetype(std::max<qint64>(grown, needed)));
        }
        m_body.append(chunk);
    }
    // The body, without the room it did not fill.
    QByteArray take() {
        m_body.squeeze();
        return std::exchange(m_body, QByteArray());
    }

private:
    static constexpr qint64 kSmallestBlock = 64 * 1024;
    static constexpr qint64 kFirstBlock = 64 * 1024 * 1024;

    qint64 m_announced;
    QByteArray m_body;
};

// Rounded to `decimals` places, halves to the even digit.
double roundHalfEven(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::nearbyint(value * scale) / scale;
}

// The control hands repeated header lines of one name on as one line, their values joined with
// ", ". The fields read here hold a single value each, so such a line is split back into the lines
// it came from, and the queue keeps the first value as it does for repeated lines.
QString separateRepeatedLines(const QString& block) {
    static const QString singleValued[] = {QStringLiteral("Content-Length"),
                                           QStringLiteral("X-ZContent-Length"),
                                           QStringLiteral("X-ZContent-md5")};
    QStringList lines;
    for (const QString& line : block.split(crlf)) {
        const qsizetype colon = line.indexOf(u':');
        const QString name = line.left(colon).trimmed();
        const bool split = colon > 0 && std::any_of(std::begin(singleValued), std::end(singleValued),
                                                    [&](const QString& field) {
                                                        return name.compare(field, Qt::CaseInsensitive) == 0;
                                                    });
        if (!split) {
            lines.append(line);
            continue;
        }
        for (const QString& value : line.mid(colon + 1).split(QStringLiteral(", ")))
            lines.append(name + QStringLiteral(": ") + value.trimmed());
    }
    return lines.join(crlf);
}

} // namespace

clsWisp::clsWisp(const std::shared_ptr<clsProductInterface>& novxInterface, WindowHook showWindow,
                 QObject* parent)
    : QObject(parent), m_inet(new InetControl(this)) {
    m_clock.start();
    if (novxInterface && !novxInterface->setting(QStringLiteral("debugwindow")).isEmpty() && showWindow)
        showWindow(*this);
    setTimeout(10000);
    m_timerBandwidth.stop();
    m_timerTimeout.stop();
    m_timerBandwidth.setInterval(50);
    m_timerTimeout.setInterval(10000);
    connect(m_inet, &InetControl::stateChanged, this, &clsWisp::inet_StateChanged);
    connect(&m_timerBandwidth, &QTimer::timeout, this, &clsWisp::timerBandwidth_Timer);
    connect(&m_timerTimeout, &QTimer::timeout, this, &clsWisp::timerTimeout_Timer);
}

clsWisp::~clsWisp() {
    delete m_inet;
}

qint32 clsWisp::protocol() const {
    return m_inet->protocol();
}

void clsWisp::setProtocol(qint32 p) {
    m_inet->setProtocol(p);
}

QString clsWisp::server() const {
    return m_inet->remoteHost();
}

void clsWisp::setServer(const QString& s) {
    m_inet->setRemoteHost(s);
}

void clsWisp::setChunksize(qint32 c) {
    if (c >= 64)
        m_chunksize = c;
}

void clsWisp::setTimeout(qint16 t) {
    if (t < 1000)
        return;
    m_timeout = t;
    m_timerTimeout.setInterval(t);
    iDebug(QStringLiteral("timerTimeout.Interval = ") + QString::number(t));
}

QString clsWisp::httpheader() {
    if (!m_httpheader.toLower().contains(QLatin1String("user-agent")))
        m_httpheader += m_httpuseragent;
    return m_httpheader;
}

void clsWisp::setHttpheader(const QString& h) {
    if (!h.toLower().contains(QLatin1String("user-agent"))) {
        m_httpheader = h + crlf;
        return;
    }
    // The user-agent line names the client anew; the other lines are kept as they stand.
    m_httpheader.clear();
    for (const QString& line : h.split(crlf)) {
        const qsizetype colon = line.indexOf(u':');
        if (colon >= 0 && line.left(colon).toLower() == QLatin1String("user-agent")) {
            const qsizetype next = line.indexOf(u':', colon + 1);
            setHttpuseragent(line.mid(colon + 1, next < 0 ? -1 : next - colon - 1));
        } else if (!line.isEmpty()) {
            m_httpheader += line + crlf;
        }
    }
}

void clsWisp::setHttpuseragent(const QString& u) {
    m_httpuseragent = QStringLiteral("User-Agent: rnvnetclient/") + AppInfo::displayVersion() + u' ' + u;
}

QString clsWisp::httpdata(bool /*append*/) const {
    return m_httpdata;
}

void clsWisp::setHttpdata(const QString& d, bool append) {
    if (append && !m_httpdata.isEmpty())
        m_httpdata += u'&' + d;
    else
        m_httpdata = d;
}

bool clsWisp::online() const {
    // The server is tried, where the system cannot tell, for as long as a request to it may take.
    return modCommon::internetAvailable(m_httpuseragent, InetControl::serverUrl(protocol(), server()),
                                        m_timeout);
}

QString clsWisp::getString(const QString& document, const QString& Data) {
    const qint16 index = waitFor(document, Data, Text, QStringLiteral("POST"));
    return index < 0 ? QString() : m_q.strData(index);
}

QString clsWisp::getHead(const QString& document, const QString& Data, const QString& headerName) {
    const qint16 index = waitFor(document, Data, Text, QStringLiteral("HEAD"));
    return index < 0 ? QString() : m_q.header(headerName, index);
}

QByteArray clsWisp::getData(const QString& document, const QString& Data) {
    const qint16 index = waitFor(document, Data, Bytes, QStringLiteral("POST"));
    return index < 0 ? QByteArray() : m_q.byteData(index);
}

qint16 clsWisp::queueString(const QString& document, const QString& Data) {
    const qint16 index = addToQueue(document, Data, Text, QStringLiteral("POST"));
    if (index >= 0)
        m_queuedRequests.insert(index);
    return index;
}

qint16 clsWisp::queueData(const QString& document, const QString& Data) {
    const qint16 index = addToQueue(document, Data, Bytes, QStringLiteral("POST"));
    if (index >= 0)
        m_queuedRequests.insert(index);
    return index;
}

qint16 clsWisp::waitFor(const QString& document, const QString& Data, qint32 datatype,
                        const QString& method) {
    m_raiseEvents = false;
    const qint16 index = addToQueue(document, Data, datatype, method);
    if (index < 0)
        return -1;
    for (;;) {
        if (m_q.processed(index))
            return index;
        if (m_q.error(clsWispQueue::kCurrent) != 0)
            return -1;
        // One pass of the event loop, sleeping until there is something to do: while a request
        // is under way its timers tick, so the wait always ends.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

qint16 clsWisp::addToQueue(const QString& document, const QString& Data, qint32 datatype,
                           const QString& method) {
    log(QStringLiteral("clsWisp.addToQueue(..)"));
    log(QStringLiteral("clsWisp document=") + document + QStringLiteral(", data=") + Data +
        QStringLiteral(", datatype=") + QString::number(datatype) + QStringLiteral(", method=") + method);
    const qint16 index = m_q.add(document, Data, datatype, QString(), method);
    if (index == clsWispQueue::kQueueFull)
        return index;
    if (!m_inet->stillExecuting())
        execute();
    return index;
}

void clsWisp::execute() {
    const QString title = AppInfo::title();
    log(title + QStringLiteral(".execute()"));
    if (m_q.processed()) {
        const bool moved = m_q.moveNext();
        log(title + QStringLiteral(" queue.moveNext = ") +
            (moved ? QStringLiteral("True") : QStringLiteral("False")));
        if (!moved)
            return;
    }
    if (protocol() != InetControl::kProtocolHttps && protocol() != InetControl::kProtocolHttp) {
        // Nothing can be sent; failing the request releases a caller waiting for it.
        m_q.setError(kErrorFailed);
        return;
    }
    m_isRunning = true;
    m_raiseEvents = true;
    m_cancelPending = false;

    QString formData = m_q.requestData();
    formData = formData.isEmpty() ? m_httpdata : formData + u'&' + m_httpdata;
    QString document = m_q.document();
    if (m_q.method() != QLatin1String("POST")) {
        document += (document.contains(u'?') ? u'&' : u'?') + formData;
        formData.clear();
    }
    m_inet->setDocument(document);
    log(title + QStringLiteral(" queue.document = ") + m_q.document());

    while (m_inet->stillExecuting()) {
        log(QStringLiteral("inet.StillExecuting"));
        m_inet->cancel();
        letMessageLoopRun();
    }
    log(QStringLiteral("inet.execute"));
    const QString headerText = httpheader() + crlf + m_q.header();
    if (!formData.isEmpty()) {
        log(QStringLiteral("data"));
        m_inet->execute(m_q.method(), formData, headerText);
    } else {
        log(QStringLiteral("no data"));
        m_inet->execute(m_q.method(), QString(), headerText);
    }
    m_timerTimeout.setInterval(m_timeout);
    m_timerTimeout.start();
    log(QStringLiteral("Timeout enabled"));
    iDebug(QStringLiteral("timerTimeout.Enabled = True"));
    m_timerBandwidth.start();
}

void clsWisp::cancelRunning() {
    if (m_released || m_q.count() == 0 || m_q.processed() || m_q.error() != 0)
        return;
    if (m_inBody && !m_reading) {
        m_cancelPending = true;
        return;
    }
    // A body read whole is kept: the request completes.
    if (!m_inBody && m_handling > 0 && m_q.State() == kStateCompleted)
        return;
    if (!m_isRunning)
        return;
    m_q.setError(kErrorCancelled);
    m_inet->cancel(); // a waiting read returns at once; nothing more of the transfer is reported
    if (!m_inBody) {
        // No response is being read, so no completion follows: the request ends here.
        m_isRunning = false;
        m_timerTimeout.stop();
        m_timerBandwidth.stop();
    }
}

void clsWisp::holdTimeout() {
    ++m_timeoutHolds;
}

void clsWisp::resumeTimeout() {
    if (m_timeoutHolds == 0 || --m_timeoutHolds > 0)
        return;
    // The transport's own steps switch the timer off whenever no time-out is wanted, also during the
    // hold; a timer still on is restarted.
    if (m_timerTimeout.isActive())
        m_timerTimeout.start();
}

void clsWisp::raiseStateChanged(qint32 State) {
    if (m_isRunning && m_raiseEvents) {
        emit StateChanged(State, m_q.current());
        letMessageLoopRun();
    }
}

void clsWisp::inet_StateChanged(qint32 State) {
    if (m_q.count() == 0 || m_released)
        return;
    // The handling reads the body and lets the event loop run; a release meanwhile waits for its end.
    ++m_handling;
    handleState(State);
    if (--m_handling == 0 && m_released)
        delete this;
}

void clsWisp::release() {
    if (m_handling == 0) {
        delete this;
        return;
    }
    m_released = true;
    disconnect(this, nullptr, nullptr, nullptr);
    m_timerTimeout.stop();
    m_timerBandwidth.stop();
    m_inet->cancel();
    if (m_q.count() > 0 && m_q.error() == 0)
        m_q.setError(kErrorCancelled);
}

void clsWisp::handleState(qint32 State) {
    try {
        m_q.setState(State);
        switch (State) {
        case 1:
            iDebug(QStringLiteral("Inet_StateChanged: icResolvingHost"));
            break;
        case 3:
            iDebug(QStringLiteral("Inet_StateChanged: icConnecting"));
            break;
        case 4:
            iDebug(QStringLiteral("Inet_StateChanged: icConnected"));
            break;
        case 5:
            iDebug(QStringLiteral("Inet_StateChanged: icRequesting"));
            break;
        case 6:
            iDebug(QStringLiteral("Inet_StateChanged: icRequestSent"));
            break;
        case 7:
            m_timerBandwidth.start();
            break;
        case 8:
            iDebug(QStringLiteral("Inet_StateChanged: icResponseReceived"));
            break;
        case 9:
            iDebug(QStringLiteral("Inet_StateChanged: icDisconnecting"));
            break;
        case 10:
            iDebug(QStringLiteral("Inet_StateChanged: icDisconnected"));
            break;
        case kStateError:
            iDebug(QStringLiteral("Inet_StateChanged: icError"));
            m_q.setError(kErrorFailed);
            logTransferFailure(m_inet->errorString());
            break;
        case kStateCompleted:
            readResponse();
            if (m_q.State() == kStateError)
                State = kStateError; // answered outside 2xx, or a body past its ceiling
            break;
        default:
            break;
        }
        raiseStateChanged(State);
        if ((State == kStateError || State == kStateCompleted) && !m_inet->stillExecuting())
            complete(State);
    } catch (...) {
        // Whatever interrupts the handling fails the request, keeping an error already recorded.
        if (m_q.error() == 0)
            m_q.setError(kErrorFailed);
    }
}

void clsWisp::readResponse() {
    m_q.setHeader(separateRepeatedLines(m_inet->getHeader()));
    const qint32 n = m_chunksize;
    // The code comes from the response itself, never from the text of its status line, which the
    // control always writes as "HTTP/1.1 " and the code.
    const int code = m_inet->statusCode();
    iDebug(QStringLiteral("Response-Code: ") + QString::number(code));
    // A list or pack answered outside 2xx ends as a failed transfer: an error page is never data.
    if (m_queuedRequests.contains(m_q.current())) {
        if (code < 200 || code > 299) {
            m_q.setState(kStateError);
            m_q.setError(kErrorFailed);
            logTransferFailure(QStringLiteral("answered with status ") + QString::number(code));
            m_timerBandwidth.stop();
            return;
        }
    }
    if (n > 0 && m_q.datatype() == Text) {
        const QString body = readBody<QString>(n);
        if (m_q.error() == 0)
            m_q.setStrData(body);
    } else if (n > 0 && m_q.datatype() == Bytes) {
        const QByteArray body = readBody<QByteArray>(n);
        if (m_q.error() == 0)
            m_q.setByteData(body);
    }

    if (m_q.error() == 0 && m_md5check) {
        const QString title = AppInfo::title();
        if (m_q.dataIntegrity()) {
            iDebug(QStringLiteral("dataIntegrity=true"));
            log(title + QStringLiteral(".inet_StateChanged() md5_check ok"));
        } else {
            iDebug(QStringLiteral("dataIntegrity=false"));
            m_q.setError(kErrorDigest);
            log(title + QStringLiteral(".inet_StateChanged() md5_check FAILED"));
        }
    }
    m_timerBandwidth.stop();
}

template <class Chunk> Chunk clsWisp::readBody(qint32 n) {
    constexpr bool text = std::is_same_v<Chunk, QString>;
    const qint64 ceiling = text ? m_textCeiling : m_byteCeiling;
    // The answer to a HEAD announces the length of a body it does not carry.
    const qint64 announced =
        m_q.method() == QLatin1String("HEAD") ? 0 : m_q.header(QStringLiteral("Content-Length")).toLongLong();
    const QString unit = text ? QStringLiteral("characters") : QStringLiteral("bytes");
    if (announced > ceiling) {
        failOversizedBody(QStringLiteral("body of %1 %3 announced, past its ceiling of %2 %3")
                              .arg(announced)
                              .arg(ceiling)
                              .arg(unit));
        return Chunk();
    }
    auto body = [&] {
        if constexpr (text)
            return QString();
        else
            return ByteBody(announced);
    }();
    Chunk chunk;
    m_sampleTime = timerReading();
    m_inBody = true;
    m_cancelPending = false;
    const auto bodyLeft = qScopeGuard([this] {
        m_inBody = false;
        m_reading = false;
        m_cancelPending = false;
    });
    do {
        if (!m_timerTimeout.isActive())
            m_timerTimeout.start();
        m_reading = true;
        if constexpr (text)
            chunk = m_inet->getChunkText(n);
        else
            chunk = m_inet->getChunkBytes(n);
        m_reading = false;
        m_timerTimeout.stop();
        // Cancelled or timed out while the read waited: nothing more of the body is wanted.
        if (m_q.error() != 0)
            break;
        // An empty text read counts as a read; an empty byte read ends the body unannounced.
        if (!text && chunk.isEmpty())
            break;
        if (body.size() + chunk.size() > ceiling) {
            failOversizedBody(QStringLiteral("body past its ceiling of %1 %3: %2 %3 seen")
                                  .arg(ceiling)
                                  .arg(qint64(body.size()) + chunk.size())
                                  .arg(unit));
            return Chunk();
        }
        body.append(chunk);
        m_q.setTransbyte(qint32(body.size()));
        bandwidthSample(chunk.size());
        // A byte chunk counts the size asked for, also when it is the shorter last one.
        m_transportBytes = saturatingAdd(m_transportBytes, text ? chunk.size() : n);
        bool cancel = false;
        emit DownloadProgess(qint32(body.size()), m_curBandwidth, m_q.bandwidth(), m_transportBytes,
                             m_q.current(), cancel);
        letMessageLoopRun();
        const bool goesOn = chunk.size() >= m_chunksize && !(announced > 0 && body.size() >= announced);
        if (cancel || (m_cancelPending && goesOn)) {
            m_q.setError(kErrorCancelled);
            m_inet->cancel(); // the rest of the body is not wanted
            break;
        }
    } while (chunk.size() >= m_chunksize);
    if constexpr (text)
        return body;
    else
        return body.take();
}

void clsWisp::failOversizedBody(const QString& cause) {
    m_inet->cancel();
    m_q.setState(kStateError);
    m_q.setError(kErrorFailed);
    logTransferFailure(cause);
}

void clsWisp::logTransferFailure(const QString& cause) const {
    log(AppInfo::title() + QStringLiteral(".inet_StateChanged() transfer failed: ") + cause);
}

void clsWisp::bandwidthSample(qint64 k) {
    const float t = timerReading();
    if (t == m_sampleTime) {
        m_sampleBytes = saturatingAdd(m_sampleBytes, k);
        return;
    }
    m_curBandwidth = roundHalfEven(double(m_sampleBytes) / (double(t) - double(m_sampleTime)) / 1000, 2);
    m_sampleBytes = saturatingAdd(0, k);
    m_sampleTime = timerReading();
}

void clsWisp::complete(qint32 State) {
    iDebug(QStringLiteral("current=") + QString::number(m_q.current()) + QStringLiteral(", state=") +
           QString::number(State));
    m_isRunning = false;
    m_timerBandwidth.stop();
    m_timerTimeout.stop();
    iDebug(QStringLiteral("timerTimeout.Enabled = False"));
    if (m_q.error() != 0)
        return; // the failed request stays current and nothing behind it is sent
    m_q.setProcessed(true);
    if (m_q.moveNext())
        execute();
}

void clsWisp::timerBandwidth_Timer() {
    const QDateTime now = QDateTime::currentDateTime();
    if (!m_q.startstamp().isValid())
        m_q.setStartstamp(now);
    const qint32 transbyte = m_q.transbyte();
    if (transbyte == 0)
        return;
    const QDateTime startstamp = m_q.startstamp();
    if (startstamp < now) {
        const qint64 seconds = startstamp.secsTo(now);
        if (seconds > 0)
            m_q.setBandwidth(double(transbyte) / double(seconds) / 1024);
    }
    bool numeric = false;
    qint64 length = m_q.header(QStringLiteral("Content-Length")).toLongLong(&numeric);
    if (!numeric)
        length = 0;
    const double bandwidth = m_q.bandwidth();
    if (bandwidth > 0 && length - transbyte > 0) {
        const double seconds = roundHalfEven(double(length - transbyte) / 1024 / bandwidth, 0);
        if (seconds <= std::numeric_limits<qint32>::max())
            m_q.setTimeleft(qint32(seconds));
    }
}

void clsWisp::timerTimeout_Timer() {
    // A tick during a hold ends nothing and leaves the timer on, so that the hold's end restarts it.
    if (m_timeoutHolds > 0)
        return;
    m_timerTimeout.stop();
    iDebug(QStringLiteral("timerTimeout.Enabled = False"));
    if (m_q.processed())
        return;
    log(AppInfo::title() + QStringLiteral(".timerTimeout_Timer(): timeout erreicht"));
    m_inet->cancel();
    m_isRunning = false;
    m_q.setError(kErrorTimeout);
    if (m_raiseEvents) {
        try {
            emit StateChanged(kStateTimedOut, m_q.current());
        } catch (...) {
            // a handler's fault ends nothing more here: the request has failed already
        }
        letMessageLoopRun();
    }
    iDebug(QStringLiteral("timerTimeout_Timer"));
}

void clsWisp::log(const QString& text) const {
    if (const auto logger = m_log.lock())
        logger->log(text);
}

void clsWisp::iDebug(const QString& text) {
    m_debugLines.append(text);
    emit debugLineAdded(text);
}

float clsWisp::timerReading() const {
    return float(double(m_clock.nsecsElapsed()) / 1e9);
}

void clsWisp::letMessageLoopRun() {
    QCoreApplication::processEvents();
}
