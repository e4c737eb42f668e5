#include "platform/DiskWrite.h"
#include "support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using OtherUser::kNobody;

bool writeFile(const QString& path, const QByteArray& bytes, uid_t owner, mode_t mode) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() &&
           f.flush() && ::chown(QFile::encodeName(path).constData(), owner, owner) == 0 &&
           ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};
Owner ownerOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {uid_t(-1), gid_t(-1), 0};
    return {st.st_uid, st.st_gid, mode_t(st.st_mode & 07777)};
}

// Writes `bytes` into a file the way an archive library does: a file of its own beside the target,
// renamed over it.
bool renamedOver(const QString& target) {
    const QString beside = target + ".neu";
    return writeFile(beside, "Archiv", 0, 0644) &&
           ::rename(QFile::encodeName(beside).constData(), QFile::encodeName(target).constData()) == 0;
}

// A file of root's to copy from.
QString source() {
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("quelle.txt"));
    if (!QFile::exists(path))
        writeFile(path, "Quelle", 0, 0644);
    return path;
}

} // namespace

// A run as root in a folder another user owns (nobody, with the group nogroup) leaves nothing of root's
// there: every file or folder that the write door makes takes the folder's owner and group, a file put
// in place of another takes that file's owner, group and (where it is written anew) bits, and a file
// written in place keeps its own. So does a file that a library puts in place beside the door. A folder
// of root's keeps root's files root's.
TEST(DiskWriteOwnerTest, ARunAsRootLeavesEveryFileToItsFoldersOrItsOwnOwner) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const struct Case {
        const char* what;
        QString name;
        // Stood there before, with its owner and bits; none: nothing did.
        bool before;
        uid_t ownerBefore;
        mode_t modeBefore;
        std::function<int(const QString&)> write;
        bool folder; // it makes a folder
        mode_t mode; // the bits afterwards; 0: any
    } cases[] = {
        {"a file made and written", "neu.txt", false, 0, 0,
         [](const QString& path) {
             DiskWrite::File f;
             return f.open(path, DiskWrite::File::Mode::Truncate) && f.write("neu") && f.close() ? 0
                                                                                                 : f.error();
         },
         false, 0},
        {"a file made and appended to", "neu.log", false, 0, 0,
         [](const QString& path) { return DiskWrite::appendWhole(path, "Zeile\r\n"); }, false, 0},
        {"a file made new", "S10.k7s", false, 0, 0,
         [](const QString& path) {
             DiskWrite::File f;
             return f.open(path, DiskWrite::File::Mode::CreateNew) && f.write("K7") && f.close() ? 0
                                                                                                 : f.error();
         },
         false, 0},
        {"a file written whole", "ff.tmp", false, 0, 0,
         [](const QString& path) { return DiskWrite::writeWhole(path, "Clip"); }, false, 0},
        {"a copy made", "kopie.txt", false, 0, 0,
         [](const QString& path) { return DiskWrite::copyFile(source(), path); }, false, 0},
        {"a lock file made", "TalvoUpdate.lock", false, 0, 0,
         [](const QString& path) {
             const int fd = DiskWrite::openEntry(path, O_RDWR | O_CREAT, 0644, DiskWrite::Link::Refused,
                                                 DiskWrite::Writer::Root);
             const int error = fd < 0 ? errno : 0;
             if (fd >= 0)
                 ::close(fd);
             return error;
         },
         false, 0},
        {"a folder made", "Handbuch", false, 0, 0,
         [](const QString& path) { return DiskWrite::makeFolder(path, 0755); }, true, 0755},
        {"a user's file written whole", "fm.tmp", true, kNobody, 0640,
         [](const QString& path) { return DiskWrite::writeWhole(path, "Clip"); }, false, 0640},
        {"root's file written whole", "root.tmp", true, 0, 0604,
         [](const QString& path) { return DiskWrite::writeWhole(path, "Clip"); }, false, 0604},
        {"a user's file replaced by a copy", "handbuch.txt", true, kNobody, 0600,
         [](const QString& path) { return DiskWrite::copyWhole(source(), path); }, false, 0},
        {"a user's settings put in place", "registry.reg", true, kNobody, 0600,
         [](const QString& path) {
             DiskWrite::NewFile f(path, DiskWrite::Writer::Root);
             return f.open() && f.setPermissions(0600) && f.write("neu") &&
                            f.commit(DiskWrite::NewFile::Rename::Synced)
                        ? 0
                        : f.error();
         },
         false, 0600},
        {"root's file written in place", "alt.log", true, 0, 0644,
         [](const QString& path) { return DiskWrite::appendWhole(path, "Zeile\r\n"); }, false, 0644},
        {"a user's file put in place by a library", "TalvoUpdate.log.zip", true, kNobody, 0644,
         [](const QString& path) {
             return DiskWrite::keepingOwner(path, [&] { return renamedOver(path); }) ? 0 : EIO;
         },
         false, 0},
        {"a file made by a library", "neu.zip", false, 0, 0,
         [](const QString& path) {
             return DiskWrite::keepingOwner(path, [&] { return renamedOver(path); }) ? 0 : EIO;
         },
         false, 0},
    };
    for (const uid_t folderOwner : {kNobody, uid_t(0)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) +
                         (folderOwner == 0 ? " in root's folder" : " in nobody's folder"));
            QTemporaryDir dir;
            ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), folderOwner, folderOwner), 0);
            const QString path = dir.filePath(c.name);
            if (c.before) {
                ASSERT_TRUE(writeFile(path, "alt", c.ownerBefore, c.modeBefore));
            }
            ASSERT_EQ(c.write(path), 0);
            const Owner after = ownerOf(path);
            const uid_t owner = c.before ? c.ownerBefore : folderOwner;
            EXPECT_EQ(after.uid, owner);
            EXPECT_EQ(after.gid, gid_t(owner));
            if (c.mode != 0) {
                EXPECT_EQ(after.mode, c.mode);
            }
            EXPECT_EQ(QFileInfo(path).isDir(), c.folder);
            // Nothing else was left in the folder (a file written beside the target).
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{c.name});
        }
    }
}
