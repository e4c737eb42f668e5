#pragma once

#include "ui/WrappingLabel.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <algorithm>

#include <gtest/gtest.h>

// Expects `label` to show its whole text within `window`, as the user sees it: the lines the label
// draws (a WrappingLabel's wrapped at its width, any other label's as written) fit within the part of
// the label that the window shows, the label clipped by every widget it lies in. A line cut at the
// label's or the window's edge, or lines that run past the foot of either, fail.
inline void expectShownWhole(const QLabel* label, const QWidget* window) {
    ASSERT_TRUE(label->isVisible());
    // What the window shows of the label, in the window's coordinates.
    QRect shown(QPoint(0, 0), label->size());
    for (const QWidget* w = label; w != window && w->parentWidget(); w = w->parentWidget())
        shown = shown.translated(w->pos()) & QRect(QPoint(0, 0), w->parentWidget()->size());
    const QRect area =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    const QStringList lines = qobject_cast<const WrappingLabel*>(label)
                                  ? WrappingLabel::wrapped(label->text(), label->font(), area.width())
                                  : WrappingLabel::lines(label->text());
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const QRect drawn(label->mapTo(window, area.topLeft()),
                      QSize(widest, int(lines.size()) * metrics.lineSpacing()));
    // A WrappingLabel breaks a line inside a word (a path) only where that word alone is wider than
    // the line: elsewhere at a blank.
    if (qobject_cast<const WrappingLabel*>(label)) {
        const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
        for (const QString& paragraph : WrappingLabel::lines(label->text())) {
            qsizetype pos = 0;
            for (const QString& line : WrappingLabel::wrapped(paragraph, label->font(), area.width())) {
                pos += line.size();
                if (pos > 0 && pos < paragraph.size() && !blank(paragraph[pos - 1]) &&
                    !blank(paragraph[pos])) {
                    qsizetype from = pos;
                    while (from > 0 && !blank(paragraph[from - 1]))
                        --from;
                    qsizetype to = pos;
                    while (to < paragraph.size() && !blank(paragraph[to]))
                        ++to;
                    const QString word = paragraph.mid(from, to - from);
                    EXPECT_GT(metrics.horizontalAdvance(word), area.width())
                        << "broken inside \"" << word.toStdString() << "\" at " << pos - from;
                }
                while (pos < paragraph.size() && blank(paragraph[pos]))
                    ++pos;
            }
        }
    }
    EXPECT_TRUE(shown.contains(drawn))
        << "text drawn at (" << drawn.left() << ", " << drawn.top() << ") " << drawn.width() << "x"
        << drawn.height() << ", shown (" << shown.left() << ", " << shown.top() << ") " << shown.width()
        << "x" << shown.height() << ": " << label->text().toStdString();
}
