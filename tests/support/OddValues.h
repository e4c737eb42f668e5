#pragma once

#include <QList>
#include <QString>

// Values as an SQLite file may hold them that a program reading texts as characters would change:
// texts that are no valid UTF-8, byte-order marks where they are characters, blobs in text columns.
// Each is an SQL expression that makes it, with what typeof() and hex() show of it in a UTF-8
// database.
struct OddValue {
    const char* what;
    const char* expression;
    const char* type;
    const char* hex;

    // "type:hex", as the statement `typeof(x) || ':' || hex(x)` shows the value.
    QString shown() const { return QString::fromLatin1(type) + u':' + QString::fromLatin1(hex); }
};

// In a UTF-8 database.
inline const QList<OddValue>& oddValues() {
    static const QList<OddValue> values = {
        {"Windows-1252 text", "CAST(X'636166E9' AS TEXT)", "text", "636166E9"},
        {"leading U+FEFF", "CAST(X'EFBBBF4142' AS TEXT)", "text", "EFBBBF4142"},
        {"two leading U+FEFF", "CAST(X'EFBBBFEFBBBF41' AS TEXT)", "text", "EFBBBFEFBBBF41"},
        {"only U+FEFF", "CAST(X'EFBBBF' AS TEXT)", "text", "EFBBBF"},
        {"leading U+FFFE", "CAST(X'EFBFBE4142' AS TEXT)", "text", "EFBFBE4142"},
        {"U+FFFE and U+FFFF inside", "CAST(X'41EFBFBE42EFBFBF' AS TEXT)", "text", "41EFBFBE42EFBFBF"},
        {"an encoded surrogate", "CAST(X'41EDA08042' AS TEXT)", "text", "41EDA08042"},
        {"a cut sequence and stray bytes", "CAST(X'E28280FFC0AFF4908080' AS TEXT)", "text",
         "E28280FFC0AFF4908080"},
        {"a private-use character", "CAST(X'41EEBE8042' AS TEXT)", "text", "41EEBE8042"},
        {"emoji, NUL, CR LF, a mark inside", "CAST(X'F09F98800D0A00EFBBBF41' AS TEXT)", "text",
         "F09F98800D0A00EFBBBF41"},
        {"empty text", "''", "text", ""},
        {"blob", "X'41424344'", "blob", "41424344"},
        {"blob of odd length", "X'414243'", "blob", "414243"},
        {"blob of a word", "X'6869'", "blob", "6869"},
        {"empty blob", "X''", "blob", ""},
        {"null", "NULL", "null", ""},
    };
    return values;
}

// In a UTF-16 (little-endian) database, with what the same statement shows of them once in a UTF-8
// one.
inline const QList<OddValue>& oddUtf16Values() {
    static const QList<OddValue> values = {
        {"leading U+FFFE", "CAST(X'FEFF410042004300' AS TEXT)", "text", "EFBFBE414243"},
        {"leading U+FEFF", "CAST(X'FFFE5100' AS TEXT)", "text", "EFBBBF51"},
        {"only U+FEFF", "char(0xFEFF)", "text", "EFBBBF"},
        {"accented letter", "'caf' || char(0xE9)", "text", "636166C3A9"},
        {"emoji", "char(0x1F600)", "text", "F09F9880"},
        {"blob", "X'41424344'", "blob", "41424344"},
    };
    return values;
}
