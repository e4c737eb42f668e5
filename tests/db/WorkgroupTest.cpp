#include "DbFixture.h"

#include "db/Workgroup.h"

#include <QFile>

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

} // namespace
