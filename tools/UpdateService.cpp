/*
 * Serves an HTTP-style update protocol to local clients from a folder that holds pack files and an
 * index.txt. Incoming bytes are buffered per socket in m_input until a whole request has arrived.
 * read() then passes the request target to answer(), which parses the query and answers by its
 * action: an availability check, the list of due updates, or one pack's bytes. listFor() and
 * answer() reread the index through readIndex() on every request, so edits to the folder take
 * effect without a restart. Each connection carries one request, and the socket is closed after
 * the reply.
 */
#include "UpdateService.h"

#include "core/modHash.h"
#include "platform/Cp1252.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSet>
#include <QTcpSocket>
#include <QTextStream>

namespace {

const QByteArray crlf = "\r\n";

// Takes the part after the first '?' and splits it into '&'-separated key=value pairs. Both parts
// are percent-decoded and converted, and only keys are lowercased. For example,
// "/u?Action=getupd&id=7" gives {"action":"getupd","id":"7"}. A pair without '=' maps its key to
// an empty value, and a repeated key keeps its last value because insert replaces.
QHash<QString, QString> queryValues(const QByteArray& target) {
    QHash<QString, QString> values;
    const qsizetype question = target.indexOf('?');
    if (question < 0)
        return values;
    for (const QByteArray& pair : target.mid(question + 1).split('&')) {
        const qsizetype eq = pair.indexOf('=');
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        // The client sends its text one Windows-1252 byte per character.
        values.insert(Cp1252::toUnicode(QByteArray::fromPercentEncoding(key)).toLower(),
                      Cp1252::toUnicode(QByteArray::fromPercentEncoding(value)));
    }
    return values;
}

// Gives the reason phrase of the status line. answer() only produces 200, 400 and 404, so any
// other code falls to "Not Found".
QByteArray reasonOf(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    default:
        return "Not Found";
    }
}

} // namespace

UpdateService::UpdateService(const QString& folder, QObject* parent) : QObject(parent), m_folder(folder) {
    // Drains every pending connection in one pass, because one newConnection signal can stand for
    // several. Each socket is read on readyRead. On disconnect its partial input is dropped and
    // the socket is deleted later, outside its own signal.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_input.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

bool UpdateService::listen(quint16 port) {
    // Binds to the loopback address only. Port 0 lets the system choose, and port() then reports
    // the chosen port.
    return m_server.listen(QHostAddress::LocalHost, port);
}

quint16 UpdateService::port() const {
    return m_server.serverPort();
}

QString UpdateService::errorString() const {
    return m_server.errorString();
}

// Reads blocks of key=value lines separated by blank lines, one Update per block. Keys are
// trimmed, but values are kept as written. Any non-blank line opens a block, so a block of only
// unknown keys still yields an empty Update, and a missing file gives an empty list. For example,
// "id=1\nname=A\n\nid=2" gives two updates; the final close() ends the second.
QList<UpdateService::Update> UpdateService::readIndex(const QString& file) {
    QList<Update> updates;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return updates;
    QTextStream in(&f);
    in.setEncoding(QStringConverter::Utf8);
    Update current;
    bool open = false;
    const auto close = [&] {
        if (open)
            updates << current;
        current = Update();
        open = false;
    };
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (line.trimmed().isEmpty()) {
            close();
            continue;
        }
        // Without '=', eq is -1 and left(-1) returns the whole line, so the trimmed line becomes
        // the key with an empty value.
        const qsizetype eq = line.indexOf(u'=');
        const QString key = line.left(eq).trimmed();
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        open = true;
        if (key == u"id")
            current.id = value;
        else if (key == u"name")
            current.name = value;
        else if (key == u"info")
            current.info = value;
        else if (key == u"readme_url")
            current.readmeUrl = value;
        else if (key == u"filename")
            current.fileName = value;
        else if (key == u"interface")
            current.interfaceId = value;
        else if (key == u"updname")
            current.updname = value;
        else if (key == u"version")
            current.version = value;
    }
    close();
    return updates;
}

// Writes each update as the eight keys readIndex() knows, in a fixed order, followed by the blank
// line that ends its block. Answers false when the file cannot be opened.
bool UpdateService::writeIndex(const QString& file, const QList<Update>& updates) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    for (const Update& u : updates) {
        out << "id=" << u.id << "\nname=" << u.name << "\ninfo=" << u.info << "\nreadme_url=" << u.readmeUrl
            << "\nfilename=" << u.fileName << "\ninterface=" << u.interfaceId << "\nupdname=" << u.updname
            << "\nversion=" << u.version << "\n\n";
    }
    return f.flush();
}

QByteArray UpdateService::packFile(const Update& update) const {
    // Resolves fileName inside the service folder. A missing or unreadable file gives an empty
    // array, which the list reports as size 0.
    QFile f(QDir(m_folder).filePath(update.fileName));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString UpdateService::listFor(const QString& interfaces, const QString& updState) const {
    // Interface ids are trimmed and lowercased, so "Lumora92, UNI0" matches the index interfaces
    // "lumora92" and "uni0".
    const QSet<QString> wanted = [&] {
        QSet<QString> ids;
        for (const QString& id : interfaces.split(u','))
            ids.insert(id.trimmed().toLower());
        return ids;
    }();
    // "product::name/version/lng,...;product::..." -> the product's "name/version" pairs.
    QSet<QString> installed;
    for (const QString& product : updState.split(u';')) {
        const qsizetype sep = product.indexOf(QStringLiteral("::"));
        if (sep < 0)
            continue;
        // Each installed key is "interface|updname|version", with the first two parts lowercased
        // and the version compared exactly. For example, "Lumora92::Fix/3/1" records
        // "lumora92|fix|3". Products without "::" and entries with fewer than two '/' parts are
        // skipped.
        const QString id = product.left(sep).toLower();
        for (const QString& update : product.mid(sep + 2).split(u',')) {
            const QStringList parts = update.split(u'/');
            if (parts.size() >= 2)
                installed.insert(id + u'|' + parts[0].toLower() + u'|' + parts[1]);
        }
    }
    QString body;
    for (const Update& u : readIndex(QDir(m_folder).filePath(QStringLiteral("index.txt")))) {
        const QString id = u.interfaceId.toLower();
        // An index entry is listed only when its interface was asked for and that interface, name
        // and version are not recorded as installed.
        if (!wanted.contains(id) || installed.contains(id + u'|' + u.updname.toLower() + u'|' + u.version))
            continue;
        // Size and MD5 are taken from the pack file as it is at this moment, the same bytes getupd
        // would send now.
        const QByteArray pack = packFile(u);
        const QStringList fields{QStringLiteral("id=") + u.id,
                                 QStringLiteral("name=") + u.name,
                                 QStringLiteral("info=") + u.info,
                                 QStringLiteral("size=") + QString::number(pack.size()),
                                 QStringLiteral("readme_url=") + u.readmeUrl,
                                 QStringLiteral("filename=") + u.fileName,
                                 QStringLiteral("filemd5=") + modHash::hashBytes(pack, modHash::kMd5),
                                 QStringLiteral("version=") + u.version};
        // Every field, the last one included, is followed by "###". An empty result means nothing
        // is due.
        for (const QString& field : fields)
            body += field + QStringLiteral("###");
    }
    return body;
}

// Answers by the query's action value, compared case-sensitively even though keys were lowercased.
// The list is sent as Windows-1252 bytes, with its length repeated in X-ZContent-Length. getupd
// answers the first index entry whose id matches exactly, or 404 with a short text body. Any other
// action gives 400.
UpdateService::Answer UpdateService::answer(const QByteArray& target) const {
    Answer a;
    const QHash<QString, QString> query = queryValues(target);
    const QString action = query.value(QStringLiteral("action"));
    if (action == u"isavailable") {
        a.body = "true";
    } else if (action == u"getupdlst") {
        a.body = Cp1252::fromUnicode(
            listFor(query.value(QStringLiteral("ai")), query.value(QStringLiteral("updstate"))));
        a.headers.append({"X-ZContent-Length", QByteArray::number(a.body.size())});
    } else if (action == u"getupd") {
        a.status = 404;
        for (const Update& u : readIndex(QDir(m_folder).filePath(QStringLiteral("index.txt")))) {
            if (u.id == query.value(QStringLiteral("id"))) {
                a.status = 200;
                a.body = packFile(u);
                // The pack's digest is taken over its raw bytes. Every other answer leaves the
                // digest empty and gets it below from the body read back as Windows-1252 text.
                a.digest = modHash::hashBytes(a.body, modHash::kMd5).toLatin1();
                break;
            }
        }
        if (a.status != 200)
            a.body = "no such update";
    } else {
        a.status = 400;
        a.body = "unknown action";
    }
    if (a.digest.isEmpty())
        a.digest = modHash::hashString(Cp1252::toUnicode(a.body), modHash::kMd5).toLatin1();
    return a;
}

// Appends new bytes to this socket's buffer and returns until the header end "\r\n\r\n" and
// Content-Length further bytes have all arrived. For example, headers ending at offset 100 with
// Content-Length 20 need 124 bytes. Only the second token of the request line, the target, reaches
// answer().
void UpdateService::read(QTcpSocket* socket) {
    // operator[] creates an empty buffer for a socket seen for the first time.
    QByteArray& input = m_input[socket];
    input += socket->readAll();
    const qsizetype end = input.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = input.left(end).split('\n');
    qint64 contentLength = 0;
    // Header lines still end in '\r' after the split on '\n'; trimmed() removes it together with
    // spaces. The header name is matched case-insensitively.
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    if (input.size() < end + 4 + contentLength)
        return;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    const QByteArray method = requestLine.value(0);
    const Answer a = answer(requestLine.value(1));
    QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reasonOf(a.status) + crlf;
    out += "Content-Length: " + QByteArray::number(a.body.size()) + crlf;
    // Every reply carries the digest of its body, whatever the status.
    out += "X-ZContent-md5: " + a.digest + crlf;
    for (const auto& [name, value] : a.headers)
        out += name + ": " + value + crlf;
    out += "Connection: close" + crlf + crlf;
    // A HEAD reply keeps all headers, including the body's Content-Length, but leaves out the body
    // itself.
    if (method != "HEAD")
        out += a.body;
    // Dropping the buffer first means bytes that arrive before the disconnect start a fresh buffer
    // instead of reparsing this request.
    m_input.remove(socket);
    socket->write(out);
    socket->disconnectFromHost();
}
