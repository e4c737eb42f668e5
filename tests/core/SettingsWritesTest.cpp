#include "core/SettingsWrites.h"
#include "builders/TestRoot.h"
#include "core/AppInfo.h"
#include "platform/FileLock.h"
#include "support/FullDisk.h"
#include "support/LockHolder.h"
#include "support/ProcessState.h"
#include "support/RecordingLog.h"

#include <chrono>
#include <memory>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");
constexpr qint32 HKLM = clsRegistry::HKEY_LOCAL_MACHINE;

QString failedLine(const QString& arguments, const QString& cause) {
    return "TS - Novatrix.WriteRegistry(-2147483646, " + kKey + ", " + arguments +
           ") fehlgeschlagen: " + cause;
}

} // namespace

// A write that fails without a log keeps the lines it would have logged until a log takes them, in the
// order they came and once only; one given a log logs at once; one stored keeps nothing.
TEST(SettingsWrites, WhatFailsBeforeALogExistsIsLoggedOnceALogTakesIt) {
    TestRoot root;
    AppInfo::setTitle(QString()); // the log lines name the program by its built-in title
    ASSERT_TRUE(clsRegistry().WriteRegistry(HKLM, kKey, "alt", 1, "1").stored());
    SettingsWrites writes;
    RecordingLog early;
    {
        FullDisk disk(0, "registry.reg");
        EXPECT_FALSE(writes.write(HKLM, kKey, "lng", 4, 1).stored());
        EXPECT_FALSE(writes.write(HKLM, kKey, "sysdb", 1, "C:\\s.mdw", &early).stored());
        EXPECT_FALSE(writes.write(HKLM, kKey, "installog", 1, "C:\\n.log").stored());
    }
    EXPECT_TRUE(writes.write(HKLM, kKey, "server", 1, "host").stored());
    const QString noSpace =
        "Einstellungsdatei \"" + root.registryFile() + "\" nicht geschrieben: No space left on device";
    EXPECT_EQ(early.lines,
              (QStringList{"TS - Novatrix.WriteRegistry(-2147483646, " + kKey + ", sysdb, 1, C:\\s.mdw)",
                           failedLine("sysdb, 1, C:\\s.mdw", noSpace)}));
    RecordingLog log;
    writes.logKept(log);
    writes.logKept(log);
    EXPECT_EQ(log.lines,
              (QStringList{"TS - Novatrix.WriteRegistry(-2147483646, " + kKey + ", lng, 4, 1)",
                           failedLine("lng, 4, 1", noSpace),
                           "TS - Novatrix.WriteRegistry(-2147483646, " + kKey + ", installog, 1, C:\\n.log)",
                           failedLine("installog, 1, C:\\n.log", noSpace)}));
    QStringList failed;
    for (const SettingsWrites::Failure& f : writes.failures())
        failed << f.name + " = " + f.value;
    EXPECT_EQ(failed, (QStringList{"lng = 1", "sysdb = C:\\s.mdw", "installog = C:\\n.log"}));
    // Every write was tried: no line counts writes not tried.
    writes.logUntried("Main", &log);
    EXPECT_EQ(log.lines.size(), 4);
}

// Where another program holds the settings' lock, the first write waits it out and the writes after it
// are not tried: one wait in all (the lock tells of each, counted here), the others answering as the
// one that waited, without a line of their own. The lock holds for the whole series.
TEST(SettingsWrites, AfterAWriteThatWaitedOutAHeldLockTheRestAreNotTried) {
    TestRoot root;
    AppInfo::setTitle(QString()); // the log lines name the program by its built-in title
    ASSERT_TRUE(clsRegistry().WriteRegistry(HKLM, kKey, "alt", 1, "1").stored());
    const LockSeams seams(std::chrono::milliseconds(300));
    QStringList waits;
    FileLock::setHeldHook([&](const QString& file) { waits << file; });
    const QString lockFile = root.registryFile() + ".lock";
    {
        LockHolder holder(lockFile);
        ASSERT_TRUE(holder.holds());
        SettingsWrites writes;
        RecordingLog log;
        RegValue stored;
        stored.name = "md5";
        stored.type = RegValue::Dword;
        stored.bytes = QByteArray("\x01\x00\x00\x00", 4);
        const clsRegistry::WriteResult first = writes.write(HKLM, kKey, "lng", 4, 2, &log);
        const clsRegistry::WriteResult second = writes.write(HKLM, kKey, "sysdb", 1, "C:\\s.mdw", &log);
        const clsRegistry::WriteResult third = writes.writeValue(HKLM, kKey, stored, &log);
        EXPECT_TRUE(holder.stillHolds());
        EXPECT_EQ(waits, QStringList{lockFile});
        EXPECT_TRUE(first.heldByAnother());
        for (const clsRegistry::WriteResult& r : {second, third}) {
            EXPECT_EQ(r.error, first.error);
            EXPECT_EQ(r.cause, first.cause);
        }
        QStringList failed;
        for (const SettingsWrites::Failure& f : writes.failures())
            failed << QStringLiteral("%1 = %2 (%3)").arg(f.name, f.value, f.tried ? "tried" : "not tried");
        EXPECT_EQ(failed,
                  (QStringList{"lng = 2 (tried)", "sysdb = C:\\s.mdw (not tried)", "md5 = 1 (not tried)"}));
        EXPECT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();
        // The writes not tried are counted in one line, with the held file and its cause.
        writes.logUntried("SaveReg", &log);
        EXPECT_EQ(log.lines.mid(2),
                  QStringList{"TS - SaveReg: 2 weitere Einstellungen nicht geschrieben: " + first.cause});
    }
}

// A write handed no series joins the series of the live scope, so that the work the scope stands for
// waits for a held lock once. The scope shares its series: it lives on while the scope does though
// its owner let go, and goes with the last of them, after which no write reaches it. A nested scope's
// series is joined while it lives and gives the outer one back; outside any scope a joined write
// stands alone and waits on its own.
TEST(SettingsWrites, AScopesSeriesIsJoinedWhileTheScopeLivesAndLivesAsLongAsItIsHeld) {
    TestRoot root;
    AppInfo::setTitle(QString()); // the log lines name the program by its built-in title
    ASSERT_TRUE(clsRegistry().WriteRegistry(HKLM, kKey, "alt", 1, "1").stored());
    QStringList waits;
    const LockSeams seams(std::chrono::milliseconds(300));
    FileLock::setHeldHook([&waits](const QString& file) { waits << file; });
    LockHolder holder(root.registryFile() + ".lock");
    ASSERT_TRUE(holder.holds());
    const auto joinedWrite = [](const char* name) {
        return SettingsWrites::joined()->write(HKLM, kKey, name, 1, "1").heldByAnother();
    };
    EXPECT_EQ(SettingsWrites::current(), nullptr);
    auto installation = std::make_shared<SettingsWrites>();
    const std::weak_ptr<SettingsWrites> series = installation;
    {
        const SettingsWrites::Scope scope(installation);
        installation.reset();
        ASSERT_FALSE(series.expired());
        EXPECT_EQ(SettingsWrites::current(), series.lock());
        EXPECT_TRUE(joinedWrite("a"));
        {
            const SettingsWrites::Scope inner(std::make_shared<SettingsWrites>());
            EXPECT_NE(SettingsWrites::current(), series.lock());
            EXPECT_TRUE(joinedWrite("b"));
        }
        EXPECT_EQ(SettingsWrites::current(), series.lock());
        EXPECT_TRUE(joinedWrite("c"));
        EXPECT_EQ(waits.size(), 2);
        QStringList failed;
        for (const SettingsWrites::Failure& f : series.lock()->failures())
            failed << f.name + (f.tried ? " tried" : " not tried");
        EXPECT_EQ(failed, (QStringList{"a tried", "c not tried"}));
    }
    EXPECT_TRUE(series.expired());
    EXPECT_EQ(SettingsWrites::current(), nullptr);
    EXPECT_TRUE(joinedWrite("d"));
    EXPECT_TRUE(joinedWrite("e"));
    EXPECT_EQ(waits.size(), 4);
}
