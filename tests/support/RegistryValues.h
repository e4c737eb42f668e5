#pragma once

#include "platform/RegistryStore.h"

#include <QList>
#include <QStringList>

// A REG_SZ value as the program writes it: the text with its terminating NUL.
RegValue textValue(const QString& name, const QString& text);

// Writes `value` into a key of the machine's registry as value number `at` among the key's values (a
// value of the same name is taken out first; an `at` past the last value puts it last). Answers
// whether every write succeeded.
bool placeRegistryValue(RegHive hive, const QString& key, const RegValue& value, qsizetype at);

// Makes the machine's registry file `bytes` long, in the one form the registry's writer writes it, by
// a text value "Polster" in another maker's key (kPaddingKey) that fills what the rest leaves. Answers
// whether the file is that long now.
inline const QString kPaddingKey = QStringLiteral("SOFTWARE\\Andere Firma");
bool padRegistryFileTo(qint64 bytes);

// The names (their first 20 characters) of the values of `before` that the key no longer holds as
// they were.
QStringList valuesNotKept(RegHive hive, const QString& key, const QList<RegValue>& before);

// A value as a registry file holds it, in the one form the registry's writer writes it.
struct ValueLine {
    const char* what;
    QString name;
    QString data; // after "="
    QString line() const;
};

// Values as regedit exports them that no text holds whole or as written: string data of an odd
// number of bytes (hex(1), hex(2), hex(7)), data beginning ff,fe (a U+FEFF of the text, no
// byte-order mark), UTF-16 halves without their other half, a text without its final NUL, a
// multi-text without its final empty text, empty string data; and a text in the plain form beside
// them.
const QList<ValueLine>& awkwardStringValues();
