#include "productdb/FileFolder.h"
#include "builders/TestRoot.h"
#include "platform/RuntimeError.h"
#include "support/NamePairs.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(FileFolder, AFileNameThatLeavesTheFolderIsAFault) {
    TestRoot root;
    root.writeFile("C:\\Sub\\S11.K7S", "alt");
    root.writeFile("C:\\x.k7s", "außerhalb");
    FileFolder files;
    EXPECT_TRUE(files.exists("C:\\Sub\\s11.k7s"));
    EXPECT_EQ(files.nativePath("C:\\Sub\\s11.k7s"), root.native("C:\\Sub\\S11.K7S"));
    EXPECT_EQ(files.nativePath("C:\\Sub\\neu.k7s"), root.native("C:\\Sub") + "/neu.k7s");
    // The name after the folder's last backslash must name a file of that folder.
    for (const QString& path :
         {QString("C:\\Sub\\../x.k7s"), QString("C:\\Sub\\a/../../x.k7s"), QString("C:\\Sub\\.."),
          QString("C:\\Sub\\"), QString("C:\\Sub\\C:x.k7s"), QString("C:\\Sub\\x\n.k7s")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(files.exists(path));
        try {
            files.nativePath(path);
            ADD_FAILURE() << "no fault";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number(), RuntimeError::BadFileName);
        }
    }
}

// A substance's or recipe's file is found as Windows finds it, each character upper-cased on its own: a
// name that only a wider rule would take for the file there names a file of its own, written beside it.
TEST(FileFolder, FindsAFileAsWindowsFindsIt) {
    TestRoot root;
    for (const NamePair& c : namePairs()) {
        SCOPED_TRACE(c.what);
        const QString there = root.writeFile("C:\\Sub\\" + c.name + ".k7s", "alt");
        FileFolder files;
        EXPECT_EQ(files.exists("C:\\Sub\\" + c.asked + ".k7s"), c.same);
        EXPECT_EQ(files.nativePath("C:\\Sub\\" + c.asked + ".k7s"),
                  c.same ? there : root.native("C:\\Sub") + "/" + c.asked + ".k7s");
        QDir(root.native("C:\\Sub")).removeRecursively();
    }
}
