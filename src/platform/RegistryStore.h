#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// One registry value. String types keep their data as text (terminating NULs included, as stored);
// every other type keeps its raw bytes. String data of an odd number of bytes, which no text holds
// whole, keeps its bytes as well, its text being what they read as (the last byte left out); they
// are its data for as long as the text is still that.
struct RegValue {
    enum : quint32 { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };

    QString name; // "" is the key's default value
    quint32 type = Sz;
    QString text;     // string types
    QByteArray bytes; // other types; a string type's odd number of bytes

    static bool isStringType(quint32 type) { return type == Sz || type == ExpandSz || type == MultiSz; }
    // A string type's text as its data read: each two bytes one UTF-16 unit, low byte first, every
    // unit kept as it is (a leading U+FEFF too), an odd last byte left out.
    static QString textOf(const QByteArray& data);
    friend bool operator==(const RegValue&, const RegValue&) = default;
};

enum class RegHive { LocalMachine, CurrentUser };

// The machine's registry: the file <root>/registry.reg in regedit's export format. Keys and value
// names are matched as Windows matches them (NameCase) and keep their spelling; values keep insertion order.
// Every write locks the file, re-reads it, and replaces it atomically, so two writers (or two
// processes) never lose each other's values and a crash never leaves a half-written file (the next
// write removes the temporary file a killed one left). The file, its lock file and its temporary
// files are entries of the file's folder, made through the write door (DiskWrite): a link there is
// never written through, and a folder on a CD takes none of them (the write fails, as on a full disk,
// with the system's cause). The locks are FileLock's: one that another program holds is tried for a
// bounded time, then the write fails with Cause::kHeldByAnother, the held file named. A write whose
// new text would not read back to exactly what was meant, or would be larger than the reader reads
// (kMaxFileBytes), is refused before anything is written, so the file always stays readable. Unlike
// the Windows registry, a key or value name may not hold a line break (CR, LF), a NUL or an unpaired
// surrogate: regedit's format has no way to write them, and such names are refused.
class RegistryStore {
public:
    // The file is read only up to this size, far beyond any machine's registry export; a larger file,
    // like a pipe or a device in its place, cannot be read, and nothing is written over it. A write
    // whose new text would be larger is refused, so the file never grows past what it reads back.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    explicit RegistryStore(QString filePath = defaultPath());

    static QString defaultPath();
    // Whether the file can hold a key or value name of this text.
    static bool storableName(const QString& name);
    const QString& filePath() const { return m_path; }

    std::optional<RegValue> value(RegHive hive, const QString& key, const QString& name) const;
    QList<RegValue> values(RegHive hive, const QString& key) const; // empty when the key is missing
    QStringList subkeys(RegHive hive, const QString& key) const;    // direct children, sorted
    bool keyExists(RegHive hive, const QString& key) const;

    // Each answers false when nothing was changed (missing key or value, unreadable file, I/O error,
    // a key or value name the file cannot hold). A write of what the file holds already answers true
    // and leaves the file as it is.
    bool setValue(RegHive hive, const QString& key, const RegValue& value);
    bool createKey(RegHive hive, const QString& key);
    bool deleteValue(RegHive hive, const QString& key, const QString& name);
    bool deleteKey(RegHive hive, const QString& key); // a key that has subkeys is not deleted

    // Why the last read or write failed (empty after success).
    const QString& lastError() const { return m_error; }
    // The cause of that failure (Cause), 0 after success: the system's error number where it refused
    // (ENOSPC for a full disk), Cause::kDamagedSettings for a file that is no registry file,
    // Cause::kNotKeptAsWritten for a name the file cannot hold or a new text that would not read back
    // as written, Cause::kNoRegularFile for a pipe or a device in its place, Cause::kTooLarge for one
    // beyond kMaxFileBytes, Cause::kPastReadBound for a write that would take it beyond,
    // Cause::kHeldByAnother for a lock another program held past the bound.
    int lastErrno() const { return m_errno; }
    // The file or folder that failure is of, to be named to the user with the cause (by its path in the
    // machine: the settings have no Windows path): the lock file where it is held or could be neither used
    // nor replaced; the settings file's folder where that refused the new file or had no room for it
    // (FileFailure::ofWholeWrite); the settings file for any other failure. Empty after success.
    const QString& lastErrorFile() const { return m_errorFile; }

    struct Key {
        QString hive; // as written in the file, e.g. "HKEY_LOCAL_MACHINE"
        QString path; // below the hive, components joined by "\"
        QList<RegValue> values;
        bool operator==(const Key&) const = default;
    };
    struct Content {
        QList<Key> keys; // every key's ancestors below its hive come before it
        bool operator==(const Content&) const = default;
    };
    // The file format, both ways: read as UTF-16LE or UTF-8 (with or without a byte-order mark), or as
    // Windows-1252 (regedit's REGEDIT4 exports) when it is not valid UTF-8. parse answers false (with a
    // reason) on anything it cannot read; whatever it reads, serialize writes so that parse reads it back
    // equal.
    static bool parse(const QByteArray& raw, Content& out, QString* error);
    static QByteArray serialize(const Content& content);

private:
    class KeyTable;

    static bool parseTable(const QByteArray& raw, KeyTable& out, QString* error);
    // The file's keys, read again only when the file has changed; null when it cannot be read.
    std::shared_ptr<const KeyTable> table() const;
    bool modify(const std::function<bool(KeyTable&)>& change);
    // Puts `data` in the file's place whole, or leaves the file as it was.
    bool replaceFile(const QByteArray& data);
    // Notes the failure; answers false.
    bool fail(const QString& why, int error, const QString& file = QString()) const;
    // Notes a write refused as the file could not keep `what` as written; answers false.
    bool notKept(const QString& what) const;
    void clearError();

    QString m_path;
    mutable QString m_error;
    mutable int m_errno = 0;
    mutable QString m_errorFile;
    // The last keys read and the file state they came from.
    mutable std::shared_ptr<const KeyTable> m_cache;
    mutable QByteArray m_cacheStamp;
};
