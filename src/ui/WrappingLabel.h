#pragma once

#include <QLabel>
#include <QStringList>

class QFont;

// A label that shows each line of its text whole within its width: a line wraps at its blanks and,
// where a word is wider than the label (a long path, a name without blanks), inside the word between
// two characters. Its text is plain and stays as set (what is copied from it is the text as written);
// only how it is drawn is wrapped.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    explicit WrappingLabel(QWidget* parent = nullptr);

    // The lines of a text, ended by CR, LF or both.
    static QStringList lines(const QString& text);

    // The text's lines as drawn within `width` pixels in `font`: each of its lines broken where it would
    // not fit, at a blank (a space or a tab, never a mark inside a path such as a colon or a backslash)
    // after the last word that fits; only a word wider than `width` on its own is broken inside, after
    // as many whole characters as fit (never inside a surrogate pair or a combined character).
    static QStringList wrapped(const QString& text, const QFont& font, int width);

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textHeight(int width) const;
};
