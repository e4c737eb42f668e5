#pragma once

#include "online/clsWispQueue.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

class ILogObject;
class InetControl;
class clsProductInterface;

// The HTTP transport of the internet update. It sends the requests of its queue one at a time and
// in order through the internet transfer control, reads each response's body in chunks as text or
// bytes, checks it against the digest the server sends, samples the bandwidth and cancels a request
// that outlives its time-out. The first request that fails stays current and stops the queue for
// good. Events are delivered directly: a handler of DownloadProgess answers through `Cancel`.
class clsWisp : public QObject {
    Q_OBJECT
public:
    // Creates and shows the window that shows the transport's debug lines; the window ends itself
    // when the transport ends. Handed in by the transport's creator, since windows live above us.
    using WindowHook = std::function<void(clsWisp&)>;

    // Largest bodies read; a bigger one, announced or not, ends its request at once as a failed
    // transfer (state 11, error -1) and the connection is dropped.
    static constexpr qint64 kByteBodyCeiling = qint64(1) << 30;
    static constexpr qint64 kTextBodyCeiling = qint64(64) << 20;

    // Reads the setting "debugwindow" of `novxInterface` once: when it is not empty, `showWindow`
    // runs.
    explicit clsWisp(const std::shared_ptr<clsProductInterface>& novxInterface, WindowHook showWindow = {},
                     QObject* parent = nullptr);
    ~clsWisp() override;
    // Ends the transport: at once, or, while it handles a response (reading its body with the event
    // loop running), once that handling has returned; the transfer is cancelled and no further event
    // is raised. The owner lets go of it either way.
    void release();
    struct Release {
        void operator()(clsWisp* wisp) const { wisp->release(); }
    };

    // Held weakly: a released log takes no further lines.
    void logobj(const std::shared_ptr<ILogObject>& l) { m_log = l; }
    qint32 protocol() const;
    void setProtocol(qint32 p);
    QString server() const;
    void setServer(const QString& s);
    bool md5check() const { return m_md5check; }
    void setMd5check(bool m) { m_md5check = m; }
    qint32 chunksize() const { return m_chunksize; }
    // Below 64 keeps the old size.
    void setChunksize(qint32 c);
    qint16 timeout() const { return m_timeout; }
    // Milliseconds; below 1000 keeps the old time-out.
    void setTimeout(qint16 t);
    // Extra request-header text; reading it makes sure the user-agent line stands at its end.
    QString httpheader();
    void setHttpheader(const QString& h);
    QString httpuseragent() const { return m_httpuseragent; }
    // Stores the user-agent line naming this program's client with its version, then `u`.
    void setHttpuseragent(const QString& u);
    QString httpdata(bool append = false) const;
    // Replaces the form data sent with every request, or with `append` joins `d` to it with "&".
    void setHttpdata(const QString& d, bool append = false);
    // Whether the internet can be reached at `server`: where the system cannot tell or reports no
    // connection, whether a connection to it opens within the request time-out.
    bool online() const;
    clsWispQueue& q() { return m_q; }

    // Wait, with the event loop running, for the answer of one request; "" or no bytes on error.
    QString getString(const QString& document, const QString& Data = {});
    QString getHead(const QString& document, const QString& Data = {}, const QString& headerName = {});
    QByteArray getData(const QString& document, const QString& Data = {});
    // Hand a request in and answer its queue index; the caller follows it through `q`. An answer
    // outside 2xx ends such a request as a failed transfer, so an error page is never taken for data.
    qint16 queueString(const QString& document, const QString& Data = {});
    qint16 queueData(const QString& document, const QString& Data = {});
    // Ends the request under way as cancelled (error 2), as a progress handler answering Cancel
    // does, without waiting for a further progress event: at once while it waits for its answer or
    // for the next piece of its body, which may never come. Called between two pieces of a body
    // (from a progress handler), it acts before the next read, and not at all when the body is
    // complete with the pieces read: that request completes. A request that has ended stays as it is.
    void cancelRunning();

    // While the user answers a question about the request under way, its time-out does not run: the
    // time-out measures the service's silence, never the user's. Holds nest; when the last one ends, a
    // time-out that is wanted then (a request waits for its answer or for a piece of its body) starts
    // anew with its full interval.
    void holdTimeout();
    void resumeTimeout();

    // The debug lines written so far, the window's text.
    const QStringList& debugLines() const { return m_debugLines; }
    // Lowers the body ceilings (tests).
    void setBodyCeilings(qint64 bytes, qint64 chars) {
        m_byteCeiling = bytes;
        m_textCeiling = chars;
    }
    // The control and the two timers the transport holds (tests look at them).
    InetControl& inet() { return *m_inet; }
    QTimer& timerTimeout() { return m_timerTimeout; }
    QTimer& timerBandwidth() { return m_timerBandwidth; }

signals:
    void StateChanged(qint32 State, qint16 currentIndex);
    void DownloadProgess(qint32 progress, double currentbandwidth, double AverageBandwidth, qint32 timeleft,
                         qint16 currentIndex, bool& Cancel);
    // A debug line was written (the window follows them).
    void debugLineAdded(const QString& line);

private:
    enum DataType : qint32 { Text = 0, Bytes = 1 };

    void raiseStateChanged(qint32 State);
    void inet_StateChanged(qint32 State);
    void handleState(qint32 State);
    void readResponse();
    // Reads the body in chunks of `n` characters (QString) or bytes (QByteArray), raising the
    // progress event after each; answers what was read.
    template <class Chunk> Chunk readBody(qint32 n);
    // Ends the current request as a failed transfer: its body went past the ceiling (`cause`).
    void failOversizedBody(const QString& cause);
    // The text-log line naming why the current request failed as a transfer.
    void logTransferFailure(const QString& cause) const;
    void bandwidthSample(qint64 k);
    void complete(qint32 State);
    void execute();
    qint16 addToQueue(const QString& document, const QString& Data, qint32 datatype, const QString& method);
    // Hands a request in and lets the event loop run until it is processed or the current request
    // has failed; answers its index, or -1 when it failed.
    qint16 waitFor(const QString& document, const QString& Data, qint32 datatype, const QString& method);
    void timerBandwidth_Timer();
    void timerTimeout_Timer();

    void log(const QString& text) const;
    void iDebug(const QString& text);
    float timerReading() const;
    static void letMessageLoopRun();

    InetControl* m_inet;
    QTimer m_timerTimeout;
    QTimer m_timerBandwidth;
    clsWispQueue m_q;
    std::weak_ptr<ILogObject> m_log;
    QStringList m_debugLines;
    QSet<qint16> m_queuedRequests; // handed in by queueString or queueData
    QElapsedTimer m_clock;

    bool m_md5check = false;
    qint32 m_chunksize = 0;
    qint16 m_timeout = 10000;
    QString m_httpheader;
    QString m_httpuseragent;
    QString m_httpdata;
    bool m_isRunning = false;
    bool m_raiseEvents = false;
    double m_curBandwidth = 0;
    qint32 m_sampleBytes = 0;
    float m_sampleTime = 0;
    qint32 m_transportBytes = 0;
    qint64 m_byteCeiling = kByteBodyCeiling;
    qint64 m_textCeiling = kTextBodyCeiling;
    int m_handling = 0;           // handlings of a state under way (nested ones included)
    bool m_inBody = false;        // the body of the current response is being read
    bool m_reading = false;       // a read of the body waits for its piece
    bool m_cancelPending = false; // cancelled between two pieces of a body: stop before the next read
    bool m_released = false;      // released while handling: ends when the handling returns
    int m_timeoutHolds = 0;       // questions to the user open about the request under way
};
