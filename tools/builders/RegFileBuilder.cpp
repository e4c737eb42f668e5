/*
 * Collects the lines of a regedit-style file in m_lines, which starts with the header line. key
 * adds a blank line and a bracketed path, and each value method adds one quoted name=value line
 * through line. text joins the lines with CRLF, and utf8, utf16Export and writeTo encode that
 * text.
 */
#include "builders/RegFileBuilder.h"

#include <QFile>

#include <stdexcept>

namespace {
// Escapes backslash and quote: the text C:\a"b becomes "C:\\a\"b".
QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    return out + u'"';
}

QString hexList(const QByteArray& bytes) {
    QStringList parts;
    for (char b : bytes)
        parts.append(QStringLiteral("%1").arg(static_cast<unsigned char>(b), 2, 16, QChar(u'0')));
    return parts.join(u',');
}
} // namespace

RegFileBuilder& RegFileBuilder::key(const QString& fullPath) {
    m_lines << QString() << u'[' + fullPath + u']';
    return *this;
}

RegFileBuilder& RegFileBuilder::sz(const QString& name, const QString& text) {
    return line(quoted(name) + u'=' + quoted(text));
}

RegFileBuilder& RegFileBuilder::dword(const QString& name, quint32 value) {
    // The value is zero-padded to eight lowercase hex digits: 255 gives dword:000000ff.
    return line(quoted(name) + QStringLiteral("=dword:%1").arg(value, 8, 16, QChar(u'0')));
}

RegFileBuilder& RegFileBuilder::hex(const QString& name, int type, const QByteArray& bytes) {
    // The type is written in hex with no padding: 2 gives "hex(2):" and 10 gives "hex(a):".
    const QString prefix = type < 0 ? QStringLiteral("hex:") : QStringLiteral("hex(%1):").arg(type, 0, 16);
    return line(quoted(name) + u'=' + prefix + hexList(bytes));
}

RegFileBuilder& RegFileBuilder::hexText(const QString& name, int type, const QString& text) {
    QByteArray bytes;
    for (QChar c : text) {
        // Each UTF-16 unit is stored low byte first, as registry string data is.
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return hex(name, type, bytes);
}

RegFileBuilder& RegFileBuilder::line(const QString& raw) {
    m_lines << raw;
    return *this;
}

QString RegFileBuilder::text() const {
    // The final pair of line ends leaves a blank line after the last value.
    return m_lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n");
}

QByteArray RegFileBuilder::utf16Export() const {
    // The output opens with the little-endian byte-order mark, then holds each UTF-16 unit of the
    // text low byte first.
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text()) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

void RegFileBuilder::writeTo(const QString& path, bool utf16) const {
    QFile f(path);
    const QByteArray data = utf16 ? utf16Export() : utf8();
    // A failed open or a short write both throw.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write registry fixture " + path.toStdString());
}
