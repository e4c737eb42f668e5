#include "support/RegistryValues.h"

#include <algorithm>

RegValue textValue(const QString& name, const QString& text) {
    RegValue v;
    v.name = name;
    v.type = RegValue::Sz;
    v.text = text + QChar(0);
    return v;
}

bool placeRegistryValue(RegHive hive, const QString& key, const RegValue& value, qsizetype at) {
    RegistryStore store;
    const QList<RegValue> before = store.values(hive, key);
    QList<RegValue> after = before;
    after.removeIf([&](const RegValue& v) { return v.name.compare(value.name, Qt::CaseInsensitive) == 0; });
    after.insert(std::clamp<qsizetype>(at, 0, after.size()), value);
    bool ok = true;
    for (const RegValue& v : before)
        ok = store.deleteValue(hive, key, v.name) && ok;
    for (const RegValue& v : after)
        ok = store.setValue(hive, key, v) && ok;
    return ok;
}

QStringList valuesNotKept(RegHive hive, const QString& key, const QList<RegValue>& before) {
    const RegistryStore store;
    QStringList names;
    for (const RegValue& v : before) {
        const auto now = store.value(hive, key, v.name);
        if (!now || *now != v)
            names << v.name.left(20);
    }
    return names;
}
