// The kernel's mount table as the CD drives read it (/proc/self/mountinfo): a mount point may carry
// a name from outside (a CD's label), written with octal escapes. Any text gives at most one mount a
// line. The text as a mount point's field reads as the kernel's escapes ("\000" to "\377", one byte
// each) turned into their bytes and everything else kept as written; as a folder's name, escaped as
// the kernel escapes it, it comes back unchanged.
#include "FuzzSupport.h"
#include "platform/CdDrives.h"

#include <QFile>
#include <QRegularExpression>

namespace {

QByteArray line(const QByteArray& point) {
    return "36 22 11:0 / " + point + " ro,relatime shared:3 - iso9660 /dev/sr0 ro\n";
}

// The field's bytes with each "\ooo" up to "\377", found from left to right, turned into its byte.
QString readAsTheKernelWrites(const QByteArray& field) {
    static const QRegularExpression escape(QStringLiteral("\\\\([0-3][0-7][0-7])"));
    QByteArray out;
    qsizetype kept = 0;
    for (QRegularExpressionMatchIterator it = escape.globalMatch(QString::fromLatin1(field)); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += field.mid(kept, match.capturedStart() - kept);
        out += char(match.captured(1).toInt(nullptr, 8));
        kept = match.capturedEnd();
    }
    return QFile::decodeName(out + field.mid(kept));
}

// A name as the kernel writes it in the table: blank, tab, line feed and backslash as octal escapes.
QByteArray escapedAsTheKernelDoes(const QByteArray& name) {
    QByteArray out;
    for (const char c : name) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\\')
            out += '\\' + QByteArray::number(uchar(c), 8).rightJustified(3, '0');
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text = FuzzSupport::bytes(data, size);
    const QList<CdDrives::Mount> mounts = CdDrives::parseMountTable(text);
    FUZZ_CHECK(mounts.size() <= text.count('\n') + 1, QString::number(mounts.size()));

    // One field: no blank and no line feed in it.
    QByteArray field = text;
    field.replace(' ', '_').replace('\n', '_');
    const QList<CdDrives::Mount> one = CdDrives::parseMountTable(line(field));
    FUZZ_CHECK(one.size() == 1, QString::number(one.size()));
    FUZZ_CHECK(one[0].point == readAsTheKernelWrites(field), one[0].point);

    const QList<CdDrives::Mount> named = CdDrives::parseMountTable(line(escapedAsTheKernelDoes(text)));
    FUZZ_CHECK(named.size() == 1, QString::number(named.size()));
    FUZZ_CHECK(named[0].point == QFile::decodeName(text), named[0].point);
    return 0;
}
