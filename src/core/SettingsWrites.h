#pragma once

#include "core/clsRegistry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

class ILogObject;

// Settings writes that belong together: the values start-up stores, the settings written back at the
// end. Once one of them has waited out another program's lock on the settings, the writes after it
// are not tried, each of which would wait as long again: the series waits one bound in all, and the
// writes not tried answer as the one that waited. A write given no log (one made before the text log
// exists) keeps the lines it would have logged where it fails, until a log takes them.
class SettingsWrites {
public:
    // Makes `writes` the series of the work that runs while it lives (the start, an installation whatever
    // number of packs it installs): the writes of its parts that are handed no series of their own (the
    // text log's file, a product's "Reset") join it (joined), so that the work waits for a held lock
    // once. The scope shares the series with its owner, so the series lives as long as either; a part
    // that joins it holds it for as long as it writes, and once the scope is gone no part reaches it.
    class Scope {
    public:
        explicit Scope(std::shared_ptr<SettingsWrites> writes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<SettingsWrites> m_writes;
        std::weak_ptr<SettingsWrites> m_previous;
    };
    // The series a live Scope set, or none.
    static std::shared_ptr<SettingsWrites> current();
    // The series a write handed none joins: the current one, else a series of its own (a write alone).
    static std::shared_ptr<SettingsWrites> joined();

    // A write that failed, or was not tried.
    struct Failure {
        QString name;  // the value's name
        QString value; // its text as written, whole
        clsRegistry::WriteResult result;
        bool tried = true;
    };

    // clsRegistry's writes, by the rule above.
    clsRegistry::WriteResult write(qint32 Group, const QString& Section, const QString& key, qint32 ValType,
                                   const QVariant& Value, ILogObject* log = nullptr);
    clsRegistry::WriteResult writeValue(qint32 Group, const QString& Section, const RegValue& value,
                                        ILogObject* log = nullptr);

    // The writes that failed or were not tried, in their order.
    const QList<Failure>& failures() const { return m_failures; }
    // Hands the kept lines to `log` in their order, and forgets them.
    void logKept(ILogObject& log);
    // Where writes were not tried, says in `log` how many and why, after the name of the series
    // (`series`: "Main", "SaveReg"); nothing where every write was tried, or without a log.
    void logUntried(const QString& series, ILogObject* log) const;

private:
    template <typename Write>
    clsRegistry::WriteResult run(const QString& name, const QString& value, ILogObject* log, Write write);

    std::optional<clsRegistry::WriteResult> m_held;
    QList<Failure> m_failures;
    QStringList m_kept;
};
