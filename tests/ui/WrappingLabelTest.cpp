#include "ui/WrappingLabel.h"
#include "UiTestApp.h"

#include <QFontMetrics>
#include <QStringList>

#include <cmath>

#include <gtest/gtest.h>

namespace {

class WrappingLabelTest : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }
};

} // namespace

// A line breaks at the last blank after which its words still fit, never at the marks inside a path (a
// colon, a backslash, a bracket) where a blank would do; only a word wider than the line on its own
// breaks inside, after as many whole characters as fit; the text's own lines stay lines, empty ones
// too. The width of each case is the width of a piece of its text, so the cases hold in any font.
TEST_F(WrappingLabelTest, BreaksAtABlankWhereOneFitsAndInsideOnlyAWordWiderThanTheLine) {
    const QString path = "(C:\\Programme\\TalvoUpdate\\Updates\\rnv_herbst.vrk)";
    const QString wide = QString(60, u'W');
    const struct Case {
        const char* what;
        QString text;
        QString widthOf; // the width: this text's
        QStringList lines;
    } cases[] = {
        {"a path after words",
         "Das Update konnte nicht kopiert werden " + path,
         path,
         {"Das Update konnte nicht kopiert werden", path}},
        {"a path on a line of its own",
         "Datei:\r\n" + path + "\r\n\r\nEnde",
         path,
         {"Datei:", path, "", "Ende"}},
        {"words that fit whole", "eins zwei drei vier", "eins zwei drei", {"eins zwei drei", "vier"}},
        {"blanks hang past the edge", "eins zwei   drei", "eins zwei", {"eins zwei", "drei"}},
        {"a word wider than the line",
         "Ursache: " + wide + " Ende",
         QString(20, u'W'),
         {"Ursache:", QString(20, u'W'), QString(20, u'W'), QString(20, u'W'), "Ende"}},
    };
    QFont font;
    font.setPixelSize(13);
    const QFontMetricsF metrics(font);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WrappingLabel::wrapped(c.text, font, int(std::ceil(metrics.horizontalAdvance(c.widthOf)))),
                  c.lines);
    }
}

// A word broken inside keeps each character whole: a letter with its combining accent, and a character
// outside the Basic Multilingual Plane, stay on one line, however narrow the line.
TEST_F(WrappingLabelTest, AWordBrokenInsideKeepsEachCharacterWhole) {
    const QString accented = QString("e") + QChar(0x0301);
    const QString outside = QString::fromUcs4(U"\U0001F600");
    QFont font;
    font.setPixelSize(13);
    for (const QString& character : {accented, outside}) {
        const QStringList lines = WrappingLabel::wrapped(character.repeated(12), font, 1);
        EXPECT_EQ(lines, QStringList(12, character));
    }
}
