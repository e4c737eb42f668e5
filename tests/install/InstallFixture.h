#pragma once

#include "builders/DbBuilder.h"
#include "builders/PackBuilder.h"
#include "builders/ProductsBuilder.h"
#include "builders/TestRoot.h"
#include "core/DbAccount.h"
#include "core/clsDatabase.h"
#include "core/clsRegistry.h"
#include "core/clsUpdLog.h"
#include "install/IInstallWindow.h"
#include "install/clsUnPackGeneric.h"
#include "install/clsUpdInstall.h"
#include "platform/ProcessLauncher.h"
#include "products/clsTalvoProduct.h"
#include "support/TestApp.h"

#include <QStringList>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

// The program-wide log as the installation hands it over: a real install log whose text lines are
// also collected here, as the log writes them.
class LinesLog : public clsUpdLog {
public:
    void log(const QString& txt, bool datetime = true, bool newline = true) override {
        lines.append(shown(txt));
        clsUpdLog::log(txt, datetime, newline);
    }
    QStringList lines;
};

// The installation window: records what the engine tells it and cancels on request.
class RecordingWindow : public IInstallWindow {
public:
    void percentDone(qint16 percent, bool& Cancel) override {
        percents.append(percent);
        calls.append(QStringLiteral("percentDone %1").arg(percent));
        Cancel = percents.size() == cancelAtEvent;
        if (onPercent)
            onPercent();
    }
    void showWaitForApp() override { calls.append(QStringLiteral("show")); }
    void hideWaitForApp() override { calls.append(QStringLiteral("hide")); }
    void ende() override {
        calls.append(QStringLiteral("ende"));
        if (onEnde)
            onEnde();
    }

    QList<int> percents;
    QStringList calls;
    int cancelAtEvent = 0; // the number of the event (from 1) that answers Cancel
    std::function<void()> onEnde;
    std::function<void()> onPercent;
};

// Records what would be started; programs whose native path ends in one of `failing` do not start.
class RecordingLauncher : public ProcessLauncher {
public:
    qint64 startDetached(const QString& program, const QStringList& arguments, int* error) override {
        started.append(program + u'|' + arguments.join(u'|'));
        for (const QString& f : failing) {
            if (program.endsWith(f)) {
                if (error)
                    *error = ENOENT;
                return 0;
            }
        }
        return 4711;
    }
    bool runAndWait(const QString& program, const QStringList& arguments, int* error) override {
        return startDetached(program, arguments, error) != 0;
    }
    QStringList started;
    QStringList failing;
};

// A machine with the program, Fontel 1.1 and Orbel 3, an install-log database and an update-pack
// folder; packs are opened with the program's account.
class InstallFixture : public ::testing::Test {
protected:
    static constexpr const char16_t* kKey = u"SOFTWARE\\TalvoSysteme\\TalvoUpdate";
    static constexpr const char16_t* kInstallDb = u"C:\\Programme\\TalvoUpdate\\install.mdb";

    void SetUp() override {
        ensureCoreApplication();
        ProductsBuilder::installProgram(root);
        ProductsBuilder::installFontel(root, 1, 1);
        ProductsBuilder::installOrbel3(root);
        installMore();
        DbBuilder::createDatabase(QString::fromUtf16(kInstallDb),
                                  DbBuilder::schema(QStringLiteral("installlog")));
        root.makeDir("C:\\Packs");
        const clsRegistry reg;
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, QString::fromUtf16(kKey), "installdb",
                                      1, QString::fromUtf16(kInstallDb))
                        .stored());
        EXPECT_TRUE(reg.WriteRegistry(clsRegistry::HKEY_LOCAL_MACHINE, QString::fromUtf16(kKey), "updpack", 1,
                                      "C:\\Packs")
                        .stored());
        ProcessLauncher::setInstance(launcher);
        logger = std::make_shared<LinesLog>();
        products->availableInterfaces();
    }
    void TearDown() override { ProcessLauncher::setInstance(nullptr); }
    // Further products, installed before the registry detects them.
    virtual void installMore() {}

    std::shared_ptr<clsUnPackGeneric> open(const PackBuilder& builder) {
        builder.writeDatabase(QStringLiteral("C:\\Packs\\pack%1.mdb").arg(++packs));
        auto pack = std::make_shared<clsUnPackGeneric>();
        EXPECT_TRUE(pack->openP(QStringLiteral("C:\\Packs\\pack%1.mdb").arg(packs), DbAccount::dbUser(),
                                DbAccount::dbPassword(), DbAccount::sysdbPath()));
        return pack;
    }

    qint16 install(const PackBuilder& builder, bool withWindow = true) {
        return engine.execute(open(builder), products, 0, withWindow ? &window : nullptr, logger);
    }

    // The install log's rows as "family version|update|updversion|lng|Status", in insertion order.
    QStringList installed() {
        clsDatabase db;
        EXPECT_TRUE(db.open_db(QString::fromUtf16(kInstallDb), DbAccount::dbUser(), DbAccount::dbPassword(),
                               DbAccount::sysdbPath()));
        const RowSetPtr rs =
            db.execute("SELECT a.name || ' ' || a.version || '|' || i.updname || '|' || i.version || '|' || "
                       "i.lng || '|' || i.Status AS r FROM installed i JOIN anwendung a ON "
                       "a.anwendung_id = i.anwendung_id ORDER BY i.rowid");
        QStringList rows;
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            rows << rs->value(u"r").toText();
        return rows;
    }

    // The rows of one update.
    QStringList installedOf(const QString& updname) {
        QStringList rows;
        for (const QString& row : installed())
            if (row.section(u'|', 1, 1) == updname)
                rows << row;
        return rows;
    }

    // The lines logged from the given one on.
    QStringList linesFrom(const QString& first) const {
        const qsizetype at = logger->lines.indexOf(first);
        return at < 0 ? QStringList() : logger->lines.mid(at);
    }

    TestRoot root;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<clsTalvoProduct> products = std::make_shared<clsTalvoProduct>();
    std::shared_ptr<LinesLog> logger;
    RecordingWindow window;
    clsUpdInstall engine;
    int packs = 0;
};

// An action with its parameter rows.
inline PackBuilder::Action action(const QString& name, QList<QPair<QString, QString>> parameters) {
    return {name, std::move(parameters)};
}

// A content item for the given products with one file.
inline PackBuilder::Item item(qint32 id, const QStringList& targets, QList<PackBuilder::Action> actions,
                              const QString& dateiname = QStringLiteral("readme.txt"),
                              const QByteArray& file = QByteArray("Inhalt")) {
    PackBuilder::Item i;
    i.id = id;
    i.name = QStringLiteral("Item %1").arg(id);
    i.dateiname = dateiname;
    i.file = file;
    i.products = targets;
    i.actions = std::move(actions);
    return i;
}

// A pack of update version 3 in German with these items.
inline PackBuilder pack(const QString& name, const QList<PackBuilder::Item>& items) {
    PackBuilder b;
    b.info(name, 3, 1);
    for (const PackBuilder::Item& i : items)
        b.item(i);
    return b;
}
