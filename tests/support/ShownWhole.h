#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

// Expects `label` to show its whole text within `window`, as the user sees it: the label is shown
// and lies within the window's width, no word of its text is wider than the label (Qt's own measure
// of a wrapping label's smallest width: its widest word), and its lines at its width reach no lower
// than its foot. A line cut at the label's edge fails the first or the second, one cut at the foot
// the third.
inline void expectShownWhole(const QLabel* label, const QWidget* window) {
    ASSERT_TRUE(label->isVisible());
    const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
    EXPECT_GE(inWindow.left(), 0);
    EXPECT_LE(inWindow.right(), window->width() - 1) << inWindow.right();
    EXPECT_LE(label->minimumSizeHint().width(), label->width()) << label->text().toStdString();
    if (label->hasHeightForWidth()) {
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    }
}
