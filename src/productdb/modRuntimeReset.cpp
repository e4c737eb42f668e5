#include "productdb/modRuntimeReset.h"

#include "core/clsRegistry.h"
#include "platform/RuntimeError.h"
#include "productdb/ProductDBWriter.h"

namespace modRuntimeReset {

namespace {

const QString kReset = QStringLiteral("Reset");

// Sets the value and answers what it reads back.
QString setReset(const QString& key) {
    const clsRegistry reg;
    reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, kReset, 1, QStringLiteral("1"));
    return reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, kReset);
}

} // namespace

void emptyTables(ProductDBWriter& w) {
    if (!w.db())
        return;
    for (const char* table : {"k1", "s1", "rk1", "r1"}) {
        try {
            w.db()->execute(QStringLiteral("delete from ") + QLatin1String(table));
        } catch (const RuntimeError&) {
            // The next table is emptied all the same.
        }
    }
}

void registryThenTables(ProductDBWriter& w) {
    if (setReset(QStringLiteral("Software\\TalvoSysteme\\Lumora\\General")) != u"1")
        emptyTables(w);
}

void registryOnly(ProductDBWriter& w) {
    Q_UNUSED(w);
    setReset(QStringLiteral("Software\\TalvoSysteme\\Lumora_Pro\\General"));
}

} // namespace modRuntimeReset
