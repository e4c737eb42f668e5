#include "install/clsUpdInstall.h"

#include "core/ILogObject.h"
#include "core/clsUpdLog.h"
#include "core/modRes.h"
#include "install/IInstallWindow.h"
#include "install/InstallActions.h"
#include "install/clsUnPackGeneric.h"
#include "platform/RuntimeError.h"
#include "products/clsProductInterface.h"
#include "products/clsSystem.h"
#include "products/clsTalvoProduct.h"

#include <QHash>

#include <cmath>
#include <exception>
#include <new>
#include <optional>

namespace {

// The run-time fault numbers under which faults of other kinds are logged.
constexpr int kOutOfMemory = 7;
constexpr int kInternalError = 51;

} // namespace

// The state of one call of execute.
class clsUpdInstall::Run {
public:
    Run(clsUpdInstall& engine, std::shared_ptr<clsUnPackGeneric> pack, IInstallWindow* appForm,
        std::weak_ptr<ILogObject> log)
        : m_engine(engine), m_pack(std::move(pack)), m_appForm(appForm), m_log(std::move(log)),
          m_actions(engine, appForm, [this](const QString& text) { line(text); }) {}

    qint16 execute(qint32 updatedaten_id);
    // The cause behind `result` when it is the code of the run's first failure.
    FileFailure causeOf(qint16 result) const {
        return m_firstFailure == result ? m_firstFailureCause : FileFailure();
    }
    void line(const QString& text) const {
        if (const std::shared_ptr<ILogObject> log = m_log.lock())
            log->log(text);
    }

private:
    enum class Step { Next, Return };

    std::shared_ptr<clsProductInterface> targetProduct(qint32 updatedaten_id) const;
    // Runs the item's actions; Return when a closeupd action failed and the run ends with it. The
    // item's first failure and its cause stick.
    Step runActions(qint32 updatedaten_id, const InstallActions::Item& item, qint16& itemResult,
                    FileFailure& itemCause);
    // Answers whether the window asked to cancel.
    bool progress();
    // Writes the install-log record of an item by its result, with the line that says which when
    // `announce`; a failed success record makes the result 50, with the install log's cause.
    void record(const clsProductInterface& product, qint16& itemResult, FileFailure& itemCause,
                bool announce = true);
    bool recordState(const clsProductInterface& product, qint32 state) const;
    // Records the item as failed; later items of the update for that product follow it.
    void recordFailed(const clsProductInterface& product, qint16 code);
    void itemDone(qint16 itemResult, const FileFailure& itemCause);
    qint16 result() const { return m_firstFailure.value_or(m_anyRan ? -1 : 0); }

    clsUpdInstall& m_engine;
    std::shared_ptr<clsUnPackGeneric> m_pack;
    IInstallWindow* m_appForm;
    std::weak_ptr<ILogObject> m_log;
    InstallActions m_actions;
    std::unique_ptr<clsUpdLog> m_installLog;

    QString m_updname;
    qint16 m_updversion = 0;
    qint16 m_updlng = 0;
    double m_percent = 0;
    qint32 m_itemCount = 0;
    bool m_anyRan = false;
    std::optional<qint16> m_firstFailure;
    FileFailure m_firstFailureCause;
    // Products (interface identifiers) for which this update has been recorded as failed, with the
    // code of that failure: later items of the update for them are recorded as failed too.
    QHash<QString, qint16> m_failed;
};

qint16 clsUpdInstall::execute(std::shared_ptr<clsUnPackGeneric> updpack,
                              std::shared_ptr<clsTalvoProduct> qproduct, qint32 updatedaten_id,
                              IInstallWindow* appForm, std::weak_ptr<ILogObject> log) {
    m_products = std::move(qproduct);
    const SettingsWrites::Scope series(m_settingsWrites);
    Run run(*this, std::move(updpack), appForm, std::move(log));
    // Any fault ends the run as 10 with its line; none leaves the engine.
    const auto fault = [&run](int number, const QString& description) -> qint16 {
        run.line(QStringLiteral("execute() runtime error #") + QString::number(number) +
                 QStringLiteral(": ") + description);
        return 10;
    };
    m_failure = {};
    TrappedFault::clear();
    try {
        const qint16 result = run.execute(updatedaten_id);
        m_failure = run.causeOf(result);
        return result;
    } catch (const RuntimeError& e) {
        const qint16 result = fault(e.number(), e.description());
        // A fault of the system (an item's file that the temporary folder cannot take) is named on
        // the result page too.
        m_failure = e.failure();
        // Using a none answer raises object-not-set; the fault that made the answer none (the
        // database's own message) follows, as its cause.
        const std::optional<RuntimeError>& cause = TrappedFault::last();
        if (e.number() == RuntimeError::ObjectNotSet && cause &&
            cause->number() != RuntimeError::ObjectNotSet)
            fault(cause->number(), cause->description());
        return result;
    } catch (const std::bad_alloc&) {
        return fault(kOutOfMemory, QStringLiteral("Out of memory"));
    } catch (const std::exception& e) {
        return fault(kInternalError, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return fault(kInternalError, QStringLiteral("Internal error"));
    }
}

qint16 clsUpdInstall::Run::execute(qint32 updatedaten_id) {
    m_installLog = std::make_unique<clsUpdLog>();
    line(QStringLiteral("clsUpdInstall.execute()"));
    // Without the product registry (released by the program end) nothing can be installed.
    if (!m_pack || !m_engine.m_products)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    const RowSetPtr info = m_pack->info(0);
    if (!info)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    m_updname = info->value(u"name").toText();
    m_updversion = info->value(u"updversion").toInt16();
    m_updlng = info->value(u"sprachcode").toInt16();
    line(QStringLiteral("updpack.info.name = ") + m_updname);
    line(QStringLiteral("updpack.info.updversion = ") + QString::number(m_updversion));
    line(QStringLiteral("updpack.info.sprachcode = ") + QString::number(m_updlng));

    const RowSetPtr items = m_pack->inhalt(updatedaten_id, QString(), true);
    if (!items)
        return 0;
    m_itemCount = static_cast<qint32>(items->recordCount());
    for (items->moveFirst(); !items->eof(); items->moveNext()) {
        const qint32 id = items->value(u"updatedaten_id").toInt32();
        line(QStringLiteral("updatedaten.id = ") + QString::number(id));
        const std::shared_ptr<clsProductInterface> product = targetProduct(id);
        if (!product) {
            // Nothing of this item is installed here: it is passed over without a record.
            line(QStringLiteral("kein Produkt-Interface verfügbar (verfügbar = ") +
                 m_engine.m_products->availableInterfaces() + u')');
            if (progress()) {
                line(QStringLiteral("ERR001: Abbruch durch Benutzer"));
                return 1;
            }
            continue;
        }
        m_anyRan = true;
        line(QStringLiteral("productInterface verfügbar: ") + product->name());
        const std::shared_ptr<clsSystem> system = product->System();
        if (!system)
            throw RuntimeError(RuntimeError::ObjectNotSet);
        QString tmpdir = system->setting(QStringLiteral("tmpdir"));
        const QString file = m_pack->inhaltFile(id, tmpdir);
        const InstallActions::Item item{product, file, items->value(u"dateiname"), m_pack->itemTarget()};

        qint16 itemResult = 0;
        FileFailure itemCause;
        if (runActions(id, item, itemResult, itemCause) == Step::Return)
            return result();

        if (progress()) {
            line(QStringLiteral("ERR001: Abbruch durch Benutzer"));
            recordFailed(*product, 1);
            return 1;
        }
        record(*product, itemResult, itemCause);
        itemDone(itemResult, itemCause);
    }
    return result();
}

std::shared_ptr<clsProductInterface> clsUpdInstall::Run::targetProduct(qint32 updatedaten_id) const {
    const RowSetPtr targets = m_pack->anwendung(updatedaten_id, QString());
    if (!targets)
        return nullptr;
    for (targets->moveFirst(); !targets->eof(); targets->moveNext()) {
        if (auto product = m_engine.m_products->productInterface(targets->value(u"name").toText(),
                                                                 targets->value(u"version").toInt32()))
            return product;
    }
    return nullptr;
}

clsUpdInstall::Run::Step clsUpdInstall::Run::runActions(qint32 updatedaten_id,
                                                        const InstallActions::Item& item, qint16& itemResult,
                                                        FileFailure& itemCause) {
    const RowSetPtr actions = m_pack->aktion(updatedaten_id);
    if (!actions) {
        line(QStringLiteral("keine Aktion (Fehler im Pack?)"));
        return Step::Next;
    }
    for (actions->moveFirst(); !actions->eof(); actions->moveNext()) {
        const QString name = actions->value(u"aktion").toText();
        line(QStringLiteral("aktion = ") + name);
        const std::optional<qint16> r = m_actions.run(name, item, m_pack->parameter(updatedaten_id, name));
        // What the installation's settings writes could not store so far (the log's own file, a product's
        // "Reset"), each write that another program's lock held logged once with the file: in the run's
        // log, which is there also once the program end has released the program's.
        m_engine.m_settingsWrites->logKept(*m_installLog);
        if (!r)
            continue;
        // The first failure of the item sticks.
        if (itemResult == 0 || itemResult == -1) {
            itemResult = *r;
            itemCause = m_actions.failure();
        }
        if (!m_actions.closeupd())
            continue;
        if (*r != -1) {
            recordFailed(*item.product, itemResult);
            itemDone(itemResult, itemCause);
            return Step::Return;
        }
        line(QStringLiteral("execute() CLOSEUPD"));
        record(*item.product, itemResult, itemCause, false);
        if (!m_appForm)
            throw RuntimeError(RuntimeError::ObjectNotSet);
        m_appForm->ende();
    }
    return Step::Next;
}

bool clsUpdInstall::Run::progress() {
    m_percent = std::nearbyint(m_percent + 100.0 / m_itemCount);
    bool cancel = false;
    if (m_appForm)
        m_appForm->percentDone(static_cast<qint16>(std::min(m_percent, 100.0)), cancel);
    return cancel;
}

void clsUpdInstall::Run::record(const clsProductInterface& product, qint16& itemResult,
                                FileFailure& itemCause, bool announce) {
    const auto failedBefore = m_failed.constFind(product.name());
    if (itemResult == -1 && failedBefore == m_failed.constEnd()) {
        if (announce)
            line(QStringLiteral("execute() erfolgreich"));
        if (!recordState(product, -1)) {
            itemResult = 50;
            itemCause = m_installLog->failure();
        }
        return;
    }
    const qint16 code = itemResult == -1 ? *failedBefore : itemResult;
    if (announce)
        line(QStringLiteral("execute() fehlgeschlagen (return = ") + QString::number(code) + u')');
    recordFailed(product, code);
}

bool clsUpdInstall::Run::recordState(const clsProductInterface& product, qint32 state) const {
    return m_installLog->logInstallState(product.name(false), product.version(), m_updname, m_updversion,
                                         m_updlng, state);
}

void clsUpdInstall::Run::recordFailed(const clsProductInterface& product, qint16 code) {
    // Through the run's own install log, as successes are: the program-wide log may have been
    // released by a program end while the pack goes on, and its failures still belong on record.
    recordState(product, 0);
    m_failed.insert(product.name(), m_failed.value(product.name(), code));
}

void clsUpdInstall::Run::itemDone(qint16 itemResult, const FileFailure& itemCause) {
    if (itemResult != -1 && !m_firstFailure) {
        m_firstFailure = itemResult;
        m_firstFailureCause = itemCause;
    }
}

QString clsUpdInstall::executeErrDescription(qint16 errcode, qint16 lng) {
    const std::optional<QString> text = modRes::tableText(lng * 1000 + errcode);
    if (text)
        return *text;
    return lng == 1 ? QStringLiteral("Undefinierter Fehler") : QStringLiteral("undefined error");
}

QString clsUpdInstall::parseParameter(QString& param) {
    if (!m_products)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    clsTalvoProduct& products = *m_products;
    QString text = param;
    // Pairs of signs enclose "family.key". Positions count from 1; 0 is none. When the scan has passed
    // the last sign it starts once more from the beginning, the pairing shifted by one sign; it
    // starts over only that once, and it stops when replacements have made the text too long, so
    // that it always ends.
    const auto signAfter = [&text](qsizetype pos) { return text.indexOf(u'%', pos) + 1; };
    qsizetype pos = 0;
    bool restarted = false;
    for (;;) {
        const qsizetype p1 = signAfter(pos);
        if (p1 == 0) {
            if (restarted)
                break;
            restarted = true;
        }
        const qsizetype p2 = signAfter(p1);
        if (p2 == 0)
            break;
        pos = p2;
        if (p2 == p1 + 1)
            continue;
        const QString name = text.mid(p1, p2 - p1 - 1);
        const QStringList parts = name.split(u'.');
        if (parts.size() != 2)
            continue;
        const std::shared_ptr<clsProductInterface> product = products.productInterface(parts[0], 0);
        if (!product)
            continue;
        const QString placeholder = u'%' + name + u'%';
        text.replace(text.indexOf(placeholder), placeholder.size(), product->setting(parts[1]));
        // A setting that names itself would make the text grow without end.
        if (text.size() > modRes::maxExpandLength)
            break;
    }

    struct Fixed {
        const char16_t* placeholder;
        const char16_t* key;
    };
    const auto replaceAll = [&text](const clsProductInterface& product, std::initializer_list<Fixed> fixed) {
        for (const Fixed& f : fixed)
            text.replace(QString::fromUtf16(f.placeholder), product.setting(QString::fromUtf16(f.key)));
    };
    const std::shared_ptr<clsProductInterface> system = products.productInterface(QStringLiteral("uni"), 0);
    if (!system)
        throw RuntimeError(RuntimeError::ObjectNotSet);
    replaceAll(*system, {{u"%windir%", u"windir"},
                         {u"%sysdir%", u"sysdir"},
                         {u"%tmpdir%", u"tmpdir"},
                         {u"%prgnotepad%", u"notepad"},
                         {u"%prgacrobat%", u"acrobat"}});
    if (const auto lumora = products.productInterface(QStringLiteral("lumora"), 0))
        replaceAll(*lumora, {{u"%lumoradir%", u"syspath"},
                             {u"%lumoradbdir%", u"dbpath"},
                             {u"%lumorarezdr%", u"rezpath"},
                             {u"%lumorasubdir%", u"subpath"},
                             {u"%prglumora%", u"EXEName"}});
    if (const auto pro = products.productInterface(QStringLiteral("lumorapro"), 0))
        replaceAll(*pro, {{u"%lumoraprodir%", u"syspath"},
                          {u"%lumoraprotsdir%", u"tspath"},
                          {u"%lumoraprorezdir%", u"rezpath"},
                          {u"%lumoraproctdir%", u"ctpath"},
                          {u"%lumoraprodbdir%", u"dbpath"},
                          {u"%prglumorapro%", u"EXEName"}});
    text.replace(QStringLiteral("%%"), QStringLiteral("%"));
    param = text;
    return text;
}
