#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

// The internet transfer control: sends one HTTP or HTTPS request at a time and lets its caller
// read the response's header block and its body in chunks. States reach the owner through
// stateChanged (1 to 12: 11 failure, 12 response received completely), always from the event
// loop, never from inside a call of the owner.
class InetControl : public QObject {
    Q_OBJECT
public:
    static constexpr int kProtocolHttp = 4;
    static constexpr int kProtocolHttps = 5;

    // The URL of the server's root for a request of `protocol` (scheme://server/); an invalid URL when
    // the server is not a host or address with an optional ":port".
    static QUrl serverUrl(int protocol, const QString& server);
    // Whether a connection opens, within `boundMs`, to where a request to `server` goes first: the
    // proxy that the system's settings give for it, else the server itself (its port, or the scheme's).
    // The event loop runs meanwhile.
    static bool reaches(const QUrl& server, int boundMs);

    explicit InetControl(QObject* parent = nullptr);
    ~InetControl() override;

    int protocol() const;
    void setProtocol(int protocol);
    // Host or address with an optional ":port".
    QString remoteHost() const;
    void setRemoteHost(const QString& host);
    // Path and query of the next request.
    QString document() const;
    void setDocument(const QString& document);

    // Starts a request to scheme://remoteHost/document and returns at once. `inputData` is sent
    // as the body; `inputHeaders` are header lines separated by CRLF. Text is sent as
    // Windows-1252, one byte per character.
    void execute(const QString& method, const QString& inputData, const QString& inputHeaders);
    bool stillExecuting() const;
    // Stops the request under way; reports nothing further for it.
    void cancel();

    // The response's header block, lines separated by CRLF: first a status line made from the
    // status code alone ("HTTP/1.1 200 OK", the standard phrase of the code, none for a code
    // without one), so whatever reason phrase the server sends never changes how the line reads;
    // then the header lines. Repeated lines of one name come as one line, their values joined
    // with ", ", since the network layer hands them on that way.
    QString getHeader() const;
    // The response's status code; 0 before a response has come.
    int statusCode() const;
    // The next at most `size` characters of the body as text (Windows-1252), fewer (possibly
    // none) once the body is exhausted.
    QString getChunkText(int size);
    // The next at most `size` bytes of the body.
    QByteArray getChunkBytes(int size);
    // Why the transfer under way or last ended failed (state 11, or a read that threw): the network
    // layer's error text, or what this control refused ("too many redirects", ...); empty while
    // nothing has failed since the last execute().
    QString errorString() const;

signals:
    void stateChanged(int state);

private:
    struct Impl;
    Impl* impl_;
};
