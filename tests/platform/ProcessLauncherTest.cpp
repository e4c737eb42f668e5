#include "platform/ProcessLauncher.h"
#include "support/TestApp.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <gtest/gtest.h>

namespace {

// A file in `dir` with `bytes`, executable by its owner where asked.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes, bool executable) {
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    if (executable)
        QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
    return path;
}

} // namespace

// A program the system does not run is told as not started, with the system's cause, whichever way it
// is started; one it runs is started and gets its argument.
TEST(ProcessLauncher, AProgramTheSystemDoesNotRunIsToldWithItsCause) {
    ensureCoreApplication();
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* what;
        QString program;
        int cause; // 0: it runs
    } cases[] = {
        {"a script", writeFile(dir, "run.sh", "#!/bin/sh\necho \"$1\" >> \"$0.ran\"\n", true), 0},
        {"a program that is not there", dir.filePath("missing"), ENOENT},
        {"a name found nowhere in PATH", "talvo-no-such-program", ENOENT},
        {"a file without its execute bit", writeFile(dir, "plain.sh", "#!/bin/sh\nexit 0\n", false), EACCES},
        {"a Windows program", writeFile(dir, "setup.exe", QByteArray("MZ\x90\0\3\0\0\0\4\0", 10), true),
         ENOEXEC},
        {"a folder", dir.path(), EACCES},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ran = c.program + ".ran";
        int error = -1;
        const qint64 pid = ProcessLauncher::instance().startDetached(c.program, {"detached"}, &error);
        EXPECT_EQ(pid > 0, c.cause == 0);
        EXPECT_EQ(error, c.cause);
        error = -1;
        EXPECT_EQ(ProcessLauncher::instance().runAndWait(c.program, {"waited"}, &error), c.cause == 0);
        EXPECT_EQ(error, c.cause);
        if (c.program.startsWith(u'/')) {
            EXPECT_EQ(ProcessLauncher::startDetachedExactly(QFile::encodeName(c.program), {"exactly"}),
                      c.cause == 0);
        }
        if (c.cause == 0) {
            // Each start ran it once; the waited one has ended by now.
            EXPECT_TRUE(waitUntil([&] {
                QFile f(ran);
                return f.open(QIODevice::ReadOnly) && f.readAll().split('\n').size() == 4;
            }));
        } else {
            EXPECT_FALSE(QFile::exists(ran));
        }
    }
}
