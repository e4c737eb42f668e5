#include "platform/RegistryStore.h"

#include "platform/MachineRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

RegistryStore::Key* findKey(RegistryStore::Content& c, const QString& hive, const QString& path) {
    for (auto& k : c.keys) {
        if (sameName(k.hive, hive) && sameName(k.path, path))
            return &k;
    }
    return nullptr;
}

// Adds the key and every missing ancestor; answers the key.
RegistryStore::Key& ensureKey(RegistryStore::Content& c, const QString& hive, const QString& path) {
    const QStringList parts = path.split(u'\\', Qt::SkipEmptyParts);
    QString sofar;
    for (const QString& part : parts) {
        sofar = sofar.isEmpty() ? part : sofar + u'\\' + part;
        if (!findKey(c, hive, sofar))
            c.keys.append({hive, sofar, {}});
    }
    if (RegistryStore::Key* k = findKey(c, hive, path))
        return *k;
    c.keys.append({hive, path, {}});
    return c.keys.last();
}

bool isBelow(const QString& path, const QString& ancestor) {
    if (ancestor.isEmpty())
        return !path.isEmpty();
    return path.size() > ancestor.size() && path[ancestor.size()] == u'\\' &&
           sameName(path.left(ancestor.size()), ancestor);
}

// --- parsing ---------------------------------------------------------------------------------

QString decodeFile(const QByteArray& raw) {
    if (raw.startsWith("\xFF\xFE")) {
        const QByteArray body = raw.mid(2);
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(body.constData()), body.size() / 2);
    }
    if (raw.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(raw.mid(3));
    return QString::fromUtf8(raw);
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

QString fromUtf16Le(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        out.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8))));
    }
    return out;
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
        if (RegValue::isStringType(type))
            v.text = fromUtf16Le(bytes);
        else
            v.bytes = bytes;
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
        // The plain form stands for exactly one terminating NUL and no line breaks inside.
        const QString body = v.text.chopped(v.text.endsWith(QChar(u'\0')) ? 1 : 0);
        if (v.text.endsWith(QChar(u'\0')) && !body.contains(QChar(u'\0')) && !body.contains(u'\r') &&
            !body.contains(u'\n'))
            return quoted(body);
        return QStringLiteral("hex(1):") + hexList(toUtf16Le(v.text));
    }
    if (RegValue::isStringType(v.type))
        return QStringLiteral("hex(%1):").arg(v.type, 0, 16) + hexList(toUtf16Le(v.text));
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

QString errnoText(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, const QByteArray& data) {
    const char* p = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

} // namespace

RegistryStore::RegistryStore(QString filePath) : m_path(std::move(filePath)) {}

QString RegistryStore::defaultPath() {
    return MachineRoot::rootDir() + QStringLiteral("/registry.reg");
}

bool RegistryStore::parse(const QByteArray& raw, Content& out, QString* error) {
    out.keys.clear();
    const QString text = decodeFile(raw);
    const QStringList lines = text.split(u'\n');
    auto fail = [&](qsizetype lineNo, const QString& why) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(lineNo + 1).arg(why);
        return false;
    };
    bool headerSeen = false;
    Key* current = nullptr;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (!headerSeen) {
            if (trimmed != kHeader5 && trimmed != kHeader4)
                return fail(i, QStringLiteral("not a registry file"));
            headerSeen = true;
            continue;
        }
        if (trimmed.startsWith(u'[')) {
            if (!trimmed.endsWith(u']'))
                return fail(i, QStringLiteral("unclosed key"));
            QString full = trimmed.mid(1, trimmed.size() - 2);
            const bool remove = full.startsWith(u'-');
            if (remove)
                full.remove(0, 1);
            const qsizetype slash = full.indexOf(u'\\');
            const QString hive = slash < 0 ? full : full.left(slash);
            const QString path = slash < 0 ? QString() : normalisedPath(full.mid(slash + 1));
            if (hive.isEmpty())
                return fail(i, QStringLiteral("key without hive"));
            if (remove) {
                out.keys.removeIf([&](const Key& k) {
                    return sameName(k.hive, hive) && (sameName(k.path, path) || isBelow(k.path, path));
                });
                current = nullptr;
            } else {
                current = &ensureKey(out, hive, path);
            }
            continue;
        }
        if (!current)
            return fail(i, QStringLiteral("value outside a key"));
        RegValue v;
        qsizetype pos = 0;
        if (trimmed.startsWith(u'@')) {
            pos = 1;
        } else if (trimmed.startsWith(u'"')) {
            pos = readQuoted(trimmed, 0, v.name);
            if (pos < 0)
                return fail(i, QStringLiteral("unclosed value name"));
        } else {
            return fail(i, QStringLiteral("unreadable line"));
        }
        QString rest = trimmed.mid(pos).trimmed();
        if (!rest.startsWith(u'='))
            return fail(i, QStringLiteral("value without '='"));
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
            return fail(i, QStringLiteral("unreadable data"));
        auto& values = current->values;
        const auto existing = std::find_if(values.begin(), values.end(),
                                           [&](const RegValue& x) { return sameName(x.name, v.name); });
        if (isDelete) {
            if (existing != values.end())
                values.erase(existing);
        } else if (existing != values.end()) {
            *existing = v;
        } else {
            values.append(v);
        }
    }
    if (!headerSeen && !text.trimmed().isEmpty())
        return fail(0, QStringLiteral("not a registry file"));
    return true;
}

QByteArray RegistryStore::serialize(const Content& content) {
    QString out = kHeader5 + QStringLiteral("\r\n\r\n");
    for (const Key& k : content.keys) {
        out += u'[' + k.hive + (k.path.isEmpty() ? QString() : u'\\' + k.path) + QStringLiteral("]\r\n");
        for (const RegValue& v : k.values) {
            out += (v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name)) + u'=' + dataText(v) +
                   QStringLiteral("\r\n");
        }
        out += QStringLiteral("\r\n");
    }
    return out.toUtf8();
}

bool RegistryStore::readContent(Content& out) const {
    const QByteArray stamp = fileStamp(m_path);
    if (stamp == m_cacheStamp) {
        out = m_cache;
        return true;
    }
    Content parsed;
    if (stamp != "missing") {
        QFile f(m_path);
        if (!f.open(QIODevice::ReadOnly)) {
            m_error = QStringLiteral("cannot read %1: %2").arg(m_path, f.errorString());
            return false;
        }
        QString why;
        if (!parse(f.readAll(), parsed, &why)) {
            m_error = QStringLiteral("%1: %2").arg(m_path, why);
            return false;
        }
    }
    m_cache = parsed;
    m_cacheStamp = stamp;
    out = std::move(parsed);
    return true;
}

bool RegistryStore::modify(const std::function<bool(Content&)>& change) {
    m_error.clear();
    const QFileInfo info(m_path);
    QDir().mkpath(info.absolutePath());
    const QByteArray lockName = QFile::encodeName(m_path + QStringLiteral(".lock"));
    const int lockFd = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lockFd < 0) {
        m_error = errnoText("lock");
        return false;
    }
    while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
    }
    bool ok = false;
    Content content;
    // Always re-read under the lock: another writer may have changed the file since our last read.
    m_cacheStamp.clear();
    if (readContent(content) && change(content)) {
        const QByteArray data = serialize(content);
        const QByteArray target = QFile::encodeName(m_path);
        QByteArray temp = target + ".XXXXXX";
        const int fd = ::mkstemp(temp.data());
        if (fd < 0) {
            m_error = errnoText("create temporary file");
        } else {
            struct stat old;
            const mode_t mode = ::stat(target.constData(), &old) == 0 ? (old.st_mode & 07777) : 0644;
            bool written = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && ::fsync(fd) == 0;
            if (!written)
                m_error = errnoText("write");
            if (::close(fd) != 0 && written) {
                m_error = errnoText("close");
                written = false;
            }
            if (written && ::rename(temp.constData(), target.constData()) != 0) {
                m_error = errnoText("rename");
                written = false;
            }
            if (!written) {
                ::unlink(temp.constData());
            } else {
                const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (dirFd >= 0) {
                    ::fsync(dirFd);
                    ::close(dirFd);
                }
                m_cache = content;
                m_cacheStamp = fileStamp(m_path);
                ok = true;
            }
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return ok;
}

std::optional<RegValue> RegistryStore::value(RegHive hive, const QString& key, const QString& name) const {
    Content c;
    if (!readContent(c))
        return std::nullopt;
    if (const Key* k = findKey(c, hiveName(hive), normalisedPath(key))) {
        for (const RegValue& v : k->values) {
            if (sameName(v.name, name))
                return v;
        }
    }
    return std::nullopt;
}

QList<RegValue> RegistryStore::values(RegHive hive, const QString& key) const {
    Content c;
    if (!readContent(c))
        return {};
    const Key* k = findKey(c, hiveName(hive), normalisedPath(key));
    return k ? k->values : QList<RegValue>();
}

QStringList RegistryStore::subkeys(RegHive hive, const QString& key) const {
    Content c;
    if (!readContent(c))
        return {};
    const QString hname = hiveName(hive);
    const QString path = normalisedPath(key);
    QStringList names;
    for (const Key& k : c.keys) {
        if (!sameName(k.hive, hname) || !isBelow(k.path, path))
            continue;
        const QString child = k.path.mid(path.isEmpty() ? 0 : path.size() + 1).section(u'\\', 0, 0);
        if (!names.contains(child, Qt::CaseInsensitive))
            names.append(child);
    }
    std::sort(names.begin(), names.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

bool RegistryStore::keyExists(RegHive hive, const QString& key) const {
    Content c;
    if (!readContent(c))
        return false;
    const QString hname = hiveName(hive);
    const QString path = normalisedPath(key);
    if (path.isEmpty())
        return true;
    return std::any_of(c.keys.begin(), c.keys.end(), [&](const Key& k) {
        return sameName(k.hive, hname) && (sameName(k.path, path) || isBelow(k.path, path));
    });
}

bool RegistryStore::setValue(RegHive hive, const QString& key, const RegValue& value) {
    return modify([&](Content& c) {
        Key& k = ensureKey(c, hiveName(hive), normalisedPath(key));
        for (RegValue& v : k.values) {
            if (sameName(v.name, value.name)) {
                const QString spelling = v.name; // the stored spelling of the name stays
                v = value;
                v.name = spelling;
                return true;
            }
        }
        k.values.append(value);
        return true;
    });
}

bool RegistryStore::createKey(RegHive hive, const QString& key) {
    return modify([&](Content& c) {
        ensureKey(c, hiveName(hive), normalisedPath(key));
        return true;
    });
}

bool RegistryStore::deleteValue(RegHive hive, const QString& key, const QString& name) {
    return modify([&](Content& c) {
        Key* k = findKey(c, hiveName(hive), normalisedPath(key));
        if (!k)
            return false;
        return k->values.removeIf([&](const RegValue& v) { return sameName(v.name, name); }) > 0;
    });
}

bool RegistryStore::deleteKey(RegHive hive, const QString& key) {
    const QString path = normalisedPath(key);
    if (path.isEmpty())
        return false;
    return modify([&](Content& c) {
        const QString hname = hiveName(hive);
        const bool hasChildren = std::any_of(c.keys.begin(), c.keys.end(), [&](const Key& k) {
            return sameName(k.hive, hname) && isBelow(k.path, path);
        });
        if (hasChildren)
            return false;
        return c.keys.removeIf(
                   [&](const Key& k) { return sameName(k.hive, hname) && sameName(k.path, path); }) > 0;
    });
}
