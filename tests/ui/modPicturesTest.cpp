/*
 * Checks that modPictures::treeNode gives each of seven known keys a 16×16 picture that is not
 * blank and differs from the others, and a null pixmap for an unknown or empty key.
 */
#include "ui/modPictures.h"
#include "UiTestApp.h"

#include <QImage>

#include <gtest/gtest.h>

TEST(Pictures, EachTreeNodeKeyHasItsOwnPicture) {
    ensureApplication();
    const QStringList keys{"packadd", "dbadd", "folderadd", "exe", "sub", "rez", "sqz"};
    QList<QImage> seen;
    for (const QString& key : keys) {
        const QImage image = modPictures::treeNode(key).toImage();
        ASSERT_EQ(image.size(), QSize(16, 16)) << key.toStdString();
        EXPECT_NE(image, QImage(image.size(), image.format())) << key.toStdString(); // something is drawn
        EXPECT_FALSE(seen.contains(image)) << key.toStdString();
        seen << image;
    }
    EXPECT_TRUE(modPictures::treeNode("atk").isNull());
    EXPECT_TRUE(modPictures::treeNode("").isNull());
}
