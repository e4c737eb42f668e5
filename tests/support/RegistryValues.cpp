/*
 * Test helpers that set up registry contents through RegistryStore and describe values as a
 * registry file holds them. Each function makes its own RegistryStore, so every call works on the
 * store as it is at that moment. placeRegistryValue sets the order of a key's values,
 * padRegistryFileTo sets the file's size, and valuesNotKept compares a saved list with the store.
 */
#include "support/RegistryValues.h"

#include <QFileInfo>

#include <algorithm>

RegValue textValue(const QString& name, const QString& text) {
    RegValue v;
    v.name = name;
    v.type = RegValue::Sz;
    // The NUL belongs to the text, so an empty text becomes a single NUL.
    v.text = text + QChar(0);
    return v;
}

bool placeRegistryValue(RegHive hive, const QString& key, const RegValue& value, qsizetype at) {
    RegistryStore store;
    const QList<RegValue> before = store.values(hive, key);
    QList<RegValue> after = before;
    // Names match regardless of case, so writing "path" replaces "Path".
    after.removeIf([&](const RegValue& v) { return v.name.compare(value.name, Qt::CaseInsensitive) == 0; });
    // `at` is clamped to 0 through size: with three values left, 7 puts the value last and -1 puts
    // it first.
    after.insert(std::clamp<qsizetype>(at, 0, after.size()), value);
    bool ok = true;
    // Every old value is deleted and all of them are written again in the order of `after`.
    // Because ok stands to the right of &&, each call still runs after a failure.
    for (const RegValue& v : before)
        ok = store.deleteValue(hive, key, v.name) && ok;
    for (const RegValue& v : after)
        ok = store.setValue(hive, key, v) && ok;
    return ok;
}

bool padRegistryFileTo(qint64 bytes) {
    RegistryStore store;
    const QString name = QStringLiteral("Polster");
    // Written empty first, so the measured size already includes the value's name and everything
    // else in the file.
    if (!store.setValue(RegHive::LocalMachine, kPaddingKey, textValue(name, QString())))
        return false;
    // A plain text of letters takes one byte each in the file, and nothing else changes.
    const qint64 rest = bytes - QFileInfo(store.filePath()).size();
    // `rest` is what the file still lacks: a 900-byte file padded to 1000 gets 100 letters. A file
    // that is already longer fails.
    if (rest < 0 || !store.setValue(RegHive::LocalMachine, kPaddingKey, textValue(name, QString(rest, u'x'))))
        return false;
    // Measured again, so success does not rest on one byte per letter.
    return QFileInfo(store.filePath()).size() == bytes;
}

QStringList valuesNotKept(RegHive hive, const QString& key, const QList<RegValue>& before) {
    const RegistryStore store;
    QStringList names;
    for (const RegValue& v : before) {
        // A value that is gone, or that now differs by RegValue's comparison, counts as not kept.
        const auto now = store.value(hive, key, v.name);
        if (!now || *now != v)
            names << v.name.left(20);
    }
    return names;
}

// Only the name is quoted; the data is used as it stands: name "leer" with data "hex(1):" gives
// "leer"=hex(1):.
QString ValueLine::line() const {
    return u'"' + name + QStringLiteral("\"=") + data;
}

// Built once, on the first call, and shared by every later call.
const QList<ValueLine>& awkwardStringValues() {
    static const QList<ValueLine> values{
        {"hex(2) of seven bytes", "Path", "hex(2):25,00,41,00,25,00,00"},
        {"hex(1) of three bytes", "ungerade", "hex(1):41,00,42"},
        {"hex(7) of five bytes", "Liste", "hex(7):61,00,00,00,62"},
        {"hex(1) of one byte", "ein Byte", "hex(1):41"},
        {"hex(1) of odd bytes beginning ff,fe", "Zeichen vorn ungerade", "hex(1):ff,fe,41,00,42"},
        {"hex(2) of a text beginning U+FEFF", "Zeichen vorn", "hex(2):ff,fe,25,00,41,00,25,00,00,00"},
        {"hex(2) of one byte", "ein Byte erweitert", "hex(2):00"},
        {"an unpaired high half", "hohe Haelfte", "hex(1):41,00,00,d8,00,00"},
        {"an unpaired low half", "tiefe Haelfte", "hex(2):00,dc,41,00,00,00"},
        {"an unpaired half before an odd byte", "Haelfte ungerade", "hex(7):3d,d8,00,00,ff"},
        {"a text without its final NUL", "ohne Null", "hex(1):41,00,42,00"},
        {"a multi-text without its final empty text", "Liste ohne Ende", "hex(7):61,00,00,00,62,00,00,00"},
        {"an empty hex(1)", "leer", "hex(1):"},
        {"an empty hex(7)", "leere Liste", "hex(7):"},
        {"a text in the plain form", "einfach", "\"C:\\\\Programme\\\\Werkzeug\""},
    };
    return values;
}
