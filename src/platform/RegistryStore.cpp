#include "platform/RegistryStore.h"

#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/DiskWrite.h"
#include "platform/FileFailure.h"
#include "platform/FileLock.h"
#include "platform/MachineRoot.h"
#include "platform/NameCase.h"
#include "platform/TemporaryFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <sys/stat.h>

QString RegValue::textOf(const QByteArray& data) {
    QString out;
    out.reserve(data.size() / 2);
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                               (static_cast<unsigned char>(data[i + 1]) << 8))));
    }
    return out;
}

namespace {

using Key = RegistryStore::Key;

const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");

QString hiveName(RegHive hive) {
    return hive == RegHive::LocalMachine ? QStringLiteral("HKEY_LOCAL_MACHINE")
                                         : QStringLiteral("HKEY_CURRENT_USER");
}

QString normalisedPath(const QString& key) {
    QStringList parts;
    for (QStringView part : QStringView(key).tokenize(u'\\', Qt::SkipEmptyParts))
        parts.append(part.toString());
    return parts.join(u'\\');
}

// The name of a key with its hive, e.g. "HKEY_LOCAL_MACHINE\\SOFTWARE".
QString fullName(const QString& hive, const QString& path) {
    return path.isEmpty() ? hive : hive + u'\\' + path;
}

// Names compare as Windows compares them (NameCase), so that form of a name serves as its key in a
// hash, and the form of a key's parent is that form cut at its last backslash.
QString folded(const QString& name) {
    return NameCase::key(name);
}

// --- parsing ---------------------------------------------------------------------------------

QString decodeFile(const QByteArray& raw) {
    if (raw.startsWith("\xFF\xFE")) {
        const QByteArray body = raw.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(raw.mid(3));
    // Without a byte-order mark: our own files are UTF-8; regedit's REGEDIT4 exports are in the
    // ANSI code page, which a text that is not valid UTF-8 is taken to be.
    if (QByteArrayView(raw).isValidUtf8())
        return QString::fromUtf8(raw);
    return Cp1252::toUnicode(raw);
}

// Reads a quoted text starting at `pos` (on the opening quote); answers the position after the
// closing quote, or -1.
qsizetype readQuoted(const QString& line, qsizetype pos, QString& out) {
    out.clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            out.append(line[++i]);
        } else if (c == u'"') {
            return i + 1;
        } else {
            out.append(c);
        }
    }
    return -1;
}

bool parseHexBytes(QStringView text, QByteArray& out) {
    out.clear();
    for (QStringView part : text.tokenize(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const QStringView trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        const uint b = trimmed.toUInt(&ok, 16);
        if (!ok || b > 0xFF)
            return false;
        out.append(static_cast<char>(b));
    }
    return true;
}

QByteArray toUtf16Le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// Whether a string value's data are its bytes: an odd number of them, which its text still reads as.
bool keepsItsBytes(const RegValue& v) {
    return v.bytes.size() % 2 != 0 && RegValue::textOf(v.bytes) == v.text;
}

// A string value's data as the registry holds them.
QByteArray stringData(const RegValue& v) {
    return keepsItsBytes(v) ? v.bytes : toUtf16Le(v.text);
}

// Parses the data part of a value line (after "="). Answers false when it cannot.
bool parseData(const QString& data, RegValue& v, bool& isDelete) {
    isDelete = false;
    if (data == u"-") {
        isDelete = true;
        return true;
    }
    if (data.startsWith(u'"')) {
        QString text;
        const qsizetype end = readQuoted(data, 0, text);
        if (end < 0 || !data.mid(end).trimmed().isEmpty())
            return false;
        v.type = RegValue::Sz;
        v.text = text + QChar(u'\0');
        return true;
    }
    if (data.startsWith(QStringLiteral("dword:"), Qt::CaseInsensitive)) {
        bool ok = false;
        const QString digits = data.mid(6).trimmed();
        const uint n = digits.toUInt(&ok, 16);
        if (!ok || digits.size() > 8)
            return false;
        v.type = RegValue::Dword;
        v.bytes = QByteArray(4, '\0');
        for (int i = 0; i < 4; ++i)
            v.bytes[i] = static_cast<char>((n >> (8 * i)) & 0xFF);
        return true;
    }
    if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
        quint32 type = RegValue::Binary;
        qsizetype colon = data.indexOf(u':');
        if (colon < 0)
            return false;
        const QString spec = data.mid(3, colon - 3);
        if (!spec.isEmpty()) {
            if (!spec.startsWith(u'(') || !spec.endsWith(u')'))
                return false;
            bool ok = false;
            type = spec.mid(1, spec.size() - 2).toUInt(&ok, 16);
            if (!ok)
                return false;
        }
        QByteArray bytes;
        if (!parseHexBytes(QStringView(data).mid(colon + 1), bytes))
            return false;
        v.type = type;
        if (RegValue::isStringType(type)) {
            v.text = RegValue::textOf(bytes);
            if (bytes.size() % 2)
                v.bytes = bytes;
        } else {
            v.bytes = bytes;
        }
        return true;
    }
    return false;
}

// --- writing ---------------------------------------------------------------------------------

QString quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"')
            out.append(u'\\');
        out.append(c);
    }
    out.append(u'"');
    return out;
}

QString hexList(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out.append(u',');
        out.append(QStringLiteral("%1").arg(static_cast<unsigned char>(bytes[i]), 2, 16, QChar(u'0')));
    }
    return out;
}

QString dataText(const RegValue& v) {
    if (v.type == RegValue::Sz) {
        // The plain form stands for exactly one terminating NUL, and holds no line break, no NUL and
        // nothing UTF-8 cannot carry.
        const QString body = v.text.chopped(v.text.endsWith(QChar(u'\0')) ? 1 : 0);
        if (!keepsItsBytes(v) && v.text.endsWith(QChar(u'\0')) && !body.contains(QChar(u'\0')) &&
            !body.contains(u'\r') && !body.contains(u'\n') && QStringView(body).isValidUtf16())
            return quoted(body);
        return QStringLiteral("hex(1):") + hexList(stringData(v));
    }
    if (RegValue::isStringType(v.type))
        return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(stringData(v));
    if (v.type == RegValue::Dword && v.bytes.size() == 4) {
        quint32 n = 0;
        for (int i = 3; i >= 0; --i)
            n = (n << 8) | static_cast<unsigned char>(v.bytes[i]);
        return QStringLiteral("dword:%1").arg(n, 8, 16, QChar(u'0'));
    }
    if (v.type == RegValue::Binary)
        return QStringLiteral("hex:") + hexList(v.bytes);
    return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(v.bytes);
}

QByteArray fileStamp(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return QByteArrayLiteral("missing");
    return QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_size)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + ':' +
           QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec));
}

// Makes a missing folder and the missing folders above it, through the write door.
void makeFolders(const QString& folder) {
    if (QFileInfo(folder).isDir())
        return;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder)
        makeFolders(parent);
    DiskWrite::makeFolder(folder, 0777, DiskWrite::Writer::Root);
}

} // namespace

// The keys of a registry, found through a hash on the hive and path as names compare (folded), and
// each key's values through a hash on the name so compared, so that reading a file takes time in proportion
// to its size. A removed key or value leaves a gap that content() skips; positions never move.
class RegistryStore::KeyTable {
public:
    qsizetype find(const QString& hive, const QString& path) const {
        return m_at.value(folded(fullName(hive, path)), -1);
    }

    // The key, added with each missing ancestor (below the hive) when it is not there yet.
    qsizetype ensure(const QString& hive, const QString& path) {
        const QString full = fullName(hive, path);
        // Up to the nearest key that exists; the missing ones are then added from the top down.
        QList<std::pair<qsizetype, QString>> missing; // length of the full name, its folded form
        qsizetype length = full.size();
        qsizetype parent = -1;
        while (true) {
            QString name = folded(full.left(length));
            parent = m_at.value(name, -1);
            if (parent >= 0)
                break;
            missing.append({length, std::move(name)});
            const qsizetype slash = full.lastIndexOf(u'\\', length - 1);
            if (slash <= hive.size())
                break;
            length = slash;
        }
        if (missing.isEmpty())
            return parent;
        for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
            Slot slot;
            slot.key.hive = hive;
            if (it->first > hive.size())
                slot.key.path = full.mid(hive.size() + 1, it->first - hive.size() - 1);
            slot.folded = it->second;
            const qsizetype at = m_slots.size();
            m_at.insert(slot.folded, at);
            const qsizetype slash = slot.folded.lastIndexOf(u'\\');
            if (slash >= 0)
                m_children[slot.folded.left(slash)].append(at);
            m_slots.append(std::move(slot));
        }
        return m_slots.size() - 1;
    }

    // Removes the key and everything below it; answers whether anything was there.
    bool remove(const QString& hive, const QString& path) {
        bool removed = false;
        QStringList pending{folded(fullName(hive, path))};
        while (!pending.isEmpty()) {
            const QString name = pending.takeLast();
            if (const auto it = m_at.constFind(name); it != m_at.cend()) {
                m_slots[*it].gone = true;
                m_at.erase(it);
                removed = true;
            }
            for (qsizetype child : m_children.take(name)) {
                if (!m_slots[child].gone)
                    pending.append(m_slots[child].folded);
            }
        }
        return removed;
    }

    // The last path component of each direct subkey.
    QStringList subkeyNames(const QString& hive, const QString& path) const {
        QStringList names;
        for (qsizetype child : m_children.value(folded(fullName(hive, path)))) {
            if (!m_slots[child].gone)
                names.append(m_slots[child].key.path.section(u'\\', -1));
        }
        return names;
    }

    const RegValue* value(qsizetype at, const QString& name) const {
        const Slot& slot = m_slots[at];
        const qsizetype i = slot.valueAt.value(folded(name), -1);
        return i < 0 ? nullptr : &slot.key.values[i];
    }

    // Replaces the value of the same name (keeping its stored spelling when asked) or appends it.
    void put(qsizetype at, RegValue v, bool keepSpelling) {
        Slot& slot = m_slots[at];
        QString name = folded(v.name);
        if (const auto it = slot.valueAt.constFind(name); it != slot.valueAt.cend()) {
            RegValue& old = slot.key.values[*it];
            if (keepSpelling)
                v.name = old.name;
            old = std::move(v);
            return;
        }
        slot.valueAt.insert(std::move(name), slot.key.values.size());
        slot.key.values.append(std::move(v));
    }

    bool removeValue(qsizetype at, const QString& name) {
        Slot& slot = m_slots[at];
        const auto it = slot.valueAt.find(folded(name));
        if (it == slot.valueAt.end())
            return false;
        if (slot.valueGone.size() < slot.key.values.size())
            slot.valueGone.resize(slot.key.values.size());
        slot.valueGone[*it] = true;
        slot.valueAt.erase(it);
        return true;
    }

    QList<RegValue> values(qsizetype at) const {
        const Slot& slot = m_slots[at];
        if (!slot.valueGone.contains(true))
            return slot.key.values;
        QList<RegValue> live;
        for (qsizetype i = 0; i < slot.key.values.size(); ++i) {
            if (i >= slot.valueGone.size() || !slot.valueGone[i])
                live.append(slot.key.values[i]);
        }
        return live;
    }

    Content content() const {
        Content out;
        out.keys.reserve(m_at.size());
        for (qsizetype at = 0; at < m_slots.size(); ++at) {
            if (!m_slots[at].gone)
                out.keys.append({m_slots[at].key.hive, m_slots[at].key.path, values(at)});
        }
        return out;
    }

private:
    struct Slot {
        Key key;
        QString folded;                    // hive and path
        QHash<QString, qsizetype> valueAt; // folded value name -> position in key.values
        QList<bool> valueGone;             // by position; missing at the end means present
        bool gone = false;
    };

    QList<Slot> m_slots;
    QHash<QString, qsizetype> m_at;              // folded hive and path -> live slot
    QHash<QString, QList<qsizetype>> m_children; // folded parent -> every slot added below it
};

RegistryStore::RegistryStore(QString filePath) : m_path(std::move(filePath)) {}

bool RegistryStore::fail(const QString& why, int error, const QString& file) const {
    m_error = why;
    m_errno = error;
    m_errorFile = file.isEmpty() ? m_path : file;
    return false;
}

bool RegistryStore::notKept(const QString& what) const {
    return fail(QStringLiteral("Einstellungsdatei \"%1\" nicht geschrieben: %2 (%3)")
                    .arg(m_path, Cause::text(Cause::kNotKeptAsWritten), what),
                Cause::kNotKeptAsWritten);
}

void RegistryStore::clearError() {
    m_error.clear();
    m_errno = 0;
    m_errorFile.clear();
}

QString RegistryStore::defaultPath() {
    return MachineRoot::rootDir() + QStringLiteral("/registry.reg");
}

// Regedit's format has no escape for a line break or a NUL in a name, and UTF-8 cannot carry an
// unpaired surrogate.
bool RegistryStore::storableName(const QString& name) {
    return !name.contains(u'\n') && !name.contains(u'\r') && !name.contains(QChar(u'\0')) &&
           QStringView(name).isValidUtf16();
}

bool RegistryStore::parseTable(const QByteArray& raw, KeyTable& out, QString* error) {
    // Every look-up reads the file anew, and it is mostly the same text each time: the keys of the
    // text read last are kept for the process, so the same text is parsed only once.
    static struct {
        std::mutex mutex;
        bool held = false;
        QByteArray raw;
        KeyTable keys;
    } last;
    {
        const std::lock_guard lock(last.mutex);
        if (last.held && last.raw == raw) {
            out = last.keys;
            return true;
        }
    }
    out = KeyTable();
    const QString text = decodeFile(raw);
    const QStringList lines = text.split(u'\n');
    auto fail = [&](qsizetype lineNo, const QString& why) {
        if (error)
            *error = QStringLiteral("Zeile %1: %2").arg(lineNo + 1).arg(why);
        return false;
    };
    bool headerSeen = false;
    qsizetype current = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (!headerSeen) {
            if (trimmed != kHeader5 && trimmed != kHeader4)
                return fail(i, QStringLiteral("keine Registrierungsdatei"));
            headerSeen = true;
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                return fail(i, QStringLiteral("Schlüssel nicht geschlossen"));
            QString full = trimmed.mid(1, trimmed.size() - 2);
            // Only a UTF-16 file can hold one, and no write could keep it.
            if (!QStringView(full).isValidUtf16())
                return fail(i, QStringLiteral("ungepaartes Surrogat im Namen eines Schlüssels"));
            const bool remove = full.startsWith(u'-');
            if (remove)
                full.remove(0, 1);
            const qsizetype slash = full.indexOf(u'\\');
            const QString hive = slash < 0 ? full : full.left(slash);
            const QString path = slash < 0 ? QString() : normalisedPath(full.mid(slash + 1));
            if (hive.isEmpty())
                return fail(i, QStringLiteral("Schlüssel ohne Hauptschlüssel"));
            if (remove) {
                out.remove(hive, path);
                current = -1;
            } else {
                current = out.ensure(hive, path);
            }
            continue;
        }
        if (current < 0)
            return fail(i, QStringLiteral("Wert außerhalb eines Schlüssels"));
        RegValue v;
        qsizetype pos = 0;
        if (trimmed.startsWith(u'@')) {
            pos = 1;
        } else if (trimmed.startsWith(u'"')) {
            pos = readQuoted(trimmed, 0, v.name);
            if (pos < 0)
                return fail(i, QStringLiteral("Name eines Werts nicht geschlossen"));
            if (!QStringView(v.name).isValidUtf16())
                return fail(i, QStringLiteral("ungepaartes Surrogat im Namen eines Werts"));
        } else {
            return fail(i, QStringLiteral("unlesbare Zeile"));
        }
        QString rest = trimmed.mid(pos).trimmed();
        if (!rest.startsWith(u'='))
            return fail(i, QStringLiteral("Wert ohne '='"));
        QString data = rest.mid(1).trimmed();
        // Hex data continues over lines ending in a backslash.
        if (data.startsWith(QStringLiteral("hex"), Qt::CaseInsensitive)) {
            while (data.endsWith(u'\\') && i + 1 < lines.size()) {
                data.chop(1);
                data += lines[++i].trimmed();
            }
        }
        bool isDelete = false;
        if (!parseData(data, v, isDelete))
            return fail(i, QStringLiteral("unlesbare Daten"));
        if (isDelete)
            out.removeValue(current, v.name);
        else
            out.put(current, std::move(v), false);
    }
    if (!headerSeen && !text.trimmed().isEmpty())
        return fail(0, QStringLiteral("keine Registrierungsdatei"));
    const std::lock_guard lock(last.mutex);
    last.held = true;
    last.raw = raw;
    last.keys = out;
    return true;
}

bool RegistryStore::parse(const QByteArray& raw, Content& out, QString* error) {
    KeyTable table;
    const bool ok = parseTable(raw, table, error);
    out = ok ? table.content() : Content();
    return ok;
}

QByteArray RegistryStore::serialize(const Content& content) {
    QString out = kHeader5 + QStringLiteral("\r\n\r\n");
    for (const Key& k : content.keys) {
        out += u'[' + fullName(k.hive, k.path) + QStringLiteral("]\r\n");
        for (const RegValue& v : k.values) {
            out += (v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name)) + u'=' + dataText(v) +
                   QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

std::shared_ptr<const RegistryStore::KeyTable> RegistryStore::table() const {
    const QByteArray stamp = fileStamp(m_path);
    if (m_cache && stamp == m_cacheStamp)
        return m_cache;
    auto parsed = std::make_shared<KeyTable>();
    if (stamp != "missing") {
        const BoundedRead::Contents contents = BoundedRead::read(m_path, kMaxFileBytes);
        if (!contents.bytes) {
            fail(QStringLiteral("Einstellungsdatei \"%1\" nicht lesbar: %2")
                     .arg(m_path, Cause::text(contents.error)),
                 contents.error);
            return nullptr;
        }
        QString why;
        if (!parseTable(*contents.bytes, *parsed, &why)) {
            fail(QStringLiteral("Einstellungsdatei \"%1\" nicht lesbar: %2 (%3)")
                     .arg(m_path, Cause::text(Cause::kDamagedSettings), why),
                 Cause::kDamagedSettings);
            return nullptr;
        }
    }
    m_cache = std::move(parsed);
    m_cacheStamp = stamp;
    return m_cache;
}

bool RegistryStore::modify(const std::function<bool(KeyTable&)>& change) {
    makeFolders(QFileInfo(m_path).absolutePath());
    // Every writer holds the lock file's lock, made where missing.
    FileLock lock(m_path + QStringLiteral(".lock"));
    if (!lock.take(FileLock::Entry::LockFile)) {
        // The lock file is named with its cause: one that another program holds, or that could be
        // neither used nor replaced.
        return fail(lock.failure(), lock.error(), m_path + QStringLiteral(".lock"));
    }
    // The registry file itself is locked as well for as long as it is replaced: a writer let in beside
    // another (the lock file was removed or replaced while the other held it) waits for the file the
    // other replaces, finds its name leading to the other's new file once let go, and reads what the
    // other wrote.
    FileLock file(m_path);
    if (!file.take(FileLock::Entry::ExistingFile))
        return fail(file.failure(), file.error());
    // What a write killed half-way left behind goes, now that no write is under way.
    TemporaryFiles::removeLeftoversOf(m_path, DiskWrite::Writer::Root);
    bool ok = false;
    // Always re-read under the lock: another writer may have changed the file since our last read.
    m_cacheStamp.clear();
    const std::shared_ptr<const KeyTable> current = table();
    KeyTable changed = current ? *current : KeyTable();
    if (current && change(changed)) {
        const Content content = changed.content();
        if (m_cacheStamp != "missing" && content == current->content()) {
            // The file holds this already: an unchanged file is not written again.
            ok = true;
        } else {
            const QByteArray data = serialize(content);
            // The new text must read back to what it stands for before it may replace the file: whole,
            // within the bound the reader keeps, and to the same keys.
            auto written = std::make_shared<KeyTable>();
            QString why;
            if (data.size() > kMaxFileBytes) {
                fail(QStringLiteral("Einstellungsdatei \"%1\" nicht geschrieben: %2 (%3 Bytes, höchstens %4)")
                         .arg(m_path, Cause::text(Cause::kPastReadBound))
                         .arg(data.size())
                         .arg(kMaxFileBytes),
                     Cause::kPastReadBound);
            } else if (!parseTable(data, *written, &why)) {
                notKept(QStringLiteral("neuer Text der Einstellungsdatei nicht lesbar (%1)").arg(why));
            } else if (written->content() != content) {
                notKept(QStringLiteral("neuer Text der Einstellungsdatei liest sich anders zurück"));
            } else if (replaceFile(data)) {
                m_cache = std::move(written);
                m_cacheStamp = fileStamp(m_path);
                ok = true;
            }
        }
    }
    return ok;
}

bool RegistryStore::replaceFile(const QByteArray& data) {
    // Written beside the file in its folder as the write door opened it, given the permissions of the
    // file it replaces (a link there is replaced, not followed), and renamed over the file once whole
    // and on the disk.
    struct stat old;
    const mode_t mode = ::lstat(QFile::encodeName(m_path).constData(), &old) == 0 && S_ISREG(old.st_mode)
                            ? old.st_mode & 07777
                            : 0644;
    DiskWrite::NewFile file(m_path, DiskWrite::Writer::Root);
    // The user is told of the folder where that refused the new file or has no room for it.
    if (!file.open())
        return fail(QStringLiteral(
                        "Einstellungsdatei \"%1\" nicht geschrieben: neue Datei daneben nicht angelegt: %2")
                        .arg(m_path, Cause::text(file.error())),
                    file.error(), FileFailure::ofWholeWrite(file.error(), m_path).file);
    if (!file.setPermissions(mode) || !file.write(data) || !file.commit(DiskWrite::NewFile::Rename::Synced)) {
        const int error = file.error() ? file.error() : errno;
        return fail(
            QStringLiteral("Einstellungsdatei \"%1\" nicht geschrieben: %2").arg(m_path, Cause::text(error)),
            error, FileFailure::ofWholeWrite(error, m_path).file);
    }
    return true;
}

std::optional<RegValue> RegistryStore::value(RegHive hive, const QString& key, const QString& name) const {
    const auto keys = table();
    const qsizetype at = keys ? keys->find(hiveName(hive), normalisedPath(key)) : -1;
    if (at < 0)
        return std::nullopt;
    const RegValue* v = keys->value(at, name);
    return v ? std::optional<RegValue>(*v) : std::nullopt;
}

QList<RegValue> RegistryStore::values(RegHive hive, const QString& key) const {
    const auto keys = table();
    const qsizetype at = keys ? keys->find(hiveName(hive), normalisedPath(key)) : -1;
    return at < 0 ? QList<RegValue>() : keys->values(at);
}

QStringList RegistryStore::subkeys(RegHive hive, const QString& key) const {
    const auto keys = table();
    if (!keys)
        return {};
    QStringList names = keys->subkeyNames(hiveName(hive), normalisedPath(key));
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return NameCase::compare(a, b) < 0; });
    return names;
}

// Every key's ancestors are keys too, so a key exists exactly when the table holds it.
bool RegistryStore::keyExists(RegHive hive, const QString& key) const {
    const auto keys = table();
    if (!keys)
        return false;
    const QString path = normalisedPath(key);
    return path.isEmpty() || keys->find(hiveName(hive), path) >= 0;
}

bool RegistryStore::setValue(RegHive hive, const QString& key, const RegValue& value) {
    clearError();
    if (!storableName(key) || !storableName(value.name))
        return notKept(QStringLiteral(
            "Name eines Schlüssels oder Werts mit Zeilenumbruch, NUL oder ungepaartem Surrogat"));
    // Only the member the type uses is stored, and a string's bytes only while they are its data.
    RegValue stored = value;
    if (!RegValue::isStringType(stored.type))
        stored.text.clear();
    else if (!keepsItsBytes(stored))
        stored.bytes.clear();
    return modify([&](KeyTable& keys) {
        keys.put(keys.ensure(hiveName(hive), normalisedPath(key)), stored, true);
        return true;
    });
}

bool RegistryStore::createKey(RegHive hive, const QString& key) {
    clearError();
    if (!storableName(key))
        return notKept(
            QStringLiteral("Name eines Schlüssels mit Zeilenumbruch, NUL oder ungepaartem Surrogat"));
    return modify([&](KeyTable& keys) {
        keys.ensure(hiveName(hive), normalisedPath(key));
        return true;
    });
}

bool RegistryStore::deleteValue(RegHive hive, const QString& key, const QString& name) {
    clearError();
    return modify([&](KeyTable& keys) {
        const qsizetype at = keys.find(hiveName(hive), normalisedPath(key));
        return at >= 0 && keys.removeValue(at, name);
    });
}

bool RegistryStore::deleteKey(RegHive hive, const QString& key) {
    clearError();
    const QString path = normalisedPath(key);
    if (path.isEmpty())
        return false;
    return modify([&](KeyTable& keys) {
        const QString hname = hiveName(hive);
        if (!keys.subkeyNames(hname, path).isEmpty())
            return false;
        return keys.remove(hname, path);
    });
}
