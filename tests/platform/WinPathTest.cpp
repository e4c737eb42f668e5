/*
 * Checks that WinPath splits a Windows path into parent folder and name, and joins a folder and a
 * name with one separator.
 */
#include "platform/WinPath.h"

#include <gtest/gtest.h>

TEST(WinPath, TakesPathsApartAndJoinsThem) {
    struct Case {
        const char* path;
        const char* parent;
        const char* name;
    };
    // A trailing separator gives an empty name whose parent is the folder above, so "C:\a\"
    // answers "C:\", and a root keeps its separator.
    const Case cases[] = {
        {"C:\\a\\b.exe", "C:\\a", "b.exe"},
        {"C:\\b.exe", "C:\\", "b.exe"},
        {"C:\\a\\", "C:\\", ""},
        {"b.exe", "", "b.exe"},
        {"\\x", "\\", "x"},
        {"D:/a/b", "D:/a", "b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WinPath::parentFolder(c.path), QString::fromLatin1(c.parent)) << c.path;
        EXPECT_EQ(WinPath::fileName(c.path), QString::fromLatin1(c.name)) << c.path;
    }
    struct Join {
        const char* folder;
        const char* name;
        const char* joined;
    };
    // A bare drive such as "C:" is joined without a separator, and an empty side answers the other
    // as it stands.
    const Join joins[] = {
        {"C:\\Windows", "notepad.exe", "C:\\Windows\\notepad.exe"},
        {"C:\\Windows\\", "notepad.exe", "C:\\Windows\\notepad.exe"},
        {"C:\\Windows\\", "\\notepad.exe", "C:\\Windows\\notepad.exe"},
        {"C:", "x", "C:x"},
        {"", "x", "x"},
        {"C:\\a", "", "C:\\a"},
    };
    for (const Join& j : joins)
        EXPECT_EQ(WinPath::join(j.folder, j.name), QString::fromLatin1(j.joined))
            << j.folder << " + " << j.name;
}
