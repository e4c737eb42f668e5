/*
 * Draws plain text broken into lines that fit the label's inner width, and reports its sizes from
 * the same breaking, so a layout gives the label the height it then paints. wrapped splits the
 * text at its line ends through lines, then breaks each line greedily at blanks, and inside an
 * over-wide first word only at grapheme boundaries. textHeight, heightForWidth, sizeHint and
 * paintEvent each call it with the current font, so a change of font or margins changes measuring
 * and drawing alike.
 */
#include "ui/WrappingLabel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// The width a label asks for where it may have any: about a line of a letter's length.
constexpr int kPreferredCharacters = 80;

// Where a line may break between words: a space or a tab, not the marks inside a path or a number.
bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

} // namespace

WrappingLabel::WrappingLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QStringList WrappingLabel::lines(const QString& text) {
    // Static, so the expression is built once. CRLF comes first in the alternation so it ends one
    // line rather than a CR plus an empty line: "a\r\nb" gives two lines, and an empty text gives
    // one empty line.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    return text.split(lineEnd);
}

QStringList WrappingLabel::wrapped(const QString& text, const QFont& font, int width) {
    const QFontMetricsF metrics(font);
    const qreal room = std::max(width, 1);
    const auto fits = [&](const QString& line, qsizetype from, qsizetype to) {
        return metrics.horizontalAdvance(line.mid(from, to - from)) <= room;
    };
    QStringList shown;
    for (const QString& line : lines(text)) {
        const qsizetype size = line.size();
        qsizetype start = 0;
        do {
            if (fits(line, start, size)) {
                shown << line.mid(start);
                break;
            }
            // The line ends at the last blank after which its words still fit (its blanks hang past the
            // edge)...
            qsizetype end = -1;
            qsizetype wordEnd = start;
            while (wordEnd < size) {
                while (wordEnd < size && isBlank(line[wordEnd]))
                    ++wordEnd;
                while (wordEnd < size && !isBlank(line[wordEnd]))
                    ++wordEnd;
                // A word that reaches the line's end is never taken here, since the whole rest was
                // already found too wide; end stays at the last word that fit, or -1 when even the
                // first did not.
                if (wordEnd >= size || !fits(line, start, wordEnd))
                    break;
                end = wordEnd;
            }
            if (end < 0) {
                // ...or, where its first word alone is wider, inside that word after as many whole
                // characters as fit, one at least.
                QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
                QList<qsizetype> cuts;
                characters.setPosition(start);
                for (qsizetype at = characters.toNextBoundary(); at > 0 && at <= wordEnd;
                     at = characters.toNextBoundary())
                    cuts << at;
                qsizetype low = 0;
                qsizetype high = cuts.size() - 1;
                // Binary search for the last cut that still fits; low starts at the first cut, so
                // one grapheme is taken even where it alone is too wide. Example: "abcdef" with
                // room for three letters gives cuts 1 to 6. Middle 3 (cut 4) fails, middle 1 (cut
                // 2) fits, middle 2 (cut 3) fits, so the line ends after "abc".
                while (low < high) {
                    const qsizetype middle = (low + high + 1) / 2;
                    if (fits(line, start, cuts[middle]))
                        low = middle;
                    else
                        high = middle - 1;
                }
                end = cuts.isEmpty() ? size : cuts[low];
            }
            shown << line.mid(start, end - start);
            start = end;
            // Blanks at the break are dropped so the next line starts at a word; where only blanks
            // remain, the source line ends without an empty line.
            while (start < size && isBlank(line[start]))
                ++start;
        } while (start < size);
    }
    return shown;
}

bool WrappingLabel::hasHeightForWidth() const {
    return true;
}

int WrappingLabel::textHeight(int width) const {
    return int(wrapped(text(), font(), width).size()) * QFontMetrics(font()).lineSpacing();
}

int WrappingLabel::heightForWidth(int width) const {
    const QMargins margins = contentsMargins();
    // Subtracts the contents margins and margin() on both sides, the same area paintEvent draws
    // in, so the height asked for holds exactly the lines drawn.
    const int inner = width - margins.left() - margins.right() - 2 * margin();
    return textHeight(inner) + margins.top() + margins.bottom() + 2 * margin();
}

QSize WrappingLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    int natural = 0;
    // An unlimited width breaks only at line ends, so natural is the widest source line. It is
    // capped at kPreferredCharacters average characters, e.g. 560 pixels where the average
    // character is 7.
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
    // The text is moved down for centre or bottom alignment only where it is shorter than the
    // area; a taller text starts at the top and runs past the bottom.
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
