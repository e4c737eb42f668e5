#include "platform/BoundedRead.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "support/OddFiles.h"
#include "support/WatchedProcess.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

constexpr qint64 kBound = 16;

class BoundedReadTest : public ::testing::Test {
protected:
    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        return path;
    }
    QTemporaryDir dir;
};

bool makeSocket(const QString& path) {
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    return sock >= 0 && ::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

// A regular file is read whole up to the bound. Anything else is unreadable with its cause, and costs neither
// a wait nor more than the bound: a pipe with or without a writer, a device of endless zeros, a folder, a
// socket, a file beyond the bound (by its size, or one whose size the system does not tell, as in /proc), a
// missing file. The cases run in a process of their own with a watchdog and little memory to spare.
TEST_F(BoundedReadTest, OnlyARegularFileUpToTheBoundIsRead) {
    expectNoFaultsInAWatchedProcess([&](QStringList& faults) {
        OddFiles odd;
        struct Case {
            QString what;
            QString path;
            std::optional<QByteArray> bytes;
            int error;
        };
        QList<Case> cases = {
            {"a small file", write("a.inf", "[update]"), QByteArray("[update]"), 0},
            {"a file exactly as large as the bound", write("b.inf", QByteArray(kBound, 'x')),
             QByteArray(kBound, 'x'), 0},
            {"an empty file", write("c.inf", ""), QByteArray(""), 0},
            {"a file one byte beyond the bound", write("d.inf", QByteArray(kBound + 1, 'x')), std::nullopt,
             Cause::kTooLarge},
            {"a sparse file far beyond the bound", dir.filePath("e.inf"), std::nullopt, Cause::kTooLarge},
            {"a file whose size the system does not tell, beyond the bound", "/proc/self/maps", std::nullopt,
             Cause::kTooLarge},
            {"a device of endless zeros", "/dev/zero", std::nullopt, Cause::kNoRegularFile},
            {"a socket", dir.filePath("sock"), std::nullopt, Cause::kNoRegularFile},
            {"a missing file", dir.filePath("fehlt.inf"), std::nullopt, ENOENT},
        };
        if (!OddFiles::sparseFile(cases[4].path, qint64(1) << 40) || !makeSocket(cases[7].path))
            faults << "a file could not be made";
        for (const OddFiles::Kind& kind : odd.kinds(kBound)) {
            const QString path = dir.filePath(QString::number(cases.size()));
            if (!kind.make(path))
                faults << QStringLiteral("%1 could not be made").arg(kind.what);
            cases.append({kind.what, path, std::nullopt, kind.cause});
        }
        const auto check = [&](const QString& what, const BoundedRead::Contents& read, const Case& c) {
            if (read.bytes != c.bytes || read.error != c.error)
                faults << QStringLiteral("%1: %2 bytes, error %3")
                              .arg(what)
                              .arg(read.bytes ? QString::number(read.bytes->size()) : QStringLiteral("no"))
                              .arg(read.error);
        };
        for (const Case& c : cases) {
            check(c.what + " read by its path", BoundedRead::read(c.path, kBound), c);
            // Opened for a reader in pieces: only a regular file, whatever its size.
            QFile pieces;
            const int opened = BoundedRead::open(c.path, pieces);
            const int expected = c.error == Cause::kTooLarge ? 0 : c.error;
            if (opened != expected || pieces.isOpen() != (expected == 0))
                faults << QStringLiteral("%1 opened: %2, not %3").arg(c.what).arg(opened).arg(expected);
            // Read from what the reader opened, judged as it was opened.
            if (opened == 0)
                check(c.what + " read as opened", BoundedRead::read(pieces, kBound), c);
        }
    });
}
