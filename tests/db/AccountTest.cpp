#include "db/Account.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/RuntimeError.h"
#include "support/OddFiles.h"
#include "support/ProcessState.h"
#include "support/TreeContents.h"
#include "support/WatchedProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

unsigned modeOf(const QString& path) {
    struct stat info;
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the process's umask for the lifetime of the object.
class Umask {
public:
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }

private:
    mode_t m_old;
};

class AccountTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QString path = dir.filePath("account");
    const Account account{"U123456", "P654321"};
};

} // namespace

TEST_F(AccountTest, AFileForItsOwnerOnlyWhateverTheUmask) {
    for (const mode_t mask : {mode_t(0), mode_t(022), mode_t(0277)}) {
        SCOPED_TRACE(mask);
        const Umask umask(mask);
        QFile::remove(path);
        account.save(path);
        EXPECT_EQ(modeOf(path), 0600u);
        const Account read = Account::load(path);
        EXPECT_EQ(read.user, account.user);
        EXPECT_EQ(read.password, account.password);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"account"}); // no temporary left
    }
}

TEST_F(AccountTest, ANewSecretNeverGoesIntoAnOldFileOthersCouldRead) {
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("alt\nGEHEIM1\n");
    old.close();
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                QFile::ReadOther));
    // Another reader opened the old, readable file before the new account was written.
    QFile reader(path);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    account.save(path);
    EXPECT_FALSE(reader.readAll().contains(account.password.toUtf8()));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Account::load(path).password, account.password);
}

TEST_F(AccountTest, AFailedSaveRaisesAndLeavesNoTemporaryFile) {
    // A folder stands where the file should go.
    ASSERT_TRUE(QDir().mkpath(path + "/inhalt"));
    EXPECT_THROW(account.save(path), RuntimeError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{});
    EXPECT_THROW(account.save(dir.filePath("fehlt/account")), RuntimeError);
}

TEST_F(AccountTest, TellsWhenOthersMayReadTheFile) {
    account.save(path);
    const struct {
        unsigned mode;
        std::optional<unsigned> reported;
    } cases[] = {
        {0600, std::nullopt}, {0400, std::nullopt}, {0620, std::nullopt}, // others may not read
        {0640, 0640},         {0604, 0604},         {0644, 0644},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
        EXPECT_EQ(Account::readableByOthers(path), c.reported) << std::oct << c.mode;
    }
    EXPECT_EQ(Account::readableByOthers(dir.filePath("fehlt")), std::nullopt);
    EXPECT_EQ(Account::readableByOthers(dir.path()), std::nullopt);
}

// The account file is an entry of its folder: a link there is replaced by the new file, not written
// through, and a folder on a CD takes no file (the save raises, and nothing is made there).
TEST_F(AccountTest, TheFileIsAnEntryOfItsFolderThatACdNeverTakes) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir elsewhere;
    const QString other = elsewhere.filePath("account");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("fremd\nALT\n");
    file.close();
    ASSERT_TRUE(QFile::link(other, path));
    account.save(path);
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(Account::load(path).password, account.password);
    EXPECT_EQ(Account::load(other).password, "ALT");

    cdDrives.set(QFile::encodeName(elsewhere.path()));
    const QStringList before = treeContents(elsewhere.path());
    EXPECT_THROW(account.save(other), RuntimeError);
    EXPECT_EQ(treeContents(elsewhere.path()), before);
}

// An account file that is no regular file of bounded size (a pipe with or without a writer, a link to a
// device of endless zeros, a folder, a file beyond the bound) gives no account and says why; nothing
// waits or reads without end. In a process of its own with a watchdog and little memory to spare.
TEST_F(AccountTest, AFileThatCannotBeReadGivesNoAccountAndWhy) {
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        OddFiles odd;
        for (const OddFiles::Kind& kind : odd.kinds(Account::kMaxBytes)) {
            QFile::remove(path);
            QDir(path).removeRecursively();
            int cause = 0;
            if (!kind.make(path))
                faults << QStringLiteral("%1: not made").arg(kind.what);
            else if (Account::load(path, &cause).isValid() || cause != kind.cause)
                faults << QStringLiteral("%1: \"%2\"").arg(kind.what, Cause::text(cause));
        }
        account.save(path + "2");
        int cause = -1;
        if (Account::load(path + "2", &cause).password != account.password || cause != 0)
            faults << "a file as saved: \"" + Cause::text(cause) + "\"";
    });
}

// An account whose file would be larger than load reads is not written: the save raises with that
// cause, and the earlier file stays as it was, readable; one that fills the bound exactly is kept
// and reads back.
TEST_F(AccountTest, AnAccountLargerThanTheReaderReadsIsRefusedAndTheEarlierFileStays) {
    const qint64 lines = account.user.size() + 2; // the user's line, and the password's line end
    const struct Case {
        const char* what;
        qint64 fileBytes;
        bool kept;
    } cases[] = {
        {"one byte beyond the bound", Account::kMaxBytes + 1, false},
        {"far beyond the bound", 4 * Account::kMaxBytes, false},
        {"at the bound", Account::kMaxBytes, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        account.save(path);
        const Account large{account.user, QString(c.fileBytes - lines, u'k')};
        if (c.kept) {
            large.save(path);
            EXPECT_EQ(QFileInfo(path).size(), c.fileBytes);
            EXPECT_EQ(Account::load(path).password, large.password);
            continue;
        }
        try {
            large.save(path);
            ADD_FAILURE() << "saved";
        } catch (const RuntimeError& refused) {
            EXPECT_EQ(refused.systemError(), Cause::kPastReadBound);
            EXPECT_TRUE(refused.description().contains(Cause::text(Cause::kPastReadBound)))
                << refused.description().toStdString();
        }
        int cause = -1;
        const Account read = Account::load(path, &cause);
        EXPECT_EQ(cause, 0);
        EXPECT_EQ(read.user, account.user);
        EXPECT_EQ(read.password, account.password);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"account"});
    }
}
