#include "ui/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>

namespace {

// The width a label asks for where it may have any: about a line of a letter's length.
constexpr int kPreferredCharacters = 80;

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList WrappingLabel::wrapped(const QString& text, const QFont& font, int width) {
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    for (const QString& paragraph : text.split(lineEnd)) {
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(width, 1));
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

bool WrappingLabel::hasHeightForWidth() const {
    return true;
}

int WrappingLabel::textHeight(int width) const {
    return int(wrapped(text(), font(), width).size()) * QFontMetrics(font()).lineSpacing();
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    const int inner = width - margins.left() - margins.right() - 2 * margin();
    return textHeight(inner) + margins.top() + margins.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    int natural = 0;
    for (const QString& line : wrapped(text(), font(), QWIDGETSIZE_MAX))
        natural = std::max(natural, metrics.horizontalAdvance(line));
    const QMargins margins = contentsMargins();
    const int width = std::min(natural, kPreferredCharacters * metrics.averageCharWidth()) + margins.left() +
                      margins.right() + 2 * margin();
    return {width, heightForWidth(width)};
}

QSize WrappingLabel::minimumSizeHint() const {
    // Any width takes the text, one character to a line at worst.
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const int width = metrics.maxWidth() + margins.left() + margins.right() + 2 * margin();
    return {width, metrics.lineSpacing() + margins.top() + margins.bottom() + 2 * margin()};
}

void WrappingLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const QFontMetrics metrics(font());
    const QStringList lines = wrapped(text(), font(), area.width());
    const int height = int(lines.size()) * metrics.lineSpacing();
    int y = area.top();
    if (alignment() & Qt::AlignVCenter)
        y += std::max(0, (area.height() - height) / 2);
    else if (alignment() & Qt::AlignBottom)
        y += std::max(0, area.height() - height);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    for (const QString& line : lines) {
        painter.drawText(QPoint(area.left(), y + metrics.ascent()), line);
        y += metrics.lineSpacing();
    }
}
