#include "platform/RegistryStore.h"
#include "builders/RegFileBuilder.h"
#include "builders/TestRoot.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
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

} // namespace

TEST(RegistryStore, EveryTypeSurvivesARoundTripThroughTheFile) {
    TestRoot root;
    const QList<RegValue> written = {
        textValue("plain", RegValue::Sz, QStringLiteral("C:\\Programme\\\"quoted\" \u00E4\u20AC") + QChar(0)),
        textValue("", RegValue::Sz, QStringLiteral("default") + QChar(0)),
        textValue("unterminated", RegValue::Sz, QStringLiteral("abc")),
        textValue("two lines", RegValue::Sz, QStringLiteral("a\r\nb") + QChar(0)),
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

TEST(RegistryStore, ConcurrentProcessesLoseNoWrites) {
    TestRoot root;
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RegistryStore store(root.registryFile());
            bool ok = true;
            for (int i = 0; i < kValues; ++i)
                ok &= store.setValue(RegHive::LocalMachine, kKey,
                                     textValue(QStringLiteral("w%1_%2").arg(w).arg(i), 1, "x"));
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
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
    EXPECT_EQ(readAll(root.registryFile()), before);
    EXPECT_FALSE(store.value(RegHive::LocalMachine, kKey, "big").has_value());
    // No temporary file is left behind.
    const QStringList entries = QDir(root.dir()).entryList({"registry.reg.*"}, QDir::Files);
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
    EXPECT_TRUE(store.lastError().contains("not a registry file"));
    EXPECT_EQ(readAll(root.registryFile()), garbage);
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
