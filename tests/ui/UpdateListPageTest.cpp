/*
 * Tests the HTML that UpdateListPage builds from service records, the template resources it points
 * at, and the remaining-time text with its smoothing. The helper update makes one service record
 * in which only id, name, info and readme address vary. The page tests call the static build with
 * the records and the ids of the open entries, then search the markup as text. The remaining-time
 * tests switch to language 2 to compare English texts and set language 1 again at their end, so
 * later tests see the default.
 */
#include "ui/UpdateListPage.h"
#include "UiTestApp.h"
#include "core/modRes.h"
#include "online/UpdateList.h"
#include "ui/RemainingTime.h"

#include <QImage>
#include <QTextBrowser>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Every record gets the same size, file name, checksum and empty extra field, so cases differ only
// in the four values passed in.
UpdateListRecord update(const QString& id, const QString& name, const QString& info, const QString& readme) {
    UpdateListRecord r;
    r.add("id", id);
    r.add("name", name);
    r.add("info", info);
    r.add("size", "2048");
    r.add("readme_url", readme);
    r.add("filename", "a.vrk");
    r.add("filemd5", QString(32, u'0'));
    r.add("x", "");
    return r;
}

// An id outside the open set gives only the head row, a toggle link on its id and the down
// picture; an id in the set adds the body with the up picture and the readme as a link.
TEST(UpdateListPage, OneUpdateGivesOneLineAndItsDetailOnlyWhenOpen) {
    const QList<UpdateListRecord> records{update("7", "Winter", "Neu", "https://example.com/w")};
    const QString closed = UpdateListPage::build(records);
    EXPECT_EQ(closed.count("class=\"head\""), 1);
    EXPECT_EQ(closed.count("class=\"body\""), 0);
    EXPECT_TRUE(closed.contains("href=\"toggle:7\""));
    EXPECT_TRUE(closed.contains("src=\"qrc:/TMPL/down.jpg\""));
    // No leftover "###" means every template placeholder was filled.
    EXPECT_FALSE(closed.contains("###"));

    const QString open = UpdateListPage::build(records, {"7"});
    EXPECT_EQ(open.count("class=\"body\""), 1);
    EXPECT_TRUE(open.contains("src=\"qrc:/TMPL/up.jpg\""));
    EXPECT_TRUE(open.contains("<a href=\"https://example.com/w\">https://example.com/w</a>"));
    // toggledId takes the id from a "toggle:" link and gives an empty string for any other
    // address.
    EXPECT_EQ(UpdateListPage::toggledId("toggle:7"), "7");
    EXPECT_EQ(UpdateListPage::toggledId("https://example.com/w"), "");
}

TEST(UpdateListPage, ServiceTextIsEscapedAndOnlyWebAddressesBecomeLinks) {
    struct Case {
        QString readme;
        bool link;
    };
    const Case cases[] = {
        {"http://example.com/a?b=1&c=2", true}, {"https://example.com", true}, {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},          {"<b>bold</b>", false},        {"http://", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.readme.toStdString());
        const QString page =
            UpdateListPage::build({update("1", "<script>x</script>", "a & ###name### <i>", c.readme)}, {"1"});
        EXPECT_FALSE(page.contains("<script>"));
        EXPECT_TRUE(page.contains("&lt;script&gt;x&lt;/script&gt;"));
        // A placeholder in service text stays text: nothing is filled into a value a second time.
        EXPECT_TRUE(page.contains("a &amp; ###name### &lt;i&gt;"));
        // The address is compared escaped because the href holds it escaped: the "&" in the first
        // case appears as "&amp;".
        EXPECT_EQ(page.contains("<a href=\"" + c.readme.toHtmlEscaped() + "\">"), c.link);
        EXPECT_FALSE(page.contains("<b>bold"));
    }
}

// The page is loaded into a real QTextBrowser so the qrc: names are resolved as the browser
// resolves them.
TEST(UpdateListPage, TheBrowserFindsTheTemplatePictures) {
    ensureApplication();
    QTextBrowser browser;
    browser.setHtml(UpdateListPage::build({update("1", "A", "B", "")}, {"1"}));
    for (const char* name : {"qrc:/TMPL/up.jpg", "qrc:/TMPL/down.jpg"}) {
        const QVariant picture = browser.loadResource(QTextDocument::ImageResource, QUrl(name));
        // loadResource may hand back an image or raw bytes, so both forms are turned into a QImage
        // before the size check.
        const QImage image = qvariant_cast<QImage>(picture).isNull() ? QImage::fromData(picture.toByteArray())
                                                                     : qvariant_cast<QImage>(picture);
        EXPECT_EQ(image.size(), QSize(18, 18)) << name;
    }
    // Read as text, the list template must hold no NUL character and must carry the marker where
    // the list goes in.
    EXPECT_FALSE(UpdateListPage::templateText("LIST.TMPL").contains(QChar(0)));
    EXPECT_TRUE(UpdateListPage::templateText("LIST.TMPL").contains("<!--###LIST###-->"));
}

// At 90 seconds, which is 1.5 minutes, the text still reads one minute, while 91 gives 2; 150
// seconds is 2.5 minutes and rounds down to the even 2, and 210 is 3.5 and rounds up to the even
// 4.
TEST(RemainingTime, EstimatesFromBothRatesAndShowsMinutesRoundedHalfToEven) {
    modRes::setLanguage(2);
    struct Case {
        qint64 seconds;
        QString text;
    };
    const Case cases[] = {
        {90, "time remaining: approx. one minute"}, {1, "time remaining: approx. one minute"},
        {91, "time remaining: approx. 2 minutes"},  {150, "time remaining: approx. 2 minutes"},
        {210, "time remaining: approx. 4 minutes"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RemainingTime::text(c.seconds).value_or("<none>"), c.text) << c.seconds;
    // Zero seconds gives no text at all, so the caller keeps what the label shows.
    EXPECT_FALSE(RemainingTime::text(0));
    // 100 KB left at 1 KB/s now and 2 KB/s on average: (300 + 50) / 4 = 87.5, rounded to 88.
    EXPECT_EQ(RemainingTime::estimate(102400 + 500, 500, 1.0, 2.0), 88);
    // If either rate is 0 the estimate is 0, whatever the remaining amount.
    EXPECT_EQ(RemainingTime::estimate(102400, 0, 0.0, 2.0), 0);
    EXPECT_EQ(RemainingTime::estimate(102400, 0, 1.0, 0.0), 0);
    modRes::setLanguage(1);
}

// take returns text only on the sixth value in a row that lies outside the window around the last
// value taken over; a value inside the window sets the count back to zero.
TEST(RemainingTime, AnEstimateIsTakenOverAtTheSixthEventOutsideTheCalmWindow) {
    modRes::setLanguage(2);
    RemainingTime remaining;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(remaining.take(150)) << i;
    // The first five calls only count, and the sixth takes 150 over, since the window of the
    // starting value does not hold it.
    EXPECT_EQ(remaining.take(150).value_or(""), "time remaining: approx. 2 minutes");
    // From now on the window runs from 120 to 200, both ends included, as the next loop shows.
    EXPECT_EQ(remaining.lastSeconds(), 150);
    // Within 30 below to 50 above: the counter starts again each time.
    for (qint64 s : {120, 200, 121, 199, 150, 170, 130})
        EXPECT_FALSE(remaining.take(s)) << s;
    // Six in a row outside, one inside in between: no change until six follow each other.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(remaining.take(300));
    // 160 lies inside the window around 150, so the five values of 300 before it no longer count.
    EXPECT_FALSE(remaining.take(160));
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(remaining.take(60));
    // Six values of 60 in a row are taken over; 60 seconds reads as one minute.
    EXPECT_EQ(remaining.take(60).value_or(""), "time remaining: approx. one minute");
    // While both rates are 0 the estimate is 0: it is counted but the label keeps its text.
    remaining.reset();
    // After reset, six zeros would be taken over, but text(0) is empty, so take gives nothing.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(remaining.take(0));
    modRes::setLanguage(1);
}

} // namespace
