#pragma once

#include "platform/FileFailure.h"
#include "platform/RegistryStore.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class ILogObject;

// The program's only way into the registry. Keeps no state; no failure raises: a read that fails
// answers notFoundVal(), a write answers whether it was stored. A read given a log that finds the
// registry unreadable as a whole (its file no regular file, too large, damaged) logs a second line
// with the cause, which names the file. All names and data pass through the ANSI code page, but for a
// value put back as it was read (WriteRegistryValue).
class clsRegistry {
public:
    static constexpr qint32 HKEY_CLASSES_ROOT = static_cast<qint32>(0x80000000u);
    static constexpr qint32 HKEY_CURRENT_USER = static_cast<qint32>(0x80000001u);
    static constexpr qint32 HKEY_LOCAL_MACHINE = static_cast<qint32>(0x80000002u);
    static constexpr qint32 HKEY_USERS = static_cast<qint32>(0x80000003u);

    // The size of every buffer a read uses; data or names that do not fit make the read fail.
    static constexpr int bufferSize = 2048;

    // One enumerated value: its registry type (0 on failure), name and text.
    struct Entry {
        qint32 type = 0;
        QString name;
        QString value;
        // False only past the last value (or for a key that is not there). A value too long for the
        // buffers is there but reads as notFoundVal() with type 0; its name is given when it fits.
        bool exists = false;
        // Read only in part: its name or text holds characters that the ANSI code page lacks, and
        // those read as "?".
        bool inPart = false;
        // The value as the registry holds it (name, type and data, not through the ANSI code page),
        // to be put back unchanged with WriteRegistryValue; set whenever `exists`.
        RegValue stored;
    };
    // The values of a key, enumerated one by one to the last; a value that cannot be read (too long
    // for the buffers, or holding notFoundVal()) is passed over as if it were absent, and the values
    // after it are read all the same.
    struct Values {
        QList<Entry> read;      // in the key's order
        QStringList passedOver; // the names of those passed over, where the name could be read
    };

    // What a write did: whether the registry took the value, and if not, why. Not to be dropped: a
    // value the registry did not take is lost unless the caller tells someone.
    struct [[nodiscard]] WriteResult {
        int error = 0; // the system's error number of the failure (see RegistryStore::lastErrno); 0: stored
        QString cause; // the failure as the log names it
        QString file;  // the file to name with the cause for the user (RegistryStore::lastErrorFile)
        bool stored() const { return error == 0; }
        // The cause and the file, as a message names them.
        FileFailure failure() const { return {error, file}; }
        // Another program held the settings' lock past the bound: a write tried now would wait as long
        // again.
        bool heldByAnother() const;
        // Refused because the registry's file would grow larger than the program reads back: it
        // stays as it was, and no other value that makes it larger is taken until it has room again.
        bool pastReadBound() const;
    };

    QString notFoundVal() const { return QStringLiteral("###Not Found###"); }

    // `unread`, where given, tells why the answer is notFoundVal(): the settings file's cause where it
    // could not be read (RegistryStore::lastErrno: a damaged file, a denied access), else ENOENT; 0
    // where the value was read.
    QString ReadRegistry(qint32 Group, const QString& Section, const QString& key, ILogObject* log = nullptr,
                         int* unread = nullptr) const;
    // The registry type of a value (RegValue's type number: 1 text, 4 dword, …); none where the value
    // is not there or the settings cannot be read.
    std::optional<quint32> valueType(qint32 Group, const QString& Section, const QString& key) const;
    // Logs the write before it is tried and, when it fails, a second line with the cause.
    WriteResult WriteRegistry(qint32 Group, const QString& Section, const QString& key, qint32 ValType,
                              const QVariant& Value, ILogObject* log = nullptr) const;
    // Puts a value back exactly as the registry gave it (Entry::stored): its name, type and data,
    // not through the ANSI code page, so that it keeps its type and bytes. Logs as WriteRegistry does,
    // with the value's type number and its text as ReadRegistryGetAll reads it.
    WriteResult WriteRegistryValue(qint32 Group, const QString& Section, const RegValue& value,
                                   ILogObject* log = nullptr) const;
    QString ReadRegistryGetSubkey(qint32 Group, const QString& Section, qint32 Idx) const;
    Entry ReadRegistryGetAll(qint32 Group, const QString& Section, qint32 Idx,
                             ILogObject* log = nullptr) const;
    Values enumerateValues(qint32 Group, const QString& Section, ILogObject* log = nullptr) const;
    QString DeleteSubkey(qint32 Group, const QString& Section) const;
    QString DeleteValue(qint32 Group, const QString& Section, const QString& key) const;

    // What WriteRegistry stores for ValType 4: blanks trimmed, a half rounded to the even
    // neighbour; a value that does not convert or does not fit in 32 bits gives 0.
    static qint32 toDwordValue(const QVariant& value);
    // Whether WriteRegistry can store a value under this name (the registry holds no line break or
    // NUL in a name; it refuses such a write).
    static bool storableName(const QString& key);
    // Whether a text value reads back as written: texts pass through the ANSI code page, which has "?"
    // for a character it lacks.
    static bool storableText(const QString& text);
    // A value as text, the way the log shows it.
    static QString variantText(const QVariant& value);
    // A stored value's data as text, the way ReadRegistryGetAll reads it and the log shows it.
    static QString valueText(const RegValue& value);

private:
    // Stores `value`, logging the call with its `arguments` (name, type and text) before, and its
    // cause after a failure.
    static WriteResult write(qint32 Group, const QString& Section, const RegValue& value,
                             const QString& arguments, ILogObject* log);
};
