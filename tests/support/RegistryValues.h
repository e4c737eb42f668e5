#pragma once

#include "platform/RegistryStore.h"

#include <QStringList>

// A REG_SZ value as the program writes it: the text with its terminating NUL.
RegValue textValue(const QString& name, const QString& text);

// Writes `value` into a key of the machine's registry as value number `at` among the key's values (a
// value of the same name is taken out first; an `at` past the last value puts it last). Answers
// whether every write succeeded.
bool placeRegistryValue(RegHive hive, const QString& key, const RegValue& value, qsizetype at);

// The names (their first 20 characters) of the values of `before` that the key no longer holds as
// they were.
QStringList valuesNotKept(RegHive hive, const QString& key, const QList<RegValue>& before);
