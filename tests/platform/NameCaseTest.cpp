#include "platform/NameCase.h"
#include "builders/TestRoot.h"
#include "platform/IniFile.h"
#include "platform/MachineRoot.h"
#include "platform/RegistryStore.h"
#include "support/NamePairs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

RegValue textValue(const QString& name, const QString& text) {
    RegValue v;
    v.name = name;
    v.type = 1;
    v.text = text;
    return v;
}

QByteArray utf16File(const QString& text) {
    QByteArray bytes("\xFF\xFE");
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

} // namespace

// Two names are one exactly when each character of one, upper-cased on its own, is that of the other;
// the order agrees, and the key in a hash is equal exactly then. A lone surrogate is a character of its
// own.
TEST(NameCase, NamesAreOneWhenEachCharacterUpperCasedOnItsOwnIsTheSame) {
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameCase::same(c.name, c.asked), c.same);
        EXPECT_EQ(NameCase::compare(c.name, c.asked) == 0, c.same);
        EXPECT_EQ(NameCase::compare(c.name, c.asked), -NameCase::compare(c.asked, c.name));
        EXPECT_EQ(NameCase::key(c.name) == NameCase::key(c.asked), c.same);
        EXPECT_EQ(NameCase::startsWith(c.name + "\\rest", c.asked), c.same);
    }
    EXPECT_TRUE(NameCase::same(QStringLiteral("a\xD800"), QStringLiteral("A\xD800")));
    EXPECT_FALSE(NameCase::same(QStringLiteral("a\xD800"), QStringLiteral("A\xDC00")));
    EXPECT_LT(NameCase::compare(u"abc", u"ABD"), 0);
    EXPECT_LT(NameCase::compare(u"ab", u"ABC"), 0);
}

// A path of the machine finds an existing entry as Windows does: "KX.txt" is the file kx.txt, while a
// name that only a wider rule would take for it names a file of its own, in the last component and
// in a folder's.
TEST(NameCase, APathFindsOnlyTheEntryWindowsWouldFind) {
    TestRoot root;
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        const QString file = root.writeFile("C:\\d\\" + c.name + ".txt", "inhalt");
        const QString folder = root.makeDir("C:\\f\\" + c.name);
        EXPECT_EQ(MachineRoot::toNative("C:\\d\\" + c.asked + ".txt") == file, c.same);
        EXPECT_EQ(MachineRoot::toNative("C:\\f\\" + c.asked + "\\neu.txt") == folder + "/neu.txt", c.same);
        QDir(root.native("C:\\d")).removeRecursively();
        QDir(root.native("C:\\f")).removeRecursively();
    }
}

// The registry finds a key or a value as Windows does, and writes one of another name beside it.
TEST(NameCase, TheRegistryFindsKeysAndValuesAsWindowsDoes) {
    TestRoot root;
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        RegistryStore store;
        const QString key = "Software\\" + c.name;
        ASSERT_TRUE(store.setValue(RegHive::LocalMachine, key, textValue(c.name, "da")));
        ASSERT_TRUE(store.setValue(RegHive::LocalMachine, key, textValue(c.asked, "gefragt")));
        const std::optional<RegValue> there = store.value(RegHive::LocalMachine, key, c.name);
        ASSERT_TRUE(there.has_value());
        EXPECT_EQ(there->text, c.same ? "gefragt" : "da");
        EXPECT_EQ(store.values(RegHive::LocalMachine, key).size(), c.same ? 1 : 2);
        EXPECT_EQ(store.keyExists(RegHive::LocalMachine, "Software\\" + c.asked), c.same);
        ASSERT_TRUE(store.deleteKey(RegHive::LocalMachine, key));
    }
}

// An INI file's section and key are found as Windows finds them.
TEST(NameCase, AnIniFileFindsSectionsAndKeysAsWindowsDoes) {
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        const QByteArray file = utf16File("[" + c.name + "]\r\n" + c.name + "=wert\r\n");
        EXPECT_EQ(IniFile::readStringFrom(file, c.asked, c.name, "fehlt", 100), c.same ? "wert" : "fehlt");
        EXPECT_EQ(IniFile::readStringFrom(file, c.name, c.asked, "fehlt", 100), c.same ? "wert" : "fehlt");
    }
}
