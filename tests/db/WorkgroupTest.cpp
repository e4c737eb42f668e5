#include "DbFixture.h"

#include "db/SqliteHandle.h"
#include "db/Workgroup.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "support/PipeWatchdog.h"
#include "support/ProcessReads.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// An account that matched once is not derived again within the process; these show that what the
// check answers stays the same.
class WorkgroupTest : public DbFixture {
protected:
    void SetUp() override { build(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")); }

    QString wg() const { return root.native(DbBuilder::workgroupPath()); }

    bool opens(const QString& user, const QString& password) {
        Connection other;
        return faultOf([&] {
                   other.open(QString::fromLatin1(dbPath), user, password, DbBuilder::workgroupPath());
               }) == 0 &&
               other.state() == Connection::Open;
    }

    const Account second{QStringLiteral("zweiter"), QStringLiteral("Kennwort-2")};
};

TEST_F(WorkgroupTest, AnAcceptedAccountLetsNoOtherPasswordOrUserIn) {
    Workgroup::addAccount(wg(), second);
    ASSERT_TRUE(Workgroup::verify(wg(), account.user, account.password));
    struct Case {
        const char* what;
        QString user, password;
    } refused[] = {
        {"password with one more character", account.user, account.password + u'x'},
        {"password one character short", account.user, account.password.chopped(1)},
        {"password in other case", account.user, account.password.toUpper()},
        {"empty password", account.user, QString()},
        {"the other account's password", account.user, second.password},
        {"the other user with this password", second.user, account.password},
        {"unknown user", QStringLiteral("dritter"), account.password},
    };
    // Twice each: a refusal is not remembered as anything else either.
    for (int round = 0; round < 2; ++round) {
        for (const Case& c : refused) {
            EXPECT_FALSE(Workgroup::verify(wg(), c.user, c.password)) << c.what << ", round " << round;
            EXPECT_FALSE(opens(c.user, c.password)) << c.what << ", round " << round;
        }
        EXPECT_TRUE(Workgroup::verify(wg(), account.user, account.password));
        EXPECT_TRUE(Workgroup::verify(wg(), account.user.toUpper(), account.password));
        EXPECT_TRUE(opens(second.user, second.password));
    }
}

TEST_F(WorkgroupTest, AChangedWorkgroupFileIsCheckedAgain) {
    ASSERT_TRUE(opens(account.user, account.password));
    ASSERT_TRUE(Workgroup::verify(wg(), account.user, account.password));

    // The account's password changed: the old one no longer opens, the new one does.
    const Account changed{account.user, QStringLiteral("neues Kennwort")};
    Workgroup::addAccount(wg(), changed);
    EXPECT_FALSE(Workgroup::verify(wg(), account.user, account.password));
    EXPECT_FALSE(opens(account.user, account.password));
    EXPECT_TRUE(opens(changed.user, changed.password));

    // And back: the first password opens again, the second no longer.
    Workgroup::addAccount(wg(), account);
    EXPECT_TRUE(opens(account.user, account.password));
    EXPECT_FALSE(opens(changed.user, changed.password));

    // A new workgroup file at the same place without the account.
    Workgroup::create(wg(), {second});
    EXPECT_FALSE(Workgroup::verify(wg(), account.user, account.password));
    EXPECT_FALSE(opens(account.user, account.password));
    EXPECT_TRUE(opens(second.user, second.password));

    // The same file elsewhere holds the same accounts; no file holds none.
    const QString copy = root.native(QStringLiteral("C:\\Kopie\\system.mdw"));
    root.makeDir(QStringLiteral("C:\\Kopie"));
    ASSERT_TRUE(QFile::copy(wg(), copy));
    EXPECT_TRUE(Workgroup::verify(copy, second.user, second.password));
    ASSERT_TRUE(QFile::remove(wg()));
    EXPECT_FALSE(Workgroup::verify(wg(), second.user, second.password));
    EXPECT_FALSE(opens(second.user, second.password));
    // A file that is no workgroup file.
    root.writeFile(DbBuilder::workgroupPath(), QByteArray(4096, 'x'));
    EXPECT_FALSE(Workgroup::verify(wg(), second.user, second.password));
}

// A workgroup file in WAL mode whose change still lies in its `-wal` (a writer keeps it open, so
// nothing is checkpointed into the file): the file itself is as it was, yet its accounts changed, and
// the account is checked again.
TEST_F(WorkgroupTest, AChangeThatLiesInTheWalIsCheckedAgain) {
    SqliteHandle::open(wg())->run("PRAGMA journal_mode = WAL");
    ASSERT_TRUE(Workgroup::verify(wg(), account.user, account.password));
    QFile file(wg());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    const auto writer = SqliteHandle::open(wg());
    const Account changed{account.user, QStringLiteral("neues Kennwort")};
    Workgroup::addAccount(wg(), changed);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_EQ(file.readAll(), before) << "the change reached the file itself";
    EXPECT_FALSE(Workgroup::verify(wg(), account.user, account.password));
    EXPECT_TRUE(Workgroup::verify(wg(), changed.user, changed.password));
}

// Where the file's status tells nothing (a change in place keeps its size and inode, and a coarse clock
// may give it the same times), the change counter in the database's header tells the change: the
// account's new password is checked in full, and the old one no longer lets in. The times are held
// the same through the status seam, for the first file and for every state after it.
TEST_F(WorkgroupTest, AChangeOnlyTheHeadersCounterTellsIsCheckedAgain) {
    struct HeldTimes {
        HeldTimes() {
            Workgroup::setStatusHook([this](struct stat& status) {
                if (!first) {
                    first = status;
                } else {
                    status.st_mtim = first->st_mtim;
                    status.st_ctim = first->st_ctim;
                }
            });
        }
        ~HeldTimes() { Workgroup::setStatusHook({}); }
        std::optional<struct stat> first;
    } held;
    const auto status = [&] {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(wg()).constData(), &st), 0);
        return st;
    };
    const auto counter = [&] {
        QFile file(wg());
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.read(28).mid(24);
    };
    // Remembered: the password opens and is then taken from memory.
    ASSERT_TRUE(opens(account.user, account.password));
    ASSERT_TRUE(Workgroup::verify(wg(), account.user, account.password));
    ASSERT_TRUE(held.first);
    const struct stat before = status();
    const QByteArray counterBefore = counter();

    const Account changed{account.user, QStringLiteral("ein anderes")};
    Workgroup::addAccount(wg(), changed);
    const struct stat after = status();
    ASSERT_EQ(after.st_dev, before.st_dev);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mode, before.st_mode);
    ASSERT_FALSE(QFile::exists(wg() + "-wal"));
    ASSERT_NE(counter(), counterBefore);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(Workgroup::verify(wg(), account.user, account.password));
        EXPECT_FALSE(opens(account.user, account.password));
        EXPECT_TRUE(Workgroup::verify(wg(), changed.user, changed.password));
    }
}

// A workgroup file that does not let the account in says why, and the fault is the workgroup file's:
// the connection names it as the file it failed at. A watchdog releases a check that waits on a pipe.
TEST_F(WorkgroupTest, AWorkgroupFileThatLetsNoOneInNamesItsCause) {
    const QString folder = QStringLiteral("C:\\Gruppen\\");
    root.makeDir(folder);
    const auto native = [&](const char* name) { return root.native(folder + QLatin1String(name)); };
    ASSERT_TRUE(QFile::copy(wg(), native("kopie.mdw")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(native("rohr.mdw")).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(native("ordner.mdw")));
    root.writeFile(folder + "text.mdw", QByteArray(4096, 'x'));
    DbBuilder::createDatabase(folder + "ohnekonten.mdw", QStringLiteral("CREATE TABLE t (id INTEGER)"));
    const struct Case {
        const char* what;
        const char* file;
        QString password;
        int cause;
    } cases[] = {
        {"a password that does not match", "kopie.mdw", account.password + "x", Cause::kAccountRefused},
        {"a pipe", "rohr.mdw", account.password, Cause::kNoRegularFile},
        {"a folder", "ordner.mdw", account.password, EISDIR},
        {"missing", "fehlt.mdw", account.password, Cause::kMissing},
        {"no database", "text.mdw", account.password, Cause::kNotADatabase},
        {"a database without accounts", "ohnekonten.mdw", account.password, Cause::kEngine},
    };
    PipeWatchdog watchdog(native("rohr.mdw"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Connection other;
        std::optional<RuntimeError> fault;
        try {
            other.open(QString::fromLatin1(dbPath), account.user, c.password, folder + QLatin1String(c.file));
        } catch (const RuntimeError& e) {
            fault = e;
        }
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->number(), RuntimeError::DatabaseError);
        EXPECT_EQ(fault->systemError(), c.cause) << fault->description().toStdString();
        EXPECT_EQ(other.failedFile(), folder + QLatin1String(c.file));
        EXPECT_FALSE(other.isOpen());
    }
    EXPECT_FALSE(watchdog.stop()) << "a check waited on the pipe";
}

// The account of a workgroup file grown to 16 GiB (its end a hole, beyond the pages SQLite keeps) is
// checked by reading no more of it than of the file before it grew: what is counted is the bytes
// read. A check that reads on far past that ends the test.
TEST_F(WorkgroupTest, AHugeSparseWorkgroupFileIsNotReadWhole) {
    const QString copy = root.native(QStringLiteral("C:\\Kopie\\system.mdw"));
    root.makeDir(QStringLiteral("C:\\Kopie"));
    ASSERT_TRUE(QFile::copy(wg(), copy));
    constexpr qint64 kBound = qint64(256) << 20;
    const auto bytesReadChecking = [&] {
        ReadsWatchdog watchdog(kBound);
        EXPECT_TRUE(Workgroup::verify(copy, account.user, account.password));
        return watchdog.read();
    };
    const qint64 small = bytesReadChecking();
    ASSERT_GT(small, 0);
    ASSERT_EQ(::truncate(QFile::encodeName(copy).constData(), qint64(16) << 30), 0);
    const qint64 huge = bytesReadChecking();
    EXPECT_LE(huge, small + 64 * 1024) << "the grown file: " << huge << " bytes, before: " << small;
}

} // namespace
