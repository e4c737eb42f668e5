#include "productdb/modRuntimeReset.h"

#include "core/LostValues.h"
#include "core/SettingsWrites.h"
#include "core/clsRegistry.h"
#include "platform/RuntimeError.h"
#include "productdb/ProductDBWriter.h"

namespace modRuntimeReset {

namespace {

const QString kReset = QStringLiteral("Reset");

// Sets the value and answers what it reads back. A write the registry refused is reported as a lost
// value unless the value holds "1" from before: the product has not rebuilt since, so it rebuilds
// this import's data as well.
QString setReset(const QString& key) {
    const clsRegistry reg;
    const QString one = QStringLiteral("1");
    // Within an installation, the write joins its series: once another program's lock has held one
    // write past the bound, the product's later imports do not wait for it again.
    const clsRegistry::WriteResult written =
        SettingsWrites::joined()->write(clsRegistry::HKEY_LOCAL_MACHINE, key, kReset, 1, one);
    const QString now = reg.ReadRegistry(clsRegistry::HKEY_LOCAL_MACHINE, key, kReset);
    if (!written.stored() && now != one)
        LostValues::report({key + u'\\' + kReset, one, written.error, written.file});
    return now;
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
