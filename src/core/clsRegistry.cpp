/*
 * Reads, writes, enumerates and deletes registry values through RegistryStore, converting names
 * and text through the ANSI code page (Cp1252) and answering notFoundVal() or a WriteResult
 * instead of raising. A group number becomes a hive through hiveOf. Reads turn a value's data into
 * the bytes the ANSI functions would hand out (ansiData), check them against bufferSize, then
 * render them with readText or enumText. Writes build a RegValue and pass through write, which
 * logs the call before storing and the cause after a failure. Every method shown makes its own
 * RegistryStore, so no state is kept between calls.
 */
#include "core/clsRegistry.h"

#include "core/AppInfo.h"
#include "core/ILogObject.h"
#include "core/ReadableValue.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/RegistryStore.h"

#include <cerrno>
#include <cmath>
#include <optional>

namespace {

// Only these two groups have a hive: HKEY_CLASSES_ROOT and HKEY_USERS give none, so reads with
// them answer notFoundVal() and writes fail with EINVAL.
std::optional<RegHive> hiveOf(qint32 group) {
    if (group == clsRegistry::HKEY_LOCAL_MACHINE)
        return RegHive::LocalMachine;
    if (group == clsRegistry::HKEY_CURRENT_USER)
        return RegHive::CurrentUser;
    return std::nullopt;
}

// The value's data as the ANSI registry functions hand it out.
QByteArray ansiData(const RegValue& v) {
    // Text types are measured in ANSI bytes, so a string's length against bufferSize counts one
    // byte per code-page character; other types give their raw bytes.
    return RegValue::isStringType(v.type) ? Cp1252::fromUnicode(v.text) : v.bytes;
}

// Assembles the first four bytes as a little-endian number, taking a missing byte as zero: bytes
// 01 02 give 0x0201, which is 513.
quint32 littleEndian32(const QByteArray& data) {
    quint32 n = 0;
    for (int i = 3; i >= 0; --i)
        n = (n << 8) | (i < data.size() ? static_cast<unsigned char>(data[i]) : 0u);
    return n;
}

// The text of a value's data without its last byte (the terminating NUL of a string type).
QString textWithoutLast(const QByteArray& data) {
    // Callers check that the data is not empty before calling this, so there is always a last byte
    // to drop.
    return Cp1252::toUnicode(QByteArrayView(data).chopped(1));
}

// Renders a dword in decimal padded to at least three digits (7 gives "007"), binary data as
// uppercase hex pairs (bytes 0A FF give "0AFF"), and any other type as text without its last byte.
QString readText(const RegValue& v, const QByteArray& data) {
    if (data.isEmpty())
        return QString();
    if (v.type == RegValue::Dword)
        return QStringLiteral("%1").arg(littleEndian32(data), 3, 10, QChar(u'0'));
    if (v.type == RegValue::Binary)
        return QString::fromLatin1(data.toHex().toUpper());
    return textWithoutLast(data);
}

// Unlike readText, a dword is rendered unpadded (7 gives "7"), and binary data, like every
// non-dword type, is read as text without its last byte.
QString enumText(const RegValue& v, const QByteArray& data) {
    if (data.isEmpty())
        return QString();
    if (v.type == RegValue::Dword)
        return QString::number(littleEndian32(data));
    return textWithoutLast(data);
}

// A registry that cannot be read at all (a pipe or a device in place of its file, a file too large or
// damaged) answers like one without the value; the log names the file and the cause.
void logUnreadable(ILogObject* log, const QString& call, const QString& cause) {
    // An empty cause means the store reported no error, and nothing is logged.
    if (!cause.isEmpty())
        log->log(call + QStringLiteral(" fehlgeschlagen: ") + cause);
}

} // namespace

bool clsRegistry::WriteResult::heldByAnother() const {
    return error == Cause::kHeldByAnother;
}

bool clsRegistry::WriteResult::pastReadBound() const {
    return error == Cause::kPastReadBound;
}

// True gives -1, so all 32 bits are set when stored, and false gives 0. Text is trimmed and parsed
// as a number: " 2.5 " gives 2 and "3.5" gives 4.
qint32 clsRegistry::toDwordValue(const QVariant& value) {
    double number = 0;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? -1 : 0;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        number = value.toString().trimmed().toDouble(&ok);
        if (!ok)
            return 0;
        break;
    }
    default: {
        bool ok = false;
        number = value.toDouble(&ok);
        if (!ok)
            return 0;
    }
    }
    if (!std::isfinite(number))
        return 0;
    const double rounded = std::nearbyint(number); // the default rounding mode sends halves to even
    // The range is checked after rounding: 2147483647.4 rounds into range and is kept, while
    // 2147483647.6 rounds to 2147483648 and gives 0, so the cast below never overflows.
    if (rounded < -2147483648.0 || rounded > 2147483647.0)
        return 0;
    return static_cast<qint32>(rounded);
}

QString clsRegistry::variantText(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits show 0.1 as "0.1" rather than its full binary expansion.
        return QString::number(value.toDouble(), 'g', 15);
    default:
        return value.toString();
    }
}

QString clsRegistry::valueText(const RegValue& value) {
    return enumText(value, ansiData(value));
}

QString clsRegistry::ReadRegistry(qint32 Group, const QString& Section, const QString& key, ILogObject* log,
                                  int* unread) const {
    // The cause starts as ENOENT and becomes 0 only when the value was found and fit; a nonzero
    // store error number replaces it in either case.
    QString result = notFoundVal();
    QString unreadable;
    int cause = ENOENT;
    if (const auto hive = hiveOf(Group)) {
        const RegistryStore store;
        const auto v = store.value(*hive, Cp1252::roundTrip(Section), Cp1252::roundTrip(key));
        if (v) {
            const QByteArray data = ansiData(*v);
            // Data of exactly bufferSize bytes is accepted; longer data leaves notFoundVal() as
            // the answer.
            if (data.size() <= bufferSize) {
                result = readText(*v, data);
                cause = 0;
            }
        }
        unreadable = store.lastError();
        if (store.lastErrno())
            cause = store.lastErrno();
    }
    if (unread)
        *unread = cause;
    // One line, composed before it is written: a full disk takes it whole or not at all.
    if (log) {
        const QString call = AppInfo::title() + QStringLiteral(".ReadRegistry(") + QString::number(Group) +
                             QStringLiteral(", ") + Section + QStringLiteral(", ") + ReadableValue::of(key) +
                             u')';
        log->log(call + QStringLiteral("= ") + ReadableValue::of(result));
        logUnreadable(log, call, unreadable);
    }
    return result;
}

std::optional<quint32> clsRegistry::valueType(qint32 Group, const QString& Section,
                                              const QString& key) const {
    const auto hive = hiveOf(Group);
    if (!hive)
        return std::nullopt;
    const auto v = RegistryStore().value(*hive, Cp1252::roundTrip(Section), Cp1252::roundTrip(key));
    return v ? std::optional<quint32>(v->type) : std::nullopt;
}

clsRegistry::WriteResult clsRegistry::WriteRegistry(qint32 Group, const QString& Section, const QString& key,
                                                    qint32 ValType, const QVariant& Value,
                                                    ILogObject* log) const {
    RegValue v;
    v.name = Cp1252::roundTrip(key);
    // A dword is stored as four little-endian bytes, matching littleEndian32 on reading: -1
    // becomes FF FF FF FF. Every ValType other than 4 is stored as text, but its own number still
    // appears in the log.
    if (ValType == RegValue::Dword) {
        const quint32 n = static_cast<quint32>(toDwordValue(Value));
        v.type = RegValue::Dword;
        v.bytes = QByteArray(4, '\0');
        for (int i = 0; i < 4; ++i)
            v.bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    } else {
        // Every text is stored with its terminating NUL, so it reads back whole.
        v.type = RegValue::Sz;
        v.text = Cp1252::roundTrip(variantText(Value)) + QChar(u'\0');
    }
    return write(Group, Section, v,
                 ReadableValue::of(key) + QStringLiteral(", ") + QString::number(ValType) +
                     QStringLiteral(", ") + ReadableValue::of(variantText(Value)),
                 log);
}

clsRegistry::WriteResult clsRegistry::WriteRegistryValue(qint32 Group, const QString& Section,
                                                         const RegValue& value, ILogObject* log) const {
    return write(Group, Section, value,
                 ReadableValue::of(Cp1252::roundTrip(value.name)) + QStringLiteral(", ") +
                     QString::number(value.type) + QStringLiteral(", ") + ReadableValue::of(valueText(value)),
                 log);
}

clsRegistry::WriteResult clsRegistry::write(qint32 Group, const QString& Section, const RegValue& value,
                                            const QString& arguments, ILogObject* log) {
    const QString call = AppInfo::title() + QStringLiteral(".WriteRegistry(") + QString::number(Group) +
                         QStringLiteral(", ") + Section + QStringLiteral(", ") + arguments + u')';
    if (log)
        log->log(call);
    WriteResult result;
    // The result starts as stored (error 0); an unknown group gives EINVAL, and a refused setValue
    // gives the store's error number, or EIO where it gave none, so a failure never reports 0.
    if (const auto hive = hiveOf(Group); !hive) {
        result = {EINVAL, QStringLiteral("no such hive"), QString()};
    } else if (RegistryStore store; !store.setValue(*hive, Cp1252::roundTrip(Section), value)) {
        result = {store.lastErrno() ? store.lastErrno() : EIO, store.lastError(), store.lastErrorFile()};
    }
    if (log && !result.stored())
        log->log(call + QStringLiteral(" fehlgeschlagen: ") + result.cause);
    return result;
}

bool clsRegistry::storableName(const QString& key) {
    return RegistryStore::storableName(Cp1252::roundTrip(key));
}

bool clsRegistry::storableText(const QString& text) {
    // True when the text comes back from the code page unchanged, as plain ASCII always does.
    return Cp1252::roundTrip(text) == text;
}

QString clsRegistry::ReadRegistryGetSubkey(qint32 Group, const QString& Section, qint32 Idx) const {
    const auto hive = hiveOf(Group);
    if (!hive || Idx < 0)
        return notFoundVal();
    const RegistryStore store;
    const QString path = Cp1252::roundTrip(Section);
    if (!store.keyExists(*hive, path))
        return notFoundVal();
    const QStringList names = store.subkeys(*hive, path);
    // Unlike a value's data, a subkey name must be strictly shorter than bufferSize in ANSI bytes;
    // a negative or too large Idx also answers notFoundVal().
    if (Idx >= names.size() || Cp1252::fromUnicode(names[Idx]).size() >= bufferSize)
        return notFoundVal();
    return Cp1252::roundTrip(names[Idx]);
}

clsRegistry::Entry clsRegistry::ReadRegistryGetAll(qint32 Group, const QString& Section, qint32 Idx,
                                                   ILogObject* log) const {
    Entry entry;
    entry.value = notFoundVal();
    QString unreadable;
    if (const auto hive = hiveOf(Group); hive && Idx >= 0) {
        const RegistryStore store;
        const QList<RegValue> values = store.values(*hive, Cp1252::roundTrip(Section));
        unreadable = store.lastError();
        // `exists` and `stored` are set for any index inside the key, even when the name or data
        // is too long; type and value are filled only when both fit, so an oversized value keeps
        // type 0 and notFoundVal().
        if (Idx < values.size()) {
            entry.exists = true;
            entry.stored = values[Idx];
            const RegValue& v = values[Idx];
            const QByteArray name = Cp1252::fromUnicode(v.name);
            const QByteArray data = ansiData(v);
            if (name.size() < bufferSize) {
                entry.name = Cp1252::toUnicode(name);
                if (data.size() <= bufferSize) {
                    entry.type = static_cast<qint32>(v.type);
                    entry.value = enumText(v, data);
                    // Set when the code-page round trip changes the name or, for text types, the
                    // text.
                    entry.inPart = Cp1252::roundTrip(v.name) != v.name ||
                                   (RegValue::isStringType(v.type) && Cp1252::roundTrip(v.text) != v.text);
                }
            }
        }
    }
    if (log) {
        const QString call = AppInfo::title() + QStringLiteral(".ReadRegistryGetAll(") +
                             QString::number(Group) + QStringLiteral(", ") + Section + QStringLiteral(", ") +
                             QString::number(Idx) + u')';
        // Only a value that was read has a type above 0; an absent or oversized one logs at most
        // the unreadable-registry line.
        if (entry.type > 0)
            log->log(call + QStringLiteral("= Array(") + QString::number(entry.type) + QStringLiteral(", ") +
                     ReadableValue::of(entry.name) + QStringLiteral(", ") + ReadableValue::of(entry.value) +
                     u')');
        logUnreadable(log, call, unreadable);
    }
    return entry;
}

clsRegistry::Values clsRegistry::enumerateValues(qint32 Group, const QString& Section,
                                                 ILogObject* log) const {
    Values values;
    // Each step calls ReadRegistryGetAll, which reads the key's values anew, and stops at the
    // first index past the end; a key that cannot be read ends the loop at index 0 with nothing
    // read.
    for (qint32 i = 0;; ++i) {
        Entry e = ReadRegistryGetAll(Group, Section, i, log);
        if (!e.exists)
            break;
        // A value whose text is literally notFoundVal() is also passed over, and one whose name
        // did not fit is dropped without being listed.
        if (e.value == notFoundVal()) {
            if (!e.name.isEmpty())
                values.passedOver << e.name;
        } else {
            values.read << std::move(e);
        }
    }
    return values;
}

QString clsRegistry::DeleteSubkey(qint32 Group, const QString& Section) const {
    // The store's result is not looked at: the answer is always an empty string, and an unknown
    // group deletes nothing.
    if (const auto hive = hiveOf(Group)) {
        RegistryStore store;
        store.deleteKey(*hive, Cp1252::roundTrip(Section));
    }
    return QString();
}

QString clsRegistry::DeleteValue(qint32 Group, const QString& Section, const QString& key) const {
    if (const auto hive = hiveOf(Group)) {
        RegistryStore store;
        store.deleteValue(*hive, Cp1252::roundTrip(Section), Cp1252::roundTrip(key));
    }
    return QString();
}
