/*
 * Runs registry writes through a series that records failures and stops trying once a write has
 * met another program's lock. A Scope puts its series into a process-wide weak slot and puts the
 * previous one back when destroyed, so scopes nest. joined hands out that series or a fresh one.
 * Every write passes through run, which buffers log lines when given no log.
 */
#include "core/SettingsWrites.h"

#include "core/ILogObject.h"

#include <algorithm>
#include <utility>

namespace {

// A write's log lines, held back until it is known whether the write failed.
class HeldLines : public ILogObject {
public:
    // The flags are ignored and only the text is kept; logKept later passes each line on with the
    // default flags.
    void log(const QString& txt, bool, bool) override { lines << txt; }
    QStringList lines;
};

// The series of the live Scope. Held weakly: the scope and the work that owns the series keep it.
std::weak_ptr<SettingsWrites>& scoped() {
    static std::weak_ptr<SettingsWrites> writes;
    return writes;
}

} // namespace

SettingsWrites::Scope::Scope(std::shared_ptr<SettingsWrites> writes)
    : m_writes(std::move(writes)), m_previous(std::exchange(scoped(), m_writes)) {}

SettingsWrites::Scope::~Scope() {
    scoped() = m_previous;
}

std::shared_ptr<SettingsWrites> SettingsWrites::current() {
    return scoped().lock();
}

std::shared_ptr<SettingsWrites> SettingsWrites::joined() {
    std::shared_ptr<SettingsWrites> series = current();
    return series ? series : std::make_shared<SettingsWrites>();
}

template <typename Write>
clsRegistry::WriteResult SettingsWrites::run(const QString& name, const QString& value, ILogObject* log,
                                             Write write) {
    // After a held lock, later writes are not tried; each is recorded as untried with the result
    // of the write that waited.
    if (m_held) {
        m_failures.append({name, value, *m_held, false});
        return *m_held;
    }
    HeldLines lines;
    const clsRegistry::WriteResult result = write(log ? log : &lines);
    if (result.stored())
        return result;
    // Buffered lines are kept only for a failed write; on success they are dropped together with
    // `lines`.
    m_kept += lines.lines;
    if (result.heldByAnother())
        m_held = result;
    m_failures.append({name, value, result, true});
    return result;
}

clsRegistry::WriteResult SettingsWrites::write(qint32 Group, const QString& Section, const QString& key,
                                               qint32 ValType, const QVariant& Value, ILogObject* log) {
    return run(key, clsRegistry::variantText(Value), log, [&](ILogObject* to) {
        return clsRegistry().WriteRegistry(Group, Section, key, ValType, Value, to);
    });
}

clsRegistry::WriteResult SettingsWrites::writeValue(qint32 Group, const QString& Section,
                                                    const RegValue& value, ILogObject* log) {
    return run(value.name, clsRegistry::valueText(value), log,
               [&](ILogObject* to) { return clsRegistry().WriteRegistryValue(Group, Section, value, to); });
}

void SettingsWrites::logKept(ILogObject& log) {
    // std::exchange empties m_kept first, so a second call logs nothing.
    for (const QString& line : std::exchange(m_kept, {}))
        log.log(line);
}

void SettingsWrites::logUntried(const QString& series, ILogObject* log) const {
    if (!log || !m_held)
        return;
    const qsizetype count =
        std::count_if(m_failures.cbegin(), m_failures.cend(), [](const Failure& f) { return !f.tried; });
    if (count == 0)
        return;
    log->log(QStringLiteral("%1: %2 weitere Einstellungen nicht geschrieben: ").arg(series).arg(count) +
             m_held->cause);
}
