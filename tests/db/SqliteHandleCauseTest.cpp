#include "DbFixture.h"

#include "db/SqliteHandle.h"
#include "platform/Cause.h"
#include "support/BindMount.h"
#include "support/DamagedDb.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A string table of the test's own: each text names its number.
QString numbered(int id) {
    return QStringLiteral("<%1>").arg(id);
}

class SqliteHandleCauseTest : public DbFixture {
protected:
    void SetUp() override {
        build("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT(20));"
              "INSERT INTO t VALUES (1, 'a'), (2, 'b');");
        m_lookup = Cause::setTextLookup(&numbered);
    }
    void TearDown() override {
        cn.close();
        Cause::setTextLookup(m_lookup);
    }

    // The cause of the fault that writing a row into the database at `native` raises; -1 for none.
    static int causeOfWriting(const QString& native) {
        const std::optional<RuntimeError> fault = raised([&] {
            const auto db = SqliteHandle::open(native);
            db->run(QStringLiteral("INSERT INTO t (name) VALUES ('c')"));
        });
        return fault ? fault->systemError() : -1;
    }

    // Lets the user "nobody" write into the database whose folder and file root owns with the modes
    // given; ends the process, with 0 where the write failed with the denied access as its cause.
    [[noreturn]] void writeAsNobody(mode_t folderMode, mode_t fileMode) {
        ::alarm(60);
        const QString native = root.native(QString::fromLatin1(dbPath));
        const QString folder = QFileInfo(native).absolutePath();
        QStringList faults;
        if (::chmod(QFile::encodeName(folder).constData(), folderMode) != 0 ||
            ::chmod(QFile::encodeName(native).constData(), fileMode) != 0)
            faults << "modes not set";
        for (QString up = QFileInfo(folder).absolutePath(); up != root.dir() && up != "/";
             up = QFileInfo(up).absolutePath())
            ::chmod(QFile::encodeName(up).constData(), 0755);
        ::chmod(QFile::encodeName(root.dir()).constData(), 0755);
        if (!OtherUser::actAs(OtherUser::kNobody))
            faults << "user not changed";
        const int cause = causeOfWriting(native);
        if (cause != EACCES)
            faults << QStringLiteral("cause %1").arg(cause);
        std::fprintf(stderr, "%s\n", qPrintable(faults.join('\n')));
        if (faults.isEmpty())
            std::fprintf(stderr, "refused as nobody\n");
        std::_Exit(faults.isEmpty() ? 0 : 1);
    }

private:
    Cause::TextLookup m_lookup = nullptr;
};

} // namespace

// A database that cannot be looked at names the system's own cause of that, in the program's words:
// not there, a file in a folder's place on its path, a loop of links, a name too long, a folder.
TEST_F(SqliteHandleCauseTest, ADatabaseThatCannotBeLookedAtNamesTheSystemsCause) {
    root.writeFile("C:\\Daten\\datei", "keine Ordner");
    const QString loop = root.native("C:\\Daten\\schleife.mdb");
    ASSERT_TRUE(QFile::link(loop, loop));
    root.makeDir("C:\\Daten\\ordner.mdb");
    const struct Case {
        const char* what;
        QString path;
        int cause;
    } cases[] = {
        {"not there", root.native("C:\\Daten\\fehlt.mdb"), ENOENT},
        {"a file as a folder of its path", root.native("C:\\Daten\\datei") + "/x.mdb", ENOTDIR},
        {"a loop of links", loop, ELOOP},
        {"a name too long", root.native("C:\\Daten") + "/" + QString(300, u'n') + ".mdb", ENAMETOOLONG},
        {"a folder", root.native("C:\\Daten\\ordner.mdb"), EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Cause::ofPath(c.path), c.cause);
        for (const auto access : {SqliteHandle::Access::ReadOnly, SqliteHandle::Access::ReadWrite}) {
            const std::optional<RuntimeError> fault = raised([&] { SqliteHandle::open(c.path, access); });
            ASSERT_TRUE(fault);
            EXPECT_EQ(fault->systemError(), c.cause);
            if (c.cause != ENOENT) {
                EXPECT_TRUE(fault->description().contains(Cause::text(c.cause)))
                    << fault->description().toStdString();
            }
        }
    }
}

// What the engine reports takes the cause it stands for: a table that another statement of the same
// connection reads is locked in the program, not by another program; a damaged table is a damaged
// database; a write onto a read-only mount is refused by the read-only medium (where this process may
// mount one).
TEST_F(SqliteHandleCauseTest, TheEnginesFailuresTakeTheCauseTheyStandFor) {
    const QString native = root.native(QString::fromLatin1(dbPath));
    {
        const auto db = SqliteHandle::open(native);
        SqliteHandle::Statement reading(*db, QStringLiteral("SELECT id FROM t"));
        ASSERT_TRUE(reading.step());
        const std::optional<RuntimeError> fault = raised([&] { db->run(QStringLiteral("DROP TABLE t")); });
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->systemError(), Cause::kLockedInProgram) << fault->description().toStdString();
    }
    cn.close();
    {
        BindMount mount(QFileInfo(native).absolutePath(), QFileInfo(native).absolutePath(),
                        BindMount::Access::ReadOnly);
        if (mount.mounted())
            EXPECT_EQ(causeOfWriting(native), EROFS);
        else
            std::printf("read-only mount skipped: %s\n", qPrintable(mount.whyNot()));
    }
    DamagedDb::overTable("t").damage(native);
    const std::optional<RuntimeError> fault = raised([&] {
        const auto db = SqliteHandle::open(native, SqliteHandle::Access::ReadOnly);
        SqliteHandle::Statement reading(*db, QStringLiteral("SELECT name FROM t"));
        while (reading.step()) {
        }
    });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->systemError(), Cause::kDamagedDatabase) << fault->description().toStdString();
}

// A database that the user "nobody" may not write, as the file of another user (root) or in a folder
// of root's where its journal cannot be made: the write is refused with the denied access as its
// cause. A database in a folder that user may not enter is not missing but denied as well.
TEST_F(SqliteHandleCauseTest, ADatabaseThatTheUserMayNotWriteOrReachIsDeniedAccess) {
    if (const QString whyNot = OtherUser::whyNot(root.dir()); !whyNot.isEmpty())
        GTEST_SKIP() << whyNot.toStdString();
    cn.close();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(writeAsNobody(0777, 0644), ::testing::ExitedWithCode(0), "refused as nobody") << "the file";
    EXPECT_EXIT(writeAsNobody(0755, 0666), ::testing::ExitedWithCode(0), "refused as nobody") << "the folder";
    // Not enterable: its stat is refused already.
    EXPECT_EXIT(writeAsNobody(0700, 0666), ::testing::ExitedWithCode(0), "refused as nobody")
        << "a folder not to enter";
}
