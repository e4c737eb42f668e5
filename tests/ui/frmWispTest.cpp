/*
 * Checks that a clsWisp built with frmWisp's window hook opens a visible, non-modal frmWisp only
 * when "debugwindow" is non-empty. It also checks that the clsWisp's debug lines reach that window
 * as the timeout changes, and that the window goes once the clsWisp is destroyed and events are
 * pumped.
 */
#include "ui/frmWisp.h"

#include "UiFixture.h"
#include "ui/Forms.h"

#include <QPlainTextEdit>

namespace {

class frmWispTest : public UiFixture {};

TEST_F(frmWispTest, ShownWithTheDebugLinesOnlyWhenTheSettingIsSet) {
    novx->setSetting("debugwindow", "");
    {
        // The inner scope destroys this clsWisp before the setting changes.
        clsWisp hidden(novx, frmWisp::windowHook(objects()));
        EXPECT_EQ(Forms::find<frmWisp>(), nullptr);
        EXPECT_EQ(hidden.debugLines(), QStringList({"timerTimeout.Interval = 10000"}));
    }

    novx->setSetting("debugwindow", "1");
    auto wisp = std::make_unique<clsWisp>(novx, frmWisp::windowHook(objects()));
    frmWisp* window = Forms::find<frmWisp>();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle(), "frmInet");
    wisp->setTimeout(20000);
    EXPECT_EQ(window->txtDebug->toPlainText(),
              "timerTimeout.Interval = 10000\ntimerTimeout.Interval = 20000");
    // The window has no load line of its own.
    EXPECT_TRUE(log->lines.isEmpty());

    wisp.reset();
    pump();
    EXPECT_EQ(Forms::find<frmWisp>(), nullptr);
}

} // namespace
