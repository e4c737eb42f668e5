#include "platform/RegistryStore.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"
#include "platform/Cause.h"
#include "platform/DiskWrite.h"
#include "platform/FileLock.h"
#include "platform/YieldHook.h"
#include "support/FileIdentity.h"
#include "support/LockHolder.h"
#include "support/OddFiles.h"
#include "support/ProcessState.h"
#include "support/RegistryValues.h"
#include "support/TreeContents.h"
#include "support/WaitUntil.h"
#include "support/WatchedProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\TalvoSysteme\\TalvoUpdate");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

RegValue textValue(const QString& name, quint32 type, const QString& text) {
    RegValue v;
    v.name = name;
    v.type = type;
    v.text = text;
    return v;
}

RegValue rawValue(const QString& name, quint32 type, const QByteArray& bytes) {
    RegValue v;
    v.name = name;
    v.type = type;
    v.bytes = bytes;
    return v;
}

// Whether the process `pid` holds the file open as `fd` open, as /proc/<pid>/fd shows it (device and
// inode, so that a pipe or socket with the same number is no match).
bool holdsOpen(pid_t pid, int fd) {
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return false;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& entry : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat st {};
        if (::stat(QFile::encodeName(fds.filePath(entry)).constData(), &st) == 0 &&
            st.st_dev == file.st_dev && st.st_ino == file.st_ino)
            return true;
    }
    return false;
}

// Starts `writers` processes that each add `values` values, "w<writer>_<n>", to the registry file;
// each ends with the number of values it was refused (at most 100).
std::vector<pid_t> startWriters(const QString& registryFile, int writers, int values) {
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each waits for the others for as long as they write: what is shown is that none is lost.
            FileLock::setBound(std::chrono::minutes(10));
            RegistryStore store(registryFile);
            int refused = 0;
            for (int i = 0; i < values; ++i)
                refused += !store.setValue(RegHive::LocalMachine, kKey,
                                           textValue(QStringLiteral("w%1_%2").arg(w).arg(i), 1, "x"));
            ::_exit(std::min(refused, 100));
        }
        if (pid > 0)
            pids.push_back(pid);
    }
    return pids;
}

constexpr uid_t kNobody = 65534;

// How a write of "neu" by the user nobody (a child process that has given up root's rights, since root
// is refused by no permission bits) ends: 0 stored, 1 refused with the cause `why` and the error number
// `error`, 2 refused otherwise, -1 the child ended in another way.
int writeAsNobody(const QString& registryFile, const QString& why, int error) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        RegistryStore store(registryFile);
        if (store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")))
            ::_exit(0);
        ::_exit(store.lastError() == why && store.lastErrno() == error ? 1 : 2);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

TEST(RegistryStore, EveryTypeSurvivesARoundTripThroughTheFile) {
    TestRoot root;
    const QList<RegValue> written = {
        textValue("plain", RegValue::Sz, QStringLiteral("C:\\Programme\\\"quoted\" \u00E4\u20AC") + QChar(0)),
        textValue("", RegValue::Sz, QStringLiteral("default") + QChar(0)),
        textValue("unterminated", RegValue::Sz, QStringLiteral("abc")),
        textValue("two lines", RegValue::Sz, QStringLiteral("a\r\nb") + QChar(0)),
        textValue("line feed", RegValue::Sz, QStringLiteral("\n") + QChar(0)),
        textValue("inner NUL", RegValue::Sz, QStringLiteral("a") + QChar(0) + "b" + QChar(0)),
        textValue("unpaired surrogate", RegValue::Sz, QStringLiteral("a") + QChar(0xD800) + "b" + QChar(0)),
        textValue("expand", RegValue::ExpandSz, QStringLiteral("%windir%\\x") + QChar(0)),
        textValue("multi", RegValue::MultiSz, QStringLiteral("a") + QChar(0) + "b" + QChar(0) + QChar(0)),
        rawValue("dword", RegValue::Dword, QByteArray("\x2a\x00\x00\x80", 4)),
        rawValue("binary", RegValue::Binary, QByteArray("\x0a\xff\x00", 3)),
        rawValue("empty binary", RegValue::Binary, QByteArray()),
        rawValue("qword", 11, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)),
        rawValue("none", 0, QByteArray("\x01", 1)),
    };
    {
        RegistryStore store;
        for (const RegValue& v : written)
            ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, v)) << v.name.toStdString();
    }
    const RegistryStore fresh;
    const QList<RegValue> read = fresh.values(RegHive::LocalMachine, kKey);
    ASSERT_EQ(read.size(), written.size());
    for (int i = 0; i < written.size(); ++i) {
        EXPECT_EQ(read[i].name, written[i].name);
        EXPECT_EQ(read[i].type, written[i].type) << written[i].name.toStdString();
        EXPECT_EQ(read[i].text, written[i].text) << written[i].name.toStdString();
        EXPECT_EQ(read[i].bytes, written[i].bytes) << written[i].name.toStdString();
    }
    // The plain forms are used where they can be, and the file is UTF-8.
    const QString file = QString::fromUtf8(readAll(root.registryFile()));
    EXPECT_TRUE(file.startsWith("Windows Registry Editor Version 5.00\r\n"));
    EXPECT_TRUE(file.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate]\r\n"));
    EXPECT_TRUE(
        file.contains(QStringLiteral("\"plain\"=\"C:\\\\Programme\\\\\\\"quoted\\\" \u00E4\u20AC\"")));
    EXPECT_TRUE(file.contains("@=\"default\""));
    EXPECT_TRUE(file.contains("\"two lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"));
    EXPECT_TRUE(file.contains("\"dword\"=dword:8000002a"));
    EXPECT_TRUE(file.contains("\"binary\"=hex:0a,ff,00"));
    EXPECT_TRUE(file.contains("\"qword\"=hex(b):01,02"));
}

TEST(RegistryStore, NamesIgnoreCaseButKeepTheirSpelling) {
    TestRoot root;
    RegistryStore store;
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, "Software\\Talvo", textValue("Server", 1, "a")));
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, "SOFTWARE\\talvo\\", textValue("server", 1, "b")));
    const QList<RegValue> values = store.values(RegHive::LocalMachine, "software\\TALVO");
    ASSERT_EQ(values.size(), 1);
    EXPECT_EQ(values[0].name, QStringLiteral("Server"));
    EXPECT_EQ(values[0].text, QStringLiteral("b"));
    EXPECT_TRUE(store.keyExists(RegHive::LocalMachine, "software"));
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, "SOFTWARE"), QStringList{"Talvo"});
    // The hives are separate.
    EXPECT_FALSE(store.value(RegHive::CurrentUser, "Software\\Talvo", "Server").has_value());
}

TEST(RegistryStore, ValuesKeepInsertionOrderAndSubkeysAreSorted) {
    TestRoot root;
    RegistryStore store;
    for (const char* name : {"zeta", "alpha", "Mid"})
        store.setValue(RegHive::LocalMachine, "K", textValue(name, 1, "x"));
    for (const char* sub : {"K\\b", "K\\A\\deep", "K\\c"})
        store.createKey(RegHive::LocalMachine, sub);
    QStringList names;
    for (const RegValue& v : store.values(RegHive::LocalMachine, "K"))
        names << v.name;
    EXPECT_EQ(names, (QStringList{"zeta", "alpha", "Mid"}));
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, "K"), (QStringList{"A", "b", "c"}));
}

TEST(RegistryStore, ReadsARegeditUtf16Export) {
    TestRoot root;
    RegFileBuilder()
        .line("; exported")
        .key("HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate")
        .sz("lng", "2")
        .dword("count", 42)
        .hexText("list", 7,
                 QStringLiteral("eins") + QChar(0) + QStringLiteral("zw\u00F6i") + QChar(0) + QChar(0))
        .line("\"wrapped\"=hex(2):25,00,77,00,69,00,6e,00,\\")
        .line("  64,00,69,00,72,00,25,00,00,00")
        .line("@=\"Vorgabe\"")
        .key("HKEY_CURRENT_USER\\Network\\Z")
        .sz("RemotePath", "\\\\server\\share")
        .writeTo(root.registryFile(), true);
    const RegistryStore store;
    ASSERT_TRUE(readAll(root.registryFile()).startsWith("\xFF\xFE"));
    const QList<RegValue> values = store.values(RegHive::LocalMachine, kKey);
    ASSERT_EQ(values.size(), 5) << store.lastError().toStdString();
    EXPECT_EQ(values[0].text, QStringLiteral("2") + QChar(0));
    EXPECT_EQ(values[1].bytes, QByteArray("\x2a\0\0\0", 4));
    EXPECT_EQ(values[2].type, 7u);
    EXPECT_EQ(values[2].text,
              QStringLiteral("eins") + QChar(0) + QStringLiteral("zw\u00F6i") + QChar(0) + QChar(0));
    EXPECT_EQ(values[3].type, 2u);
    EXPECT_EQ(values[3].text, QStringLiteral("%windir%") + QChar(0));
    EXPECT_EQ(values[4].name, QString());
    EXPECT_EQ(store.value(RegHive::CurrentUser, "Network\\z", "remotepath")->text,
              QStringLiteral("\\\\server\\share") + QChar(0));
}

TEST(RegistryStore, ReadsARegedit4ExportInTheAnsiCodePage) {
    TestRoot root;
    // regedit's REGEDIT4 form: no byte-order mark, texts in Windows-1252.
    QFile f(root.registryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate]\r\n"
            "\"Stra\xDF"
            "e\"=\"M\xFCller \x80 5\"\r\n\"plain\"=\"abc\"\r\n");
    f.close();
    RegistryStore store;
    const QList<RegValue> values = store.values(RegHive::LocalMachine, kKey);
    ASSERT_EQ(values.size(), 2) << store.lastError().toStdString();
    EXPECT_EQ(values[0].name, QStringLiteral("Stra\u00DFe"));
    EXPECT_EQ(values[0].text, QStringLiteral("M\u00FCller \u20AC 5") + QChar(0));
    // A write keeps the texts (the file is rewritten as UTF-8).
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("more", 1, "x")));
    EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, kKey, QStringLiteral("stra\u00DFe"))->text,
              QStringLiteral("M\u00FCller \u20AC 5") + QChar(0));
}

TEST(RegistryStore, TwoStoresOnOneFileKeepEachOthersValues) {
    TestRoot root;
    RegistryStore first;
    RegistryStore second;
    // Both read (and cache) the file before either writes.
    EXPECT_FALSE(first.value(RegHive::LocalMachine, kKey, "a").has_value());
    EXPECT_FALSE(second.value(RegHive::LocalMachine, kKey, "b").has_value());
    ASSERT_TRUE(first.setValue(RegHive::LocalMachine, kKey, textValue("a", 1, "1")));
    ASSERT_TRUE(second.setValue(RegHive::LocalMachine, kKey, textValue("b", 1, "2")));
    ASSERT_TRUE(first.setValue(RegHive::LocalMachine, kKey, textValue("c", 1, "3")));
    for (const RegistryStore* s : {&first, &second}) {
        EXPECT_EQ(s->value(RegHive::LocalMachine, kKey, "a")->text, "1");
        EXPECT_EQ(s->value(RegHive::LocalMachine, kKey, "b")->text, "2");
        EXPECT_EQ(s->value(RegHive::LocalMachine, kKey, "c")->text, "3");
    }
}

// What one look-up read is kept for the next only while the file holds the same text: a text changed
// in place with its size and times kept, or one that is no registry text any more, is read as it is.
TEST(RegistryStore, EachNewStoreReadsTheFileAsItIsNow) {
    TestRoot root;
    const QByteArray path = QFile::encodeName(RegistryStore::defaultPath());
    const auto text = [](char lng) {
        return QByteArray("Windows Registry Editor Version 5.00\r\n\r\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TalvoSysteme\\TalvoUpdate]\r\n\"lng\"=\"") +
               lng + "\"\r\n";
    };
    ASSERT_TRUE(QFile(QString::fromUtf8(path)).open(QIODevice::WriteOnly));
    struct stat first {};
    ASSERT_EQ(::stat(path.constData(), &first), 0);
    // Written into the same file, which is then given its first times back.
    const auto rewrite = [&](const QByteArray& bytes) {
        QFile file(QString::fromUtf8(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(bytes), bytes.size());
        ASSERT_TRUE(file.resize(bytes.size()));
        file.close();
        const timespec times[2] = {first.st_atim, first.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    const QByteArray unreadable = QByteArray(text('1').size(), 'x');
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* lng; // the value read, with the NUL that ends a stored text; none when null
    } cases[] = {
        {"a registry text", text('1'), "1"},
        {"another value, same size and times", text('2'), "2"},
        {"the first text again", text('1'), "1"},
        {"no registry text, same size and times", unreadable, nullptr},
        {"the other value again", text('2'), "2"},
    };
    for (const Case& c : cases) {
        rewrite(c.bytes);
        const RegistryStore store;
        const std::optional<RegValue> lng = store.value(RegHive::LocalMachine, kKey, QStringLiteral("lng"));
        const std::optional<QString> expected =
            c.lng ? std::optional<QString>(QString::fromLatin1(c.lng) + QChar(0)) : std::nullopt;
        EXPECT_EQ(lng ? std::optional<QString>(lng->text) : std::nullopt, expected) << c.what;
        EXPECT_EQ(store.lastError().isEmpty(), c.lng != nullptr) << c.what;
        struct stat now {};
        ASSERT_EQ(::stat(path.constData(), &now), 0);
        EXPECT_EQ(now.st_ino, first.st_ino) << c.what;
        EXPECT_EQ(now.st_mtim.tv_nsec, first.st_mtim.tv_nsec) << c.what;
    }
}

TEST(RegistryStore, ConcurrentProcessesLoseNoWrites) {
    TestRoot root;
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    const std::vector<pid_t> children = startWriters(root.registryFile(), kWriters, kValues);
    ASSERT_EQ(children.size(), size_t(kWriters));
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(RegistryStore().values(RegHive::LocalMachine, kKey).size(), kWriters * kValues);
}

TEST(RegistryStore, AFailedWriteLeavesTheOldFileIntact) {
    TestRoot root;
    RegistryStore store;
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("keep", 1, "me")));
    const QByteArray before = readAll(root.registryFile());

    // The file-size limit makes writing the new file fail, for root as for anyone.
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 16);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written =
        store.setValue(RegHive::LocalMachine, kKey, textValue("big", 1, QString(4096, u'x') + QChar(0)));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_FALSE(store.lastError().isEmpty());
    EXPECT_EQ(store.lastErrno(), EFBIG);
    EXPECT_EQ(readAll(root.registryFile()), before);
    EXPECT_FALSE(store.value(RegHive::LocalMachine, kKey, "big").has_value());
    // No temporary file is left behind.
    const QStringList entries =
        QDir(root.dir())
            .entryList({"registry.reg.*", ".registry.reg.*"}, QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(entries, QStringList{"registry.reg.lock"});

    if (::geteuid() != 0) {
        QFile::setPermissions(root.dir(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey, textValue("x", 1, "y")));
        QFile::setPermissions(root.dir(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        EXPECT_EQ(readAll(root.registryFile()), before);
    }
}

TEST(RegistryStore, AFileItCannotReadIsNeverOverwritten) {
    TestRoot root;
    const QByteArray garbage("this is not a registry file\n[unclosed\n");
    QFile f(root.registryFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(garbage);
    f.close();
    RegistryStore store;
    EXPECT_FALSE(store.value(RegHive::LocalMachine, kKey, "a").has_value());
    EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey, textValue("a", 1, "1")));
    EXPECT_TRUE(store.lastError().contains("keine Registrierungsdatei"));
    EXPECT_EQ(store.lastErrno(), Cause::kDamagedSettings);
    EXPECT_EQ(readAll(root.registryFile()), garbage);
}

// In place of the registry file, anything but a regular file within the bound is neither waited for
// nor read without end, and a write neither waits nor puts a file in its place: read and write fail
// with the cause, which names the file, and the entry stays as it was with no file left beside it.
// The cases run in a process of their own with a watchdog and little memory to spare.
TEST(RegistryStore, AnythingButARegularFileWithinTheBoundIsNeitherWaitedForNorReadNorWrittenOver) {
    expectNoFaultsInAWatchedProcess([](QStringList& faults) {
        QTemporaryDir dir;
        OddFiles odd;
        int n = 0;
        for (const OddFiles::Kind& kind : odd.kinds(RegistryStore::kMaxFileBytes)) {
            const QString folder = dir.filePath(QString::number(++n));
            const QString path = folder + "/registry.reg";
            if (!QDir().mkpath(folder) || !kind.make(path)) {
                faults << QStringLiteral("%1 could not be made").arg(kind.what);
                continue;
            }
            const QString before = OddFiles::entry(path);
            const auto fault = [&](const QString& what) {
                faults << QStringLiteral("%1: %2").arg(kind.what, what);
            };
            const auto failedWithTheCause = [&](const QString& what, const RegistryStore& store) {
                if (store.lastErrno() != kind.cause || !store.lastError().contains(path) ||
                    !store.lastError().contains(Cause::text(kind.cause)))
                    fault(QStringLiteral("%1 failed with %2 \"%3\"")
                              .arg(what)
                              .arg(store.lastErrno())
                              .arg(store.lastError()));
            };
            RegistryStore store(path);
            if (store.value(RegHive::LocalMachine, kKey, "a"))
                fault("a value read");
            failedWithTheCause("the read", store);
            if (store.setValue(RegHive::LocalMachine, kKey, textValue("a", 1, "1")))
                fault("a value written");
            failedWithTheCause("the write", store);
            if (OddFiles::entry(path) != before)
                fault("the entry changed: " + OddFiles::entry(path));
            const QStringList beside =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            if (beside != QStringList({"registry.reg", "registry.reg.lock"}))
                fault("beside it: " + beside.join(", "));
        }
    });
}

TEST(RegistryStore, DeletesValuesAndLeafKeys) {
    TestRoot root;
    RegistryStore store;
    store.setValue(RegHive::LocalMachine, "A\\B", textValue("v", 1, "1"));
    store.setValue(RegHive::LocalMachine, "A\\B", textValue("w", 1, "2"));
    EXPECT_TRUE(store.deleteValue(RegHive::LocalMachine, "a\\b", "V"));
    EXPECT_FALSE(store.deleteValue(RegHive::LocalMachine, "a\\b", "missing"));
    EXPECT_EQ(store.values(RegHive::LocalMachine, "A\\B").size(), 1);
    EXPECT_FALSE(store.deleteKey(RegHive::LocalMachine, "A")); // it has a subkey
    EXPECT_TRUE(store.deleteKey(RegHive::LocalMachine, "A\\B"));
    EXPECT_FALSE(store.keyExists(RegHive::LocalMachine, "A\\B"));
    EXPECT_TRUE(store.keyExists(RegHive::LocalMachine, "A"));
}

TEST(RegistryStore, NamesTheFileCannotHoldAreRefusedAndTheFileStaysReadable) {
    TestRoot root;
    RegistryStore store;
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("keep", 1, "me")));
    const QByteArray before = readAll(root.registryFile());
    const struct {
        const char* what;
        QString name;
    } cases[] = {
        {"line feed", QStringLiteral("a\nb")},
        {"line feed alone", QStringLiteral("\n")},
        {"carriage return", QStringLiteral("a\rb")},
        {"CR LF at the end", QStringLiteral("ab\r\n")},
        {"NUL", QStringLiteral("a") + QChar(0) + "b"},
        {"unpaired surrogate", QStringLiteral("a") + QChar(0xDC00) + "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each refusal names the file and the cause: a text the file cannot keep as written.
        const auto refusedAsUnkept = [&] {
            EXPECT_EQ(store.lastErrno(), Cause::kNotKeptAsWritten);
            EXPECT_TRUE(store.lastError().startsWith(
                "Einstellungsdatei \"" + root.registryFile() +
                "\" nicht geschrieben: " + Cause::text(Cause::kNotKeptAsWritten)))
                << store.lastError().toStdString();
        };
        EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey, textValue(c.name, 1, "x")));
        refusedAsUnkept();
        EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey + "\\" + c.name, textValue("v", 1, "x")));
        refusedAsUnkept();
        EXPECT_FALSE(store.createKey(RegHive::LocalMachine, c.name + "\\below"));
        refusedAsUnkept();
        EXPECT_EQ(readAll(root.registryFile()), before);
    }
    // The file still reads, and later writes go on.
    RegistryStore fresh;
    EXPECT_EQ(fresh.value(RegHive::LocalMachine, kKey, "keep")->text, "me");
    EXPECT_TRUE(fresh.setValue(RegHive::LocalMachine, kKey, textValue("next", 1, "ok")));
    EXPECT_EQ(fresh.lastErrno(), 0);
    EXPECT_EQ(RegistryStore().values(RegHive::LocalMachine, kKey).size(), 2);
}

TEST(RegistryStore, ManyKeysAndValuesAreFoundWithoutRegardToCaseAndKeepTheirSpelling) {
    TestRoot root;
    constexpr int kKeys = 4000;
    constexpr int kMakers = 50;
    RegFileBuilder file;
    for (int i = 0; i < kKeys; ++i) {
        file.key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker%1\\Produkt%2").arg(i % kMakers).arg(i))
            .sz("Name", QString::number(i));
    }
    // A removal takes the whole subtree; a key named again afterwards comes back without the old.
    file.line("[-HKEY_LOCAL_MACHINE\\software\\MAKER7]")
        .key("HKEY_LOCAL_MACHINE\\Software\\maker7\\Neu")
        .key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\\u00C4rger\\\u00D6l"));
    // One key with many values: the last line of a name wins and takes its spelling.
    file.key("HKEY_LOCAL_MACHINE\\SOFTWARE\\Werte");
    for (int i = 0; i < kKeys; ++i)
        file.sz(QStringLiteral("Wert%1").arg(i), QString::number(i));
    file.line("\"WERT5\"=-").sz("wert6", "neu").sz("Wert5", "wieder");
    file.writeTo(root.registryFile());

    const RegistryStore store;
    for (int i = 0; i < kKeys; ++i) {
        const auto v =
            store.value(RegHive::LocalMachine,
                        QStringLiteral("software\\MAKER%1\\produkt%2").arg(i % kMakers).arg(i), "NAME");
        if (i % kMakers == 7) {
            EXPECT_FALSE(v.has_value()) << i;
            continue;
        }
        ASSERT_TRUE(v.has_value()) << i << " " << store.lastError().toStdString();
        EXPECT_EQ(v->name, "Name");
        EXPECT_EQ(v->text, QString::number(i) + QChar(0));
    }
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, "SOFTWARE\\maker7"), QStringList{"Neu"});
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, "software\\maker3").size(), kKeys / kMakers);
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, "software").size(), kMakers + 2);
    EXPECT_TRUE(store.keyExists(RegHive::LocalMachine, QStringLiteral("software\\\u00E4rger\\\u00F6L")));
    EXPECT_EQ(store.subkeys(RegHive::LocalMachine, QStringLiteral("SOFTWARE\\\u00E4RGER")),
              QStringList{QStringLiteral("\u00D6l")});

    const QList<RegValue> values = store.values(RegHive::LocalMachine, "software\\werte");
    ASSERT_EQ(values.size(), kKeys);
    EXPECT_EQ(values[5].name, "wert6");
    EXPECT_EQ(values[5].text, QStringLiteral("neu") + QChar(0));
    EXPECT_EQ(values.last().name, "Wert5");
    EXPECT_EQ(store.value(RegHive::LocalMachine, "Software\\Werte", "wERT5")->text,
              QStringLiteral("wieder") + QChar(0));

    // A write through other spellings keeps the stored spelling of the key path and the name.
    RegistryStore writer;
    ASSERT_TRUE(writer.setValue(RegHive::LocalMachine, "SOFTWARE\\MAKER3\\PRODUKT3",
                                textValue("name", 1, QStringLiteral("neu") + QChar(0))));
    const QString text = QString::fromUtf8(readAll(root.registryFile()));
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker3\\Produkt3]\r\n\"Name\"=\"neu\"\r\n"));
    EXPECT_FALSE(text.contains("PRODUKT3"));
    EXPECT_FALSE(text.contains("Maker7\\"));
}

// Whatever the reader accepts, the writer writes so that it reads back the same: the same keys in
// the same order with the same spelling, and the same values with their names, types and data.
namespace {

// Empty when the file is not accepted or reads back the same, else what went wrong.
std::string readBackFault(const QByteArray& raw) {
    RegistryStore::Content first;
    QString why;
    if (!RegistryStore::parse(raw, first, &why))
        return {};
    const QByteArray written = RegistryStore::serialize(first);
    RegistryStore::Content second;
    if (!RegistryStore::parse(written, second, &why))
        return "the written text is refused: " + why.toStdString() + "\n" + written.toStdString();
    if (second != first)
        return "the written text reads back differently:\n" + written.toStdString();
    if (RegistryStore::serialize(second) != written)
        return "a second write differs from the first";
    return {};
}

QByteArray utf16(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return out;
}

const QString kAwkwardFile = QStringLiteral("REGEDIT4\r\n"
                                            "; a comment\r\n"
                                            "[HKEY_LOCAL_MACHINE\\Software\\\\Doppelt\\\\]\r\n"
                                            "\"a \\\"quoted\\\" \\\\ name\"=\"x\\\\\\\"y\"\r\n"
                                            "\"a=b\"=\"c=d\"\r\n"
                                            "\"@\"=\"a real name\"\r\n"
                                            "\"\"=\"default\"\r\n"
                                            "@=\"default again\"\r\n"
                                            "  \"spaced\"  =  dword:0000002A  \r\n"
                                            "\"DWORD\"=DWORD:ffffffff\r\n"
                                            "\"wrapped\"=hex(2):25,00,77,00,\\\r\n"
                                            "  69,00,00,00\r\n"
                                            "\"odd\"=hex(1):41,00,42\r\n"
                                            "\"lone\"=hex(1):00,d8,41,00,00,00\r\n"
                                            "\"crlf\"=hex(1):0d,00,0a,00,00,00\r\n"
                                            "\"no nul\"=hex(1):41,00\r\n"
                                            "\"four\"=hex(4):01,02,03,04\r\n"
                                            "\"three\"=hex(4):01,02,03\r\n"
                                            "\"none\"=hex(0):\r\n"
                                            "\"qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"
                                            "\"multi\"=hex(7):61,00,00,00,00,00\r\n"
                                            "\"gone\"=\"x\"\r\n"
                                            "\"GONE\"=-\r\n"
                                            "\"lone \r cr\"=\"\u00E4\u20AC \U0001F600\"\r\n"
                                            "[hkey_local_machine\\SOFTWARE\\doppelt\\ spaced ]\r\n"
                                            "[HKEY_LOCAL_MACHINE\\a]b\\[c\\-d]\r\n"
                                            "[HKEY_LOCAL_MACHINE\\Weg\\Unten]\r\n"
                                            "\"v\"=\"1\"\r\n"
                                            "[-HKEY_LOCAL_MACHINE\\weg]\r\n"
                                            "[HKEY_LOCAL_MACHINE\\Weg\\Neu\\Tief]\r\n"
                                            "[HKEY_CURRENT_USER]\r\n"
                                            "@=hex:\r\n"
                                            "[HKEY_CURRENT_USER\\Zeilen\u2028trenner]\r\n");

} // namespace

TEST(RegistryStore, WhatTheReaderAcceptsReadsBackTheSameAfterAWrite) {
    RegistryStore::Content content;
    QString why;
    ASSERT_TRUE(RegistryStore::parse(kAwkwardFile.toUtf8(), content, &why)) << why.toStdString();
    // The fixture reads as meant, so the round trip below covers each of its forms.
    ASSERT_EQ(content.keys.size(), 11);
    EXPECT_EQ(content.keys[1].path, "Software\\Doppelt");
    EXPECT_EQ(content.keys[1].values.size(), 17);
    EXPECT_EQ(content.keys[1].values[0].name, "a \"quoted\" \\ name");
    EXPECT_EQ(content.keys[1].values[0].text, QStringLiteral("x\\\"y") + QChar(0));
    EXPECT_EQ(content.keys[1].values[3].name, QString());
    EXPECT_EQ(content.keys[1].values[3].text, QStringLiteral("default again") + QChar(0));
    EXPECT_EQ(content.keys[2].hive, "hkey_local_machine");
    EXPECT_EQ(content.keys[2].path, "SOFTWARE\\doppelt\\ spaced ");
    EXPECT_EQ(content.keys[6].path, "Weg");
    EXPECT_EQ(content.keys[7].path, "Weg\\Neu");

    EXPECT_EQ(readBackFault(kAwkwardFile.toUtf8()), "");
    EXPECT_EQ(readBackFault(utf16(kAwkwardFile)), "");
    EXPECT_EQ(readBackFault(QByteArray("\xEF\xBB\xBF") + kAwkwardFile.toUtf8()), "");

    // Small changes to the fixture, kept wherever the reader still accepts the result, reach the
    // corners a hand-written list misses. The seed is fixed, so every run tries the same files.
    const QList<QChar> alphabet = {
        u'"', u'\\', u'=',  u'@',     u'[',    u']',      u'-',          u';',          u' ',      u',',
        u':', u'\r', u'\n', u'\t',    u'h',    u'e',      u'x',          u'(',          u')',      u'0',
        u'7', u'a',  u'F',  QChar(0), u'\xE4', u'\u20AC', QChar(0xD800), QChar(0xDC00), u'\u2028', u'\uFEFF'};
    std::mt19937 random(16);
    for (bool asUtf16 : {false, true}) {
        QString text = kAwkwardFile;
        int accepted = 0;
        for (int round = 0; round < 1000; ++round) {
            QString mutated = text;
            const auto at = [&](qsizetype size) {
                return static_cast<qsizetype>(random() % static_cast<quint32>(size + 1));
            };
            switch (random() % 3) {
            case 0:
                mutated.insert(at(mutated.size()), alphabet[random() % alphabet.size()]);
                break;
            case 1:
                mutated.remove(at(mutated.size()), 1 + random() % 4);
                break;
            default: {
                const QString piece = mutated.mid(at(mutated.size()), 1 + random() % 40);
                mutated.insert(at(mutated.size()), piece);
            }
            }
            const QByteArray raw = asUtf16 ? utf16(mutated) : mutated.toUtf8();
            RegistryStore::Content parsed;
            if (!RegistryStore::parse(raw, parsed, nullptr))
                continue;
            ++accepted;
            const std::string fault = readBackFault(raw);
            ASSERT_EQ(fault, "") << "file (hex): " << raw.toHex().toStdString();
            // Growing files only slow the test down; start again from the fixture.
            text = mutated.size() < 2 * kAwkwardFile.size() ? mutated : kAwkwardFile;
        }
        EXPECT_GT(accepted, 200) << accepted << " readable files are too few for the check to mean much";
    }
}

TEST(RegistryStore, AnUnpairedSurrogateInAUtf16FileIsKeptInDataAndRefusedInNames) {
    TestRoot root;
    const QString lone = QStringLiteral("a") + QChar(0xD800) + "b";
    const struct {
        const char* what;
        RegFileBuilder file;
    } refused[] = {
        {"in a value name",
         RegFileBuilder().key("HKEY_LOCAL_MACHINE\\" + kKey).sz(lone, "x").sz("keep", "1")},
        {"in a key name", RegFileBuilder().key("HKEY_LOCAL_MACHINE\\" + kKey + "\\" + lone).sz("keep", "1")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        c.file.writeTo(root.registryFile(), true);
        const QByteArray before = readAll(root.registryFile());
        RegistryStore store;
        EXPECT_TRUE(store.values(RegHive::LocalMachine, kKey).isEmpty());
        EXPECT_TRUE(store.lastError().contains("ungepaartes Surrogat")) << store.lastError().toStdString();
        EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey, textValue("new", 1, "x")));
        EXPECT_EQ(readAll(root.registryFile()), before);
    }

    // In data the text is kept exactly, through a write that rewrites the file as UTF-8.
    RegFileBuilder().key("HKEY_LOCAL_MACHINE\\" + kKey).sz("text", lone).writeTo(root.registryFile(), true);
    RegistryStore store;
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("new", 1, "x")))
        << store.lastError().toStdString();
    EXPECT_FALSE(readAll(root.registryFile()).startsWith("\xFF\xFE"));
    EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, kKey, "text")->text, lone + QChar(0));
}

// Every value is written back with exactly the bytes it was read with, whatever its type and byte
// count, in the key written to and in every other: through the file's reader and writer, and through
// a write of another value, of another key, or of the values as they were read, into a file as
// regedit exports it (UTF-16LE) or as we write it. A value whose text was changed gets its new text.
TEST(RegistryStore, EveryValueKeepsTheBytesItWasReadWith) {
    const QString other = QStringLiteral("SOFTWARE\\Fremdhersteller\\Werkzeug");
    const QList<ValueLine>& forms = awkwardStringValues();
    RegFileBuilder file;
    for (const QString& key : {kKey, other}) {
        file.key("HKEY_LOCAL_MACHINE\\" + key);
        for (const ValueLine& v : forms)
            file.line(v.line());
    }
    const auto lines = [](const QByteArray& raw) {
        const QString text = raw.startsWith("\xFF\xFE")
                                 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData() + 2),
                                                      (raw.size() - 2) / 2)
                                 : QString::fromUtf8(raw);
        return text.split(QStringLiteral("\r\n"));
    };
    const auto expectEveryFormTwice = [&](const QByteArray& raw) {
        const QStringList written = lines(raw);
        for (const ValueLine& v : forms)
            EXPECT_EQ(written.count(v.line()), 2) << v.what << "\n" << raw.toStdString();
    };

    RegistryStore::Content content;
    QString why;
    ASSERT_TRUE(RegistryStore::parse(file.utf8(), content, &why)) << why.toStdString();
    expectEveryFormTwice(RegistryStore::serialize(content));

    const struct {
        const char* what;
        std::function<bool(RegistryStore&)> write;
    } writes[] = {
        {"a value of another key",
         [](RegistryStore& s) {
             return s.setValue(RegHive::CurrentUser, "Software\\Neu",
                               textValue("neu", 1, QStringLiteral("x")));
         }},
        {"another value of the key",
         [](RegistryStore& s) {
             return s.setValue(RegHive::LocalMachine, kKey,
                               textValue("lng", 1, QStringLiteral("2") + QChar(0)));
         }},
        {"each value as read, then another",
         [&](RegistryStore& s) {
             bool ok = true;
             for (const QString& key : {kKey, other}) {
                 for (const RegValue& v : s.values(RegHive::LocalMachine, key))
                     ok = s.setValue(RegHive::LocalMachine, key, v) && ok;
             }
             return ok && s.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, QStringLiteral("x")));
         }},
    };
    for (const bool utf16 : {false, true}) {
        for (const auto& w : writes) {
            SCOPED_TRACE(std::string(w.what) + (utf16 ? " (UTF-16 file)" : " (UTF-8 file)"));
            TestRoot root;
            file.writeTo(root.registryFile(), utf16);
            RegistryStore store;
            ASSERT_TRUE(w.write(store)) << store.lastError().toStdString();
            expectEveryFormTwice(readAll(root.registryFile()));
        }
    }

    // A value read with bytes that its text does not hold whole, its text then changed.
    TestRoot root;
    file.writeTo(root.registryFile(), true);
    RegistryStore store;
    std::optional<RegValue> path = store.value(RegHive::LocalMachine, other, "Path");
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->text, QStringLiteral("%A%"));
    path->text = QStringLiteral("%B%") + QChar(0);
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, other, *path));
    EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, other, "Path"),
              textValue("Path", RegValue::ExpandSz, QStringLiteral("%B%") + QChar(0)));
    const QStringList written = lines(readAll(root.registryFile()));
    EXPECT_TRUE(written.contains("\"Path\"=hex(2):25,00,42,00,25,00,00,00"));
    EXPECT_TRUE(written.contains("\"Path\"=hex(2):25,00,41,00,25,00,00"));
}

TEST(RegistryStore, TheNextWriteRemovesWhatAKilledWriteLeftBehind) {
    TestRoot root;
    RegistryStore store;
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("keep", 1, "me")));
    const QByteArray before = readAll(root.registryFile());

    // A writer killed half-way: the file-size limit ends the child in the middle of its write.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = static_cast<rlim_t>(before.size() + 16);
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        std::signal(SIGXFSZ, SIG_DFL);
        RegistryStore(root.registryFile())
            .setValue(RegHive::LocalMachine, kKey, textValue("big", 1, QString(4096, u'x') + QChar(0)));
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    const QDir dir(root.dir());
    const QStringList left = dir.entryList({".registry.reg.??????.talvo-new"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    EXPECT_EQ(readAll(root.registryFile()), before);

    // The user's files beside it, and files that only look like ours, are not ours and stay.
    const QStringList others = {"registry.reg.backup",
                                "registry.reg.2026q4",
                                "registry.reg.Ab12Cd",
                                "registry.reg.bak",
                                ".registry.reg.Ab12Cd",
                                "registry.reg.Ab12Cd.talvo-new",
                                ".registry.reg.Ab12C.talvo-new",
                                ".registry.reg.Ab12Cde.talvo-new",
                                ".registry.reg.Ab-2Cd.talvo-new",
                                ".registry.reg.Ab12Cd.talvo-new.bak",
                                ".andere.reg.Ab12Cd.talvo-new"};
    for (const QString& name : others) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The next write clears the leftover under the lock.
    ASSERT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("next", 1, "ok")));
    EXPECT_FALSE(dir.exists(left.first()));
    for (const QString& name : others)
        EXPECT_TRUE(dir.exists(name)) << name.toStdString();
    EXPECT_EQ(RegistryStore().values(RegHive::LocalMachine, kKey).size(), 2);
}

// A write that leaves every key and value as the file already holds them does not touch the file
// (no temporary file, fsync or rename: start-up writes many such values); any real change still
// replaces the file. Either way the store answers success and reads back what was written.
TEST(RegistryStore, OnlyARealChangeRewritesTheFile) {
    struct Case {
        const char* what;
        std::function<bool(RegistryStore&)> write;
        bool rewrites;
        // What must read back afterwards: key, value name, text (empty name: key must exist).
        QString key, name, text;
    };
    const QString two = QStringLiteral("2") + QChar(0); // as the file holds it, with its NUL
    const QList<Case> cases = {
        {"the same string",
         [&](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, textValue("lng", 1, two)); },
         false, kKey, "lng", "2"},
        {"the same string, name and key in other case",
         [&](RegistryStore& s) {
             return s.setValue(RegHive::LocalMachine, kKey.toLower(), textValue("LNG", 1, two));
         },
         false, kKey, "lng", "2"},
        {"a key that exists",
         [](RegistryStore& s) { return s.createKey(RegHive::LocalMachine, kKey.toUpper()); }, false, kKey, "",
         ""},
        {"another text",
         [](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, textValue("lng", 1, "3")); },
         true, kKey, "lng", "3"},
        {"the same text as another type",
         [&](RegistryStore& s) {
             return s.setValue(RegHive::LocalMachine, kKey, textValue("lng", RegValue::ExpandSz, two));
         },
         true, kKey, "lng", "2"},
        {"a new value",
         [](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, textValue("new", 1, "n")); },
         true, kKey, "new", "n"},
        {"a new key", [](RegistryStore& s) { return s.createKey(RegHive::LocalMachine, kKey + "\\Sub"); },
         true, kKey + "\\Sub", "", ""},
        {"a deleted value",
         [](RegistryStore& s) { return s.deleteValue(RegHive::LocalMachine, kKey, "other"); }, true, kKey,
         "lng", "2"},
    };
    for (const bool utf16 : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (utf16 ? " (UTF-16 file)" : " (UTF-8 file)"));
            TestRoot root;
            RegFileBuilder()
                .key("HKEY_LOCAL_MACHINE\\" + kKey)
                .sz("lng", "2")
                .sz("other", "o")
                .writeTo(root.registryFile(), utf16);
            const QByteArray before = readAll(root.registryFile());
            const QByteArray idBefore = fileIdentity(root.registryFile());
            RegistryStore store;
            ASSERT_TRUE(c.write(store)) << store.lastError().toStdString();
            if (c.rewrites) {
                EXPECT_NE(fileIdentity(root.registryFile()), idBefore);
                EXPECT_NE(readAll(root.registryFile()), before);
            } else {
                EXPECT_EQ(fileIdentity(root.registryFile()), idBefore);
                EXPECT_EQ(readAll(root.registryFile()), before);
            }
            EXPECT_EQ(QDir(root.dir())
                          .entryList({"registry.reg.*", ".registry.reg.*"},
                                     QDir::Files | QDir::Hidden | QDir::System),
                      QStringList{"registry.reg.lock"});
            const RegistryStore fresh;
            EXPECT_TRUE(fresh.keyExists(RegHive::LocalMachine, c.key));
            if (!c.name.isEmpty()) {
                const auto v = fresh.value(RegHive::LocalMachine, c.key, c.name);
                ASSERT_TRUE(v.has_value());
                EXPECT_EQ(v->name, c.name);
                EXPECT_EQ(v->text.chopped(v->text.endsWith(QChar(0)) ? 1 : 0), c.text);
            }
            EXPECT_EQ(fresh.value(RegHive::LocalMachine, kKey, "other").has_value(),
                      QByteArray(c.what) != "a deleted value");
        }
    }
}

// The registry file, its lock file and its temporary files are entries of the root: a link there is
// never written through, and a folder on a CD takes none of them. A write that cannot be made fails
// with the system's cause, and the CD stays as it was; the file keeps its permissions.
TEST(RegistryStore, ItsOwnFilesAreEntriesOfTheRootThatACdNeverTakes) {
    const EnvironmentVariable cdDrives("TALVO_CDROM");
    const struct Case {
        const char* what;
        std::function<void(const TestRoot&, const QString& cd)> make;
        int error;     // of the write; 0: stored
        unsigned mode; // of the registry file afterwards; 0: any
    } cases[] = {
        {"the lock file a link onto the CD",
         [](const TestRoot& root, const QString& cd) {
             ASSERT_TRUE(QFile::link(cd + "/registry.reg.lock", root.registryFile() + ".lock"));
         },
         0, 0},
        {"the file a link onto the CD",
         [](const TestRoot& root, const QString& cd) {
             ASSERT_TRUE(QFile::rename(root.registryFile(), cd + "/registry.reg"));
             ASSERT_TRUE(QFile::link(cd + "/registry.reg", root.registryFile()));
         },
         0, 0},
        {"the root on the CD",
         [&cdDrives](const TestRoot& root, const QString&) { cdDrives.set(QFile::encodeName(root.dir())); },
         EROFS, 0},
        {"the file for its owner only",
         [](const TestRoot& root, const QString&) {
             ASSERT_TRUE(QFile::setPermissions(root.registryFile(), QFile::ReadOwner | QFile::WriteOwner));
         },
         0, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot root;
        QTemporaryDir place;
        const QString cd = place.filePath("cd");
        ASSERT_TRUE(QDir().mkpath(cd));
        cdDrives.set(QFile::encodeName(cd));
        RegFileBuilder().key("HKEY_LOCAL_MACHINE\\" + kKey).sz("alt", "1").writeTo(root.registryFile());
        c.make(root, cd);
        const QString cdFolder = qEnvironmentVariable("TALVO_CDROM");
        const QStringList cdBefore = treeContents(cdFolder);
        const QByteArray before = readAll(root.registryFile());
        RegistryStore store;
        EXPECT_EQ(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")), c.error == 0);
        EXPECT_EQ(store.lastErrno(), c.error) << store.lastError().toStdString();
        EXPECT_EQ(treeContents(cdFolder), cdBefore);
        cdDrives.unset();
        const RegistryStore fresh;
        EXPECT_EQ(fresh.value(RegHive::LocalMachine, kKey, "alt").value_or(RegValue()).text,
                  QStringLiteral("1") + QChar(0));
        EXPECT_EQ(fresh.value(RegHive::LocalMachine, kKey, "neu").has_value(), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(readAll(root.registryFile()), before);
        } else {
            EXPECT_FALSE(QFileInfo(root.registryFile()).isSymLink());
            EXPECT_FALSE(QFileInfo(root.registryFile() + ".lock").isSymLink());
        }
        struct stat st;
        if (c.mode != 0 && ::stat(QFile::encodeName(root.registryFile()).constData(), &st) == 0) {
            EXPECT_EQ(st.st_mode & 07777, c.mode);
        }
        EXPECT_EQ(QDir(root.dir()).entryList({".registry.reg.*"}, QDir::Files | QDir::Hidden | QDir::System),
                  QStringList());
    }
}

// A program started while the registry is written (by another thread of the program) inherits no
// descriptor of the registry's files: the lock's and the new file's are closed on exec.
TEST(RegistryStore, NoDescriptorOfAWriteIsInheritedByAProgramStartedMeanwhile) {
    TestRoot root;
    // As the system records the files (the root's real path).
    const QString folder = QDir(root.dir()).canonicalPath();
    QStringList inherited;
    int seen = 0;
    DiskWrite::setSpaceHook([&](const QString&, qint64 bytes) {
        // The descriptors open in the middle of the write.
        const QDir fds("/proc/self/fd");
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
            if (!target.startsWith(folder + "/registry.reg") && !target.startsWith(folder + "/.registry.reg"))
                continue;
            ++seen;
            const int flags = ::fcntl(fd.toInt(), F_GETFD);
            if (flags < 0 || !(flags & FD_CLOEXEC))
                inherited << target;
        }
        return bytes;
    });
    const bool written = RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "1"));
    DiskWrite::setSpaceHook({});
    ASSERT_TRUE(written);
    EXPECT_GE(seen, 2); // the lock file and the new file
    EXPECT_EQ(inherited, QStringList());
}

// Writers in processes of their own while the lock file is removed, or replaced by a new file, again
// and again: each writer locks the file the lock's name leads to once it holds it, and the registry
// file it replaces, so none writes beside another nor removes another's new file. Every value reported
// stored is there at the end, and none is refused.
TEST(RegistryStore, WritersLoseNothingWhileTheLockFileIsRemovedOrReplaced) {
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("erster", 1, "1")));
    constexpr int kWriters = 3;
    constexpr int kValues = 200;
    std::vector<pid_t> writers = startWriters(root.registryFile(), kWriters, kValues);
    ASSERT_EQ(writers.size(), size_t(kWriters));
    const QByteArray lock = QFile::encodeName(root.registryFile() + ".lock");
    const QByteArray other = QFile::encodeName(root.dir() + "/anderes");
    int changes = 0;
    std::vector<int> refused;
    const QDeadlineTimer watchdog(std::chrono::minutes(10));
    while (refused.size() < writers.size()) {
        if (watchdog.hasExpired()) {
            for (pid_t pid : writers) {
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                }
            }
            FAIL() << "the writers never ended";
        }
        if (changes % 2 == 0) {
            ::unlink(lock.constData());
        } else {
            const int fd = ::open(other.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ASSERT_GE(fd, 0);
            ::close(fd);
            ::rename(other.constData(), lock.constData());
        }
        ++changes;
        for (pid_t& pid : writers) {
            int status = 0;
            if (pid > 0 && ::waitpid(pid, &status, WNOHANG) == pid) {
                refused.push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
                pid = 0;
            }
        }
    }
    EXPECT_EQ(refused, std::vector<int>(kWriters, 0));
    EXPECT_GT(changes, kWriters);
    const QList<RegValue> values = RegistryStore().values(RegHive::LocalMachine, kKey);
    QStringList missing;
    for (int w = 0; w < kWriters; ++w) {
        for (int i = 0; i < kValues; ++i) {
            const QString name = QStringLiteral("w%1_%2").arg(w).arg(i);
            if (!RegistryStore().value(RegHive::LocalMachine, kKey, name))
                missing << name;
        }
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.size() << " lost: " << missing.join(' ').toStdString();
    EXPECT_EQ(values.size(), kWriters * kValues + 1);
}

// A lock file that the writer may not write (left by another user, here root, while the rest of the
// root is the writer's) is locked through a descriptor opened for reading, and the value is stored; one
// it may not even read locks nothing for it and gives way to a lock file of the writer's own, and the
// value is stored under that. Where the folder takes no file of the writer's (root's too), the write is
// refused with the cause, which names the lock file. The writer is the user nobody.
TEST(RegistryStore, ALockFileTheWriterMayNotWriteStillLocks) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    const struct Case {
        mode_t mode;      // of the lock file, root's
        bool folderTakes; // the root folder is the writer's
        bool stored;
        bool replaced; // the lock file is then the writer's own
    } cases[] = {{0644, true, true, false},
                 {0444, true, true, false},
                 {0000, true, true, true},
                 {0600, true, true, true},
                 {0600, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.mode, 8).toStdString() +
                     (c.folderTakes ? "" : ", a folder of root's"));
        TestRoot root;
        ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
        const QString lock = root.registryFile() + ".lock";
        ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(root.registryFile()).constData(), kNobody, kNobody), 0);
        if (c.folderTakes) {
            ASSERT_EQ(::chown(QFile::encodeName(root.dir()).constData(), kNobody, kNobody), 0);
        }
        const QByteArray lockBefore = fileIdentity(lock);
        EXPECT_EQ(writeAsNobody(root.registryFile(), "lock \"" + lock + "\": Permission denied", EACCES),
                  c.stored ? 0 : 1);
        const RegistryStore fresh;
        EXPECT_EQ(fresh.value(RegHive::LocalMachine, kKey, "neu").has_value(), c.stored);
        EXPECT_TRUE(fresh.value(RegHive::LocalMachine, kKey, "alt").has_value());
        EXPECT_EQ(fileIdentity(lock) == lockBefore, !c.replaced);
        struct stat st;
        ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, c.replaced ? kNobody : 0u);
        EXPECT_EQ(st.st_mode & 07777, c.replaced ? 0644u : c.mode);
        // No temporary file of the replacement stays.
        EXPECT_EQ(QDir(root.dir()).entryList({".registry.reg*"}, QDir::AllEntries | QDir::Hidden),
                  QStringList());
    }
}

// A writer waiting for the lock while the lock file is replaced (another writer puts a new one in its
// place, locked before it takes the name, so that the name never leads to a file whose lock nobody
// holds) does not go on when the old file is let go: it finds that the lock's name leads to another
// file by then, and waits for that one's lock, as the other writer holds it.
TEST(RegistryStore, AWriterWaitingOnALockFileThatIsReplacedLocksTheNewOne) {
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
    const QByteArray lock = QFile::encodeName(root.registryFile() + ".lock");
    const int first = ::open(lock.constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_EQ(::flock(first, LOCK_EX), 0);
    // Ends (reads as closed) once the child has let go of the test's descriptor: a first lock file open
    // in the child after that is the writer's own.
    int letGo[2];
    ASSERT_EQ(::pipe2(letGo, O_CLOEXEC), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(first); // the other writer's, whose lock would stay while the child kept it
        ::close(letGo[0]);
        ::close(letGo[1]);
        // It waits for as long as the test holds the lock.
        FileLock::setBound(std::chrono::minutes(10));
        RegistryStore store(root.registryFile());
        ::_exit(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")) ? 0 : 1);
    }
    ::close(letGo[1]);
    char none = 0;
    ssize_t got = -1;
    do {
        got = ::read(letGo[0], &none, 1);
    } while (got < 0 && errno == EINTR);
    ::close(letGo[0]);
    // The writer has the first lock file open: it tries that one's lock, which the test holds.
    if (got != 0 || !waitUntil([&] { return holdsOpen(pid, first); })) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(first);
        FAIL() << "the writer never waited for the lock";
    }
    const QByteArray fresh = lock + ".neu";
    const int second = ::open(fresh.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(second, 0);
    ASSERT_EQ(::flock(second, LOCK_EX), 0);
    ASSERT_EQ(::rename(fresh.constData(), lock.constData()), 0);
    ::close(first);

    bool ended = false;
    int status = 0;
    const bool settled = waitUntil([&] {
        ended = ended || ::waitpid(pid, &status, WNOHANG) == pid;
        return ended || holdsOpen(pid, second);
    });
    if (!settled)
        ::kill(pid, SIGKILL);
    EXPECT_TRUE(settled);
    EXPECT_FALSE(ended) << "the writer went on while another held the lock";
    EXPECT_FALSE(RegistryStore().value(RegHive::LocalMachine, kKey, "neu").has_value());
    ::close(second);
    if (!ended) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(RegistryStore().value(RegHive::LocalMachine, kKey, "neu").has_value());
}

// Another program holds the lock file's lock, or the registry file's own, for as long as it runs: the
// write tries it for the bound, letting the event loop run, then fails with the cause that names the
// file, and the file stays as it was. Once the holder has ended, the write goes through.
TEST(RegistryStore, AWriteWhoseLockAnotherProgramHoldsFailsOnceTheBoundHasPassed) {
    const LockSeams seams(std::chrono::milliseconds(300));
    int turns = 0;
    const AtScopeEnd noYieldHook([] { YieldHook::set({}); });
    YieldHook::set([&] { ++turns; });
    for (const char* held : {".lock", ""}) {
        SCOPED_TRACE(held);
        TestRoot root;
        ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
        const QByteArray before = readAll(root.registryFile());
        const QString file = root.registryFile() + held;
        turns = 0;
        LockHolder holder(file);
        ASSERT_TRUE(holder.holds());
        RegistryStore store;
        EXPECT_FALSE(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")));
        EXPECT_EQ(store.lastErrno(), Cause::kHeldByAnother);
        EXPECT_TRUE(
            store.lastError().startsWith("lock \"" + file + "\": " + Cause::text(Cause::kHeldByAnother)))
            << store.lastError().toStdString();
        EXPECT_GT(turns, 0);
        EXPECT_TRUE(holder.stillHolds());
        EXPECT_EQ(readAll(root.registryFile()), before);
        holder.release();
        EXPECT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")));
    }
}

// Window code that a waiting write lets run writes too: while the outer write holds the lock file and
// waits for the registry file, which another program holds, the inner write fails at once instead of
// waiting for a lock that only the outer one can let go; the outer fails once the bound has passed, and
// the file stays whole.
TEST(RegistryStore, AWriteFromWindowCodeThatAWaitLetsRunNeitherWaitsNorHarms) {
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
    const QByteArray before = readAll(root.registryFile());
    const LockSeams seams(std::chrono::milliseconds(300));
    std::optional<int> inner;
    const AtScopeEnd noYieldHook([] { YieldHook::set({}); });
    YieldHook::set([&] {
        if (inner)
            return;
        RegistryStore store;
        inner =
            store.setValue(RegHive::LocalMachine, kKey, textValue("innen", 1, "3")) ? 0 : store.lastErrno();
    });
    LockHolder holder(root.registryFile());
    ASSERT_TRUE(holder.holds());
    RegistryStore outer;
    EXPECT_FALSE(outer.setValue(RegHive::LocalMachine, kKey, textValue("aussen", 1, "2")));
    YieldHook::set({});
    EXPECT_EQ(outer.lastErrno(), Cause::kHeldByAnother);
    EXPECT_EQ(inner, EDEADLK);
    EXPECT_EQ(readAll(root.registryFile()), before);
}

// A registry file with a second name is not locked: whoever holds it under that name (here for as long
// as it runs) keeps no write out.
TEST(RegistryStore, ARegistryFileWithASecondNameIsLeftUnlocked) {
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
    const QString second = root.dir() + "/zweiter-name.reg";
    ASSERT_EQ(
        ::link(QFile::encodeName(root.registryFile()).constData(), QFile::encodeName(second).constData()), 0);
    const QByteArray before = readAll(second);
    std::optional<LockSeams> seams;
    seams.emplace(std::chrono::milliseconds(300));
    LockHolder holder(second);
    ASSERT_TRUE(holder.holds());
    RegistryStore store;
    EXPECT_TRUE(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")))
        << store.lastError().toStdString();
    seams.reset();
    EXPECT_TRUE(RegistryStore().value(RegHive::LocalMachine, kKey, "neu").has_value());
    // The other name keeps what it held.
    EXPECT_EQ(readAll(second), before);
}

// A lock file of another kind (a folder with nothing in it, a FIFO, a link, one that leads nowhere)
// gets a lock file of the root's own, and the write goes through; what a link led to keeps its bytes.
// A folder that holds anything stays, and the write fails with a cause that names the file.
TEST(RegistryStore, ALockFileOfAnotherKindIsReplacedByOneOfItsOwn) {
    const struct Case {
        const char* what;
        std::function<void(const QString& lock, const QString& elsewhere)> make;
        int error; // 0: stored
        QString cause;
    } cases[] = {
        {"an empty folder", [](const QString& lock, const QString&) { ASSERT_TRUE(QDir().mkdir(lock)); }, 0,
         ""},
        {"a FIFO",
         [](const QString& lock, const QString&) {
             ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0644), 0);
         },
         0, ""},
        {"a link to a file",
         [](const QString& lock, const QString& elsewhere) { ASSERT_TRUE(QFile::link(elsewhere, lock)); }, 0,
         ""},
        {"a link that leads nowhere",
         [](const QString& lock, const QString& elsewhere) {
             ASSERT_TRUE(QFile::link(elsewhere + ".nirgends", lock));
         },
         0, ""},
        {"a folder that holds a file",
         [](const QString& lock, const QString&) {
             ASSERT_TRUE(QDir().mkdir(lock));
             QFile f(lock + "/datei");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         },
         EISDIR, "\": Is a directory; no file of the folder's own can take its place: Directory not empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestRoot root;
        ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
        const QString lock = root.registryFile() + ".lock";
        const QString elsewhere = root.dir() + "/anderswo";
        QFile other(elsewhere);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.write("fremd");
        other.close();
        ASSERT_TRUE(QFile::remove(lock));
        c.make(lock, elsewhere);
        RegistryStore store;
        EXPECT_EQ(store.setValue(RegHive::LocalMachine, kKey, textValue("neu", 1, "2")), c.error == 0);
        EXPECT_EQ(store.lastErrno(), c.error);
        EXPECT_EQ(store.lastError(), c.error == 0 ? QString() : "lock \"" + lock + c.cause);
        EXPECT_EQ(RegistryStore().value(RegHive::LocalMachine, kKey, "neu").has_value(), c.error == 0);
        EXPECT_EQ(readAll(elsewhere), "fremd");
        EXPECT_FALSE(QFileInfo::exists(elsewhere + ".nirgends"));
        if (c.error == 0) {
            struct stat st;
            ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
        }
    }
}

// A FIFO in the lock file's place in a root where the user may make no file (root's, while the registry
// file is the user's) cannot be replaced: the write fails, and the cause names the file and says, in
// the door's words, what is in its place. The writer is the user nobody.
TEST(RegistryStore, ALockFileOfAnotherKindThatCannotBeReplacedIsNamedWithTheDoorsCause) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as another user";
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", 1, "1")));
    const QString lock = root.registryFile() + ".lock";
    ASSERT_TRUE(QFile::remove(lock));
    ASSERT_EQ(::mkfifo(QFile::encodeName(lock).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.dir()).constData(), 0755), 0);
    ASSERT_EQ(::chown(QFile::encodeName(root.registryFile()).constData(), kNobody, kNobody), 0);
    EXPECT_EQ(writeAsNobody(root.registryFile(),
                            "lock \"" + lock + "\": " + Cause::text(Cause::kNoRegularFile) +
                                "; no file of the folder's own can take its place: " + Cause::text(EACCES),
                            Cause::kNoRegularFile),
              1);
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A write that would take the file past the bound its reader keeps is refused before anything is
// written, with that cause and the file named; the file stays as it was and readable. A write that
// fills it to the bound exactly is kept and reads back, and one that makes the file no larger (the
// same value again, a value taken out) is taken from a file at the bound. Each step meets the file as
// the one before left it.
TEST(RegistryStore, AWriteThatWouldTakeTheFilePastItsReadBoundIsRefusedAndTheFileStaysReadable) {
    const qint64 bound = RegistryStore::kMaxFileBytes;
    const qint64 newValue = QByteArray("\"neu\"=\"1\"\r\n").size();
    const RegValue neu = textValue("neu", "1");
    const struct Step {
        const char* what;
        qint64 padTo; // the file's size made before the step; 0: as the step before left it
        std::function<bool(RegistryStore&)> write;
        bool kept;
        qint64 sizeAfter; // where kept; 0: smaller than the bound
    } steps[] = {
        {"a new value one byte too many", bound - newValue + 1,
         [&](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, neu); }, false, 0},
        {"a new key", 0, [](RegistryStore& s) { return s.createKey(RegHive::LocalMachine, "SOFTWARE\\Neu"); },
         false, 0},
        {"the new value filling the file to the bound", bound - newValue,
         [&](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, neu); }, true, bound},
        {"the same value again at the bound", 0,
         [&](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, neu); }, true, bound},
        {"a longer text at the bound", 0,
         [](RegistryStore& s) { return s.setValue(RegHive::LocalMachine, kKey, textValue("alt", "12")); },
         false, 0},
        {"a value taken out at the bound", 0,
         [](RegistryStore& s) { return s.deleteValue(RegHive::LocalMachine, kKey, "alt"); }, true, 0},
    };
    TestRoot root;
    ASSERT_TRUE(RegistryStore().setValue(RegHive::LocalMachine, kKey, textValue("alt", "1")));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.padTo) {
            ASSERT_TRUE(padRegistryFileTo(step.padTo));
        }
        const QByteArray before = readAll(root.registryFile());
        RegistryStore store;
        EXPECT_EQ(step.write(store), step.kept);
        if (step.kept) {
            EXPECT_EQ(store.lastErrno(), 0);
            const qint64 size = QFileInfo(root.registryFile()).size();
            if (step.sizeAfter) {
                EXPECT_EQ(size, step.sizeAfter);
            } else {
                EXPECT_LT(size, bound);
            }
        } else {
            EXPECT_EQ(store.lastErrno(), Cause::kPastReadBound);
            EXPECT_TRUE(
                store.lastError().startsWith("Einstellungsdatei \"" + root.registryFile() +
                                             "\" nicht geschrieben: " + Cause::text(Cause::kPastReadBound)))
                << store.lastError().toStdString();
            EXPECT_TRUE(readAll(root.registryFile()) == before); // 64 MiB: not printed
        }
        // Read anew, the file is whole: every value there is found.
        const RegistryStore reader;
        EXPECT_TRUE(reader.value(RegHive::LocalMachine, kPaddingKey, "Polster").has_value());
        EXPECT_EQ(reader.lastErrno(), 0) << reader.lastError().toStdString();
        EXPECT_EQ(QDir(root.dir()).entryList({"*registry.reg*"}, QDir::Files | QDir::Hidden),
                  (QStringList{"registry.reg", "registry.reg.lock"}));
    }
}
