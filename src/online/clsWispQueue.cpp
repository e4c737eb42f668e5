/*
 * Holds the transport's requests in a vector addressed by qint16 index; add appends one with its
 * document, method, request data, datatype and headers, and answers its index. Each accessor takes
 * an index in which kCurrent stands for the request chosen by move, and at resolves it, answering
 * null when the index is out of range, in which case the setters written out here do nothing.
 * Headers form an ordered list of name/value pairs matched without regard to case, where an empty
 * name holds the status line. A header block is merged line by line, keeping the first value of
 * each name and removing a name given with an empty value. dataIntegrity compares the
 * X-ZContent-md5 header with the MD5 of the received text or bytes.
 */
#include "online/clsWispQueue.h"

#include "core/modHash.h"

#include <QRegularExpression>

#include <limits>

namespace {

using HeaderSet = QList<std::pair<QString, QString>>;

// Blanks only, as the header lines are read; tabs and other white space stay.
QString trimBlanks(QString text) {
    // The pattern is anchored at the start and at the very end (\z), so only leading and trailing
    // spaces are removed.
    static const QRegularExpression outerBlanks(QStringLiteral("^ +| +\\z"));
    return text.remove(outerBlanks);
}

qsizetype entryOf(const HeaderSet& set, const QString& name) {
    // The first match wins, compared case-insensitively, and an empty name finds the status-line
    // entry.
    for (qsizetype i = 0; i < set.size(); ++i) {
        if (set.at(i).first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void mergeLine(HeaderSet& set, const QString& rawLine) {
    const QString line = trimBlanks(rawLine);
    if (line.isEmpty())
        return;
    const qsizetype colon = line.indexOf(u':');
    // A line without a colon gets the whole line as both name and value, so it is stored under an
    // empty name, e.g. "HTTP/1.1 200 OK" becomes ("", "HTTP/1.1 200 OK").
    QString name = colon < 0 ? line : trimBlanks(line.left(colon));
    const QString value = colon < 0 ? line : trimBlanks(line.mid(colon + 1));
    if (name == value)
        name.clear(); // a status line
    const qsizetype existing = entryOf(set, name);
    // A name already present keeps its first value; a later non-empty value for it is ignored.
    if (!value.isEmpty()) {
        if (existing < 0)
            set.append({name, value});
    } else if (!name.isEmpty() && existing >= 0) {
        set.removeAt(existing);
    }
}

} // namespace

qint16 clsWispQueue::add(const QString& document, const QString& Data, qint32 datatype, const QString& header,
                         const QString& method) {
    // The queue is full at 32767 requests, so every index answered is between 0 and 32766 and fits
    // qint16.
    if (m_requests.size() >= size_t(std::numeric_limits<qint16>::max()))
        return kQueueFull;
    const auto index = qint16(m_requests.size());
    m_requests.emplace_back();
    setDocument(document, index);
    setMethod(method, index);
    setRequestData(Data, index);
    setDatatype(datatype, index);
    // This runs after setMethod, so a Content-Type line in the given header cannot replace the one
    // setMethod set, though an empty Content-Type line removes it.
    setHeader(header, QString(), index);
    setState(0, index);
    return index;
}

bool clsWispQueue::move(qint16 index) {
    if (index < 0 || index >= count())
        return false;
    m_current = index;
    return true;
}

clsWispQueue::Request* clsWispQueue::at(qint16 index) {
    // The non-const overload reuses the const lookup, and the const_cast only undoes the const
    // that std::as_const added.
    return const_cast<Request*>(std::as_const(*this).at(index));
}

const clsWispQueue::Request* clsWispQueue::at(qint16 index) const {
    const qint16 i = index == kCurrent ? m_current : index;
    if (i < 0 || i >= count())
        return nullptr;
    return &m_requests[size_t(i)];
}

QString clsWispQueue::document(qint16 index) const {
    return read(index, &Request::document);
}

void clsWispQueue::setDocument(const QString& d, qint16 index) {
    write(index, &Request::document, d);
}

QString clsWispQueue::method(qint16 index) const {
    return read(index, &Request::method);
}

void clsWispQueue::setMethod(const QString& m, qint16 index) {
    Request* r = at(index);
    if (!r)
        return;
    r->method = m;
    // Changing the method also sets Content-Type: form-encoded for POST and text/plain for every
    // other method, including GET and HEAD.
    setHeader(m == QLatin1String("POST") ? QStringLiteral("application/x-www-form-urlencoded")
                                         : QStringLiteral("text/plain"),
              QStringLiteral("Content-Type"), index);
}

QString clsWispQueue::strData(qint16 index) const {
    return read(index, &Request::strData);
}

void clsWispQueue::setStrData(const QString& d, qint16 index) {
    write(index, &Request::strData, d);
}

QByteArray clsWispQueue::byteData(qint16 index) const {
    return read(index, &Request::byteData);
}

void clsWispQueue::setByteData(const QByteArray& d, qint16 index) {
    // The bytes are appended rather than replaced, so received chunks accumulate until
    // ReDim_byteData clears them.
    if (Request* r = at(index))
        r->byteData.append(d);
}

QString clsWispQueue::requestData(qint16 index) const {
    return read(index, &Request::requestData);
}

void clsWispQueue::setRequestData(const QString& d, qint16 index) {
    write(index, &Request::requestData, d);
}

qint32 clsWispQueue::datatype(qint16 index) const {
    return read(index, &Request::datatype);
}

void clsWispQueue::setDatatype(qint32 d, qint16 index) {
    write(index, &Request::datatype, d);
}

QString clsWispQueue::header(const QString& headerName, qint16 index) const {
    const Request* r = at(index);
    if (!r)
        return QString();
    // An empty name answers the whole block in stored order, with the status line bare and every
    // other entry as "name: value", each ending in CRLF.
    if (headerName.isEmpty()) {
        QString block;
        for (const auto& [name, value] : r->header)
            block += (name.isEmpty() ? value : name + QStringLiteral(": ") + value) + QStringLiteral("\r\n");
        return block;
    }
    // "HTTP" is the key under which callers ask for the status line, which is stored under an
    // empty name.
    const QString name = headerName == QLatin1String("HTTP") ? QString() : headerName;
    const qsizetype i = entryOf(r->header, name);
    return i < 0 ? QString() : r->header.at(i).second;
}

void clsWispQueue::setHeader(const QString& h, const QString& headerName, qint16 index) {
    Request* r = at(index);
    if (!r)
        return;
    // A block is merged per CRLF-separated line through mergeLine, so existing names keep their
    // values.
    if (headerName.isEmpty()) {
        for (const QString& line : h.split(QStringLiteral("\r\n")))
            mergeLine(r->header, line);
        return;
    }
    // A named header is set directly and replaces any existing value, unlike merged lines, which
    // keep the first value.
    const qsizetype i = entryOf(r->header, headerName);
    if (i < 0)
        r->header.append({headerName, h});
    else
        r->header[i] = {headerName, h};
}

qint32 clsWispQueue::State(qint16 index) const {
    return read(index, &Request::State);
}

void clsWispQueue::setState(qint32 s, qint16 index) {
    write(index, &Request::State, s);
}

bool clsWispQueue::processed(qint16 index) const {
    return read(index, &Request::processed);
}

void clsWispQueue::setProcessed(bool p, qint16 index) {
    write(index, &Request::processed, p);
}

qint32 clsWispQueue::error(qint16 index) const {
    return read(index, &Request::error);
}

void clsWispQueue::setError(qint32 p, qint16 index) {
    write(index, &Request::error, p);
}

QDateTime clsWispQueue::startstamp(qint16 index) const {
    return read(index, &Request::startstamp);
}

void clsWispQueue::setStartstamp(const QDateTime& t, qint16 index) {
    write(index, &Request::startstamp, t);
}

qint32 clsWispQueue::transbyte(qint16 index) const {
    return read(index, &Request::transbyte);
}

void clsWispQueue::setTransbyte(qint32 t, qint16 index) {
    write(index, &Request::transbyte, t);
}

double clsWispQueue::bandwidth(qint16 index) const {
    return read(index, &Request::bandwidth);
}

void clsWispQueue::setBandwidth(double b, qint16 index) {
    write(index, &Request::bandwidth, b);
}

qint32 clsWispQueue::timeleft(qint16 index) const {
    return read(index, &Request::timeleft);
}

void clsWispQueue::setTimeleft(qint32 t, qint16 index) {
    write(index, &Request::timeleft, t);
}

bool clsWispQueue::dataIntegrity(qint16 index) const {
    const Request* r = at(index);
    if (!r)
        return false;
    // A HEAD request carries no body, so it counts as intact without a digest.
    if (r->method == QLatin1String("HEAD"))
        return true;
    const QString expected = header(QStringLiteral("X-ZContent-md5"), index).toLower();
    // Datatype 0 means the text body is hashed; any other datatype hashes the received bytes.
    const QString actual = (r->datatype != 0 ? modHash::hashBytes(r->byteData, modHash::kMd5)
                                             : modHash::hashString(r->strData, modHash::kMd5))
                               .toLower();
    return expected == actual;
}

void clsWispQueue::ReDim_byteData(qint32 subscripts, qint16 index, bool preserv) {
    Request* r = at(index);
    // subscripts is the last valid index, so the size becomes subscripts + 1: 4 gives 5 bytes and
    // -1 gives none. With preserv the existing bytes are kept and added ones are zero; without it
    // every byte is zero.
    if (!r || subscripts < -1)
        return;
    if (!preserv)
        r->byteData.clear();
    r->byteData.resize(qsizetype(subscripts) + 1, '\0');
}
