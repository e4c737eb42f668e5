#include "core/modDBextractFiles.h"
#include "builders/TestRoot.h"
#include "db/Column.h"
#include "db/RowSet.h"
#include "platform/Cause.h"
#include "platform/Cp1252.h"
#include "platform/RuntimeError.h"
#include "support/FullDisk.h"
#include "support/ProcessState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An in-memory row with one long binary field holding `stored` (Null when not given).
RowSetPtr fieldHolding(const std::optional<QByteArray>& stored) {
    auto rs = std::make_shared<RowSet>();
    rs->appendField(QStringLiteral("datei"), Column::LongVarBinary, 0, Column::Long | Column::MayBeNull);
    rs->open();
    rs->addNew();
    rs->field(u"datei") = stored ? Value(*stored) : Value::null();
    rs->update();
    rs->moveFirst();
    return rs;
}

} // namespace

TEST(StoredFiles, EachByteIsTheUnitOfItsCodePageCharacter) {
    struct Case {
        QByteArray file;
        QByteArray stored;
    };
    const Case cases[] = {
        {QByteArray("AB\n"), QByteArray("A\0B\0\n\0", 6)},
        {QByteArray("\x80", 1), QByteArray("\xAC\x20", 2)},
        {QByteArray("\x81\x8D\x8F\x90\x9D", 5), QByteArray("\x81\0\x8D\0\x8F\0\x90\0\x9D\0", 10)},
        {QByteArray("\x9F\xFF\x00", 3), QByteArray("\x78\x01\xFF\0\0\0", 6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(modDBextractFiles::encode(c.file), c.stored);
        EXPECT_EQ(modDBextractFiles::decode(c.stored), c.file);
    }
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(modDBextractFiles::decode(modDBextractFiles::encode(all)), all);
}

// Units that are no character of the code page become "?"; a trailing odd byte is dropped.
TEST(StoredFiles, EveryUnitDecodesToItsCodePageByteOrAQuestionMark) {
    QByteArray units;
    QByteArray expected;
    for (int unit = 0; unit < 0x10000; ++unit) {
        units.append(char(unit & 0xFF)).append(char(unit >> 8));
        const int b = Cp1252::byteOf(char32_t(unit));
        expected.append(b < 0 ? '?' : char(b));
    }
    EXPECT_EQ(modDBextractFiles::decode(units), expected);
    EXPECT_EQ(modDBextractFiles::decode(QByteArray("\x00\x01\xAC\x20\x81", 5)), QByteArray("?\x80", 2));
    EXPECT_EQ(modDBextractFiles::decode(QByteArray("A", 1)), QByteArray());
    EXPECT_EQ(modDBextractFiles::decode(QByteArray()), QByteArray());
}

TEST(StoredFiles, AFileWithEveryByteValueRoundTripsOverSeveralChunks) {
    TestRoot root;
    QByteArray content;
    for (int i = 0; i < 3 * 256 * 20 + 3; ++i) // 15363 bytes: a field of three chunks and a part
        content.append(char((i + i / 256) % 256));
    const QString source = QStringLiteral("C:\\Windows\\Temp\\in.bin");
    const QString target = QStringLiteral("C:\\Windows\\Temp\\out.bin");
    root.writeFile(source, content);
    const RowSetPtr rs = fieldHolding(std::nullopt);
    ASSERT_TRUE(modDBextractFiles::appendFileToField(rs->field(u"datei"), source));
    rs->update();
    rs->moveFirst();
    ASSERT_GT(rs->field(u"datei").actualSize(), modDBextractFiles::readChunk);
    EXPECT_TRUE(modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target));
    EXPECT_EQ(readAll(root.native(target)), content);
}

TEST(StoredFiles, ExtractsAFieldToAFile) {
    TestRoot root;
    const QString target = QStringLiteral("C:\\Windows\\Temp\\out.bin");
    QByteArray big;
    for (int i = 0; i < 25003; ++i) // several chunks of 10000 field bytes, not a multiple of them
        big.append(char(i * 7));
    struct Case {
        const char* what;
        std::optional<QByteArray> stored;
        bool result;
        QByteArray file; // "<missing>" when none is written
    };
    const Case cases[] = {
        {"Null field", std::nullopt, true, "<missing>"},
        {"empty field", QByteArray(), true, "<missing>"},
        {"three bytes", QByteArray("A\0B\0\n\0", 6), true, "AB\n"},
        {"euro sign", QByteArray("\xAC\x20", 2), true, "\x80"},
        {"many chunks", modDBextractFiles::encode(big), true, big},
        // An odd size does not come from a correct writer: the loop still ends, the length check fails.
        {"odd size", QByteArray("A\0B", 3), false, "A"},
    };
    for (const Case& c : cases) {
        QFile::remove(root.native(target));
        const RowSetPtr rs = fieldHolding(c.stored);
        EXPECT_EQ(modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target), c.result) << c.what;
        EXPECT_EQ(readAll(root.native(target)), c.file) << c.what;
    }
}

TEST(StoredFiles, ReplacesALongerFileAndRaisesWhenItCannotWrite) {
    TestRoot root;
    const QString target = QStringLiteral("C:\\Windows\\Temp\\out.bin");
    root.writeFile(target, QByteArray(100, 'x'));
    const RowSetPtr rs = fieldHolding(QByteArray("A\0B\0", 4));
    EXPECT_TRUE(modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target));
    EXPECT_EQ(QFileInfo(root.native(target)).size(), 2);
    rs->moveFirst();
    EXPECT_THROW(modDBextractFiles::extractFieldToFile(rs->field(u"datei"), "C:\\Missing\\Folder\\x.bin"),
                 std::exception);
}

// A stored file is written only where files may be written: onto a CD (also through a link on a
// drive, or a link whose target on the CD is missing) or beside the machine's drives it fails as on
// a read-only drive, and nothing is written there. A link to another folder is followed.
TEST(StoredFiles, NoFileIsWrittenOntoACdNorBesideTheDrives) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    TestRoot root;
    QTemporaryDir cd;
    QTemporaryDir host;
    cdDrives.set(QFile::encodeName(cd.path()));
    ASSERT_TRUE(QDir(cd.path()).mkpath("Update"));
    ASSERT_TRUE(QFile::link(cd.path(), root.native("C:\\cdlink")));
    ASSERT_TRUE(QFile::link(cd.path() + "/Update/neu.bin", root.native("C:\\zurcd.bin")));
    ASSERT_TRUE(QFile::link(host.path(), root.native("C:\\hostlink")));
    const RowSetPtr rs = fieldHolding(QByteArray("A\0B\0", 4));
    for (const QString& target :
         {QString("D:\\Update\\x.bin"), QString("C:\\cdlink\\Update\\x.bin"), QString("C:\\zurcd.bin"),
          root.dir() + "/x.bin", QString("\\\\srv\\share\\x.bin")}) {
        SCOPED_TRACE(target.toStdString());
        rs->moveFirst();
        try {
            modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target);
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), 75);
        }
    }
    EXPECT_EQ(QDir(cd.path() + "/Update").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(QFileInfo::exists(root.dir() + "/x.bin"));
    rs->moveFirst();
    EXPECT_TRUE(modDBextractFiles::extractFieldToFile(rs->field(u"datei"), "C:\\hostlink\\x.bin"));
    EXPECT_EQ(readAll(host.path() + "/x.bin"), "AB");
}

TEST(StoredFiles, AFileThatFillsTheDiskIsRemoved) {
    TestRoot root;
    // A disk that takes no byte of the file: every write fails with "no space left".
    const QString target = QStringLiteral("C:\\Windows\\Temp\\full.bin");
    const RowSetPtr rs = fieldHolding(modDBextractFiles::encode(QByteArray(30000, 'x')));
    const FullDisk disk(0, "full.bin");
    try {
        modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 75);
        // The text of error 75, the file and the system's cause.
        EXPECT_EQ(e.description(), "Path/File access error: " + target + " (No space left on device)");
    }
    EXPECT_FALSE(QFileInfo::exists(root.native(target)));
}

// A device in the file's place (a link to one) is not written: the extraction fails with its cause
// before any byte goes out, and what stands there stays.
TEST(StoredFiles, NoFileIsWrittenIntoADevice) {
    TestRoot root;
    const QString target = QStringLiteral("C:\\Windows\\Temp\\full.bin");
    ASSERT_TRUE(QFile::link("/dev/full", root.native(target)));
    const RowSetPtr rs = fieldHolding(modDBextractFiles::encode(QByteArray(30000, 'x')));
    try {
        modDBextractFiles::extractFieldToFile(rs->field(u"datei"), target);
        ADD_FAILURE() << "no fault";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 75);
        EXPECT_EQ(e.description(),
                  "Path/File access error: " + target + " (" + Cause::text(Cause::kNoRegularFile) + ")");
    }
    EXPECT_EQ(QFileInfo(root.native(target)).symLinkTarget(), "/dev/full");
}

TEST(StoredFiles, AppendsAFileBlockByBlock) {
    TestRoot root;
    QByteArray content;
    for (int i = 0; i < 3000; ++i)
        content.append(char(0x80 + i % 100));
    const QString source = QStringLiteral("C:\\Windows\\Temp\\in.bin");
    root.writeFile(source, content);
    const RowSetPtr rs = fieldHolding(std::nullopt);
    ASSERT_TRUE(modDBextractFiles::appendFileToField(rs->field(u"datei"), source));
    rs->update();
    EXPECT_EQ(rs->value(u"datei").toBytes(), modDBextractFiles::encode(content));
    EXPECT_FALSE(modDBextractFiles::appendFileToField(rs->field(u"datei"), "C:\\missing.bin"));
}
