#include "productdb/FileFolder.h"
#include "builders/TestRoot.h"
#include "platform/RuntimeError.h"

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
