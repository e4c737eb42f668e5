#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <utility>
#include <vector>

class clsWisp;

// The requests of one HTTP transport: what each sends (document, method, form data, header lines,
// the kind of body expected) and what came back (state, response header lines, body, error code,
// transfer figures). Requests are never removed. Index -1 stands for the current request; any
// index outside the queue reads as the empty value and writes nothing.
class clsWispQueue {
public:
    static constexpr qint16 kCurrent = -1;
    // What `add` answers when the queue already holds as many requests as a 16-bit index counts.
    static constexpr qint16 kQueueFull = -3;

    // Appends a request and answers its index; kQueueFull, appending nothing, once the queue is full.
    qint16 add(const QString& document, const QString& Data, qint32 datatype = 0, const QString& header = {},
               const QString& method = QStringLiteral("POST"));
    qint16 count() const { return qint16(m_requests.size()); }
    qint16 current() const { return m_current; }

    // Makes `index` current when it names a request.
    bool move(qint16 index);
    bool moveNext() { return move(qint16(m_current + 1)); }
    bool movePrev() { return move(qint16(m_current - 1)); }
    bool moveFirst() { return move(0); }
    bool moveLast() { return move(qint16(count() - 1)); }

    QString document(qint16 index = kCurrent) const;
    void setDocument(const QString& d, qint16 index = kCurrent);
    QString method(qint16 index = kCurrent) const;
    // Also sets the request's "Content-Type": form data for "POST", plain text for any other method.
    void setMethod(const QString& m, qint16 index = kCurrent);
    QString strData(qint16 index = kCurrent) const;
    void setStrData(const QString& d, qint16 index = kCurrent);
    QByteArray byteData(qint16 index = kCurrent) const;
    // Appends `d` to the byte body.
    void setByteData(const QByteArray& d, qint16 index = kCurrent);
    QString requestData(qint16 index = kCurrent) const;
    void setRequestData(const QString& d, qint16 index = kCurrent);
    qint32 datatype(qint16 index = kCurrent) const;
    void setDatatype(qint32 d, qint16 index = kCurrent);

    // "HTTP" (exactly so) reads the status line, another name that header's value (names compared
    // without regard to case), the empty name the whole block: "name: value" lines, the status line
    // alone, each ended by CRLF.
    QString header(const QString& headerName = {}, qint16 index = kCurrent) const;
    // With a name: sets that entry, keeping its place. With the empty name: merges a block of
    // CRLF-separated lines, where the first value of a name stays, an empty value removes the entry
    // and a line without a colon (or whose name and value are the same) is the status line.
    void setHeader(const QString& h, const QString& headerName = {}, qint16 index = kCurrent);

    qint32 State(qint16 index = kCurrent) const;
    void setState(qint32 s, qint16 index = kCurrent);
    bool processed(qint16 index = kCurrent) const;
    void setProcessed(bool p, qint16 index = kCurrent);
    qint32 error(qint16 index = kCurrent) const;
    void setError(qint32 p, qint16 index = kCurrent);

    // Transfer figures; only the transport writes them.
    QDateTime startstamp(qint16 index = kCurrent) const;
    qint32 transbyte(qint16 index = kCurrent) const;
    double bandwidth(qint16 index = kCurrent) const;
    qint32 timeleft(qint16 index = kCurrent) const;

    // Whether the body matches the digest the response announced in "X-ZContent-md5"; a HEAD
    // request has no body and always matches.
    bool dataIntegrity(qint16 index = kCurrent) const;
    // Gives the byte body `subscripts` + 1 bytes; with `preserv` the old bytes stay as far as they
    // fit, the rest are zero.
    void ReDim_byteData(qint32 subscripts, qint16 index = kCurrent, bool preserv = true);

private:
    friend class clsWisp;
    void setStartstamp(const QDateTime& t, qint16 index = kCurrent);
    void setTransbyte(qint32 t, qint16 index = kCurrent);
    void setBandwidth(double b, qint16 index = kCurrent);
    void setTimeleft(qint32 t, qint16 index = kCurrent);

    struct Request {
        QString document;
        QString method;
        QString strData;
        QByteArray byteData;
        QString requestData;
        qint32 datatype = 0;
        QList<std::pair<QString, QString>> header; // the status line under the empty name
        qint32 State = 0;
        bool processed = false;
        qint32 error = 0;
        QDateTime startstamp;
        qint32 transbyte = 0;
        double bandwidth = 0;
        qint32 timeleft = 0;
    };

    Request* at(qint16 index);
    const Request* at(qint16 index) const;
    // A field of a request, or its empty value outside the queue.
    template <class T> T read(qint16 index, T Request::*field) const {
        const Request* r = at(index);
        return r ? r->*field : T();
    }
    template <class T> void write(qint16 index, T Request::*field, const T& value) {
        if (Request* r = at(index))
            r->*field = value;
    }

    std::vector<Request> m_requests;
    qint16 m_current = 0;
};
