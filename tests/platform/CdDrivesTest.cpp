#include "platform/CdDrives.h"
#include "platform/DiskWrite.h"
#include "support/BindMount.h"
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tells whether a mount was made or removed since it was asked last, as the kernel's mount table
// tells poll.
class MountWatch {
public:
    MountWatch() : m_fd(::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC)) {}
    ~MountWatch() { ::close(m_fd); }
    MountWatch(const MountWatch&) = delete;
    MountWatch& operator=(const MountWatch&) = delete;

    bool changed() {
        pollfd table{m_fd, POLLPRI, 0};
        return ::poll(&table, 1, 0) > 0 && (table.revents & (POLLPRI | POLLERR)) != 0;
    }

private:
    const int m_fd;
};

CdDrives::Identity identityOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

TEST(CdDrives, AMountTableGivesEachMountsDeviceFolderPlaceAndType) {
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "36 22 11:0 / /media/cd\\040rom ro master:2 shared:3 - iso9660 /dev/sr0 ro\n"
                             "37 22 8:1 /srv/cd/sub /mnt/teil rw - ext4 /dev/sda1 rw\n"
                             "38 22 0:5 / /x\\134y rw - udf /dev/sr1 ro\n"
                             "kaputt\n"
                             "39 22 8:1 / /ohne-typ rw -\n"
                             "\n";
    const QList<CdDrives::Mount> mounts = CdDrives::parseMountTable(table);
    ASSERT_EQ(mounts.size(), 4);
    EXPECT_EQ(mounts[0].device, "8:1");
    EXPECT_EQ(mounts[0].point, "/");
    EXPECT_EQ(mounts[0].type, "ext4");
    EXPECT_EQ(mounts[1].point, "/media/cd rom");
    EXPECT_EQ(mounts[1].type, "iso9660");
    EXPECT_EQ(mounts[2].root, "/srv/cd/sub");
    EXPECT_EQ(mounts[2].point, "/mnt/teil");
    EXPECT_EQ(mounts[3].point, "/x\\y");
    EXPECT_EQ(mounts[3].type, "udf");
}

// A mount point's octal escapes are decoded where the kernel writes them, one byte each from "\000"
// to "\377"; anything else that follows a backslash is kept as written, the backslash too, so no
// escape's text appears in a point where the table held none.
TEST(CdDrives, AMountPointDecodesOnlyTheEscapesTheKernelWrites) {
    const struct Case {
        const char* what;
        QByteArray field;
        QByteArray point; // its bytes
    } cases[] = {
        {"a blank", "/a\\040b", "/a b"},
        {"a tab", "/a\\011b", "/a\tb"},
        {"a line feed", "/a\\012b", "/a\nb"},
        {"a backslash", "/a\\134b", "/a\\b"},
        {"the lowest byte", "/a\\000b", QByteArray("/a\0b", 4)},
        {"the highest byte", "/a\\377b",
         "/a\xff"
         "b"},
        {"a number beyond a byte", "/a\\400b", "/a\\400b"},
        {"a number beyond a byte before the digits of a blank", "/a\\534040", "/a\\534040"},
        {"no octal digit", "/a\\9", "/a\\9"},
        {"an eight among the digits", "/a\\048b", "/a\\048b"},
        {"two digits at the end", "/a\\04", "/a\\04"},
        {"a backslash at the end", "/a\\", "/a\\"},
        {"a backslash before an escape", "/a\\\\040", "/a\\ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<CdDrives::Mount> mounts =
            CdDrives::parseMountTable("36 22 11:0 / " + c.field + " ro - iso9660 /dev/sr0 ro\n");
        ASSERT_EQ(mounts.size(), 1);
        EXPECT_EQ(mounts[0].point, QFile::decodeName(c.point));
    }
}

// The drives and their folders' identities are read once, and read again only when the mounts
// change, TALVO_CDROM changes, or a drive's folder that was missing appears: asking, and every write
// that asks, costs no reading of them.
TEST(CdDrives, TheDrivesAreReadAgainOnlyWhenTheyMayHaveChanged) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir place;
    const QString cd = place.filePath("cd");
    const QString later = place.filePath("spaeter");
    ASSERT_TRUE(QDir().mkpath(cd + "/sub"));
    ASSERT_TRUE(QDir().mkpath(place.filePath("c")));
    cdDrives.set(QFile::encodeName(cd + ":" + later));
    // Other processes of the machine may mount meanwhile: a run of writes during which the mount table
    // did not change counts.
    MountWatch mounts;
    bool quiet = false;
    for (int attempt = 0; attempt < 200 && !quiet; ++attempt) {
        mounts.changed();
        const quint64 before = CdDrives::known()->generation;
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(DiskWrite::writeWhole(place.filePath("c") + "/a.txt", "a"), 0);
            ASSERT_EQ(CdDrives::list().size(), 2);
        }
        const quint64 after = CdDrives::known()->generation;
        quiet = !mounts.changed();
        if (quiet) {
            EXPECT_EQ(after, before);
        }
    }
    if (!quiet)
        std::cout << "the machine's mounts kept changing: the writes' part is left out" << std::endl;
    const std::shared_ptr<const CdDrives::Known> known = CdDrives::known();
    EXPECT_EQ(known->identities[0], QList<CdDrives::Identity>{identityOf(cd)});
    EXPECT_TRUE(known->identities[1].isEmpty());

    // The missing drive's folder appears.
    ASSERT_TRUE(QDir().mkpath(later));
    EXPECT_GT(CdDrives::known()->generation, known->generation);
    EXPECT_EQ(CdDrives::known()->identities[1], QList<CdDrives::Identity>{identityOf(later)});

    // TALVO_CDROM changes.
    quint64 generation = CdDrives::known()->generation;
    cdDrives.set(QFile::encodeName(cd));
    EXPECT_GT(CdDrives::known()->generation, generation);
    EXPECT_EQ(CdDrives::list().size(), 1);

    // A mount: a part of the CD mounted elsewhere is known by its identity too.
    generation = CdDrives::known()->generation;
    const QString part = place.filePath("teil");
    ASSERT_TRUE(QDir().mkpath(part));
    BindMount mount(cd + "/sub", part);
    if (mount.mounted()) {
        EXPECT_GT(CdDrives::known()->generation, generation);
        EXPECT_EQ(CdDrives::known()->driveWithFolder(identityOf(part)), 0);
        EXPECT_EQ(CdDrives::known()->driveWithFolder(identityOf(cd + "/sub")), 0);
        EXPECT_EQ(CdDrives::known()->driveWithFolder(identityOf(place.filePath("c"))), -1);
    } else {
        std::cout << "the mount is left out: " << mount.whyNot().toStdString() << std::endl;
    }
}

// The questions about a path are answered from one reading: while a OneReading lives, this thread's
// questions get the drives as known when it was made (an inner one changes nothing), and afterwards
// a change is read again. The write door is not held: it judges by the drives as they are when it has
// opened its folder.
TEST(CdDrives, OneReadingAnswersTheQuestionsAboutAPathButNotTheDoors) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    QTemporaryDir place;
    const QString zwei = place.filePath("zwei");
    ASSERT_TRUE(QDir().mkpath(zwei));
    cdDrives.set(QFile::encodeName(place.filePath("eins")));
    quint64 held = 0;
    {
        const CdDrives::OneReading reading;
        held = CdDrives::known()->generation;
        cdDrives.set(QFile::encodeName(place.filePath("eins") + ":" + zwei));
        {
            const CdDrives::OneReading inner;
            EXPECT_EQ(CdDrives::known()->generation, held);
        }
        EXPECT_EQ(CdDrives::known()->generation, held);
        EXPECT_EQ(CdDrives::list().size(), 1);
        EXPECT_FALSE(CdDrives::reachesACd(zwei + "/neu.txt"));
        EXPECT_EQ(DiskWrite::writeWhole(zwei + "/neu.txt", "neu"), EROFS);
        EXPECT_FALSE(QFileInfo::exists(zwei + "/neu.txt"));
    }
    EXPECT_GT(CdDrives::known()->generation, held);
    EXPECT_EQ(CdDrives::list().size(), 2);
}
