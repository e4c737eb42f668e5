#include "platform/Cause.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cerrno>

#include <sys/stat.h>

namespace {

// Sets a lookup for a test and puts back the one before.
class Lookup {
public:
    explicit Lookup(Cause::TextLookup lookup) : m_before(Cause::setTextLookup(lookup)) {}
    ~Lookup() { Cause::setTextLookup(m_before); }
    Lookup(const Lookup&) = delete;
    Lookup& operator=(const Lookup&) = delete;

private:
    Cause::TextLookup m_before;
};

// A string table of the test's own: each text names its number; 5939 is missing.
QString numbered(int id) {
    return id == 5939 ? QString() : QStringLiteral("<%1>").arg(id);
}

} // namespace

// The program's own causes lie beyond every error number of the system, and no two share a number or
// a text.
TEST(Cause, TheProgramsOwnCausesAreDistinctAndBeyondTheSystems) {
    QSet<int> numbers;
    QSet<int> texts;
    for (const int own : Cause::kOwn) {
        SCOPED_TRACE(own);
        EXPECT_GE(own, Cause::kFirstOwn);
        EXPECT_FALSE(numbers.contains(own));
        numbers.insert(own);
        const int id = Cause::textId(own);
        EXPECT_NE(id, 0);
        EXPECT_FALSE(texts.contains(id));
        texts.insert(id);
    }
}

// The one mapping of an entry's kind to the cause it is refused with, opened as a file and as a folder.
TEST(Cause, AnEntrysKindNamesItsCause) {
    const struct {
        const char* what;
        mode_t mode;
        int asFile;
        int asFolder;
    } kinds[] = {
        {"a regular file", S_IFREG | 0644, 0, ENOTDIR},
        {"a folder", S_IFDIR | 0755, EISDIR, 0},
        {"a link", S_IFLNK | 0777, ELOOP, ELOOP},
        {"a pipe", S_IFIFO | 0644, Cause::kNoRegularFile, ENOTDIR},
        {"a socket", S_IFSOCK | 0755, Cause::kNoRegularFile, ENOTDIR},
        {"a character device", S_IFCHR | 0666, Cause::kNoRegularFile, ENOTDIR},
        {"a block device", S_IFBLK | 0660, Cause::kNoRegularFile, ENOTDIR},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        EXPECT_EQ(Cause::ofKind(kind.mode), kind.asFile);
        EXPECT_EQ(Cause::ofKind(kind.mode, Cause::OpenedAs::File), kind.asFile);
        EXPECT_EQ(Cause::ofKind(kind.mode, Cause::OpenedAs::Folder), kind.asFolder);
    }
}

// With a lookup, a cause with a text of its own is named by it (where the table lacks it, as without
// one), any other error number of the system by 5926 and the system's text. Without a lookup (a
// program without the string table), the system's text and the number of a cause of the program's own.
TEST(Cause, ACauseIsNamedByItsTextOrTheSystemsOrItsNumber) {
    const struct {
        const char* what;
        int cause;
        QString named;   // with the lookup
        QString unnamed; // without one
    } cases[] = {
        {"an own cause", Cause::kNoRegularFile, "<5928>", "cause 4096"},
        {"an own cause without its text in the table", Cause::kNoZipLibrary, "cause 4107", "cause 4107"},
        {"a refused link", ELOOP, "<5942>", "Too many levels of symbolic links"},
        {"a folder", EISDIR, "<5940>", "Is a directory"},
        {"a full disk", ENOSPC, "<5921>", "No space left on device"},
        {"a quota", EDQUOT, "<5921>", "Disk quota exceeded"},
        {"a lock the file system refuses", ENOLCK, "<5943>", "No locks available"},
        {"another error number", ECHILD, "<5926> No child processes", "No child processes"},
        {"no error number", 3999, "<5926> error 3999", "error 3999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            const Lookup lookup(&numbered);
            EXPECT_EQ(Cause::text(c.cause), c.named);
        }
        const Lookup none(nullptr);
        EXPECT_EQ(Cause::text(c.cause), c.unnamed);
    }
}
