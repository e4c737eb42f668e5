/*
 * Gives a window and its widgets their texts in the program's language. localizeForm sets the base
 * to language() × 10000, takes the window caption from its "Tag", then hands every descendant
 * widget to localizeControl. That function picks by controlKind which property holds the text
 * number and what receives the text. textOf adds the number to the base and looks the text up with
 * resText. Numbers come from wholeNumber, which needs the whole trimmed text to convert, except
 * for other controls, where leadingNumber reads only the start of the text.
 */
#include "ui/modRes.h"

#include "db/Value.h"
#include "platform/RuntimeError.h"
#include "ui/PictureButton.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>

#include <cmath>
#include <limits>
#include <optional>

namespace modRes {

namespace {

// The whole text as a 16-bit number, or nothing when it is no number or out of range.
std::optional<qint16> wholeNumber(const QVariant& v) {
    try {
        // Value::toInt16 raises RuntimeError for a text that is no number or out of range;
        // catching it turns that into nullopt, so the caller leaves the text unchanged.
        return Value(v.toString().trimmed()).toInt16();
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
}

// The number a text begins with (blanks skipped, digits with an optional point), 0 when it begins
// with none; rounded half to even.
qint32 leadingNumber(const QVariant& v) {
    const QString text = v.toString();
    qsizetype i = 0;
    while (i < text.size() && text[i] == u' ')
        ++i;
    // start comes after the blanks, so a sign stays in the slice; for "  12.5px" the slice is
    // "12.5", and nearbyint under the default rounding mode gives 12.
    const qsizetype start = i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    const double number = text.mid(start, i - start).toDouble();
    // The bound of 2e9 keeps the cast inside the qint32 range.
    if (!std::isfinite(number) || std::fabs(number) > 2e9)
        return 0;
    return static_cast<qint32>(std::nearbyint(number));
}

QString textOf(qint32 base, qint32 n) {
    // The sum is 64-bit so it cannot overflow; with base 20000 and n 15 the id is 20015, while a
    // sum outside qint32 gives an empty text.
    const qint64 id = qint64(base) + n;
    if (id < std::numeric_limits<qint32>::min() || id > std::numeric_limits<qint32>::max())
        return QString();
    return resText(static_cast<qint32>(id)).value_or(QString());
}

// The caption of a control that has one; false when it has none.
bool setCaption(QObject* control, const QString& text) {
    // Checked before QAbstractButton, so a picture button never gets a caption text.
    if (qobject_cast<PictureButton*>(control))
        return false;
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        button->setText(text);
        return true;
    }
    if (auto* group = qobject_cast<QGroupBox*>(control)) {
        group->setTitle(text);
        return true;
    }
    return false;
}

void localizeControl(QWidget* control, qint32 base) {
    // The static_casts below rely on controlKind having matched these five kinds by qobject_cast.
    const QString kind = controlKind(control);
    if (kind == u"Label") {
        if (const auto n = wholeNumber(control->property("Tag")))
            static_cast<QLabel*>(control)->setText(textOf(base, *n));
    } else if (kind == u"Menu") {
        if (const auto n = wholeNumber(control->property("Caption")))
            static_cast<QMenu*>(control)->setTitle(textOf(base, *n));
    } else if (kind == u"TabStrip") {
        auto* tabs = static_cast<QTabBar*>(control);
        for (int i = 0; i < tabs->count(); ++i) {
            if (const auto n = wholeNumber(tabs->tabData(i)))
                tabs->setTabText(i, textOf(base, *n));
            if (const auto n = wholeNumber(tabs->tabToolTip(i)))
                tabs->setTabToolTip(i, textOf(base, *n));
        }
    } else if (kind == u"Toolbar") {
        for (QAction* action : static_cast<QToolBar*>(control)->actions()) {
            if (const auto n = wholeNumber(action->property("ToolTipText")))
                action->setToolTip(textOf(base, *n));
        }
    } else if (kind == u"ListView") {
        auto* list = static_cast<QTableWidget*>(control);
        for (int i = 0; i < list->columnCount(); ++i) {
            QTableWidgetItem* header = list->horizontalHeaderItem(i);
            if (!header)
                continue;
            if (const auto n = wholeNumber(header->data(Qt::UserRole)))
                header->setText(textOf(base, *n));
        }
    } else {
        // leadingNumber gives 0 when no number starts the text, so only numbers above 0 replace
        // the caption.
        if (const qint32 n = leadingNumber(control->property("Tag")); n > 0)
            setCaption(control, textOf(base, n));
        if (const qint32 n = leadingNumber(control->property("ToolTipText")); n > 0)
            control->setToolTip(textOf(base, n));
    }
}

} // namespace

QString controlKind(const QObject* control) {
    if (qobject_cast<const QLabel*>(control))
        return QStringLiteral("Label");
    if (qobject_cast<const QMenu*>(control))
        return QStringLiteral("Menu");
    if (qobject_cast<const QTabBar*>(control))
        return QStringLiteral("TabStrip");
    if (qobject_cast<const QToolBar*>(control))
        return QStringLiteral("Toolbar");
    if (qobject_cast<const QTableWidget*>(control))
        return QStringLiteral("ListView");
    // Any other widget reports its class name and so falls to the last branch of localizeControl.
    return QString::fromLatin1(control->metaObject()->className());
}

void localizeForm(QWidget* frm) {
    if (!frm)
        return;
    const qint32 base = qint32(language()) * 10000;
    if (const auto n = wholeNumber(frm->property("Tag")))
        frm->setWindowTitle(textOf(base, *n));
    // findChildren is recursive, so nested controls are localized too, not only direct children.
    for (QWidget* control : frm->findChildren<QWidget*>())
        localizeControl(control, base);
}

} // namespace modRes
